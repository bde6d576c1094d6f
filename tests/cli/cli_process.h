#pragma once
// orlenta-cli as a child process of a test: run in a given working folder, with a
// bounded wait, its standard output and error kept apart.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace orlenta::clitest {

// How a run ended. code is -1 when it had to be killed for running too long, or when
// a signal ended it.
struct CliResult {
  int code = -1;
  std::string out;
  std::string err;
};

// The program under test.
QString CliBinary();

// Starts the program and returns at once, for a test that acts while it runs.
std::unique_ptr<QProcess> StartCli(const QStringList& args, const QString& work_dir,
                                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Waits for a started program's end, killing it after timeout_ms.
CliResult FinishCli(QProcess& process, int timeout_ms);

// Runs the program to its end.
CliResult RunCli(const QStringList& args, const QString& work_dir, int timeout_ms = 30000,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// For failure messages: the command line and both outputs.
std::string Describe(const QStringList& args, const CliResult& result);

}  // namespace orlenta::clitest
