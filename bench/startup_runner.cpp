// Starts the program's probe and its floors in turn,
// RUNS times each (in odd runs in the order given, in even runs backwards),
// each in a fresh folder holding a full data file, and prints one line a
// process: what it reported and its peak memory (maximum resident set size).
// Usage: ludravenique_startup_runner [--list|--supervisor] RUNS PROGRAM [FLOOR...]
// With --list (--supervisor), each program is started with the argument "list" ("supervisor").
// Output: "program 1 menu_ms ... maxrss_kb N", "floor 1 ...", "floor2 1 ...".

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
#include <vector>

namespace
{

// Runs program in folder; its standard output, then its peak memory, in report.
bool runOnce(const QByteArray &program, const char *argument, const QString &folder, std::string &report)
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
        ::execl(program.constData(), program.constData(), argument, static_cast<char *>(nullptr));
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
    int first = 1;
    const char *argument = nullptr;
    if (argc > 1 && (std::string(argv[1]) == "--list" || std::string(argv[1]) == "--supervisor")) {
        argument = std::string(argv[1]) == "--list" ? "list" : "supervisor";
        ++first;
    }
    const int runs = argc >= first + 2 ? std::atoi(argv[first]) : 0;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: %s [--list|--supervisor] RUNS PROGRAM [FLOOR...]\n", argv[0]);
        return 2;
    }
    // Each run starts in another folder: a relative path would not hold there.
    std::vector<QByteArray> programs;
    std::vector<std::string> names;
    for (int i = first + 1; i < argc; ++i) {
        programs.push_back(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath().toLocal8Bit());
        const int k = i - first - 1;
        names.push_back(k == 0 ? "program" : k == 1 ? "floor" : "floor" + std::to_string(k));
    }
    const int count = int(programs.size());

    for (int run = 1; run <= runs; ++run) {
        for (int k = 0; k < count; ++k) {
            const int which = run % 2 == 1 ? k : count - 1 - k;
            QTemporaryDir dir;
            if (!dir.isValid() || !bench::writeFullDataFile(dir.path())) {
                std::fprintf(stderr, "cannot prepare a working folder\n");
                return 1;
            }
            std::string report;
            if (!runOnce(programs[which], argument, dir.path(), report)) {
                std::fprintf(stderr, "run %d of %s failed\n", run, argv[first + 1 + which]);
                return 1;
            }
            std::printf("%s %d %s\n", names[which].c_str(), run, report.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
