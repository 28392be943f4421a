/*
 * Gives each test a new run of the program and drives the evaluation window by its controls'
 * names. openEvaluation() must succeed before click(), box(), type() or caption(), since they look
 * inside w_, which init() sets to null.
 */
#include "programtest.h"
#include "windows/windowid.h"

#include "program/program.h"
#include "windows/frmentrada.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

void ProgramTest::initTestCase()
{
    setUpProgram();
}

void ProgramTest::init()
{
    run_ = std::make_unique<ProgramRun>();
    shell_ = &run_->shell();
    w_ = nullptr;
}

void ProgramTest::cleanup()
{
    run_.reset();
}

void ProgramTest::cleanupTestCase()
{
    removeDocumentCopies();
}

bool ProgramTest::openEvaluation()
{
    if (!showNow(*shell_, WindowId::Entrada, &run_->store()))
        return false;
    // static_cast checks nothing at run time, so WindowId::Entrada must go on standing for a
    // frmentrada.
    w_ = static_cast<frmentrada *>(shell_->instance(WindowId::Entrada));
    return true;
}

void ProgramTest::click(const char *name) const
{
    QTest::mouseClick(control<QWidget>(w_, QString::fromLatin1(name)), Qt::LeftButton);
    // What the click asked to store is stored before the test looks.
    (void)settle(run_->store());
}

QLineEdit *ProgramTest::box(const char *name) const
{
    return control<QLineEdit>(w_, QString::fromLatin1(name));
}

void ProgramTest::type(const char *name, const QString &text) const
{
    box(name)->clear();
    // Key events exist for plain ASCII only; other letters are pasted in.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 128; });
    // One letter decides for the whole text: "Ana" is typed key by key, while "Peña" is inserted
    // at once, as ñ is 241.
    if (ascii)
        QTest::keyClicks(box(name), text);
    else
        box(name)->insert(text);
}

QString ProgramTest::caption(const char *name) const
{
    return control<QLabel>(w_, QString::fromLatin1(name))->text();
}
