#pragma once

#include "core/registros.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// What the session and the storages beneath it tell each other and the
// windows about evaluations, wherever they are kept.

// One evaluation as a storage holds it: where it is shown (1 to 1000, and
// for the data file where it lies) and a version that grows each time it is
// stored.
struct Evaluation {
    int slot = 0;
    quint64 version = 0;
    Registro record;
};

// An evaluation of another archivo the user may read, to look at only.
struct OtherEvaluation {
    QString archivo; // its name, as the user knows it
    int slot = 0;
    Registro record;
    QDate evaluated{}; // the day it was made, where known
};

// An evaluation that someone else stored after it was loaded here, while it
// was being changed here: nothing of either side was written over.
struct EvaluationConflict {
    int slot = 0;
    QString who;    // the name the storage knows them by (a server's user name)
    QDateTime when; // when they stored it
    Registro theirs;
    quint64 version = 0; // the version theirs is
};

// One save of an evaluation, as a storage that keeps them tells it.
struct EvaluationChange {
    struct Field {
        QString name; // the record's field name: Nombre … Observaciones, Punto1 … Punto34
        QString before;
        QString after;
    };
    QString who;
    QDateTime when;
    quint64 version = 0;
    QList<Field> fields;
};

// Why something asked of the evaluations could not be done, in Spanish, for the user.
struct EvaluationFailure {
    enum Kind {
        InUse,       // someone else is working with the evaluations
        Unavailable, // they cannot be reached or read
        ReadOnly,    // opened only to look
        WriteFailed, // a save did not go through; everything is still in memory
        Conflict,    // someone else stored some of them since they were loaded here
    } kind;
    QString message;
    QList<EvaluationConflict> conflicts = {}; // with Conflict: each evaluation, as the other stored it
    // With WriteFailed: what was opened is no longer under its name (moved,
    // deleted, replaced); storing all of them puts every evaluation there again.
    bool nameLost = false;
};

// Unsaved work an earlier run left, found at opening: either something to
// take back (Recoverable) or only a warning that nothing can be taken from.
struct EvaluationOffer {
    enum Kind { Recoverable, Warning } kind;
    QString message; // what it is and what the choices do
    // Taking it back would put a save's earlier state back (a torn save's backup):
    // never the choice of a question's default or of Escape.
    bool undoesSave = false;
};

enum class EvaluationAccess { ReadWrite, ReadOnly };

// Two records that mean the same evaluation: equal bytes, or blanks over a never-filled one.
bool sameEvaluation(const Registro &a, const Registro &b);

Q_DECLARE_METATYPE(EvaluationFailure)
Q_DECLARE_METATYPE(EvaluationConflict)
Q_DECLARE_METATYPE(OtherEvaluation)
