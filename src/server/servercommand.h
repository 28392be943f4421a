#pragma once

// The server's jobs from the command line, in a module of their own that the
// program loads only for them: a program started without a server never
// loads Qt's database library or libpq.
//
// The module's entry point: runs the job of the arguments (the program's
// argv, a QCoreApplication already made) and gives the exit status; the
// Spanish message of a failure is on the standard error.
extern "C" int ludravenique_server_job(int argc, char **argv);
inline constexpr const char *kServerJobSymbol = "ludravenique_server_job";
using ServerJob = int (*)(int, char **);
