/*
 * Builds and edits texts one byte at a time, checking codes and 1-based positions before touching
 * the string.
 */
#include "machine/text.h"

#include "machine/error.h"

namespace machine {

Text Chr(int code, SourceLocation where) {
  if (code < 0 || code > 255) RaiseError(kIllegalFunctionCall, where);
  return Text(1, static_cast<char>(code));
}

int Asc(const Text& text, SourceLocation where) { return CodeAt(text, 1, where); }

int CodeAt(const Text& text, int position, SourceLocation where) {
  if (position < 1 || static_cast<size_t>(position) > text.size()) RaiseError(kIllegalFunctionCall, where);
  // Plain char may be signed: without this cast, code 200 would come back as -56.
  return static_cast<unsigned char>(text[static_cast<size_t>(position) - 1]);
}

Text RepeatChar(int count, int code, SourceLocation where) {
  if (count < 0 || code < 0 || code > 255) RaiseError(kIllegalFunctionCall, where);
  return Text(static_cast<size_t>(count), static_cast<char>(code));
}

Text Spaces(int count, SourceLocation where) { return RepeatChar(count, ' ', where); }

void SetCharAt(Text& text, int position, int code, SourceLocation where) {
  // Position 0 needs its own test, since it passes the size comparison and would then index before
  // the first character.
  if (position < 1 || static_cast<size_t>(position) > text.size() || code < 0 || code > 255) {
    RaiseError(kIllegalFunctionCall, where);
  }
  text[static_cast<size_t>(position) - 1] = static_cast<char>(code);
}

}  // namespace machine
