#pragma once

#include "kit/formbuilder.h"
#include "kit/shellwindow.h"

#include <span>

class ColorButton;

// The menu as drawn: every control, bottom-most first.
std::span<const ControlRow> frmSplashDesign();

// The main menu: the program's name and subject, three pictures and the four
// commands that lead to the rest of the program.
class frmSplash : public ShellWindow
{
    Q_OBJECT

public:
    explicit frmSplash(Shell &shell);

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click(); // «Evaluaciones»
    void Frame1_Click();
};
