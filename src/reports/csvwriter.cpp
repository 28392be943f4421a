#include "reports/csvwriter.h"

#include <QRegularExpression>

namespace
{

void appendField(QString &out, const QString &text, QChar separator)
{
    const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote) {
        out += text;
        return;
    }
    out += QLatin1Char('"');
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    out += doubled;
    out += QLatin1Char('"');
}

// A spreadsheet opening the file takes a cell that starts with one of these
// as a formula (or, as one once trimmed, after blanks of any kind, a tab or a
// line break), and "|" as a command to run; a leading apostrophe keeps it the
// text that was typed, as spreadsheet users write it by hand. A text that is
// plainly a number ("-3", "+1,5") runs nothing and stays a number.
QString neutralised(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@|");
    qsizetype first = 0;
    while (first < text.size() && (text.at(first).isSpace() || text.at(first).category() == QChar::Other_Control ||
                                   text.at(first).category() == QChar::Other_Format))
        ++first;
    if (first == text.size() || !formulaStarts.contains(text.at(first)))
        return text;
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    if (plainNumber.match(text.mid(first)).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

QString cellText(const EvaluationTable::Cell &cell, const QLocale &locale)
{
    if (const auto *number = std::get_if<double>(&cell)) {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(*number, 'g', 15);
    }
    if (const auto *text = std::get_if<QString>(&cell))
        return neutralised(*text);
    if (const auto *date = std::get_if<QDate>(&cell))
        return date->toString(QStringLiteral("dd/MM/yyyy"));
    return {};
}

} // namespace

QChar csvSeparator(const QLocale &locale)
{
    return locale.decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
}

QByteArray csvText(const EvaluationTable &table, const QLocale &locale)
{
    const QChar separator = csvSeparator(locale);
    QString out;
    const auto line = [&](const auto &cells, const auto &text) {
        bool first = true;
        for (const auto &cell : cells) {
            if (!first)
                out += separator;
            first = false;
            appendField(out, text(cell), separator);
        }
        out += QStringLiteral("\r\n");
    };
    line(table.header, [](const QString &s) { return s; });
    for (const auto &cells : table.rows)
        line(cells, [&locale](const EvaluationTable::Cell &c) { return cellText(c, locale); });
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}
