#pragma once

#include "reports/evaluationtable.h"

#include <QByteArray>
#include <QLocale>

// The table as CSV for a spreadsheet of the given regional format: UTF-8 with
// a byte-order mark, ";" between fields where the decimal separator is a
// comma and "," elsewhere, fields quoted as RFC 4180 asks, CR LF line ends.
// A text a spreadsheet would run as a formula gets a leading apostrophe.
QByteArray csvText(const EvaluationTable &table, const QLocale &locale = QLocale());

// The separator a spreadsheet of that regional format expects.
QChar csvSeparator(const QLocale &locale);
