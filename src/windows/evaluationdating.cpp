/*
 * Changes an evaluation's date in a modal dialog, saves a set of evaluations as a PDF report, and
 * makes orange command buttons. Storing a date takes two steps: the session either refuses it at
 * once, or takes it and later signals datesChanged or dateFailed, and the dialog stays open until
 * one of them names its slot. A flag on the dialog marks that wait and blocks both a second
 * acceptance and a cancel. The report and the button keep no state between calls.
 */
#include "windows/evaluationdating.h"

#include "core/evaluationdates.h"
#include "kit/designwidgets.h"
#include "kit/vbcolor.h"
#include "printing/progressreport.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace
{

// The date's question, which stays while the date it was given is being
// stored: its outcome, a failure included, is told in it.
class DateQuestion : public QDialog
{
public:
    using QDialog::QDialog;
    // True from the moment the session has taken a date until it signals the outcome. The handlers
    // in askEvaluationDate set and clear it, and reject reads it.
    bool storing = false;
    void reject() override
    {
        // Escape and the window's close button arrive here as well as Cancel, so disabling the
        // buttons alone would not keep the dialog open.
        if (!storing)
            QDialog::reject();
    }
};

} // namespace

bool askEvaluationDate(QWidget *parent, const QString &title, EvaluationSession &store, int slot)
{
    const Registro &record = store.record(slot);
    DateQuestion dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgFechaEvaluacion"));
    dialog.setWindowTitle(title);
    // The name goes in last, so a %1 typed inside it is not taken for a place to fill.
    auto *caption = new QLabel(QStringLiteral("&Fecha de evaluación del registro %1 (%2):")
                                   .arg(slot)
                                   .arg(record.shownText(Registro::Nombre).trimmed()),
                               &dialog);
    auto *date = new QDateEdit(&dialog);
    date->setObjectName(QStringLiteral("dteFecha"));
    date->setAccessibleName(QStringLiteral("Fecha de evaluación"));
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    date->setCalendarPopup(true);
    // Any day may be typed: one that cannot be is refused with why, never changed unseen.
    date->setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));
    const QDate current = store.dateOf(slot);
    date->setDate(current.isValid() ? current : store.today());
    // The caption's & works only through a buddy: its Alt key then puts the focus in the date
    // editor.
    caption->setBuddy(date);
    auto *why = new QLabel(&dialog);
    why->setObjectName(QStringLiteral("lblAviso"));
    why->setStyleSheet(QStringLiteral("color: #a00000"));
    why->setWordWrap(true);
    why->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdAceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(caption);
    layout->addWidget(date);
    layout->addWidget(why);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto tell = [why](const QString &text) {
        why->setText(text);
        why->setAccessibleName(text);
        why->show();
    };
    // Stored later: the dialog closes once it is, and says why when it is not.
    bool &storing = dialog.storing;
    // The signal can carry other slots, so only a change to this one, while its date is being
    // stored, closes the dialog.
    QObject::connect(&store, &EvaluationSession::datesChanged, &dialog, [&](const QList<int> &slots) {
        if (storing && slots.contains(slot))
            dialog.accept();
    });
    QObject::connect(&store, &EvaluationSession::dateFailed, &dialog,
                     [&](int failed, const EvaluationSession::Failure &failure) {
                         if (!storing || failed != slot)
                             return;
                         // The flag and the buttons go back together: with the flag still up,
                         // Aceptar would return at once and Cancelar would be ignored.
                         storing = false;
                         buttons->setEnabled(true);
                         tell(failure.message);
                     });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (storing)
            return;
        // A refusal comes back from the call itself, so there is nothing to wait for: the flag
        // stays down and the buttons stay enabled.
        if (const auto refused = store.setDate(slot, date->date())) {
            tell(refused->message);
            return; // the editor keeps the keyboard
        }
        storing = true;
        buttons->setEnabled(false);
    });
    return dialog.exec() == QDialog::Accepted;
}

void saveProgressReportOf(QWidget *parent, const QString &title, const std::vector<EvaluationSummary> &evaluations,
                          const SaveNameQuestion &ask)
{
    if (evaluations.empty())
        return;
    // The name suggested for the file is made from the child's name in the last evaluation, which
    // is why an empty list returns above.
    QString path = askSaveName(ask, parent,
                               {QStringLiteral("Informe de avance"),
                                suggestedReportFileName(evaluations.back().field(Registro::Nombre)),
                                QStringLiteral("Documentos PDF (*.pdf)")});
    if (path.isEmpty())
        return;
    // «avance» becomes «avance.pdf», «avance.PDF» stays as it is and «avance.doc» becomes
    // «avance.doc.pdf».
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (const auto error = saveProgressReport(evaluations, path))
        QMessageBox::warning(parent, title, *error);
    else
        confirmSaved(parent, title, QStringLiteral("El informe"), path);
}

// The minimum width is the larger of 81 and the caption's width plus 16: a caption 50 wide gives
// 81, one 100 wide gives 116. It is measured once, so a later change of caption or font leaves it
// as it was. Connecting the button is left to the caller.
ColorButton *commandButton(const QString &caption, const QString &name, QKeyCombination key, QWidget *parent)
{
    auto *button = new ColorButton(caption, parent);
    button->setObjectName(name);
    button->setBackColor(QColor(fromBgr(DesignColor::Orange)));
    // At least the size of the evaluation window's command buttons, 1215 × 495 twips, and its caption on one line.
    button->setMinimumSize(std::max(81, button->fontMetrics().horizontalAdvance(caption) + 16), 33);
    // Alt and a letter of the caption, as on the evaluation window's buttons (no letter underlined).
    button->setShortcut(QKeySequence(key));
    return button;
}
