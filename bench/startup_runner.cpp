// Starts the program's probe and the floor in turn, RUNS times each (program
// first in odd runs, floor first in even ones), each in a fresh folder holding
// a full data file, and prints one line a process: what it reported and its
// peak memory (maximum resident set size).
// Usage: ludravenique_startup_runner RUNS PROGRAM FLOOR
// Output: "program 1 menu_ms ... maxrss_kb N" and "floor 1 ...", one a run.

#include "fulldata.h"
#include "startupclock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs program in folder; its standard output, then its peak memory, in report.
bool runOnce(const QByteArray &program, const QString &folder, std::string &report)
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
        if (::chdir(folder.toLocal8Bit().constData()) != 0)
            ::_exit(126);
        ::setenv("LUDRAVENIQUE_BENCH_T0_NS", std::to_string(t0).c_str(), 1);
        ::execl(program.constData(), program.constData(), static_cast<char *>(nullptr));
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
    if (text.find("menu_ms ") == std::string::npos)
        return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    report = text + " maxrss_kb " + std::to_string(usage.ru_maxrss);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc == 4 ? std::atoi(argv[1]) : 0;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM FLOOR\n", argv[0]);
        return 2;
    }
    // Each run starts in another folder: a relative path would not hold there.
    const QByteArray program = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toLocal8Bit();
    const QByteArray floor = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath().toLocal8Bit();

    for (int i = 1; i <= runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool isProgram = (k == 0) == (i % 2 == 1);
            QTemporaryDir dir;
            if (!dir.isValid() || !bench::writeFullDataFile(dir.path())) {
                std::fprintf(stderr, "cannot prepare a working folder\n");
                return 1;
            }
            std::string report;
            if (!runOnce(isProgram ? program : floor, dir.path(), report)) {
                std::fprintf(stderr, "run %d of %s failed\n", i, isProgram ? argv[2] : argv[3]);
                return 1;
            }
            std::printf("%s %d %s\n", isProgram ? "program" : "floor", i, report.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
