/*
 * Puts into words and dialogs what happens when several people work on the same evaluations.
 * Titles and field captions are plain text built from the session's state and the record's field
 * names. The conflict question compares two versions of a record and returns the user's choice,
 * leaving the storing to the caller. The list of changes works in two steps: a request goes to the
 * session, and the dialog opens when its signal brings the answer. Both dialogs name fields
 * through the same caption function, so a field reads alike in each.
 */
#include "windows/sharedevaluations.h"

#include "core/itemtable.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace
{

// An empty name still has to fit the sentence, so it reads as «otra persona».
QString who(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("otra persona") : name;
}

// «el 25/12/2026 a las 10:32», in the user's own time.
QString whenSaid(const QDateTime &when)
{
    // With no valid time the phrase vanishes whole. Its leading space belongs to the result, so
    // the sentence around it closes up without a gap.
    if (!when.isValid())
        return {};
    const QDateTime local = when.toLocalTime();
    return QStringLiteral(" el %1 a las %2")
        .arg(local.toString(QStringLiteral("dd/MM/yyyy")), local.toString(QStringLiteral("HH:mm")));
}

} // namespace

// Each suffix is added on its own: a read-only store with no archivo name gives just the title and
// «(solo consulta)».
QString titleFor(const QString &title, const EvaluationSession &store)
{
    QString text = title;
    if (const QString archivo = store.archivoName(); !archivo.isEmpty())
        text += QStringLiteral(" — archivo «%1»").arg(archivo);
    if (store.isReadOnly())
        text += QStringLiteral(" (solo consulta)");
    return text;
}

// Looks in the fixed captions first, then tries the numbered items, and gives back unchanged a
// name that fits neither.
QString fieldCaption(const QString &fieldName)
{
    static const QHash<QString, QString> general = {
        {QStringLiteral("Nombre"), QStringLiteral("Nombre")},
        {QStringLiteral("Edad"), QStringLiteral("Edad")},
        {QStringLiteral("Sexo"), QStringLiteral("Sexo")},
        {QStringLiteral("Talla"), QStringLiteral("Talla")},
        {QStringLiteral("Peso"), QStringLiteral("Peso")},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha de nacimiento")},
        {QStringLiteral("Institucion"), QStringLiteral("Institución")},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo")},
        {QStringLiteral("Observaciones"), QStringLiteral("Observaciones")},
        {QStringLiteral("FechaEvaluacion"), QStringLiteral("Fecha de evaluación")},
    };
    if (const auto at = general.constFind(fieldName); at != general.constEnd())
        return *at;
    // «Punto3» leaves «3», which is item 3. «Punto» alone or «PuntoX» fails the conversion, and a
    // number outside 1 to kItemCount is turned away before it reaches the item table.
    const QString prefix = QStringLiteral("Punto");
    bool ok = false;
    const int item = fieldName.startsWith(prefix) ? fieldName.mid(prefix.size()).toInt(&ok) : 0;
    if (!ok || item < 1 || item > items::kItemCount)
        return fieldName;
    // The item's caption may hold line breaks or runs of spaces; simplified() makes it one line.
    return QStringLiteral("Punto %1 (%2: %3)")
        .arg(item)
        .arg(QString::fromLatin1(items::testOf(item).name), QString::fromLatin1(items::captionOf(item)).simplified());
}

bool askKeepMine(QWidget *parent, const QString &title, const EvaluationSession::Conflict &conflict,
                 const Registro &mine)
{
    // The name typed here is preferred; if it is blank, the stored version's is used, and if both
    // are blank the record goes by its number alone.
    QString name = mine.shownText(Registro::Nombre).trimmed();
    if (name.isEmpty())
        name = conflict.theirs.shownText(Registro::Nombre).trimmed();
    const QString record = name.isEmpty() ? QStringLiteral("El registro %1").arg(conflict.slot)
                                          : QStringLiteral("El registro %1 (%2)").arg(conflict.slot).arg(name);
    QMessageBox box(QMessageBox::Warning, title,
                    QStringLiteral("%1 lo guardó %2%3 mientras usted lo editaba.")
                        .arg(record, who(conflict.who), whenSaid(conflict.when)),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("dlgConflicto"));
    box.setInformativeText(
        QStringLiteral("«Guardar el mío» guarda lo que usted escribió en lugar de lo que guardó %1. "
                       "«Tomar el suyo» muestra lo que guardó %1 y deja lo que usted escribió en este registro.")
            .arg(who(conflict.who)));
    // Fields are compared by the text they show, and both texts are listed, theirs first. They go
    // into the box's detailed text, which is left unset when nothing differs.
    QStringList differences;
    for (int field = 0; field < Registro::kFieldCount; ++field)
        if (mine.shownText(field) != conflict.theirs.shownText(field))
            differences << QStringLiteral("%1: «%2» (suyo) / «%3» (de usted)")
                               .arg(fieldCaption(QString::fromLatin1(Registro::layout(field).name)),
                                    conflict.theirs.shownText(field).trimmed(), mine.shownText(field).trimmed());
    if (!differences.isEmpty())
        box.setDetailedText(differences.join(QLatin1Char('\n')));
    // Neither role is one that Qt picks as an escape button, so Esc does not choose a version.
    // Enter keeps the user's own, the default.
    QPushButton *keep = box.addButton(QStringLiteral("Guardar el mío"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Tomar el suyo"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    // Only the keep button gives true; any other way out counts as taking theirs.
    return box.clickedButton() == keep;
}

namespace
{

// Expects a list that is not null, and has finished reading it before exec() starts to run events.
void showChangesRead(QWidget *parent, int slot, const QList<EvaluationSession::Change> *changes)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgCambios"));
    dialog.setWindowTitle(QStringLiteral("Cambios del registro %1").arg(slot));
    auto *layout = new QVBoxLayout(&dialog);
    // The heading promises the newest first, but the rows follow the list as received with no
    // sorting here, so the session must deliver it in that order.
    auto *heading = new QLabel(
        changes->isEmpty() ? QStringLiteral("El registro %1 no tiene cambios guardados.").arg(slot)
                           : QStringLiteral("Cambios guardados del registro %1, el más reciente primero:").arg(slot),
        &dialog);
    heading->setObjectName(QStringLiteral("lblCambios"));
    layout->addWidget(heading);
    auto *table = new QTableWidget(0, 5, &dialog);
    table->setObjectName(QStringLiteral("tblCambios"));
    table->setAccessibleName(QStringLiteral("Cambios del registro"));
    table->setHorizontalHeaderLabels({QStringLiteral("Cuándo"), QStringLiteral("Quién"), QStringLiteral("Campo"),
                                      QStringLiteral("Antes"), QStringLiteral("Después")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    for (const EvaluationSession::Change &change : *changes) {
        const QString when = change.when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        // A save that changed nothing still shows who made it and when.
        const QList<EvaluationSession::Change::Field> fields =
            change.fields.isEmpty() ? QList<EvaluationSession::Change::Field>{{}} : change.fields;
        // One row per field: a save that changed three fields fills three rows, each repeating its
        // time and author.
        for (const auto &field : fields) {
            const int row = table->rowCount();
            table->insertRow(row);
            const QStringList cells = {when, who(change.who),
                                       field.name.isEmpty() ? QString() : fieldCaption(field.name),
                                       field.before.trimmed(), field.after.trimmed()};
            for (int column = 0; column < cells.size(); ++column)
                table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
    }
    // Columns are measured after the rows are in, so that their contents count; the last column
    // then takes the width left over.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
    // The Close button has the reject role, so pressing it arrives as rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(640, 360);
    dialog.exec();
}

// A dynamic property on the parent widget, so the mark is kept for each window and goes away with
// it.
const char *const kAsking = "ludravenique_cambiosPedidos";

} // namespace

void showChanges(QWidget *parent, const QString &title, EvaluationSession &store, int slot)
{
    // One question at a time; the window goes on answering while it is asked.
    if (parent->property(kAsking).toBool())
        return;
    parent->setProperty(kAsking, true);
    // The handler must disconnect itself, but its connection exists only once connect() returns.
    // The shared pointer is captured empty and filled afterwards, and the handler keeps it alive.
    auto answer = std::make_shared<QMetaObject::Connection>();
    *answer = QObject::connect(
        &store, &EvaluationSession::changesRead, parent,
        [parent, title, slot, answer](int read, const QList<EvaluationSession::Change> &changes, const QString &why) {
            // The signal may carry the answer to a request for another record; that one is passed
            // over and the wait goes on.
            if (read != slot)
                return;
            // Disconnected and unmarked before a dialog opens: the dialog runs its own event loop,
            // in which a further answer for this record would otherwise open a second one.
            QObject::disconnect(*answer);
            parent->setProperty(kAsking, false);
            if (!why.isEmpty())
                QMessageBox::warning(parent, title, why);
            else
                showChangesRead(parent, slot, &changes);
        });
    // Sent last, with the handler already connected, so that even an answer given during this call
    // would be received.
    store.requestChanges(slot);
}
