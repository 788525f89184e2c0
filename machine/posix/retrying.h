// A host call made again while a signal interrupts it.
#pragma once

#include <cerrno>

namespace machine::posix {

template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace machine::posix
