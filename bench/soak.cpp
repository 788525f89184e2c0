// A long scripted run: a million pointer polls of painting, then a thousand
// SAVE/LOAD round trips, checking every file byte and that resident memory
// (its anonymous part: heap and stacks) stays flat once warmed up. Prints its figures; exits non-zero on a fault.
//   soak [polls] [round-trips]
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "editor/editor.h"
#include "icon_format/icon_format.h"
#include "host/headless/headless_host.h"
#include "machine/display.h"
#include "machine/files.h"
#include "machine/run.h"

namespace {

using machine::InputEvent;
using Kind = machine::InputEvent::Kind;

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  }
  return -1;
}

// Hands out an endless, repeatable stream of painting input: colour picks,
// presses and drags over the grid, held buttons; stops after `limit` polls.
class PaintingHost : public headless::HeadlessHost {
 public:
  explicit PaintingHost(long limit) : limit_(limit) {}
  long warmRss = 0;
  long endRss = 0;

  void PollInput(std::vector<InputEvent>& out, int, const machine::WakeOn&) override {
    if (++polls > limit_) {
      endRss = ResidentKb();
      throw machine::RunEnded{0};
    }
    if (polls == limit_ / 5) warmRss = ResidentKb();
    seed_ = seed_ * 1103515245u + 12345u;
    const unsigned r = seed_ >> 8;
    switch (r % 8) {
      case 0: out.push_back({Kind::kMotion, 601 + static_cast<int>(r % 29), 48 + static_cast<int>(r % 320)}); break;
      case 1: out.push_back({Kind::kButtonDown, 0, 0, 1}); break;
      case 2: out.push_back({Kind::kButtonUp, 0, 0, 1}); break;
      case 3: out.push_back({Kind::kTick}); break;
      default:
        out.push_back({Kind::kMotion, 151 + static_cast<int>(r % 439), 48 + static_cast<int>((r >> 9) % 384)});
        break;
    }
  }

 private:
  long limit_;
  unsigned seed_ = 1;
};

int Fail(const char* what, long at) {
  std::fprintf(stderr, "soak: %s at %ld\n", what, at);
  return 1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Drive C:'s folder, removed however the run ends. It is on a memory file
// system where there is one: the run watches the program's memory, and each
// SAVE's flush to a real disk would only make it wait.
struct TemporaryDrive {
  std::string path;
  TemporaryDrive() {
    std::string pattern =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm/pixloom-soak-XXXXXX" : "/tmp/pixloom-soak-XXXXXX";
    path = mkdtemp(pattern.data());
  }
  ~TemporaryDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long polls = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long trips = argc > 2 ? std::atol(argv[2]) : 1000;
  const TemporaryDrive temporary;
  const std::string& drive = temporary.path;

  PaintingHost painting(polls);
  std::optional<machine::InstalledHost> installed;  // the painting run's host, then the files'
  installed.emplace(&painting);
  machine::ResetMachine();
  editor::ResetEditorState();
  machine::files::SetDriveRoot(drive);
  if (machine::RunProgram(editor::StartEditor) != 0) return Fail("painting run ended badly", painting.polls);
  const long paintedRss = painting.endRss;
  long painted = 0;
  for (int index = 1; index <= editor::kCellCount; ++index)
    painted += editor::IconImage[static_cast<size_t>(index)] != 0;
  std::printf("painting: %ld polls, %ld cells not black, anonymous RSS %ld kB after warm-up, %ld kB at the end\n",
              polls, painted, painting.warmRss, paintedRss);

  headless::HeadlessHost files;
  installed.reset();
  installed.emplace(&files);
  long warmRss = 0;
  for (long trip = 1; trip <= trips; ++trip) {
    if (trip == trips / 10 + 1) warmRss = ResidentKb();
    for (int index = 1; index <= editor::kCellCount; ++index) {
      editor::IconImage[static_cast<size_t>(index)] = static_cast<int16_t>((index * 31 + trip * 7) % 16);
    }
    const auto saved = editor::IconImage;
    auto command = [](void (*run)()) {
      return machine::RunProgram([run] {
        machine::SetScreenMode(12);
        machine::ResetTextWindow();
        run();
      });
    };
    files.script.clear();
    files.waits.clear();
    files.Type("soak\r");
    if (command(editor::SaveIcon) != 0) return Fail("SAVE failed", trip);
    const std::string bytes = ReadAll(drive + "/SOAK");
    if (bytes.size() != static_cast<size_t>(iconfile::kByteCount)) return Fail("file size wrong", trip);
    for (int n = 1; n <= editor::kCellCount; ++n) {
      if (static_cast<uint8_t>(bytes[static_cast<size_t>(n - 1)]) !=
          iconfile::ByteOfColour(saved[static_cast<size_t>(n)])) {
        return Fail("file byte wrong", trip);
      }
    }
    editor::IconImage.fill(0);
    files.Type("soak\r");
    if (command(editor::LoadIcon) != 0) return Fail("LOAD failed", trip);
    if (editor::IconImage != saved) return Fail("loaded picture differs", trip);
  }
  const long filesRss = ResidentKb();
  std::printf("files: %ld SAVE/LOAD round trips byte-exact, anonymous RSS %ld kB after warm-up, %ld kB at the end\n",
              trips, warmRss, filesRss);
  installed.reset();
  const bool flat = paintedRss <= painting.warmRss + 64 && filesRss <= warmRss + 64;
  std::printf("memory %s\n", flat ? "flat" : "GREW");
  return flat ? 0 : 1;
}
