#pragma once

#include "core/evaluationsession.h"

#include <QString>

#include <functional>

class QWidget;

// What the windows show of evaluations that several computers work on at once.

// What comes before a window first opens the evaluations (the program's choice
// of an archivo of the server); false when the user gave up, and nothing opens.
using BeforeOpening = std::function<bool(QWidget *parent)>;

// A window's title with the archivo open, when the evaluations are one, and
// whether it is open only to look: «EVALUACIONES — archivo «Grupo A» (solo consulta)».
QString titleFor(const QString &title, const EvaluationSession &store);

// A field of the record as the user knows it: «Nombre», «Fecha de nacimiento»,
// «Punto 3 (RODADO: DERECHA)», from the record's own field name (Nombre, Punto3…).
QString fieldCaption(const QString &fieldName);

// Asks whose version of an evaluation to keep, when someone else stored it
// while it was being changed here (`mine`, as typed here). True: keep mine
// (to be stored over theirs); false: take theirs. Named "dlgConflicto".
bool askKeepMine(QWidget *parent, const QString &title, const EvaluationSession::Conflict &conflict,
                 const Registro &mine);

// The saves of record `slot` with who made them, when, and each field before
// and after, in a dialog named "dlgCambios"; why not, when they cannot be
// read. Shown when the store has them: the window is not held up meanwhile.
void showChanges(QWidget *parent, const QString &title, EvaluationSession &store, int slot);
