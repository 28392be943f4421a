// The export of 1000 evaluations against the floor: libxlsxwriter alone
// writing a workbook of the very same sheets and cells, prepared beforehand.
#include "fulldata.h"
#include "reports/csvwriter.h"
#include "reports/evaluationexport.h"
#include "reports/evaluationtable.h"
#include "runbenchmarks.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <variant>
#include <vector>

namespace
{

// dir is declared before data because members are built in that order and data's path is taken
// from dir. The temporary directory is deleted with the struct, so the exported files written
// beside the data file go with it.
struct Folder {
    QTemporaryDir dir;
    QString data;
    Folder() : data(dir.filePath(QStringLiteral("ludravenique.dat")))
    {
        // There is nothing to measure without the data file, so the program stops here instead of
        // timing failed exports.
        if (!bench::writeFullDataFile(dir.path()))
            std::abort();
    }
};

// Built on the first call and kept until the program exits, so the benchmarks share one data file
// and it is written once.
Folder &folder()
{
    static Folder f;
    return f;
}

// The whole export as the command runs it: read, summarise, write, rename.
void BM_ExportWorkbook(benchmark::State &state)
{
    // Calling folder() before the loop keeps the writing of the data file out of the measured
    // time.
    const QString out = folder().dir.filePath(QStringLiteral("todo.xlsx"));
    // exportEvaluations gives a value that tests true on failure. The output path stays the same,
    // so from the second pass on the export replaces an existing file.
    for (auto _ : state)
        if (exportEvaluations({folder().data}, out))
            state.SkipWithError("export failed");
}
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond);

// Differs from BM_ExportWorkbook in the extension of the output path alone.
void BM_ExportCsv(benchmark::State &state)
{
    const QString out = folder().dir.filePath(QStringLiteral("todo.csv"));
    for (auto _ : state)
        if (exportEvaluations({folder().data}, out))
            state.SkipWithError("export failed");
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

// The floor: the same cells, already UTF-8 and numbers, straight into libxlsxwriter.
void BM_WorkbookFloor(benchmark::State &state)
{
    EvaluationTable table = evaluationTable();
    if (appendDataFile(table, folder().data))
        std::abort();
    table.sheets.push_back(childrenByLevel(table)); // the workbook's second sheet, as the export adds it
    // Every sheet's cells, already UTF-8, numbers and dates.
    using Cell = std::variant<std::monostate, double, QByteArray, lxw_datetime>;
    // Owns its texts as UTF-8 bytes, so the timed loop can hand plain char pointers to the library
    // without converting anything.
    struct Sheet {
        QByteArray name;
        std::vector<QByteArray> header;
        std::vector<std::vector<Cell>> cells;
    };
    const auto prepare = [](const QString &name, const QStringList &header,
                            const std::vector<std::vector<EvaluationTable::Cell>> &rows) {
        Sheet sheet{name.toUtf8(), {}, {}};
        for (const QString &h : header)
            sheet.header.push_back(h.toUtf8());
        for (const auto &row : rows) {
            auto &out = sheet.cells.emplace_back();
            // A cell that is neither number, text nor date still gets an empty entry, because the
            // writing loop takes the column number from the position in the row.
            for (const auto &cell : row) {
                if (const auto *n = std::get_if<double>(&cell))
                    out.emplace_back(*n);
                else if (const auto *t = std::get_if<QString>(&cell))
                    out.emplace_back(t->toUtf8());
                else if (const auto *d = std::get_if<QDate>(&cell))
                    out.emplace_back(lxw_datetime{d->year(), d->month(), d->day(), 0, 0, 0});
                else
                    out.emplace_back(std::monostate{});
            }
        }
        return sheet;
    };
    std::vector<Sheet> sheets{prepare(QStringLiteral("Evaluaciones"), table.header, table.rows)};
    for (const EvaluationTable::Sheet &more : table.sheets)
        sheets.push_back(prepare(more.name, more.header, more.rows));
    const QByteArray out = QFile::encodeName(folder().dir.filePath(QStringLiteral("floor.xlsx")));

    for (auto _ : state) {
        lxw_workbook *book = workbook_new(out.constData());
        // The format belongs to the workbook and is freed with it by workbook_close, so it is made
        // again in every pass.
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "dd/mm/yyyy");
        for (Sheet &s : sheets) {
            lxw_worksheet *sheet = workbook_add_worksheet(book, s.name.constData());
            for (std::size_t c = 0; c < s.header.size(); ++c)
                worksheet_write_string(sheet, 0, lxw_col_t(c), s.header[c].constData(), nullptr);
            // Row 0 holds the header, so cells[0] goes to worksheet row 1. An empty cell matches
            // none of the three types and nothing is written for it.
            for (std::size_t r = 0; r < s.cells.size(); ++r)
                for (std::size_t c = 0; c < s.cells[r].size(); ++c) {
                    const auto row = lxw_row_t(r + 1);
                    if (const auto *n = std::get_if<double>(&s.cells[r][c]))
                        worksheet_write_number(sheet, row, lxw_col_t(c), *n, nullptr);
                    else if (const auto *t = std::get_if<QByteArray>(&s.cells[r][c]))
                        worksheet_write_string(sheet, row, lxw_col_t(c), t->constData(), nullptr);
                    else if (auto *d = std::get_if<lxw_datetime>(&s.cells[r][c]))
                        worksheet_write_datetime(sheet, row, lxw_col_t(c), d, date);
                }
        }
        // libxlsxwriter assembles and packs the file in workbook_close, so this call is a real
        // part of the floor and must stay inside the timed loop. It also frees the workbook, its
        // sheets and its formats.
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter failed");
    }
}
BENCHMARK(BM_WorkbookFloor)->Unit(benchmark::kMillisecond);

} // namespace

// The workbook writer is a module found beside the program: it needs the application to say where that is.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
