/*
 * Gives the controls of the program's windows the names, descriptions and Alt shortcuts that
 * screen readers announce. Constant tables hold the fixed texts, keyed by design name; the make
 * functions pass them to apply, which finds each control through control(), and add the texts that
 * depend on a record field, an item or a document. The entry window's charts are handled apart:
 * makeEntradaChartsAccessible sets up their frames and describes them as designed, and
 * describeEntradaCharts replaces those descriptions from whatever EntradaCharts it is given. No
 * state is kept here; the results live in the widgets.
 */
#include "windows/accessiblewindows.h"

#include "core/chartdescription.h"
#include "core/itemtable.h"
#include "core/registro.h"
#include "core/scoreconversion.h"
#include "kit/accessibility.h"
#include "kit/designwidgets.h"
#include "kit/formbuilder.h"
#include "kit/vbcolor.h"
#include "windows/frmentrada_names.h"
#include "windows/shippeddocuments.h"

#include <QAbstractButton>
#include <QKeySequence>

#include <span>

namespace
{

// One row of a table for apply. A null name or description leaves that property of the widget
// untouched, so a button can keep its caption as its name and gain only a description.
struct Reading {
    const char *object;
    int index;               // in an indexed group, else -1
    const char *name;        // nullptr: the caption reads as it is
    const char *description; // nullptr: none
};

// The keys within one window must differ: Qt treats a shortcut shared by two enabled buttons as
// ambiguous and clicks neither.
struct Key {
    const char *button;
    QKeyCombination keys;
};

// clang-format off
constexpr Reading kSplash[] = {
    {"imgLogo", -1, "Fotografía: niños jugando con bloques de construcción en un aula", nullptr},
    {"Image2", -1, "Fotografía: una terapeuta con un niño sobre una cuña de espuma en una sala de terapia", nullptr},
    {"Image1", -1, "Dibujo: un niño en un columpio", nullptr},
    {"Command1", -1, nullptr, "Abre la ventana de la metodología de evaluación"},
    {"Command2", -1, nullptr, "Abre la ventana del formato de captura"},
    {"Command3", -1, nullptr, "Abre la ventana de evaluación"},
    {"Command4", -1, nullptr, "Termina el programa"},
    {"Command5", -1, nullptr, "Abre la lista de evaluaciones para buscar a un niño"},
};
constexpr Key kSplashKeys[] = {
    {"Command1", Qt::ALT | Qt::Key_M},
    {"Command2", Qt::ALT | Qt::Key_F},
    {"Command3", Qt::ALT | Qt::Key_P},
    {"Command4", Qt::ALT | Qt::Key_L},
    {"Command5", Qt::ALT | Qt::Key_E},
};

// The two information windows each have an Image1 with a different picture, hence a table for
// each; their buttons are the same and share kInfoButtons.
constexpr Reading kFormato[] = {
    {"Image1", -1, "Fotografía: un adulto y un niño en una mesa con juguetes", nullptr},
};
constexpr Reading kMetodologia[] = {
    {"Image1", -1, "Dibujo: una clase de música en la escuela, niños tocando instrumentos", nullptr},
};
constexpr Reading kInfoButtons[] = {
    {"Command1", -1, nullptr, "Vuelve al menú principal"},
    {"Command2", -1, nullptr, "Termina el programa"},
};
constexpr Key kInfoKeys[] = {
    {"Command1", Qt::ALT | Qt::Key_V},
    {"Command2", Qt::ALT | Qt::Key_L},
};

// Design names are unique only within a window: Command1 here shows the body figure, in the menu
// it opens the methodology, and in the information windows it goes back. A row cannot be moved
// between tables by its name alone.
constexpr Reading kEntrada[] = {
    {"Image2", -1, "Logotipo: balones deportivos junto a la palabra TRUVO", nullptr},
    {"Label9", -1, nullptr, "Número del registro mostrado"},
    {"Frame2", -1, "Datos generales", nullptr},
    {"cmdGuardarReg", -1, nullptr, "Guarda el registro mostrado en el archivo de datos"},
    {"cmdRegSiguiente", -1, nullptr, "Conserva lo escrito y muestra el registro siguiente"},
    {"cmdRegAnterior", -1, nullptr, "Conserva lo escrito y muestra el registro anterior"},
    {"cmdRegresar", -1, nullptr, "Vuelve al menú principal; esta ventana queda como está"},
    {"cmdborrar", -1, nullptr, "Vacía todas las cajas del registro mostrado"},
    {"Command3", -1, nullptr, "Calcula los subtotales y los totales de la evaluación"},
    {"cmdimprimir", -1, nullptr, "Imprime la hoja de evaluación"},
    {"cmdgrafica", -1, nullptr, "Muestra la gráfica de niveles y colorea la figura del cuerpo"},
    {"Command1", -1, nullptr, "Muestra la figura del cuerpo con sus extremidades coloreadas"},
    {"cmdSalir", -1, nullptr, "Guarda todos los registros en el archivo de datos y termina el programa"},
};
// Kept apart from kEntrada because makeEntradaChartsAccessible applies it, in a separate call from
// makeEntradaAccessible.
constexpr Reading kEntradaCharts[] = {
    {"Frame3", -1, "Gráfica de capacidad residual", nullptr},
    {"Frame4", -1, "Gráfica anatómica", nullptr},
};
constexpr Key kEntradaKeys[] = {
    {"cmdGuardarReg", Qt::ALT | Qt::Key_G},
    {"cmdRegSiguiente", Qt::ALT | Qt::Key_S},
    {"cmdRegAnterior", Qt::ALT | Qt::Key_A},
    {"cmdRegresar", Qt::ALT | Qt::Key_R},
    {"cmdborrar", Qt::ALT | Qt::Key_B},
    {"Command3", Qt::ALT | Qt::Key_P},
    {"cmdimprimir", Qt::ALT | Qt::Key_I},
    {"cmdgrafica", Qt::ALT | Qt::Key_V},
    {"Command1", Qt::ALT | Qt::Key_N},
    {"cmdSalir", Qt::ALT | Qt::Key_L},
};

// The general-data boxes in the order of the record's fields, as they are spoken.
constexpr const char *kGeneralNames[] = {
    "Nombre", "Edad", "Sexo", "Talla", "Peso", "Fecha de nacimiento", "Institución", "Tipo de Ludravenique",
    "Observaciones",
};
// clang-format on

QWidget *control(QWidget &window, const char *name, int index = -1)
{
    // Callers use the result without checking it, so each name in the tables has to match a
    // control of the window, and a renamed control needs its row changed too.
    QWidget *widget = findDesignChild(&window, QString::fromLatin1(name), index);
    if (!widget)
        missingDesignChild(&window, name, index);
    return widget;
}

void apply(QWidget &window, std::span<const Reading> readings)
{
    // The texts are UTF-8 because of their accents, while the design names that control() looks up
    // are read as Latin-1.
    for (const Reading &r : readings) {
        QWidget *widget = control(window, r.object, r.index);
        if (r.name)
            widget->setAccessibleName(QString::fromUtf8(r.name));
        if (r.description)
            widget->setAccessibleDescription(QString::fromUtf8(r.description));
    }
}

// A button's own shortcut: it leaves the caption as drawn, with no underlined letter,
// and screen readers announce it with the button.
void apply(QWidget &window, std::span<const Key> keys)
{
    // Each row must name a QAbstractButton, as the cast is not checked. Setting a button's text
    // later makes Qt replace its shortcut with the one in the new text, so captions have to be set
    // before this.
    for (const Key &k : keys)
        qobject_cast<QAbstractButton *>(control(window, k.button))->setShortcut(QKeySequence(k.keys));
}

// A column caption as it is spoken: without the design's digit zeros, doubled
// blanks or capitals, "LANZAR, extremidad derecha".
QString itemName(int item)
{
    // Lower case comes first, since the search for "atras" is case sensitive. A caption "ATRAS
    // DERECH0" would become "atras derech0", then "atras derecho", and at last "atrás derecho".
    // Every zero becomes an "o", so a caption with a real number in it would be spoken wrongly.
    QString caption = QString::fromLatin1(items::captionOf(item)).simplified().toLower();
    caption.replace(QLatin1Char('0'), QLatin1Char('o'));
    caption.replace(QStringLiteral("atras"), QStringLiteral("atrás"));
    return QStringLiteral("%1, %2").arg(QString::fromLatin1(items::testOf(item).name), caption);
}

QString widthNote(int field)
{
    // The limit comes from the record's layout, so the spoken text follows a change of field
    // width.
    return QStringLiteral("Hasta %1 caracteres").arg(Registro::layout(field).width);
}

void hide(QWidget &window, const char *name)
{
    accessibility::setExposed(control(window, name), false);
}

} // namespace

void makeSplashAccessible(QWidget &frmSplash)
{
    // The menu has no title bar to name it.
    frmSplash.setAccessibleName(QStringLiteral("Ludravenique: menú principal"));
    apply(frmSplash, kSplash);
    apply(frmSplash, kSplashKeys);
    // The green band behind the buttons holds nothing.
    hide(frmSplash, "Frame2");
}

void makeInfoWindowAccessible(QWidget &infoWindow, const ShippedDocument &document)
{
    // Any window not called frmformato gets the methodology's picture text. The spans let the two
    // tables grow to different lengths.
    apply(infoWindow, infoWindow.objectName() == QLatin1String("frmformato") ? std::span<const Reading>(kFormato)
                                                                             : std::span<const Reading>(kMetodologia));
    apply(infoWindow, kInfoButtons);
    apply(infoWindow, kInfoKeys);
    // Built here and not in a table because the program that opens the document varies with the
    // window.
    control(infoWindow, "OLE1")
        ->setAccessibleDescription(
            QStringLiteral("Documento. Doble clic o Intro: lo abre en %1").arg(QString::fromUtf8(document.program)));
}

void makeEntradaAccessible(QWidget &frmentrada)
{
    apply(frmentrada, kEntrada);
    apply(frmentrada, kEntradaKeys);

    // f is at once the position of the box, of its spoken name and of the record's field, so
    // kGeneralBoxes, kGeneralNames and the Registro fields must keep one order. A box added
    // without a name would read past the end of kGeneralNames.
    for (std::size_t f = 0; f < entrada::kGeneralBoxes.size(); ++f) {
        QWidget *box = control(frmentrada, entrada::kGeneralBoxes[f]);
        box->setAccessibleName(QString::fromUtf8(kGeneralNames[f]));
        box->setAccessibleDescription(widthNote(static_cast<int>(f)));
    }
    // Set apart from the loop because its description adds how line breaks count towards the
    // width.
    QWidget *observaciones = control(frmentrada, entrada::kObservaciones);
    observaciones->setAccessibleName(QString::fromUtf8(kGeneralNames[Registro::Observaciones]));
    observaciones->setAccessibleDescription(widthNote(Registro::Observaciones) +
                                            QStringLiteral("; cada salto de línea ocupa dos"));
    // Items count from 1, and the number is part of the control's name: item 12 is the box
    // Texto12. The last item is included.
    for (int item = 1; item <= items::kItemCount; ++item) {
        QWidget *box = control(frmentrada, QStringLiteral("Texto%1").arg(item).toLatin1().constData());
        box->setAccessibleName(itemName(item));
        box->setAccessibleDescription(
            QStringLiteral("Ítem %1 de %2: 1 si lo realiza, 0 si no").arg(item).arg(items::kItemCount));
    }

    // The results are for the charts to show, not for reading: they hold design
    // names or bare numbers. The chart frames say in words what the shapes draw.
    for (const char *name : entrada::kSubtotalLabels)
        hide(frmentrada, name);
}

void makeEntradaChartsAccessible(QWidget &frmentrada)
{
    apply(frmentrada, kEntradaCharts);
    for (const char *name : entrada::kRegionLabels)
        hide(frmentrada, name);
    for (const char *name : entrada::kLimbLabels)
        hide(frmentrada, name);
    // Each frame is presented as a single chart: its name comes from kEntradaCharts and its
    // description from the values drawn. The shapes inside Frame3 are withdrawn, as on their own
    // they would be read as nameless pieces.
    QWidget *frame3 = control(frmentrada, "Frame3");
    for (ShapeWidget *shape : frame3->findChildren<ShapeWidget *>())
        accessibility::setExposed(shape, false);
    accessibility::setRole(frame3, QAccessible::Chart);
    accessibility::setRole(control(frmentrada, "Frame4"), QAccessible::Chart);

    // Gives the charts a description from the start, before any results have been drawn.
    describeEntradaCharts(frmentrada, designedEntradaCharts(frmentrada));
}

EntradaCharts designedEntradaCharts(QWidget &frmentrada)
{
    // Before any processing the figure shows its design colours, which say nothing.
    EntradaCharts designed;
    // The first bar not hidden decides a column's level: with bars 0 and 1 hidden and 2 shown, the
    // level is 2, and the search stops there. A column with all four hidden stays unset. isHidden
    // is used because isVisible is also false for every control while the window itself has not
    // been shown.
    for (std::size_t c = 0; c < entrada::kChartColumns.size(); ++c)
        for (std::size_t level = 0; level < 4 && !designed.bars[c]; ++level)
            if (!control(frmentrada, entrada::kChartColumns[c].bars[level])->isHidden())
                designed.bars[c] = static_cast<charts::Level>(level);
    // Only an exact match with the design's blue or red counts. Any other colour gives Unchanged,
    // and so does a control that is not a ShapeWidget, because an invalid QColor equals neither.
    for (std::size_t l = 0; l < entrada::kLimbs.size(); ++l) {
        const auto *shape = qobject_cast<ShapeWidget *>(control(frmentrada, entrada::kLimbs[l].second));
        const QColor color = shape ? shape->backColor() : QColor();
        designed.limbs[l] = color == QColor(fromBgr(DesignColor::Blue))  ? charts::LimbColor::Functional
                            : color == QColor(fromBgr(DesignColor::Red)) ? charts::LimbColor::Disability
                                                                         : charts::LimbColor::Unchanged;
    }
    return designed;
}

// Call it again whenever the charts change, since the descriptions do not follow the shapes by
// themselves. The limbs are passed on only when charted is set; otherwise describeLimbs gets
// nullopt, so that design colours are not spoken as results. The bars are described in either
// case.
void describeEntradaCharts(QWidget &frmentrada, const EntradaCharts &shown)
{
    control(frmentrada, "Frame3")->setAccessibleDescription(charts::describeBars(shown.bars));
    control(frmentrada, "Frame4")
        ->setAccessibleDescription(charts::describeLimbs(shown.charted ? std::optional(shown.limbs) : std::nullopt));
}
