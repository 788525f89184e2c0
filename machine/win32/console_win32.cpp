// The console on Windows: the standard handles as the program got them (a
// program started from a terminal has attached to its console by then).
#include <windows.h>

#include <string>

#include "machine/console_io.h"

namespace machine::console::io {
namespace {

HANDLE Handle(Stream stream) {
  switch (stream) {
    case Stream::kInput: return GetStdHandle(STD_INPUT_HANDLE);
    case Stream::kOutput: return GetStdHandle(STD_OUTPUT_HANDLE);
    default: return GetStdHandle(STD_ERROR_HANDLE);
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool Redirected(Stream stream) {
  const HANDLE handle = Handle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void WriteAll(Stream stream, std::string_view bytes) {
  const HANDLE handle = Handle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || bytes.empty()) return;
  if (IsConsole(handle)) {
    // A console shows UTF-16 whatever its code page; files and pipes get
    // the same UTF-8 bytes as on other systems.
    const int size = static_cast<int>(bytes.size());
    std::wstring wide(static_cast<size_t>(size), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), size);
    DWORD written = 0;
    if (length > 0) WriteConsoleW(handle, wide.data(), static_cast<DWORD>(length), &written, nullptr);
    return;
  }
  while (!bytes.empty()) {
    DWORD done = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done == 0) return;
    bytes.remove_prefix(done);
  }
}

void WaitKey() {
  const HANDLE input = Handle(Stream::kInput);
  DWORD saved = 0;
  if (input == nullptr || !GetConsoleMode(input, &saved)) return;
  SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  FlushConsoleInputBuffer(input);  // keys typed before do not count
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  SetConsoleMode(input, saved);
}

InputByte ReadInputByte(unsigned char& byte) {
  const HANDLE input = Handle(Stream::kInput);
  if (GetFileType(input) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return InputByte::kEnded;
    if (available == 0) return InputByte::kNotReady;
  }
  DWORD got = 0;
  if (ReadFile(input, &byte, 1, &got, nullptr) && got == 1) return InputByte::kRead;
  return InputByte::kEnded;
}

}  // namespace machine::console::io
