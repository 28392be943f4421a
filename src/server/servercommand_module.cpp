// The module servidor: the command line's server jobs (see server/servercommand.h).
#include "server/servercommand_module.h"

#include "core/datafile.h"
#include "core/errnotext.h"
#include "core/evaluationdates.h"
#include "core/evaluationdatesfile.h"
#include "core/filestorage.h"
#include "core/serversetting.h"
#include "core/trastornos.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverschema.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

enum Status { Ok = 0, Failed = 1, BadUsage = 2 };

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
// (through the file's own storage, which refuses a missing file or a document
// of another kind, and tells of a last record cut short), as many whole
// records as the file has (a record cut short counts as one), never a file
// longer than the records.
std::optional<QByteArray> readDataFile(const QString &path, QString *why)
{
    FileStorage storage{DataFile(path)};
    EvaluationStorage::Snapshot read;
    if (const auto failure = storage.openHere(EvaluationAccess::ReadOnly, read)) {
        *why = failure->message;
        return std::nullopt;
    }
    if (const QString notice = storage.takeNotice(); !notice.isEmpty())
        say(stderr, u"ludravenique: aviso: "_s + notice, Ok);
    const QByteArray image = DataFile::image(*read.records);
    storage.close();
    const qint64 size = QFileInfo(path).size();
    if (size > DataFile::kImageSize) {
        *why = u"«%1» no es un archivo de datos: su tamaño (%2 bytes) no es el de registros de %3 bytes"_s.arg(path)
                   .arg(size)
                   .arg(Registro::kLength);
        return std::nullopt;
    }
    // A record cut short reads as empty boxes and goes up as a whole one.
    return image.left((size + Registro::kLength - 1) / Registro::kLength * Registro::kLength);
}

// Written as every save of a data file is: reserved while written (a file
// another copy of the program has open is refused), the file as it was kept
// in a backup, replaced in one go. An existing file is replaced only when
// asked, and never while it holds unsaved work of an earlier run or a save
// cut short; a new file is its owner's alone.
bool writeDataFile(const QString &path, const QByteArray &image, bool replace, QString *why)
{
    const QFileInfo info(path);
    const bool existed = info.exists() || info.isSymLink();
    if (existed && !replace) {
        *why = u"«%1» ya existe y no se ha tocado; para reemplazarlo por el archivo del servidor, añada --reemplazar "
               "(antes se guarda un respaldo de él)"_s.arg(path);
        return false;
    }
    // The causes a user meets, said before trying: the system's words would be English.
    if (info.isDir()) {
        *why = u"«%1» es una carpeta; escriba el nombre del archivo de datos que quiere crear"_s.arg(path);
        return false;
    }
    if (existed && !info.isWritable()) {
        *why =
            u"«%1» ya existe y este usuario no puede escribir en él (es de solo lectura o de otro usuario)"_s.arg(path);
        return false;
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) {
        *why = u"no existe la carpeta «%1»"_s.arg(info.absolutePath());
        return false;
    }
    if (!folder.isWritable()) {
        *why = u"este usuario no puede crear archivos en la carpeta «%1»"_s.arg(info.absolutePath());
        return false;
    }
    Trastornos file{DataFile(path)};
    if (const auto failure = file.open()) {
        *why = failure->message;
        return false;
    }
    const auto giveUp = [&](const QString &reason) {
        const QString created = file.dataFile().fileName();
        file.close();
        if (!existed && QFileInfo(created).size() == 0)
            QFile::remove(created);
        *why = reason;
        return false;
    };
    if (file.offer())
        return giveUp(u"«%1» tiene trabajo de una sesión anterior que no se llegó a guardar, o un guardado "
                      "interrumpido; ábralo con el programa y resuélvalo antes de reemplazarlo"_s.arg(path));
    // The server gives as many records as the archivo had, or more; the file
    // is as long as that, never padded to 1000 records.
    QByteArray whole = image;
    whole.append(DataFile::kImageSize - whole.size(), '\0');
    DataFile::fromImage(whole, file.registros());
    if (const auto error = file.saveAll(image.size()))
        return giveUp(error->message());
    if (const QString notice = file.takeNotice(); !notice.isEmpty())
        say(stderr, u"ludravenique: aviso: "_s + notice, Ok);
    file.close();
    return true;
}

} // namespace

int ServerPlugin::run(const QStringList &arguments) const
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption serverOption(u"servidor"_s, u"La conexión con el servidor."_s, u"CONEXION"_s);
    const QCommandLineOption schemaOption(u"crear-esquema"_s, u"Crea o pone al día el esquema."_s);
    const QCommandLineOption stateOption(u"estado"_s, u"Con --crear-esquema: la copia del estado."_s);
    const QCommandLineOption importOption(u"importar"_s, u"Sube un archivo de datos."_s, u"ARCHIVO.dat"_s);
    const QCommandLineOption archivoOption(u"archivo"_s, u"El archivo del servidor."_s, u"NOMBRE"_s);
    const QCommandLineOption downloadOption(u"descargar"_s, u"Descarga un archivo."_s, u"NOMBRE"_s);
    const QCommandLineOption replaceOption(u"reemplazar"_s, u"Reemplaza un archivo de datos que ya existe."_s);
    parser.addOptions(
        {serverOption, schemaOption, stateOption, importOption, archivoOption, downloadOption, replaceOption});
    if (!parser.parse(arguments))
        return fail(BadUsage, parser.errorText() + u"; vea «ludravenique --help»."_s);
    const int jobs =
        int(parser.isSet(schemaOption)) + int(parser.isSet(importOption)) + int(parser.isSet(downloadOption));
    if (jobs != 1)
        return fail(BadUsage,
                    u"use una sola de --crear-esquema, --importar o --descargar; vea «ludravenique --help»."_s);
    const QStringList rest = parser.positionalArguments();
    if (parser.isSet(stateOption) && !parser.isSet(schemaOption))
        return fail(BadUsage, u"--estado va con --crear-esquema; vea «ludravenique --help»."_s);
    if (parser.isSet(importOption) && !parser.isSet(archivoOption))
        return fail(BadUsage, u"--importar lleva el nombre del archivo en el servidor: --archivo NOMBRE."_s);
    if (parser.isSet(downloadOption) && rest.size() != 1)
        return fail(BadUsage, u"--descargar lleva el nombre del archivo en el servidor y el archivo de datos que "
                              "escribir: --descargar NOMBRE salida.dat."_s);
    if (parser.isSet(replaceOption) && !parser.isSet(downloadOption))
        return fail(BadUsage, u"--reemplazar va con --descargar; vea «ludravenique --help»."_s);
    if (!parser.isSet(downloadOption) && !rest.isEmpty())
        return fail(BadUsage, u"argumento inesperado «%1»; vea «ludravenique --help»."_s.arg(rest.constFirst()));

    const QString connection = configuredServer(parser.value(serverOption));
    if (connection.isEmpty())
        return fail(BadUsage, u"no hay ningún servidor configurado: dé --servidor o LUDRAVENIQUE_SERVIDOR."_s);

    // The file is read before the server is reached: a wrong name costs no connection.
    QString why;
    std::optional<QByteArray> image;
    if (parser.isSet(importOption) && !(image = readDataFile(parser.value(importOption), &why)))
        return fail(Failed, why);
    // So is the file to download into: a refusal costs no connection either.
    if (parser.isSet(downloadOption) && !parser.isSet(replaceOption) &&
        (QFileInfo::exists(rest.constFirst()) || QFileInfo(rest.constFirst()).isSymLink()))
        return fail(Failed, u"«%1» ya existe y no se ha tocado; para reemplazarlo por el archivo del servidor, añada "
                            "--reemplazar (antes se guarda un respaldo de él)"_s.arg(rest.constFirst()));

    std::optional<QSqlDatabase> db = server::connect(connection, u"ludravenique-orden"_s, &why);
    if (!db)
        return fail(Failed, why);
    int status = Ok;
    if (parser.isSet(schemaOption)) {
        const bool state = parser.isSet(stateOption);
        const std::optional<int> version =
            state ? server::upgradeStateSchema(*db, &why) : server::upgradeSchema(*db, &why);
        status = !version ? fail(Failed, why)
                 : state  ? say(stdout,
                                u"El esquema del servidor está en la versión %1, como copia del estado: sus datos "
                                "llegan de las suscripciones a los centros."_s.arg(*version),
                                Ok)
                          : say(stdout, u"El esquema del servidor está en la versión %1."_s.arg(*version), Ok);
    } else if (!server::schemaMatches(*db, &why)) {
        status = fail(Failed, why);
    } else if (parser.isSet(importOption)) {
        // The dates beside the data file go up with it.
        EvaluationDates dates;
        QString canonical;
        if (!DataFile(parser.value(importOption)).canonicalPath(canonical)) {
            datesfile::Read read = datesfile::read(canonical);
            if (!read.notice.isEmpty())
                say(stderr, u"ludravenique: aviso: "_s + read.notice, Ok);
            dates = read.dates;
        }
        server::CallLimit limit; // a server that stops answering ends the command, said so
        limit.watch(*db);
        std::optional<int> stored;
        {
            const server::CallLimit::Call call(limit);
            stored = server::importArchivo(*db, parser.value(archivoOption), *image, &why, &dates);
        }
        if (limit.expired())
            why = server::CallLimit::expiredText();
        status =
            stored
                ? say(stdout,
                      u"%1 evaluaciones subidas al archivo «%2»."_s.arg(*stored).arg(parser.value(archivoOption)), Ok)
                : fail(Failed, why);
    } else {
        EvaluationDates dates;
        server::CallLimit limit;
        limit.watch(*db);
        std::optional<QByteArray> bytes;
        {
            const server::CallLimit::Call call(limit);
            bytes = server::downloadArchivo(*db, parser.value(downloadOption), &why, &dates);
        }
        if (limit.expired())
            why = server::CallLimit::expiredText();
        status = bytes && writeDataFile(rest.constFirst(), *bytes, parser.isSet(replaceOption), &why)
                     ? Ok
                     : fail(Failed, why);
        // The dates beside it, where there are any (or an older dates file there to replace).
        QString canonical;
        if (status == Ok && !DataFile(rest.constFirst()).canonicalPath(canonical) &&
            (!dates.isEmpty() || QFileInfo::exists(datesfile::pathFor(canonical))))
            if (const auto error = datesfile::write(canonical, dates, true))
                status = fail(Failed, error->message());
    }
    db->close();
    *db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"ludravenique-orden"_s);
    return status;
}
