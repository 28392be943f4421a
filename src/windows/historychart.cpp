/*
 * Gets the chart from a module loaded by name and, when that fails, builds a label with the reason
 * instead, so the caller receives a widget to place in either case.
 */
#include "windows/historychart.h"

#include "core/module.h"

#include <QLabel>

QWidget *makeHistoryChart(const std::vector<EvaluationSummary> &evaluations, QWidget *parent, QString *description)
{
    QString why;
    if (const auto *chart = loadModule<HistoryChartModule>("historychart", &why))
        return chart->make(evaluations, parent, description);
    // The table and the changes stand without it.
    auto *label = new QLabel(QStringLiteral("No se puede mostrar la gráfica: %1.\n\nLa tabla y los cambios están "
                                            "completos. Para ver la gráfica, vuelva a instalar el programa (con la "
                                            "biblioteca de gráficas de Qt, el paquete libqt6charts6).")
                                 .arg(why),
                             parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // The label's text doubles as the description for screen readers; a caller without use for it
    // may pass null.
    if (description)
        *description = label->text();
    return label;
}
