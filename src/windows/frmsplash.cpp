/*
 * Shows the start menu, a frameless window whose buttons lead to the program's other windows. The
 * look is a constant table of controls, which the constructor has a FormBuilder turn into widgets;
 * it then finds the buttons by name and connects them to their handlers. The names in the table
 * and in the constructor must therefore agree. The handlers hold no state and act through the
 * shell, which shows, hides and closes windows by their ids.
 */
#include "windows/frmsplash.h"
#include "windows/windowid.h"

#include "kit/designwidgets.h"
#include "kit/formbuilder.h"
#include "kit/shell.h"
#include "kit/vbcolor.h"
#include "windows/accessiblewindows.h"

#include <QPainter>

namespace
{

using R = ControlRow;
using namespace DesignColor;

// These are constexpr because the constexpr table below copies them into its rows.
constexpr FontSpec kSubject{DesignFont::Arial, 12, true, true};
constexpr FontSpec kCompany{DesignFont::Arial, 18, true};
constexpr FontSpec kProduct{DesignFont::Arial, 32.25, true};

// clang-format off
// Bottom-most first.
constexpr ControlRow kDesign[] = {
    {.kind = R::Frame, .name = "Frame1", .x = 150, .y = 60, .w = 10545, .h = 7035, .back = Blue},
    {.kind = R::Line, .name = "Line1", .parent = "Frame1", .x = 5280, .y = 3480, .w = 4680, .h = 4200, .fore = Orange, .lineWidth = 3},
    {.kind = R::Line, .name = "Line2", .parent = "Frame1", .x = 5160, .y = 3120, .w = 4560, .h = 3840, .fore = Yellow, .lineWidth = 3},
    {.kind = R::Line, .name = "Line3", .parent = "Frame1", .x = 5400, .y = 3840, .w = 4800, .h = 4560, .fore = Magenta, .lineWidth = 3},
    {.kind = R::Picture, .name = "imgLogo", .parent = "Frame1", .x = 120, .y = 120, .w = 3855, .h = 2985,
     .flags = R::Stretch | R::Border, .picture = ":/pictures/menu_blocks.svg"},
    {.kind = R::Picture, .name = "Image2", .parent = "Frame1", .x = 120, .y = 3120, .w = 3855, .h = 3375,
     .flags = R::Stretch | R::Border, .picture = ":/pictures/menu_therapy.svg"},
    {.kind = R::Picture, .name = "Image1", .parent = "Frame1", .x = 5760, .y = 2760, .w = 1695, .h = 1575,
     .flags = R::Stretch, .picture = ":/pictures/menu_swing.svg"},
    {.kind = R::Label, .name = "lblSubject", .parent = "Frame1", .x = 3600, .y = 240, .w = 6855, .h = 255,
     .text = "TRASTORNOS NEUROMOTORES", .font = kSubject, .fore = LightYellow, .flags = R::Centered},
    {.kind = R::Label, .name = "lblCompanyProduct", .parent = "Frame1", .x = 4440, .y = 840, .w = 5190, .h = 435,
     .text = "PROGRAMA DE EVALUACION", .font = kCompany, .fore = LightGreen, .flags = R::AutoSize},
    {.kind = R::Label, .name = "lblProductName", .parent = "Frame1", .x = 5160, .y = 1440, .w = 4155, .h = 765,
     .text = "Ludravenique", .font = kProduct, .fore = Cyan, .flags = R::AutoSize},
    {.kind = R::Frame, .name = "Frame2", .x = 120, .y = 7080, .w = 10575, .h = 1455, .back = DarkGreen},
    {.kind = R::Button, .name = "Command1", .x = 2040, .y = 7560, .w = 1215, .h = 495, .text = "Metodologia", .back = Yellow, .tab = 1},
    {.kind = R::Button, .name = "Command2", .x = 3480, .y = 7560, .w = 1215, .h = 495, .text = "Formatos", .back = Yellow, .tab = 2},
    {.kind = R::Button, .name = "Command3", .x = 4920, .y = 7560, .w = 1215, .h = 495, .text = "Procesamiento de datos", .back = Yellow, .tab = 3},
    {.kind = R::Button, .name = "Command4", .x = 6360, .y = 7560, .w = 1215, .h = 495, .text = "Salir", .back = Red, .tab = 4},
    // Added to the design: the list of evaluations, in the free right part of the band.
    {.kind = R::Button, .name = "Command5", .x = 7800, .y = 7560, .w = 1215, .h = 495, .text = "Evaluaciones", .back = Yellow, .tab = 5},
};
// clang-format on

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it. The
// buttons stand 1440 apart (2040, 3480, up to 7800) and are 1215 wide, which leaves gaps of 225;
// another at 9240 would end at 10455, still inside Frame2, which ends at 10695.
std::span<const ControlRow> frmSplashDesign()
{
    return kDesign;
}

frmSplash::frmSplash(Shell &shell) : ShellWindow(shell, WindowId::Splash)
{
    setObjectName(QStringLiteral("frmSplash"));
    // Fixed and title-less, kept out of the task bar.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setOutOfTaskBar(true);
    setBackColor(QColor(fromBgr(Yellow)));
    setFramed(true);
    // Measured like the design table: both frames end at 150 + 10545 = 120 + 10575 = 10695, which
    // leaves 150 at the right, and Frame2 ends at 7080 + 1455 = 8535, which leaves 75 below.
    setClientSize(10845, 8610, true);

    FormBuilder builder(this);
    // Must run before the lookups below, which find the widgets it makes. Row order matters:
    // Frame1 reaches down to 60 + 7035 = 7095, past Frame2's top at 7080, and the later row lies
    // over it.
    builder.build(frmSplashDesign());

    // Searches the window's direct children only, which suits buttons whose rows name no parent;
    // one placed inside Frame1 would not be found. An unknown name gives null, and setFocus below
    // would be called through it.
    const auto button = [this](const char *name) {
        return findChild<ColorButton *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    connect(button("Command1"), &QPushButton::clicked, this, &frmSplash::Command1_Click);
    connect(button("Command2"), &QPushButton::clicked, this, &frmSplash::Command2_Click);
    connect(button("Command3"), &QPushButton::clicked, this, &frmSplash::Command3_Click);
    connect(button("Command4"), &QPushButton::clicked, this, &frmSplash::Command4_Click);
    connect(button("Command5"), &QPushButton::clicked, this, &frmSplash::Command5_Click);
    connect(builder.container("Frame1"), &DesignSurface::clicked, this, &frmSplash::Frame1_Click);
    button("Command1")->setFocus();
    makeSplashAccessible(*this);
}

// The menu is hidden only once the other window is shown; if show fails, it stays, so the user is
// not left without a window.
void frmSplash::Command1_Click()
{
    if (shell().show(WindowId::Metodologia))
        shell().hide(WindowId::Splash);
}

void frmSplash::Command2_Click()
{
    if (shell().show(WindowId::Formato))
        shell().hide(WindowId::Splash);
}

// The menu is not hidden here, so the result of show decides nothing.
void frmSplash::Command3_Click()
{
    shell().show(WindowId::Entrada);
}

// Leaves the ending to the shell and neither hides nor closes the menu itself.
void frmSplash::Command4_Click()
{
    shell().requestEnd();
}

void frmSplash::Command5_Click()
{
    // Like "Procesamiento de datos", the menu stays shown beneath the list.
    shell().show(WindowId::Evaluaciones);
}

// Runs on a click on Frame1's surface. It closes the menu, where Command1_Click and Command2_Click
// merely hide it, and opens nothing in its place.
void frmSplash::Frame1_Click()
{
    shell().close(WindowId::Splash);
}
