#include "machine/console.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace machine::console {
namespace {

int overrideInput = -1;
int overrideOutput = -1;
std::string* capturedOut = nullptr;
std::string* capturedErr = nullptr;

bool Redirected(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;  // closed: counts as the console
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done <= 0) return;  // nowhere to write to: the console is gone
    bytes.remove_prefix(static_cast<size_t>(done));
  }
}

}  // namespace

bool InputRedirected() { return overrideInput >= 0 ? overrideInput != 0 : Redirected(STDIN_FILENO); }
bool OutputRedirected() { return overrideOutput >= 0 ? overrideOutput != 0 : Redirected(STDOUT_FILENO); }

void Write(std::string_view bytes) {
  if (capturedOut != nullptr) {
    capturedOut->append(bytes);
    return;
  }
  WriteAll(STDOUT_FILENO, bytes);
}

void WriteError(std::string_view bytes) {
  if (capturedErr != nullptr) {
    capturedErr->append(bytes);
    return;
  }
  WriteAll(STDERR_FILENO, bytes);
}

void WaitTerminalKey() {
  if (capturedOut != nullptr || !isatty(STDIN_FILENO)) return;
  termios saved {};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);  // also drops keys typed before
  char key = 0;
  [[maybe_unused]] ssize_t got = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void OverrideRedirection(int input, int output) {
  overrideInput = input;
  overrideOutput = output;
}

void CaptureOutput(std::string* out, std::string* err) {
  capturedOut = out;
  capturedErr = err;
}

void Reset() {
  overrideInput = -1;
  overrideOutput = -1;
  capturedOut = nullptr;
  capturedErr = nullptr;
}

}  // namespace machine::console
