/*
 * Moves one record at a time between the shared table and the boxes of a form built from a design
 * description. The constructor finds the boxes by name and stores them by field number, so that
 * the transfers can loop over fields. load() fills the table and shows record 1; after that,
 * Update_Form() copies record to boxes and Obtener_Datos() copies boxes to record, both for the
 * record in IndiceReg.
 */
#include "frmentrada.h"

#include "app/designwidgets.h"
#include "app/formbuilder.h"
#include "app/vbcolor.h"
#include "frmentrada_design.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

constexpr const char *kGeneralBoxes[] = {
    "txtNombre", "txtedad", "txtsexo", "txttalla", "txtpeso", "txtfecha", "txtinstitucion", "txtludravenique",
};

// A box shows a field up to its first NUL.
QString uptoNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

} // namespace

frmentrada::frmentrada(Shell &shell, DataFile dataFile) : ShellWindow(shell, WindowId::Entrada), dataFile_(std::move(dataFile))
{
    setObjectName(QStringLiteral("frmentrada"));
    setWindowTitle(QStringLiteral("TRUVO LUDRAVENIQUE"));
    setBackColor(QColor(fromBgr(DesignColor::LightGrey)));
    setClientSize(kEntradaWidth, kEntradaHeight, false);
    setWindowState(Qt::WindowMaximized);

    FormBuilder builder(this);
    const auto design = frmentradaDesign();
    builder.build(design);

    // The slot for Observaciones stays null, as that field has a multi-line box of its own.
    // boxText() and setBoxText() must branch on it before they use lines_.
    for (int i = 0; i < Registro::Observaciones; ++i)
        lines_[i] = findChild<QLineEdit *>(QString::fromLatin1(kGeneralBoxes[i]));
    observaciones_ = findChild<QPlainTextEdit *>(QStringLiteral("txtobservaciones"));
    for (int item = 1; item <= Registro::kItemCount; ++item)
        lines_[Registro::punto(item)] = findChild<QLineEdit *>(QStringLiteral("Texto%1").arg(item));
}

bool frmentrada::load()
{
    auto *fecha = findChild<QLabel *>(QStringLiteral("Label26"));
    fecha->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    fecha->adjustSize();

    IndiceReg = 1;
    LongitudReg = Registro::kLength;
    if (const auto error = dataFile_.loadAll(shell().registros())) {
        // Without the file's records the window must not open: a later save
        // would replace the file with an empty table.
        showFileError(*error);
        return false;
    }
    Update_Form();
    lines_[Registro::Nombre]->setFocus();
    return true;
}

QString frmentrada::boxText(int field) const
{
    if (field == Registro::Observaciones) {
        // Each line break of the box is stored as CR LF.
        QString text = observaciones_->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        return text;
    }
    return lines_[field]->text();
}

void frmentrada::setBoxText(int field, const QString &text)
{
    if (field == Registro::Observaciones) {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        observaciones_->setPlainText(shown);
        return;
    }
    lines_[field]->setText(text);
    // Show the start of the field, not the blanks that pad it.
    lines_[field]->setCursorPosition(0);
}

void frmentrada::Update_Form()
{
    const Registro &record = shell().registros().at(IndiceReg);
    for (int field = 0; field < Registro::kFieldCount; ++field)
        setBoxText(field, uptoNul(record.text(field)));
}

// Call this before IndiceReg changes, or the text on screen is written into a different record.
void frmentrada::Obtener_Datos()
{
    Registro &record = shell().registros().at(IndiceReg);
    for (int field = 0; field < Registro::kFieldCount; ++field)
        record.setText(field, boxText(field));
}

void frmentrada::showFileError(const FileError &error)
{
    // A failure in load() can come before the window is shown, and the message then has no parent.
    QMessageBox::critical(isVisible() ? this : nullptr, QStringLiteral("TRUVO LUDRAVENIQUE"), error.message());
}
