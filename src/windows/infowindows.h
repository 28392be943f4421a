#pragma once

#include "windows/documentopener.h"

class Shell;
class ShellWindow;

// The two information windows, each holding one of the program's documents,
// opened through the given opener (the desktop's by default).
ShellWindow *makeFrmformato(Shell &shell, DocumentOpener &opener = desktopOpener());
ShellWindow *makeFrmmetodologia(Shell &shell, DocumentOpener &opener = desktopOpener());
