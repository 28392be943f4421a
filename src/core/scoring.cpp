/*
 * Adds item scores into test subtotals, and then builds region totals from the subtotals and limb
 * totals from single items. The steps run in that order, and the first failure ends the work with
 * a ProcessingFailure that says where it happened. From that record cause makes a Spanish
 * sentence, and describe adds what to do next.
 */
#include "core/scoring.h"

namespace scores
{

namespace
{

// These values index Results::subtotals, which is filled in the order of items::kTests, so both
// orders must agree.
enum Test { Arrastre, Rodado, Gateo, Parado, Marcha, Lanzar, Cachar, Empujar, Patear };

// Region totals from the subtotals, each in its order of adding.
constexpr std::array<std::array<Test, 3>, kRegionCount> kRegionTests{{
    {Cachar, Lanzar, Empujar},  // BRAZOS
    {Rodado, Arrastre, Gateo},  // PIES
    {Arrastre, Marcha, Patear}, // TRONCO
}};

// Limb totals from single items that name that side of the body.
constexpr std::array<std::array<int, 3>, kLimbCount> kLimbItems{{
    {20, 16, 33},
    {21, 17, 34},
    {25, 27, 0},
    {28, 26, 0},
}};

} // namespace

Results process(const std::array<QString, items::kItemCount> &texts, const QLocale &locale)
{
    Results r;
    // Indexed by item number from 1, unlike texts, which starts at 0; position 0 stays unused.
    std::array<qint16, items::kItemCount + 1> value{};
    for (int t = 0; t < items::kTestCount; ++t) {
        const items::Test &test = items::kTests[t];
        qint16 sum = 0;
        for (int item = test.firstItem; item <= test.lastItem; ++item) {
            const Conversion c = toScore(texts[item - 1], locale);
            if (!c.ok()) {
                r.failure = ProcessingFailure{c.failure, item, {}, {}, false, texts[item - 1].trimmed()};
                return r;
            }
            value[item] = c.value;
            // The score itself was valid here, so the flag is what lets cause blame the sum and
            // not the box.
            if (!addTo(sum, c.value)) {
                r.failure = ProcessingFailure{Failure::OutOfRange, item, {}, {}, true, texts[item - 1].trimmed()};
                return r;
            }
        }
        r.subtotals[t] = sum;
    }
    for (int g = 0; g < kRegionCount; ++g) {
        qint16 sum = 0;
        for (Test t : kRegionTests[g]) {
            // Each subtotal is set by now, because the loop above returns on failure. The range is
            // checked at every step: 30000 + 30000 - 40000 fails at the second addend, although
            // the total would fit.
            if (!addTo(sum, *r.subtotals[t])) {
                r.failure = ProcessingFailure{Failure::OutOfRange, 0, Region(g), {}, true, {}};
                return r;
            }
        }
        r.regions[g] = sum;
    }
    for (int l = 0; l < kLimbCount; ++l) {
        qint16 sum = 0;
        for (int item : kLimbItems[l]) {
            // A 0 fills the rows of limbs with only two items, as in BrazoDerecho, which is item
            // 25 plus item 27.
            if (item != 0 && !addTo(sum, value[item])) {
                r.failure = ProcessingFailure{Failure::OutOfRange, 0, {}, Limb(l), true, {}};
                return r;
            }
        }
        r.limbs[l] = sum;
    }
    return r;
}

const char *regionName(Region region)
{
    switch (region) {
    case Brazos:
        return "BRAZOS";
    case Pies:
        return "PIES";
    case Tronco:
        return "TRONCO";
    }
    return "";
}

const char *limbName(Limb limb)
{
    switch (limb) {
    case PieDerecho:
        return "pie derecho";
    case PieIzquierdo:
        return "pie izquierdo";
    case BrazoDerecho:
        return "brazo derecho";
    case BrazoIzquierdo:
        return "brazo izquierdo";
    }
    return "";
}

// Expects a failure with an item, a region or a limb set; the limb is read without a check when
// the other two are absent.
QString cause(const ProcessingFailure &failure)
{
    const QString reason = failure.kind == Failure::NotANumber
                               ? QStringLiteral("no es un número")
                               : QStringLiteral("queda fuera del intervalo de -32768 a 32767");
    if (failure.item > 0) {
        // A score that is out of range by itself is named as that score, not as a sum.
        const QString what = failure.inSum            ? QStringLiteral("La suma")
                             : failure.text.isEmpty() ? QStringLiteral("El puntaje")
                                                      : QStringLiteral("El puntaje «%1»").arg(failure.text);
        // All values go into a single arg call because the user's text may itself contain
        // something like "%2", which chained calls would replace.
        return QStringLiteral("%1 de la prueba %2, columna «%3», %4.")
            .arg(what, QString::fromLatin1(items::testOf(failure.item).name),
                 QString::fromLatin1(items::captionOf(failure.item)).trimmed(), reason);
    }
    const QString total = failure.region
                              ? QStringLiteral("El total de %1").arg(QString::fromLatin1(regionName(*failure.region)))
                              : QStringLiteral("El total de %1").arg(QString::fromLatin1(limbName(*failure.limb)));
    return QStringLiteral("%1 %2.").arg(total, reason);
}

QString describe(const ProcessingFailure &failure)
{
    // An item failure points to one box to correct, whereas a total depends on several scores, so
    // the advice differs.
    if (failure.item > 0)
        return cause(failure) + QStringLiteral("\n\nCorrija la casilla y vuelva a pulsar «Procesar datos». "
                                               "Los resultados anteriores no corresponden a los puntajes en "
                                               "pantalla.");
    return cause(failure) + QStringLiteral("\n\nRevise los puntajes y vuelva a pulsar «Procesar datos».");
}

} // namespace scores
