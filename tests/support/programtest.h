#pragma once

#include "testsupport.h"

#include <QObject>
#include <QString>

#include <memory>

class QLineEdit;
class frmentrada;

// The fixture of the tests that drive the program's windows: the program set
// up once, a fresh run of it for every test (own working folder, data owner
// and shell), and the evaluation window driven by its design names.
class ProgramTest : public QObject
{
    Q_OBJECT

protected Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

protected:
    // Shows the evaluation window through the shell, as the menu does; false when it refused to open.
    bool openEvaluation();

    void click(const char *name) const;
    QLineEdit *box(const char *name) const;
    void type(const char *name, const QString &text) const;
    QString caption(const char *name) const;

    std::unique_ptr<ProgramRun> run_;
    Shell *shell_ = nullptr;
    frmentrada *w_ = nullptr;
};
