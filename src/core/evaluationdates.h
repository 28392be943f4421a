#pragma once

#include "core/registros.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <map>
#include <optional>

// The day each evaluation was made. A date belongs to a record number and to
// the child it was given for (the name and birth date as the record stored
// them then): when the record later holds another child, written by some
// other program, the date no longer applies and the evaluation reads as
// undated. A correction saved here moves the date along with it.
class EvaluationDates
{
public:
    struct Entry {
        QDate date;
        QString name;  // Nombre as stored, without the blanks and NULs that pad it
        QString birth; // Fecha, likewise
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // The date of the evaluation in `slot`, which stores `record`; invalid when it has none.
    QDate of(int slot, const Registro &record) const;
    void set(int slot, QDate date, const Registro &record);
    void clear(int slot);
    bool isEmpty() const { return entries_.empty(); }
    const std::map<int, Entry> &entries() const { return entries_; }

    // What a save of `slot` from `before` to `after` makes of its date: a
    // record that held nothing is dated `today`; a record emptied loses its
    // date; any other keeps the date it had, now tied to what it stores.
    void saved(int slot, const Registro &before, const Registro &after, QDate today);

    // The file's content: the data file it belongs to by name, then a line per date.
    QByteArray encode(const QString &dataFileName) const;
    // Nothing, and `why` in Spanish, for content that is not such a file or
    // that belongs to another data file.
    static std::optional<EvaluationDates> decode(const QByteArray &content, const QString &dataFileName, QString *why);

    friend bool operator==(const EvaluationDates &, const EvaluationDates &) = default;

private:
    std::map<int, Entry> entries_;
};

// Why a date cannot be the day this evaluation was made, in Spanish: a day
// still to come, or one before the birth date the record holds (when it
// reads as a date). Nothing when it can.
std::optional<QString> whyNotEvaluationDate(QDate date, const Registro &record, QDate today);

// The age on a day, in whole months, from a birth date as typed; nothing when
// the birth date does not read as one or is later.
std::optional<int> ageInMonths(const QString &birth, QDate on);
// «7 años y 3 meses», «1 año», «5 meses».
QString ageText(int months);
// A date the way the program shows it: 04/01/2027; «sin fecha» when invalid.
QString dateText(QDate date);
