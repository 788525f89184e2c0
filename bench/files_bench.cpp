// LOAD and SAVE take the picture one byte at a time from a copy of the
// file's first 1,400 bytes held in the program, which costs the file one
// read or one write (bench/file_calls.sh counts them). Measured here against
// the floor, one read or one write of the same 1,400 bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_command.h"
#include "editor/editor.h"
#include "icon_format/icon_format.h"
#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/files.h"
#include "machine/run.h"

namespace {

headless::HeadlessHost host;

// Drive C:'s folder, removed when the benchmark ends.
struct TemporaryDrive {
  std::string path;
  TemporaryDrive() {
    char pattern[] = "/tmp/pixloom-bench-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TemporaryDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& Drive() {
  static const TemporaryDrive drive;
  return drive.path;
}

void Prepare() {
  static const machine::InstalledHost installed(&host);  // for the whole process
  machine::ResetMachine();
  editor::ResetEditorState();
  machine::files::SetDriveRoot(Drive());
}

void RunCommand(void (*command)()) {
  if (bench::RunFileCommand(host, command) != 0) std::abort();
}

void BM_SaveIcon(benchmark::State& state) {
  Prepare();
  for (auto _ : state) RunCommand(editor::SaveIcon);
}
BENCHMARK(BM_SaveIcon)->Unit(benchmark::kMicrosecond);

void BM_LoadIcon(benchmark::State& state) {
  Prepare();
  RunCommand(editor::SaveIcon);
  for (auto _ : state) RunCommand(editor::LoadIcon);
}
BENCHMARK(BM_LoadIcon)->Unit(benchmark::kMicrosecond);

// The floors: one write (with the same flush to stable storage that SAVE
// does before it closes) and one read.
void BM_WriteFloor(benchmark::State& state) {
  const std::string path = Drive() + "/FLOOR";
  char bytes[iconfile::kByteCount];
  for (char& b : bytes) b = static_cast<char>(iconfile::ByteOfColour(7));
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    benchmark::DoNotOptimize(::write(fd, bytes, sizeof bytes));
    ::fsync(fd);
    ::close(fd);
  }
}
BENCHMARK(BM_WriteFloor)->Unit(benchmark::kMicrosecond);

void BM_ReadFloor(benchmark::State& state) {
  const std::string path = Drive() + "/FLOOR";
  char bytes[iconfile::kByteCount];
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, bytes, sizeof bytes));
    ::close(fd);
  }
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
