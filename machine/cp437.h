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
// Decodes the UTF-8 sequence at p and moves p past it; a malformed sequence
// gives U+FFFD. p must point at a byte of a NUL-terminated string.
char32_t NextCodePoint(const unsigned char*& p);
// A text of code page 437 characters as UTF-8, for the terminal.
std::string ToUtf8(const std::string& text);

}  // namespace machine::cp437
