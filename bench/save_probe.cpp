// One «Guardar Registro» as a user makes it, for tools/trace-save.sh: the
// program started as its main() starts it, the evaluation window opened, two
// letters typed over the name of record 1, the button clicked, and the run
// kept going until the save's outcome has come and the window has settled.
// With the argument "otro", record 1 is typed over and left with «Registro
// Siguiente» first, so that another record is unsaved when record 2 is saved;
// with "segundo", record 1 is saved once before, and the second save is the
// one framed (no backup: the run's first save made it).
//
// With the argument "--write-data" it only writes the full data file into
// the current folder.
//
// The save is framed for a tracer: just before the click and once it has
// settled, the probe asks for a file that never exists (a name beginning
// "ludravenique-trace-"), which a system-call trace shows, and calls
// traceMark(), where a debugger can stop. Prints "saved" or "failed: why".
// Built as ludravenique_server_save_probe, the evaluations are the archivo
// LUDRAVENIQUE_BENCH_ARCHIVO of the server LUDRAVENIQUE_BENCH_SERVER.

#include "fulldata.h"
#include "keystroke.h"
#include "windows/windowid.h"

#include "core/evaluationsession.h"
#include "core/filestorage.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"
#ifdef LUDRAVENIQUE_SERVER_PROBE
#include "server/serverevaluationstore.h"
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

// Outside any namespace and never inlined: a debugger's breakpoint by name.
extern "C" __attribute__((noinline)) void traceMark(const char *what)
{
    char name[64];
    std::snprintf(name, sizeof name, "ludravenique-trace-%s", what);
    // NOLINTNEXTLINE(bugprone-unused-return-value): the call is the mark; the file never exists
    (void)::access(name, F_OK);
    asm volatile("" ::: "memory");
}

namespace
{

QWidget *child(QWidget *window, const char *name)
{
    QWidget *found = window ? window->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        std::fprintf(stderr, "save_probe: no %s\n", name);
    return found;
}

void click(QWidget *window, const char *name)
{
    if (auto *button = qobject_cast<QAbstractButton *>(child(window, name)))
        button->click();
}

} // namespace

int main(int argc, char *argv[])
{
    FontSetUp fonts;
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--write-data") == 0)
        return bench::writeFullDataFile(QDir::currentPath()) ? 0 : 1;
    fonts.wait();
    setUpProgram();
    const bool otherUnsaved = argc > 1 && std::strcmp(argv[1], "otro") == 0;
    bool savedBefore = !(argc > 1 && std::strcmp(argv[1], "segundo") == 0);

    EvaluationSession store;
#ifdef LUDRAVENIQUE_SERVER_PROBE
    auto storage = std::make_unique<ServerStorage>(qEnvironmentVariable("LUDRAVENIQUE_BENCH_SERVER"), QString());
    storage->setArchivo(qEnvironmentVariable("LUDRAVENIQUE_BENCH_ARCHIVO"));
    store.use(std::move(storage));
#else
    store.use(std::make_unique<FileStorage>());
#endif
    Shell shell;
    registerWindows(shell, store);

    int outcome = 1;
    QWidget *entrada = nullptr;
    const auto typeAndSave = [&] {
        QWidget *name = child(entrada, "txtNombre");
        bench::typeLetter(name, 'x');
        bench::typeLetter(name, 'y');
        // Keys and their repaints settle before the save is framed.
        QTimer::singleShot(200, &app, [&] {
            if (savedBefore)
                traceMark("begin");
            click(entrada, "cmdGuardarReg");
        });
    };
    const auto settled = [&] {
        // What the window does with the outcome (its notice, the recovery file) comes in the same turn or the next.
        QTimer::singleShot(300, &app, [&] {
            traceMark("end");
            QCoreApplication::exit(outcome);
        });
    };
    QObject::connect(&store, &EvaluationSession::saved, &app, [&] {
        if (!std::exchange(savedBefore, true)) {
            QTimer::singleShot(0, &app, typeAndSave);
            return;
        }
        std::printf("saved\n");
        std::fflush(stdout);
        outcome = 0;
        settled();
    });
    QObject::connect(&store, &EvaluationSession::failed, &app, [&](const EvaluationFailure &failure) {
        std::printf("failed: %s\n", qPrintable(failure.message));
        std::fflush(stdout);
        settled();
    });

    // The window shows once its evaluations are open, whenever the storage opens them.
    QTimer waiting;
    int waited = 0;
    QObject::connect(&waiting, &QTimer::timeout, &app, [&] {
        entrada = shell.instance(WindowId::Entrada);
        if (!entrada || !entrada->isVisible() || !store.isOpen()) {
            if (++waited == 500) {
                std::fprintf(stderr, "save_probe: the evaluation window did not open\n");
                QCoreApplication::exit(1);
            }
            return;
        }
        waiting.stop();
        if (otherUnsaved) {
            bench::typeLetter(child(entrada, "txtNombre"), 'a');
            click(entrada, "cmdRegSiguiente");
        }
        typeAndSave();
    });
    shell.show(WindowId::Splash);
    QTimer::singleShot(0, &app, [&] {
        click(shell.instance(WindowId::Splash), "Command3");
        waiting.start(20);
    });
    return QApplication::exec();
}
