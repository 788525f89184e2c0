// Counted texts of 8-bit characters in the PC character set (code page 437),
// and the few text operations the editor uses. Bad arguments fail with
// "Illegal function call" like any other machine failure.
#pragma once

#include <string>

#include "machine/source_location.h"

namespace machine {

using Text = std::string;

// The one-character text of a code 0..255.
Text Chr(int code, SourceLocation where = SourceLocation::current());
// The code (0..255) of the first character; an empty text fails.
int Asc(const Text& text, SourceLocation where = SourceLocation::current());
// The code of the character at 1-based position; outside the text fails.
int CodeAt(const Text& text, int position, SourceLocation where = SourceLocation::current());
// count copies of a character; a negative count fails, 0 gives the empty text.
Text RepeatChar(int count, int code, SourceLocation where = SourceLocation::current());
Text Spaces(int count, SourceLocation where = SourceLocation::current());
// Overwrites the character at 1-based position in place; beyond the end fails.
void SetCharAt(Text& text, int position, int code, SourceLocation where = SourceLocation::current());

}  // namespace machine
