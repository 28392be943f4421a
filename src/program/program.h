#pragma once

class Shell;
class EvaluationStore;

// The program's name, who decides when it ends, fonts, the icon: what every window shares.
void setUpProgram();

// Tells the shell how to create each window; the evaluation window and the
// list of evaluations work on the given evaluations.
void registerWindows(Shell &shell, EvaluationStore &store);
