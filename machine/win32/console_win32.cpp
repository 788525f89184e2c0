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

// What a system call's failure was, as Windows words it.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? win32::Utf8(std::wstring_view(text, length)) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : message;
}

// Standard input when it is a pipe: a thread of its own reads it, since a
// pipe cannot be waited on with the window (and under Wine not even peeked
// at); its event is signalled while bytes or the pipe's end wait. It holds
// at most kHeld bytes: a writer far ahead of the prompts waits in the pipe,
// as it would for a program that reads the pipe itself.
class PipeReader {
 public:
  static constexpr size_t kHeld = 64 * 1024;

  explicit PipeReader(HANDLE input) : input_(input) {
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event_ == nullptr) {
      failure_ = "no event to wait on it with (" + SystemMessage(GetLastError()) + ")";
      return;
    }
    const HANDLE thread = CreateThread(nullptr, 0, &PipeReader::Start, this, 0, nullptr);
    if (thread == nullptr) {
      failure_ = "no thread to read it with (" + SystemMessage(GetLastError()) + ")";
      return;
    }
    CloseHandle(thread);
  }
  HANDLE Event() const { return event_; }
  // Why the pipe cannot be read; empty when its reader runs.
  const std::string& Failure() const { return failure_; }

  InputByte Take(unsigned char& byte) {
    AcquireSRWLockExclusive(&lock_);
    InputByte taken = ended_ ? InputByte::kEnded : InputByte::kNotReady;
    if (!bytes_.empty()) {
      byte = bytes_.front();
      bytes_.pop_front();
      if (bytes_.empty() && !ended_) ResetEvent(event_);
      taken = InputByte::kRead;
      WakeConditionVariable(&room_);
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
      AcquireSRWLockExclusive(&lock_);
      while (bytes_.size() + sizeof block > kHeld) SleepConditionVariableSRW(&room_, &lock_, INFINITE, 0);
      ReleaseSRWLockExclusive(&lock_);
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
  HANDLE event_ = nullptr;
  std::string failure_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE room_ = CONDITION_VARIABLE_INIT;
  std::deque<unsigned char> bytes_;
  bool ended_ = false;
};

PipeReader* InputPipe() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(input) != FILE_TYPE_PIPE) return nullptr;
  static PipeReader* reader = [input] {
    auto* made = new PipeReader(input);  // reads until the process ends
    if (!made->Failure().empty()) {
      const std::string line = "pixloom: cannot read standard input, a pipe: " + made->Failure() + "\n";
      WriteAll(Stream::kError, line);
    }
    return made;
  }();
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
  if (PipeReader* pipe = InputPipe()) return pipe->Failure().empty() ? pipe->Take(byte) : InputByte::kFailed;
  DWORD got = 0;
  if (ReadFile(Handle(Stream::kInput), &byte, 1, &got, nullptr) && got == 1) return InputByte::kRead;
  return InputByte::kEnded;
}

WakeOn InputWake() {
  PipeReader* pipe = InputPipe();
  return WakeOn{-1, pipe != nullptr ? pipe->Event() : nullptr};
}

}  // namespace machine::console::io
