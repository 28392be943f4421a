// The floor of opening an archivo: the data file opened by its session, every
// record in memory, as the program opens it. Run in a folder holding
// ludravenique.dat (--write-data writes the full one there first).
// Prints "open_ms O".

#include "fulldata.h"
#include "sessionwait.h"

#include "core/evaluationsession.h"
#include "core/filestorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--write-data")))
        return bench::writeFullDataFile(QDir::currentPath()) ? 0 : 1;
    QElapsedTimer clock;
    clock.start();
    EvaluationSession store;
    store.use(std::make_unique<FileStorage>());
    if (const auto failure = bench::openSession(store, EvaluationAccess::ReadWrite)) {
        std::fprintf(stderr, "open_file: %s\n", qPrintable(failure->message));
        return 1;
    }
    const qint64 opened = clock.nsecsElapsed();
    if (store.record(Registros::kCount).text(Registro::Nombre).isEmpty())
        return 1;
    std::printf("open_ms %.4f\n", double(opened) / 1e6);
    store.close();
    return 0;
}
