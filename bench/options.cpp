/*
 * Walks the command line, runs the table entry found for each name so that the caller's own
 * variables are filled, and ends the program through Die at the first option it cannot use.
 */
#include "bench/options.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace orlenta::bench {

void Die(const char* program, const std::string& why, int status) {
  std::fprintf(stderr, "%s: %s\n", program, why.c_str());
  std::exit(status);
}

int ParseOptions(const char* program, int argc, char** argv, const TOptionTable& options,
                 const std::set<std::string>& flags) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--") break;
    const auto entry = options.find(name);
    if (entry == options.end()) Die(program, "unknown option " + name);
    std::string value;
    if (!flags.contains(name)) {
      if (i + 1 >= argc) Die(program, name + " needs a value");
      // Taken whatever it looks like: "--host --port" makes "--port" the host.
      value = argv[++i];
    }
    try {
      // Entries run in command-line order, so a repeated option runs its entry again.
      entry->second(value);
    } catch (const std::exception&) {
      Die(program, name + ": '" + value + "' is not a number");
    }
  }
  return i;
}

}  // namespace orlenta::bench
