// The console on Windows: the standard handles as the program got them (a
// program started from a terminal has attached to its console by then).
#include <windows.h>

#include <deque>
#include <string>

#include "machine/console_io.h"
#include "machine/win32/utf16.h"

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

// Standard input when it is a pipe: a thread of its own reads it, since a
// pipe cannot be waited on with the window (and under Wine not even peeked
// at); its event is signalled while bytes or the pipe's end wait.
class PipeReader {
 public:
  explicit PipeReader(HANDLE input) : input_(input), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    const HANDLE thread = CreateThread(nullptr, 0, &PipeReader::Start, this, 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
  }
  HANDLE Event() const { return event_; }

  InputByte Take(unsigned char& byte) {
    AcquireSRWLockExclusive(&lock_);
    InputByte taken = ended_ ? InputByte::kEnded : InputByte::kNotReady;
    if (!bytes_.empty()) {
      byte = bytes_.front();
      bytes_.pop_front();
      if (bytes_.empty() && !ended_) ResetEvent(event_);
      taken = InputByte::kRead;
    }
    ReleaseSRWLockExclusive(&lock_);
    return taken;
  }

 private:
  static DWORD WINAPI Start(void* self) {
    static_cast<PipeReader*>(self)->Run();
    return 0;
  }

  void Run() {
    unsigned char block[4096];
    for (;;) {
      DWORD got = 0;
      const bool read = ReadFile(input_, block, sizeof block, &got, nullptr) && got > 0;
      AcquireSRWLockExclusive(&lock_);
      if (read) {
        bytes_.insert(bytes_.end(), block, block + got);
      } else {
        ended_ = true;  // the writer has gone (or the pipe failed)
      }
      SetEvent(event_);
      ReleaseSRWLockExclusive(&lock_);
      if (!read) return;
    }
  }

  HANDLE input_;
  HANDLE event_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::deque<unsigned char> bytes_;
  bool ended_ = false;
};

PipeReader* InputPipe() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(input) != FILE_TYPE_PIPE) return nullptr;
  static PipeReader* reader = new PipeReader(input);  // reads until the process ends
  return reader;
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
    const std::wstring wide = win32::Wide(bytes);
    DWORD written = 0;
    if (!wide.empty()) WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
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
  if (PipeReader* pipe = InputPipe()) return pipe->Take(byte);
  DWORD got = 0;
  if (ReadFile(Handle(Stream::kInput), &byte, 1, &got, nullptr) && got == 1) return InputByte::kRead;
  return InputByte::kEnded;
}

void* InputWaitHandle() {
  PipeReader* pipe = InputPipe();
  return pipe != nullptr ? pipe->Event() : nullptr;
}

}  // namespace machine::console::io
