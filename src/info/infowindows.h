#pragma once

class Shell;
class ShellWindow;

// The two information windows, each holding one of the program's documents.
ShellWindow *makeFrmformato(Shell &shell);
ShellWindow *makeFrmmetodologia(Shell &shell);
