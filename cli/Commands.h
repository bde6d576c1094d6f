#pragma once
// The commands of orlenta-cli, each run on an open line session.

#include "cli/CommandLine.h"
#include "cli/LineSession.h"

namespace orlenta::cli {

void RunInfo(TLineSession& line, const TCommandLine& cl);
void RunGet(TLineSession& line, const TCommandLine& cl);
void RunSet(TLineSession& line, const TCommandLine& cl);
void RunRaw(TLineSession& line, const TCommandLine& cl);
void RunPoll(TLineSession& line, const TCommandLine& cl);
void RunScan(TLineSession& line, const TCommandLine& cl);
void RunSave(TLineSession& line, const TCommandLine& cl);
void RunLoad(TLineSession& line, const TCommandLine& cl);

// The command's arguments as the command expects them, or a usage error.
void RequireArgs(const TCommandLine& cl, qsizetype min, qsizetype max, const char* usage);

}  // namespace orlenta::cli
