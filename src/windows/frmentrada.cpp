#include "windows/frmentrada.h"

#include "kit/designwidgets.h"
#include "kit/formbuilder.h"
#include "kit/vbcolor.h"
#include "core/chartlevels.h"
#include "windows/frmentrada_design.h"
#include "reports/evaluationsheet.h"
#include "core/scoring.h"

#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>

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

// The result labels, in the order of the tests, the regions and the limbs as scoring gives them.
constexpr const char *kSubtotalLabels[items::kTestCount] = {
    "Label14", "Label17", "Label18", "Label28", "Label29", "Label30", "Label31", "Label32", "Label33",
};
constexpr const char *kRegionLabels[scores::kRegionCount] = {"Label42", "Label44", "Label43"};
constexpr const char *kLimbLabels[scores::kLimbCount] = {"Label50", "Label51", "Label52", "Label53"};

// Bars of each column, level I to IV, in the chart's column order.
struct ChartColumn {
    scores::Region region;
    const char *label;
    const char *bars[4];
};
constexpr ChartColumn kColumns[] = {
    {scores::Brazos, "Label42", {"Shape1", "Shape3", "Shape4", "Shape5"}},
    {scores::Tronco, "Label43", {"Shape6", "Shape7", "Shape8", "Shape9"}},
    {scores::Pies, "Label44", {"Shape10", "Shape11", "Shape12", "Shape13"}},
};

// Limbs in the order they are coloured: total label and limb shape.
constexpr std::pair<const char *, const char *> kLimbs[] = {
    {"Label52", "Shape16"},
    {"Label53", "Shape17"},
    {"Label50", "Shape18"},
    {"Label51", "Shape19"},
};

bool isAllBlank(const Registro &r)
{
    return std::all_of(r.data(), r.data() + Registro::kLength, [](char c) { return c == ' '; });
}

bool isNeverFilled(const char *bytes)
{
    return std::all_of(bytes, bytes + Registro::kLength, [](char c) { return c == '\0'; });
}

const QString kTitle = QStringLiteral("TRUVO LUDRAVENIQUE");

} // namespace

frmentrada::frmentrada(Shell &shell, DataFile dataFile) : ShellWindow(shell, WindowId::Entrada), dataFile_(std::move(dataFile))
{
    setObjectName(QStringLiteral("frmentrada"));
    setWindowTitle(kTitle);
    setBackColor(QColor(fromBgr(DesignColor::LightGrey)));
    setClientSize(kEntradaWidth, kEntradaHeight, false);
    setWindowState(Qt::WindowMaximized);

    FormBuilder builder(this);
    builder.build(frmentradaDesign());

    for (int i = 0; i < Registro::Observaciones; ++i)
        lines_[i] = findChild<QLineEdit *>(QString::fromLatin1(kGeneralBoxes[i]));
    observaciones_ = findChild<QPlainTextEdit *>(QStringLiteral("txtobservaciones"));
    for (int item = 1; item <= Registro::kItemCount; ++item)
        lines_[Registro::punto(item)] = findChild<QLineEdit *>(QStringLiteral("Texto%1").arg(item));

    const auto on = [this](const char *name, void (frmentrada::*handler)()) {
        connect(qobject_cast<QPushButton *>(design(name)), &QPushButton::clicked, this, handler);
    };
    on("cmdGuardarReg", &frmentrada::cmdGuardarReg_Click);
    on("cmdRegSiguiente", &frmentrada::cmdRegSiguiente_Click);
    on("cmdRegAnterior", &frmentrada::cmdRegAnterior_Click);
    on("cmdborrar", &frmentrada::cmdborrar_Click);
    on("cmdRegresar", &frmentrada::cmdRegresar_Click);
    on("cmdSalir", &frmentrada::cmdSalir_Click);
    on("Command3", &frmentrada::Command3_Click);
    on("cmdgrafica", &frmentrada::cmdgrafica_Click);
    on("Command1", &frmentrada::Command1_Click);
    on("cmdimprimir", &frmentrada::cmdimprimir_Click);
}

frmentrada::~frmentrada()
{
    unload();
}

void frmentrada::unload()
{
    if (!lock_)
        return;
    shell().setEndGuard({});
    lock_.reset();
}

QWidget *frmentrada::design(const char *name) const
{
    QWidget *w = findDesignChild(this, QString::fromLatin1(name));
    Q_ASSERT_X(w, "frmentrada", name);
    return w;
}

bool frmentrada::load()
{
    auto *fecha = findChild<QLabel *>(QStringLiteral("Label26"));
    fecha->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    fecha->adjustSize();

    IndiceReg = 1;
    LongitudReg = Registro::kLength;

    // Two copies of the program on one data file would overwrite each other's work.
    const QString dataPath = QFileInfo(dataFile_.fileName()).absoluteFilePath();
    auto lock = std::make_unique<QLockFile>(dataPath + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        const QString why = lock->error() == QLockFile::LockFailedError
                                ? QStringLiteral("Otra copia del programa ya está trabajando con el archivo de datos "
                                                 "«%1». Ciérrela antes de abrir aquí el procesamiento de datos.")
                                : QStringLiteral("No se pudo reservar el archivo de datos «%1» para esta copia del "
                                                 "programa (la carpeta no permite crear el archivo de bloqueo).");
        QMessageBox::warning(nullptr, kTitle, why.arg(dataPath));
        return false;
    }

    if (const auto error = dataFile_.loadAll(shell().registros())) {
        // Without the file's records the window must not open: a later save
        // would replace the file with an empty table.
        showFileError(*error);
        return false;
    }
    Update_Form();
    lines_[Registro::Nombre]->setFocus();
    lock_ = std::move(lock);
    shell().setEndGuard([this] { return askToSave() != UnsavedAnswer::Cancel; });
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

void frmentrada::Obtener_Datos()
{
    storeBoxes(shell().registros().at(IndiceReg));
}

void frmentrada::storeBoxes(Registro &record) const
{
    for (int field = 0; field < Registro::kFieldCount; ++field)
        record.setText(field, boxText(field));
}

void frmentrada::showFileError(const FileError &error)
{
    QMessageBox::critical(isVisible() ? this : nullptr, kTitle, error.message());
}

void frmentrada::setFocusOnName()
{
    lines_[Registro::Nombre]->setFocus();
}

bool frmentrada::hasUnsavedChanges() const
{
    Registros pending = shell().registros();
    storeBoxes(pending.at(IndiceReg));

    QByteArray onDisk;
    if (dataFile_.readImage(onDisk))
        return true; // what cannot be read cannot be known to be saved
    for (int n = 1; n <= Registros::kCount; ++n) {
        const Registro &record = pending.at(n);
        const char *stored = onDisk.constData() + qint64(n - 1) * Registro::kLength;
        if (std::equal(record.data(), record.data() + Registro::kLength, stored))
            continue;
        if (isAllBlank(record) && isNeverFilled(stored))
            continue;
        return true;
    }
    return false;
}

bool frmentrada::writeAllRecords()
{
    Obtener_Datos();
    if (const auto error = dataFile_.writeAll(shell().registros())) {
        showFileError(*error);
        return false;
    }
    return true;
}

frmentrada::UnsavedAnswer frmentrada::askToSave()
{
    if (!hasUnsavedChanges())
        return UnsavedAnswer::Discard;
    QMessageBox box(QMessageBox::Question, kTitle,
                    QStringLiteral("Hay evaluaciones con cambios que todavía no están guardados en el archivo de datos."),
                    QMessageBox::NoButton, isVisible() ? this : nullptr);
    box.setInformativeText(QStringLiteral("¿Desea guardarlas antes de continuar?"));
    QPushButton *save = box.addButton(QStringLiteral("Guardar"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("No guardar"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return writeAllRecords() ? UnsavedAnswer::Saved : UnsavedAnswer::Cancel;
    if (box.clickedButton() == discard)
        return UnsavedAnswer::Discard;
    return UnsavedAnswer::Cancel;
}

bool frmentrada::canClose()
{
    return askToSave() != UnsavedAnswer::Cancel;
}

void frmentrada::cmdGuardarReg_Click()
{
    Obtener_Datos();
    if (const auto error = dataFile_.writeOne(shell().registros(), IndiceReg))
        showFileError(*error);
}

void frmentrada::moveTo(int step)
{
    design("Frame3")->hide();
    setFocusOnName();
    if ((step > 0 && IndiceReg >= Registros::kCount) || (step < 0 && IndiceReg <= 1))
        return;
    qobject_cast<QLabel *>(design("Label9"))->setText(QString::number(IndiceReg + step));
    Obtener_Datos();
    IndiceReg = static_cast<qint16>(IndiceReg + step);
    Update_Form();
}

void frmentrada::cmdRegSiguiente_Click()
{
    moveTo(+1);
}

void frmentrada::cmdRegAnterior_Click()
{
    moveTo(-1);
}

void frmentrada::cmdborrar_Click()
{
    for (int field = 0; field < Registro::kFieldCount; ++field)
        setBoxText(field, QString());
}

void frmentrada::cmdRegresar_Click()
{
    shell().show(WindowId::Splash);
    shell().hide(WindowId::Entrada);
}

void frmentrada::cmdSalir_Click()
{
    // What is typed in the boxes of the record shown is saved too.
    if (writeAllRecords())
        shell().endNow();
}

void frmentrada::Command3_Click()
{
    design("Frame3")->hide();

    std::array<QString, items::kItemCount> texts;
    for (int item = 1; item <= items::kItemCount; ++item)
        texts[item - 1] = lines_[Registro::punto(item)]->text();
    const scores::Results results = scores::process(texts);

    const auto write = [this](const char *label, qint16 value) {
        qobject_cast<QLabel *>(design(label))->setText(QString::number(value));
    };
    for (int t = 0; t < items::kTestCount && results.subtotals[t]; ++t)
        write(kSubtotalLabels[t], *results.subtotals[t]);
    for (int g = 0; g < scores::kRegionCount && results.regions[g]; ++g)
        write(kRegionLabels[g], *results.regions[g]);
    for (int l = 0; l < scores::kLimbCount && results.limbs[l]; ++l)
        write(kLimbLabels[l], *results.limbs[l]);

    setFocusOnName();
    if (results.failure) {
        // Without a word the user would take the old results for those of the scores on screen.
        QMessageBox::warning(this, kTitle,
                             QStringLiteral("No se pudieron procesar los datos.\n\n") + scores::describe(*results.failure));
    }
}

void frmentrada::cmdgrafica_Click()
{
    design("Frame3")->show();
    design("Frame4")->hide();

    const auto caption = [this](const char *label) { return qobject_cast<QLabel *>(design(label))->text(); };
    bool complete = true;
    for (const ChartColumn &column : kColumns) {
        const auto total = scores::toNumber(caption(column.label));
        if (!total) {
            complete = false;
            break;
        }
        if (const auto level = charts::levelFor(column.region, *total)) {
            design(column.bars[*level])->show();
            for (int other = 0; other < 4; ++other)
                if (other != *level)
                    design(column.bars[other])->hide();
        }
    }
    for (std::size_t i = 0; complete && i < std::size(kLimbs); ++i) {
        const auto total = scores::toNumber(caption(kLimbs[i].first));
        if (!total) {
            complete = false;
            break;
        }
        auto *limb = qobject_cast<ShapeWidget *>(design(kLimbs[i].second));
        switch (charts::limbColorFor(*total)) {
        case charts::LimbColor::Functional:
            limb->setBackColor(QColor(fromBgr(DesignColor::Blue)));
            break;
        case charts::LimbColor::Disability:
            limb->setBackColor(QColor(fromBgr(DesignColor::Red)));
            break;
        case charts::LimbColor::Unchanged:
            break;
        }
    }

    setFocusOnName();
    if (!complete) {
        QMessageBox::information(this, kTitle,
                                 QStringLiteral("Todavía no hay resultados que mostrar.\n\n"
                                                "Pulse primero «Procesar datos» para calcular los totales de la "
                                                "evaluación y después «Ver Grafica»."));
    }
}

void frmentrada::Command1_Click()
{
    design("Frame4")->show();
}

void frmentrada::cmdimprimir_Click()
{
    // A failed print only says why: the window is already back as it was.
    const auto error = printer_ ? printEvaluationSheet(this, *printer_) : printEvaluationSheet(this);
    if (error)
        QMessageBox::warning(this, kTitle, *error);
}
