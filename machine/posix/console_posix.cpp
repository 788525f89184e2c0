/*
 * Console input and output straight on the process's standard descriptors, with nothing buffered
 * here, so a poll speaks for the very next read. ReadInputByte looks first and reports when
 * nothing has come, while WaitKey blocks for a key.
 */
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "machine/console_io.h"

namespace machine::console::io {
namespace {

int Descriptor(Stream stream) {
  switch (stream) {
    case Stream::kInput: return STDIN_FILENO;
    case Stream::kOutput: return STDOUT_FILENO;
    default: return STDERR_FILENO;
  }
}

}  // namespace

bool Redirected(Stream stream) {
  struct stat info {};
  if (fstat(Descriptor(stream), &info) != 0) return false;  // closed: counts as the console
  // A character device other than a terminal, such as /dev/null, does not count as redirected
  // either.
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode);
}

void WriteAll(Stream stream, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(Descriptor(stream), bytes.data(), bytes.size());
    if (done <= 0) return;  // nowhere to write to: the console is gone
    // A write may take only part: of 10 bytes with 4 taken, 6 go to the next turn.
    bytes.remove_prefix(static_cast<size_t>(done));
  }
}

void WaitKey() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // One byte ends the read, with no time limit.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);  // also drops keys typed before
  char key = 0;
  [[maybe_unused]] ssize_t got = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

InputByte ReadInputByte(unsigned char& byte) {
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return InputByte::kNotReady;
    // A hang-up wakes poll too, so the read decides: 0 bytes means the input has ended.
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return InputByte::kRead;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return InputByte::kNotReady;
    return InputByte::kEnded;
  }
}

WakeOn InputWake() { return WakeOn{STDIN_FILENO, nullptr}; }

}  // namespace machine::console::io
