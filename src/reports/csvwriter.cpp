#include "reports/csvwriter.h"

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

QString cellText(const EvaluationTable::Cell &cell, const QLocale &locale)
{
    if (const auto *number = std::get_if<double>(&cell)) {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(*number, 'g', 15);
    }
    if (const auto *text = std::get_if<QString>(&cell))
        return *text;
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
