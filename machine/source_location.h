// Where a machine service was called from, for the fatal report's address:
// the standard library's std::source_location, or, where the standard
// library does not have it yet (the browser build's libc++), a stand-in of
// the machine's own that the compiler's builtins fill in the same way.
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

#if !defined(__cpp_lib_source_location)
#include <cstdint>
#endif

namespace machine {

#if defined(__cpp_lib_source_location)

using SourceLocation = std::source_location;

#else

// The file and the line only, the two the error report reads, packed into
// one 64-bit value: every display operation takes one, and a single scalar
// goes in a register where a struct of several fields is copied through
// memory at each call.
class SourceLocation {
 public:
  static SourceLocation current(const char* file = __builtin_FILE(), uint_least32_t line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }
  SourceLocation() noexcept : SourceLocation("", 0) {}
  const char* file_name() const noexcept {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(packed_ >> 32));
  }
  uint_least32_t line() const noexcept { return static_cast<uint_least32_t>(packed_); }

 private:
  static_assert(sizeof(uintptr_t) <= 4, "the stand-in packs a 32-bit address beside the line");
  SourceLocation(const char* file, uint_least32_t line) noexcept
      : packed_(uint64_t{reinterpret_cast<uintptr_t>(file)} << 32 | line) {}
  uint64_t packed_;
};

#endif

}  // namespace machine
