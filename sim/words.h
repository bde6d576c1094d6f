#pragma once
// Splitting a typed line into words.

#include <string>
#include <string_view>
#include <vector>

namespace orlenta::sim {

// Words are separated by blanks; "double quotes" keep blanks inside one word, so that
// a text can be given as one. Throws BadInput for a quote left open.
std::vector<std::string> SplitWords(std::string_view line);

// For a command-line option, where quoting in the shell is a chore: commas separate
// words too ("delay,300,next,2").
std::vector<std::string> SplitOptionWords(std::string_view text);

}  // namespace orlenta::sim
