/*
 * Turns the state of the two charts into Spanish sentences, one part per column or limb, joined by
 * semicolons and closed with a full stop. Both functions give the same hint when there is nothing
 * charted.
 */
#include "core/chartdescription.h"

#include "core/evaluationsummary.h"

#include <QStringList>

namespace charts
{

namespace
{

const QString kNothingYet = QStringLiteral("Todavía no hay resultados en la gráfica: pulse «Procesar datos» y "
                                           "después «Ver Grafica».");

QString percentOf(Level level)
{
    // Indexed by the value of Level, so it must follow the enum's order: II is 1 and gives 75 %.
    static constexpr int kPercent[] = {100, 75, 50, 25};
    return QStringLiteral("%1 %").arg(kPercent[level]);
}

} // namespace

QString describeBars(const std::array<std::optional<Level>, 3> &bars)
{
    // Matched to `bars` by position; reordering one alone would name the wrong column.
    static const char *const kColumns[] = {"Brazos", "Tronco", "Piernas"};
    QStringList parts;
    bool any = false;
    for (std::size_t c = 0; c < bars.size(); ++c) {
        const QString column = QString::fromLatin1(kColumns[c]);
        if (bars[c]) {
            any = true;
            parts << QStringLiteral("%1: nivel %2, %3").arg(column, levelName(*bars[c]), percentOf(*bars[c]));
        } else {
            parts << QStringLiteral("%1: sin barra").arg(column);
        }
    }
    // One bar is enough for the full sentence, with the others given as "sin barra".
    if (!any)
        return kNothingYet;
    return parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString describeLimbs(const std::optional<std::array<LimbColor, 4>> &limbs)
{
    if (!limbs)
        return kNothingYet;
    // Only the first is capitalised, as it opens the sentence.
    static const char *const kLimbs[] = {"Brazo derecho", "brazo izquierdo", "pierna derecha", "pierna izquierda"};
    QStringList parts;
    for (std::size_t l = 0; l < limbs->size(); ++l)
        parts << QStringLiteral("%1: %2").arg(QString::fromLatin1(kLimbs[l]), limbStateName((*limbs)[l]));
    return parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

} // namespace charts
