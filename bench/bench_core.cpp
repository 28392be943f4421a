// Data file and scoring, each beside the cheapest thing the same work could
// cost on this machine (its floor). tools/bench.sh runs this program several
// times, so that every task and its floor are timed in the same run.

#include "fulldata.h"
#include "runbenchmarks.h"

#include "core/datafile.h"
#include "core/fileio.h"
#include "core/scoring.h"
#include "core/trastornos.h"

#include <QCoreApplication>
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

// Saving one record: its 233 bytes written at their place, then fsync.
void Floor_WriteRecordFsync(benchmark::State &state)
{
    FullDataFolder folder;
    const QByteArray path = folder.file("ludravenique.dat");
    const QByteArray bytes(Registro::kLength, 'x');
    const off_t at = off_t(499) * Registro::kLength;
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::pwrite(fd, bytes.constData(), bytes.size(), at) != bytes.size() || ::fsync(fd) != 0)
            state.SkipWithError("floor write failed");
        ::close(fd);
    }
}
BENCHMARK(Floor_WriteRecordFsync)->UseRealTime();

// Replacing the whole file so that a power cut leaves the old one or the new
// one: write a new file, fsync it, rename it over the old one, fsync the folder.
void Floor_ReplaceFile(benchmark::State &state)
{
    FullDataFolder folder;
    const QByteArray target = folder.file("ludravenique.dat");
    const QByteArray temp = folder.file("ludravenique.dat.tmp");
    const QByteArray dirPath = folder.file(".");
    const QByteArray bytes(DataFile::kImageSize, 'x');
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size() && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok && ::rename(temp.constData(), target.constData()) == 0;
        const int dir = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dir >= 0 && ::fsync(dir) == 0;
        ::close(dir);
        if (!ok)
            state.SkipWithError("floor replace failed");
    }
}
BENCHMARK(Floor_ReplaceFile)->UseRealTime();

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

// What a job that only reads does: the data file's door opened to read, then closed.
void DataFile_LoadAll(benchmark::State &state)
{
    FullDataFolder folder;
    Trastornos file;
    file.setReadOnly(true);
    Registros table;
    for (auto _ : state) {
        if (file.open(table))
            state.SkipWithError("open failed");
        file.close();
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(DataFile_LoadAll)->UseRealTime();

void DataFile_WriteOne(benchmark::State &state)
{
    FullDataFolder folder;
    const Registros table = bench::fullTable();
    const QString path = QStringLiteral("ludravenique.dat");
    for (auto _ : state) {
        const fileio::Fd fd = fileio::openRegular(path, O_RDWR, 0, nullptr);
        if (!fd.valid() || DataFile::writeRecord(fd.get(), path, 500, table.at(500)))
            state.SkipWithError("writeRecord failed");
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
