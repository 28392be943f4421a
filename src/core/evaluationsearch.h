#pragma once

#include <QLocale>
#include <QString>

#include <optional>

class Registro;

// How a typed search meets what the records hold: without regard to case,
// accents or how many blanks stand between words.
namespace search
{

// Lower case, accents taken off (ñ becomes n), blanks at the ends dropped and
// every run of blanks inside made one blank.
QString fold(const QString &text);

// True when the folded needle occurs in the folded haystack where a word
// starts; an empty needle matches everything. Both must already be folded.
bool contains(const QString &foldedHaystack, const QString &foldedNeedle);

// What a search looks in, of a record: name, age, sex, birth date,
// institution and type, as shown, each folded and kept apart from the next,
// so that no search runs on from one field into another.
QString textOf(const Registro &record);

// Who a record is of, for telling children apart: name and birth date folded,
// without any blank, the date as the day it reads as however it was typed;
// empty for a record without a name.
QString childIdentity(const QString &name, const QString &birth);

// Two records are of the same child when name and birth date agree once case,
// accents and every blank are set aside. A record without a name is nobody's.
bool sameChild(const QString &nameA, const QString &birthA, const QString &nameB, const QString &birthB);

// A record number typed by the user: a whole number from 1 to 1000, blanks
// around it allowed; anything else gives nothing.
std::optional<int> parseRecordNumber(const QString &text, const QLocale &locale = QLocale());

} // namespace search
