#pragma once
// Whole lines to standard output and standard error, each in one write so that they
// never interleave and a reader waiting for a line gets it at once.

#include <string_view>

namespace orlenta::sim {

void PrintLine(std::string_view line);
void PrintError(std::string_view line);

}  // namespace orlenta::sim
