// Data file, scoring and evaluation window, each beside the cheapest thing the
// same work could possibly cost on this machine (the floor).

#include "fulldata.h"

#include "core/datafile.h"
#include "core/scoring.h"
#include "kit/shell.h"
#include "program/program.h"
#include "windows/frmentrada.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace
{

// A fresh folder holding a full data file, the benchmark's working folder while it lives.
class FullDataFolder
{
public:
    FullDataFolder() : previous_(QDir::currentPath())
    {
        if (!dir_.isValid() || !bench::writeFullDataFile(dir_.path()))
            throw std::runtime_error("cannot prepare the data file");
        QDir::setCurrent(dir_.path());
    }
    ~FullDataFolder() { QDir::setCurrent(previous_); }
    QByteArray file(const char *name) const { return QDir(dir_.path()).filePath(QLatin1String(name)).toLocal8Bit(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

void Floor_Write233000Fsync(benchmark::State &state)
{
    FullDataFolder folder;
    const QByteArray path = folder.file("floor.bin");
    const QByteArray bytes(DataFile::kImageSize, 'x');
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size() || ::fsync(fd) != 0)
            state.SkipWithError("floor write failed");
        ::close(fd);
    }
}
BENCHMARK(Floor_Write233000Fsync)->UseRealTime();

void Floor_Read233000(benchmark::State &state)
{
    FullDataFolder folder;
    const QByteArray path = folder.file("ludravenique.dat");
    QByteArray bytes(DataFile::kImageSize, '\0');
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, bytes.data(), bytes.size()) != bytes.size())
            state.SkipWithError("floor read failed");
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(Floor_Read233000)->UseRealTime();

void DataFile_LoadAll(benchmark::State &state)
{
    FullDataFolder folder;
    const DataFile file;
    Registros table;
    for (auto _ : state) {
        if (file.loadAll(table))
            state.SkipWithError("loadAll failed");
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(DataFile_LoadAll)->UseRealTime();

void DataFile_WriteOne(benchmark::State &state)
{
    FullDataFolder folder;
    const DataFile file;
    const Registros table = bench::fullTable();
    for (auto _ : state) {
        if (file.writeOne(table, 500))
            state.SkipWithError("writeOne failed");
    }
}
BENCHMARK(DataFile_WriteOne)->UseRealTime();

void DataFile_WriteAll(benchmark::State &state)
{
    FullDataFolder folder;
    const DataFile file;
    const Registros table = bench::fullTable();
    for (auto _ : state) {
        if (file.writeAll(table))
            state.SkipWithError("writeAll failed");
    }
}
BENCHMARK(DataFile_WriteAll)->UseRealTime();

void Scores_Process(benchmark::State &state)
{
    const Registros table = bench::fullTable();
    std::array<QString, items::kItemCount> texts;
    for (int item = 1; item <= items::kItemCount; ++item)
        texts[item - 1] = table.at(7).text(Registro::punto(item));
    const QLocale locale(QStringLiteral("es_MX"));
    for (auto _ : state) {
        const scores::Results results = scores::process(texts, locale);
        if (results.failure)
            state.SkipWithError("scoring failed");
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(Scores_Process);

// The evaluation window from nothing to ready: widgets, lock, the whole data file, record 1.
void Entrada_Open(benchmark::State &state)
{
    FullDataFolder folder;
    for (auto _ : state) {
        Trastornos trastornos;
        Shell shell([] {});
        frmentrada w(shell, trastornos);
        if (!w.load())
            state.SkipWithError("the evaluation window refused to open");
        benchmark::DoNotOptimize(&w);
    }
}
BENCHMARK(Entrada_Open)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ludravenique"));
    setUpProgram();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
