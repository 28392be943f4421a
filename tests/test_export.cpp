// All evaluations in a workbook or a CSV file: read back as a spreadsheet sees them.
#include "core/datafile.h"
#include "reports/csvwriter.h"
#include "reports/evaluationexport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace
{

// Record 1 complete with accents, record 3 with a letter for a score, record 5
// only blanks (empty: no row), the rest never filled.
void writeFixture(const QString &path)
{
    auto table = std::make_unique<Registros>();
    Registro &jose = table->at(1);
    const QStringList general = {QStringLiteral("José Pérez Muñoz"),
                                 QStringLiteral("7"),
                                 QStringLiteral("MASCULINO"),
                                 QStringLiteral("1.20"),
                                 QStringLiteral("25"),
                                 QStringLiteral("01/02/2019"),
                                 QStringLiteral("Escuela Núñez"),
                                 QStringLiteral("parálisis"),
                                 QStringLiteral("Camina con ayuda\r\nusa andadera")};
    for (int f = 0; f < general.size(); ++f)
        jose.setText(f, general.at(f));
    for (int item = 1; item <= Registro::kItemCount; ++item)
        jose.setText(Registro::punto(item), QStringLiteral("1"));

    Registro &ana = table->at(3);
    ana.setText(Registro::Nombre, QStringLiteral("Ana \"La\" Gómez; Ávila"));
    for (int item = 1; item <= Registro::kItemCount; ++item)
        ana.setText(Registro::punto(item), item == 21 ? QStringLiteral("x") : QStringLiteral("0"));

    for (int f = 0; f < Registro::kFieldCount; ++f)
        table->at(5).setText(f, QString());
    QVERIFY(!DataFile(path).writeAll(*table));
}

// A CSV line split into fields, quotes undone (what the tests write has no quoted line breaks).
QStringList splitCsv(const QString &line, QChar separator)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// The workbook's one sheet as it is stored inside it.
QString sheetXml(const QString &book)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml")});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        data_ = dir_->filePath(QStringLiteral("ludravenique.dat"));
        writeFixture(data_);
    }
    void cleanup() { dir_.reset(); }

    // LibreOffice opens the workbook: one row a non-empty record, the fields, the results and the reason.
    void workbookReadsBackInASpreadsheet()
    {
        const QString book = dir_->filePath(QStringLiteral("evaluaciones.xlsx"));
        QCOMPARE(exportEvaluations({data_}, book, QLocale(QLocale::Spanish, QLocale::Mexico)), std::nullopt);

        const QString out = dir_->filePath(QStringLiteral("leido"));
        QProcess soffice;
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + dir_->filePath(QStringLiteral("perfil")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), out,
                       book});
        QVERIFY(soffice.waitForFinished(120000));
        QFile csv(out + QStringLiteral("/evaluaciones.csv"));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(QString::fromLocal8Bit(soffice.readAllStandardError())));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        // The observation's line break stays inside its cell: join physical lines into rows.
        QStringList rows;
        for (const QString &line : lines) {
            if (!rows.isEmpty() && rows.constLast().count(QLatin1Char('"')) % 2 == 1)
                rows.last() += QLatin1Char('\n') + line;
            else
                rows << line;
        }
        QCOMPARE(rows.size(), 3); // header, records 1 and 3
        const QStringList header = splitCsv(rows.at(0).trimmed(), QLatin1Char(','));
        const QStringList jose = splitCsv(rows.at(1).trimmed(), QLatin1Char(','));
        const QStringList ana = splitCsv(rows.at(2).trimmed(), QLatin1Char(','));
        const auto at = [&header](const QStringList &row, const char *column) {
            return row.value(header.indexOf(QString::fromLatin1(column)));
        };
        QCOMPARE(header.size(), 2 + 43 + 9 + 6 + 8 + 1);
        QCOMPARE(at(jose, "Registro"), QStringLiteral("1"));
        QCOMPARE(at(jose, "Nombre"), QStringLiteral("José Pérez Muñoz"));
        QCOMPARE(at(jose, "Institucion"), QStringLiteral("Escuela Núñez"));
        QCOMPARE(at(jose, "Punto34"), QStringLiteral("1"));
        QCOMPARE(at(jose, "GATEO"), QStringLiteral("5"));
        QCOMPARE(at(jose, "PIES"), QStringLiteral("13"));
        QCOMPARE(at(jose, "Nivel PIES"), QStringLiteral("I"));
        QCOMPARE(at(jose, "Estado brazo izquierdo"), QStringLiteral("funcional"));
        QCOMPARE(at(jose, "Puntajes sin procesar"), QString());
        QCOMPARE(at(ana, "Registro"), QStringLiteral("3"));
        QCOMPARE(at(ana, "Nombre"), QStringLiteral("Ana \"La\" Gómez; Ávila"));
        QCOMPARE(at(ana, "Punto21"), QStringLiteral("x"));
        QCOMPARE(at(ana, "PARADO"), QStringLiteral("0"));
        QCOMPARE(at(ana, "MARCHA"), QString()); // processing stopped there
        QCOMPARE(at(ana, "BRAZOS"), QString());
        QCOMPARE(at(ana, "Puntajes sin procesar"), QStringLiteral("MARCHA · LATERAL IZQUIERDO: no es un número"));
    }

    // In the file itself: numbers are number cells, texts are strings, the header frozen and filtered.
    void workbookCellsAndHeader()
    {
        const QString book = dir_->filePath(QStringLiteral("evaluaciones.xlsx"));
        QCOMPARE(exportEvaluations({data_}, book), std::nullopt);
        const QString xml = sheetXml(book);
        QVERIFY(xml.contains(QStringLiteral("state=\"frozen\"")));
        QVERIFY(xml.contains(QStringLiteral("<autoFilter ref=\"A1:BQ3\"/>")));
        QVERIFY(xml.contains(QStringLiteral("<c r=\"B2\"><v>1</v></c>")));                 // record number
        QVERIFY(xml.contains(QRegularExpression(QStringLiteral("<c r=\"C2\" t=\"s\">")))); // name
        QVERIFY(xml.contains(QStringLiteral("<c r=\"AF3\" t=\"s\">")));                    // Punto21 "x"
        QVERIFY(xml.contains(QStringLiteral("<c r=\"AE3\"><v>0</v></c>")));                // Punto20 0
        // The name column is as wide as the longest name, not the default.
        QVERIFY(xml.contains(QStringLiteral("<col min=\"3\" max=\"3\" width=\"24.")));
    }

    void csvFollowsTheRegionalFormat_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QChar>("separator");
        QTest::newRow("es_MX decimal point") << QLocale(QLocale::Spanish, QLocale::Mexico) << QChar(u',');
        QTest::newRow("es_ES decimal comma") << QLocale(QLocale::Spanish, QLocale::Spain) << QChar(u';');
    }

    void csvFollowsTheRegionalFormat()
    {
        QFETCH(QLocale, locale);
        QFETCH(QChar, separator);
        const QString path = dir_->filePath(QStringLiteral("evaluaciones.CSV"));
        QCOMPARE(exportEvaluations({data_}, path, locale), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        const QString sep(separator);
        QVERIFY(text.startsWith(QStringLiteral("Archivo") + sep + QStringLiteral("Registro") + sep +
                                QStringLiteral("Nombre") + sep));
        // Quotes doubled; a field holding the separator, a quote or a line break quoted.
        QVERIFY(text.contains(sep + QStringLiteral("\"Ana \"\"La\"\" Gómez; Ávila\"") + sep));
        QVERIFY(text.contains(sep + QStringLiteral("\"Camina con ayuda\r\nusa andadera\"") + sep));
        QVERIFY(text.contains(sep + QStringLiteral("José Pérez Muñoz") + sep));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 3 + 1); // three lines, one break inside a field
    }

    // Texts a spreadsheet would run are kept as typed behind an apostrophe; numbers stay numbers.
    void csvKeepsFormulasAsText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        const auto row = [](const char *name, const QString &typed, const QString &written) {
            QTest::newRow(name) << typed << written;
        };
        const QString link = QStringLiteral("=HYPERLINK(\"http://x.io\",\"v\")");
        row("equals", link, QLatin1Char('\'') + link);
        row("plus", QStringLiteral("+cmd|' /C calc'!A0"), QStringLiteral("'+cmd|' /C calc'!A0"));
        row("minus", QStringLiteral("-2+3"), QStringLiteral("'-2+3"));
        row("at", QStringLiteral("@SUM(A1:A9)"), QStringLiteral("'@SUM(A1:A9)"));
        row("tab", QStringLiteral("\t=1+1"), QStringLiteral("'\t=1+1"));
        row("carriage return", QStringLiteral("\r=1+1"), QStringLiteral("'\r=1+1"));
        row("negative number", QStringLiteral("-3"), QStringLiteral("-3"));
        row("signed decimal", QStringLiteral("+1.5"), QStringLiteral("+1.5"));
        row("formula later on", QStringLiteral("Ana =1+1"), QStringLiteral("Ana =1+1"));
    }

    void csvKeepsFormulasAsText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        auto table = std::make_unique<Registros>();
        table->at(1).setText(Registro::Nombre, typed);
        table->at(1).setText(Registro::punto(1), QStringLiteral("-1")); // a number typed as a score
        const QString path = dir_->filePath(QStringLiteral("evaluaciones.csv"));
        QCOMPARE(exportRecords(*table, QStringLiteral("=fuente"), path, QLocale(QLocale::Spanish, QLocale::Mexico)),
                 std::nullopt);

        const QString text = QString::fromUtf8(readAll(path).mid(3));
        const qsizetype firstLine = text.indexOf(QStringLiteral("\r\n"));
        const QStringList header = splitCsv(text.left(firstLine), QLatin1Char(','));
        const QStringList row = splitCsv(text.mid(firstLine + 2).chopped(2), QLatin1Char(','));
        QCOMPARE(row.size(), header.size());
        const auto at = [&](const char *column) { return row.value(header.indexOf(QString::fromLatin1(column))); };
        QCOMPARE(at("Nombre"), written);
        QCOMPARE(at("Archivo"), QStringLiteral("'=fuente"));
        QCOMPARE(at("Punto1"), QStringLiteral("-1"));
    }

    // The workbook writes texts as strings: a formula-looking name is never a formula there.
    void workbookKeepsFormulasAsStrings()
    {
        auto table = std::make_unique<Registros>();
        table->at(1).setText(Registro::Nombre, QStringLiteral("=HYPERLINK(\"http://x.example\")"));
        const QString book = dir_->filePath(QStringLiteral("evaluaciones.xlsx"));
        QCOMPARE(exportRecords(*table, QStringLiteral("+fuente"), book), std::nullopt);
        const QString xml = sheetXml(book);
        QVERIFY(xml.contains(QStringLiteral("<c r=\"C2\" t=\"s\">")));
        QVERIFY(xml.contains(QStringLiteral("<c r=\"A2\" t=\"s\">")));
        QVERIFY(!xml.contains(QStringLiteral("<f>")));
    }

    // What the output holds is children's data: private when new, the mode it had when replaced.
    void exportModes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("before"); // 0: no file yet
        QTest::addColumn<int>("after");
        QTest::newRow("new csv") << QStringLiteral("e.csv") << 0 << 0600;
        QTest::newRow("new workbook") << QStringLiteral("e.xlsx") << 0 << 0600;
        QTest::newRow("csv shared with the group") << QStringLiteral("e.csv") << 0640 << 0640;
        QTest::newRow("private workbook") << QStringLiteral("e.xlsx") << 0600 << 0600;
        QTest::newRow("workbook readable by all") << QStringLiteral("e.xlsx") << 0644 << 0644;
    }

    void exportModes()
    {
        QFETCH(QString, name);
        QFETCH(int, before);
        QFETCH(int, after);
        const QString path = dir_->filePath(name);
        if (before != 0) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(::fchmod(old.handle(), mode_t(before)), 0);
        }
        const mode_t mask = ::umask(022); // what a new file would get from the system
        const auto error = exportEvaluations({data_}, path);
        ::umask(mask);
        QCOMPARE(error, std::nullopt);
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), after);
        QVERIFY(st.st_size > 0);
    }

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString data_;
};

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
