#pragma once

class Shell;
class Trastornos;

// The program's name, who decides when it ends, fonts, the icon: what every window shares.
void setUpProgram();

// Tells the shell how to create each window; the evaluation window and the
// list of evaluations work on the given evaluations.
void registerWindows(Shell &shell, Trastornos &trastornos);
