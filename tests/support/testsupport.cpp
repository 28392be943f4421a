/*
 * Gives tests a disposable place to run the program in and the means to work it from outside:
 * temporary folders, a wait for windows that open late, and a poller that answers message boxes. A
 * program run has its folders, session and shell built before the windows are registered on them.
 * The poller relies on a running event loop, which a modal box supplies while it blocks its
 * caller.
 */
#include "testsupport.h"

#include "kit/formbuilder.h"
#include "kit/shellwindow.h"
#include "program/program.h"
#include "windows/documentcopies.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

QWidget *findControl(const QWidget *window, const QString &name, int index)
{
    return findDesignChild(window, name, index);
}

TempWorkingDir::TempWorkingDir() : previous_(QDir::currentPath()), previousState_(qgetenv("XDG_STATE_HOME"))
{
    if (!dir_.isValid() || !state_.isValid() || !QDir::setCurrent(dir_.path()))
        qFatal("cannot create a temporary working folder");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
}

TempWorkingDir::~TempWorkingDir()
{
    QDir::setCurrent(previous_);
    qputenv("XDG_STATE_HOME", previousState_);
}

bool showNow(Shell &shell, WindowKey id, const EvaluationSession *session)
{
    if (shell.show(id))
        return true;
    // The wait also ends when the session stops opening without a window, or after 5 seconds, so
    // visibility is asked again for the result.
    const auto shown = [&shell, id] { return shell.instance(id) && shell.instance(id)->isVisible(); };
    (void)QTest::qWaitFor([&] { return shown() || (session && !session->isOpening()); }, 5000);
    return shown();
}

ProgramRun::ProgramRun() : shell_([this] { ++ended_; })
{
    registerWindows(shell_, store_);
}

MessageBoxAnswerer::MessageBoxAnswerer(QString buttonText) : button_(std::move(buttonText))
{
    QTimer::singleShot(0, &context_, [this] { poll(); });
}

MessageBoxAnswerer::~MessageBoxAnswerer() = default;

void MessageBoxAnswerer::poll()
{
    if (seen_)
        return;
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) {
        QTimer::singleShot(10, &context_, [this] { poll(); });
        return;
    }
    // Ends the polling. The text is read before the click, which may close the box and free it.
    seen_ = true;
    text_ = box->text();
    // The default button, or the first one without a default, stands unless a caption matches.
    // Mnemonic marks are ignored: "Sí" finds "&Sí".
    QAbstractButton *target = box->defaultButton();
    if (!target)
        target = box->buttons().value(0);
    if (!button_.isEmpty()) {
        for (QAbstractButton *b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == button_)
                target = b;
    }
    if (target)
        target->click();
    else
        box->close();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // An empty result means an empty file or one that could not be opened.
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void removeDocumentCopies()
{
    QDir(DocumentCopies::forRun().folder()).removeRecursively();
}
