/*
 * Brings the user from a configured connection to a store with an archivo chosen, asking in
 * dialogs where something is lacking. connectToServer tries the module in a loop until the server
 * is reached or the user leaves, and hands back a store with the list of readable archivos.
 * chooseArchivo later takes that store and list, and settles the archivo before the evaluations
 * are opened. Giving up is an ordinary result in both, nullopt or false, and the caller decides
 * what follows.
 */
#include "program/serverstart.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace
{

const QString kTitle = QStringLiteral("Ludravenique");

// The password, or nullopt when the user gave up.
std::optional<QString> askPassword(const QString &why, QWidget *parent)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgContrasena"));
    dialog.setWindowTitle(kTitle);
    // The connection is not shown: a URI may carry a user's secrets.
    QString text = QStringLiteral("El servidor del centro pide la contraseña de su usuario.");
    // Empty on the first asking; after a refusal it carries the server's reason.
    if (!why.isEmpty())
        text += QStringLiteral("\n\n") + why;
    dialog.setLabelText(text + QStringLiteral("\n\nContraseña:"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("Conectar"));
    dialog.setCancelButtonText(QStringLiteral("Salir"));
    dialog.setAccessibleName(QStringLiteral("Contraseña del servidor"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // A blank entry that is accepted comes back as an empty string, which is not the same as
    // nullopt: only leaving the dialog ends the attempt.
    return dialog.textValue();
}

// True when the user wants to try again.
bool askToRetry(const QString &why, QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, kTitle, QStringLiteral("No se pudo conectar con el servidor del centro."),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("dlgSinServidor"));
    box.setInformativeText(why + QStringLiteral("\n\nNo se cambió nada en el servidor. Puede intentarlo de nuevo "
                                                "cuando se resuelva, o salir del programa."));
    QPushButton *retry = box.addButton(QStringLiteral("Reintentar"), QMessageBox::AcceptRole);
    QPushButton *leave = box.addButton(QStringLiteral("Salir"), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    // Escape or closing the box counts as leaving, so only a click on the retry button, or Enter
    // on it as the default, gives true.
    box.setEscapeButton(leave);
    box.exec();
    return box.clickedButton() == retry;
}

// The state's server holds copies: said before anything is opened, so that
// nobody takes it for a centre's.
void sayStateCopy(QWidget *parent)
{
    QMessageBox box(QMessageBox::Information, kTitle,
                    QStringLiteral("Este es el servidor del estado: una copia de solo lectura de los archivos de "
                                   "sus centros."),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("dlgCopiaEstado"));
    box.setInformativeText(QStringLiteral("Aquí se consultan y se buscan las evaluaciones de los centros que su "
                                          "usuario supervisa, cada una con el nombre de su centro; no se guarda "
                                          "nada. Las evaluaciones se cambian en el servidor de cada centro, y "
                                          "llegan aquí solas."));
    box.setDefaultButton(box.addButton(QStringLiteral("Consultar"), QMessageBox::AcceptRole));
    box.exec();
}

} // namespace

// Each turn makes one attempt with the password held so far and acts on its outcome. The loop has
// no limit of its own: it ends when the server is reached or when the user leaves one of the
// dialogs.
std::optional<ServerSession> connectToServer(const ServerStoreModule &module, const QString &connection,
                                             QWidget *parent)
{
    // Empty means that none has been typed yet, so the first attempt goes out without one.
    QString password;
    for (;;) {
        const ServerStoreModule::Reach reach = module.reach(connection, password);
        switch (reach.outcome) {
        case ServerStoreModule::Reach::Reached:
            if (reach.stateCopy)
                sayStateCopy(parent);
            // The store gets the same connection and password that have just worked, so the user
            // is not asked for them twice.
            return ServerSession{module.makeStore(connection, password), reach.archivos};
        case ServerStoreModule::Reach::NeedsPassword: {
            // Asked again after a password the server refused, with why.
            const auto typed = askPassword(password.isEmpty() ? QString() : reach.why, parent);
            if (!typed)
                return std::nullopt;
            // Kept for the next turn; if that one is refused too, a password that is not empty
            // makes the dialog show why.
            password = *typed;
            break;
        }
        case ServerStoreModule::Reach::Failed:
            if (!askToRetry(reach.why, parent))
                return std::nullopt;
            // A refused password is asked for again rather than tried once more.
            password.clear();
            // Leaves only the switch; the loop then tries again.
            break;
        }
    }
}

// The tests run from the settled case to the open one: an earlier choice, no archivo at all, the
// wanted one, the only one, and last the dialog. True means that the store has its archivo set.
bool chooseArchivo(ArchivoStorage &store, const QStringList &archivos, const QString &wanted, QWidget *parent)
{
    if (!store.archivo().isEmpty())
        return true;
    // Comes before constFirst() below, which needs a list that is not empty.
    if (archivos.isEmpty()) {
        QMessageBox::warning(parent, kTitle,
                             QStringLiteral("Su usuario del servidor no puede leer ningún archivo de evaluaciones.\n\n"
                                            "Pida al administrador del centro que le dé acceso al archivo con el que "
                                            "va a trabajar."));
        return false;
    }
    bool ask = archivos.size() > 1;
    if (!wanted.isEmpty()) {
        if (archivos.contains(wanted)) {
            store.setArchivo(wanted);
            return true;
        }
        QMessageBox::warning(parent, kTitle,
                             QStringLiteral("El archivo «%1» no está en el servidor, o su usuario no puede leerlo.\n\n"
                                            "Elija uno de los que puede leer.")
                                 .arg(wanted));
        // Asks even when there is just one archivo. With "A" readable and "B" wanted, the size
        // alone would give no question and "A" would open unasked in place of the one named.
        ask = true;
    }
    if (!ask) {
        store.setArchivo(archivos.constFirst());
        return true;
    }
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgArchivo"));
    dialog.setWindowTitle(kTitle);
    dialog.setLabelText(QStringLiteral("¿Con qué archivo del servidor va a trabajar?"));
    dialog.setComboBoxItems(archivos);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("Abrir"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    dialog.setAccessibleName(QStringLiteral("Archivo del servidor"));
    // On cancelling the store keeps no archivo, so a later call starts the choice afresh.
    if (dialog.exec() != QDialog::Accepted || !archivos.contains(dialog.textValue()))
        return false;
    store.setArchivo(dialog.textValue());
    return true;
}

// Starts in lower case and has no full stop, so that a caller can set it after a prefix or, as
// main does, make a sentence of it.
QString serverModuleMissing(const QString &why)
{
    return QStringLiteral("no se pudo cargar la parte del programa que trabaja con el servidor (%1); vuelva a "
                          "instalar el programa")
        .arg(why);
}
