#pragma once
// The bench programs' command lines: "--name value" pairs, a few "--name" flags, and
// for bench_probe a "--" before the command it runs.

#include <functional>
#include <map>
#include <set>
#include <string>

namespace orlenta::bench {

using TOptionTable = std::map<std::string, std::function<void(const std::string& value)>>;

// Writes "PROGRAM: why" on standard error and ends the program with this status.
[[noreturn]] void Die(const char* program, const std::string& why, int status = 2);

// Hands each option from argv[1] on to its entry in the table, up to the end or a "--";
// returns the index of the "--", or argc. A name in `flags` takes no value and is given
// "". An unknown name, a missing value or a value its entry cannot read (std::stol and
// its kin throw) ends the program with status 2.
int ParseOptions(const char* program, int argc, char** argv, const TOptionTable& options,
                 const std::set<std::string>& flags = {});

}  // namespace orlenta::bench
