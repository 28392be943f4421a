// When each evaluation was made: kept beside the data file, shown in date order, reported.
#include "core/backups.h"
#include "core/datafile.h"
#include "core/evaluationdates.h"
#include "core/evaluationdatesfile.h"
#include "core/evaluationhistory.h"
#include "core/filestorage.h"
#include "namedrecord.h"
#include "printing/progressreport.h"
#include "reports/evaluationtable.h"
#include "sessionwait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Gives all items the same score, so a test can change a single one afterwards and know that
// nothing else differs.
Registro child(const QString &name, const QString &birth, char score = '1')
{
    Registro r = named(name);
    r.setText(Registro::Fecha, birth);
    for (int item = 1; item <= Registro::kItemCount; ++item)
        r.setText(Registro::punto(item), QString(QLatin1Char(score)));
    return r;
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The tests drive a real FileSession on a real folder, with a clock they set themselves. Most save
// through one session and open a second one to see what reached the disk; the last ones check the
// age, the history, the table and the printed report.
class TestDates : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString data_;
    // The day that the session's clock reports. Changing it moves an already open session to
    // another day.
    QDate today_;

    // Opens the data file for writing on the given day, 10/03/2026 unless told otherwise; many
    // expected dates below are that default.
    std::unique_ptr<FileSession> openStore(QDate day = QDate(2026, 3, 10))
    {
        auto store = std::make_unique<FileSession>(DataFile(data_));
        today_ = day;
        // Reads today_ at each call instead of keeping a copy, which is what lets a test change
        // the day while the session is open.
        store->setClock([this] { return today_; });
        // QVERIFY cannot be used in a function that returns a value, so a failed open ends the
        // whole run here.
        if (const auto failure = openNow(*store, EvaluationSession::Access::ReadWrite))
            qFatal("%s", qPrintable(failure->message));
        return store;
    }

    // Goes the way the program does: edit, store, wait for the end of the save. It says nothing of
    // the outcome, as a save that fails also settles; that is reported by the failed signal.
    void save(EvaluationSession &store, int slot, const Registro &record)
    {
        store.edit(slot, record);
        store.store({slot});
        QVERIFY(settle(store));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir_.isValid());
        data_ = dir_.filePath(QStringLiteral("ludravenique.dat"));
        QFile::remove(data_);
        QFile::remove(data_ + QStringLiteral(".fechas"));
        // The temporary folder is shared by all tests of the class, so it is emptied and made
        // again each time. This also takes away the backups, links and pipes that the two removals
        // above do not name.
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    // The date belongs to the record and not to the child: the same child in records 5 and 2 has
    // two dates, each set when that record was first filled.
    void datedWhenFirstStoredKeptAfterwards()
    {
        const Registro ana = child(QStringLiteral("Ana Ruiz"), QStringLiteral("15/06/2019"));
        {
            // The block ends the session before the file's bytes are looked at and the file is
            // opened again.
            auto store = openStore(QDate(2025, 9, 1));
            save(*store, 5, ana);
            QCOMPARE(store->dateOf(5), QDate(2025, 9, 1));
            // The same child on another day, into a lower free record.
            today_ = QDate(2026, 3, 10);
            save(*store, 2, ana);
            QCOMPARE(store->dateOf(2), QDate(2026, 3, 10));
            // A later edit, a name corrected: the date stays.
            Registro corrected = ana;
            corrected.setText(Registro::Nombre, QStringLiteral("Ana Ruíz"));
            corrected.setText(Registro::punto(3), QStringLiteral("0"));
            save(*store, 5, corrected);
            QCOMPARE(store->dateOf(5), QDate(2025, 9, 1));
            // Emptied: no date left for the next child.
            save(*store, 2, named(QString()));
            // An empty QDate means that the record has no date.
            QCOMPARE(store->dateOf(2), QDate());
        }
        // The data file holds the records byte for byte, nothing more.
        Registros expected;
        expected.at(5) = ana;
        expected.at(5).setText(Registro::Nombre, QStringLiteral("Ana Ruíz"));
        expected.at(5).setText(Registro::punto(3), QStringLiteral("0"));
        const QByteArray bytes = bytesOf(data_);
        // Record 5 is the last one in use, so the file ends with it, at five times the record
        // length. Record n starts at n - 1 lengths, which puts record 5 after four of them.
        QCOMPARE(bytes.size(), 5 * Registro::kLength);
        QCOMPARE(bytes.mid(4 * Registro::kLength), QByteArray(expected.at(5).data(), Registro::kLength));
        // Another run, another day: the date was kept beside it.
        auto store = openStore(QDate(2026, 4, 1));
        QCOMPARE(store->dateOf(5), QDate(2025, 9, 1));
        QVERIFY(store->takeNotice().isEmpty());
    }

    // The dates are kept in a file of their own, so a failed save of the records must leave both
    // that file and the dates in memory unchanged. Otherwise record 2 would have a date without
    // having been stored.
    void failedSaveLeavesTheDatesAsTheyWere()
    {
        auto store = openStore();
        save(*store, 1, child(QStringLiteral("Ana"), QStringLiteral("01/02/2019")));
        const QString side = data_ + QStringLiteral(".fechas");
        const QByteArray before = bytesOf(side);
        // A folder where the data file was: the records cannot be written.
        QVERIFY(QFile::rename(data_, data_ + QStringLiteral(".aparte")));
        // A folder under the name can be neither written as a file nor replaced by renaming one
        // over it, even when the tests run as root.
        QVERIFY(QDir().mkdir(data_));
        bool failed = false;
        // Connected before the save, since the failure is announced by this signal and not by a
        // return value.
        connect(store.get(), &EvaluationSession::failed, this, [&failed] { failed = true; });
        save(*store, 2, child(QStringLiteral("Beto"), QStringLiteral("01/02/2018")));
        QVERIFY(failed);
        QCOMPARE(store->dateOf(2), QDate());
        QCOMPARE(bytesOf(side), before);
        // Puts the real file back under its name before the session closes at the end of the test.
        QVERIFY(QDir().rmdir(data_));
        QVERIFY(QFile::rename(data_ + QStringLiteral(".aparte"), data_));
    }

    void recordReusedElsewhereStartsUndated()
    {
        {
            auto store = openStore();
            save(*store, 1, child(QStringLiteral("Ana"), QStringLiteral("01/02/2019")));
            save(*store, 2, child(QStringLiteral("Beto"), QStringLiteral("01/02/2018")));
        }
        // Another program writes another child over record 1.
        QFile f(data_);
        // ReadWrite does not cut the file short, so writing one record length from the start
        // replaces record 1 and leaves record 2 as it was.
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The birth date is the same as Ana's, so the name and nothing else tells the two apart. A
        // name corrected inside the program keeps the date; one changed from outside must lose it.
        const Registro other = child(QStringLiteral("Carla"), QStringLiteral("01/02/2019"));
        f.write(other.data(), Registro::kLength);
        f.close();
        auto store = openStore(QDate(2026, 5, 1));
        QCOMPARE(store->dateOf(1), QDate());
        QCOMPARE(store->dateOf(2), QDate(2026, 3, 10));
        // Saved again here it stays undated: it held a child already.
        Registro edited = other;
        edited.setText(Registro::punto(1), QStringLiteral("0"));
        save(*store, 1, edited);
        QCOMPARE(store->dateOf(1), QDate());
    }

    // The side file names the data file it belongs to. Its dates must be ignored if that is
    // another file, and its content must survive the next save.
    void sideFileOfAnotherDataFileIsNotTaken()
    {
        {
            auto store = openStore();
            save(*store, 1, child(QStringLiteral("Ana"), QStringLiteral("01/02/2019")));
        }
        const QString side = data_ + QStringLiteral(".fechas");
        QByteArray content = bytesOf(side);
        // Only the name in this line changes; the dates in the rest would still fit the records,
        // so it is the name that makes the file be refused.
        content.replace("archivo\tludravenique.dat", "archivo\totro.dat");
        QFile f(side);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        auto store = openStore();
        QCOMPARE(store->dateOf(1), QDate());
        QVERIFY2(store->takeNotice().contains(QStringLiteral("otro.dat")), "the notice names the other file");
        // Written over only once it is kept in a backup.
        save(*store, 3, child(QStringLiteral("Beto"), QStringLiteral("01/02/2018")));
        // The backups are looked up by the canonical path, so a temporary folder reached through a
        // link still leads to the right place.
        const QStringList kept = datesfile::backupNames(QFileInfo(data_).canonicalFilePath());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(bytesOf(backups::folderFor(QFileInfo(data_).canonicalFilePath()) + QLatin1Char('/') + kept.first()),
                 content);
        QCOMPARE(store->dateOf(3), QDate(2026, 3, 10));
    }

    void hostileSideFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link") << "link";
        QTest::newRow("huge") << "huge";
        QTest::newRow("garbage") << "garbage";
    }
    // In each case the session must open, give a notice, and then put a regular file in the place
    // of what was there, with the new date readable in the next session.
    void hostileSideFiles()
    {
        QFETCH(QString, kind);
        const QString side = data_ + QStringLiteral(".fechas");
        const QString target = dir_.filePath(QStringLiteral("elsewhere"));
        QByteArray targetBytes = "not to be touched";
        if (kind == QStringLiteral("fifo")) {
            // An ordinary open for reading would wait on a pipe until someone writes to it, and
            // nobody does here.
            QCOMPARE(::mkfifo(QFile::encodeName(side).constData(), 0600), 0);
        } else if (kind == QStringLiteral("link")) {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(targetBytes);
            t.close();
            // The target has to keep its content: the save must replace the link itself and not
            // write through it.
            QVERIFY(QFile::link(target, side));
        } else {
            QFile s(side);
            QVERIFY(s.open(QIODevice::WriteOnly));
            // The huge file has 1,048,576 bytes and no line break, so it is one single line.
            s.write(kind == QStringLiteral("huge") ? QByteArray(1 << 20, 'x') : QByteArray("\x01\x02 basura\n"));
            s.close();
        }
        auto store = openStore(); // never waits on the FIFO
        QVERIFY(!store->takeNotice().isEmpty());
        save(*store, 1, child(QStringLiteral("Ana"), QStringLiteral("01/02/2019")));
        QCOMPARE(store->dateOf(1), QDate(2026, 3, 10));
        QFileInfo written(side);
        // isFile() follows links, so it would also be true for a link to a file; the second
        // condition rules that out.
        QVERIFY(written.isFile() && !written.isSymLink());
        if (kind == QStringLiteral("link"))
            QCOMPARE(bytesOf(target), targetBytes);
        // The first session has to let go of the data file, or the second open would be refused
        // because the file is in use.
        store->close();
        auto again = openStore();
        QCOMPARE(again->dateOf(1), QDate(2026, 3, 10));
    }

    // Today is 10/03/2026 and the child was born on 15/06/2019. Both limits are allowed
    // themselves; one day beyond either of them is refused.
    void userDateChecked_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("yesterday") << QDate(2026, 3, 9) << QString();
        QTest::newRow("today") << QDate(2026, 3, 10) << QString();
        QTest::newRow("tomorrow") << QDate(2026, 3, 11) << QStringLiteral("posterior a hoy");
        QTest::newRow("before birth") << QDate(2019, 6, 14) << QStringLiteral("anterior a la fecha de nacimiento");
        QTest::newRow("birth day") << QDate(2019, 6, 15) << QString();
    }
    void userDateChecked()
    {
        QFETCH(QDate, date);
        QFETCH(QString, refusal);
        auto store = openStore();
        save(*store, 4, child(QStringLiteral("Ana"), QStringLiteral("15/06/2019")));
        // A refusal comes back at once and leaves the date of the first save, 10/03/2026. An
        // accepted date still has to be written, which is why settle() follows.
        const auto failure = store->setDate(4, date);
        QVERIFY(settle(*store));
        QCOMPARE(failure.has_value(), !refusal.isEmpty());
        if (failure)
            QVERIFY2(failure->message.contains(refusal), qPrintable(failure->message));
        QCOMPARE(store->dateOf(4), refusal.isEmpty() ? date : QDate(2026, 3, 10));
        store->close();
        // Read once more from disk by a new session, so that a refused date cannot have reached
        // the file either.
        QCOMPARE(openStore()->dateOf(4), refusal.isEmpty() ? date : QDate(2026, 3, 10));
    }

    // The record is edited but not stored. The refusal must ask the user to save first.
    void unsavedEvaluationCannotBeDated()
    {
        auto store = openStore();
        store->edit(7, child(QStringLiteral("Ana"), QStringLiteral("15/06/2019")));
        const auto failure = store->setDate(7, QDate(2026, 1, 1));
        QVERIFY(failure);
        QVERIFY(failure->message.contains(QStringLiteral("Guarde")));
    }

    // Only completed months count: from 15/06/2019 the third month after the seventh birthday is
    // complete on 15/09/2026, so the 14th still gives two. A part that is zero is left out, and
    // one takes the singular. Without a usable birth date, or with one after the evaluation, the
    // text is empty.
    void ageAtEvaluation_data()
    {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QDate>("on");
        QTest::addColumn<QString>("age");
        QTest::newRow("years and months") << "15/06/2019" << QDate(2026, 9, 20) << "7 años y 3 meses";
        QTest::newRow("day before the month") << "15/06/2019" << QDate(2026, 9, 14) << "7 años y 2 meses";
        QTest::newRow("one year") << "15/06/2025" << QDate(2026, 6, 15) << "1 año";
        QTest::newRow("one month") << "15/06/2026" << QDate(2026, 7, 15) << "1 mes";
        QTest::newRow("not a date") << "junio" << QDate(2026, 7, 15) << "";
        QTest::newRow("born later") << "15/06/2027" << QDate(2026, 7, 15) << "";
    }
    void ageAtEvaluation()
    {
        QFETCH(QString, birth);
        QFETCH(QDate, on);
        QFETCH(QString, age);
        // summarize() is given only the record and its number, so the date is put in afterwards by
        // hand.
        EvaluationSummary s = summarize(child(QStringLiteral("Ana"), birth), 1);
        s.evaluated = on;
        QCOMPARE(history::ageAtEvaluation(s), age);
    }

    // Record numbers run against the dates on purpose: sorting by number, or taking the highest
    // record as the newest, would give a wrong result here.
    void historyAndSummaryFollowTheDates()
    {
        // Made in reverse record order: record 3 first, then 2, then 1; record 4 from before dates.
        EvaluationDates dates;
        Registros records;
        const QString birth = QStringLiteral("15/06/2019");
        records.at(3) = child(QStringLiteral("Ana"), birth, '0');
        records.at(2) = child(QStringLiteral("Ana"), birth, '0');
        records.at(2).setText(Registro::punto(1), QStringLiteral("1"));
        records.at(1) = child(QStringLiteral("Ana"), birth, '1');
        records.at(4) = child(QStringLiteral("Ana"), birth, '0');
        // The record goes in along with the date, and of() asks for it again, so a date can be
        // tied to the content it was given for.
        dates.set(3, QDate(2025, 3, 1), records.at(3));
        dates.set(2, QDate(2025, 9, 1), records.at(2));
        dates.set(1, QDate(2026, 3, 1), records.at(1));
        std::vector<EvaluationSummary> all;
        for (int n = 1; n <= 4; ++n) {
            all.push_back(summarize(records.at(n), n));
            all.back().evaluated = dates.of(n, records.at(n));
        }
        QList<int> order;
        for (const EvaluationSummary &s : history::evaluationsOf(all, all.front()))
            order << s.number;
        // The undated evaluation comes first, then the dated ones from oldest to newest:
        // 01/03/2025, 01/09/2025 and 01/03/2026.
        QCOMPARE(order, (QList<int>{4, 3, 2, 1}));

        // The summary counts the child by the newest dated one (all ones: level I), not the highest record.
        EvaluationTable table = evaluationTable();
        appendRecords(table, QStringLiteral("ludravenique.dat"), records, QLocale(), &dates);
        // Four records with the same name and birth date are one child in the summary, though each
        // has a row of its own.
        QCOMPARE(table.children.size(), std::size_t(1));
        QCOMPARE(table.children.front().evaluated, QDate(2026, 3, 1));
        QCOMPARE(table.children.front().levels, all.front().levels);
        const qsizetype column = table.header.indexOf(QStringLiteral("Fecha de evaluación"));
        QVERIFY(column >= 0);
        QCOMPARE(std::get<QDate>(table.rows.front()[std::size_t(column)]), QDate(2026, 3, 1));
        // The last row is record 4, which has no date. Its cell must hold no value at all rather
        // than an invalid date.
        QVERIFY(std::holds_alternative<std::monostate>(table.rows.back()[std::size_t(column)]));
        const qsizetype age = table.header.indexOf(QStringLiteral("Edad a la evaluación"));
        // On 01/03/2026 the sixth birthday, 15/06/2025, has passed and the eighth month was
        // complete on 15/02/2026.
        QCOMPARE(std::get<QString>(table.rows.front()[std::size_t(age)]), QStringLiteral("6 años y 8 meses"));
    }

    void reportInDateOrderWithSelectableText()
    {
        const QString birth = QStringLiteral("15/06/2019");
        std::vector<EvaluationSummary> evaluations;
        const auto add = [&](int number, QDate date, const Registro &r) {
            evaluations.push_back(summarize(r, number));
            evaluations.back().evaluated = date;
        };
        Registro first = child(QStringLiteral("Ana Ruiz"), birth, '0');
        first.setText(Registro::Institucion, QStringLiteral("CAM 5"));
        // A score of x cannot be evaluated. The report must still list this evaluation in its
        // place, with "Sin resultados" where the result would be.
        Registro broken = first;
        broken.setText(Registro::punto(9), QStringLiteral("x"));
        Registro latest = child(QStringLiteral("Ana Ruiz"), birth, '0');
        latest.setText(Registro::Institucion, QStringLiteral("CAM 5"));
        latest.setText(Registro::punto(9), QStringLiteral("1"));
        // The record numbers 9, 5 and 1 fall while the dates rise, so an order by number would
        // show up as reversed rows.
        add(9, QDate(2025, 3, 4), first);
        add(5, QDate(2025, 9, 8), broken);
        add(1, QDate(2026, 3, 2), latest);
        const QString pdf = dir_.filePath(QStringLiteral("informe.pdf"));
        QVERIFY(!saveProgressReport(evaluations, pdf, QDate(2026, 3, 10)));
        // Setting this variable to a path keeps a copy of the report to look at. QFile::copy does
        // not overwrite, so a file already there stays as it is.
        if (qEnvironmentVariableIsSet("LUDRAVENIQUE_KEEP_REPORT"))
            QFile::copy(pdf, qEnvironmentVariable("LUDRAVENIQUE_KEEP_REPORT"));
        QProcess text;
        // Text comes out of pdftotext only if the report contains real characters and not a
        // picture of them. -layout keeps each table row on its line and the final dash sends the
        // text to standard output.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.contains(QStringLiteral("Informe de avance")), qPrintable(words));
        // The table's rows, after its heading.
        const qsizetype table = words.indexOf(QStringLiteral("BRAZOS"));
        // The search starts at the table's heading, so that a date mentioned further up cannot
        // pass for a row.
        const qsizetype a = words.indexOf(QStringLiteral("04/03/2025"), table);
        const qsizetype b = words.indexOf(QStringLiteral("08/09/2025"), table);
        const qsizetype c = words.indexOf(QStringLiteral("02/03/2026"), table);
        // A missing date has position -1 and breaks the chain, so this checks both that all three
        // rows are there and that they are in order.
        QVERIFY(a >= 0 && a < b && b < c);
        // The age at the first evaluation: from 15/06/2019 to 04/03/2025 there are five full years
        // and eight full months, the last one complete on 15/02/2025.
        QVERIFY(words.contains(QStringLiteral("5 años y 8 meses")));
        QVERIFY(words.contains(QStringLiteral("Sin resultados")));
        QVERIFY(words.contains(QStringLiteral("GATEO")));
        QVERIFY(words.contains(QStringLiteral("CAM 5 · Informe hecho el 10/03/2026")));
    }
};

QTEST_MAIN(TestDates)
#include "test_dates.moc"
