// The module workbook: the export's .xlsx writer, with libxlsxwriter, loaded on
// first use (see reports/workbookwriter.h).
#include "reports/workbookwriter_module.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace
{

// Groups the library's codes by what the user can do about them; a code without a case of its own
// is reported by its number.
QString causeOf(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("no hay memoria suficiente");
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("no se pudo crear el archivo (revise los permisos de la carpeta y el espacio libre)");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("no se pudo escribir el archivo (¿está lleno el disco?)");
    default:
        return QStringLiteral("error %1 de la biblioteca de hojas de cálculo").arg(int(error));
    }
}

// The length is counted in UTF-16 units, an estimate of the width on screen; an empty cell counts
// 0.
qsizetype shownLength(const EvaluationTable::Cell &cell)
{
    if (const auto *text = std::get_if<QString>(&cell)) {
        // A multi-line observation is as wide as its longest line.
        qsizetype longest = 0;
        // A text of «sí», a line break and «sin apoyo» counts 9, not 12.
        for (const QStringView line : QStringView(*text).split(QLatin1Char('\n')))
            longest = std::max(longest, line.size());
        return longest;
    }
    if (const auto *number = std::get_if<double>(&cell)) {
        // As many characters as the number takes in its shortest six-digit form,
        // counted without building a string for each of the table's numbers.
        // A negative zero shows as 0.
        const double value = *number == 0 ? 0.0 : *number;
        // The longest six-digit form, such as -1.23457e-100, takes 13 characters, so the buffer
        // cannot run out and the result's error code needs no look. 12.3456789 becomes 12.3457 and
        // counts 7.
        char shown[32];
        const auto end = std::to_chars(std::begin(shown), std::end(shown), value, std::chars_format::general, 6);
        return end.ptr - shown;
    }
    if (std::holds_alternative<QDate>(cell))
        return 10; // dd/mm/yyyy
    return 0;
}

// An entry of 20 characters gives a width of 23, an empty column 6 and an observation of 100
// characters 60.
double fittedColumnWidth(qsizetype longestEntry)
{
    // Room for the filter's drop-down arrow, and no column wider than a screen's third.
    return std::clamp(double(longestEntry) + 3.0, 6.0, 60.0);
}

// The formats shared by all sheets of one workbook. They belong to the workbook and are freed with
// it, so they are of no use after workbook_close().
struct Formats {
    lxw_format *bold;
    lxw_format *date;
};

// One sheet: the header in bold, frozen and filtered, each column as wide as its longest entry.
void writeSheet(lxw_worksheet *sheet, const QStringList &header,
                const std::vector<std::vector<EvaluationTable::Cell>> &rows, const Formats &formats)
{
    // One width per heading, starting from the heading's own length, so that a column of short
    // values still shows its title.
    std::vector<qsizetype> widths(static_cast<std::size_t>(header.size()), 0);
    for (qsizetype c = 0; c < header.size(); ++c) {
        const QByteArray utf8 = header.at(c).toUtf8();
        worksheet_write_string(sheet, 0, lxw_col_t(c), utf8.constData(), formats.bold);
        widths[std::size_t(c)] = header.at(c).size();
    }
    // Row 0 is the header. The counter ends one past the last row written, which the filter's
    // range below relies on.
    lxw_row_t row = 1;
    for (const auto &cells : rows) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const EvaluationTable::Cell &cell = cells[c];
            // A cell that holds nothing matches none of the three types and is left out of the
            // sheet, which shows it blank.
            if (const auto *number = std::get_if<double>(&cell)) {
                worksheet_write_number(sheet, row, lxw_col_t(c), *number, nullptr);
            } else if (const auto *text = std::get_if<QString>(&cell)) {
                const QByteArray utf8 = text->toUtf8();
                worksheet_write_string(sheet, row, lxw_col_t(c), utf8.constData(), nullptr);
            } else if (const auto *date = std::get_if<QDate>(&cell)) {
                // A workbook stores a date as a number of days; without the date format the cell
                // would show that bare number. The time is left at midnight.
                lxw_datetime when{date->year(), date->month(), date->day(), 0, 0, 0};
                worksheet_write_datetime(sheet, row, lxw_col_t(c), &when, formats.date);
            }
            // A row longer than the header is written in full, but its extra cells have no width
            // to update.
            if (c < widths.size())
                widths[c] = std::max(widths[c], shownLength(cell));
        }
        ++row;
    }
    // Widths are set once all rows have been measured.
    for (std::size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), fittedColumnWidth(widths[c]), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    // Without headings, size() - 1 would wrap around to a huge column number. With headings but no
    // rows, row - 1 is 0 and the filter covers the header alone.
    if (!widths.empty())
        worksheet_autofilter(sheet, 0, 0, row - 1, lxw_col_t(widths.size() - 1));
}

std::optional<QString> writeFile(const EvaluationTable &table, const QString &path)
{
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook *workbook = workbook_new(fileName.constData());
    if (!workbook)
        return QStringLiteral("no se pudo crear el libro de cálculo");
    Formats formats{workbook_add_format(workbook), workbook_add_format(workbook)};
    format_set_bold(formats.bold);
    format_set_num_format(formats.date, "dd/mm/yyyy");

    // The evaluations are added first, so they are the workbook's first sheet; the further sheets
    // follow in the table's order.
    writeSheet(workbook_add_worksheet(workbook, "Evaluaciones"), table.header, table.rows, formats);
    for (const EvaluationTable::Sheet &more : table.sheets) {
        const QByteArray name = more.name.toUtf8();
        writeSheet(workbook_add_worksheet(workbook, name.constData()), more.header, more.rows, formats);
    }

    // The library assembles and writes the file here, so a full disk or a forbidden folder shows
    // up at this call. It also frees the workbook, whatever it returns: neither the workbook nor
    // its formats may be used afterwards.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        return causeOf(error);
    return std::nullopt;
}

} // namespace

std::optional<QString> WorkbookPlugin::write(const EvaluationTable &table, const QString &path) const
{
    return writeFile(table, path);
}
