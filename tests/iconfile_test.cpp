// LOAD and SAVE in-process: the file format, the prompt row and its progress
// bar, the pointer, and every way a command can fail without costing the
// picture, on real host conditions where the host can make them.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "machine/display.h"
#include "machine/files.h"
#include "machine/font.h"
#include "machine/host.h"
#include "machine/mouse.h"
#include "machine/presenter.h"
#include "machine/run.h"
#include "tests/support/harness.h"
#include "tests/support/test_clock.h"

namespace {

namespace fs = std::filesystem;
using Picture = std::array<int16_t, editor::kCellCount + 1>;
using Screen = std::vector<uint8_t>;

constexpr int kPromptTop = 16 * 28;  // text row 29
constexpr int kClickX = 40, kClickY = 40;
const std::string kEscape = "\x1b";

Picture Pattern() {
  Picture picture{};
  for (int n = 1; n <= editor::kCellCount; ++n) picture[static_cast<size_t>(n)] = static_cast<int16_t>((n * 7 + n / 40) % 16);
  return picture;
}

std::string BytesOf(const Picture& picture) {
  std::string bytes;
  for (int n = 1; n <= editor::kCellCount; ++n) bytes += static_cast<char>(picture[static_cast<size_t>(n)] + 60);
  return bytes;
}

// Whether text cell (29, column) shows the glyph of code in colour on black.
bool CellShows(const uint8_t* screen, int column, uint8_t code, int colour) {
  const uint8_t* glyph = machine::font::Glyph(code);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int want = (glyph[y] & (0x80 >> x)) ? colour : 0;
      if (screen[static_cast<size_t>((kPromptTop + y) * 640 + (column - 1) * 8 + x)] != want) return false;
    }
  }
  return true;
}

// Row 29 shows text from column 20 in colour, and columns 20..76 nothing
// else.
::testing::AssertionResult PromptRowShows(const Screen& screen, const std::string& text, int colour = 12) {
  for (int column = 20; column <= 76; ++column) {
    const size_t i = static_cast<size_t>(column - 20);
    const bool inText = i < text.size();
    if (!CellShows(screen.data(), column, inText ? static_cast<uint8_t>(text[i]) : ' ', inText ? colour : 0)) {
      return ::testing::AssertionFailure() << "row 29, column " << column << " does not show \"" << text << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every pixel off row 29 is the same.
::testing::AssertionResult SameOffPromptRow(const Screen& a, const Screen& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    const int y = static_cast<int>(i / 640);
    if ((y < kPromptTop || y >= kPromptTop + 16) && a[i] != b[i]) {
      return ::testing::AssertionFailure() << "pixel (" << i % 640 << ", " << y << ") changed";
    }
  }
  return ::testing::AssertionSuccess();
}

class IconFiles : public ::testing::Test {
 protected:
  // Types each name at a prompt (kEscape for Escape) and runs the work
  // screen with the picture shown, then the commands.
  int Run(const std::vector<std::function<void()>>& commands, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (name == kEscape) {
        run.host.Key(27, 1);
      } else {
        run.host.Type(name);
        run.host.Key(13, 28);
      }
    }
    return run.Run([&] {
      run.EnterGraphics();
      editor::DrawWorkScreen();
      editor::IconImage = picture;
      editor::RedrawImage();
      editor::currentColour = 5;
      editor::clickX = kClickX;
      editor::clickY = kClickY;
      before = pixtest::Screen();
      for (const auto& command : commands) command();
      after = pixtest::Screen();
      colourAfter = machine::display::CurrentColour();
    });
  }
  int Load(const std::string& name) { return Run({editor::LoadIcon}, {name}); }
  int Save(const std::string& name) { return Run({editor::SaveIcon}, {name}); }

  std::string Host(const std::string& name) const { return run.drive + "/" + name; }

  // Every host file under drive C: with its contents.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(run.drive)) {
      const std::string name = fs::relative(entry.path(), run.drive).string();
      files[name] = entry.is_regular_file() ? pixtest::ReadFile(entry.path()) : "(directory)";
    }
    return files;
  }

  // The pointer was reset once and shown once at the press.
  void ExpectPointerRestored() const {
    EXPECT_EQ(machine::mouse::CallCount(0), 1);
    EXPECT_EQ(machine::mouse::CallCount(4), 1);
    EXPECT_EQ(machine::mouse::CallCount(1), 1);
    EXPECT_TRUE(machine::mouse::Shown());
    EXPECT_EQ(machine::mouse::X(), kClickX);
    EXPECT_EQ(machine::mouse::Y(), kClickY);
  }

  pixtest::EditorRun run;
  Picture picture = Pattern();
  Screen before, after;
  int colourAfter = -1;  // the display's current colour after the commands
};

TEST_F(IconFiles, SaveWritesEachCellPlusSixty) {
  picture = Picture{};
  ASSERT_EQ(Save("pic"), 0);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"PIC", std::string(1400, 60)}}));
  EXPECT_EQ(editor::fileName, "pic" + std::string(42, ' '));
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_TRUE(SameOffPromptRow(before, after));
  EXPECT_EQ(run.host.beeps, 0);
  ExpectPointerRestored();
}

struct ExistingCase {
  std::string existing;
  std::string expected;  // after a SAVE of the pattern
};

TEST_F(IconFiles, SaveOverwritesTheFirst1400BytesOnly) {
  const std::string pattern = BytesOf(Pattern());
  const ExistingCase cases[] = {
      {std::string(2000, 'x'), pattern + std::string(600, 'x')},
      {std::string(100, 'x'), pattern},
      {"", pattern},
  };
  for (const ExistingCase& c : cases) {
    pixtest::WriteFile(Host("pic"), c.existing);  // found whatever its case
    ASSERT_EQ(Save("PIC"), 0);
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"pic", c.expected}})) << c.existing.size();
    EXPECT_EQ(editor::IconImage, picture);
  }
}

bool AsNobody(const std::function<bool()>& check);

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A SAVE over a file puts a new file in its place, with the old one's mode
// and owner; a link's target is replaced and the link kept. A file with a
// second name is written in place, so that both names keep naming it.
TEST_F(IconFiles, ASaveReplacesTheFileItSavesOver) {
  const std::string old = std::string(1400, 'K') + "tail";
  const std::string saved = BytesOf(Pattern()) + "tail";
  const bool root = geteuid() == 0;

  pixtest::WriteFile(Host("PIC"), old);
  chmod(Host("PIC").c_str(), 0640);
  if (root) {
    ASSERT_EQ(chown(Host("PIC").c_str(), 65534, 65534), 0);
  }
  const ino_t replaced = InodeOf(Host("PIC"));
  ASSERT_EQ(Save("pic"), 0);
  struct stat status {};
  ASSERT_EQ(stat(Host("PIC").c_str(), &status), 0);
  EXPECT_NE(status.st_ino, replaced);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(std::make_pair(status.st_uid, status.st_gid), std::make_pair(uid_t{65534}, gid_t{65534}));
  }
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"PIC", saved}}));
  fs::remove(Host("PIC"));

  fs::create_directory(Host("SUB"));
  pixtest::WriteFile(Host("SUB/REAL"), old);
  fs::create_symlink("SUB/REAL", Host("LINK"));
  const ino_t target = InodeOf(Host("SUB/REAL"));
  ASSERT_EQ(Save("link"), 0);
  EXPECT_TRUE(fs::is_symlink(Host("LINK")));
  EXPECT_NE(InodeOf(Host("SUB/REAL")), target);
  EXPECT_EQ(pixtest::ReadFile(Host("SUB/REAL")), saved);
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("SUB")), fs::directory_iterator()), 1);
  fs::remove_all(Host("SUB"));
  fs::remove(Host("LINK"));

  pixtest::WriteFile(Host("ONE"), old);
  fs::create_hard_link(Host("ONE"), Host("TWO"));
  const ino_t shared = InodeOf(Host("ONE"));
  ASSERT_EQ(Save("one"), 0);
  EXPECT_EQ(InodeOf(Host("ONE")), shared);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"ONE", saved}, {"TWO", saved}}));
  fs::remove(Host("ONE"));
  fs::remove(Host("TWO"));

  // A file the user may write in a directory the user may not.
  fs::create_directory(Host("SHUT"));
  pixtest::WriteFile(Host("SHUT/PIC"), old);
  chmod(Host("SHUT/PIC").c_str(), 0666);
  chmod(Host("SHUT").c_str(), 0555);
  chmod(run.drive.c_str(), 0755);
  const ino_t kept = InodeOf(Host("SHUT/PIC"));
  EXPECT_TRUE(AsNobody([&] { return Save("shut\\pic") == 0 && PromptRowShows(after, ""); }));
  EXPECT_EQ(InodeOf(Host("SHUT/PIC")), kept);
  EXPECT_EQ(pixtest::ReadFile(Host("SHUT/PIC")), saved);
  chmod(Host("SHUT").c_str(), 0755);
}

TEST_F(IconFiles, LoadReplacesPictureGridAndPreview) {
  std::string bytes(1400, 60);
  bytes[40] = 69;
  pixtest::WriteFile(Host("PIC"), bytes + "tail is not read");
  ASSERT_EQ(Load("pic"), 0);
  Picture expected{};
  expected[41] = 9;
  EXPECT_EQ(editor::IconImage, expected);
  // Cell (2, 1): the inside of its square and its preview pixel.
  EXPECT_EQ(after[(59 + 4) * 640 + 155], 9);
  EXPECT_EQ(after[302 * 640 + 21], 9);
  EXPECT_EQ(after[48 * 640 + 155], 0);
  EXPECT_EQ(editor::cellRow, 35);
  EXPECT_EQ(editor::cellColumn, 40);
  EXPECT_EQ(colourAfter, 0);  // cell 1400's
  EXPECT_EQ(editor::currentColour, 5);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_EQ(run.host.beeps, 0);
  ExpectPointerRestored();
}

TEST_F(IconFiles, WhatIsSavedLoadsBackIdentically) {
  Screen saved;
  ASSERT_EQ(Run({editor::SaveIcon,
                 [&] {
                   saved = pixtest::Screen();
                   editor::IconImage.fill(0);
                   editor::RedrawImage();
                 },
                 editor::LoadIcon},
                {"My Pic", "my pic"}),
            0);
  EXPECT_EQ(editor::IconImage, Pattern());
  EXPECT_TRUE(pixtest::ScreenMatches(saved, "iconfile-round-trip"));
  EXPECT_EQ(Files().size(), 1u);
  EXPECT_EQ(Files().count("MY PIC"), 1u);
}

// The blocks shown on row 29 at each transfer: how many from column 20 on,
// or -1 when the row shows anything else.
std::vector<int> blocksAtTransfer;

// The progress blocks a screen shows from column 20 on, or -1 when row 29
// shows anything else.
int BlocksShown(const uint8_t* screen) {
  int blocks = 0;
  while (blocks < 40 && CellShows(screen, 20 + blocks, 219, 4)) ++blocks;
  for (int column = 20 + blocks; column <= 76; ++column) {
    if (!CellShows(screen, column, ' ', 0)) return -1;
  }
  return blocks;
}

void WatchBlocks(int32_t position) {
  blocksAtTransfer[static_cast<size_t>(position)] = BlocksShown(pixtest::Screen().data());
}

TEST_F(IconFiles, ABlockIsPrintedBeforeEvery35thByte) {
  std::vector<int> expected(1401, 0);
  for (int p = 1; p <= 1400; ++p) expected[static_cast<size_t>(p)] = p / 35;
  for (auto command : {editor::SaveIcon, editor::LoadIcon}) {
    blocksAtTransfer.assign(1401, 0);
    machine::files::SetTransferWatch(WatchBlocks);
    ASSERT_EQ(Run({command}, {"pic"}), 0);
    EXPECT_EQ(blocksAtTransfer, expected);
    EXPECT_EQ(editor::progressColumn, 40);
    EXPECT_EQ(editor::progressCount, 0);
    EXPECT_TRUE(PromptRowShows(after, ""));
  }
}

// However slow the transfer, each block reaches the window while its bytes
// go: here every byte takes a millisecond of the test's clock, 35 for a
// block, and a frame is 16.
void SlowByte(int32_t) { pixtest::TestClock::Advance(std::chrono::milliseconds(1)); }

TEST_F(IconFiles, ASlowTransferShowsEveryBlockAsItComes) {
  const pixtest::TestClock clock;
  for (auto command : {editor::SaveIcon, editor::LoadIcon}) {
    std::set<int> presented;
    run.host.onPresent = [&](const uint8_t* screen) { presented.insert(BlocksShown(screen)); };
    machine::files::SetTransferWatch(SlowByte);
    ASSERT_EQ(Run({command}, {"pic"}), 0);
    for (int blocks = 1; blocks < 40; ++blocks) EXPECT_EQ(presented.count(blocks), 1u) << blocks << " blocks";
  }
}

// A fast transfer presents no more than once a frame interval.
long presentsAtFirstByte = 0;
std::chrono::steady_clock::time_point firstByte;
headless::HeadlessHost* watchedHost = nullptr;

void NoteFirstByte(int32_t position) {
  if (position != 1) return;
  presentsAtFirstByte = watchedHost->presents;
  firstByte = std::chrono::steady_clock::now();
}

TEST_F(IconFiles, AFastTransferPresentsAtMostOnceAFrame) {
  watchedHost = &run.host;
  for (auto command : {editor::SaveIcon, editor::LoadIcon}) {
    machine::files::SetTransferWatch(NoteFirstByte);
    ASSERT_EQ(Run({command}, {"pic"}), 0);
    const auto took = std::chrono::steady_clock::now() - firstByte;
    const long frames = static_cast<long>(took / std::chrono::milliseconds(machine::presenter::kFrameMs));
    EXPECT_LE(run.host.presents - presentsAtFirstByte, frames + 1);
  }
}

// A named pipe fed slowly loads like a file, the blocks showing as it goes:
// 70 bytes every 20 ms of the machine's clock, written while the program
// waits for them (its waits let the test's clock run).
TEST_F(IconFiles, ASlowlyFedPipeLoadsLikeAFile) {
  const pixtest::TestClock clock;
  const std::string fifo = Host("PIPEF");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = BytesOf(picture);
  // Held for reading and writing, so that the program's open finds a writer.
  const int feeder = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(feeder, 0);
  size_t fed = 0;
  auto nextFeed = pixtest::TestClock::Now() + std::chrono::milliseconds(20);
  run.host.onPoll = [&](int) {
    if (fed >= bytes.size() || pixtest::TestClock::Now() < nextFeed) return;
    const size_t chunk = std::min<size_t>(70, bytes.size() - fed);
    ASSERT_EQ(write(feeder, bytes.data() + fed, chunk), static_cast<ssize_t>(chunk));
    fed += chunk;
    nextFeed += std::chrono::milliseconds(20);
  };
  std::set<int> presented;
  run.host.onPresent = [&](const uint8_t* screen) { presented.insert(BlocksShown(screen)); };
  const Picture wanted = picture;
  picture = Picture{};
  const int status = Load("pipef");
  close(feeder);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(fed, bytes.size());
  EXPECT_EQ(editor::IconImage, wanted);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_EQ(run.host.beeps, 0);
  EXPECT_GT(std::count_if(presented.begin(), presented.end(), [](int b) { return b > 0 && b < 40; }), 5);
  ExpectPointerRestored();
}

struct FaultCase {
  bool load;
  std::string typed;
  std::string message;  // empty for Escape, which shows none
};

// No failure ends the run or touches the picture, the screen off row 29 or
// the files: the row shows the message in red and the bell sounds.
TEST_F(IconFiles, FailuresLeaveEverythingAsItWas) {
  fs::create_directory(Host("SUB"));
  pixtest::WriteFile(Host("SHORT"), std::string(100, 60));
  std::string bad(1400, 60);
  bad[700] = 76;
  pixtest::WriteFile(Host("BAD"), bad);
  pixtest::WriteFile(Host("LOW"), std::string(1, 59) + std::string(1399, 60));
  const FaultCase cases[] = {
      {true, kEscape, ""},
      {false, kEscape, ""},
      {true, "nosuch", "File not found"},
      {true, "a*b", "Bad file name"},
      {false, "a+b", "Bad file name"},
      {false, "ab:c", "Bad file name"},
      {false, "", "Bad file name"},  // Enter at once: 45 blanks
      {true, "..\\pic", "Bad file name"},
      {false, "lpt1:", "Bad file mode"},
      {true, "pipe:", "Device unavailable"},
      {false, "d:pic", "Device unavailable"},
      {false, "nodir\\pic", "Path not found"},
      {true, "sub", "Path/File access error"},
      {false, "sub", "Path/File access error"},
      {true, "short", "Illegal function call"},
      {true, "bad", "Illegal function call"},
      {true, "low", "Illegal function call"},
      {true, "nul", "Illegal function call"},
  };
  const auto files = Files();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE((c.load ? "LOAD " : "SAVE ") + c.typed);
    machine::ResetMachine();
    run.host.beeps = 0;
    ASSERT_EQ(c.load ? Load(c.typed) : Save(c.typed), 0);
    EXPECT_TRUE(PromptRowShows(after, c.message));
    EXPECT_TRUE(SameOffPromptRow(before, after));
    EXPECT_EQ(editor::IconImage, picture);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(run.host.beeps, c.message.empty() ? 0 : 1);
    EXPECT_FALSE(machine::files::FileOpen());
    ExpectPointerRestored();
  }
}

TEST_F(IconFiles, NulTakesASaveAndCreatesNothing) {
  ASSERT_EQ(Save("nul"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(run.host.beeps, 0);
}

// Real host conditions. The checks that need root to set up, or need to
// run without it, say so when they cannot.

// Runs check as the unprivileged user nobody (in a child when running as
// root). Returns whether it held.
bool AsNobody(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child == 0) {
    const bool held = setgid(65534) == 0 && setuid(65534) == 0 && check();
    _exit(held ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int lastTransfer = 0;
void NoteTransfer(int32_t position) { lastTransfer = position; }

// A file that no one may write to is read-only for root too.
TEST_F(IconFiles, AReadOnlyFileLoadsButDoesNotSave) {
  const std::string bytes = BytesOf(Pattern());
  pixtest::WriteFile(Host("PIC"), bytes);
  chmod(run.drive.c_str(), 0755);
  chmod(Host("PIC").c_str(), 0444);
  if (geteuid() != 0 && access(Host("PIC").c_str(), W_OK) == 0) GTEST_SKIP() << "the file stays writable";
  for (const bool nobody : {false, true}) {
    SCOPED_TRACE(nobody ? "as nobody" : geteuid() == 0 ? "as root" : "as this user");
    auto as = [nobody](const std::function<bool()>& check) { return nobody ? AsNobody(check) : check(); };
    picture = Picture{};
    EXPECT_TRUE(as([&] {
      machine::ResetMachine();
      return Load("pic") == 0 && editor::IconImage == Pattern() && PromptRowShows(after, "");
    }));
    EXPECT_TRUE(as([&] {
      machine::ResetMachine();
      lastTransfer = 0;
      machine::files::SetTransferWatch(NoteTransfer);
      return Save("pic") == 0 && PromptRowShows(after, "Path/File access error") && lastTransfer == 1;
    }));
    EXPECT_EQ(pixtest::ReadFile(Host("PIC")), bytes);
  }
}

// A file system mounted at drive C:'s FULL for the test.
class MountedDrive : public IconFiles {
 protected:
  void TearDown() override {
    if (mounted) umount2(Host("FULL").c_str(), MNT_DETACH);
  }
  bool MountTmpfs(const std::string& options) {
    fs::create_directory(Host("FULL"));
    mounted = mount("tmpfs", Host("FULL").c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted;
  }
  // Writes a file until the file system is full.
  void Fill(const std::string& name) {
    const int fd = open(Host(name).c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(1024, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  bool mounted = false;
};

TEST_F(MountedDrive, AFullFileSystemGivesDiskFull) {
  if (!MountTmpfs("size=4k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  Fill("FULL/FILL");
  ASSERT_EQ(Save("full\\pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, "Disk full"));
  // The new file appears only once it is whole: no trace of it is left.
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"FULL", "(directory)"}, {"FULL/FILL", pixtest::ReadFile(Host("FULL/FILL"))}}));
  EXPECT_EQ(run.host.beeps, 1);
  ExpectPointerRestored();
}

TEST_F(MountedDrive, NoFreeEntryGivesTooManyFiles) {
  if (!MountTmpfs("size=4k,nr_inodes=1")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  ASSERT_EQ(Save("full\\pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, "Too many files"));
  EXPECT_FALSE(fs::exists(Host("FULL/PIC")));
}

TEST_F(MountedDrive, AWriteProtectedDiskGivesPermissionDenied) {
  if (!MountTmpfs("size=64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  pixtest::WriteFile(Host("FULL/OLD"), "old");
  ASSERT_EQ(mount(nullptr, Host("FULL").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  for (const char* name : {"full\\old", "full\\new"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Save(name), 0);
    EXPECT_TRUE(PromptRowShows(after, "Permission denied"));
  }
  EXPECT_EQ(pixtest::ReadFile(Host("FULL/OLD")), "old");
  EXPECT_FALSE(fs::exists(Host("FULL/NEW")));
}

// A file another is mounted over cannot be renamed over: the SAVE fails at
// the close with the old file as it was and no trace of the new one.
TEST_F(MountedDrive, ARefusedRenameLeavesTheOldFile) {
  pixtest::WriteFile(Host("PIC"), "old");
  pixtest::WriteFile(Host("OVER"), "mounted over");
  if (mount(Host("OVER").c_str(), Host("PIC").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "bind mounts are not permitted here";
  }
  const int status = Save("pic");
  umount2(Host("PIC").c_str(), MNT_DETACH);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(PromptRowShows(after, "Path/File access error"));
  EXPECT_EQ(editor::IconImage, picture);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"OVER", "mounted over"}, {"PIC", "old"}}));
}

// On 1 KiB blocks an old file can hold its first 1,024 bytes in a block and
// the rest in a hole: a SAVE that ran out of room at byte 1,025 would leave
// it half overwritten. The room is made sure of first instead.
TEST_F(MountedDrive, ASaveThatRunsOutOfRoomLeavesTheOldFileWhole) {
  const std::string image = run.drive + "-ext4.img";
  fs::create_directory(Host("FULL"));
  const std::string command = "truncate -s 2M " + image + " && mkfs.ext4 -q -F -O ^has_journal -b 1024 -m 0 " +
                              image + " >/dev/null 2>&1 && mount -o loop " + image + " " + Host("FULL") +
                              " >/dev/null 2>&1";
  mounted = std::system(command.c_str()) == 0;
  fs::remove(image);  // the mount keeps it
  if (!mounted) GTEST_SKIP() << "no loop mount of an ext4 image here";
  const std::string old = std::string(1024, 'o') + std::string(376, '\0');
  {
    const int fd = open(Host("FULL/OLD").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, old.data(), 1024), 1024);
    ASSERT_EQ(ftruncate(fd, 1400), 0);
    close(fd);
  }
  Fill("FULL/FILL");
  ASSERT_EQ(Save("full\\old"), 0);
  EXPECT_TRUE(PromptRowShows(after, "Disk full"));
  EXPECT_EQ(pixtest::ReadFile(Host("FULL/OLD")), old);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Host("FULL"))) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"FILL", "OLD", "lost+found"}));
}

}  // namespace
