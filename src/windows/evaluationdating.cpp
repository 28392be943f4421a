#include "windows/evaluationdating.h"

#include "core/evaluationdates.h"
#include "printing/progressreport.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

bool askEvaluationDate(QWidget *parent, const QString &title, EvaluationStore &store, int slot)
{
    const Registro &record = store.record(slot);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgFechaEvaluacion"));
    dialog.setWindowTitle(title);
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
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (const auto refused = store.setDate(slot, date->date())) {
            why->setText(refused->message);
            why->setAccessibleName(refused->message);
            why->show();
            return; // the editor keeps the keyboard
        }
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

void saveProgressReportOf(QWidget *parent, const QString &title, const std::vector<EvaluationSummary> &evaluations,
                          const SaveNameQuestion &ask)
{
    if (evaluations.empty())
        return;
    QString path = askSaveName(ask, parent,
                               {QStringLiteral("Informe de avance"),
                                suggestedReportFileName(evaluations.back().field(Registro::Nombre)),
                                QStringLiteral("Documentos PDF (*.pdf)")});
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (const auto error = saveProgressReport(evaluations, path))
        QMessageBox::warning(parent, title, *error);
    else
        confirmSaved(parent, title, QStringLiteral("El informe"), path);
}
