// The process's console: standard input and output, and whether either is
// redirected (a regular file or a pipe) rather than the console.
#pragma once

#include <string>
#include <string_view>

namespace machine::console {

bool InputRedirected();
bool OutputRedirected();
void Write(std::string_view bytes);       // standard output
void WriteError(std::string_view bytes);  // standard error
// Waits for one key on the terminal, not echoed; returns at once when input
// is not a terminal.
void WaitTerminalKey();

// For tests: pretend redirection (-1 leaves the real answer), and collect
// what would go to standard output and standard error.
void OverrideRedirection(int input, int output);
void CaptureOutput(std::string* out, std::string* err);

void Reset();

}  // namespace machine::console
