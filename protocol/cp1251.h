#pragma once
// Code page 1251, the device's character set: one byte per character. Free of Qt
// and ICU, so that the tool and the simulated device read and write the device's
// text alike.

#include <string>
#include <string_view>

namespace orlenta {

struct TCp1251Text {
  std::string Bytes;
  int Replaced = 0;  // characters the code page has no byte for, each sent as "?"
};

// One byte per character; a character the code page lacks becomes "?".
TCp1251Text EncodeCp1251(std::u32string_view text);
// The same from UTF-8; each piece that is not UTF-8 is one such character.
TCp1251Text Utf8ToCp1251(std::string_view utf8);

// Every byte stands for a character, so every byte string reads.
std::string Cp1251ToUtf8(std::string_view bytes);

}  // namespace orlenta
