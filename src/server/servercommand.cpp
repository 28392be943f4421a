// The module servidor: the command line's server jobs (see server/servercommand.h).
#include "server/servercommand_module.h"

#include "core/datafile.h"
#include "core/evaluationdates.h"
#include "core/evaluationdatesfile.h"
#include "core/fileevaluationstore.h"
#include "core/serversetting.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverschema.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// The process's exit statuses: BadUsage for a command line that cannot be run as given, Failed for
// a job that was tried and did not succeed.
enum Status { Ok = 0, Failed = 1, BadUsage = 2 };

// Prints one line and hands `status` back, so that a caller can report and return in one
// statement. simplified() folds line breaks and runs of blanks into single blanks, which keeps a
// server's error of several lines on one.
int say(FILE *stream, const QString &text, int status)
{
    const QByteArray bytes = (text.simplified() + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
    return status;
}

int fail(Status status, const QString &message)
{
    return say(stderr, u"ludravenique: "_s + message, status);
}

// A data file to put on the server: its records as the program reads them
// (through the file's own store, which refuses a missing file or a document
// of another kind), as many as the file has, never a file of another size.
std::optional<QByteArray> readDataFile(const QString &path, QString *why)
{
    // Opened read-only, and closed once the image is taken.
    FileEvaluationStore store{DataFile(path)};
    if (const auto failure = store.open(EvaluationStore::Access::ReadOnly)) {
        *why = failure->message;
        return std::nullopt;
    }
    const QByteArray image = DataFile::image(store.records());
    store.close();
    // The size on disk tells how many records the file has; it must be a whole number of them and
    // no more than a full image.
    const qint64 size = QFileInfo(path).size();
    if (size % Registro::kLength != 0 || size > DataFile::kImageSize) {
        *why = u"«%1» no es un archivo de datos: su tamaño (%2 bytes) no es el de registros de %3 bytes"_s.arg(path)
                   .arg(size)
                   .arg(Registro::kLength);
        return std::nullopt;
    }
    // Cut to the file's own length, since importArchivo() takes the record count from the image's
    // size: a file of 3 records goes up as 3 * Registro::kLength bytes and is remembered as 3.
    return image.left(size);
}

// Written whole or not at all; a new file is its owner's alone.
bool writeDataFile(const QString &path, const QByteArray &image, QString *why)
{
    // Asked before the write, because after commit() the path exists either way.
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = u"no se pudo crear «%1»: %2"_s.arg(path, file.errorString());
        return false;
    }
    // Set before the first byte is written, so the contents never stand under the chosen name with
    // wider permissions.
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write stops before commit(). QSaveFile then drops its temporary file and whatever
    // was at `path` stays as it was.
    if (file.write(image) != image.size() || !file.commit()) {
        *why = u"no se pudo escribir «%1»: %2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

// Checks the whole command line first, then reads the file to upload, then connects and runs
// exactly one job. From the connection on there is no early return: each job only sets `status`,
// so that the clean-up at the end is reached after a failure too.
int ServerPlugin::run(const QStringList &arguments) const
{
    QCommandLineParser parser;
    // Reads -estado as --estado and not as a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption serverOption(u"servidor"_s, u"La conexión con el servidor."_s, u"CONEXION"_s);
    const QCommandLineOption schemaOption(u"crear-esquema"_s, u"Crea o pone al día el esquema."_s);
    const QCommandLineOption stateOption(u"estado"_s, u"Con --crear-esquema: la copia del estado."_s);
    const QCommandLineOption importOption(u"importar"_s, u"Sube un archivo de datos."_s, u"ARCHIVO.dat"_s);
    const QCommandLineOption archivoOption(u"archivo"_s, u"El archivo del servidor."_s, u"NOMBRE"_s);
    const QCommandLineOption downloadOption(u"descargar"_s, u"Descarga un archivo."_s, u"NOMBRE"_s);
    parser.addOptions({serverOption, schemaOption, stateOption, importOption, archivoOption, downloadOption});
    // parse() only reports a mistake, where process() would print and end the program itself; this
    // way the caller gets BadUsage back. It takes the first argument for the program's name and
    // skips it.
    if (!parser.parse(arguments))
        return fail(BadUsage, parser.errorText() + u"; vea «ludravenique --help»."_s);
    // Adds up the job options given: none makes 0 and two make 2, and both are refused.
    const int jobs =
        int(parser.isSet(schemaOption)) + int(parser.isSet(importOption)) + int(parser.isSet(downloadOption));
    if (jobs != 1)
        return fail(BadUsage,
                    u"use una sola de --crear-esquema, --importar o --descargar; vea «ludravenique --help»."_s);
    // Only a download takes a plain argument, the data file to write; for the other jobs any such
    // argument is an error.
    const QStringList rest = parser.positionalArguments();
    if (parser.isSet(stateOption) && !parser.isSet(schemaOption))
        return fail(BadUsage, u"--estado va con --crear-esquema; vea «ludravenique --help»."_s);
    if (parser.isSet(importOption) && !parser.isSet(archivoOption))
        return fail(BadUsage, u"--importar lleva el nombre del archivo en el servidor: --archivo NOMBRE."_s);
    if (parser.isSet(downloadOption) && rest.size() != 1)
        return fail(BadUsage, u"--descargar lleva el nombre del archivo en el servidor y el archivo de datos que "
                              "escribir: --descargar NOMBRE salida.dat."_s);
    if (!parser.isSet(downloadOption) && !rest.isEmpty())
        return fail(BadUsage, u"argumento inesperado «%1»; vea «ludravenique --help»."_s.arg(rest.constFirst()));

    const QString connection = configuredServer(parser.value(serverOption));
    if (connection.isEmpty())
        return fail(BadUsage, u"no hay ningún servidor configurado: dé --servidor o LUDRAVENIQUE_SERVIDOR."_s);

    // The file is read before the server is reached: a wrong name costs no connection.
    QString why;
    // Filled for an upload only; the import branch below may dereference it because a failed read
    // has returned by then.
    std::optional<QByteArray> image;
    if (parser.isSet(importOption) && !(image = readDataFile(parser.value(importOption), &why)))
        return fail(Failed, why);

    // The connection's name must be the one given to removeDatabase() at the end.
    std::optional<QSqlDatabase> db = server::connect(connection, u"ludravenique-orden"_s, &why);
    if (!db)
        return fail(Failed, why);
    int status = Ok;
    if (parser.isSet(schemaOption)) {
        const bool state = parser.isSet(stateOption);
        // Either call gives the schema's version on success, or nothing with the cause in `why`.
        const std::optional<int> version =
            state ? server::upgradeStateSchema(*db, &why) : server::upgradeSchema(*db, &why);
        status = !version ? fail(Failed, why)
                 : state  ? say(stdout,
                                u"El esquema del servidor está en la versión %1, como copia del estado: sus datos "
                                "llegan de las suscripciones a los centros."_s.arg(*version),
                                Ok)
                          : say(stdout, u"El esquema del servidor está en la versión %1."_s.arg(*version), Ok);
    } else if (parser.isSet(importOption)) {
        // The dates beside the data file go up with it.
        EvaluationDates dates;
        // canonicalPath() gives back an error or nothing, so the negation means the path was
        // resolved. If it was not, `dates` stays empty and the evaluations go up without them.
        QString canonical;
        if (!DataFile(parser.value(importOption)).canonicalPath(canonical)) {
            datesfile::Read read = datesfile::read(canonical);
            // A notice is only a warning on stderr: the status say() returns is dropped and the
            // upload goes on.
            if (!read.notice.isEmpty())
                say(stderr, u"ludravenique: aviso: "_s + read.notice, Ok);
            dates = read.dates;
        }
        const std::optional<int> stored = server::importArchivo(*db, parser.value(archivoOption), *image, &why, &dates);
        status =
            stored
                ? say(stdout,
                      u"%1 evaluaciones subidas al archivo «%2»."_s.arg(*stored).arg(parser.value(archivoOption)), Ok)
                : fail(Failed, why);
    } else {
        EvaluationDates dates;
        const std::optional<QByteArray> bytes =
            server::downloadArchivo(*db, parser.value(downloadOption), &why, &dates);
        // The && binds tighter than the conditional, so nothing is written when the download
        // failed, and `why` holds the cause of whichever step stopped.
        status = bytes && writeDataFile(rest.constFirst(), *bytes, &why) ? Ok : fail(Failed, why);
        // The dates beside it, where there are any (or an older dates file there to replace).
        QString canonical;
        // Without dates to save, an existing dates file is still rewritten, or the older file's
        // dates would remain beside the new evaluations. This runs after the data file is in
        // place, so a failure here gives Failed but leaves the downloaded file there.
        if (status == Ok && !DataFile(rest.constFirst()).canonicalPath(canonical) &&
            (!dates.isEmpty() || QFileInfo::exists(datesfile::pathFor(canonical))))
            if (const auto error = datesfile::write(canonical, dates, true))
                status = fail(Failed, error->message());
    }
    // Qt wants no QSqlDatabase object left on a connection when it is removed: the handle is
    // closed, then replaced by an empty one, and only then is the name taken off the list.
    db->close();
    *db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"ludravenique-orden"_s);
    return status;
}
