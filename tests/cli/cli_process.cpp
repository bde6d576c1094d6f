/*
 * Runs the program as a child process and gathers its exit code and both outputs. RunCli is
 * StartCli followed by FinishCli; a test that acts during the run calls the two itself and holds
 * the process in between.
 */
#include "tests/cli/cli_process.h"

#ifndef ORLENTA_CLI_BINARY
#error "ORLENTA_CLI_BINARY must name the orlenta-cli program to run"
#endif

namespace orlenta::clitest {

QString CliBinary() { return QStringLiteral(ORLENTA_CLI_BINARY); }

std::unique_ptr<QProcess> StartCli(const QStringList& args, const QString& work_dir, const QProcessEnvironment& env) {
  auto process = std::make_unique<QProcess>();
  process->setWorkingDirectory(work_dir);
  process->setProcessEnvironment(env);
  // Nothing of the test's own standard input: a command that read it would hang.
  process->setStandardInputFile(QProcess::nullDevice());
  process->start(CliBinary(), args);
  return process;
}

CliResult FinishCli(QProcess& process, int timeout_ms) {
  CliResult result;
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished(5000);
  } else if (process.exitStatus() == QProcess::NormalExit) {
    result.code = process.exitCode();
  }
  result.out = process.readAllStandardOutput().toStdString();
  result.err = process.readAllStandardError().toStdString();
  // A program that never started also fails the wait above, so code stays -1; the path added here
  // tells this from a time-out.
  if (process.error() == QProcess::FailedToStart) result.err += "failed to start " + CliBinary().toStdString();
  return result;
}

CliResult RunCli(const QStringList& args, const QString& work_dir, int timeout_ms, const QProcessEnvironment& env) {
  // The temporary process lives to the end of this full expression, so FinishCli can work on a
  // reference to it.
  return FinishCli(*StartCli(args, work_dir, env), timeout_ms);
}

std::string Describe(const QStringList& args, const CliResult& result) {
  return "orlenta-cli " + args.join(QLatin1Char(' ')).toStdString() + "\n  exit " + std::to_string(result.code) +
         "\n  stdout: " + result.out + "\n  stderr: " + result.err;
}

}  // namespace orlenta::clitest
