#pragma once

class Shell;

// The program's name, who decides when it ends, fonts, the icon: what every window shares.
void setUpProgram();

// Tells the shell how to create each of the four windows.
void registerWindows(Shell &shell);
