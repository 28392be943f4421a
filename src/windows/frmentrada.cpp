#include "windows/frmentrada.h"
#include "windows/windowid.h"

#include "core/chartlevels.h"
#include "core/evaluationsearch.h"
#include "core/evaluationsummary.h"
#include "core/scoring.h"
#include "kit/designwidgets.h"
#include "kit/fieldlimits.h"
#include "kit/formbuilder.h"
#include "kit/shell.h"
#include "kit/vbcolor.h"
#include "kit/windownotice.h"
#include "printing/evaluationsheet.h"
#include "printing/sheetpdf.h"
#include "windows/accessiblewindows.h"
#include "windows/frmentrada_design.h"
#include "windows/frmentrada_names.h"
#include "windows/frmhistorial.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{

const QString kTitle = QStringLiteral("TRUVO LUDRAVENIQUE");

// Each computed total in its label; the labels of the others keep what they show.
template <typename Totals, typename Labels> void showTotals(const Totals &totals, const Labels &labels)
{
    // One index serves both lists, so the labels must stand in the order of the totals and be at
    // least as many.
    for (std::size_t i = 0; i < totals.size(); ++i)
        if (totals[i])
            labels[i]->setText(QString::number(*totals[i]));
}

} // namespace

frmentrada::frmentrada(Shell &shell, EvaluationSession &store, BeforeOpening beforeOpening)
    : ShellWindow(shell, WindowId::Entrada), store_(store), beforeOpening_(std::move(beforeOpening))
{
    setObjectName(QStringLiteral("frmentrada"));
    setWindowTitle(kTitle);
    setBackColor(QColor(fromBgr(DesignColor::LightGrey)));
    setClientSize(kEntradaWidth, kEntradaHeight, false);
    setWindowState(Qt::WindowMaximized);

    FormBuilder builder(this);
    builder.build(frmentradaDesign());
    resolveControls();
    makeEntradaAccessible(*this);
    notice_ = new WindowNotice(this);
    notice_->setArea(QRect(0, 0, FormBuilder::toPixels(kEntradaWidth), FormBuilder::toPixels(kEntradaHeight)));
    limitBoxes();
    connect(this, &DesignSurface::deferredBuilt, this, &frmentrada::chartsBuilt);

    connect(cmdGuardarReg, &QPushButton::clicked, this, &frmentrada::cmdGuardarReg_Click);
    connect(cmdRegSiguiente, &QPushButton::clicked, this, &frmentrada::cmdRegSiguiente_Click);
    connect(cmdRegAnterior, &QPushButton::clicked, this, &frmentrada::cmdRegAnterior_Click);
    connect(cmdborrar, &QPushButton::clicked, this, &frmentrada::cmdborrar_Click);
    connect(cmdRegresar, &QPushButton::clicked, this, &frmentrada::cmdRegresar_Click);
    connect(cmdSalir, &QPushButton::clicked, this, &frmentrada::cmdSalir_Click);
    connect(Command3, &QPushButton::clicked, this, &frmentrada::Command3_Click);
    connect(cmdgrafica, &QPushButton::clicked, this, &frmentrada::cmdgrafica_Click);
    connect(Command1, &QPushButton::clicked, this, &frmentrada::Command1_Click);
    connect(cmdimprimir, &QPushButton::clicked, this, &frmentrada::cmdimprimir_Click);
    addFindShortcuts();

    // "Guardar PDF" has no button of its own: the designed bar stays as it is.
    auto *savePdf = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
    savePdf->setObjectName(QStringLiteral("guardarPdf"));
    connect(savePdf, &QShortcut::activated, this, &frmentrada::askToSaveSheetAsPdf);

    // At most this much typing is lost, whatever ends the program.
    recoveryTimer_ = new QTimer(this);
    recoveryTimer_->setInterval(30000);
    connect(recoveryTimer_, &QTimer::timeout, this, [this] {
        store_.keepUnsaved();
        // A recovery that cannot be kept is told once, without taking the keyboard from the box.
        if (const QString notice = store_.takeNotice(); !notice.isEmpty()) {
            auto *box =
                new QMessageBox(QMessageBox::Warning, kTitle, notice, QMessageBox::Ok, isVisible() ? this : nullptr);
            box->setObjectName(QStringLiteral("dlgSinRecuperacion"));
            box->button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setAttribute(Qt::WA_ShowWithoutActivating);
            box->setModal(false);
            QWidget *typing = QApplication::focusWidget();
            box->show();
            // Shown beside the window, which keeps the keyboard where it was.
            if (typing) {
                typing->activateWindow();
                typing->setFocus();
            }
        }
    });

    askLater_ = new QTimer(this);
    askLater_->setSingleShot(true);
    askLater_->setInterval(0);
    connect(askLater_, &QTimer::timeout, this, &frmentrada::askAboutConflicts);
    closeLater_ = new QTimer(this);
    closeLater_->setSingleShot(true);
    closeLater_->setInterval(0);
    connect(closeLater_, &QTimer::timeout, this, &QWidget::close);
    endLater_ = new QTimer(this);
    endLater_->setSingleShot(true);
    endLater_->setInterval(0);
    connect(endLater_, &QTimer::timeout, this, [this] { this->shell().requestEnd(); });
    connect(&store_, &EvaluationSession::saved, this, [this] {
        showSaveNotice();
        if (std::exchange(sayWhenSaved_, false))
            notice_->say(QStringLiteral("Guardado"));
        continueExit();
        closeIfAsked();
        endIfAsked();
    });
    connect(&store_, &EvaluationSession::failed, this, [this](const EvaluationSession::Failure &failure) {
        saveFailed_ = true;
        sayWhenSaved_ = false;
        showSaveNotice();
        if (failure.kind != EvaluationSession::Failure::Conflict) {
            exiting_ = closing_ = closeAfterSave_ = endAfterSave_ =
                false; // the window stays, with everything typed, until the user chooses again
            showFailure(failure);
            if (failure.nameLost) {
                // Asked once the session is done telling, as for conflicts.
                auto *later = new QTimer(this);
                later->setSingleShot(true);
                connect(later, &QTimer::timeout, this, [this, later] {
                    later->deleteLater();
                    offerToSaveAllUnderName();
                });
                later->start(0);
            }
            return;
        }
        // Asked once the session is done telling (it goes on with the saves queued).
        conflicts_ += failure.conflicts;
        askLater_->start();
    });
    connect(&store_, &EvaluationSession::changedElsewhere, this, &frmentrada::followElsewhere);
    connect(&store_, &EvaluationSession::heldElsewhere, this, &frmentrada::tellHeld);
    connect(&store_, &EvaluationSession::busyChanged, this, &frmentrada::setSaving);
    trackEdits();

    lblArchivo_ = new QLabel(this);
    lblArchivo_->setObjectName(QStringLiteral("lblArchivo"));
    lblArchivo_->setFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
    lblArchivo_->setStyleSheet(QStringLiteral("color: %1").arg(QColor(fromBgr(DesignColor::Navy)).name()));
    // Between the record's number and the general data, where the design leaves room.
    lblArchivo_->setGeometry(FormBuilder::toPixels(2040), FormBuilder::toPixels(1060), FormBuilder::toPixels(6420),
                             FormBuilder::toPixels(360));
    lblArchivo_->hide();
}

void frmentrada::trackEdits()
{
    for (int field = 0; field < Registro::kFieldCount; ++field) {
        const auto edited = [this, field] {
            if (filling_)
                return;
            // Only a move or a save hands the boxes to the evaluation; until then they are a draft.
            draft_.setText(field, boxText(field));
            store_.setDraft(IndiceReg, draft_);
            // A chart on screen follows the scores typed under it.
            if (field >= Registro::Punto1 && Frame3 && !Frame3->isHidden())
                drawCharts();
            // Said when the typing starts, not when it is saved.
            if (!heldChecked_) {
                heldChecked_ = true;
                if (const QString who = store_.heldBy(IndiceReg); !who.isEmpty())
                    tellHeld(IndiceReg, who);
            }
        };
        if (field == Registro::Observaciones)
            connect(txtobservaciones, &QPlainTextEdit::textChanged, this, edited);
        else
            connect(lines_[field], &QLineEdit::textChanged, this, edited);
    }
}

void frmentrada::limitBoxes()
{
    const auto say = [this](const QString &why) { notice_->say(why); };
    for (int field = 0; field < Registro::kFieldCount; ++field) {
        const int width = Registro::layout(field).width;
        const QString caption = field >= Registro::Punto1
                                    ? QStringLiteral("Ítem %1").arg(field - Registro::Punto1 + 1)
                                    : fieldCaption(QString::fromLatin1(Registro::layout(field).name));
        if (field == Registro::Observaciones) {
            limitToField(txtobservaciones, width, caption, say);
            keepAltFromTyping(txtobservaciones);
        } else {
            limitToField(lines_[field], width, caption, say);
            keepAltFromTyping(lines_[field]);
        }
    }
}

void frmentrada::setSaving(bool saving)
{
    // A save that takes a while shows it; the window goes on answering meanwhile.
    if (saving)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void frmentrada::resolveControls()
{
    // T is deduced from the member pointer, so each name is looked up as the widget class the
    // member is declared with.
    const auto need = [this]<typename T>(T *&member, const char *name) { member = requireDesignChild<T>(this, name); };
    need(Frame1, "Frame1");
    need(Frame2, "Frame2");
    need(Label9, "Label9");
    need(Label10, "Label10");
    need(Label26, "Label26");
    need(cmdGuardarReg, "cmdGuardarReg");
    need(cmdRegSiguiente, "cmdRegSiguiente");
    need(cmdRegAnterior, "cmdRegAnterior");
    need(cmdRegresar, "cmdRegresar");
    need(cmdborrar, "cmdborrar");
    need(Command3, "Command3");
    need(cmdimprimir, "cmdimprimir");
    need(cmdgrafica, "cmdgrafica");
    need(Command1, "Command1");
    need(cmdSalir, "cmdSalir");

    // The position in kGeneralBoxes is also the field number, so the order of that list must match
    // the fields of Registro.
    for (std::size_t i = 0; i < entrada::kGeneralBoxes.size(); ++i)
        need(lines_[i], entrada::kGeneralBoxes[i]);
    need(txtobservaciones, entrada::kObservaciones);
    // Score boxes are named by item, counted from 1: item 1 is "Texto1", and punto() gives the
    // field number under which it is kept.
    for (int item = 1; item <= Registro::kItemCount; ++item)
        lines_[Registro::punto(item)] =
            requireDesignChild<QLineEdit>(this, QStringLiteral("Texto%1").arg(item).toLatin1().constData());

    for (std::size_t i = 0; i < subtotalLabels_.size(); ++i)
        need(subtotalLabels_[i], entrada::kSubtotalLabels[i]);
    for (std::size_t i = 0; i < sheetButtons_.size(); ++i)
        need(sheetButtons_[i], entrada::kSheetButtons[i]);
}

// Does for the chart frames what resolveControls() does for the rest. It can only run once the
// deferred part is built.
void frmentrada::resolveCharts()
{
    const auto need = [this]<typename T>(T *&member, const char *name) { member = requireDesignChild<T>(this, name); };
    need(Frame3, "Frame3");
    need(Frame4, "Frame4");
    for (std::size_t i = 0; i < regionLabels_.size(); ++i)
        need(regionLabels_[i], entrada::kRegionLabels[i]);
    for (std::size_t i = 0; i < limbLabels_.size(); ++i)
        need(limbLabels_[i], entrada::kLimbLabels[i]);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        columns_[c].region = entrada::kChartColumns[c].region;
        need(columns_[c].total, entrada::kChartColumns[c].total);
        for (std::size_t level = 0; level < 4; ++level)
            need(columns_[c].bars[level], entrada::kChartColumns[c].bars[level]);
    }
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        need(limbs_[i].first, entrada::kLimbs[i].first);
        need(limbs_[i].second, entrada::kLimbs[i].second);
        // Finds which total each limb is coloured by. limbLabels_ follows the order of
        // results_.limbs, so a label found at position 2 makes the limb read results_.limbs[2].
        // The label must be one of limbLabels_, as a miss would give an index past the last total.
        auto *const *at = std::find(limbLabels_.begin(), limbLabels_.end(), limbs_[i].first);
        limbTotals_[i] = static_cast<int>(at - limbLabels_.begin());
    }
}

void frmentrada::chartsBuilt()
{
    if (Frame3)
        return;
    resolveCharts();
    makeEntradaChartsAccessible(*this);
    const EntradaCharts designed = designedEntradaCharts(*this);
    charts_.bars = designed.bars;
    charts_.limbs = designed.limbs;
    for (std::size_t i = 0; i < limbs_.size(); ++i)
        designedLimbs_[i] = limbs_[i].second->backColor();
    // The totals computed before the frames existed.
    showTotals(results_.regions, regionLabels_);
    showTotals(results_.limbs, limbLabels_);
}

void frmentrada::hideCharts()
{
    if (Frame3)
        Frame3->hide();
}

SheetControls frmentrada::sheetControls()
{
    buildDeferred();
    SheetControls sheet;
    sheet.window = this;
    sheet.optionsBar = Frame1;
    sheet.frames = {Frame2, Frame3, Frame4};
    sheet.recordNumber = {Label9, Label10};
    sheet.buttons = sheetButtons_;
    sheet.notice = notice_;
    return sheet;
}

frmentrada::~frmentrada()
{
    // Named with its class because a destructor does not dispatch to overrides. After an earlier
    // unload() it returns at once.
    frmentrada::unload();
}

void frmentrada::unload()
{
    // Once unloaded, the evaluations may be gone before this window is (a deferred delete).
    if (!opened_)
        return;
    opened_ = false;
    shell().setEndGuard({});
    recoveryTimer_->stop();
}

bool frmentrada::load()
{
    Label26->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    Label26->adjustSize();

    IndiceReg = 1;
    LongitudReg = Registro::kLength;

    // The list of evaluations may have read the file already; it is read once.
    // Until they are open the window is not shown: it is shown again once they are.
    if (!store_.isOpen()) {
        openEvaluations(store_, beforeOpening_, this, &shell(),
                        [&shell = shell(), id = windowId()] { shell.show(id); });
        return false;
    }
    sayWhatIsOpen();
    offerRecovery();
    showSaveNotice(); // what the opening found to tell (a last record cut short)
    Update_Form();
    lines_[Registro::Nombre]->setFocus();
    shell().setEndGuard([this] { return askToSave() != UnsavedAnswer::Cancel; });
    recoveryTimer_->start();
    opened_ = true;
    return true;
}

void frmentrada::openEvaluations(EvaluationSession &store, const BeforeOpening &before, QWidget *parent,
                                 QObject *context, std::function<void()> then)
{
    const bool first = !store.isOpening();
    if (first && before && !before(parent))
        return;
    auto opened = std::make_shared<QMetaObject::Connection>();
    auto failed = std::make_shared<QMetaObject::Connection>();
    *opened = connect(&store, &EvaluationSession::opened, context, [opened, failed, then = std::move(then)] {
        disconnect(*opened);
        disconnect(*failed);
        then();
    });
    *failed = connect(&store, &EvaluationSession::openFailed, context,
                      [opened, failed, first](const EvaluationSession::Failure &failure) {
                          disconnect(*opened);
                          disconnect(*failed);
                          if (!first)
                              return; // told by whoever asked first
                          // Without the stored evaluations the window must not open: a later
                          // save would replace them with empty ones.
                          if (failure.kind == EvaluationSession::Failure::InUse)
                              QMessageBox::warning(nullptr, kTitle, failure.message);
                          else
                              QMessageBox::critical(nullptr, kTitle, failure.message);
                      });
    if (first)
        store.open();
}

void frmentrada::offerRecovery()
{
    const auto offer = store_.offer();
    if (!offer)
        return;
    if (offer->kind == EvaluationSession::Offer::Warning) {
        // Nothing to take back: the user is told, and only then is the warning let go.
        QMessageBox::warning(nullptr, kTitle, offer->message);
        store_.discardOffer();
        return;
    }
    QMessageBox box(QMessageBox::Question, kTitle, offer->message, QMessageBox::NoButton, nullptr);
    QPushButton *recover = box.addButton(QStringLiteral("Recuperar"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("Descartar"), QMessageBox::DestructiveRole);
    // Closing the question loses nothing: neither the unsaved work nor a save that was made.
    QPushButton *safe = offer->undoesSave ? discard : recover;
    box.setDefaultButton(safe);
    box.setEscapeButton(safe);
    box.exec();
    if (box.clickedButton() == discard) {
        store_.discardOffer();
        return;
    }
    IndiceReg = static_cast<qint16>(store_.acceptOffer());
    if (IndiceReg != 1)
        Label9->setText(QString::number(IndiceReg));
}

QString frmentrada::boxText(int field) const
{
    if (field == Registro::Observaciones) {
        // Each line break of the box is stored as CR LF.
        QString text = txtobservaciones->document()->toRawText();
        // The raw text marks a new paragraph with U+2029 and a line break within one with U+2028.
        // Both become CR LF, so "a" and "b" on two lines are stored as four characters. Raw text
        // also keeps non-breaking spaces, which toPlainText() would turn into ordinary ones.
        text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        return text;
    }
    return lines_[field]->text();
}

// Puts a stored text in its box, as the inverse of boxText(). It does not set filling_ itself, so
// a caller that does not want the change taken for typing must do so.
void frmentrada::setBoxText(int field, const QString &text)
{
    // A box that already shows the text and holds no typing to undo is left
    // alone: on a move most score boxes keep their value, and each new text
    // costs the box a fresh layout and repaint.
    if (field == Registro::Observaciones) {
        const QTextDocument *document = txtobservaciones->document();
        if (boxText(field) == text && !document->isUndoAvailable() && !document->isRedoAvailable()) {
            // Moving a caret that is already at the start still repaints it.
            const QTextCursor caret = txtobservaciones->textCursor();
            if (caret.position() != 0 || caret.hasSelection() || txtobservaciones->verticalScrollBar()->value() != 0 ||
                txtobservaciones->horizontalScrollBar()->value() != 0)
                txtobservaciones->moveCursor(QTextCursor::Start);
            return;
        }
        QString shown = text;
        // The box gets plain line feeds and boxText() turns them back into CR LF, so a text that
        // goes in and out unedited compares equal.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        txtobservaciones->setPlainText(shown);
        return;
    }
    QLineEdit *box = lines_[field];
    // Setting even the same text clears the undo history. If it were left, undoing in the record
    // now shown could bring back what was typed in the one before.
    if (box->text() != text || box->isUndoAvailable() || box->isRedoAvailable())
        box->setText(text);
    else if (box->hasSelectedText())
        box->deselect();
    // Show the start of the field, not the blanks that pad it.
    box->setCursorPosition(0);
}

void frmentrada::Update_Form()
{
    store_.setShown(IndiceReg);
    store_.clearDraft();
    const Registro record = store_.record(IndiceReg);
    forgetErase();
    filling_ = true;
    // Without the blanks that pad a field: what is typed after the text joins it.
    for (int field = 0; field < Registro::kFieldCount; ++field)
        setBoxText(field, record.typedText(field));
    filling_ = false;
    storeBoxes(draft_);
    filled_ = draft_;
    heldChecked_ = false;
    // A chart on screen follows the scores it shows.
    if (Frame3 && !Frame3->isHidden())
        drawCharts();
}

// Makes the boxes the content of record IndiceReg in the store, in memory; writing the file is a
// separate step. It must run while IndiceReg still names the record the boxes belong to.
void frmentrada::Obtener_Datos()
{
    Registro record = store_.record(IndiceReg);
    storeBoxes(record);
    store_.edit(IndiceReg, record);
    // Handed over, the boxes are the evaluation: what was typed is now the store's to track.
    filled_ = draft_;
}

void frmentrada::storeBoxes(Registro &record) const
{
    for (int field = 0; field < Registro::kFieldCount; ++field)
        record.setText(field, boxText(field));
}

void frmentrada::showFailure(const EvaluationSession::Failure &failure)
{
    QMessageBox::critical(isVisible() ? this : nullptr, kTitle, failure.message);
}

void frmentrada::offerToSaveAllUnderName()
{
    QMessageBox box(QMessageBox::Question, kTitle,
                    QStringLiteral("El archivo de datos ya no está con el nombre «%1», pero todas sus evaluaciones "
                                   "siguen en el programa.\n\n«Guardar todas» las escribe todas con ese nombre, "
                                   "como un archivo de datos completo (si allí hay ahora otro archivo, antes se guarda "
                                   "un respaldo de él). «Ahora no» no escribe nada; al salir se le volverá a "
                                   "preguntar.")
                        .arg(store_.name()),
                    QMessageBox::NoButton, isVisible() ? this : nullptr);
    QPushButton *all = box.addButton(QStringLiteral("Guardar todas"), QMessageBox::AcceptRole);
    QPushButton *later = box.addButton(QStringLiteral("Ahora no"), QMessageBox::RejectRole);
    box.setDefaultButton(later);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == all) {
        Obtener_Datos();
        store_.storeChanged();
    }
}

void frmentrada::showSaveNotice()
{
    const QString notice = store_.takeNotice();
    if (!notice.isEmpty())
        QMessageBox::warning(isVisible() ? this : nullptr, kTitle, notice);
}

void frmentrada::setFocusOnName()
{
    lines_[Registro::Nombre]->setFocus();
}

bool frmentrada::hasUnsavedChanges() const
{
    return store_.hasUnsaved();
}

void frmentrada::askAboutConflicts()
{
    if (const QList<int> mine = resolveConflicts(); !mine.isEmpty())
        store_.store(mine);
    else
        continueExit();
    closeIfAsked();
}

QList<int> frmentrada::resolveConflicts()
{
    QList<int> mine;
    for (const EvaluationSession::Conflict &conflict : std::exchange(conflicts_, {})) {
        if (askKeepMine(isVisible() ? this : nullptr, kTitle, conflict, store_.record(conflict.slot))) {
            store_.keepMine(conflict);
            mine << conflict.slot;
        } else {
            store_.takeTheirs(conflict);
            if (conflict.slot == IndiceReg && opened_)
                Update_Form();
        }
    }
    return mine;
}

void frmentrada::followElsewhere(const QList<int> &slots)
{
    if (!opened_ || !slots.contains(IndiceReg))
        return;
    // What is typed here stays: whose to keep is asked when it is saved.
    if (store_.changed().contains(IndiceReg) || draft_ != filled_)
        return;
    Update_Form();
}

void frmentrada::tellHeld(int slot, const QString &who)
{
    if (toldHeld_.contains(slot))
        return;
    // Noted before the notice is shown, so a second report of the same record while it is open
    // does not raise another. Typing and the store's signal share this set, so whichever comes
    // first tells the user.
    toldHeld_.insert(slot);
    showNotice(isVisible() ? this : nullptr, kTitle,
               QStringLiteral("%1 está cambiando el registro %2 en otra computadora y todavía no lo ha guardado.\n\n"
                              "Puede seguir escribiendo: si los dos guardan, a quien guarde después se le "
                              "preguntará qué versión conservar.")
                   .arg(who)
                   .arg(slot),
               QStringLiteral("dlgEditadoEnOtra"));
}

QStringList frmentrada::unsavedRecords() const
{
    QList<int> slots = store_.changed();
    if (opened_ && draft_ != filled_ && !slots.contains(IndiceReg))
        slots << IndiceReg;
    std::ranges::sort(slots);
    QStringList named;
    for (const int slot : slots) {
        const QString name = slot == IndiceReg && opened_ ? boxText(Registro::Nombre).trimmed()
                                                          : store_.record(slot).typedText(Registro::Nombre).trimmed();
        named << (name.isEmpty() ? QStringLiteral("registro %1").arg(slot)
                                 : QStringLiteral("registro %1 (%2)").arg(slot).arg(name));
    }
    return named;
}

frmentrada::UnsavedAnswer frmentrada::askToSave()
{
    // A save under way ends first, for then it is known what is unsaved: the
    // end is asked again once it has (not when it fails: the window stays).
    if (store_.isBusy()) {
        endAfterSave_ = true;
        return UnsavedAnswer::Cancel;
    }
    switch (askWhetherToSave()) {
    case SaveChoice::NothingToSave:
        return UnsavedAnswer::Discard;
    case SaveChoice::Save:
        // As «Salir»: the saves end later, and the program with them.
        saveAndEnd();
        return UnsavedAnswer::Saving;
    case SaveChoice::Discard:
        store_.forgetUnsaved(); // the user chose to let these changes go
        return UnsavedAnswer::Discard;
    case SaveChoice::Cancel:
        break;
    }
    return UnsavedAnswer::Cancel;
}

frmentrada::SaveChoice frmentrada::askWhetherToSave()
{
    // Opened only to look: there is nothing to offer to save.
    if (store_.isReadOnly() || !hasUnsavedChanges())
        return SaveChoice::NothingToSave;
    QStringList named = unsavedRecords();
    constexpr qsizetype kNamed = 10;
    if (named.size() > kNamed) {
        const qsizetype more = named.size() - kNamed;
        named = named.first(kNamed);
        named << QStringLiteral("y %1 más").arg(more);
    }
    const QString which = named.isEmpty() ? QString() : QStringLiteral("\n\nCon cambios: %1.").arg(named.join(u", "));
    QMessageBox box(QMessageBox::Question, kTitle,
                    QStringLiteral("Hay evaluaciones con cambios que todavía no están guardados en el archivo de "
                                   "datos.") +
                        which,
                    QMessageBox::NoButton, isVisible() ? this : nullptr);
    box.setInformativeText(QStringLiteral("¿Desea guardarlas antes de continuar?"));
    QPushButton *save = box.addButton(QStringLiteral("Guardar"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("No guardar"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveChoice::Save;
    if (box.clickedButton() == discard)
        return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

bool frmentrada::canClose()
{
    if (std::exchange(closeNow_, false))
        return true;
    // «Salir», or a close answered «Guardar», waits for its saves: the end comes with them.
    if (exiting_)
        return false;
    // A save under way ends first, for then it is known what is left unsaved;
    // the window goes on answering meanwhile, and is closed again after it
    // (not when it fails: then it stays, with everything typed).
    closeAfterSave_ = store_.isBusy();
    if (closeAfterSave_)
        return false;
    switch (askWhetherToSave()) {
    case SaveChoice::Cancel:
        return false;
    case SaveChoice::Discard:
        store_.forgetUnsaved(); // the user chose to let these changes go
        return true;
    case SaveChoice::NothingToSave:
        return true;
    case SaveChoice::Save:
        break;
    }
    // As «Salir»: the saves end later (a network); the window closes once they went through.
    exiting_ = closing_ = true;
    Obtener_Datos();
    store_.storeChanged(); // once stored, the window is closed anew
    return false;
}

void frmentrada::closeIfAsked()
{
    if (!closeAfterSave_ || store_.isBusy())
        return;
    closeAfterSave_ = false;
    // Not from inside the session's telling: the window's closing may let the evaluations go.
    closeLater_->start();
}

void frmentrada::endIfAsked()
{
    if (!endAfterSave_ || store_.isBusy())
        return;
    endAfterSave_ = false;
    // Not from inside the session's telling: the end may close the windows.
    endLater_->start();
}

void frmentrada::cmdGuardarReg_Click()
{
    forgetErase();
    Obtener_Datos();
    sayWhenSaved_ = true;
    store_.store({IndiceReg});
}

// Goes `step` records forward or back. The check below only stops a move off either end from the
// end itself, so a caller with a longer step must make sure the target exists, as goToRecord()
// does. A step of 0 stores the record shown and loads it again.
void frmentrada::moveTo(int step)
{
    hideCharts();
    setFocusOnName();
    if ((step > 0 && IndiceReg >= Registros::kCount) || (step < 0 && IndiceReg <= 1))
        return;
    Label9->setText(QString::number(IndiceReg + step));
    // Must run before IndiceReg changes: going from record 5 to 6, the boxes would otherwise be
    // written over record 6.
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
    std::array<QString, Registro::kFieldCount> before;
    for (int field = 0; field < Registro::kFieldCount; ++field)
        before[static_cast<std::size_t>(field)] = boxText(field);
    for (int field = 0; field < Registro::kFieldCount; ++field)
        setBoxText(field, QString());
    if (std::ranges::all_of(before, &QString::isEmpty))
        return;
    // Kept until the next move or save; Ctrl+Z stays each box's own.
    erased_ = before;
    notice_->say(QStringLiteral("Se vaciaron las casillas del registro %1.").arg(IndiceReg),
                 QStringLiteral("Deshacer (Alt+D)"), QKeySequence(Qt::ALT | Qt::Key_D), [this] { undoErase(); });
}

void frmentrada::undoErase()
{
    if (!erased_)
        return;
    const auto texts = *std::exchange(erased_, std::nullopt);
    for (int field = 0; field < Registro::kFieldCount; ++field)
        setBoxText(field, texts[static_cast<std::size_t>(field)]);
    notice_->say(QStringLiteral("Casillas repuestas"));
}

void frmentrada::forgetErase()
{
    if (!erased_)
        return;
    erased_.reset();
    notice_->dismiss();
}

void frmentrada::cmdRegresar_Click()
{
    shell().show(WindowId::Splash);
    shell().hide(WindowId::Entrada);
}

void frmentrada::cmdSalir_Click()
{
    // Opened only to look: nothing here can be saved, and nothing holds the user.
    if (store_.isReadOnly()) {
        shell().endNow();
        return;
    }
    saveAndEnd();
}

void frmentrada::saveAndEnd()
{
    // What is typed in the boxes of the record shown is saved too. The saves
    // end later: the window goes on answering meanwhile.
    exiting_ = true;
    closing_ = closeAfterSave_ = endAfterSave_ = false; // a close waiting for its saves becomes the program's end
    Obtener_Datos();
    if (!store_.isBusy())
        store_.storeChanged();
    else
        continueExit(); // when the save under way ends
}

void frmentrada::continueExit()
{
    if (!exiting_ || store_.isBusy() || askLater_->isActive() || !conflicts_.isEmpty())
        return;
    // What was typed while the saves went on is the evaluation's now.
    Obtener_Datos();
    if (!store_.changed().isEmpty()) {
        store_.storeChanged();
        return;
    }
    exiting_ = false;
    if (std::exchange(closing_, false)) {
        // The close box's question returns this itself; later, the window is closed anew.
        closeNow_ = true;
        closeLater_->start();
        return;
    }
    shell().endNow();
}

void frmentrada::sayWhatIsOpen()
{
    const QString archivo = store_.archivoName();
    const bool readOnly = store_.isReadOnly();
    // The whole line goes in its room beside the record number: a long
    // archivo name gives way (elided in its middle), never the words that say
    // nothing here is saved. The whole of it stays in the tooltip.
    const QString looking = QStringLiteral("solo consulta, no se guarda nada");
    QString whole;
    QString line;
    if (!archivo.isEmpty()) {
        const QString after = readOnly ? QStringLiteral(": ") + looking : QString();
        const QString frame = QStringLiteral("Archivo «%1»") + after;
        const QFontMetrics metrics(lblArchivo_->font());
        const int room = lblArchivo_->width() - metrics.horizontalAdvance(frame.arg(QString()));
        whole = frame.arg(archivo);
        line = frame.arg(metrics.elidedText(archivo, Qt::ElideMiddle, std::max(room, 0)));
    } else if (readOnly) {
        whole = line = QStringLiteral("Abierto para ") + looking;
    }
    setWindowTitle(titleFor(kTitle, store_));
    lblArchivo_->setText(line);
    lblArchivo_->setToolTip(whole == line ? QString() : whole);
    lblArchivo_->setAccessibleName(whole);
    lblArchivo_->setVisible(!line.isEmpty());
    lblArchivo_->raise();
}

std::array<QString, items::kItemCount> frmentrada::scoresOnScreen() const
{
    std::array<QString, items::kItemCount> texts;
    for (int item = 1; item <= items::kItemCount; ++item)
        texts[static_cast<std::size_t>(item - 1)] = lines_[Registro::punto(item)]->text();
    return texts;
}

void frmentrada::processShownScores()
{
    const auto texts = scoresOnScreen();
    if (processedScores_ && *processedScores_ == texts)
        return;
    const scores::Results results = scores::process(texts);

    // Up to the first total that could not be computed; the others keep what they showed.
    scores::Results shown = results;
    const auto upToMissing = [](auto &totals) {
        const auto missing = std::ranges::find_if(totals, [](const auto &total) { return !total; });
        std::fill(missing, totals.end(), std::nullopt);
    };
    upToMissing(shown.subtotals);
    upToMissing(shown.regions);
    upToMissing(shown.limbs);
    showResults(shown);
    // What the charts draw is this processing alone, failure and all.
    results_ = results;
}

void frmentrada::Command3_Click()
{
    hideCharts();
    processedScores_.reset(); // pressed, it always processes
    processShownScores();
    setFocusOnName();
    if (results_.failure) {
        // Without a word the user would take the old results for those of the scores on screen.
        QMessageBox::warning(this, kTitle,
                             QStringLiteral("No se pudieron procesar los datos.\n\n") +
                                 scores::describe(*results_.failure));
    } else {
        notice_->say(QStringLiteral("Procesado"));
    }
}

void frmentrada::showResults(const scores::Results &results)
{
    results_ = results;
    processedScores_ = scoresOnScreen();
    showTotals(results.subtotals, subtotalLabels_);
    if (Frame3) {
        showTotals(results.regions, regionLabels_);
        showTotals(results.limbs, limbLabels_);
    }
    charts_.charted = std::ranges::any_of(results_.limbs, [](const auto &total) { return total.has_value(); });
}

void frmentrada::drawCharts()
{
    buildDeferred();
    processShownScores();
    const bool complete = !results_.failure &&
                          std::ranges::all_of(results_.regions, [](const auto &t) { return t.has_value(); }) &&
                          std::ranges::all_of(results_.limbs, [](const auto &t) { return t.has_value(); });
    if (!complete) {
        // No bar and no colour of earlier scores: the sheet says why instead.
        for (const ChartColumn &column : columns_)
            for (ShapeWidget *bar : column.bars)
                bar->hide();
        charts_.bars = {};
        for (std::size_t i = 0; i < limbs_.size(); ++i)
            limbs_[i].second->setBackColor(designedLimbs_[i]);
        charts_.charted = false;
        const QString why =
            results_.failure ? scores::cause(*results_.failure) : QStringLiteral("faltan totales por calcular.");
        showNoResults(why);
        const QString said = QStringLiteral("Sin resultados: los puntajes no se pueden convertir: %1").arg(why);
        Frame3->setAccessibleDescription(said);
        Frame4->setAccessibleDescription(said);
        return;
    }
    clearNoResults();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const ChartColumn &column = columns_[c];
        const auto level = charts::levelFor(column.region, *results_.regions[column.region]);
        charts_.bars[c] = level;
        for (int bar = 0; bar < 4; ++bar)
            column.bars[bar]->setVisible(level && bar == *level);
    }
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const charts::LimbColor color = charts::limbColorFor(*results_.limbs[limbTotals_[i]]);
        ShapeWidget *limb = limbs_[i].second;
        switch (color) {
        case charts::LimbColor::Functional:
            limb->setBackColor(QColor(fromBgr(DesignColor::Blue)));
            break;
        case charts::LimbColor::Disability:
            limb->setBackColor(QColor(fromBgr(DesignColor::Red)));
            break;
        case charts::LimbColor::Unchanged:
            limb->setBackColor(designedLimbs_[i]);
            break;
        }
        charts_.limbs[i] = color;
    }
    charts_.charted = true;
    describeEntradaCharts(*this, charts_);
}

void frmentrada::showNoResults(const QString &why)
{
    if (!noResults_) {
        noResults_ = new QLabel(Frame3);
        noResults_->setObjectName(QStringLiteral("lblSinResultados"));
        noResults_->setFont(FontSpec{DesignFont::SansSerif, 13.5, true}.font());
        noResults_->setWordWrap(true);
        noResults_->setAlignment(Qt::AlignCenter);
        noResults_->setMargin(24);
        // Opaque: the chart's axes are drawn by the frame itself.
        noResults_->setAutoFillBackground(true);
        QPalette white = noResults_->palette();
        white.setColor(QPalette::Window, Qt::white);
        noResults_->setPalette(white);
    }
    if (noResults_->isHidden()) {
        for (QWidget *child : Frame3->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != noResults_ && child != Frame4 && !child->isHidden()) {
                hiddenForNoResults_ << child;
                child->hide();
            }
    }
    Frame4->hide();
    const QString text =
        QStringLiteral("SIN RESULTADOS\n\nLos puntajes de esta evaluación no se pueden convertir: %1\n\n"
                       "Sin los totales no hay gráfica de capacidad residual ni figura del cuerpo. Corrija los "
                       "puntajes; la gráfica los sigue.")
            .arg(why);
    noResults_->setText(text);
    noResults_->setAccessibleName(text);
    noResults_->setGeometry(Frame3->rect());
    noResults_->show();
    noResults_->raise();
}

void frmentrada::clearNoResults()
{
    if (!noResults_ || noResults_->isHidden())
        return;
    noResults_->hide();
    for (const QPointer<QWidget> &child : std::exchange(hiddenForNoResults_, {}))
        if (child)
            child->show();
}

void frmentrada::cmdgrafica_Click()
{
    buildDeferred();
    Frame3->show();
    Frame4->hide();
    drawCharts();
    setFocusOnName();
}

void frmentrada::Command1_Click()
{
    drawCharts();
    if (!noResults_ || noResults_->isHidden())
        Frame4->show();
    else
        Frame3->show(); // why there is no figure
}

void frmentrada::cmdimprimir_Click()
{
    // A chart on the sheet is that of the scores on it.
    if (Frame3 && !Frame3->isHidden())
        drawCharts();
    // A failed print only says why: the window is already back as it was.
    const auto error =
        printer_ ? printEvaluationSheet(sheetControls(), *printer_) : printEvaluationSheet(sheetControls());
    if (error)
        QMessageBox::warning(this, kTitle, *error);
}

void frmentrada::addFindShortcuts()
{
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setObjectName(QStringLiteral("scBuscar"));
    connect(find, &QShortcut::activated, this, [this] { shell().show(WindowId::Evaluaciones); });
    auto *history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    history->setObjectName(QStringLiteral("scHistorial"));
    connect(history, &QShortcut::activated, this, &frmentrada::showHistory);
    auto *go = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    go->setObjectName(QStringLiteral("scIrRegistro"));
    connect(go, &QShortcut::activated, this, &frmentrada::askForRecord);
}

void frmentrada::goToRecord(int n)
{
    // moveTo() does not check the target of a longer step, so the range is enforced here; a number
    // outside it is ignored without a message.
    if (n < 1 || n > Registros::kCount)
        return;
    // A move by the distance: the same steps as "Registro Siguiente" and "Registro Anterior".
    moveTo(n - IndiceReg);
    raise();
    activateWindow();
}

void frmentrada::showHistory()
{
    // The shown record as typed, among every record that holds anything.
    Obtener_Datos();
    const Registros &table = store_.records();
    std::vector<EvaluationSummary> all;
    for (int n = 1; n <= Registros::kCount; ++n)
        if (!isEmptyRecord(table.at(n))) {
            all.push_back(summarize(table.at(n), n));
            all.back().evaluated = store_.dateOf(n);
        }
    EvaluationSummary shown = summarize(table.at(IndiceReg), IndiceReg);
    shown.evaluated = store_.dateOf(IndiceReg);
    showHistoryOf(shell(), all, shown);
}

int frmentrada::startEvaluationOf(int source)
{
    Obtener_Datos(); // the boxes first: the child may be the record shown
    // The other overload writes to the store, so it gets a copy of the record that those writes
    // cannot change.
    return startEvaluationOf(Registro(store_.record(source)));
}

// Starts a new evaluation of the same child in the first empty record and returns its number, or 0
// when none is free. With records 1 to 3 in use and 4 empty, it takes 4.
int frmentrada::startEvaluationOf(const Registro &child)
{
    // Handed over first so that a record with typing not yet stored is not taken for a free one.
    Obtener_Datos();
    const Registros &table = store_.records();
    int free = 0;
    for (int n = 1; n <= Registros::kCount && !free; ++n)
        if (isEmptyRecord(table.at(n)))
            free = n;
    if (!free) {
        QMessageBox::warning(this, kTitle,
                             QStringLiteral("No queda ningún registro libre: los %1 registros del archivo tienen "
                                            "datos.\n\nBorre uno que ya no necesite (o guarde una copia del "
                                            "archivo y empiece otro) para hacer una evaluación nueva.")
                                 .arg(Registros::kCount));
        return 0;
    }
    // Who the child is stays; what is measured again (age, height, weight, scores) starts empty.
    Registro fresh;
    // Each field is emptied explicitly, so the result does not depend on what a new Registro
    // starts with.
    for (int field = 0; field < Registro::kFieldCount; ++field)
        fresh.setText(field, QString());
    for (const Registro::Field field :
         {Registro::Nombre, Registro::Sexo, Registro::Fecha, Registro::Institucion, Registro::Tipo})
        fresh.setText(field, child.shownText(field));
    store_.edit(free, fresh);
    if (free == IndiceReg) { // the empty record shown: a move would store its blank boxes over the copy
        hideCharts();
        Update_Form();
        raise();
        activateWindow();
    } else {
        goToRecord(free);
    }
    // Has to come last: moving to the record puts the focus on the name, which is already filled
    // in, while the age is the first thing to enter.
    lines_[Registro::Edad]->setFocus();
    return free;
}

void frmentrada::askForRecord()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgIrRegistro"));
    dialog.setWindowTitle(kTitle);
    dialog.setLabelText(QStringLiteral("Número de registro (1 a %1):").arg(Registros::kCount));
    dialog.setTextValue(QString::number(IndiceReg));
    dialog.setOkButtonText(QStringLiteral("Ir"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    dialog.setAccessibleName(QStringLiteral("Ir al registro"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString typed = dialog.textValue();
    if (const auto n = search::parseRecordNumber(typed)) {
        goToRecord(*n);
        return;
    }
    // Both values go into one arg() call. In two chained calls, a "%2" typed by the user would
    // itself be replaced by the number of records.
    QMessageBox::warning(this, kTitle,
                         QStringLiteral("«%1» no es un número de registro.\n\nEscriba un número entero del 1 al %2.")
                             .arg(typed.trimmed(), QString::number(Registros::kCount)));
}

std::optional<QString> frmentrada::saveSheetAsPdf(const QString &path)
{
    if (Frame3 && !Frame3->isHidden())
        drawCharts();
    return saveEvaluationSheetPdf(sheetControls(), path);
}

QString frmentrada::suggestedPdfName() const
{
    // The name comes from the box, so it follows what is typed even before it is stored.
    return suggestedSheetFileName(IndiceReg, boxText(Registro::Nombre));
}

void frmentrada::askToSaveSheetAsPdf()
{
    QString path =
        askSaveName(askSaveName_, this,
                    {QStringLiteral("Guardar PDF"), suggestedPdfName(), QStringLiteral("Documentos PDF (*.pdf)")});
    if (path.isEmpty())
        return;
    // "hoja" becomes "hoja.pdf", while "hoja.PDF" is kept because the comparison ignores case.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (const auto error = saveSheetAsPdf(path))
        QMessageBox::warning(this, kTitle, *error);
    else
        confirmSaved(this, kTitle, QStringLiteral("La hoja"), path);
}

// Opens the entry window if needed and starts the evaluation there. Returns the new record's
// number, or 0 if the source is below 1, the window did not open or no record is free. A bad
// source is refused before anything is shown.
int startNewEvaluation(Shell &shell, int source)
{
    if (source < 1 || !shell.show(WindowId::Entrada))
        return 0;
    auto *entrada = qobject_cast<frmentrada *>(shell.instance(WindowId::Entrada));
    return entrada ? entrada->startEvaluationOf(source) : 0;
}

// For a child given as a record rather than by its number in this table. The record is passed on
// by reference, so the caller must keep it alive and unchanged until this returns.
int startNewEvaluation(Shell &shell, const Registro &child)
{
    if (!shell.show(WindowId::Entrada))
        return 0;
    auto *entrada = qobject_cast<frmentrada *>(shell.instance(WindowId::Entrada));
    return entrada ? entrada->startEvaluationOf(child) : 0;
}

void startNewEvaluationOfChild(Shell &shell, std::span<const EvaluationSummary> evaluations)
{
    // The general data come from the child's last evaluation in the archivo open, the one written into.
    const auto own = std::ranges::find_if(evaluations.rbegin(), evaluations.rend(),
                                          [](const EvaluationSummary &s) { return s.archivo.isEmpty(); });
    if (own != evaluations.rend()) {
        startNewEvaluation(shell, own->number);
        return;
    }
    if (evaluations.empty())
        return;
    // Only other archivos know the child: their last evaluation gives who the child is.
    const EvaluationSummary &last = evaluations.back();
    Registro child;
    for (int field = 0; field < Registro::kFieldCount; ++field)
        child.setText(field, last.field(Registro::Field(field)));
    startNewEvaluation(shell, child);
}
