#pragma once

#include "windows/sharedevaluations.h"

#include <thread>

class Shell;
class EvaluationSession;

// The program's name, who decides when it ends, fonts, the icon: what every window shares.
void setUpProgram();

// Tells the shell how to create each window; the evaluation window and the
// list of evaluations work on the given evaluations, after `beforeOpening`
// when they open them.
void registerWindows(Shell &shell, EvaluationSession &store, const BeforeOpening &beforeOpening = {});

// Fontconfig reads its configuration and font caches the first time a font is
// asked for, a good part of the time to the menu. Started before the
// application object, it does that in a thread while Qt connects to the
// display; wait() comes before the first font is asked for.
class FontSetUp
{
public:
    FontSetUp();
    ~FontSetUp();
    FontSetUp(const FontSetUp &) = delete;
    FontSetUp &operator=(const FontSetUp &) = delete;

    void wait();

private:
    std::thread thread_;
};
