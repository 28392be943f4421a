// The list of evaluations on a full file: its first frame against the
// evaluation window's own, one search keystroke, and a child's history.
#include "core/datafile.h"
#include "core/evaluationdates.h"
#include "core/evaluationhistory.h"
#include "core/evaluationsession.h"
#include "core/filestorage.h"
#include "fulldata.h"
#include "kit/shell.h"
#include "printing/progressreport.h"
#include "program/program.h"
#include "runbenchmarks.h"
#include "sessionwait.h"
#include "windows/evaluationlistmodel.h"
#include "windows/frmentrada.h"
#include "windows/frmevaluaciones.h"
#include "windows/frmhistorial.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace
{

// 1000 filled records in a temporary working folder; ten of them (every
// hundredth) are evaluations of one child, for the history.
class FullDataFolder
{
public:
    FullDataFolder() : previous_(QDir::currentPath())
    {
        Registros table = bench::fullTable();
        for (int n = 1; n <= Registros::kCount; n += 100)
            table.at(n).setText(Registro::Nombre, QStringLiteral("José Pérez"));
        const DataFile file(QDir(dir_.path()).filePath(QStringLiteral("ludravenique.dat")));
        if (!dir_.isValid() || file.writeAll(table))
            throw std::runtime_error("cannot prepare the data file");
        QDir::setCurrent(dir_.path());
    }
    ~FullDataFolder() { QDir::setCurrent(previous_); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// From nothing to the first frame: widgets, lock, the whole data file, one paint.
template <typename Window> void firstFrame(benchmark::State &state)
{
    FullDataFolder folder;
    for (auto _ : state) {
        EvaluationSession store;
        store.use(std::make_unique<FileStorage>());
        Shell shell([] {});
        Window w(shell, store);
        // The window is shown once the evaluations are open.
        if (bench::openSession(store, EvaluationAccess::ReadWrite) || !w.load())
            state.SkipWithError("the window refused to open");
        w.resize(1016, 731);
        benchmark::DoNotOptimize(w.grab());
    }
}

void Entrada_FirstFrame(benchmark::State &state)
{
    firstFrame<frmentrada>(state);
}
BENCHMARK(Entrada_FirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void List_FirstFrame(benchmark::State &state)
{
    firstFrame<frmevaluaciones>(state);
}
BENCHMARK(List_FirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first keystroke after the table was read: the 1000 rows' texts folded, then filtered.
void List_FirstSearch(benchmark::State &state)
{
    const Registros table = bench::fullTable();
    EvaluationListModel model;
    EvaluationFilter filter;
    filter.setSourceModel(&model);
    for (auto _ : state) {
        model.reload(table);
        filter.setSearch(QStringLiteral("n"));
        benchmark::DoNotOptimize(filter.rowCount());
        filter.setSearch(QString());
    }
}
BENCHMARK(List_FirstSearch)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with every evaluation dated, as its column shows them.
void List_FirstSearchDated(benchmark::State &state)
{
    const Registros table = bench::fullTable();
    EvaluationDates dates;
    for (int n = 1; n <= Registros::kCount; ++n)
        dates.set(n, QDate(2026, 1, 1).addDays(-n), table.at(n));
    EvaluationListModel model;
    EvaluationFilter filter;
    filter.setSourceModel(&model);
    for (auto _ : state) {
        model.reload(table);
        model.setDates(dates);
        filter.setSearch(QStringLiteral("n"));
        benchmark::DoNotOptimize(filter.rowCount());
        filter.setSearch(QString());
    }
}
BENCHMARK(List_FirstSearchDated)->UseRealTime()->Unit(benchmark::kMillisecond);

// A child evaluated twelve times, once a month, in records taken from the last down.
std::vector<EvaluationSummary> twelveDated()
{
    const Registros table = bench::fullTable();
    std::vector<EvaluationSummary> all;
    for (int i = 0; i < 12; ++i) {
        Registro r = table.at(1 + i);
        r.setText(Registro::Nombre, QStringLiteral("José Pérez"));
        r.setText(Registro::Fecha, QStringLiteral("10/05/2018"));
        all.push_back(summarize(r, 12 - i));
        all.back().evaluated = QDate(2025, 1, 15).addMonths(i);
    }
    return history::evaluationsOf(all, all.front());
}

// The history of that child: table, chart and changes, in date order.
void Dates_HistoryTwelve(benchmark::State &state)
{
    const auto evaluations = twelveDated();
    Shell shell([] {});
    EvaluationSession store;
    store.use(std::make_unique<FileStorage>());
    registerWindows(shell, store);
    for (auto _ : state) {
        showHistoryOf(shell, evaluations, evaluations.front());
        benchmark::DoNotOptimize(shell.instance(WindowId::Historial));
    }
}
BENCHMARK(Dates_HistoryTwelve)->UseRealTime()->Unit(benchmark::kMillisecond);

// Its progress report, written to a PDF file.
void Dates_ReportTwelve(benchmark::State &state)
{
    const auto evaluations = twelveDated();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("informe.pdf"));
    for (auto _ : state)
        if (saveProgressReport(evaluations, path))
            state.SkipWithError("the report was not written");
}
BENCHMARK(Dates_ReportTwelve)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every row summarised, as sorting by a result column or the history needs.
void List_AllSummaries(benchmark::State &state)
{
    const Registros table = bench::fullTable();
    EvaluationListModel model;
    for (auto _ : state) {
        model.reload(table);
        benchmark::DoNotOptimize(model.summaries());
    }
}
BENCHMARK(List_AllSummaries)->UseRealTime()->Unit(benchmark::kMillisecond);

// The program's windows on the full file, the list open.
struct OpenList {
    FullDataFolder folder;
    EvaluationSession store;
    Shell shell{[] {}};
    frmevaluaciones *list = nullptr;
    OpenList()
    {
        store.use(std::make_unique<FileStorage>());
        registerWindows(shell, store);
        if (bench::openSession(store, EvaluationAccess::ReadWrite) || !shell.show(WindowId::Evaluaciones))
            throw std::runtime_error("the list did not open");
        list = static_cast<frmevaluaciones *>(shell.instance(WindowId::Evaluaciones));
    }
};

// One keystroke: "jos" becomes "jose" (or back), the table filtered and counted.
void List_SearchKeystroke(benchmark::State &state)
{
    OpenList run;
    auto *search = run.list->findChild<QLineEdit *>(QStringLiteral("txtBuscar"));
    bool longer = false;
    for (auto _ : state) {
        search->setText(longer ? QStringLiteral("jose") : QStringLiteral("jos"));
        longer = !longer;
        benchmark::DoNotOptimize(run.list->filter()->rowCount());
    }
}
BENCHMARK(List_SearchKeystroke)->UseRealTime()->Unit(benchmark::kMicrosecond);

// "Historial" on a child evaluated ten times: found among 1000, table, chart and changes built.
void List_History(benchmark::State &state)
{
    OpenList run;
    auto *view = run.list->findChild<QTableView *>(QStringLiteral("tblEvaluaciones"));
    view->setCurrentIndex(view->model()->index(0, 0));
    for (auto _ : state) {
        run.list->showHistory();
        auto *history = static_cast<frmhistorial *>(run.shell.instance(WindowId::Historial));
        if (!history || history->evaluations().size() != 10)
            state.SkipWithError("the history did not show ten evaluations");
        benchmark::DoNotOptimize(history);
    }
}
BENCHMARK(List_History)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpProgram();

    return runBenchmarks(argc, argv);
}
