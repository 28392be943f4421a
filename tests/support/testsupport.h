#pragma once

#include "kit/shell.h"
#include "sessionwait.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <type_traits>

class QMessageBox;

// Finds a control of a window by its design name (and index in a group),
// failing the test with a clear message when it is missing.
template <typename T = QWidget> T *control(const QWidget *window, const QString &name, int index = -1);

// The control, or null.
QWidget *findControl(const QWidget *window, const QString &name, int index);

// The same with a design name written as a plain literal.
template <typename T = QWidget> T *control(const QWidget *window, const char *name, int index = -1)
{
    return control<T>(window, QString::fromLatin1(name), index);
}

// Runs the test from a fresh temporary working folder, back to the old one
// on exit, with a state folder of its own for the recovery files (the
// user's real one is never touched).
class TempWorkingDir
{
public:
    TempWorkingDir();
    ~TempWorkingDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    QString stateHome() const { return state_.path(); }

private:
    QTemporaryDir dir_;
    QTemporaryDir state_;
    QString previous_;
    QByteArray previousState_;
};

// Shows the window as the menu does and waits for it while its evaluations
// open: false when it did not come (a refusal, told in a message). With the
// session, a refusal is known as soon as its opening has ended.
bool showNow(Shell &shell, WindowKey id, const EvaluationSession *session = nullptr);

// A fresh run of the program for one test: its own working folder, a shell
// whose end is only counted, and the program's own window factories.
class ProgramRun
{
public:
    ProgramRun();
    Shell &shell() { return shell_; }
    FileSession &store() { return store_; }
    int ended() const { return ended_; }

private:
    TempWorkingDir cwd_; // first in, last out: the shell's windows go before the folder
    int ended_ = 0;
    FileSession store_;
    Shell shell_;
};

// Answers the next message box that opens: records its text and clicks the
// button with the given caption (or the default button when empty).
class MessageBoxAnswerer
{
public:
    explicit MessageBoxAnswerer(QString buttonText = {});
    ~MessageBoxAnswerer();
    bool seen() const { return seen_; }
    QString text() const { return text_; }

private:
    void poll();
    QObject context_; // cancels pending polls when the answerer goes
    QString button_;
    QString text_;
    bool seen_ = false;
};

// Removes the copies of the shipped documents this test program opened: the
// program leaves them for the office application, a test leaves nothing.
void removeDocumentCopies();

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

template <typename T> T *control(const QWidget *window, const QString &name, int index)
{
    QWidget *w = findControl(window, name, index);
    if (T *typed = qobject_cast<T *>(w))
        return typed;
    const QByteArray what = QStringLiteral("control %1(%2) of %3 missing or of another kind")
                                .arg(name)
                                .arg(index)
                                .arg(window->objectName())
                                .toUtf8();
    QTest::qVerify(false, "control", what.constData(), __FILE__, __LINE__);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        // The test has failed; it runs on against a hidden stand-in that the
        // window owns and frees, and the next test starts as usual.
        T *standIn = new T;
        standIn->setParent(const_cast<QWidget *>(window));
        standIn->hide();
        return standIn;
    } else {
        qFatal("%s", what.constData());
    }
}
