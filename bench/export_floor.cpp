// Whole-process floor of "ludravenique --exportar FILE.xlsx": the program's
// table of the data file in the working folder, the cells of each of its
// sheets written straight into libxlsxwriter with nothing between (no widths,
// filter or frozen header), as one process.
// Usage: ludravenique_export_floor OUT.xlsx
//        ludravenique_export_floor --write-data: leaves a full data file in the working folder.

#include "fulldata.h"
#include "reports/evaluationtable.h"

#include <QFile>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.xlsx\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "--write-data") == 0)
        return bench::writeFullDataFile(QStringLiteral(".")) ? 0 : 1;
    EvaluationTable table = evaluationTable();
    if (appendDataFile(table, QStringLiteral("ludravenique.dat")))
        return 1;
    table.sheets.push_back(childrenByLevel(table)); // the workbook's second sheet, as the export adds it
    lxw_workbook *book = workbook_new(argv[1]);
    // Dates need a number format to be dates; nothing else gets one.
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    const auto write = [&](const char *name, const QStringList &header,
                           const std::vector<std::vector<EvaluationTable::Cell>> &rows) {
        lxw_worksheet *sheet = workbook_add_worksheet(book, name);
        for (int c = 0; c < header.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(), nullptr);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const auto &cell = rows[r][c];
                const auto at = lxw_row_t(r + 1);
                if (const auto *n = std::get_if<double>(&cell)) {
                    worksheet_write_number(sheet, at, lxw_col_t(c), *n, nullptr);
                } else if (const auto *t = std::get_if<QString>(&cell)) {
                    worksheet_write_string(sheet, at, lxw_col_t(c), t->toUtf8().constData(), nullptr);
                } else if (const auto *d = std::get_if<QDate>(&cell)) {
                    lxw_datetime when{d->year(), d->month(), d->day(), 0, 0, 0};
                    worksheet_write_datetime(sheet, at, lxw_col_t(c), &when, date);
                }
            }
    };
    write("Evaluaciones", table.header, table.rows);
    for (const EvaluationTable::Sheet &more : table.sheets)
        write(more.name.toUtf8().constData(), more.header, more.rows);
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
