// Counted texts of 8-bit characters in the PC character set (code page 437),
// and the few text operations the editor uses. Bad arguments fail with
// "Illegal function call" like any other machine failure.
#pragma once

#include <string>

#include "machine/source_location.h"

namespace machine {

using Text = std::string;

// The one-character text of a code 0..255.
Text Chr(int code, std::source_location where = std::source_location::current());
// The code (0..255) of the first character; an empty text fails.
int Asc(const Text& text, std::source_location where = std::source_location::current());
// The code of the character at 1-based position; outside the text fails.
int CodeAt(const Text& text, int position, std::source_location where = std::source_location::current());
// count copies of a character; a negative count fails, 0 gives the empty text.
Text RepeatChar(int count, int code, std::source_location where = std::source_location::current());
Text Spaces(int count, std::source_location where = std::source_location::current());
// Overwrites the character at 1-based position in place; beyond the end fails.
void SetCharAt(Text& text, int position, int code,
               std::source_location where = std::source_location::current());

}  // namespace machine
