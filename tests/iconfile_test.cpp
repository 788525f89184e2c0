// LOAD and SAVE in-process: the file format, the prompt row and its progress
// bar, the pointer, and every way a command can fail without costing the
// picture, on real host conditions where the host can make them.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  for (int n = 1; n <= editor::kCellCount; ++n)
    picture[static_cast<size_t>(n)] = static_cast<int16_t>((n * 7 + n / 40) % 16);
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

// What a command prints, or "" when it fails.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (const size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  return pclose(pipe) == 0 ? out : "";
}

// A file's access control list as getfacl gives it, without its name.
std::string AclOf(const std::string& path) { return Output("getfacl -c -p '" + path + "' 2>/dev/null"); }

std::string AttributeOf(const std::string& path, const char* name) {
  char value[64];
  const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
  return got < 0 ? "(none)" : std::string(value, static_cast<size_t>(got));
}

// A SAVE over a file gives the new one the old one's access control list
// (a named user and its mask) and extended attributes, and none it was born
// with that the old one lacked: a default list of its directory is not
// taken up.
TEST_F(IconFiles, ASaveKeepsAccessControlListsAndAttributes) {
  const std::string old = std::string(1400, 'K') + "tail";
  pixtest::WriteFile(Host("PIC"), old);
  chmod(Host("PIC").c_str(), 0640);
  if (std::system(("setfacl -m u:nobody:rw '" + Host("PIC") + "' 2>/dev/null").c_str()) != 0 ||
      setxattr(Host("PIC").c_str(), "user.origin", "drawn", 5, 0) != 0) {
    GTEST_SKIP() << "no access control lists or user attributes here";
  }
  const std::string acl = AclOf(Host("PIC"));
  ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
  ASSERT_NE(acl.find("mask::rw-"), std::string::npos) << acl;
  const ino_t replaced = InodeOf(Host("PIC"));
  ASSERT_EQ(Save("pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_NE(InodeOf(Host("PIC")), replaced);
  EXPECT_EQ(AclOf(Host("PIC")), acl);
  EXPECT_EQ(AttributeOf(Host("PIC"), "user.origin"), "drawn");
  EXPECT_EQ(pixtest::ReadFile(Host("PIC")), BytesOf(Pattern()) + "tail");

  fs::create_directory(Host("SUB"));
  ASSERT_EQ(std::system(("setfacl -d -m u:nobody:rwx '" + Host("SUB") + "'").c_str()), 0);
  pixtest::WriteFile(Host("SUB/PIC"), old);
  ASSERT_EQ(std::system(("setfacl -b '" + Host("SUB/PIC") + "'").c_str()), 0);
  chmod(Host("SUB/PIC").c_str(), 0600);
  const std::string plain = AclOf(Host("SUB/PIC"));
  ASSERT_EQ(plain.find("nobody"), std::string::npos) << plain;
  ASSERT_EQ(Save("sub\\pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_EQ(AclOf(Host("SUB/PIC")), plain);
  EXPECT_EQ(pixtest::ReadFile(Host("SUB/PIC")), BytesOf(Pattern()) + "tail");
}

// Where the new file cannot be given all that the old one had, the old one
// is written in place, so that no one gains: here nobody saves over a file
// of root's it may write (the new file's owner would be nobody), and over a
// file of its own with a file capability, which only root may set.
TEST_F(IconFiles, WhatANewFileCannotBeGivenIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "setting up another user's file needs root";
  chmod(run.drive.c_str(), 0777);
  const std::string old = std::string(1400, 'K');
  pixtest::WriteFile(Host("ROOTS"), old);
  chmod(Host("ROOTS").c_str(), 0666);
  pixtest::WriteFile(Host("CAPABLE"), old);
  ASSERT_EQ(chown(Host("CAPABLE").c_str(), 65534, 65534), 0);
  chmod(Host("CAPABLE").c_str(), 0644);
  // Version 2 of a file capability: CAP_NET_BIND_SERVICE permitted.
  const uint32_t capability[5] = {0x02000000, 1u << 10, 0, 0, 0};
  ASSERT_EQ(setxattr(Host("CAPABLE").c_str(), "security.capability", capability, sizeof capability, 0), 0);
  for (const char* name : {"ROOTS", "CAPABLE"}) {
    SCOPED_TRACE(name);
    const ino_t kept = InodeOf(Host(name));
    EXPECT_TRUE(AsNobody([&] { return Save(name) == 0 && PromptRowShows(after, ""); }));
    EXPECT_EQ(InodeOf(Host(name)), kept);
    EXPECT_EQ(pixtest::ReadFile(Host(name)), BytesOf(Pattern()));
  }
  struct stat roots {};
  ASSERT_EQ(stat(Host("ROOTS").c_str(), &roots), 0);
  EXPECT_EQ(std::make_pair(roots.st_uid, roots.st_mode & 07777), std::make_pair(uid_t{0}, mode_t{0666}));
}

// The holes of an old file's tail stay holes: a picture with a gigabyte of
// mostly nothing after it stays a few blocks on disk, its length and its
// data where they were.
TEST_F(IconFiles, TheHolesOfATailStayHoles) {
  constexpr off_t kIsland = off_t{512} << 20;
  constexpr off_t kLength = (off_t{1} << 30) + 1400;
  {
    const int fd = open(Host("PIC").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(pwrite(fd, std::string(1400, 'K').data(), 1400, 0), 1400);
    ASSERT_EQ(pwrite(fd, "tail", 4, 1400), 4);
    ASSERT_EQ(pwrite(fd, "island", 6, kIsland), 6);
    ASSERT_EQ(ftruncate(fd, kLength), 0);
    close(fd);
  }
  struct stat old {};
  ASSERT_EQ(stat(Host("PIC").c_str(), &old), 0);
  if (old.st_blocks > 1024) GTEST_SKIP() << "this file system keeps no holes";
  ASSERT_EQ(Save("pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  struct stat saved {};
  ASSERT_EQ(stat(Host("PIC").c_str(), &saved), 0);
  EXPECT_NE(saved.st_ino, old.st_ino);
  EXPECT_EQ(saved.st_size, kLength);
  EXPECT_LE(saved.st_blocks, old.st_blocks + 16);
  const int fd = open(Host("PIC").c_str(), O_RDONLY);
  std::string head(1404, '\0'), island(8, '\0');
  EXPECT_EQ(pread(fd, head.data(), head.size(), 0), 1404);
  EXPECT_EQ(pread(fd, island.data(), island.size(), kIsland - 1), 8);
  close(fd);
  EXPECT_EQ(head, BytesOf(Pattern()) + "tail");
  EXPECT_EQ(island, std::string("\0island\0", 8));
}

// The most data a SAVE copies into a new file, as its manual page says.
constexpr off_t kLongestCopy = off_t{64} << 20;

// A tail holding more data than is worth copying is written in place.
TEST_F(IconFiles, ALongTailIsWrittenInPlace) {
  {
    const int fd = open(Host("PIC").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(1 << 20, 'K');
    for (off_t at = 0; at <= kLongestCopy; at += static_cast<off_t>(block.size())) {
      ASSERT_EQ(pwrite(fd, block.data(), block.size(), at), static_cast<ssize_t>(block.size()));
    }
    close(fd);
  }
  const ino_t kept = InodeOf(Host("PIC"));
  ASSERT_EQ(Save("pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_EQ(InodeOf(Host("PIC")), kept);
  EXPECT_EQ(fs::file_size(Host("PIC")), static_cast<uintmax_t>(kLongestCopy + (1 << 20)));
  std::string head(1401, '\0');
  const int fd = open(Host("PIC").c_str(), O_RDONLY);
  EXPECT_EQ(pread(fd, head.data(), head.size(), 0), 1401);
  close(fd);
  EXPECT_EQ(head, BytesOf(Pattern()) + "K");
}

// With one descriptor left, a SAVE over a file has none for its new file:
// the SAVE fails as an open with no free handle does, and the old file
// stays as it was, never written in place behind the user's back. The
// limit is set as the command opens its file, after the checks a sanitized
// build makes of the calls before it (which need descriptors of their own).
rlimit descriptorLimit{};
void LeaveOneDescriptor() {
  const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free descriptor
  close(lowest);
  rlimit oneLeft = descriptorLimit;
  oneLeft.rlim_cur = static_cast<rlim_t>(lowest + 1);
  setrlimit(RLIMIT_NOFILE, &oneLeft);
}

TEST_F(IconFiles, NoDescriptorForTheNewFileIsAFailure) {
  const std::string old = std::string(1400, 'K');
  pixtest::WriteFile(Host("PIC"), old);
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptorLimit), 0);
  machine::files::SetDriveRefresh(LeaveOneDescriptor);
  const int status = Save("pic");
  machine::files::SetDriveRefresh(nullptr);
  setrlimit(RLIMIT_NOFILE, &descriptorLimit);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(PromptRowShows(after, "Path/File access error"));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"PIC", old}}));
  EXPECT_EQ(run.host.beeps, 1);
}

// A symbolic link under drive C: is followed wherever it leads, to a file or
// to a directory, as the folders of the drive's host directory are the
// user's own: SAVE and LOAD of OUT\PIC go to the linked directory.
TEST_F(IconFiles, ALinkedDirectoryIsFollowed) {
  const std::string outside = run.drive + "-outside";
  fs::create_directory(outside);
  fs::create_directory_symlink(outside, Host("OUT"));
  ASSERT_EQ(Save("out\\pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  const std::string saved = pixtest::ReadFile(outside + "/PIC");
  fs::remove_all(outside);
  EXPECT_EQ(saved, BytesOf(Pattern()));
  EXPECT_TRUE(fs::is_symlink(Host("OUT")));
}

// The bytes of a disk file go to and from it together: a SAVE and a LOAD
// cost the process a handful of reads and writes, not one for each byte.
std::pair<long, long> ReadsAndWrites() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long value = 0, reads = -1, writes = -1;
  while (io >> name >> value) {
    if (name == "syscr:") reads = value;
    if (name == "syscw:") writes = value;
  }
  return {reads, writes};
}

TEST_F(IconFiles, ASaveAndALoadMoveTheirBytesTogether) {
  pixtest::WriteFile(Host("PIC"), std::string(1400, 'K') + "tail");
  const auto [readsBefore, writesBefore] = ReadsAndWrites();
  if (readsBefore < 0) GTEST_SKIP() << "no /proc/self/io here";
  ASSERT_EQ(Run({editor::SaveIcon, editor::LoadIcon}, {"pic", "pic"}), 0);
  const auto [reads, writes] = ReadsAndWrites();
  EXPECT_EQ(editor::IconImage, Pattern());
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_LE((reads - readsBefore) + (writes - writesBefore), 20);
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

// While a SAVE copies an old file's tail into the new file, the window is
// kept shown and answered: here the test's clock passes a second at the
// last byte, and the frame with all 40 blocks is shown while the old file
// is still in its place, that is during the copy.
void SecondAtTheLastByte(int32_t position) {
  if (position == 1400) pixtest::TestClock::Advance(std::chrono::seconds(1));
}

TEST_F(IconFiles, ATailCopyKeepsTheWindowShown) {
  const pixtest::TestClock clock;
  pixtest::WriteFile(Host("PIC"), std::string(1400, 'K') + std::string(64 << 10, 't'));
  const ino_t old = InodeOf(Host("PIC"));
  bool shownDuringTheCopy = false;
  run.host.onPresent = [&](const uint8_t* screen) {
    if (BlocksShown(screen) == 40 && InodeOf(Host("PIC")) == old) shownDuringTheCopy = true;
  };
  machine::files::SetTransferWatch(SecondAtTheLastByte);
  ASSERT_EQ(Save("pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_NE(InodeOf(Host("PIC")), old);
  EXPECT_TRUE(shownDuringTheCopy);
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
  bool MountTmpfs(const std::string& options, const char* type = "tmpfs") {
    fs::create_directory(Host("FULL"));
    mounted = mount(type, Host("FULL").c_str(), type, 0, options.c_str()) == 0;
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
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"FULL", "(directory)"},
                                                         {"FULL/FILL", pixtest::ReadFile(Host("FULL/FILL"))}}));
  EXPECT_EQ(run.host.beeps, 1);
  ExpectPointerRestored();
}

// An old file whose tail would not fit in the room left is written in
// place, where its 1,400 bytes fit.
TEST_F(MountedDrive, ATailWithoutRoomForACopyIsWrittenInPlace) {
  if (!MountTmpfs("size=1m")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string old = std::string(1400, 'K') + std::string(600 * 1024, 't');
  pixtest::WriteFile(Host("FULL/PIC"), old);
  Fill("FULL/FILL");
  const ino_t kept = InodeOf(Host("FULL/PIC"));
  ASSERT_EQ(Save("full\\pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_EQ(InodeOf(Host("FULL/PIC")), kept);
  EXPECT_EQ(pixtest::ReadFile(Host("FULL/PIC")), BytesOf(Pattern()) + old.substr(1400));
}

// A file system without extended attributes (ramfs) still has files
// replaced in one step.
TEST_F(MountedDrive, AFileSystemWithoutAttributesStillReplaces) {
  if (!MountTmpfs("", "ramfs")) GTEST_SKIP() << "mounting a ramfs is not permitted here";
  pixtest::WriteFile(Host("FULL/PIC"), std::string(1400, 'K') + "tail");
  const ino_t replaced = InodeOf(Host("FULL/PIC"));
  ASSERT_EQ(Save("full\\pic"), 0);
  EXPECT_TRUE(PromptRowShows(after, ""));
  EXPECT_NE(InodeOf(Host("FULL/PIC")), replaced);
  EXPECT_EQ(pixtest::ReadFile(Host("FULL/PIC")), BytesOf(Pattern()) + "tail");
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
  const std::string command = "truncate -s 2M " + image + " && mkfs.ext4 -q -F -O ^has_journal -b 1024 -m 0 " + image +
                              " >/dev/null 2>&1 && mount -o loop " + image + " " + Host("FULL") + " >/dev/null 2>&1";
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
