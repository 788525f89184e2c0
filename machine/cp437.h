// Code page 437, the PC character set, against Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace machine::cp437 {

// The Unicode code point that character code shows (0 shows as a blank).
char32_t ToUnicode(uint8_t code);
// The code of a Unicode character in code page 437, or -1 when it has none.
// Only printable characters are matched: the control codes' pictures are not.
int FromUnicode(char32_t codePoint);
// A text of code page 437 characters as UTF-8, for the terminal.
std::string ToUtf8(const std::string& text);

}  // namespace machine::cp437
