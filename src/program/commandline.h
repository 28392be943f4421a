#pragma once

// The program's jobs without windows: the workbook of all evaluations and the
// evaluation sheets as PDF files, for scripts and whole schools at a time.

#include <QString>

// True when the program was started with arguments other than Qt's own window
// options and the server's choice (--servidor, --archivo): then it runs them
// as a job and opens no window.
bool hasCommandLineJob(int argc, char *argv[]);

// The server and archivo the windows work on, as given on the command line
// (empty when not given).
struct ServerArguments {
    QString servidor;
    QString archivo;
};
ServerArguments serverArguments(int argc, char *argv[]);

// Runs the job and gives the exit status: 0 when it worked, otherwise a
// one-line Spanish message went to the standard error.
int runCommandLine(int argc, char *argv[]);
