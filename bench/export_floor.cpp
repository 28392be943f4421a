// Whole-process floor of "ludravenique --exportar FILE.xlsx": the program's
// table of the data file in the working folder, its cells written straight
// into libxlsxwriter with nothing between, as one process.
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
    lxw_workbook *book = workbook_new(argv[1]);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Evaluaciones");
    for (int c = 0; c < table.header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.header[c].toUtf8().constData(), nullptr);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const auto &cell = table.rows[r][c];
            if (const auto *n = std::get_if<double>(&cell))
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), *n, nullptr);
            else if (const auto *t = std::get_if<QString>(&cell))
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), t->toUtf8().constData(), nullptr);
        }
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
