/*
 * Builds the two information windows out of constant tables. Each design joins a list of rows, a
 * client size and a place for the document control with one entry of ShippedDocuments, and a
 * factory hands it to a new InfoWindow with the caller's shell and opener. Both windows share one
 * class and differ in data alone, so what either shows is changed in its rows or its design.
 */
#include "windows/infowindows.h"
#include "windows/windowid.h"

#include "kit/vbcolor.h"
#include "windows/infowindow.h"

namespace
{

using R = ControlRow;
using namespace DesignColor;

constexpr FontSpec kTitle{DesignFont::Times, 36, true};
constexpr FontSpec kInstruction{DesignFont::SansSerif, 12, true};
constexpr FontSpec kButton{DesignFont::SansSerif, 8.25, true};

// clang-format off
// Bottom-most first; the document control is placed after these.
constexpr ControlRow kFormato[] = {
    {.kind = R::Frame, .name = "Frame1", .x = 0, .y = 0, .w = 9015, .h = 2295, .back = Blue},
    {.kind = R::Picture, .name = "Image1", .parent = "Frame1", .x = 120, .y = 240, .w = 1815, .h = 1815,
     .flags = R::Stretch | R::Border, .picture = ":/pictures/info_formatos.svg"},
    {.kind = R::Label, .name = "Label1", .parent = "Frame1", .x = 2880, .y = 720, .w = 4215, .h = 735,
     .text = "FORMATOS", .font = kTitle},
    {.kind = R::Label, .name = "Label2", .x = 2400, .y = 3480, .w = 5895, .h = 1095,
     .text = "DAR DOS CLICK'S CON EL MOUSE SOBRE EL ICONO QUE SE ENCUENTRA A LA IZQUIERDA CON LA LEYENDA "
             "FORMATO DE CAPTURA",
     .font = kInstruction},
    {.kind = R::Button, .name = "Command1", .x = 5520, .y = 5040, .w = 1215, .h = 495, .text = "VOLVER",
     .font = kButton, .back = Blue, .tab = 2},
    {.kind = R::Button, .name = "Command2", .x = 7320, .y = 5040, .w = 1215, .h = 495, .text = "SALIR",
     .font = kButton, .back = Red, .tab = 3},
};

// Frame1 is 45 twips wider than the client area, 8535 against 8490 here and 9015 against 8970 in
// kFormato, so the band reaches past the right edge. Label2 quotes the caption under the
// document's icon, so the two texts have to change together.
constexpr ControlRow kMetodologia[] = {
    {.kind = R::Frame, .name = "Frame1", .x = 0, .y = 0, .w = 8535, .h = 2055, .back = Blue},
    {.kind = R::Picture, .name = "Image1", .parent = "Frame1", .x = 120, .y = 240, .w = 1920, .h = 1665,
     .flags = R::Stretch | R::Border, .picture = ":/pictures/info_metodologia.svg"},
    {.kind = R::Label, .name = "Label1", .parent = "Frame1", .x = 2520, .y = 600, .w = 5775, .h = 855,
     .text = "METODOLOGIA", .font = kTitle},
    {.kind = R::Label, .name = "Label2", .x = 2160, .y = 3120, .w = 5895, .h = 1335,
     .text = "DAR DOS CLICK'S CON EL MOUSE SOBRE EL ICONO QUE SE ENCUENTRA A LA IZQUIERDA CON LA LEYENDA "
             "METODOLOGIA .",
     .font = kInstruction},
    {.kind = R::Button, .name = "Command1", .x = 5040, .y = 4800, .w = 1215, .h = 495, .text = "VOLVER",
     .font = kButton, .back = Blue, .tab = 2},
    {.kind = R::Button, .name = "Command2", .x = 6840, .y = 4800, .w = 1215, .h = 495, .text = "SALIR",
     .font = kButton, .back = Red, .tab = 3},
};
// clang-format on

const InfoDesign kFormatoDesign{WindowId::Formato,
                                "frmformato",
                                "FORMATOS ",
                                8970,
                                5730,
                                kFormato,
                                480,
                                3360,
                                1455,
                                1095,
                                ShippedDocuments::CaptureSheet};

// The instruction sends the user to an icon on its left, so the document control must end before
// Label2 begins: 120 + 1695 = 1815 against 2160 here, 480 + 1455 = 1935 against 2400 in
// kFormatoDesign.
const InfoDesign kMetodologiaDesign{
    WindowId::Metodologia,        "frmmetodologia", "METODOLOGIA", 8490, 5475, kMetodologia, 120, 3000, 1695, 1095,
    ShippedDocuments::Methodology};

} // namespace

// The window holds references to the document and the opener. The document is a constant of the
// program, but an opener passed in by the caller must outlive the window.
ShellWindow *makeFrmformato(Shell &shell, DocumentOpener &opener)
{
    return new InfoWindow(shell, kFormatoDesign, opener);
}

ShellWindow *makeFrmmetodologia(Shell &shell, DocumentOpener &opener)
{
    return new InfoWindow(shell, kMetodologiaDesign, opener);
}
