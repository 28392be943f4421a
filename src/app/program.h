#pragma once

class Shell;

// Fonts, the program icon and anything else every window shares.
void setUpProgramLook();

// Tells the shell how to create each of the four windows.
void registerWindows(Shell &shell);
