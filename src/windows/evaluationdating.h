#pragma once

#include "core/evaluationsession.h"
#include "core/evaluationsummary.h"
#include "kit/savename.h"

#include <QKeyCombination>

#include <vector>

class ColorButton;
class QWidget;

// «Fecha de evaluación…»: the day the stored evaluation in `slot` was made,
// changed with a date editor. A day still to come or before the birth date is
// refused in the dialog itself, which stays open. True when a date was stored.
bool askEvaluationDate(QWidget *parent, const QString &title, EvaluationSession &store, int slot);

// «Informe…»: a child's progress report as a PDF, under a name the user chooses.
void saveProgressReportOf(QWidget *parent, const QString &title, const std::vector<EvaluationSummary> &evaluations,
                          const SaveNameQuestion &ask);

// An orange command button of the list and the history, with its Alt key.
ColorButton *commandButton(const QString &caption, const QString &name, QKeyCombination key, QWidget *parent);
