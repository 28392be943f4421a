// The export of 1000 evaluations against the floor: libxlsxwriter alone
// writing a workbook of the very same cells, prepared beforehand.
#include "fulldata.h"
#include "reports/csvwriter.h"
#include "reports/evaluationexport.h"
#include "reports/evaluationtable.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <variant>
#include <vector>

namespace
{

struct Folder {
    QTemporaryDir dir;
    QString data;
    Folder() : data(dir.filePath(QStringLiteral("ludravenique.dat")))
    {
        if (!bench::writeFullDataFile(dir.path()))
            std::abort();
    }
};

Folder &folder()
{
    static Folder f;
    return f;
}

// The whole export as the command runs it: read, summarise, write, rename.
void BM_ExportWorkbook(benchmark::State &state)
{
    const QString out = folder().dir.filePath(QStringLiteral("todo.xlsx"));
    for (auto _ : state)
        if (exportEvaluations({folder().data}, out))
            state.SkipWithError("export failed");
}
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond);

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
    using Cell = std::variant<std::monostate, double, QByteArray>;
    std::vector<std::vector<Cell>> cells;
    for (const auto &row : table.rows) {
        auto &out = cells.emplace_back();
        for (const auto &cell : row) {
            if (const auto *n = std::get_if<double>(&cell))
                out.emplace_back(*n);
            else if (const auto *t = std::get_if<QString>(&cell))
                out.emplace_back(t->toUtf8());
            else
                out.emplace_back(std::monostate{});
        }
    }
    std::vector<QByteArray> header;
    for (const QString &h : table.header)
        header.push_back(h.toUtf8());
    const QByteArray out = QFile::encodeName(folder().dir.filePath(QStringLiteral("floor.xlsx")));

    for (auto _ : state) {
        lxw_workbook *book = workbook_new(out.constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Evaluaciones");
        for (std::size_t c = 0; c < header.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].constData(), nullptr);
        for (std::size_t r = 0; r < cells.size(); ++r)
            for (std::size_t c = 0; c < cells[r].size(); ++c) {
                if (const auto *n = std::get_if<double>(&cells[r][c]))
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), *n, nullptr);
                else if (const auto *t = std::get_if<QByteArray>(&cells[r][c]))
                    worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), t->constData(), nullptr);
            }
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter failed");
    }
}
BENCHMARK(BM_WorkbookFloor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
