/*
 * Passes console output and redirection questions to the system, unless a test has installed
 * strings or fixed answers. The two output streams are captured separately. The strings stay the
 * caller's and must outlive the capture, which Reset ends.
 */
#include "machine/console.h"

#include "machine/console_io.h"

namespace machine::console {
namespace {

// Below 0 the system is asked; 0 answers no and 1 yes.
int overrideInput = -1;
int overrideOutput = -1;
std::string* capturedOut = nullptr;
std::string* capturedErr = nullptr;

}  // namespace

bool InputRedirected() { return overrideInput >= 0 ? overrideInput != 0 : io::Redirected(io::Stream::kInput); }
bool OutputRedirected() { return overrideOutput >= 0 ? overrideOutput != 0 : io::Redirected(io::Stream::kOutput); }

void Write(std::string_view bytes) {
  if (capturedOut != nullptr) {
    capturedOut->append(bytes);
    return;
  }
  io::WriteAll(io::Stream::kOutput, bytes);
}

void WriteError(std::string_view bytes) {
  if (capturedErr != nullptr) {
    capturedErr->append(bytes);
    return;
  }
  io::WriteAll(io::Stream::kError, bytes);
}

void WaitTerminalKey() {
  // Captured output means no wait, so a test does not hang here.
  if (capturedOut == nullptr) io::WaitKey();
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
