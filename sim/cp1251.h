#pragma once
// The device shows its info text in code page 1251; people type UTF-8.

#include <string>
#include <string_view>

namespace orlenta::sim {

// Russian letters, the ASCII range and the few signs a panel label needs go across;
// anything else, and broken UTF-8, becomes '?' so that the text keeps its length.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace orlenta::sim
