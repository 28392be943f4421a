// Matching a typed search, telling one child from another, reading a typed
// record number, and what changed between two evaluations.
#include "core/evaluationhistory.h"
#include "core/evaluationsearch.h"
#include "core/evaluationsummary.h"

#include <QTest>

namespace
{

// Builds a summary through a real record, so cutting and padding apply as they do to stored data.
// The scores text has one character per item; where it is shorter than 34, mid gives an empty text
// and the score becomes blank.
EvaluationSummary evaluation(int number, const QString &name, const QString &birth, const QString &scores)
{
    Registro r;
    r.setText(Registro::Nombre, name);
    r.setText(Registro::Fecha, birth);
    for (int item = 1; item <= Registro::kItemCount; ++item)
        r.setText(Registro::punto(item), scores.mid(item - 1, 1));
    return summarize(r, number, QLocale::c());
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Folding removes accents, case and extra blanks. A match may end anywhere but has to start at
    // the beginning of a word.
    void search_data()
    {
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("accents and double blank") << "José Pérez"
                                                  << "jose  perez" << true;
        QTest::newRow("eñe and case") << "CASA DEL NIÑO"
                                      << "nino" << true;
        QTest::newRow("typed with accents") << "Jose Perez"
                                            << "JOSÉ" << true;
        QTest::newRow("padding and blanks at the ends") << "  Ana   María  "
                                                        << " ana maria " << true;
        QTest::newRow("diaeresis") << "Güemes"
                                   << "guem" << true;
        QTest::newRow("empty search finds all") << "Luis"
                                                << "" << true;
        // Blanks fold to an empty text, which finds everything just as an empty search does.
        QTest::newRow("only blanks finds all") << "Luis"
                                               << "   " << true;
        // The typed text is looked for as one piece and not word by word, so the order matters.
        QTest::newRow("letters out of order") << "José Pérez"
                                              << "perez jose" << false;
        // Both sides are folded, so ñ and n are equal whichever of them was typed.
        QTest::newRow("enie typed, n stored") << "Nino"
                                              << "niño" << true;
        // The letters do occur at the end of the word, but not at its start. Otherwise a search
        // for niño would list each record with this entry.
        QTest::newRow("inside a word") << "Femenino"
                                       << "nino" << false;
        // A slash also starts a new word, so month and year can be searched without the day.
        QTest::newRow("after a slash") << "10/05/2015"
                                       << "05/2015" << true;
    }
    void search()
    {
        QFETCH(QString, haystack);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        // contains is given folded texts on both sides; passing a raw one would make accents and
        // case count again.
        QCOMPARE(search::contains(search::fold(haystack), search::fold(typed)), found);
    }

    void sameChild_data()
    {
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("birthA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QString>("birthB");
        QTest::addColumn<bool>("same");
        QTest::newRow("accents case blanks") << "José Pérez"
                                             << "10/05/2015"
                                             << "JOSE  PEREZ "
                                             << "10/05/2015" << true;
        QTest::newRow("blank inside the date") << "Ana"
                                               << "1/2/2016"
                                               << "ana"
                                               << "1/ 2/2016" << true;
        QTest::newRow("other birth date") << "José Pérez"
                                          << "10/05/2015"
                                          << "José Pérez"
                                          << "11/05/2015" << false;
        QTest::newRow("other name") << "José Pérez"
                                    << "10/05/2015"
                                    << "José Péres"
                                    << "10/05/2015" << false;
        QTest::newRow("leading zeros") << "Camila"
                                       << "03/03/2019"
                                       << "Camila"
                                       << "3/3/2019" << true;
        QTest::newRow("dashes and a two-digit year") << "Camila"
                                                     << "03/03/2019"
                                                     << "Camila"
                                                     << "3-3-19" << true;
        QTest::newRow("day and month swapped") << "Camila"
                                               << "03/04/2019"
                                               << "Camila"
                                               << "4/3/2019" << false;
        QTest::newRow("not a date, as typed") << "Camila"
                                              << "sin dato"
                                              << "CAMILA"
                                              << "Sin  Dato" << true;
        QTest::newRow("no name is nobody") << ""
                                           << "10/05/2015"
                                           << "  "
                                           << "10/05/2015" << false;
    }
    void sameChild()
    {
        QFETCH(QString, nameA);
        QFETCH(QString, birthA);
        QFETCH(QString, nameB);
        QFETCH(QString, birthB);
        QFETCH(bool, same);
        QCOMPARE(search::sameChild(nameA, birthA, nameB, birthB), same);
    }

    // Accepts whole numbers from 1 to 1000, the slots a file record can have.
    void recordNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("number"); // 0: refused
        QTest::newRow("first") << "1" << 1;
        QTest::newRow("last") << "1000" << 1000;
        QTest::newRow("blanks around") << "  734 " << 734;
        // The comma is the thousands separator in English, so this is one thousand and not a
        // fraction.
        QTest::newRow("group separator") << "1,000" << 1000;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("past the end") << "1001" << 0;
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("fraction") << "2.5" << 0;
        QTest::newRow("letters") << "doce" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void recordNumber()
    {
        QFETCH(QString, typed);
        QFETCH(int, number);
        // 0 can stand for a refused text because no record has that number.
        QCOMPARE(search::parseRecordNumber(typed, QLocale(QLocale::English)).value_or(0), number);
    }

    // Record 4 matches record 9 in spite of case and accents, record 2 differs in the name and
    // record 6 in the birth date. The evaluation asked about is part of its own history.
    void historyOfAChild()
    {
        const std::vector all{
            evaluation(9, QStringLiteral("José Pérez"), QStringLiteral("10/05/2015"), QString(34, QLatin1Char('1'))),
            evaluation(2, QStringLiteral("Otro"), QStringLiteral("10/05/2015"), QString(34, QLatin1Char('1'))),
            evaluation(4, QStringLiteral("JOSE PEREZ"), QStringLiteral("10/05/2015"), QString(34, QLatin1Char('0'))),
            evaluation(6, QStringLiteral("José Pérez"), QStringLiteral("01/01/2014"), QString(34, QLatin1Char('1'))),
        };
        const auto found = history::evaluationsOf(all, all[0]);
        QCOMPARE(found.size(), 2u);
        QCOMPARE(found[0].number, 4); // record order, whatever order they came in
        QCOMPARE(found[1].number, 9);
    }

    void changedItems()
    {
        QString before(34, QLatin1Char('0'));
        QString after = before;
        after[12] = QLatin1Char('1'); // GATEO · SENTADO
        after[33] = QLatin1Char(' '); // PATEAR · CON PIERNA IZQUIERDA left empty
        // The earlier evaluation comes first, since the description reads from old to new. Indexes
        // 12 and 33 are items 13 and 34, and the changes come in item order. Names and dates are
        // left empty because they play no part here.
        const auto changes = history::changedItems(evaluation(1, {}, {}, before), evaluation(2, {}, {}, after));
        QCOMPARE(changes.size(), 2u);
        QCOMPARE(history::describe(changes[0]), QStringLiteral("GATEO · SENTADO: 0 → 1"));
        QCOMPARE(history::describe(changes[1]), QStringLiteral("PATEAR · CON PIERNA IZQUIERDA: 0 → vacío"));
        QVERIFY(history::changedItems(evaluation(1, {}, {}, before), evaluation(2, {}, {}, before)).empty());

        // A blank typed before a score is the same score.
        Registro spaced;
        Registro plain;
        // The two fields hold different bytes, a blank then 1 against 1 then a blank, yet they
        // must not be listed as a change.
        spaced.setText(Registro::punto(5), QStringLiteral(" 1"));
        plain.setText(Registro::punto(5), QStringLiteral("1"));
        QCOMPARE(spaced.text(Registro::punto(5)), QStringLiteral(" 1")); // the field holds both characters
        QVERIFY(history::changedItems(summarize(spaced, 1, QLocale::c()), summarize(plain, 2, QLocale::c())).empty());
    }

    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date"); // invalid: not a date
        QTest::newRow("dd/mm/yyyy") << "01/03/2011" << QDate(2011, 3, 1);
        QTest::newRow("one digit, dashes") << "5-5-2013" << QDate(2013, 5, 5);
        QTest::newRow("points and blanks") << " 9. 9 .2016 " << QDate(2016, 9, 9);
        QTest::newRow("two-digit year, this century") << "1/2/16" << QDate(2016, 2, 1);
        QTest::newRow("two-digit year, the last one") << "1/2/98" << QDate(1998, 2, 1);
        QTest::newRow("mixed separators") << "1/2-2016" << QDate();
        QTest::newRow("no such day") << "31/02/2015" << QDate();
        QTest::newRow("words") << "sin dato" << QDate();
    }
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("number"); // -1: not a number
        QTest::newRow("locale's point") << "1.25" << 1.25;
        QTest::newRow("a comma for the point") << "1,25" << 1.25;
        QTest::newRow("thousands group") << "1,250" << 1250.0;
        QTest::newRow("two commas") << "1,2,5" << -1.0;
        QTest::newRow("words") << "uno" << -1.0;
    }
    void typedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(double, number);
        QCOMPARE(typedNumber(typed, QLocale(QLocale::Spanish, QLocale::Mexico)).value_or(-1.0), number);
    }

    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        const auto read = typedDate(typed, QDate(2026, 12, 25));
        QCOMPARE(read.value_or(QDate()), date);
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
