// UTF-8, as the program keeps names, against Windows' UTF-16.
#pragma once

#include <windows.h>

#include <string>

namespace app::utf16 {

// The first call only measures. With an explicit length no terminator is counted, and empty text
// gives size 0 and an empty result.
inline std::wstring FromUtf8(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Sizes here are bytes: the single unit U+00E9 gives size 2. An unpaired surrogate comes out as
// U+FFFD.
inline std::string ToUtf8(const std::wstring& wide) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace app::utf16
