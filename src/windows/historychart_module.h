#pragma once

#include "windows/historychart.h"

// The module's root object, found by Qt's plugin loader (core/module.h).
class HistoryChartPlugin : public QObject, public HistoryChartModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUDRAVENIQUE_HISTORYCHART_IID FILE "module.json")
    Q_INTERFACES(HistoryChartModule)

public:
    QWidget *make(const std::vector<EvaluationSummary> &evaluations, QWidget *parent,
                  QString *description) const override;
};
