// Scores from box texts, the sums and the chart levels, without any window.
#include "core/chartlevels.h"
#include "core/evaluationsummary.h"
#include "core/scoring.h"

#include <QTest>

using namespace scores;

// Qt Test keeps row values in QVariant, so a type used in a data column must be known to the
// meta-type system.
Q_DECLARE_METATYPE(scores::Failure)

using Texts = std::array<QString, items::kItemCount>;
// The alias is needed here: the comma inside std::array would split the macro's argument in two.
// Item n is at index n - 1.
Q_DECLARE_METATYPE(Texts)

namespace
{

// Gives all 34 boxes the same text, so a test only has to change the boxes it is about.
Texts allOf(const QString &text)
{
    Texts t;
    t.fill(text);
    return t;
}

// Turns a list of optional totals into plain numbers that QCOMPARE can compare and print. A
// missing total becomes -99999, which lies outside the accepted score range and so cannot be
// mistaken for a score. The auto parameter lets one helper serve subtotals, regions and limbs.
QList<int> values(const auto &optionals)
{
    QList<int> out;
    for (const auto &v : optionals)
        out << (v ? int(*v) : -99999);
    return out;
}

} // namespace

// Follows a score from the typed text to the result shown. toScore converts one box, and process
// converts all boxes and adds them into nine subtotals, three regions and four limbs, or stops at
// a failure that describe puts into words. The chart functions turn totals into levels and
// colours, and summarize runs the same path on a stored record. Expected sums are written out as
// numbers, so a change in which items count where makes a row fail.
class TestScoring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows that fail carry the value 0 only to fill the column; it is not compared.
    void conversion_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("value");
        // The two locales differ in the decimal separator, a point for Mexico and a comma for
        // Spain.
        const QString point = QStringLiteral("es_MX");
        const QString comma = QStringLiteral("es_ES");
        QTest::newRow("one") << point << "1" << Failure::None << 1;
        // A stored score field is two characters wide, so a one-digit score comes back with a
        // blank that must not matter.
        QTest::newRow("field with its blank") << point << "1 " << Failure::None << 1;
        QTest::newRow("blanks on both sides") << point << "  1  " << Failure::None << 1;
        QTest::newRow("two") << point << "2" << Failure::None << 2;
        QTest::newRow("minus one") << point << "-1" << Failure::None << -1;
        QTest::newRow("plus sign") << point << "+3" << Failure::None << 3;
        // Halves round to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Ordinary
        // rounding away from zero would give 1, 2 and 3.
        QTest::newRow("half to even zero") << point << "0.5" << Failure::None << 0;
        QTest::newRow("one and a half") << point << "1.5" << Failure::None << 2;
        QTest::newRow("two and a half") << point << "2.5" << Failure::None << 2;
        // Only an exact half goes to the even side. The small excess must survive parsing, or this
        // would give 2.
        QTest::newRow("just above a half") << point << "2.5000001" << Failure::None << 3;
        QTest::newRow("minus a half") << point << "-0.5" << Failure::None << 0;
        QTest::newRow("minus one and a half") << point << "-1.5" << Failure::None << -2;
        QTest::newRow("comma locale half") << comma << "0,5" << Failure::None << 0;
        QTest::newRow("comma locale one and a half") << comma << "1,5" << Failure::None << 2;
        QTest::newRow("comma locale two and a half") << comma << "2,5" << Failure::None << 2;
        // Spanish uses the point to group thousands. It must be refused here, since dropping it
        // would turn 1.5 into 15.
        QTest::newRow("point under comma locale") << comma << "1.5" << Failure::NotANumber << 0;
        QTest::newRow("empty") << point << "" << Failure::NotANumber << 0;
        QTest::newRow("blanks only") << point << "  " << Failure::NotANumber << 0;
        QTest::newRow("letter") << point << "x" << Failure::NotANumber << 0;
        QTest::newRow("sign alone") << point << "-" << Failure::NotANumber << 0;
        QTest::newRow("separator alone") << point << "." << Failure::NotANumber << 0;
        // Common floating-point parsers accept inf, nan and exponents, so these rows make sure
        // that a box takes plain decimal numbers only.
        QTest::newRow("inf") << point << "inf" << Failure::NotANumber << 0;
        QTest::newRow("nan") << point << "nan" << Failure::NotANumber << 0;
        QTest::newRow("exponent") << point << "1e3" << Failure::NotANumber << 0;
        QTest::newRow("inner blank") << point << "1 1" << Failure::NotANumber << 0;
        QTest::newRow("largest") << point << "32767" << Failure::None << 32767;
        QTest::newRow("smallest") << point << "-32768" << Failure::None << -32768;
        // The range is that of a signed 16-bit integer and is checked after rounding: 32767.5 goes
        // to the even 32768, one too many.
        QTest::newRow("rounds out of range") << point << "32767.5" << Failure::OutOfRange << 0;
        QTest::newRow("forty thousand") << point << "40000" << Failure::OutOfRange << 0;
        // Too many digits for an integer still form a number, so the failure is the range and not
        // the format.
        QTest::newRow("very long number") << point << "123456789012345678901234567890" << Failure::OutOfRange << 0;
    }

    void conversion()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(Failure, failure);
        QFETCH(int, value);
        const Conversion c = toScore(text, QLocale(locale));
        QCOMPARE(c.failure, failure);
        // The value has a meaning only when the conversion succeeded.
        if (failure == Failure::None)
            QCOMPARE(int(c.value), value);
    }

    // toNumber reads a caption back as a double without rounding, so 3.5 stays 3.5. A caption that
    // holds words or nothing gives no value instead of 0.
    void captionsReadBack()
    {
        const QLocale point(QStringLiteral("es_MX"));
        QCOMPARE(toNumber(QStringLiteral("11"), point), std::optional<double>(11));
        QCOMPARE(toNumber(QStringLiteral("-3"), point), std::optional<double>(-3));
        QCOMPARE(toNumber(QStringLiteral("3.5"), point), std::optional<double>(3.5));
        for (const char *design : {"BRAZOS", "pie derecho", "Label14", ""})
            QVERIFY(!toNumber(QString::fromLatin1(design), point));
    }

    // Rows list the nine subtotals in test order, then the regions and the limbs in the order
    // noted beside their columns.
    void sums_data()
    {
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<QList<int>>("subtotals");
        QTest::addColumn<QList<int>>("regions"); // BRAZOS, PIES, TRONCO
        QTest::addColumn<QList<int>>("limbs");   // right leg, left leg, right arm, left arm

        // The tests have 4, 4, 5, 4, 4, 5, 3, 3 and 2 items, 34 in all. The regions also add up to
        // 34, although the first test counts in two of them and the standing test in none.
        QTest::newRow("all ones") << allOf(QStringLiteral("1 ")) << QList<int>{4, 4, 5, 4, 4, 5, 3, 3, 2}
                                  << QList<int>{11, 13, 10} << QList<int>{3, 3, 2, 2};
        // Parentheses make nine zeros; braces would make a list of the two numbers 9 and 0.
        QTest::newRow("all zeros") << allOf(QStringLiteral("0")) << QList<int>(9, 0) << QList<int>(3, 0)
                                   << QList<int>(4, 0);
        // Items 14 to 17 form the standing test. Its subtotal of 4 enters no region, yet items 16
        // and 17 give one point to the right and the left leg.
        auto parado = allOf(QStringLiteral("0"));
        for (int i = 14; i <= 17; ++i)
            parado[i - 1] = QStringLiteral("1");
        QTest::newRow("standing only") << parado << QList<int>{0, 0, 0, 4, 0, 0, 0, 0, 0} << QList<int>{0, 0, 0}
                                       << QList<int>{1, 1, 0, 0};
        // Scores are added by value and not counted as passed or failed. Items 25 and 27 both
        // belong to the right arm, so it gets 2 + 1 = 3, and so does BRAZOS.
        auto two = allOf(QStringLiteral("0"));
        two[25 - 1] = QStringLiteral("2");
        two[27 - 1] = QStringLiteral("1");
        QTest::newRow("a two counts two")
            << two << QList<int>{0, 0, 0, 0, 0, 2, 1, 0, 0} << QList<int>{3, 0, 0} << QList<int>{0, 0, 3, 0};
        // A negative score lowers the totals. Item 1 belongs to the first test, which counts for
        // both PIES and TRONCO, so both become -1.
        auto minus = allOf(QStringLiteral("0"));
        minus[1 - 1] = QStringLiteral("-1");
        QTest::newRow("minus one") << minus << QList<int>{-1, 0, 0, 0, 0, 0, 0, 0, 0} << QList<int>{0, -1, -1}
                                   << QList<int>{0, 0, 0, 0};
    }

    void sums()
    {
        QFETCH(Texts, texts);
        QFETCH(QList<int>, subtotals);
        QFETCH(QList<int>, regions);
        QFETCH(QList<int>, limbs);
        const Results r = process(texts, QLocale(QStringLiteral("es_MX")));
        // Checked first, because after a failure the totals are missing and the comparisons below
        // would only show -99999.
        QVERIFY(!r.failure);
        QCOMPARE(values(r.subtotals), subtotals);
        QCOMPARE(values(r.regions), regions);
        QCOMPARE(values(r.limbs), limbs);
    }

    // Each limb total adds the items that name its side, and only those: one item scored, the others 0.
    void limbItems_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QList<int>>("limbs"); // right leg, left leg, right arm, left arm
        QTest::newRow("MARCHA lateral derecho") << 20 << QList<int>{1, 0, 0, 0};
        QTest::newRow("PARADO sobre pie derecho") << 16 << QList<int>{1, 0, 0, 0};
        QTest::newRow("PATEAR con pierna derecha") << 33 << QList<int>{1, 0, 0, 0};
        QTest::newRow("MARCHA lateral izquierdo") << 21 << QList<int>{0, 1, 0, 0};
        QTest::newRow("PARADO sobre pie izquierdo") << 17 << QList<int>{0, 1, 0, 0};
        QTest::newRow("PATEAR con pierna izquierda") << 34 << QList<int>{0, 1, 0, 0};
        QTest::newRow("LANZAR extremidad derecha") << 25 << QList<int>{0, 0, 1, 0};
        QTest::newRow("CACHAR con mano derecha") << 27 << QList<int>{0, 0, 1, 0};
        QTest::newRow("CACHAR con mano izquierda") << 28 << QList<int>{0, 0, 0, 1};
        QTest::newRow("LANZAR extremidad izquierda") << 26 << QList<int>{0, 0, 0, 1};
        // The remaining 24 items must leave all four limbs at 0, which catches an item added to a
        // limb by mistake.
        for (int item = 1; item <= items::kItemCount; ++item) {
            if (!QList<int>{16, 17, 20, 21, 25, 26, 27, 28, 33, 34}.contains(item))
                QTest::addRow("item %d counts for no limb", item) << item << QList<int>(4, 0);
        }
    }

    // With a single 1 among zeros, a limb total of 1 can come from that item only.
    void limbItems()
    {
        QFETCH(int, item);
        QFETCH(QList<int>, limbs);
        auto texts = allOf(QStringLiteral("0"));
        texts[item - 1] = QStringLiteral("1");
        const Results r = process(texts, QLocale(QStringLiteral("es_MX")));
        QVERIFY(!r.failure);
        QCOMPARE(values(r.limbs), limbs);
    }

    // A second item of 0 means that only one box is changed. The last column is the number of
    // tests whose subtotal was finished before the failure.
    void failures_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("secondItem");
        QTest::addColumn<QString>("secondText");
        QTest::addColumn<Failure>("kind");
        QTest::addColumn<int>("subtotalsDone");
        // Item 6 lies in the second test, items 5 to 8, so only the first subtotal exists when
        // processing stops.
        QTest::newRow("empty RODADO box") << 6 << "" << 0 << "" << Failure::NotANumber << 1;
        QTest::newRow("cleared window") << 1 << "" << 0 << "" << Failure::NotANumber << 0;
        QTest::newRow("letter in the last box") << 34 << "a" << 0 << "" << Failure::NotANumber << 8;
        QTest::newRow("forty thousand") << 10 << "40000" << 0 << "" << Failure::OutOfRange << 2;
        // Both scores fit, but 20000 + 20000 = 40000 does not. The sum is checked after each item,
        // so item 2 is the one reported.
        QTest::newRow("partial sum overflows") << 1 << "20000" << 2 << "20000" << Failure::OutOfRange << 0;
    }

    void failures()
    {
        QFETCH(int, item);
        QFETCH(QString, text);
        QFETCH(int, secondItem);
        QFETCH(QString, secondText);
        QFETCH(Failure, kind);
        QFETCH(int, subtotalsDone);
        auto texts = allOf(QStringLiteral("1"));
        texts[item - 1] = text;
        if (secondItem)
            texts[secondItem - 1] = secondText;
        const Results r = process(texts, QLocale(QStringLiteral("es_MX")));
        QVERIFY(r.failure);
        QCOMPARE(r.failure->kind, kind);
        // When two boxes are changed, the first is valid and the failure comes from adding the
        // second.
        QCOMPARE(r.failure->item, secondItem ? secondItem : item);
        // Subtotals finished before the failing test stay available, and those from the failing
        // test onwards are empty. Regions and limbs are missing altogether.
        for (int t = 0; t < items::kTestCount; ++t)
            QCOMPARE(r.subtotals[t].has_value(), t < subtotalsDone);
        QCOMPARE(values(r.regions), QList<int>(3, -99999));
        QCOMPARE(values(r.limbs), QList<int>(4, -99999));
    }

    // Items 22 and 27 belong to different tests, so both subtotals of 30000 pass and the limit is
    // first exceeded at 60000 for BRAZOS. The failure then names a region, and no region total is
    // given, not even one that would fit.
    void totalsThatOverflow()
    {
        // Each subtotal fits, their region sum does not.
        auto texts = allOf(QStringLiteral("0"));
        texts[27 - 1] = QStringLiteral("30000"); // CACHAR
        texts[22 - 1] = QStringLiteral("30000"); // LANZAR
        const Results r = process(texts, QLocale(QStringLiteral("es_MX")));
        QVERIFY(r.failure && r.failure->region == Brazos);
        QCOMPARE(values(r.regions), QList<int>(3, -99999));
        QVERIFY(describe(*r.failure).contains(QStringLiteral("BRAZOS")));
    }

    // These texts fail on their own, before any addition, so the message has to quote the typed
    // text and not speak of a sum.
    void oneScoreOutOfRangeIsNamedAsThatScore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("40000") << "40000";
        QTest::newRow("32768") << "32768";
        QTest::newRow("32767.5 rounds to 32768") << "32767.5";
    }

    void oneScoreOutOfRangeIsNamedAsThatScore()
    {
        QFETCH(QString, text);
        auto texts = allOf(QStringLiteral("0"));
        texts[22 - 1] = text; // LANZAR
        // The locale must use a decimal point, or 32767.5 would fail as not being a number. The
        // temporary result lives until describe has returned.
        const QString said = describe(*process(texts, QLocale(QStringLiteral("en_US"))).failure);
        QVERIFY2(said.startsWith(QStringLiteral("El puntaje «%1» de la prueba LANZAR").arg(text)), qPrintable(said));
        QVERIFY(!said.contains(QStringLiteral("suma")));
        // Two scores that fit, whose sum does not, are a sum.
        texts[22 - 1] = QStringLiteral("30000");
        // The first score fits alone, and the second brings the partial sum to 60000.
        texts[23 - 1] = QStringLiteral("30000");
        QVERIFY(
            describe(*process(texts, QLocale(QStringLiteral("en_US"))).failure).startsWith(QStringLiteral("La suma")));
    }

    // The user has to find the box from the message, so it must contain both the test and the
    // caption of the item. The same box is then tried with both kinds of failure, which need
    // different words.
    void failureMessageNamesTheItem()
    {
        auto texts = allOf(QStringLiteral("1"));
        texts[10 - 1] = QStringLiteral("x");
        const QString text = describe(*process(texts, QLocale(QStringLiteral("es_MX"))).failure);
        QVERIFY2(text.contains(QStringLiteral("GATEO")) && text.contains(QStringLiteral("«IZQUIERDA»")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("no es un número")));
        texts[10 - 1] = QStringLiteral("40000");
        QVERIFY(describe(*process(texts, QLocale(QStringLiteral("es_MX"))).failure).contains(QStringLiteral("fuera")));
    }

    // Levels run from 0, the best, to 3. The rows sit on both sides of each limit, where an error
    // by one would show.
    void levels_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("level"); // -1: none
        // Copied into int because the column is declared as int and the enumerators have another
        // type.
        const int brazos = Brazos, tronco = Tronco, pies = Pies;
        // BRAZOS and TRONCO share their limits: 10 starts level 0, 7 to 9 is level 1, 4 to 6 is
        // level 2, and 3 or less is level 3. A total of 3.5 falls between two levels and gets
        // none.
        for (auto [t, l] : {std::pair{11.0, 0},
                            {10.0, 0},
                            {9.0, 1},
                            {7.0, 1},
                            {6.0, 2},
                            {4.0, 2},
                            {3.0, 3},
                            {0.0, 3},
                            {-2.0, 3},
                            {3.5, -1}}) {
            QTest::addRow("BRAZOS %g", t) << brazos << t << l;
            QTest::addRow("TRONCO %g", t) << tronco << t << l;
        }
        // PIES has other limits: 8 is enough for level 0, and 7 is already level 1.
        for (auto [t, l] : {std::pair{13.0, 0}, {8.0, 0}, {7.0, 1}, {6.0, 1}, {5.0, 2}, {4.0, 2}, {3.0, 3}, {3.2, -1}})
            QTest::addRow("PIES %g", t) << pies << t << l;
    }

    void levels()
    {
        QFETCH(int, region);
        QFETCH(double, total);
        QFETCH(int, level);
        const auto got = charts::levelFor(Region(region), total);
        // A missing level becomes -1, which no level uses.
        QCOMPARE(got ? int(*got) : -1, level);
    }

    // Whole totals of 2 and 3 count as functional and 1 or less as disability. A total above 3 or
    // one with a fraction matches neither, and the colour stays as it was.
    void limbColours()
    {
        using charts::LimbColor;
        QCOMPARE(charts::limbColorFor(3), LimbColor::Functional);
        QCOMPARE(charts::limbColorFor(2), LimbColor::Functional);
        QCOMPARE(charts::limbColorFor(1), LimbColor::Disability);
        QCOMPARE(charts::limbColorFor(0), LimbColor::Disability);
        QCOMPARE(charts::limbColorFor(-1), LimbColor::Disability);
        QCOMPARE(charts::limbColorFor(4), LimbColor::Unchanged);
        QCOMPARE(charts::limbColorFor(2.5), LimbColor::Unchanged);
    }

    // A record read from the file summarised as the window would process it.
    void summaryOfARecord()
    {
        Registro r;
        QVERIFY(isEmptyRecord(r));
        r.setText(Registro::Nombre, QStringLiteral("José Pérez"));
        QVERIFY(!isEmptyRecord(r));
        // Each score is stored as a digit and a blank, so this also runs the padded form through
        // the conversion.
        for (int item = 1; item <= items::kItemCount; ++item)
            r.setText(Registro::punto(item), QStringLiteral("1"));
        const QLocale mx(QStringLiteral("es_MX"));
        EvaluationSummary s = summarize(r, 7, mx);
        QCOMPARE(s.number, 7);
        QCOMPARE(s.field(Registro::Nombre), QStringLiteral("José Pérez"));
        // A field that was not filled holds zero bytes and must read as an empty text, not as a
        // string of null characters.
        QCOMPARE(s.field(Registro::Edad), QString());
        QVERIFY(s.complete());
        // The outer parentheses keep the commas of the list from being taken as separate macro
        // arguments.
        QCOMPARE(values(s.results.regions), (QList<int>{11, 13, 10}));
        // The BRAZOS total of 11 gives level 0, which is shown as the Roman numeral I.
        QCOMPARE(levelName(*s.levels[Brazos]), QStringLiteral("I"));
        QCOMPARE(limbStateName(*s.limbs[PieDerecho]), QStringLiteral("funcional"));

        // A never-filled score is an empty box: the same failure as in the window.
        Registro partial = r;
        // Writes zeros straight into the two bytes of item 23, because setText with an empty text
        // would store blanks instead.
        std::fill_n(partial.data() + Registro::layout(Registro::punto(23)).offset, 2, '\0');
        s = summarize(partial, 8, mx);
        QVERIFY(!s.complete());
        QCOMPARE(s.results.failure->item, 23);
        // One unreadable score removes all region totals, so there is nothing to derive a level
        // from.
        QVERIFY(!s.levels[Brazos]);
        QCOMPARE(shortReason(*s.results.failure), QStringLiteral("LANZAR · LANZAR ATRAS: no es un número"));
    }
};

QTEST_GUILESS_MAIN(TestScoring)
#include "test_scoring.moc"
