#pragma once
// UTF-8, the form people type text in, to and from code points. The standard
// library's own converters are deprecated, and the simulator must not need Qt.

#include <string>
#include <string_view>

namespace orlenta {

// Stands for a piece of the input that is not UTF-8.
inline constexpr char32_t kNotUtf8 = U'\uFFFD';

// One code point per character. Each broken piece (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a value past U+10FFFF) becomes
// one kNotUtf8 and decoding goes on right after it.
std::u32string DecodeUtf8(std::string_view utf8);

void AppendUtf8(std::string& out, char32_t ch);

}  // namespace orlenta
