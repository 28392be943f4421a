/*
 * Lays out a whole window as one flat list of control rows, built from constant tables and two
 * loops that derive the caption and the box of each scored item. A control inside a frame names
 * that frame as its parent and gives its position from the frame's corner, while a row without a
 * parent is placed on the window itself. The tables hold no state, so each call to the one public
 * function builds the same list afresh. Row order matters where controls overlap, and tab numbers
 * are written out separately so that they do not depend on it.
 */
#include "windows/frmentrada_design.h"

#include "core/itemtable.h"
#include "kit/vbcolor.h"

namespace
{

using R = ControlRow;
using namespace DesignColor;
using DesignFont::SansSerif;
using DesignFont::Times;

// The constant names spell out their values: the digits are the size without its decimal point
// (825 is 8.25, 1575 is 15.75), b stands for the first true and bi for both. A changed size
// therefore needs a changed name too. The item captions share this font with the chart buttons, so
// a new size here also has to fit captions with a fixed width, the narrowest being 855.
constexpr FontSpec kSans825b{SansSerif, 8.25, true};
constexpr FontSpec kSans975bi{SansSerif, 9.75, true, true};
constexpr FontSpec kSans12b{SansSerif, 12, true};
constexpr FontSpec kSans12bi{SansSerif, 12, true, true};
constexpr FontSpec kSans135b{SansSerif, 13.5, true};
// Used for section headings, while the same size without italics serves the field names, the
// general-data boxes and the record number. Keeping the two as separate constants lets headings
// change without touching what the user types into.
constexpr FontSpec kSans135bi{SansSerif, 13.5, true, true};
constexpr FontSpec kSans24b{SansSerif, 24, true};
constexpr FontSpec kTimes12b{Times, 12, true};
constexpr FontSpec kTimes1575b{Times, 15.75, true};

// clang-format off
// Headings, the grid's lines and names, and the hidden subtotals, on the window's surface.
constexpr ControlRow kSurface[] = {
    {.kind = R::Label, .name = "label8", .index = 0, .x = 3945, .y = 120, .w = 6945, .h = 555,
     .text = "CAPACIDADES RESIDUALES", .font = kSans24b, .fore = Navy, .flags = R::Centered | R::AutoSize},
    {.kind = R::Label, .name = "Label45", .x = 6000, .y = 720, .w = 3615, .h = 375, .text = "EVALUACION",
     .font = kTimes1575b, .flags = R::Centered},
    {.kind = R::Label, .name = "label8", .index = 1, .x = 8520, .y = 1080, .w = 4425, .h = 360,
     .text = "FACTORES DE EVALUACION", .font = kSans135bi, .fore = Navy, .flags = R::Centered | R::AutoSize},
    {.kind = R::Label, .name = "Label10", .x = 240, .y = 120, .w = 1935, .h = 300, .text = "REGISTRO Nº",
     .font = kSans12bi, .flags = R::Centered | R::AutoSize},
    {.kind = R::Label, .name = "Label9", .x = 480, .y = 480, .w = 1455, .h = 495, .text = "", .font = kSans135b,
     .flags = R::Centered | R::Border},
    {.kind = R::Label, .name = "Label26", .x = 12960, .y = 840, .w = 1545, .h = 360, .text = "", .font = kSans135b,
     .flags = R::AutoSize},
    {.kind = R::Picture, .name = "Image2", .x = 12600, .y = 120, .w = 2100, .h = 705, .picture = ":/pictures/logo_truvo.svg"},

    {.kind = R::Line, .name = "Line18", .x = 6600, .y = 1560, .w = 15000, .h = 1560, .lineWidth = 4},
    {.kind = R::Line, .name = "Line20", .x = 6600, .y = 9480, .w = 15000, .h = 9480, .lineWidth = 4},
    {.kind = R::Line, .name = "Line19", .x = 15000, .y = 1560, .w = 15000, .h = 9480, .lineWidth = 4},
    {.kind = R::Line, .name = "Line3", .x = 6600, .y = 1560, .w = 6600, .h = 9480, .fore = Black, .lineWidth = 5},
    {.kind = R::Line, .name = "Line9", .x = 8520, .y = 1560, .w = 8520, .h = 9480, .lineWidth = 3},
    {.kind = R::Line, .name = "Line1", .x = 6720, .y = 2640, .w = 14880, .h = 2640},
    {.kind = R::Line, .name = "Line2", .x = 6720, .y = 3600, .w = 14880, .h = 3600},
    {.kind = R::Line, .name = "Line4", .x = 6720, .y = 4440, .w = 14880, .h = 4440},
    {.kind = R::Line, .name = "Line5", .x = 6720, .y = 5280, .w = 14880, .h = 5280},
    {.kind = R::Line, .name = "Line7", .x = 6720, .y = 6120, .w = 14880, .h = 6120},
    {.kind = R::Line, .name = "Line8", .x = 6720, .y = 7080, .w = 14880, .h = 7080},
    {.kind = R::Line, .name = "Line10", .x = 6720, .y = 8040, .w = 14880, .h = 8040},
    {.kind = R::Line, .name = "Line11", .x = 6720, .y = 8760, .w = 14880, .h = 8760},

    {.kind = R::Label, .name = "Label11", .x = 6720, .y = 2160, .text = "ARRASTRE", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label12", .x = 7080, .y = 3240, .text = "RODADO", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label13", .x = 7320, .y = 3960, .text = "GATEO", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label16", .x = 7080, .y = 4800, .text = "PARADO", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label15", .x = 6960, .y = 5640, .text = "MARCHA", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label19", .x = 7080, .y = 6600, .text = "LANZAR", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label20", .x = 7080, .y = 7560, .text = "CACHAR", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label21", .x = 6840, .y = 8280, .text = "EMPUJAR", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label22", .x = 7080, .y = 8880, .text = "PATEAR", .font = kSans135b, .flags = R::AutoSize},

    {.kind = R::Label, .name = "Label14", .x = 14280, .y = 2160, .w = 615, .h = 375, .text = "Label14", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label17", .x = 14400, .y = 3120, .w = 495, .h = 375, .text = "Label17", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label18", .x = 14400, .y = 3960, .w = 495, .h = 375, .text = "Label18", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label28", .x = 14400, .y = 4800, .w = 495, .h = 375, .text = "Label28", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label29", .x = 14400, .y = 5640, .w = 495, .h = 375, .text = "Label29", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label30", .x = 13440, .y = 6600, .w = 495, .h = 375, .text = "Label30", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label31", .x = 13920, .y = 7560, .w = 495, .h = 375, .text = "Label31", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label32", .x = 14040, .y = 8280, .w = 495, .h = 375, .text = "Label32", .font = kSans12b, .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label33", .x = 14040, .y = 9000, .w = 495, .h = 375, .text = "Label33", .font = kSans12b, .flags = R::Border | R::Hidden},
};

// Column captions of the 34 items; the caption texts come from the item table.
struct ItemPlace {
    // The name alone does not identify a caption, because the 34 items share two names, Label23
    // and Label24. Name and index together must stay unique: Label23 with index 0 is item 1, while
    // Label24 with index 0 is item 2.
    const char *label;
    // This is the number within the shared name and not the item number, and it does not follow
    // the order on screen. The fifth to eighth entries carry 5, 3, 4 and 2, and 26 is not used
    // under Label23. Code that wants an item's caption has to go by position in the table, not by
    // this value.
    int index;
    // Position and size of the caption only; the box below it has its own left edge and takes its
    // height on the window from its test. The entries with a width of 0 have a height of 0 as
    // well, since both are then left to the text.
    int x, y, w, h; // w == 0: sized to its text
    // Set for captions whose text is to be centred within a fixed width. No entry combines it with
    // a width of 0, where the label is as wide as its text and centring would have nothing to work
    // on.
    bool centred;
    // Left edge of the item's box, which is 735 wide, so two boxes in a row need starts at least
    // that far apart. The tightest pair starts at 12600 and 13560, leaving 225 between them. The
    // hidden subtotals need room as well: in the LANZAR row Label30 spans 13440 to 13935, between
    // a box ending at 13335 and one starting at 14040. Nothing checks this, so a moved box has to
    // be measured against both.
    int boxX;
};

// The position in this table is the item number less one, and the same position picks the caption
// text, the box name and the test. Reordering entries would put one item's caption over another's
// box. Too many entries fail to compile, but too few compile quietly and leave the last ones with
// a null name and zero coordinates. The y values group the items by row of the grid, so an item
// moved to another test needs new coordinates here as well.
constexpr ItemPlace kItems[items::kItemCount] = {
    {"Label23", 0, 8760, 1680, 1335, 495, false, 9000},
    {"Label24", 0, 10320, 1680, 1170, 435, false, 10560},
    {"Label23", 1, 11880, 1680, 1215, 495, false, 12000},
    {"Label24", 1, 13320, 1680, 1170, 435, false, 13440},
    {"Label23", 5, 8880, 2760, 975, 255, false, 9000},
    {"Label23", 3, 10320, 2760, 1095, 255, false, 10560},
    {"Label23", 4, 11640, 2760, 1095, 375, false, 11880},
    {"Label23", 2, 13320, 2760, 1125, 435, true, 13560},
    {"Label23", 6, 8880, 3720, 975, 255, false, 9000},
    {"Label23", 9, 9960, 3720, 1095, 255, false, 10200},
    {"Label23", 7, 11280, 3720, 0, 0, false, 11400},
    {"Label23", 8, 12600, 3720, 0, 0, false, 12600},
    {"Label23", 10, 13440, 3720, 1095, 255, false, 13560},
    {"Label23", 11, 8760, 4560, 0, 0, false, 9000},
    {"Label24", 2, 10440, 4560, 0, 0, false, 10560},
    {"Label23", 12, 12000, 4440, 975, 375, false, 12120},
    {"Label23", 13, 13320, 4440, 1095, 375, false, 13560},
    {"Label23", 14, 8880, 5400, 0, 0, false, 9000},
    {"Label23", 15, 10560, 5400, 0, 0, false, 10560},
    {"Label23", 16, 12000, 5280, 975, 375, false, 12120},
    {"Label23", 17, 13320, 5280, 1095, 375, false, 13560},
    {"Label23", 19, 8760, 6240, 1095, 375, true, 9000},
    {"Label23", 18, 10080, 6240, 855, 375, true, 10080},
    {"Label23", 20, 10920, 6240, 1335, 375, true, 11280},
    {"Label23", 21, 12360, 6240, 1215, 375, true, 12600},
    {"Label23", 22, 13680, 6240, 1215, 375, true, 14040},
    {"Label23", 25, 8880, 7200, 1215, 375, false, 9000},
    {"Label23", 24, 10920, 7200, 1215, 375, false, 11040},
    {"Label23", 23, 12600, 7200, 1335, 375, true, 12960},
    {"Label23", 27, 8760, 8040, 1455, 255, false, 9000},
    {"Label23", 30, 10560, 8040, 1935, 255, false, 11040},
    {"Label23", 28, 12600, 8040, 2175, 255, false, 13080},
    {"Label23", 29, 8640, 8760, 2415, 255, false, 9360},
    {"Label23", 31, 11280, 8760, 2655, 255, false, 12120},
};

// Y of the item boxes, one value a test.
constexpr int kBoxRowY[items::kTestCount] = {2160, 3120, 3960, 4800, 5640, 6600, 7560, 8280, 9000};

// Parallel to the places table: entry i names the box of item i + 1, so Texto1 belongs to item 1
// and Texto34 to item 34. These names are how a box is told from the others, since box rows carry
// no index. A missing entry would compile as a null pointer, so the two tables have to grow
// together.
constexpr const char *kBoxNames[items::kItemCount] = {
    "Texto1",  "Texto2",  "Texto3",  "Texto4",  "Texto5",  "Texto6",  "Texto7",  "Texto8",  "Texto9",
    "Texto10", "Texto11", "Texto12", "Texto13", "Texto14", "Texto15", "Texto16", "Texto17", "Texto18",
    "Texto19", "Texto20", "Texto21", "Texto22", "Texto23", "Texto24", "Texto25", "Texto26", "Texto27",
    "Texto28", "Texto29", "Texto30", "Texto31", "Texto32", "Texto33", "Texto34",
};

// The options bar and its eight buttons; button X inside the bar is the window X less 120.
constexpr ControlRow kOptionsBar[] = {
    {.kind = R::Frame, .name = "Frame1", .x = 120, .y = 9480, .w = 15015, .h = 1095, .text = "Opciones", .font = kSans135b, .back = Blue},
    {.kind = R::Button, .name = "cmdGuardarReg", .parent = "Frame1", .x = 240, .y = 360, .w = 1215, .h = 495, .text = "Guardar Registro", .back = Orange, .tab = 44},
    {.kind = R::Button, .name = "cmdRegSiguiente", .parent = "Frame1", .x = 1560, .y = 360, .w = 1215, .h = 495, .text = "Registro Siguiente", .back = Orange, .tab = 45},
    {.kind = R::Button, .name = "cmdRegAnterior", .parent = "Frame1", .x = 2880, .y = 360, .w = 1215, .h = 495, .text = "Registro Anterior", .back = Orange, .tab = 46},
    {.kind = R::Button, .name = "cmdRegresar", .parent = "Frame1", .x = 4200, .y = 360, .w = 1215, .h = 495, .text = "Regresar", .back = Orange, .tab = 47},
    {.kind = R::Button, .name = "cmdborrar", .parent = "Frame1", .x = 5520, .y = 360, .w = 1215, .h = 495, .text = "Borrar", .back = Orange, .tab = 48},
    {.kind = R::Button, .name = "Command3", .parent = "Frame1", .x = 6840, .y = 360, .w = 1575, .h = 495, .text = "Procesar datos", .font = kSans825b, .back = Red, .tab = 49},
    {.kind = R::Button, .name = "cmdimprimir", .parent = "Frame1", .x = 8520, .y = 360, .w = 1215, .h = 495, .text = "IMPRIMIR", .back = Green, .tab = 50},
    {.kind = R::Button, .name = "cmdSalir", .parent = "Frame1", .x = 12480, .y = 360, .w = 1215, .h = 495, .text = "Salir", .back = Red, .tab = 51},
};

// The general-data panel.
constexpr ControlRow kGeneralData[] = {
    {.kind = R::Frame, .name = "Frame2", .x = 120, .y = 1440, .w = 6255, .h = 8055, .back = LightGrey},
    {.kind = R::Line, .name = "Line6", .parent = "Frame2", .x = 0, .y = 4920, .w = 6240, .h = 4920},
    {.kind = R::Label, .name = "Label1", .index = 0, .parent = "Frame2", .x = 360, .y = 360, .w = 5415, .h = 495,
     .text = "DATOS GENERALES", .font = kSans135bi, .flags = R::Centered},
    {.kind = R::Label, .name = "Label1", .index = 1, .parent = "Frame2", .x = 120, .y = 1200, .w = 1215, .h = 495, .text = "Nombre", .font = kSans135b},
    {.kind = R::Label, .name = "Label2", .index = 1, .parent = "Frame2", .x = 120, .y = 1920, .w = 1215, .h = 495, .text = "Edad", .font = kSans135b},
    {.kind = R::Label, .name = "Label3", .index = 1, .parent = "Frame2", .x = 120, .y = 2520, .w = 1215, .h = 495, .text = "Sexo", .font = kSans135b},
    {.kind = R::Label, .name = "Label4", .index = 1, .parent = "Frame2", .x = 120, .y = 3120, .w = 1815, .h = 495, .text = "Talla", .font = kSans135b},
    {.kind = R::Label, .name = "Label5", .index = 1, .parent = "Frame2", .x = 120, .y = 3720, .w = 1575, .h = 495, .text = "Peso", .font = kSans135b},
    {.kind = R::Label, .name = "Label6", .parent = "Frame2", .x = 120, .y = 4200, .w = 2415, .h = 495, .text = "Fecha de Nac.", .font = kSans135b},
    {.kind = R::Label, .name = "Label7", .parent = "Frame2", .x = 120, .y = 5040, .text = "Institucion", .font = kSans135b, .flags = R::AutoSize},
    {.kind = R::Label, .name = "Label27", .parent = "Frame2", .x = 120, .y = 5640, .w = 2040, .h = 720, .text = "Tipo de Ludravenique", .font = kSans135b},
    {.kind = R::Label, .name = "Label25", .parent = "Frame2", .x = 120, .y = 6480, .w = 2175, .h = 375, .text = "Observaciones", .font = kSans135b},
    {.kind = R::TextBox, .name = "txtNombre", .parent = "Frame2", .x = 2760, .y = 1200, .w = 3375, .h = 495, .font = kSans135b, .tab = 1},
    {.kind = R::TextBox, .name = "txtedad", .parent = "Frame2", .x = 2760, .y = 1800, .w = 1215, .h = 495, .font = kSans135b, .tab = 2},
    {.kind = R::TextBox, .name = "txtsexo", .parent = "Frame2", .x = 2760, .y = 2400, .w = 1215, .h = 495, .font = kSans135b, .tab = 3},
    {.kind = R::TextBox, .name = "txttalla", .parent = "Frame2", .x = 2760, .y = 3000, .w = 1215, .h = 495, .font = kSans135b, .tab = 4},
    {.kind = R::TextBox, .name = "txtpeso", .parent = "Frame2", .x = 2760, .y = 3600, .w = 1215, .h = 495, .font = kSans135b, .tab = 5},
    {.kind = R::TextBox, .name = "txtfecha", .parent = "Frame2", .x = 2760, .y = 4200, .w = 2055, .h = 495, .font = kSans135b, .tab = 6},
    {.kind = R::TextBox, .name = "txtinstitucion", .parent = "Frame2", .x = 2760, .y = 5040, .w = 3375, .h = 495, .font = kSans135b, .tab = 7},
    {.kind = R::TextBox, .name = "txtludravenique", .parent = "Frame2", .x = 2760, .y = 5760, .w = 3375, .h = 495, .font = kSans135b, .tab = 8},
    {.kind = R::TextArea, .name = "txtobservaciones", .parent = "Frame2", .x = 120, .y = 6960, .w = 6015, .h = 975, .font = kSans135b, .tab = 9},
};

// The chart frame with the bar chart, and the anatomical frame over it. Most
// openings never show them: they are built when first asked for.
constexpr ControlRow kCharts[] = {
    {.kind = R::Frame, .name = "Frame3", .x = 6480, .y = 1440, .w = 8535, .h = 8055, .text = "Grafica", .font = kSans975bi, .back = LightGrey, .flags = R::Hidden | R::Later},
    {.kind = R::Line, .name = "Line12", .parent = "Frame3", .x = 2400, .y = 1680, .w = 2400, .h = 6120},
    {.kind = R::Line, .name = "Line13", .parent = "Frame3", .x = 2400, .y = 6120, .w = 6840, .h = 6120},
    {.kind = R::Line, .name = "Line17", .parent = "Frame3", .x = 2400, .y = 2280, .w = 2040, .h = 2280},
    {.kind = R::Line, .name = "Line16", .parent = "Frame3", .x = 2400, .y = 3240, .w = 2040, .h = 3240},
    {.kind = R::Line, .name = "Line15", .parent = "Frame3", .x = 2400, .y = 4200, .w = 2040, .h = 4200},
    {.kind = R::Line, .name = "Line14", .parent = "Frame3", .x = 2400, .y = 5160, .w = 2040, .h = 5160},
    {.kind = R::Label, .name = "Label38", .parent = "Frame3", .x = 480, .y = 480, .w = 7575, .h = 495, .text = "NIVEL Y PORCENTAJE DE CAPACIDAD RESIDUAL", .font = kSans135bi},
    {.kind = R::Label, .name = "Label46", .index = 0, .parent = "Frame3", .x = 360, .y = 2160, .w = 375, .h = 375, .text = "I", .font = kTimes12b},
    {.kind = R::Label, .name = "Label46", .index = 1, .parent = "Frame3", .x = 360, .y = 3120, .w = 375, .h = 375, .text = "II", .font = kTimes12b},
    {.kind = R::Label, .name = "Label46", .index = 2, .parent = "Frame3", .x = 360, .y = 4080, .w = 375, .h = 375, .text = "III", .font = kTimes12b},
    {.kind = R::Label, .name = "Label46", .index = 3, .parent = "Frame3", .x = 360, .y = 5040, .w = 375, .h = 375, .text = "IV", .font = kTimes12b},
    {.kind = R::Label, .name = "Label37", .parent = "Frame3", .x = 1200, .y = 2160, .w = 495, .h = 375, .text = "100%"},
    {.kind = R::Label, .name = "Label36", .parent = "Frame3", .x = 1200, .y = 3120, .w = 615, .h = 375, .text = "75%"},
    {.kind = R::Label, .name = "Label35", .parent = "Frame3", .x = 1200, .y = 4080, .w = 615, .h = 375, .text = "50%"},
    {.kind = R::Label, .name = "Label34", .parent = "Frame3", .x = 1200, .y = 5040, .w = 615, .h = 255, .text = "25%"},
    {.kind = R::Label, .name = "Label39", .parent = "Frame3", .x = 2520, .y = 6480, .w = 855, .h = 255, .text = "BRAZOS", .font = kSans825b},
    {.kind = R::Label, .name = "Label40", .parent = "Frame3", .x = 3600, .y = 6480, .w = 855, .h = 255, .text = "TRONCO", .font = kSans825b},
    {.kind = R::Label, .name = "Label41", .parent = "Frame3", .x = 4800, .y = 6480, .w = 855, .h = 255, .text = "PIERNAS", .font = kSans825b},
    {.kind = R::Label, .name = "Label42", .parent = "Frame3", .x = 360, .y = -1080, .w = 855, .h = 375, .text = "BRAZOS"},
    {.kind = R::Label, .name = "Label43", .parent = "Frame3", .x = 1320, .y = -1080, .w = 855, .h = 375, .text = "TRONCO"},
    {.kind = R::Label, .name = "Label44", .parent = "Frame3", .x = 2280, .y = -1080, .w = 855, .h = 375, .text = "PIES"},
    {.kind = R::Rect, .name = "Shape1", .parent = "Frame3", .x = 2400, .y = 2280, .w = 1095, .h = 3855, .back = Orange, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape3", .parent = "Frame3", .x = 2400, .y = 3240, .w = 1095, .h = 2895, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape4", .parent = "Frame3", .x = 2400, .y = 4200, .w = 1095, .h = 1935, .back = Cyan, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape5", .parent = "Frame3", .x = 2400, .y = 5160, .w = 1095, .h = 975, .back = LightGreen, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape6", .parent = "Frame3", .x = 3480, .y = 2280, .w = 1095, .h = 3855, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape7", .parent = "Frame3", .x = 3480, .y = 3240, .w = 1095, .h = 2895, .back = Blue, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape8", .parent = "Frame3", .x = 3480, .y = 4200, .w = 1095, .h = 1935, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape9", .parent = "Frame3", .x = 3480, .y = 5160, .w = 1095, .h = 975, .back = Red, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape10", .parent = "Frame3", .x = 4560, .y = 2280, .w = 1095, .h = 3855, .back = Yellow, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape11", .parent = "Frame3", .x = 4560, .y = 3240, .w = 1095, .h = 2895, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape12", .parent = "Frame3", .x = 4560, .y = 4200, .w = 1095, .h = 1935, .back = Yellow, .flags = R::Hidden},
    {.kind = R::Rect, .name = "Shape13", .parent = "Frame3", .x = 4560, .y = 5160, .w = 1095, .h = 975, .flags = R::Hidden},

    {.kind = R::Frame, .name = "Frame4", .parent = "Frame3", .x = 0, .y = 0, .w = 8535, .h = 8055, .back = LightGrey, .flags = R::Hidden},
    {.kind = R::Circle, .name = "Shape2", .parent = "Frame4", .x = 3840, .y = 2640, .w = 975, .h = 975, .back = Yellow},
    {.kind = R::Rect, .name = "Shape15", .parent = "Frame4", .x = 3960, .y = 3720, .w = 735, .h = 1455, .back = Blue},
    {.kind = R::Rect, .name = "Shape14", .parent = "Frame4", .x = 4200, .y = 3600, .w = 255, .h = 135, .back = Green},
    {.kind = R::Rect, .name = "Shape16", .parent = "Frame4", .x = 2640, .y = 3720, .w = 1335, .h = 375, .back = Blue},
    {.kind = R::Rect, .name = "Shape17", .parent = "Frame4", .x = 4680, .y = 3720, .w = 1335, .h = 375, .back = Blue},
    {.kind = R::Rect, .name = "Shape18", .parent = "Frame4", .x = 3960, .y = 5160, .w = 375, .h = 1455, .back = Blue},
    {.kind = R::Rect, .name = "Shape19", .parent = "Frame4", .x = 4320, .y = 5160, .w = 375, .h = 1455, .back = Blue},
    {.kind = R::Label, .name = "Label47", .parent = "Frame4", .x = 1440, .y = 360, .w = 6135, .h = 735, .text = "GRAFICA ANATOMICA", .font = kSans24b, .flags = R::Centered},
    {.kind = R::Rect, .name = "Shape20", .parent = "Frame4", .x = 6600, .y = 1680, .w = 1095, .h = 375, .back = Blue},
    {.kind = R::Label, .name = "Label48", .parent = "Frame4", .x = 6720, .y = 2160, .w = 975, .h = 375, .text = "FUNCIONAL"},
    {.kind = R::Rect, .name = "Shape21", .parent = "Frame4", .x = 6600, .y = 2520, .w = 1095, .h = 375, .back = Red},
    {.kind = R::Label, .name = "Label49", .parent = "Frame4", .x = 6600, .y = 3000, .w = 1215, .h = 255, .text = "LUDRAVENIQUE"},
    {.kind = R::Label, .name = "Label52", .parent = "Frame4", .x = 2640, .y = 4200, .w = 1095, .h = 495, .text = "brazo derecho", .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label53", .parent = "Frame4", .x = 4920, .y = 4200, .w = 1095, .h = 495, .text = "brazo izquierdo", .flags = R::Hidden},
    {.kind = R::Label, .name = "Label50", .parent = "Frame4", .x = 2880, .y = 6720, .w = 1095, .h = 495, .text = "pie derecho", .flags = R::Border | R::Hidden},
    {.kind = R::Label, .name = "Label51", .parent = "Frame4", .x = 4680, .y = 6720, .w = 1095, .h = 495, .text = "pie izquierdo", .flags = R::Border | R::Hidden},
};

// The two chart buttons lie over the options bar, above everything else.
constexpr ControlRow kChartButtons[] = {
    {.kind = R::Button, .name = "cmdgrafica", .x = 9960, .y = 9840, .w = 1215, .h = 495, .text = "Ver Grafica", .font = kSans825b, .back = Yellow, .tab = 129},
    {.kind = R::Button, .name = "Command1", .x = 11280, .y = 9840, .w = 1215, .h = 495, .text = "Grafica Anatomica", .font = kSans825b, .back = Magenta, .tab = 134},
};
// clang-format on

template <std::size_t N> void append(std::vector<ControlRow> &rows, const ControlRow (&part)[N])
{
    // Taking the table by reference to an array lets the compiler deduce its length, so a table
    // can gain or lose rows with no count to update. The rows are copied to the end in their
    // written order, which keeps a frame ahead of the controls that name it as parent.
    rows.insert(rows.end(), std::begin(part), std::end(part));
}

} // namespace

// Joins the fixed tables with the generated rows in one sequence: the surface, item captions,
// options bar, item boxes, general data, charts and finally the two chart buttons. The parts that
// cover others come late in that sequence, so a new part should be added with its overlaps in
// mind. The caller receives its own list and may change it without affecting a later call.
std::vector<ControlRow> frmentradaDesign()
{
    std::vector<ControlRow> rows;
    // In the line rows of these tables, w and h hold the end point and not a size. Line18 runs
    // from (6600, 1560) to (15000, 1560), so it is horizontal, and Line19 keeps x at 15000 and is
    // vertical. Moving a line therefore means changing both ends, whereas moving a label or a box
    // means changing x and y alone.
    append(rows, kSurface);
    for (int i = 0; i < items::kItemCount; ++i) {
        const ItemPlace &p = kItems[i];
        // A width of 0 is the mark for a caption that sizes itself. Item 1 has a width of 1335 and
        // starts with no flags; item 11 has 0 and gets AutoSize. Without the flag such a caption
        // would be left with no width to show its text in.
        unsigned flags = p.w == 0 ? R::AutoSize : 0u;
        if (p.centred)
            flags |= R::Centered;
        // Tables count from 0 but items are numbered from 1, hence the i + 1 when asking for the
        // caption. The fields are named in the order the row type declares them, as C++ requires
        // of designated initialisers, so a field added here has to go in its proper place or the
        // code will not compile.
        rows.push_back({.kind = R::Label,
                        .name = p.label,
                        .index = p.index,
                        .x = p.x,
                        .y = p.y,
                        .w = p.w,
                        .h = p.h,
                        .text = items::captionOf(i + 1),
                        .font = kSans825b,
                        .flags = flags});
    }
    // The frame is the first row of its table and its eight buttons follow, placed from its
    // corner. Their tab numbers run from 44 to 51, after those of the item boxes, although these
    // rows come before the boxes in the list.
    append(rows, kOptionsBar);
    for (int i = 0; i < items::kItemCount; ++i) {
        // Finds which test the item belongs to by subtracting the start of the test table from the
        // address of the item's test. An item of the third test gives 2, and so a box at y 3960.
        // This holds only while testOf returns a reference to an element of kTests itself; with a
        // copy the subtraction would be meaningless. The result also indexes the row heights
        // unchecked, so both tables must list the tests in the same order.
        const int row = static_cast<int>(&items::testOf(i + 1) - items::kTests.data());
        // All item boxes share one size, and only their position, name and tab number differ. Tab
        // numbers run from 10 for item 1 to 43 for item 34, filling the gap between the
        // observations at 9 and the first button at 44. One more item would take 44 too, so the
        // button numbers would have to move up with it.
        rows.push_back({.kind = R::TextBox,
                        .name = kBoxNames[i],
                        .x = kItems[i].boxX,
                        .y = kBoxRowY[row],
                        .w = 735,
                        .h = 375,
                        .font = kSans12b,
                        .tab = 10 + i});
    }
    // The panel ends at x 6375 (120 + 6255), just left of the grid, whose first line is at 6600.
    // Its boxes are placed from the panel's corner: txtNombre at (2760, 1200) lies at (2880, 2640)
    // on the window. Their tab numbers 1 to 9 put them ahead of the item boxes, even though they
    // are appended after them.
    append(rows, kGeneralData);
    // Frame3 spans 6480 to 15015 across and 1440 to 9495 down, which covers the whole item grid,
    // so it has to follow the captions and boxes. Frame4 has the same size at its corner (0, 0)
    // and hides the bar chart in turn. Of these rows only Frame3 is marked Later. The bars share a
    // base at 6135: 2280 + 3855 for the 100% mark and 5160 + 975 for the 25% mark, so a bar's y
    // and height must change together.
    append(rows, kCharts);
    // These have no parent, so their coordinates are the window's, chosen to line up with the
    // bar's own buttons: the bar's y 9480 plus 360 gives 9840. They fill the gap between
    // cmdimprimir, which ends at 9855 on the window, and cmdSalir, which starts at 12600. Moving
    // the options bar does not move them, so their positions have to be changed by hand.
    append(rows, kChartButtons);
    return rows;
}
