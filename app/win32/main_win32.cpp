// Pixloom on Windows: the editor in a native window. A GUI program, so no
// console window opens when it is started from Explorer; started from a
// terminal, it writes its farewell and reports to that terminal's console.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/editor_run.h"
#include "app/standard_streams.h"
#include "machine/win32/utf16.h"
#include "host/win32/win32_host.h"

namespace {

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Standard streams that the program was not given are the console of the
// terminal it was started from, if it was. Streams it was given (a file or
// a pipe) stay as they are.
void AttachParentConsole() {
  const bool out = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err = Usable(GetStdHandle(STD_ERROR_HANDLE));
  const bool in = Usable(GetStdHandle(STD_INPUT_HANDLE));
  if ((out && err && in) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out && std::freopen("CONOUT$", "w", stdout) != nullptr) {
    SetStdHandle(STD_OUTPUT_HANDLE, CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
  }
  if (!err && std::freopen("CONOUT$", "w", stderr) != nullptr) {
    SetStdHandle(STD_ERROR_HANDLE, CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
  }
  if (!in && std::freopen("CONIN$", "r", stdin) != nullptr) {
    SetStdHandle(STD_INPUT_HANDLE, CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
  }
}

// The command line as UTF-8, whatever the system's code page.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(machine::win32::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace

int main() {
  AttachParentConsole();
  app::OpenClosedStandardStreams();
  // Line ends are "\n", as the program writes them on every system.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments = Arguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const app::StartRequest request = app::ReadCommandLine(static_cast<int>(arguments.size()), argv.data());
  if (!request.run) return request.status;
  win32host::Win32Host host;
  return app::RunEditorOn(host, request);
}
