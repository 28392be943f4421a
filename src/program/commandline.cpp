#include "program/commandline.h"

#include "core/errnotext.h"
#include "core/evaluationhistory.h"
#include "core/evaluationsearch.h"
#include "core/evaluationsummary.h"
#include "core/filestorage.h"
#include "core/module.h"
#include "core/serversetting.h"
#include "kit/designfonts.h"
#include "kit/designwidgets.h"
#include "kit/formbuilder.h"
#include "kit/shell.h"
#include "printing/progressreport.h"
#include "printing/sheetpdf.h"
#include "program/program.h"
#include "program/serverstart.h"
#include "reports/evaluationexport.h"
#include "reports/evaluationtable.h"
#include "server/servercommand.h"
#include "windows/frmentrada.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

const QString kProgram = QStringLiteral("ludravenique");
const QString kDefaultDataFile = QStringLiteral("ludravenique.dat");

enum Status { Ok = 0, Failed = 1, BadUsage = 2, WithoutResults = 3 };

void say(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Messages made for a window have line breaks; on a terminal they are one
// line. What they quote of a file (a name, a score) may hold any byte: a
// control character is shown as its code, never sent to the terminal.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.simplified();
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                         : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            shown += c;
        }
    }
    return shown;
}

int fail(Status status, const QString &message)
{
    say(stderr, kProgram + QStringLiteral(": ") + oneLine(message) + QLatin1Char('\n'));
    return status;
}

// Qt's own remarks (no runtime folder, a platform without some window feature)
// say nothing about the job and would break the one-line answer; only its
// serious failures get through.
QtMessageHandler qtHandler = nullptr;
void quietQtMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        qtHandler(type, context, message);
}

QString helpText()
{
    return QStringLiteral("Uso:\n"
                          "  ludravenique                                   abre el programa con sus ventanas\n"
                          "  ludravenique --servidor CONEXION [--archivo NOMBRE]\n"
                          "        abre el programa sobre el servidor PostgreSQL del centro; sin --archivo,\n"
                          "        lo pregunta si hay varios\n"
                          "  ludravenique --exportar SALIDA.xlsx [ARCHIVO.dat ...]\n"
                          "        todas las evaluaciones de los archivos de datos en un libro de cálculo\n"
                          "        (SALIDA.csv: en CSV); sin archivos, ludravenique.dat de esta carpeta\n"
                          "  ludravenique --hoja N SALIDA.pdf [ARCHIVO.dat]\n"
                          "        la hoja de evaluación del registro N (1 a 1000) en un PDF de tres\n"
                          "        páginas: los factores, la gráfica de capacidades y la figura del cuerpo\n"
                          "  ludravenique --hoja todas CARPETA [ARCHIVO.dat]\n"
                          "        un PDF por cada registro que no esté vacío, en la carpeta\n"
                          "  ludravenique --informe N SALIDA.pdf [ARCHIVO.dat]\n"
                          "        el informe de avance del niño del registro N: todas sus evaluaciones por\n"
                          "        fecha, con la gráfica de las regiones y los ítems ganados y perdidos\n"
                          "  ludravenique --informe todas CARPETA/ [ARCHIVO.dat]\n"
                          "        un informe en PDF por cada niño, en la carpeta\n"
                          "  ludravenique --informe todas SALIDA.pdf [ARCHIVO.dat]\n"
                          "        los informes de todos los niños en un PDF, cada niño en su página\n"
                          "  ludravenique --exportar SALIDA.xlsx --servidor CONEXION --archivo NOMBRE\n"
                          "  ludravenique --hoja N SALIDA.pdf --servidor CONEXION --archivo NOMBRE\n"
                          "  ludravenique --informe N SALIDA.pdf --servidor CONEXION --archivo NOMBRE\n"
                          "        lo mismo con las evaluaciones del archivo NOMBRE del servidor, que solo\n"
                          "        se leen; --exportar lleva --archivo una o más veces, o\n"
                          "        --todos-los-archivos: los que su usuario puede leer, en un solo libro;\n"
                          "        el informe reúne las del niño en todos los archivos que el usuario\n"
                          "        puede leer\n"
                          "  ludravenique --servidor CONEXION --crear-esquema\n"
                          "        crea o pone al día las tablas del servidor PostgreSQL del centro\n"
                          "  ludravenique --servidor CONEXION --crear-esquema --estado\n"
                          "        lo mismo en el servidor del estado, que copia los de los centros\n"
                          "  ludravenique --servidor CONEXION --importar ARCHIVO.dat --archivo NOMBRE\n"
                          "        sube un archivo de datos al servidor como el archivo NOMBRE\n"
                          "  ludravenique --servidor CONEXION --descargar NOMBRE SALIDA.dat [--reemplazar]\n"
                          "        el archivo NOMBRE del servidor, byte por byte, como archivo de datos; un\n"
                          "        archivo que ya existe solo se reemplaza con --reemplazar, y antes se guarda\n"
                          "        un respaldo de él\n"
                          "        (CONEXION: «service=NOMBRE» o «postgresql://…»; sin --servidor, la de\n"
                          "        LUDRAVENIQUE_SERVIDOR o la de la configuración del usuario)\n"
                          "  ludravenique --help       muestra esta ayuda\n"
                          "  ludravenique --version    muestra la versión\n"
                          "\n"
                          "Salvo con --descargar, los archivos de datos solo se leen: nunca se cambian, se\n"
                          "crean ni se reservan.\n"
                          "En el servidor, la contraseña se toma de ~/.pgpass (con permisos 0600): las\n"
                          "órdenes no la preguntan.\n"
                          "Una hoja cuyos puntajes no se pueden convertir se escribe en dos páginas: los\n"
                          "factores, y en lugar de la gráfica y de la figura, el ítem que lo impide.\n"
                          "Estado de salida: 0 si todo salió bien; 1 si algo falló; 2 si la orden está mal\n"
                          "escrita; 3 si alguna hoja o evaluación de un informe quedó sin resultados porque\n"
                          "sus puntajes no se pueden convertir.\n");
}

// Remarks on single records: a file of garbage would give one for each of its
// thousand records, so only the first few are shown, and how many others there were.
class Remarks
{
public:
    static constexpr int kShown = 20;

    void add(int record, const QString &text)
    {
        if (++count_ <= kShown)
            say(stderr, kProgram + QStringLiteral(": registro %1: ").arg(record) + oneLine(text) + QLatin1Char('\n'));
    }
    // Once the job is over.
    void sayHidden()
    {
        const int hidden = count_ - kShown;
        count_ = std::min(count_, kShown); // said once
        if (hidden > 0)
            say(stderr,
                kProgram + (hidden == 1 ? QStringLiteral(": y 1 aviso más, que no se muestra.\n")
                                        : QStringLiteral(": y %1 avisos más, que no se muestran.\n").arg(hidden)));
    }

private:
    int count_ = 0;
};

Remarks remarks;

// The buttons of the window answer with a message box when something is
// wrong with the scores. The sheet checks the scores before pressing them, so
// none should come; should one come all the same, nobody could answer it here.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        poll_.setInterval(0);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Ok);
        });
    }

    void click(QPushButton *button)
    {
        poll_.start();
        button->click();
        poll_.stop();
    }

private:
    QTimer poll_;
};

// Drops the window's requests to be painted: the sheet draws the window on the
// page itself, and painting a window kept off every screen (letters rasterised
// and all) would only cost the command about a tenth of its time.
class NoScreenPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject * /*watched*/, QEvent *event) override { return event->type() == QEvent::UpdateRequest; }
};

// In the chart's place, why the record has no chart and no body figure: an
// empty chart and an all-blue figure would read as the results of a healthy child.
void showWhyNoResults(frmentrada &window, const scores::ProcessingFailure &failure)
{
    auto *chart = requireDesignChild<DesignSurface>(&window, "Frame3");
    for (QWidget *child : chart->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->hide();
    auto *why = new QLabel(chart);
    why->setObjectName(QStringLiteral("lblSinResultados"));
    why->setText(QStringLiteral("SIN RESULTADOS\n\nLos puntajes de esta evaluación no se pueden convertir: %1\n\n"
                                "Sin los totales no hay gráfica de capacidad residual ni figura del cuerpo. "
                                "Corrija el ítem %2 en la ventana de evaluación y vuelva a escribir la hoja.")
                     .arg(scores::cause(failure),
                          failure.item > 0 ? QString::number(failure.item) : QStringLiteral("que lo causa")));
    why->setFont(FontSpec{DesignFont::SansSerif, 13.5, true}.font());
    why->setWordWrap(true);
    why->setAlignment(Qt::AlignCenter);
    why->setMargin(24);
    // Opaque: the chart's axes are drawn by the frame itself.
    why->setAutoFillBackground(true);
    QPalette white = why->palette();
    white.setColor(QPalette::Window, Qt::white);
    why->setPalette(white);
    why->setGeometry(chart->rect());
    why->show();
    chart->show();
}

// One record's sheet in three pages, each after the button a user would press:
// the factors after "Procesar datos", the chart after "Ver Grafica", the body
// figure after "Grafica Anatomica". A fresh window each time, so that no result
// of another record shows. Scores that do not convert give two pages: the
// factors, and why there are no results; `failure` then tells what failed.
std::optional<QString> writeSheets(EvaluationSession &store, int record, const QString &output,
                                   std::optional<scores::ProcessingFailure> &failure)
{
    Shell shell;
    frmentrada window(shell, store);
    // Drawn at its design size: with no screen there is nothing to fill.
    window.setWindowState(Qt::WindowNoState);
    if (!window.load())
        return QStringLiteral("no se pudo leer el archivo de datos");
    // Laid out as a shown window is, so that the boxes fit their text (no
    // scroll bars in the observations), but never on a screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    NoScreenPaint noPaint;
    window.installEventFilter(&noPaint);
    window.show();
    window.IndiceReg = static_cast<qint16>(record);
    window.Update_Form();
    QCoreApplication::processEvents(); // the boxes lay their new text out
    failure = summarize(store.records().at(record), record).results.failure;

    SheetPdf pdf(output);
    if (failure) {
        if (auto error = pdf.addPage(window.sheetControls()))
            return error;
        showWhyNoResults(window, *failure);
        if (auto error = pdf.addPage(window.sheetControls()))
            return error;
        return pdf.finish();
    }
    BoxAnswerer answerer;
    for (const char *name : {"Command3", "cmdgrafica", "Command1"}) {
        answerer.click(requireDesignChild<QPushButton>(&window, name));
        if (auto error = pdf.addPage(window.sheetControls()))
            return error;
    }
    return pdf.finish();
}

// A record written without results, in a line of the standard error.
void sayWithoutResults(int record, const scores::ProcessingFailure &failure)
{
    const QString item = failure.item > 0 ? QStringLiteral(" (ítem %1)").arg(failure.item) : QString();
    remarks.add(record, QStringLiteral("los puntajes no se pueden convertir%1: %2 La hoja lo dice en lugar de la "
                                       "gráfica y de la figura.")
                            .arg(item, scores::cause(failure)));
}

int endWithoutResults(const QList<int> &records, int written, bool sheets = true)
{
    remarks.sayHidden(); // the records' own lines come before the summing up
    constexpr qsizetype kNamed = 20;
    QStringList numbers;
    for (const int n : records.first(std::min(records.size(), kNamed)))
        numbers << QString::number(n);
    if (records.size() > kNamed)
        numbers << QStringLiteral("y %1 más").arg(records.size() - kNamed);
    const QString which = records.size() == 1 ? QStringLiteral("la del registro %1").arg(numbers.constFirst())
                                              : QStringLiteral("las de los registros %1").arg(numbers.join(u", "));
    if (!sheets)
        return fail(WithoutResults, QStringLiteral("%1 de %2 evaluaciones de los informes sin resultados: %3, cuyos "
                                                   "puntajes no se pueden convertir.")
                                        .arg(records.size())
                                        .arg(written)
                                        .arg(which));
    return fail(WithoutResults, QStringLiteral("%1 de %2 hojas sin resultados: %3, cuyos puntajes no se "
                                               "pueden convertir.")
                                    .arg(records.size())
                                    .arg(written)
                                    .arg(which));
}

// A job has no window to keep answering: it waits for what it asked, in an
// event loop of its own.
std::optional<QString> openReadOnly(EvaluationSession &store)
{
    std::optional<QString> failed;
    QEventLoop loop;
    QObject::connect(&store, &EvaluationSession::opened, &loop, &QEventLoop::quit);
    QObject::connect(&store, &EvaluationSession::openFailed, &loop, [&](const EvaluationSession::Failure &failure) {
        failed = failure.message;
        loop.quit();
    });
    store.open(EvaluationSession::Access::ReadOnly);
    loop.exec();
    if (failed)
        return failed;
    if (const QString notice = store.takeNotice(); !notice.isEmpty())
        say(stderr, kProgram + QStringLiteral(": aviso: ") + oneLine(notice) + QLatin1Char('\n'));
    return std::nullopt;
}

// The workbook library reports its failures on the standard error in its own
// words; the job's one line says the same in Spanish, so they are kept out.
class QuietStandardError
{
public:
    QuietStandardError() : saved_(::dup(STDERR_FILENO))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int saved_;
};

// The archivos of the server that --exportar and --hoja read instead of data files.
struct ServerSource {
    QString connection;
    QStringList archivos;
    bool every = false; // every archivo the user may read
};

// The archivo opened only to read, or why not. The password comes from libpq's own
// places (~/.pgpass): a job asks nobody.
// `readable`, when given, receives every archivo the user may read, and none is opened.
std::unique_ptr<EvaluationSession> openServerArchivo(const QString &connection, const QString &archivo, QString *why,
                                                     QStringList *readable = nullptr)
{
    QString loadFailure;
    const auto *module = loadModule<ServerStoreModule>("servidor", &loadFailure);
    if (!module) {
        *why = serverModuleMissing(loadFailure);
        return nullptr;
    }
    const ServerStoreModule::Reach reach = module->reach(connection, QString());
    if (reach.outcome == ServerStoreModule::Reach::NeedsPassword) {
        *why = QStringLiteral("el servidor pide una contraseña y esta orden no la pregunta: escríbala en ~/.pgpass "
                              "(con permisos 0600)");
        return nullptr;
    }
    if (reach.outcome == ServerStoreModule::Reach::Failed) {
        // The module says it in full, with the cause.
        *why = reach.why.isEmpty() ? QStringLiteral("no se pudo conectar con el servidor del centro.") : reach.why;
        return nullptr;
    }
    if (readable) {
        *readable = reach.archivos;
        if (reach.archivos.isEmpty())
            *why = QStringLiteral("su usuario no puede leer ningún archivo del servidor.");
        return nullptr;
    }
    if (!reach.archivos.contains(archivo)) {
        *why = QStringLiteral("el archivo «%1» no está en el servidor, o su usuario no puede leerlo.").arg(archivo);
        return nullptr;
    }
    std::unique_ptr<ArchivoStorage> storage = module->makeStore(connection, QString());
    storage->setArchivo(archivo);
    auto store = std::make_unique<EvaluationSession>();
    store->use(std::move(storage));
    if (const auto error = openReadOnly(*store)) {
        *why = *error;
        return nullptr;
    }
    return store;
}

int runExport(const QString &output, QStringList dataFiles, const std::optional<ServerSource> &server)
{
    if (server && !dataFiles.isEmpty())
        return fail(BadUsage, QStringLiteral("con --archivo las evaluaciones vienen del servidor: sobra «%1».")
                                  .arg(dataFiles.constFirst()));
    if (dataFiles.isEmpty())
        dataFiles << kDefaultDataFile;
    if (!isExportName(output))
        return fail(BadUsage, QStringLiteral("el archivo de salida «%1» debe terminar en .xlsx o en .csv.")
                                  .arg(QDir::toNativeSeparators(output)));
    std::optional<QString> error;
    QStringList warnings;
    std::vector<std::unique_ptr<EvaluationSession>> stores;
    if (server) {
        QString why;
        QStringList archivos = server->archivos;
        if (server->every && (openServerArchivo(server->connection, {}, &why, &archivos), archivos.isEmpty()))
            return fail(Failed, why);
        archivos.removeDuplicates();
        for (const QString &archivo : std::as_const(archivos)) {
            stores.push_back(openServerArchivo(server->connection, archivo, &why));
            if (!stores.back())
                return fail(Failed, why);
        }
    }
    {
        QuietStandardError quiet;
        if (!server) {
            error = exportEvaluations(dataFiles, output, QLocale(), &warnings);
        } else {
            std::vector<ExportSource> sources;
            for (const auto &store : stores)
                sources.push_back({store->name(), &store->records(), &store->dates()});
            error = exportRecords(std::move(sources), output);
        }
    }
    for (const QString &warning : warnings)
        say(stderr, kProgram + QStringLiteral(": aviso: ") + oneLine(warning) + QLatin1Char('\n'));
    if (error)
        return fail(Failed, *error);
    return Ok;
}

// The sheets' file names carry the children's names: a folder made for them,
// and any missing folder above it, is private to its owner. 0 or an errno.
int makePrivateFolder(const QString &path)
{
    QString made;
    for (const QString &part : QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'))) {
        made += part.isEmpty() ? QString() : QLatin1Char('/') + part;
        if (made.isEmpty())
            continue;
        if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return QFileInfo(made).isDir() ? 0 : ENOTDIR;
}

// The record number a job names ("7"), written as a whole number from 1 to
// 1000 and nothing else; 0 for anything else.
int recordNumber(const QString &which)
{
    bool ok = false;
    const int record = which.toInt(&ok, 10);
    if (!ok || which.trimmed() != which || which.startsWith(QLatin1Char('+')) || record < 1 ||
        record > Registros::kCount)
        return 0;
    return record;
}

// The evaluations a job reads: the server's archivo, or the data file, opened
// only to read; or why not.
std::unique_ptr<EvaluationSession> openToRead(const QString &dataFile, const std::optional<ServerSource> &server,
                                              QString *why)
{
    if (server)
        return openServerArchivo(server->connection, dataFile, why);
    auto store = std::make_unique<EvaluationSession>();
    store->use(std::make_unique<FileStorage>(DataFile(dataFile)));
    if (const auto error = openReadOnly(*store)) {
        *why = *error;
        return nullptr;
    }
    return store;
}

// What --hoja and --informe both refuse: no output, too many arguments, a data
// file beside --archivo, several archivos. The status it failed with, if any.
std::optional<int> refusedPdfArguments(const QStringList &positional, const std::optional<ServerSource> &server,
                                       const QString &what, const QString &option, const QString &oneArchivo)
{
    if (positional.isEmpty())
        return fail(BadUsage, QStringLiteral("falta el archivo PDF (o la carpeta) donde escribir %1.").arg(what));
    if (positional.size() > 2)
        return fail(BadUsage, QStringLiteral("sobra el argumento «%1»; %2 lleva una salida y a lo más un archivo "
                                             "de datos.")
                                  .arg(positional.at(2), option));
    if (server && positional.size() > 1)
        return fail(
            BadUsage,
            QStringLiteral("con --archivo las evaluaciones vienen del servidor: sobra «%1».").arg(positional.at(1)));
    if (server && (server->every || server->archivos.size() > 1))
        return fail(BadUsage, oneArchivo);
    return std::nullopt;
}

int runSheets(const QString &which, const QStringList &positional, const std::optional<ServerSource> &server)
{
    if (const auto refused = refusedPdfArguments(
            positional, server, QStringLiteral("la hoja"), QStringLiteral("--hoja"),
            QStringLiteral("--hoja lee un solo archivo del servidor: dé un solo --archivo NOMBRE.")))
        return *refused;
    const QString output = positional.at(0);
    const QString dataFile = server                  ? server->archivos.constFirst()
                             : positional.size() > 1 ? positional.at(1)
                                                     : kDefaultDataFile;

    const bool all = which == QStringLiteral("todas");
    int record = 0;
    if (!all) {
        record = recordNumber(which);
        if (!record)
            return fail(BadUsage, QStringLiteral("«%1» no es un número de registro: escriba un número del 1 al "
                                                 "1000, o «todas».")
                                      .arg(which));
        if (!output.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            return fail(BadUsage, QStringLiteral("el archivo de salida «%1» debe terminar en .pdf.")
                                      .arg(QDir::toNativeSeparators(output)));
    }

    QString why;
    const std::unique_ptr<EvaluationSession> opened = openToRead(dataFile, server, &why);
    if (!opened)
        return fail(Failed, why);
    EvaluationSession &store = *opened;

    if (!all) {
        if (isEmptyRecord(store.records().at(record)))
            return fail(Failed, QStringLiteral("el registro %1 de «%2» está vacío.")
                                    .arg(record)
                                    .arg(QDir::toNativeSeparators(dataFile)));
        std::optional<scores::ProcessingFailure> failure;
        if (const auto error = writeSheets(store, record, output, failure))
            return fail(Failed, *error);
        if (failure) {
            sayWithoutResults(record, *failure);
            return endWithoutResults({record}, 1);
        }
        return Ok;
    }

    const QFileInfo folder(output);
    if (folder.exists() && !folder.isDir())
        return fail(Failed, QStringLiteral("«%1» no es una carpeta.").arg(QDir::toNativeSeparators(output)));
    if (const int err = folder.exists() ? 0 : makePrivateFolder(output))
        return fail(Failed, QStringLiteral("no se pudo crear la carpeta «%1»: %2.")
                                .arg(QDir::toNativeSeparators(output), errnoText(err)));
    int written = 0;
    QList<int> withoutResults;
    for (int n = 1; n <= Registros::kCount; ++n) {
        const Registro &r = store.records().at(n);
        if (isEmptyRecord(r))
            continue;
        const QString name = suggestedSheetFileName(n, summarize(r, n).field(Registro::Nombre));
        std::optional<scores::ProcessingFailure> failure;
        if (const auto error = writeSheets(store, n, QDir(output).filePath(name), failure))
            return fail(Failed, *error);
        ++written;
        if (failure) {
            sayWithoutResults(n, *failure);
            withoutResults << n;
        }
    }
    if (written == 0)
        return fail(Failed,
                    QStringLiteral("«%1» no tiene ninguna evaluación.").arg(QDir::toNativeSeparators(dataFile)));
    if (!withoutResults.isEmpty())
        return endWithoutResults(withoutResults, written);
    return Ok;
}

// Every evaluation the store lets read, with its date: the archivo's own, then
// (from a server) those of the other archivos the user may read.
std::optional<std::vector<EvaluationSummary>> allEvaluations(EvaluationSession &store, QString *why)
{
    std::vector<EvaluationSummary> all;
    for (int n = 1; n <= Registros::kCount; ++n) {
        const Registro &r = store.records().at(n);
        if (isEmptyRecord(r))
            continue;
        all.push_back(summarize(r, n));
        all.back().evaluated = store.dateOf(n);
    }
    QList<OtherEvaluation> others;
    QEventLoop loop;
    QObject::connect(&store, &EvaluationSession::otherEvaluationsRead, &loop,
                     [&](const QList<OtherEvaluation> &read, const QString &failed) {
                         others = read;
                         *why = failed;
                         loop.quit();
                     });
    store.requestOtherEvaluations();
    loop.exec();
    if (!why->isEmpty())
        return std::nullopt;
    for (const OtherEvaluation &other : std::as_const(others)) {
        all.push_back(summarize(other.record, other.slot));
        all.back().archivo = other.archivo;
        all.back().evaluated = other.evaluated;
    }
    return all;
}

// The evaluations of the child of `chosen`, in the order they were made.
std::vector<EvaluationSummary> childEvaluations(const std::vector<EvaluationSummary> &all,
                                                const EvaluationSummary &chosen, const QString &openArchivo)
{
    auto evaluations = history::evaluationsOf(all, chosen, openArchivo);
    if (evaluations.empty()) // a record without a name: only itself
        evaluations.push_back(chosen);
    return evaluations;
}

void sayReportWithoutResults(const std::vector<EvaluationSummary> &evaluations, QList<int> &withoutResults)
{
    for (const EvaluationSummary &s : evaluations) {
        if (s.complete() || !s.archivo.isEmpty() || withoutResults.contains(s.number))
            continue;
        remarks.add(s.number, QStringLiteral("los puntajes no se pueden convertir: %1 El informe lo dice y no dibuja "
                                             "sus resultados.")
                                  .arg(scores::cause(*s.results.failure)));
        withoutResults << s.number;
    }
}

int runReports(const QString &which, const QStringList &positional, const std::optional<ServerSource> &server)
{
    if (const auto refused = refusedPdfArguments(
            positional, server, QStringLiteral("el informe"), QStringLiteral("--informe"),
            QStringLiteral("--informe abre un solo archivo del servidor (y reúne las evaluaciones del niño en todos "
                           "los que su usuario puede leer): dé un solo --archivo NOMBRE.")))
        return *refused;
    const QString output = positional.at(0);
    const QString dataFile = server                  ? server->archivos.constFirst()
                             : positional.size() > 1 ? positional.at(1)
                                                     : kDefaultDataFile;
    const bool isPdf = output.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    const bool all = which == QStringLiteral("todas");
    const bool toFolder = all && (output.endsWith(QLatin1Char('/')) || QFileInfo(output).isDir());
    int record = 0;
    if (!all) {
        record = recordNumber(which);
        if (!record)
            return fail(BadUsage, QStringLiteral("«%1» no es un número de registro: escriba un número del 1 al "
                                                 "1000, o «todas».")
                                      .arg(which));
    }
    if (!toFolder && !isPdf)
        return fail(BadUsage, all ? QStringLiteral("«%1» debe terminar en .pdf (un solo archivo) o en «/» (una "
                                                   "carpeta con un informe por niño).")
                                        .arg(QDir::toNativeSeparators(output))
                                  : QStringLiteral("el archivo de salida «%1» debe terminar en .pdf.")
                                        .arg(QDir::toNativeSeparators(output)));

    QString why;
    const std::unique_ptr<EvaluationSession> opened = openToRead(dataFile, server, &why);
    if (!opened)
        return fail(Failed, why);
    EvaluationSession &store = *opened;
    const auto evaluations = allEvaluations(store, &why);
    if (!evaluations)
        return fail(Failed, why);
    const QString openArchivo = server ? dataFile : QString();
    QList<int> withoutResults;

    if (!all) {
        if (isEmptyRecord(store.records().at(record)))
            return fail(Failed, QStringLiteral("el registro %1 de «%2» está vacío.")
                                    .arg(record)
                                    .arg(QDir::toNativeSeparators(dataFile)));
        const auto chosen = std::ranges::find_if(
            *evaluations, [record](const EvaluationSummary &s) { return s.archivo.isEmpty() && s.number == record; });
        const auto child = childEvaluations(*evaluations, *chosen, openArchivo);
        if (const auto error = saveProgressReport(child, output))
            return fail(Failed, *error);
        sayReportWithoutResults(child, withoutResults);
        return withoutResults.isEmpty() ? Ok : endWithoutResults(withoutResults, int(child.size()), false);
    }

    // Each child once, in the order of their first record in the archivo open.
    std::vector<std::vector<EvaluationSummary>> children;
    QStringList seen;
    for (const EvaluationSummary &s : *evaluations) {
        if (!s.archivo.isEmpty())
            continue;
        const QString identity = search::childIdentity(s.field(Registro::Nombre), s.field(Registro::Fecha));
        if (!identity.isEmpty() && seen.contains(identity))
            continue;
        seen << identity;
        children.push_back(childEvaluations(*evaluations, s, openArchivo));
    }
    if (children.empty())
        return fail(Failed,
                    QStringLiteral("«%1» no tiene ninguna evaluación.").arg(QDir::toNativeSeparators(dataFile)));
    int counted = 0;
    if (toFolder) {
        const QFileInfo folder(output);
        if (folder.exists() && !folder.isDir())
            return fail(Failed, QStringLiteral("«%1» no es una carpeta.").arg(QDir::toNativeSeparators(output)));
        if (const int err = folder.exists() ? 0 : makePrivateFolder(output))
            return fail(Failed, QStringLiteral("no se pudo crear la carpeta «%1»: %2.")
                                    .arg(QDir::toNativeSeparators(output), errnoText(err)));
        QStringList names;
        for (const auto &child : children) {
            // Two children of one name (a different birth date) get two files.
            QString name = suggestedReportFileName(child.back().field(Registro::Nombre));
            for (int n = 2; names.contains(name, Qt::CaseInsensitive); ++n)
                name = suggestedReportFileName(child.back().field(Registro::Nombre))
                           .replace(QStringLiteral(".pdf"), QStringLiteral("-%1.pdf").arg(n));
            names << name;
            if (const auto error = saveProgressReport(child, QDir(output).filePath(name)))
                return fail(Failed, *error);
            sayReportWithoutResults(child, withoutResults);
            counted += int(child.size());
        }
    } else {
        ProgressReportPdf pdf(output);
        for (const auto &child : children) {
            if (const auto error = pdf.addChild(child))
                return fail(Failed, *error);
            sayReportWithoutResults(child, withoutResults);
            counted += int(child.size());
        }
        if (const auto error = pdf.finish())
            return fail(Failed, *error);
    }
    return withoutResults.isEmpty() ? Ok : endWithoutResults(withoutResults, counted, false);
}

} // namespace

namespace
{

// An option of the server's choice (--servidor, --archivo, one dash or two):
// its name, and whether its value came with it after «=».
std::optional<std::pair<QString, bool>> serverOption(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return std::nullopt;
    QString name = argument.section(QLatin1Char('='), 0, 0);
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    if (name != QStringLiteral("servidor") && name != QStringLiteral("archivo"))
        return std::nullopt;
    return std::pair{name, argument.contains(QLatin1Char('='))};
}

} // namespace

bool hasCommandLineJob(int argc, char *argv[])
{
    // Qt's own options for the windows (-platform xcb, -style Fusion, …) still
    // open the windows as before; anything else is a job, or a mistake to report.
    static const QStringList withValue = {
        QStringLiteral("-platform"),
        QStringLiteral("-platformpluginpath"),
        QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),
        QStringLiteral("-qwindowgeometry"),
        QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"),
        QStringLiteral("-style"),
        QStringLiteral("-stylesheet"),
        QStringLiteral("-display"),
        QStringLiteral("-geometry"),
        QStringLiteral("-session"),
        QStringLiteral("-name"),
        QStringLiteral("-title"),
        QStringLiteral("-screen"),
    };
    static const QStringList alone = {QStringLiteral("-reverse"), QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                      QStringLiteral("-sync"), QStringLiteral("-widgetcount")};
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (withValue.contains(argument) && i + 1 < argc)
            ++i;
        else if (const auto server = serverOption(argument)) {
            if (!server->second && ++i >= argc)
                return true; // the value is missing: the job says so
        } else if (!alone.contains(argument))
            return true;
    }
    return false;
}

ServerArguments serverArguments(int argc, char *argv[])
{
    ServerArguments given;
    for (int i = 1; i < argc; ++i) {
        const auto server = serverOption(QString::fromLocal8Bit(argv[i]));
        if (!server)
            continue;
        const QString value = server->second ? QString::fromLocal8Bit(argv[i]).section(QLatin1Char('='), 1)
                                             : (i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString());
        (server->first == QStringLiteral("servidor") ? given.servidor : given.archivo) = value;
    }
    return given;
}

namespace
{

// The server's own jobs, which only the server module knows; --exportar and
// --hoja read a server's archivo here, through its store.
bool isServerJob(int argc, char *argv[])
{
    static const QStringList options = {QStringLiteral("crear-esquema"), QStringLiteral("importar"),
                                        QStringLiteral("descargar")};
    for (int i = 1; i < argc; ++i) {
        QString argument = QString::fromLocal8Bit(argv[i]).section(QLatin1Char('='), 0, 0);
        while (argument.startsWith(QLatin1Char('-')))
            argument.remove(0, 1);
        if (options.contains(argument))
            return true;
    }
    return false;
}

int runServerJob(int argc, char *argv[])
{
    int qtArgc = 1;
    const QCoreApplication app(qtArgc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString why;
    const auto *job = loadModule<ServerJobModule>("servidor", &why);
    if (!job)
        return fail(Failed, serverModuleMissing(why));
    return job->run(arguments);
}

} // namespace

int runCommandLine(int argc, char *argv[])
{
    if (isServerJob(argc, argv))
        return runServerJob(argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("ayuda")},
                                  QStringLiteral("Muestra la ayuda."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión."));
    const QCommandLineOption exportTo(QStringLiteral("exportar"), QStringLiteral("Exporta las evaluaciones."),
                                      QStringLiteral("SALIDA"));
    const QCommandLineOption sheet(QStringLiteral("hoja"), QStringLiteral("Escribe hojas de evaluación en PDF."),
                                   QStringLiteral("N"));
    const QCommandLineOption servidor(QStringLiteral("servidor"), QStringLiteral("El servidor del centro."),
                                      QStringLiteral("CONEXION"));
    const QCommandLineOption archivo(QStringLiteral("archivo"), QStringLiteral("El archivo del servidor."),
                                     QStringLiteral("NOMBRE"));
    const QCommandLineOption everyArchivo(QStringLiteral("todos-los-archivos"),
                                          QStringLiteral("Todos los archivos del servidor que el usuario puede leer."));
    const QCommandLineOption report(QStringLiteral("informe"), QStringLiteral("Escribe informes de avance en PDF."),
                                    QStringLiteral("N"));
    parser.addOptions({help, version, exportTo, sheet, report, servidor, archivo, everyArchivo});

    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            // Named as it was typed, one dash or two.
            const QString name = parser.unknownOptionNames().constFirst();
            QString typed = QStringLiteral("--") + name;
            for (const QString &argument : arguments.mid(1))
                if (argument.section(QLatin1Char('='), 0, 0).endsWith(QStringLiteral("-") + name) &&
                    argument.startsWith(QLatin1Char('-')))
                    typed = argument.section(QLatin1Char('='), 0, 0);
            return fail(BadUsage, QStringLiteral("opción desconocida «%1»; vea «ludravenique --help».").arg(typed));
        }
        for (const QString &option :
             {QStringLiteral("--exportar"), QStringLiteral("--hoja"), QStringLiteral("--informe"),
              QStringLiteral("--servidor"), QStringLiteral("--archivo")})
            if (arguments.constLast() == option)
                return fail(
                    BadUsage,
                    QStringLiteral("a la opción «%1» le falta su valor; vea «ludravenique --help».").arg(option));
        return fail(BadUsage, QStringLiteral("la orden está mal escrita; vea «ludravenique --help»."));
    }
    // The answer to --help or --version is the whole job: anything more is a mistake to point out.
    if ((parser.isSet(help) || parser.isSet(version)) &&
        (!parser.positionalArguments().isEmpty() || parser.optionNames().size() > 1))
        return fail(BadUsage, QStringLiteral("%1 va sola, sin otros argumentos; vea «ludravenique --help».")
                                  .arg(parser.isSet(help) ? QStringLiteral("--help") : QStringLiteral("--version")));
    if (parser.isSet(help)) {
        say(stdout, helpText());
        return Ok;
    }
    if (parser.isSet(version)) {
        say(stdout, QStringLiteral("Ludravenique %1\n").arg(QStringLiteral(LUDRAVENIQUE_VERSION)));
        return Ok;
    }
    const bool exporting = parser.isSet(exportTo);
    const bool sheets = parser.isSet(sheet);
    const bool reports = parser.isSet(report);
    if (int(exporting) + int(sheets) + int(reports) > 1)
        return fail(BadUsage, reports ? QStringLiteral("use una sola de --exportar, --hoja e --informe a la vez.")
                                      : QStringLiteral("use --exportar o --hoja, no las dos a la vez."));
    // Only --exportar gathers several archivos of the server in one workbook.
    if (parser.values(exportTo).size() > 1 || parser.values(sheet).size() > 1 || parser.values(servidor).size() > 1 ||
        (parser.values(archivo).size() > 1 && !exporting) || parser.values(report).size() > 1)
        return fail(BadUsage, QStringLiteral("cada opción va una sola vez."));
    if (parser.isSet(everyArchivo) && (!exporting || parser.isSet(archivo)))
        return fail(BadUsage, QStringLiteral("--todos-los-archivos va con --exportar y sin --archivo."));
    if (!exporting && !sheets && !reports)
        return fail(BadUsage, QStringLiteral("argumento inesperado «%1»; vea «ludravenique --help».")
                                  .arg(parser.positionalArguments().value(0)));
    // The server's archivo when one is named; the data files otherwise, as
    // always, even with a server in the environment or the settings.
    std::optional<ServerSource> server;
    if (parser.isSet(archivo) || parser.isSet(everyArchivo)) {
        const QString connection = configuredServer(parser.value(servidor));
        if (connection.isEmpty())
            return fail(BadUsage, QStringLiteral("--archivo es un archivo del servidor, y no hay servidor: dé "
                                                 "--servidor CONEXION o LUDRAVENIQUE_SERVIDOR."));
        server = ServerSource{connection, parser.values(archivo), parser.isSet(everyArchivo)};
    } else if (parser.isSet(servidor)) {
        return fail(BadUsage, QStringLiteral("con --servidor, diga también qué archivo leer: --archivo NOMBRE (una "
                                             "o más veces) o, con --exportar, --todos-los-archivos."));
    }

    // Jobs need no screen: unless the user chose a platform, draw off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(quietQtMessages);
    // Qt sees the program's name only: the job's arguments are not Qt's to take.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    setUpProgram();

    if (exporting)
        return runExport(parser.value(exportTo), parser.positionalArguments(), server);
    if (reports) {
        const int status = runReports(parser.value(report), parser.positionalArguments(), server);
        remarks.sayHidden();
        return status;
    }
    const int status = runSheets(parser.value(sheet), parser.positionalArguments(), server);
    remarks.sayHidden();
    return status;
}
