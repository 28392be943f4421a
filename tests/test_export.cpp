// All evaluations in a workbook or a CSV file: read back as a spreadsheet sees them.
#include "core/datafile.h"
#include "reports/csvwriter.h"
#include "reports/evaluationexport.h"
#include "reports/evaluationtable.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Record 1 complete with accents, record 3 with a letter for a score, record 5
// only blanks (empty: no row), record 7 the child of record 1 again, the rest
// never filled.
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
    // José again, written another way, and a year later.
    table->at(7) = jose;
    table->at(7).setText(Registro::Nombre, QStringLiteral("JOSE PEREZ  MUÑOZ"));
    table->at(7).setText(Registro::Edad, QStringLiteral("8"));
    table->at(7).setText(Registro::Fecha, QStringLiteral("1/2/19")); // the same day
    table->at(7).setText(Registro::Talla, QStringLiteral("1,25"));   // a comma where the locale writes a point
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(DataFile::image(*table)), DataFile::kImageSize);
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

    // LibreOffice opens the workbook: one row a non-empty record, the fields, the
    // results and the reason; a key for each child; the children counted by
    // institution and level on a second sheet.
    void workbookReadsBackInASpreadsheet()
    {
        const QString book = dir_->filePath(QStringLiteral("evaluaciones.xlsx"));
        QCOMPARE(exportEvaluations({data_}, book, QLocale(QLocale::Spanish, QLocale::Mexico)), std::nullopt);

        // Every sheet, as shown (dates as formatted).
        const QString out = dir_->filePath(QStringLiteral("leido"));
        QProcess soffice;
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + dir_->filePath(QStringLiteral("perfil")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
                       QStringLiteral("--outdir"), out, book});
        QVERIFY(soffice.waitForFinished(120000));
        const auto rowsOf = [&](const QString &sheet) {
            QFile csv(out + QStringLiteral("/evaluaciones-") + sheet + QStringLiteral(".csv"));
            if (!csv.open(QIODevice::ReadOnly))
                return QStringList();
            const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The observation's line break stays inside its cell: join physical lines into rows.
            QStringList rows;
            for (const QString &line : lines) {
                if (!rows.isEmpty() && rows.constLast().count(QLatin1Char('"')) % 2 == 1)
                    rows.last() += QLatin1Char('\n') + line;
                else
                    rows << line;
            }
            return rows;
        };
        const QStringList rows = rowsOf(QStringLiteral("Evaluaciones"));
        QVERIFY2(rows.size() == 4, qPrintable(QString::fromLocal8Bit(soffice.readAllStandardError())));
        const QStringList header = splitCsv(rows.at(0).trimmed(), QLatin1Char(','));
        const QStringList jose = splitCsv(rows.at(1).trimmed(), QLatin1Char(','));
        const QStringList ana = splitCsv(rows.at(2).trimmed(), QLatin1Char(','));
        const QStringList again = splitCsv(rows.at(3).trimmed(), QLatin1Char(','));
        const auto at = [&header](const QStringList &row, const char *column) {
            return row.value(header.indexOf(QString::fromUtf8(column)));
        };
        QCOMPARE(header.size(), 3 + 43 + 2 + 9 + 6 + 8 + 1);
        QCOMPARE(at(jose, "Registro"), QStringLiteral("1"));
        QCOMPARE(at(jose, "Nombre"), QStringLiteral("José Pérez Muñoz"));
        QCOMPARE(at(jose, "Institución"), QStringLiteral("Escuela Núñez"));
        QCOMPARE(at(jose, "Talla"), QStringLiteral("1.2")); // a number, shown as the spreadsheet shows numbers
        QCOMPARE(at(jose, "Fecha de nacimiento"), QStringLiteral("01/02/2019"));
        QCOMPARE(at(jose, "PATEAR · CON PIERNA IZQUIERDA"), QStringLiteral("1"));
        QCOMPARE(at(jose, "PARADO · SOBRE PIE DERECHO"), QStringLiteral("1"));
        QCOMPARE(at(jose, "GATEO"), QStringLiteral("5"));
        QCOMPARE(at(jose, "PIES"), QStringLiteral("13"));
        QCOMPARE(at(jose, "Nivel PIES"), QStringLiteral("I"));
        QCOMPARE(at(jose, "Estado brazo izquierdo"), QStringLiteral("funcional"));
        QCOMPARE(at(jose, "Por qué no hay resultados"), QString());
        QCOMPARE(at(ana, "Registro"), QStringLiteral("3"));
        QCOMPARE(at(ana, "Nombre"), QStringLiteral("Ana \"La\" Gómez; Ávila"));
        QCOMPARE(at(ana, "MARCHA · LATERAL IZQUIERDO"), QStringLiteral("x"));
        QCOMPARE(at(ana, "PARADO"), QStringLiteral("0"));
        QCOMPARE(at(ana, "MARCHA"), QString()); // processing stopped there
        QCOMPARE(at(ana, "BRAZOS"), QString());
        QCOMPARE(at(ana, "Por qué no hay resultados"), QStringLiteral("MARCHA · LATERAL IZQUIERDO: no es un número"));
        // The same child, written another way, has the same key; another child has another.
        QCOMPARE(at(jose, "Niño"), QStringLiteral("1"));
        QCOMPARE(at(ana, "Niño"), QStringLiteral("2"));
        QCOMPARE(at(again, "Niño"), QStringLiteral("1"));
        QCOMPARE(at(again, "Edad"), QStringLiteral("8"));
        QCOMPARE(at(again, "Talla"), QStringLiteral("1.25"));
        QCOMPARE(at(again, "Fecha de nacimiento"), QStringLiteral("01/02/2019"));

        // Two children, each once by their latest evaluation: José at level I, Ana without results.
        const QStringList counts = rowsOf(QStringLiteral("Resumen por nivel"));
        QCOMPARE(counts.size(), 1 + 2 + 1);
        const QStringList columns = splitCsv(counts.at(0).trimmed(), QLatin1Char(','));
        QCOMPARE(columns.value(0), QStringLiteral("Institución"));
        const auto count = [&](int row, const char *column) {
            return splitCsv(counts.at(row).trimmed(), QLatin1Char(','))
                .value(columns.indexOf(QString::fromUtf8(column)));
        };
        QCOMPARE(count(1, "Institución"), QStringLiteral("(sin institución)"));
        QCOMPARE(count(1, "BRAZOS sin nivel"), QStringLiteral("1"));
        QCOMPARE(count(2, "Institución"), QStringLiteral("Escuela Núñez"));
        QCOMPARE(count(2, "Niños"), QStringLiteral("1"));
        QCOMPARE(count(2, "PIES nivel I"), QStringLiteral("1"));
        QCOMPARE(count(2, "PIES nivel II"), QStringLiteral("0"));
        QCOMPARE(count(3, "Institución"), QStringLiteral("Total"));
        QCOMPARE(count(3, "Niños"), QStringLiteral("2"));
    }

    // Several archivos in one workbook, given in any order: each row names its
    // archivo, in the order of their names; a child of both counts once in the
    // summary, by its evaluation in the archivo whose name comes last.
    void severalArchivosInOneWorkbook()
    {
        auto older = std::make_unique<Registros>();
        auto newer = std::make_unique<Registros>();
        for (Registros *table : {older.get(), newer.get()}) {
            Registro &luis = table->at(table == older.get() ? 4 : 2);
            luis.setText(Registro::Nombre, QStringLiteral("Luis Vega"));
            luis.setText(Registro::Fecha, QStringLiteral("03/04/2018"));
            luis.setText(Registro::Institucion,
                         table == older.get() ? QStringLiteral("Escuela Vieja") : QStringLiteral("Escuela Nueva"));
        }
        older->at(9).setText(Registro::Nombre, QStringLiteral("Rosa Díaz"));
        const QString book = dir_->filePath(QStringLiteral("archivos.xlsx"));
        const QString csv = dir_->filePath(QStringLiteral("archivos.csv"));
        const QLocale mx(QLocale::Spanish, QLocale::Mexico);
        for (const QString &output : {book, csv})
            QCOMPARE(exportRecords(
                         {{QStringLiteral("2025-2026 B"), newer.get()}, {QStringLiteral("2024-2025 A"), older.get()}},
                         output, mx),
                     std::nullopt);
        QFile text(csv);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(text.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 3);
        const QStringList header = splitCsv(lines.at(0), QLatin1Char(','));
        const auto at = [&](int line, const char *column) {
            return splitCsv(lines.at(line), QLatin1Char(',')).value(header.indexOf(QString::fromUtf8(column)));
        };
        QCOMPARE(at(1, "Archivo"), QStringLiteral("2024-2025 A"));
        QCOMPARE(at(1, "Registro"), QStringLiteral("4"));
        QCOMPARE(at(2, "Archivo"), QStringLiteral("2024-2025 A"));
        QCOMPARE(at(2, "Registro"), QStringLiteral("9"));
        QCOMPARE(at(3, "Archivo"), QStringLiteral("2025-2026 B"));
        QCOMPARE(at(3, "Registro"), QStringLiteral("2"));
        QCOMPARE(at(3, "Niño"), at(1, "Niño"));

        const QString out = dir_->filePath(QStringLiteral("leido"));
        QProcess soffice;
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + dir_->filePath(QStringLiteral("perfil")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
                       QStringLiteral("--outdir"), out, book});
        QVERIFY(soffice.waitForFinished(120000));
        QFile summary(out + QStringLiteral("/archivos-Resumen por nivel.csv"));
        QVERIFY2(summary.open(QIODevice::ReadOnly), qPrintable(QString::fromLocal8Bit(soffice.readAllStandardError())));
        const QString counted = QString::fromUtf8(summary.readAll());
        // Luis once, at the school of his latest evaluation; Rosa; and the total of two.
        QVERIFY2(counted.contains(QStringLiteral("Escuela Nueva,1,")) && !counted.contains(QStringLiteral("Vieja")) &&
                     counted.contains(QStringLiteral("Total,2,")),
                 qPrintable(counted));
    }

    // The state's summary: children by centre and institution, each counted
    // once under the centre of their latest evaluation, each centre with its
    // total and all of them with theirs.
    void stateSummarySumsByCentre()
    {
        const auto child = [](Registros &table, int slot, const QString &name, const QString &school) {
            table.at(slot).setText(Registro::Nombre, name);
            table.at(slot).setText(Registro::Fecha, QStringLiteral("03/04/2018"));
            table.at(slot).setText(Registro::Institucion, school);
        };
        auto a = std::make_unique<Registros>();
        auto b = std::make_unique<Registros>();
        child(*a, 1, QStringLiteral("Luis Vega"), QStringLiteral("Escuela 1"));
        child(*a, 2, QStringLiteral("Rosa Díaz"), QStringLiteral("Escuela 1"));
        child(*a, 3, QStringLiteral("Eva Ruiz"), QStringLiteral("Escuela 2"));
        child(*b, 7, QStringLiteral("LUIS  VEGA"), QStringLiteral("Escuela 9")); // moved, evaluated there later
        EvaluationDates datesA;
        EvaluationDates datesB;
        datesA.set(1, QDate(2026, 3, 1), a->at(1));
        datesB.set(7, QDate(2026, 10, 1), b->at(7));
        EvaluationTable table = evaluationTable();
        // In the order of the archivos' names, the later centre's first.
        appendRecords(table, QStringLiteral("Grupo 1 — USAER 7"), *b, QLocale::c(), &datesB, QStringLiteral("USAER 7"));
        appendRecords(table, QStringLiteral("Grupo 2 — CAM 1"), *a, QLocale::c(), &datesA, QStringLiteral("CAM 1"));
        const EvaluationTable::Sheet sheet = childrenByLevel(table);
        QCOMPARE(sheet.header.mid(0, 3),
                 (QStringList{QStringLiteral("Centro"), QStringLiteral("Institución"), QStringLiteral("Niños")}));
        QStringList rows;
        for (const auto &row : sheet.rows)
            rows << QStringLiteral("%1/%2/%3")
                        .arg(std::get<QString>(row.at(0)), std::get<QString>(row.at(1)),
                             QString::number(std::get<double>(row.at(2))));
        QCOMPARE(rows, (QStringList{QStringLiteral("CAM 1/Escuela 1/1"), QStringLiteral("CAM 1/Escuela 2/1"),
                                    QStringLiteral("CAM 1/Total del centro/2"), QStringLiteral("USAER 7/Escuela 9/1"),
                                    QStringLiteral("USAER 7/Total del centro/1"), QStringLiteral("/Total/3")}));
        // Without centres (a centre's own server, data files) the sheet is as it always was.
        EvaluationTable plain = evaluationTable();
        appendRecords(plain, QStringLiteral("Grupo 2"), *a, QLocale::c(), &datesA);
        QCOMPARE(childrenByLevel(plain).header.first(), QStringLiteral("Institución"));
    }

    // A data file named twice, under two of its names: its evaluations once, and a word about it.
    void aFileGivenTwiceIsExportedOnce()
    {
        const QString csv = dir_->filePath(QStringLiteral("dos.csv"));
        const QString other = dir_->filePath(QStringLiteral("./sub/../ludravenique.dat"));
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sub")));
        QStringList warnings;
        QCOMPARE(exportEvaluations({data_, other}, csv, QLocale(QLocale::Spanish, QLocale::Mexico), &warnings),
                 std::nullopt);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("\r\n"), 4 + 2); // header, three records, a break inside two of them
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.constFirst().contains(QStringLiteral("una sola vez")), qPrintable(warnings.constFirst()));
    }

    // In the file itself: numbers are number cells, texts are strings, the header frozen and filtered.
    void workbookCellsAndHeader()
    {
        const QString book = dir_->filePath(QStringLiteral("evaluaciones.xlsx"));
        QCOMPARE(exportEvaluations({data_}, book), std::nullopt);
        const QString xml = sheetXml(book);
        QVERIFY(xml.contains(QStringLiteral("state=\"frozen\"")));
        QVERIFY(xml.contains(QStringLiteral("<autoFilter ref=\"A1:BT4\"/>")));
        QVERIFY(xml.contains(QStringLiteral("<c r=\"B2\"><v>1</v></c>")));                 // record number
        QVERIFY(xml.contains(QStringLiteral("<c r=\"C2\"><v>1</v></c>")));                 // the child's key
        QVERIFY(xml.contains(QRegularExpression(QStringLiteral("<c r=\"D2\" t=\"s\">")))); // name
        QVERIFY(xml.contains(QStringLiteral("<c r=\"E2\"><v>7</v></c>")));                 // age, a number
        QVERIFY(xml.contains(QStringLiteral("<c r=\"G2\"><v>1.2</v></c>")));               // height
        QVERIFY(
            xml.contains(QRegularExpression(QStringLiteral("<c r=\"I2\" s=\"\\d+\"><v>43497</v></c>")))); // 01/02/2019
        QVERIFY(xml.contains(QStringLiteral("<c r=\"AG3\" t=\"s\">")));                                   // item 21 "x"
        QVERIFY(xml.contains(QStringLiteral("<c r=\"AF3\"><v>0</v></c>")));                               // item 20 0
        // The name column is as wide as the longest name, not the default.
        QVERIFY(xml.contains(QStringLiteral("<col min=\"4\" max=\"4\" width=\"24.")));
    }

    void csvFollowsTheRegionalFormat_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("thousands"); // 1234.5, as a spreadsheet reads it back as a number
        QTest::newRow("es_MX decimal point")
            << QLocale(QLocale::Spanish, QLocale::Mexico) << QChar(u',') << QStringLiteral("1234.5");
        QTest::newRow("es_ES decimal comma")
            << QLocale(QLocale::Spanish, QLocale::Spain) << QChar(u';') << QStringLiteral("1234,5");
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
                                QStringLiteral("Niño") + sep + QStringLiteral("Nombre") + sep));
        // Quotes doubled; a field holding the separator, a quote or a line break quoted.
        QVERIFY(text.contains(sep + QStringLiteral("\"Ana \"\"La\"\" Gómez; Ávila\"") + sep));
        QVERIFY(text.contains(sep + QStringLiteral("\"Camina con ayuda\r\nusa andadera\"") + sep));
        QVERIFY(text.contains(sep + QStringLiteral("José Pérez Muñoz") + sep));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 4 + 2); // four lines, a break inside two fields

        // No thousands separator: in a CSV cell it would split the number or turn it into text.
        QFETCH(QString, thousands);
        EvaluationTable big;
        big.header = QStringList{QStringLiteral("n")};
        big.rows.push_back({EvaluationTable::Cell(1234.5)});
        QCOMPARE(QString::fromUtf8(csvText(big, locale).mid(3)),
                 QStringLiteral("n\r\n") + thousands + QStringLiteral("\r\n"));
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
        row("after a blank", QStringLiteral(" =1+1"), QStringLiteral("' =1+1"));
        row("after two blanks", QStringLiteral("  @SUM(1)"), QStringLiteral("'  @SUM(1)"));
        row("after a no-break space", QStringLiteral("\u00a0=4+4"), QStringLiteral("'\u00a0=4+4"));
        row("after a line feed", QStringLiteral("\n=2+2"), QStringLiteral("'\n=2+2"));
        row("pipe", QStringLiteral("|cmd"), QStringLiteral("'|cmd"));
        row("number after a blank", QStringLiteral(" -3"), QStringLiteral(" -3"));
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
        const auto at = [&](const char *column) { return row.value(header.indexOf(QString::fromUtf8(column))); };
        QCOMPARE(at("Nombre"), written);
        QCOMPARE(at("Archivo"), QStringLiteral("'=fuente"));
        QCOMPARE(at("ARRASTRE · CON AYUDA DE PIERNAS"), QStringLiteral("-1"));
    }

    // The workbook writes texts as strings: a formula-looking name is never a formula there.
    void workbookKeepsFormulasAsStrings()
    {
        auto table = std::make_unique<Registros>();
        table->at(1).setText(Registro::Nombre, QStringLiteral("=HYPERLINK(\"http://x.example\")"));
        const QString book = dir_->filePath(QStringLiteral("evaluaciones.xlsx"));
        QCOMPARE(exportRecords(*table, QStringLiteral("+fuente"), book), std::nullopt);
        const QString xml = sheetXml(book);
        QVERIFY(xml.contains(QStringLiteral("<c r=\"D2\" t=\"s\">"))); // the name, after the child's key
        QVERIFY(xml.contains(QStringLiteral("<c r=\"A2\" t=\"s\">")));
        QVERIFY(!xml.contains(QStringLiteral("<f>")));
    }

    // What the output holds is children's data: private when new, the mode it had when replaced.
    void exportModes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("before"); // 0: no file yet
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("planted"); // made in advance by another user
        QTest::newRow("new csv") << QStringLiteral("e.csv") << 0 << 0600 << false;
        QTest::newRow("new workbook") << QStringLiteral("e.xlsx") << 0 << 0600 << false;
        QTest::newRow("csv shared with the group") << QStringLiteral("e.csv") << 0640 << 0640 << false;
        QTest::newRow("private workbook") << QStringLiteral("e.xlsx") << 0600 << 0600 << false;
        QTest::newRow("workbook readable by all") << QStringLiteral("e.xlsx") << 0644 << 0644 << false;
        QTest::newRow("csv planted by another user") << QStringLiteral("e.csv") << 0666 << 0600 << true;
        QTest::newRow("workbook planted by another user") << QStringLiteral("e.xlsx") << 0666 << 0600 << true;
    }

    void exportModes()
    {
        QFETCH(QString, name);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, planted);
        if (planted && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString path = dir_->filePath(name);
        struct stat plantedSt {
        };
        if (before != 0) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(::fchmod(old.handle(), mode_t(before)), 0);
            if (planted) {
                QCOMPARE(::fchown(old.handle(), 65534, 65534), 0);
                QCOMPARE(::fstat(old.handle(), &plantedSt), 0);
            }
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
        if (planted) {
            // A file of its own: the other user's file is no longer under the name, and holds nothing.
            QCOMPARE(st.st_uid, ::geteuid());
            QVERIFY(st.st_ino != plantedSt.st_ino);
        }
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
