#include "machine/text.h"

#include "machine/error.h"

namespace machine {

Text Chr(int code, std::source_location where) {
  if (code < 0 || code > 255) RaiseError(kIllegalFunctionCall, where);
  return Text(1, static_cast<char>(code));
}

int Asc(const Text& text, std::source_location where) { return CodeAt(text, 1, where); }

int CodeAt(const Text& text, int position, std::source_location where) {
  if (position < 1 || static_cast<size_t>(position) > text.size()) RaiseError(kIllegalFunctionCall, where);
  return static_cast<unsigned char>(text[static_cast<size_t>(position) - 1]);
}

Text RepeatChar(int count, int code, std::source_location where) {
  if (count < 0 || code < 0 || code > 255) RaiseError(kIllegalFunctionCall, where);
  return Text(static_cast<size_t>(count), static_cast<char>(code));
}

Text Spaces(int count, std::source_location where) { return RepeatChar(count, ' ', where); }

void SetCharAt(Text& text, int position, int code, std::source_location where) {
  if (position < 1 || static_cast<size_t>(position) > text.size() || code < 0 || code > 255) {
    RaiseError(kIllegalFunctionCall, where);
  }
  text[static_cast<size_t>(position) - 1] = static_cast<char>(code);
}

}  // namespace machine
