// Starts a start-up program many times and prints the median time to its first
// frame and the median of its peak memory (maximum resident set size).
// Usage: ludravenique_startup_runner RUNS [--full-data] PROGRAM [ARGS...]
// With --full-data each run starts in a fresh folder holding a full data file.

#include "fulldata.h"
#include "startupclock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Run {
    double frameMs = -1;
    long maxRssKb = 0;
};

bool runOnce(char **argv, const QString &folder, Run &run)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const qint64 t0 = bench::monotonicNs();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (!folder.isEmpty() && ::chdir(folder.toLocal8Bit().constData()) != 0)
            ::_exit(126);
        ::setenv("LUDRAVENIQUE_BENCH_T0_NS", std::to_string(t0).c_str(), 1);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const auto at = text.find("frame_ms ");
    if (at == std::string::npos)
        return false;
    run.frameMs = std::strtod(text.c_str() + at + 9, nullptr);
    run.maxRssKb = usage.ru_maxrss;
    return true;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS [--full-data] PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    int first = 2;
    const bool fullData = std::strcmp(argv[first], "--full-data") == 0;
    if (fullData)
        ++first;
    if (runs <= 0 || first >= argc)
        return 2;

    // Each run starts in another folder: a relative program path would not hold there.
    const QByteArray program = QFileInfo(QString::fromLocal8Bit(argv[first])).absoluteFilePath().toLocal8Bit();
    argv[first] = const_cast<char *>(program.constData());

    std::vector<double> frames;
    std::vector<long> rss;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        if (!dir.isValid() || (fullData && !bench::writeFullDataFile(dir.path()))) {
            std::fprintf(stderr, "cannot prepare a working folder\n");
            return 1;
        }
        Run run;
        if (!runOnce(argv + first, dir.path(), run)) {
            std::fprintf(stderr, "run %d of %s failed\n", i + 1, argv[first]);
            return 1;
        }
        frames.push_back(run.frameMs);
        rss.push_back(run.maxRssKb);
    }
    std::printf("runs %d median_frame_ms %.2f min_frame_ms %.2f median_maxrss_kb %ld\n", runs, median(frames),
                *std::min_element(frames.begin(), frames.end()), median(rss));
    return 0;
}
