#pragma once

#include "core/evaluationstore.h"
#include "core/evaluationsummary.h"
#include "kit/savename.h"

#include <vector>

class QWidget;

// «Fecha de evaluación…»: the day the stored evaluation in `slot` was made,
// changed with a date editor. A day still to come or before the birth date is
// refused in the dialog itself, which stays open. True when a date was stored.
bool askEvaluationDate(QWidget *parent, const QString &title, EvaluationStore &store, int slot);

// «Informe…»: a child's progress report as a PDF, under a name the user chooses.
void saveProgressReportOf(QWidget *parent, const QString &title, const std::vector<EvaluationSummary> &evaluations,
                          const SaveNameQuestion &ask);
