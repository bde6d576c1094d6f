#pragma once
// The fuzz targets' one check: a broken property prints what broke and aborts, which
// libFuzzer reports as a crash and keeps the input for.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orlenta::fuzz {

[[noreturn]] inline void Broken(const char* condition, const std::string& detail, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", file, line, condition, detail.c_str());
  std::abort();
}

}  // namespace orlenta::fuzz

// FUZZ_CHECK(condition, detail): detail is any std::string expression, built only when
// the condition fails.
#define FUZZ_CHECK(condition, detail) \
  ((condition) ? (void)0 : ::orlenta::fuzz::Broken(#condition, (detail), __FILE__, __LINE__))
