#pragma once

// The program's windows, as the shell tells them apart. The menu comes first:
// it is the shell's home window.
enum class WindowId { Splash, Metodologia, Formato, Entrada, Evaluaciones, Historial };
