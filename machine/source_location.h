// std::source_location, with a stand-in for standard libraries that do not
// have it yet (the browser build's libc++): the compiler's own builtins give
// the same caller's file and line.
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

#if !defined(__cpp_lib_source_location)
#include <cstdint>

namespace std {

// The file and the line only, the two the error report reads, packed into
// one 64-bit value: every display operation takes one, and a single scalar
// goes in a register where a struct of several fields is copied through
// memory at each call.
struct source_location {
  static source_location current(const char* file = __builtin_FILE(),
                                uint_least32_t line = __builtin_LINE()) noexcept {
    return source_location(file, line);
  }
  source_location() noexcept : source_location("", 0) {}
  const char* file_name() const noexcept { return reinterpret_cast<const char*>(static_cast<uintptr_t>(packed_ >> 32)); }
  uint_least32_t line() const noexcept { return static_cast<uint_least32_t>(packed_); }

 private:
  static_assert(sizeof(uintptr_t) <= 4, "the stand-in packs a 32-bit address beside the line");
  source_location(const char* file, uint_least32_t line) noexcept
      : packed_(uint64_t{reinterpret_cast<uintptr_t>(file)} << 32 | line) {}
  uint64_t packed_;
};

}  // namespace std
#endif
