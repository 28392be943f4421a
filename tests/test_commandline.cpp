// The program as a command: its answers, its exit status, and data files that stay as they were.
#include "core/datafile.h"
#include "core/trastornos.h"
#include "pageink.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Records 1 (complete, accents) and 3 (a letter for a score); record 2 never filled.
void writeFixture(const QString &path)
{
    auto table = std::make_unique<Registros>();
    table->at(1).setText(Registro::Nombre, QStringLiteral("José Pérez Muñoz"));
    table->at(3).setText(Registro::Nombre, QStringLiteral("Ana Gómez"));
    for (int item = 1; item <= Registro::kItemCount; ++item) {
        table->at(1).setText(Registro::punto(item), QStringLiteral("1"));
        // Item 21 of record 3 is the one score that does not convert. Other tests look for that
        // number in the messages, and for MARCHA, the test it belongs to.
        table->at(3).setText(Registro::punto(item), item == 21 ? QStringLiteral("x") : QStringLiteral("1"));
    }
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(DataFile::image(*table)), DataFile::kImageSize);
    // Closed before the time is set, since a late flush of buffered bytes would give the file the
    // present time again. setFileTime works only on an open file, so it is opened once more, this
    // time without truncating it.
    out.close();
    // An old time, so that any write would show.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
}

// What one run gave. The status stays at -1 when the program crashed or did not finish, a value
// the tables do not use for an exit status.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Runs a program in the given folder and fills result. An empty return means that it finished; any
// other text says that it did not, and result then still has its status of -1. Callers check the
// return first, as the outputs mean nothing otherwise.
QString run(const QString &folder, const QStringList &arguments, Run &result,
            const QString &program = QStringLiteral(LUDRAVENIQUE_BINARY), const QString &locale = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // No screen of any kind, and no platform chosen: the program must pick its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // LC_ALL outranks LANG, but LANGUAGE can still decide the language of translated messages, so
    // it is removed. Without a locale argument the settings of the test's own environment pass
    // through.
    if (!locale.isEmpty()) {
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
    }
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // Also false when the program cannot be started, so a missing binary ends here too. The limit
    // of a minute turns a program that hangs into a failed test.
    if (!p.waitForFinished(60000))
        return QStringLiteral("did not finish");
    result.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Read as UTF-8 whatever locale the program ran in, so the tests hold it to that encoding
    // under C as well.
    result.out = QString::fromUtf8(p.readAllStandardOutput());
    result.err = QString::fromUtf8(p.readAllStandardError());
    return {};
}

QString tool(const QString &program, const QStringList &arguments)
{
    // Nothing is checked here: a tool that is missing gives an empty string, and a test that looks
    // for text in it fails.
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What a folder holds: names, sizes and times of its files.
QStringList listing(const QString &folder)
{
    // Hidden entries are included so that a lock or a leftover temporary file shows, and the order
    // by name makes two listings comparable. A folder counts with its own time, which moves when
    // something is created in it. Contents are not looked at, so a change that kept size and time
    // would not show here.
    QStringList entries;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.fileName())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    return entries;
}

struct stat lstatOf(const QString &path)
{
    // Zeroed first, and the return value of lstat is ignored: for a path that does not exist the
    // mode stays 0, which matches none of the permissions the tests expect. A symbolic link would
    // be described itself, not its target.
    struct stat st {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// Runs the built program as a child process in a folder made afresh for each test, and judges it
// by its exit status, its outputs and what the folder holds afterwards. In the tables 0 is
// success, 1 a job that could not be done, 2 a command line that is refused as such, and 3 a job
// done in which some record had no results. A listing taken before a run is compared after it, so
// nothing else may write into the folder in between.
class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir settings_; // the user's settings, naming no server

private Q_SLOTS:
    // What an export to CSV looks like, copied over a data file: lines of cells.
    static QByteArray csvCopy(qsizetype size)
    {
        // With a parameter and a return value, this slot is not run by Qt Test as a test. Lines
        // are added until the size is reached, then left cuts the text to exactly that many bytes,
        // if need be inside a line. The byte E9 is an é in Latin-1 and not valid UTF-8 in this
        // place.
        QByteArray text = "Archivo;Registro;Nombre;Edad;Sexo;Talla;Peso\r\n";
        for (int n = 1; text.size() < size; ++n)
            text += "ludravenique.dat;" + QByteArray::number(n) + ";Ana P\xE9rez;7;F;120;25\r\n";
        return text.left(size);
    }

    void initTestCase()
    {
        // Done once, before the first init. The children get this environment through run, so
        // neither a server named in the tester's shell nor one in their settings can turn a job
        // away from the data files of the folder.
        qunsetenv("LUDRAVENIQUE_SERVIDOR");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings_.path()));
    }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        data_ = dir_->filePath(QStringLiteral("ludravenique.dat"));
        writeFixture(data_);
        // Besides a plain folder there are two whose names end like output files. These pass the
        // check of the ending and so reach the check for a folder: carpeta.xlsx is refused with
        // status 1, where a wrong ending gives 2.
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("carpeta")));
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("carpeta.xlsx")));
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("carpeta.pdf")));
        // A plain opening of a named pipe for reading waits until somebody writes to it. The
        // program has to notice what it is instead of waiting, or the run would last until the
        // limit in run.
        QCOMPARE(::mkfifo(QFile::encodeName(dir_->filePath(QStringLiteral("tubo.dat"))).constData(), 0644), 0);
        // Files that plainly are no data file, by their first bytes or their length.
        const std::pair<const char *, QByteArray> others[] = {
            {"hoja.pdf", QByteArrayLiteral("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj")},
            {"libro.xlsx", QByteArrayLiteral("PK\x03\x04\x14\0\x06\0[Content_Types].xml")},
            {"viejo.xls", QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0")},
            {"foto.png", QByteArrayLiteral("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR")},
            {"foto.jpg", QByteArrayLiteral("\xFF\xD8\xFF\xE0\0\x10JFIF")},
            {"corto.dat", QByteArray(3 * 233 + 100, 'A')},
            {"copia.dat", csvCopy(4714)},
            {"marcado.dat", QByteArrayLiteral("\xEF\xBB\xBFNombre;Edad\r\nAna;7\r\n")},
        };
        // QByteArrayLiteral takes its length from the literal, so the zero bytes inside the
        // samples are written too. corto.dat is three records of 233 bytes and 100 bytes of a
        // fourth, 799 in all.
        for (const auto &[name, bytes] : others) {
            QFile file(dir_->filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
    }
    // Destroying the QTemporaryDir removes the folder with what it holds, so a test does not find
    // the output of the one before.
    void cleanup() { dir_.reset(); }

    void badInputIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The messages have accents and angle quotes, hence fromUtf8. Each is a fragment that the
        // error line must contain, not the whole line.
        const auto row = [](const char *name, QStringList args, int status, const char *message) {
            QTest::newRow(name) << args << status << QString::fromUtf8(message);
        };
        row("unknown option", {QStringLiteral("--exportr"), QStringLiteral("a.xlsx")}, 2,
            "opción desconocida «--exportr»");
        row("unknown short option", {QStringLiteral("-x")}, 2, "opción desconocida «-x»");
        row("Qt option without its value", {QStringLiteral("-platform")}, 2, "opción desconocida «-platform»");
        row("option without value", {QStringLiteral("--hoja")}, 2, "a la opción «--hoja» le falta su valor");
        row("stray argument", {QStringLiteral("a.xlsx")}, 2, "argumento inesperado «a.xlsx»");
        row("both jobs",
            {QStringLiteral("--exportar"), QStringLiteral("a.xlsx"), QStringLiteral("--hoja"), QStringLiteral("1")}, 2,
            "no las dos a la vez");
        row("record 0", {QStringLiteral("--hoja"), QStringLiteral("0"), QStringLiteral("a.pdf")}, 2,
            "«0» no es un número de registro");
        // One past the last record, as 0 in the row above is one before the first. Both are faults
        // of the command line and give 2, while a valid number whose record is empty gives 1.
        row("record 1001", {QStringLiteral("--hoja"), QStringLiteral("1001"), QStringLiteral("a.pdf")}, 2,
            "«1001» no es un número de registro");
        row("record not a number", {QStringLiteral("--hoja"), QStringLiteral("uno"), QStringLiteral("a.pdf")}, 2,
            "«uno» no es un número de registro");
        row("empty record", {QStringLiteral("--hoja"), QStringLiteral("2"), QStringLiteral("a.pdf")}, 1,
            "el registro 2 de «ludravenique.dat» está vacío");
        row("sheet without output", {QStringLiteral("--hoja"), QStringLiteral("1")}, 2, "falta el archivo PDF");
        row("sheet not a pdf", {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("ludravenique.dat")}, 2,
            "debe terminar en .pdf");
        row("sheet into a folder", {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("carpeta.pdf")}, 1,
            "es una carpeta; escriba el nombre de un archivo");
        row("all sheets into a file",
            {QStringLiteral("--hoja"), QStringLiteral("todas"), QStringLiteral("ludravenique.dat")}, 1,
            "«ludravenique.dat» no es una carpeta");
        row("missing data file",
            {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("a.pdf"), QStringLiteral("otro.dat")}, 1,
            "No existe el archivo de datos «otro.dat»");
        row("data file is a folder",
            {QStringLiteral("--exportar"), QStringLiteral("a.xlsx"), QStringLiteral("carpeta")}, 1,
            "«carpeta» es una carpeta, no un archivo de datos");
        row("data file not regular",
            {QStringLiteral("--exportar"), QStringLiteral("a.xlsx"), QStringLiteral("tubo.dat")}, 1,
            "«tubo.dat» no es un archivo de datos común");
        row("export into a folder", {QStringLiteral("--exportar"), QStringLiteral("carpeta.xlsx")}, 1,
            "es una carpeta; escriba el nombre de un archivo");
        row("export into a missing folder", {QStringLiteral("--exportar"), QStringLiteral("no/hay/a.xlsx")}, 1,
            "no existe");
        row("export of another kind", {QStringLiteral("--exportar"), QStringLiteral("a.ods")}, 2,
            "debe terminar en .xlsx o en .csv");
        row("version with more", {QStringLiteral("--version"), QStringLiteral("extra")}, 2, "--version va sola");
        row("help with a job", {QStringLiteral("--help"), QStringLiteral("--hoja"), QStringLiteral("1")}, 2,
            "--help va sola");
        row("sheet into a missing folder",
            {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("no/hay/a.pdf")}, 1, "no existe");
        row("all sheets under a file",
            {QStringLiteral("--hoja"), QStringLiteral("todas"), QStringLiteral("ludravenique.dat/hojas")}, 1,
            "no se pudo crear la carpeta «ludravenique.dat/hojas»: una parte de la ruta que debería ser una carpeta "
            "es un archivo.");
        // An archivo of the server instead of data files: nothing of the folder is read or written.
        const QString nowhere = QStringLiteral("postgresql://127.0.0.1:1/ludravenique?connect_timeout=3");
        // The server is given but not which archivo to read, a fault of the command line: status
        // 2, where a server that cannot be reached gives 1.
        row("server without archivo",
            {QStringLiteral("--exportar"), QStringLiteral("a.xlsx"), QStringLiteral("--servidor"), nowhere}, 2,
            "diga también qué archivo leer: --archivo NOMBRE");
        row("archivo without server",
            {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("a.pdf"), QStringLiteral("--archivo"),
             QStringLiteral("CAM 3")},
            2, "y no hay servidor");
        row("archivo and a data file",
            {QStringLiteral("--exportar"), QStringLiteral("a.xlsx"), QStringLiteral("ludravenique.dat"),
             QStringLiteral("--servidor"), nowhere, QStringLiteral("--archivo"), QStringLiteral("CAM 3")},
            2, "sobra «ludravenique.dat»");
        // Nothing is expected to listen at that address, and its time limit of three seconds keeps
        // the attempt well below the minute that run allows.
        row("export from an unreachable server",
            {QStringLiteral("--exportar"), QStringLiteral("a.xlsx"), QStringLiteral("--servidor"), nowhere,
             QStringLiteral("--archivo"), QStringLiteral("CAM 3")},
            1, "con el servidor");
        // The same failure with each value joined to its option by an equals sign, so that both
        // ways of writing them are tried.
        row("sheet from an unreachable server",
            {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("a.pdf"),
             QStringLiteral("--servidor=") + nowhere, QStringLiteral("--archivo=CAM 3")},
            1, "con el servidor");
        // The arguments depend on the job: an export takes the output and then the data file,
        // while --hoja takes todas, a folder and then the data file. Neither x.csv nor hojas
        // exists yet, so an output made before the refusal would show in the listing.
        const auto notData = [](const char *name, const char *option, const char *file, const char *looks) {
            const QString which = QString::fromLatin1(option);
            const QStringList args =
                which == QLatin1String("--exportar")
                    ? QStringList{which, QStringLiteral("x.csv"), QString::fromLatin1(file)}
                    : QStringList{which, QStringLiteral("todas"), QStringLiteral("hojas"), QString::fromLatin1(file)};
            QTest::newRow(name) << args << 1
                                << QStringLiteral("«%1» no es un archivo de datos del programa: %2")
                                       .arg(QString::fromLatin1(file), QString::fromUtf8(looks));
        };
        notData("export of a PDF", "--exportar", "hoja.pdf", "parece un documento PDF.");
        notData("sheets of a PDF", "--hoja", "hoja.pdf", "parece un documento PDF.");
        notData("export of a workbook", "--exportar", "libro.xlsx", "parece un archivo ZIP (o un libro .xlsx");
        notData("export of an old workbook", "--exportar", "viejo.xls", "parece un documento de Office antiguo");
        notData("sheets of a PNG picture", "--hoja", "foto.png", "parece una imagen PNG.");
        notData("export of a JPEG picture", "--exportar", "foto.jpg", "parece una imagen JPEG.");
        notData("export of a CSV copied over a data file", "--exportar", "copia.dat",
                "parece un texto con líneas (como un CSV)");
        notData("sheets of a CSV copied over a data file", "--hoja", "copia.dat",
                "parece un texto con líneas (como un CSV)");
        notData("export of a text with the UTF-8 mark", "--exportar", "marcado.dat",
                "parece un texto (empieza con la marca de UTF-8");
        row("one sheet of a PDF",
            {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("x.pdf"), QStringLiteral("hoja.pdf")}, 1,
            "«hoja.pdf» no es un archivo de datos del programa: parece un documento PDF.");
    }

    void badInputIsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The listing compares names, sizes and times only, so the bytes of the data file are kept
        // as well.
        const QByteArray bytes = [this] {
            QFile f(data_);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QStringList before = listing(dir_->path());

        Run result;
        QCOMPARE(run(dir_->path(), arguments, result), QString());
        QCOMPARE(result.status, status);
        QVERIFY2(result.err.startsWith(QStringLiteral("ludravenique: ")), qPrintable(result.err));
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // One line break, and it is the last character: the refusal is a single line, with no
        // second message and no library's warning beside it.
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        QVERIFY(result.err.endsWith(QLatin1Char('\n')));
        // Nothing written, created, locked or touched.
        QCOMPARE(listing(dir_->path()), before);
        QFile f(data_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    // The old program's files may end inside a record: read as ever, with a word, never locked out.
    void lastRecordCutShortIsReadWithAWord()
    {
        const QStringList before = listing(dir_->path());
        Run result;
        QCOMPARE(run(dir_->path(),
                     {QStringLiteral("--exportar"), QStringLiteral("corto.csv"), QStringLiteral("corto.dat")}, result),
                 QString());
        // A record cut short is worth a notice on standard error, yet the status stays 0: it does
        // not count as a failure, nor as the 3 that stands for missing results.
        QCOMPARE(result.status, 0);
        QVERIFY2(result.err.startsWith(QStringLiteral("ludravenique: aviso: El último registro del archivo de datos")),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("799 bytes")), qPrintable(result.err));
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        QFile csv(dir_->filePath(QStringLiteral("corto.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), 1 + 4); // the header, three whole records and the one cut short
        const QStringList after = listing(dir_->path());
        // One more entry than before, while the loop below finds each old one with its size and
        // time, so the export is the only difference.
        QCOMPARE(after.size(), before.size() + 1); // the export alone; the data file untouched
        for (const QString &entry : before)
            QVERIFY2(after.contains(entry), qPrintable(entry));
    }

    // A file size limit reached mid-write: one line that says so, and nothing under the name.
    void fullDiskLeavesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("cause");
        // The libraries that write the workbook and the PDF do not tell a size limit from a full disk.
        QTest::newRow("workbook") << QStringList{QStringLiteral("--exportar"), QStringLiteral("todo.xlsx")}
                                  << QStringLiteral("lleno");
        QTest::newRow("csv") << QStringList{QStringLiteral("--exportar"), QStringLiteral("todo.csv")}
                             << QStringLiteral("supera el tamaño máximo");
        QTest::newRow("sheet") << QStringList{QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("uno.pdf")}
                               << QStringLiteral("lleno");
    }
    void fullDiskLeavesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, cause);
        const QStringList before = listing(dir_->path());
        // The limit makes writes fail instead of ending the program (the ignored signal is inherited).
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        Run result;
        // prlimit sets a limit of 1000 bytes for a file and then runs the program in its own
        // place, so the status and the outputs are the program's. The data file is larger, but it
        // is only read, and the limit concerns writing.
        const QString started = run(
            dir_->path(), QStringList{QStringLiteral("--fsize=1000"), QStringLiteral(LUDRAVENIQUE_BINARY)} + arguments,
            result, QStringLiteral("prlimit"));
        // Restored before the first comparison, because a failing QCOMPARE returns at once and
        // would leave the signal ignored for the tests that follow.
        std::signal(SIGXFSZ, previous);
        QCOMPARE(started, QString());
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("ludravenique: No se pudo guardar «")), qPrintable(result.err));
        QVERIFY2(result.err.contains(cause), qPrintable(result.err));
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        // The same listing as at the start, so neither a half-written output nor a temporary file
        // under another name has been left behind.
        QCOMPARE(listing(dir_->path()), before);
    }

    // Causes the system would give in English, or as "Unknown error", in the program's Spanish in any locale.
    void causesInSpanish_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cause");
        // Outputs with this prefix land on the small disk that the test mounts there. The row
        // without it writes into the test's folder itself, whose permissions are then taken away.
        const QString full = QStringLiteral("lleno/");
        const auto rows = [&](const char *problem, const QString &output, const QString &cause) {
            for (const char *locale : {"C", "es_ES.UTF-8"}) {
                const QStringList args = output.endsWith(QStringLiteral(".pdf"))
                                             ? QStringList{QStringLiteral("--hoja"), QStringLiteral("1"), output}
                                             : QStringList{QStringLiteral("--exportar"), output};
                QTest::addRow("%s %s %s", problem, qPrintable(output.section(QLatin1Char('.'), -1)), locale)
                    << QString::fromLatin1(problem) << args << QString::fromLatin1(locale) << cause;
            }
        };
        rows("full disk", full + QStringLiteral("todo.csv"), QStringLiteral("el disco está lleno"));
        rows("full disk", full + QStringLiteral("todo.xlsx"), QStringLiteral("¿está lleno el disco?"));
        rows("full disk", full + QStringLiteral("uno.pdf"), QStringLiteral("el disco está lleno"));
        rows("no permission", QStringLiteral("todo.csv"),
             QStringLiteral("este usuario no tiene permiso para usar el archivo o su carpeta"));
    }
    void causesInSpanish()
    {
        QFETCH(QString, problem);
        QFETCH(QStringList, arguments);
        QFETCH(QString, locale);
        QFETCH(QString, cause);
        if (::geteuid() != 0)
            QSKIP("needs root: a small disk of its own, and a user to run as");
        QString program = QStringLiteral(LUDRAVENIQUE_BINARY);
        QString mountPoint;
        // Holds mountPoint by reference, so it acts on what the variable contains when the
        // function ends, be it by a failed check or a skip. That is before cleanup, which could
        // not remove the folder while a disk is still mounted in it.
        const auto unmount = qScopeGuard([&mountPoint] {
            if (!mountPoint.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {mountPoint});
        });
        if (problem == QLatin1String("full disk")) {
            // A disk of 64 KiB of its own, filled to the last block.
            const QString point = dir_->filePath(QStringLiteral("lleno"));
            QVERIFY(QDir().mkpath(point));
            if (QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                   QStringLiteral("size=64k"), QStringLiteral("tmpfs"), point}) != 0)
                QSKIP("this machine lets no tmpfs be mounted");
            // Set only once the mount has succeeded, so that the guard does not try to unmount a
            // plain folder.
            mountPoint = point;
            QFile filler(point + QStringLiteral("/relleno"));
            // Unbuffered, so that each write goes to the disk at once and a full disk shows in its
            // return value. With a buffer, a write could seem to succeed although there was no
            // room left.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'r');
            // Goes on until a write stores nothing. With blocks of 4096 bytes, 64 KiB has room for
            // 16 at the most.
            while (filler.write(block) > 0) {
            }
        } else {
            // A folder this user may read but not write in.
            QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadOther | QFile::ExeOther));
            // A QTemporaryDir is made for its owner alone, so others are given the right to read
            // and enter the folder above, and to read the data file here. Otherwise the run would
            // fail at reading the data and not at saving the output, which is the failure wanted.
            QVERIFY(QFile::setPermissions(data_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
            // A copy that user can reach wherever the build is.
            const QString reachable = dir_->filePath(QStringLiteral("ludravenique"));
            QVERIFY(QFile::copy(program, reachable));
            program = reachable;
            if (QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
                QSKIP("runuser is missing");
            // The two hyphens end runuser's own options, so that those after them go to the
            // program. The list is built while program still names the copy; the assignment below
            // then replaces it.
            arguments =
                QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + arguments;
            program = QStringLiteral("runuser");
        }
        Run result;
        QCOMPARE(run(dir_->path(), arguments, result, program, locale), QString());
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("ludravenique: No se pudo guardar «")), qPrintable(result.err));
        QVERIFY2(result.err.contains(cause), qPrintable(result.err));
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
    }

    // Scores that do not convert are said record by record: their bytes escaped, the first few shown, the rest counted.
    void remarksAreEscapedAndBounded()
    {
        auto table = std::make_unique<Registros>();
        // Each score is an escape character and a bracket, which a terminal could take as the
        // start of a command. Thirty such records are more than the twenty remarks shown, so the
        // cut is reached.
        for (int n = 1; n <= 30; ++n) {
            table->at(n).setText(Registro::Nombre, QStringLiteral("Niño %1").arg(n));
            table->at(n).setText(Registro::punto(1), QStringLiteral("\x1b]"));
        }
        const QString garbage = dir_->filePath(QStringLiteral("basura.dat"));
        QFile out(garbage);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(DataFile::image(*table)), DataFile::kImageSize);
        out.close();

        Run result;
        QCOMPARE(run(dir_->path(),
                     {QStringLiteral("--hoja"), QStringLiteral("todas"), QStringLiteral("hojas"), garbage}, result),
                 QString());
        // All thirty sheets are still made, and 3 tells this from a run in which the records had
        // results.
        QCOMPARE(result.status, 3);
        QCOMPARE(QDir(dir_->filePath(QStringLiteral("hojas"))).entryList(QDir::Files).size(), 30);
        const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Twenty remarks, one line for the 30 - 20 = 10 left out and one to sum up make 22. Index
        // 20 is therefore the line that counts those left out. The summing up is cut in the same
        // way: it names records up to 20 and counts the other 10.
        QCOMPARE(lines.size(), 20 + 1 + 1); // a remark a record, those not shown counted, the summing up
        QVERIFY2(lines.first().startsWith(QStringLiteral("ludravenique: registro 1: los puntajes no se pueden "
                                                         "convertir (ítem 1): El puntaje «\\x1b]» de la prueba "
                                                         "ARRASTRE")),
                 qPrintable(lines.first()));
        QCOMPARE(lines.at(20), QStringLiteral("ludravenique: y 10 avisos más, que no se muestran."));
        QVERIFY2(lines.last().startsWith(QStringLiteral("ludravenique: 30 de 30 hojas sin resultados: las de los "
                                                        "registros 1, 2, 3")) &&
                     lines.last().contains(QStringLiteral(", 20, y 10 más,")),
                 qPrintable(lines.last()));
        // The escape character is in the category Other_Control, so it may not get through raw in
        // any of the lines. The line breaks are of that category too and are let pass by name.
        for (const QChar c : result.err)
            QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control, qPrintable(result.err));
    }

    // What the jobs read through: the file as it is, no reservation, and every save refused; a missing file is no file
    // to read.
    void readOnlyEvaluationsNeverWrite()
    {
        const QStringList before = listing(dir_->path());
        Trastornos trastornos{DataFile(data_)};
        const auto trastornosRecords = std::make_unique<Registros>();
        // Set before open, because opening is when a reservation would be made.
        trastornos.setReadOnly(true);
        // open, saveOne and saveAll give an error or nothing. A negated check therefore means
        // success, and the plain checks on the two saves below mean that they were refused.
        QVERIFY(!trastornos.open(*trastornosRecords));
        QCOMPARE(trastornosRecords->at(1).text(Registro::Nombre).trimmed(), QStringLiteral("José Pérez Muñoz"));
        // Changes the table in memory, so that there is something a save would write. The equal
        // listing then shows that neither save reached the file.
        trastornosRecords->at(2).setText(Registro::Nombre, QStringLiteral("Nadie"));
        QVERIFY(trastornos.saveOne(2, trastornosRecords->at(2)));
        QVERIFY(trastornos.saveAll(*trastornosRecords));
        QCOMPARE(listing(dir_->path()), before); // no lock file, no change

        Trastornos absent{DataFile(dir_->filePath(QStringLiteral("no-existe.dat")))};
        const auto absentRecords = std::make_unique<Registros>();
        absent.setReadOnly(true);
        // The missing file comes back as an error in the result, and trying to open it must not
        // create it either, which the last check looks for on the disk.
        const auto missing = absent.open(*absentRecords);
        QVERIFY(missing.has_value());
        QVERIFY2(missing->message.contains(QStringLiteral("No existe")), qPrintable(missing->message));
        QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("no-existe.dat"))));
    }

    void helpAndVersion()
    {
        // Both answers belong on standard output with status 0, unlike the refusals, which go to
        // standard error.
        Run help;
        QCOMPARE(run(dir_->path(), {QStringLiteral("--help")}, help), QString());
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Uso:")));
        QVERIFY(help.out.contains(QStringLiteral("--hoja todas CARPETA")));
        Run version;
        QCOMPARE(run(dir_->path(), {QStringLiteral("--version")}, version), QString());
        QCOMPARE(version.status, 0);
        QVERIFY(version.out.startsWith(QStringLiteral("Ludravenique ")));
        QCOMPARE(version.err, QString());
    }

    // --informe: one child, every child in a folder or in one file; a record
    // without results said so and ended with 3; nothing written beside the data file.
    void progressReports_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        // With todas it is 2, for records 1 and 3, since record 2 is empty. Record 3 has a score
        // that does not convert, so a run that includes it ends with 3.
        QTest::addColumn<int>("files"); // PDFs in the output folder, or pages of the output file
        QTest::addColumn<QString>("says");
        QTest::newRow("one child") << QStringList{u"1"_s, u"uno.pdf"_s} << 0 << u"uno.pdf"_s << 1
                                   << u"José Pérez Muñoz"_s;
        QTest::newRow("without results") << QStringList{u"3"_s, u"ana.pdf"_s} << 3 << u"ana.pdf"_s << 1
                                         << u"Sin resultados"_s;
        // The slash says that a folder is meant, and the folder is made. A name without one is
        // accepted when it is an existing folder or ends in .pdf; grupo, further down, is neither
        // and gives 2.
        QTest::newRow("a folder") << QStringList{u"todas"_s, u"informes/"_s} << 3 << u"informes"_s << 2 << QString();
        QTest::newRow("a folder already there")
            << QStringList{u"todas"_s, u"carpeta"_s} << 3 << u"carpeta"_s << 2 << QString();
        QTest::newRow("one file") << QStringList{u"todas"_s, u"grupo.pdf"_s} << 3 << u"grupo.pdf"_s << 2
                                  << u"Ana Gómez"_s;
        QTest::newRow("neither") << QStringList{u"todas"_s, u"grupo"_s} << 2 << QString() << 0 << QString();
        QTest::newRow("an empty record") << QStringList{u"2"_s, u"dos.pdf"_s} << 1 << QString() << 0 << QString();
    }
    void progressReports()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(int, files);
        QFETCH(QString, says);
        const QStringList before = listing(dir_->path());
        Run result;
        QCOMPARE(run(dir_->path(), QStringList{u"--informe"_s} + arguments, result), QString());
        QCOMPARE(result.status, status);
        if (status == 3)
            QVERIFY2(result.err.contains(u"registro 3"_s), qPrintable(result.err));
        QStringList after = listing(dir_->path());
        // An entry is name, size and time with spaces between. The space added after output keeps
        // the exception to that one name: carpeta may change its time, but carpeta.pdf and
        // carpeta.xlsx may not.
        for (const QString &entry : before)
            QVERIFY2(after.contains(entry) || (!output.isEmpty() && entry.startsWith(output + u' ')),
                     qPrintable(entry)); // a folder written into changes its time
        QVERIFY(!QFileInfo::exists(data_ + u".fechas"_s));
        // The refused runs end here. The old entries were all found above, so an equal count means
        // that nothing was added.
        if (output.isEmpty()) {
            QCOMPARE(after.size(), before.size());
            return;
        }
        const QFileInfo out(dir_->filePath(output));
        if (out.isDir()) {
            const QStringList pdfs = QDir(out.filePath()).entryList({u"*.pdf"_s}, QDir::Files);
            QCOMPARE(pdfs.size(), files);
            // In a file name the accents and the ñ become plain letters and the spaces hyphens.
            QVERIFY(pdfs.contains(u"informe-Jose-Perez-Munoz.pdf"_s));
            return;
        }
        const QString info = tool(u"pdfinfo"_s, {out.filePath()});
        // The line break in the pattern ends the number, so that 1 page is not found in 12.
        QVERIFY2(info.contains(QRegularExpression(u"Pages:\\s+%1\\n"_s.arg(files))), qPrintable(info));
        const QString text = tool(u"pdftotext"_s, {out.filePath(), u"-"_s});
        QVERIFY(text.contains(u"Informe de avance"_s));
        QVERIFY2(text.contains(says), qPrintable(text));
    }

    // Three pages on Letter, landscape; the name is text; no command, no record number.
    void oneSheetIsAThreePagePdf()
    {
        const QStringList before = listing(dir_->path());
        Run result;
        QCOMPARE(run(dir_->path(), {QStringLiteral("--hoja"), QStringLiteral("1"), QStringLiteral("uno.pdf")}, result),
                 QString());
        QCOMPARE(result.status, 0);
        QCOMPARE(result.err, QString());
        // The PDF and nothing else; the data file as it was.
        QStringList after = listing(dir_->path());
        QCOMPARE(after.size(), before.size() + 1);
        for (const QString &entry : before)
            QVERIFY2(after.contains(entry), qPrintable(entry));

        const QString pdf = dir_->filePath(QStringLiteral("uno.pdf"));
        const QString info = tool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
        // Letter paper on its side: 11 x 72 = 792 points wide and 8.5 x 72 = 612 high.
        QVERIFY2(info.contains(QStringLiteral("792 x 612 pts (letter)")), qPrintable(info));
        const QString text = tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("José Pérez Muñoz")));
        QVERIFY(text.contains(QStringLiteral("FACTORES DE EVALUACION")));
        QVERIFY(text.contains(QStringLiteral("NIVEL Y PORCENTAJE DE CAPACIDAD RESIDUAL")));
        QVERIFY(text.contains(QStringLiteral("GRAFICA ANATOMICA")));
        for (const char *caption : {"IMPRIMIR", "Guardar Registro", "Procesar datos", "Ver Grafica", "REGISTRO N"})
            QVERIFY2(!text.contains(QString::fromUtf8(caption), Qt::CaseSensitive), caption);
        // Centred and fitted, as the window's «Guardar PDF» lays it out (the
        // factors' page: the chart's frame has no line on its right to measure by).
        QString why;
        // Measured on page 1 of the finished PDF. The helper puts its reason into why, which
        // becomes the message of a failure.
        QVERIFY2(fixtures::centredAndFitted(fixtures::pageInk(pdf, 1), &why), qPrintable(why));
    }

    // One file per non-empty record, named after it. A record whose scores do
    // not convert says why on its sheet, in place of the chart and the figure,
    // and the run ends with its own status naming the record and the item.
    void allSheetsAndTheExportLeaveTheDataAlone()
    {
        const QStringList before = listing(dir_->path());
        Run sheets;
        QCOMPARE(
            run(dir_->path(), {QStringLiteral("--hoja"), QStringLiteral("todas"), QStringLiteral("hojas")}, sheets),
            QString());
        QCOMPARE(sheets.status, 3);
        // Four digits make the files sort in the order of the records. Number 2 is not there
        // because that record is empty. Hidden files are listed too, so a leftover temporary file
        // would break the comparison.
        QCOMPARE(QDir(dir_->filePath(QStringLiteral("hojas"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("registro-0001-Jose-Perez-Munoz.pdf"),
                              QStringLiteral("registro-0003-Ana-Gomez.pdf")}));
        // One line for the remark on record 3 and one for the summing up; record 1 gives none.
        QCOMPARE(sheets.err.count(QLatin1Char('\n')), 2);
        QVERIFY2(sheets.err.contains(QStringLiteral("registro 3: los puntajes no se pueden convertir (ítem 21): "
                                                    "El puntaje «x» de la prueba MARCHA")),
                 qPrintable(sheets.err));
        QVERIFY(sheets.err.contains(QStringLiteral("1 de 2 hojas sin resultados: la del registro 3")));
        // The buttons of the window do not exist at a command line, so the messages must not send
        // the user to them. Case is ignored, so that the start of a sentence counts too.
        for (const char *button : {"pulse", "Procesar datos", "Ver Grafica"})
            QVERIFY2(!sheets.err.contains(QString::fromUtf8(button), Qt::CaseInsensitive), button);
        // This sheet has two pages where one with results has three: a single page with the reason
        // stands in for the chart and the figure.
        const QString failed = dir_->filePath(QStringLiteral("hojas/registro-0003-Ana-Gomez.pdf"));
        QVERIFY(
            tool(QStringLiteral("pdfinfo"), {failed}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
        // The option -f 2 starts at the second page, so the text of the first can neither satisfy
        // nor upset these checks.
        const QString why =
            tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), failed, QStringLiteral("-")});
        QVERIFY2(why.contains(QStringLiteral("SIN RESULTADOS")) && why.contains(QStringLiteral("ítem 21")),
                 qPrintable(why));
        for (const char *chart : {"NIVEL Y PORCENTAJE", "GRAFICA ANATOMICA", "FUNCIONAL"})
            QVERIFY2(!why.contains(QString::fromUtf8(chart)), chart);
        // Their names carry the children's: folder and files private to their owner.
        QCOMPARE(lstatOf(dir_->filePath(QStringLiteral("hojas"))).st_mode & 07777, mode_t(0700));
        // st_mode also holds the file type, which the mask drops; it keeps the permissions and the
        // three special bits. 0600 lets the owner read and write and gives others nothing, as 0700
        // does for the folder, which its owner must also be able to enter.
        QCOMPARE(lstatOf(dir_->filePath(QStringLiteral("hojas/registro-0003-Ana-Gomez.pdf"))).st_mode & 07777,
                 mode_t(0600));

        // The same records are exported with status 0 and without a word, although record 3 has a
        // letter for a score: only the sheets report it.
        Run book;
        QCOMPARE(run(dir_->path(), {QStringLiteral("--exportar"), QStringLiteral("todo.xlsx")}, book), QString());
        QCOMPARE(book.status, 0);
        QCOMPARE(book.err, QString());
        QVERIFY(QFileInfo(dir_->filePath(QStringLiteral("todo.xlsx"))).size() > 0);

        // The data file's name, size and time as before, and no lock or other file beside it.
        QStringList after = listing(dir_->path());
        after.removeIf([](const QString &e) {
            return e.startsWith(QStringLiteral("hojas ")) || e.startsWith(QStringLiteral("todo.xlsx "));
        });
        QCOMPARE(after, before);
    }

private:
    // Made in init and destroyed in cleanup, so it is null between tests.
    std::unique_ptr<QTemporaryDir> dir_;
    // Full path of the data file in dir_. A run need not name it: the program then finds
    // ludravenique.dat in its working folder, which run sets to dir_.
    QString data_;
};

// A QCoreApplication is enough, as the drawing is done in the child processes, so the tests
// themselves need no screen.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
