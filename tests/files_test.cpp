// The file services on the host: which host file a typed name opens, what
// is created, the messages of the host's refusals, transfers, and devices.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "machine/error.h"
#include "machine/files.h"
#include "machine/presenter.h"
#include "tests/support/harness.h"
#include "tests/support/test_clock.h"

namespace {

namespace fs = std::filesystem;
using machine::Access;
using machine::WhenMissing;

// The error number a call fails with, or 0.
int ErrorOf(const std::function<void()>& call) {
  try {
    call();
    return 0;
  } catch (const machine::Failure& failure) {
    return failure.number;
  }
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(run.drive + "/SUB");
    fs::create_directories(run.drive + "/Mixed");
    pixtest::WriteFile(run.drive + "/pic", "a");
    pixtest::WriteFile(run.drive + "/SUB/PIC", "b");
    pixtest::WriteFile(run.drive + "/Mixed/Inner.Txt", "c");
    pixtest::WriteFile(run.drive + "/PLAIN", "d");
  }
  void TearDown() override { machine::files::CloseAll(); }

  // Every path under drive C:, relative to it.
  std::set<std::string> Tree() const {
    std::set<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(run.drive)) {
      tree.insert(fs::relative(entry.path(), run.drive).string());
    }
    return tree;
  }

  pixtest::EditorRun run;
};

struct OpenCase {
  std::string typed;
  WhenMissing whenMissing;
  int error;
  char firstByte;       // of the file that opened
  std::string created;  // the host file that is new afterwards
};

TEST_F(Files, NamesOpenTheirHostFiles) {
  const std::string pad(42, ' ');
  const OpenCase cases[] = {
      {"pic", WhenMissing::kFail, 0, 'a', ""},  // an existing lower-case name is the same file
      {"PIC" + pad, WhenMissing::kCreate, 0, 'a', ""},
      {"c:\\sub\\pic", WhenMissing::kFail, 0, 'b', ""},
      {"sub/pic", WhenMissing::kCreate, 0, 'b', ""},
      {"MIXED\\inner.txt", WhenMissing::kFail, 0, 'c', ""},
      {"mixed\\inner.txtx", WhenMissing::kFail, 0, 'c', ""},  // 8.3: the extension's first 3
      {"new", WhenMissing::kFail, machine::kFileNotFound, 0, ""},
      {"new", WhenMissing::kCreate, 0, 0, "NEW"},
      {"mypicture", WhenMissing::kCreate, 0, 0, "MYPICTUR.E"},
      {"mixed\\new.txt" + pad, WhenMissing::kCreate, 0, 0, "Mixed/NEW.TXT"},
      {"nodir\\pic", WhenMissing::kCreate, machine::kPathNotFound, 0, ""},
      {"plain\\pic", WhenMissing::kCreate, machine::kPathNotFound, 0, ""},
      {"sub", WhenMissing::kCreate, machine::kPathFileAccessError, 0, ""},
      {"\\", WhenMissing::kCreate, machine::kPathFileAccessError, 0, ""},
      {"", WhenMissing::kCreate, machine::kBadFileNameOrNumber, 0, ""},
      {"lpt1:", WhenMissing::kCreate, machine::kBadFileMode, 0, ""},
      {"cons:", WhenMissing::kCreate, machine::kBadFileMode, 0, ""},
      {"pipe:", WhenMissing::kCreate, machine::kDeviceUnavailable, 0, ""},
      {"d:pic", WhenMissing::kCreate, machine::kDeviceUnavailable, 0, ""},
      {"a+b", WhenMissing::kCreate, machine::kBadFileName, 0, ""},
      {"..\\pic", WhenMissing::kCreate, machine::kBadFileName, 0, ""},
      {"nul", WhenMissing::kFail, 0, 0, ""},
      {"sub\\nul.ico", WhenMissing::kCreate, 0, 0, ""},
      {"nosub\\nul", WhenMissing::kCreate, machine::kPathNotFound, 0, ""},  // NUL only in a directory that exists
      {"plain\\nul", WhenMissing::kFail, machine::kPathNotFound, 0, ""},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    const std::set<std::string> before = Tree();
    ASSERT_EQ(ErrorOf([&] { machine::OpenByteFile(c.typed, c.whenMissing, Access::kRead); }), c.error);
    EXPECT_EQ(machine::files::FileOpen(), c.error == 0);
    std::set<std::string> expected = before;
    if (!c.created.empty()) expected.insert(c.created);
    EXPECT_EQ(Tree(), expected);
    if (c.error != 0) continue;
    std::string byte = " ";
    machine::ReadByteAt(1, byte);
    EXPECT_EQ(byte, std::string(1, c.firstByte));
    machine::CloseByteFile();
    EXPECT_FALSE(machine::files::FileOpen());
    if (!c.created.empty()) fs::remove(run.drive + "/" + c.created);
  }
}

TEST_F(Files, TransfersMoveBytesAtTheirPositions) {
  machine::OpenByteFile("bytes", WhenMissing::kCreate, Access::kWrite);
  machine::WriteByteAt(3, "z");
  machine::WriteByteAt(1, "xy");
  std::string text = "...";
  machine::ReadByteAt(2, text);
  EXPECT_EQ(text, std::string("yz\0", 3));  // past the end: character 0, same length
  machine::ReadByteAt(100, text);
  EXPECT_EQ(text, std::string(3, '\0'));
  EXPECT_EQ(ErrorOf([&] { machine::ReadByteAt(0, text); }), machine::kIllegalFunctionCall);
  machine::CloseByteFile();
  machine::CloseByteFile();  // not open: nothing
  EXPECT_EQ(pixtest::ReadFile(run.drive + "/BYTES"), "xyz");
  EXPECT_EQ(ErrorOf([&] { machine::ReadByteAt(1, text); }), machine::kBadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { machine::WriteByteAt(1, "a"); }), machine::kBadFileNameOrNumber);
}

// A disk file's first 1,400 bytes are held in the program while it is open:
// whatever the order of reads and writes, in it, across its end or beyond
// it, each read sees and the file ends up with what byte-by-byte transfers
// would have given.
struct Transfer {
  bool write;
  int32_t position;
  std::string text;  // written; for a read, its length is read
};

TEST_F(Files, HeldBytesGiveWhatEachTransferWouldHave) {
  const std::vector<std::vector<Transfer>> scripts = {
      {{true, 10, "a"}, {true, 20, "b"}, {true, 1400, "c"}},  // apart, none read yet
      {{true, 3, "z"}, {true, 1, "xy"}, {false, 1, "...."}, {true, 700, "m"}, {false, 699, "..."}},
      {{false, 1, "....."}, {true, 100, "x"}, {true, 5, "y"}, {false, 1, std::string(200, '.')}},
      {{true, 1, "s"}, {true, 1399, "xyz"}, {false, 1398, "...."}, {true, 1, "t"}, {false, 1, "."}},
      {{true, 1, "u"},
       {false, 1401, ".."},
       {true, 1600, "e"},
       {false, 1599, "..."},
       {false, 1, std::string(1400, '.')}},
      {{false, 1400, "."}, {true, 1400, "p"}, {false, 1399, ".."}},
  };
  for (const size_t oldSize : {size_t{100}, size_t{1500}}) {
    for (size_t n = 0; n < scripts.size(); ++n) {
      SCOPED_TRACE("script " + std::to_string(n) + ", a file of " + std::to_string(oldSize) + " bytes");
      std::string model(oldSize, 'o');
      for (size_t i = 0; i < oldSize; ++i) model[i] = static_cast<char>('A' + i % 26);
      pixtest::WriteFile(run.drive + "/HELD", model);
      // Opened for a LOAD, a disk file is still written in place.
      machine::OpenByteFile("held", WhenMissing::kFail, Access::kRead);
      for (const Transfer& t : scripts[n]) {
        const auto at = static_cast<size_t>(t.position - 1);
        if (t.write) {
          machine::WriteByteAt(t.position, t.text);
          if (model.size() < at + t.text.size()) model.resize(at + t.text.size(), '\0');
          model.replace(at, t.text.size(), t.text);
        } else {
          std::string text = t.text;
          machine::ReadByteAt(t.position, text);
          std::string expected = at < model.size() ? model.substr(at, t.text.size()) : "";
          expected.resize(t.text.size(), '\0');
          EXPECT_EQ(text, expected) << "read at " << t.position;
        }
      }
      machine::CloseByteFile();
      EXPECT_EQ(pixtest::ReadFile(run.drive + "/HELD"), model);
    }
  }
}

TEST_F(Files, ReservingRoomKeepsContentsAndLength) {
  pixtest::WriteFile(run.drive + "/OLD", "old bytes");
  machine::OpenByteFile("old", WhenMissing::kCreate, Access::kWrite);
  machine::ReserveBytes(1400);
  machine::CloseByteFile();
  EXPECT_EQ(pixtest::ReadFile(run.drive + "/OLD"), "old bytes");
}

// A pipe is opened only for what the command does with it, and read or
// written in sequence: the positions are not used. LOAD does not hold the
// write end, so the end of what the writer sent is the end of the file.
TEST_F(Files, PipesAreOpenedForOneWayAndUsedInSequence) {
  const std::string fifo = run.drive + "/FIFO";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  machine::OpenByteFile("fifo", WhenMissing::kFail, Access::kRead);  // nobody writes yet: no wait
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "xyz", 3), 3);
  close(writer);
  std::string byte = " ";
  machine::ReadByteAt(1000, byte);
  EXPECT_EQ(byte, "x");
  std::string rest = "...";
  machine::ReadByteAt(1, rest);
  EXPECT_EQ(rest, std::string("yz\0", 3));
  EXPECT_EQ(ErrorOf([&] { machine::WriteByteAt(1, "w"); }), machine::kPathFileAccessError);
  machine::CloseByteFile();

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  machine::OpenByteFile("fifo", WhenMissing::kCreate, Access::kWrite);
  machine::WriteByteAt(7, "w");
  machine::WriteByteAt(1, "v");
  machine::CloseByteFile();
  char got[4] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 2);
  EXPECT_EQ(std::string(got, 2), "wv");
  EXPECT_EQ(read(reader, got, sizeof got), 0);  // the program's write end is closed
  close(reader);
}

// A reader that goes away fails the next write; the program lives on.
TEST_F(Files, AReaderThatGoesAwayIsADeviceError) {
  const std::string fifo = run.drive + "/FIFO";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int error = 0;
  const int status = run.Run([&] {
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    machine::OpenByteFile("fifo", WhenMissing::kCreate, Access::kWrite);
    machine::WriteByteAt(1, "a");
    close(reader);
    error = ErrorOf([] { machine::WriteByteAt(2, "b"); });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(error, machine::kDeviceIOError);
}

struct StillPipeCase {
  const char* name;
  std::function<void(const std::string& fifo, int& keep)> setUp;  // before the open
  Access access;
  bool failsAtOpen;
};

void PrintTo(const StillPipeCase& c, std::ostream* os) { *os << c.name; }

// Five seconds in which nothing moves through a pipe fail with "Device
// timeout"; meanwhile the window keeps being answered. The seconds pass on
// the test's clock, a frame slice at each wait.
class StillPipes : public Files, public ::testing::WithParamInterface<StillPipeCase> {};

TEST_P(StillPipes, TimeOutAfterFiveSeconds) {
  const StillPipeCase& c = GetParam();
  const std::string fifo = run.drive + "/FIFO";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int keep = -1;
  c.setUp(fifo, keep);
  run.EnterGraphics();
  const pixtest::TestClock clock;
  const auto start = pixtest::TestClock::Now();
  const long pollsBefore = run.host.polls;
  const int opened = ErrorOf([&] { machine::OpenByteFile("fifo", WhenMissing::kCreate, c.access); });
  int error = opened;
  if (!c.failsAtOpen) {
    ASSERT_EQ(opened, 0);
    error = ErrorOf([&] {
      std::string byte = " ";
      for (int32_t p = 1; p < 1 << 20; ++p) {
        if (c.access == Access::kRead) {
          machine::ReadByteAt(p, byte);
        } else {
          machine::WriteByteAt(p, "w");
        }
      }
    });
  }
  const auto waited = pixtest::TestClock::Now() - start;
  EXPECT_EQ(error, machine::kDeviceTimeout);
  EXPECT_GE(waited, std::chrono::seconds(5));
  EXPECT_LE(waited, std::chrono::seconds(5) + std::chrono::milliseconds(machine::presenter::kFrameMs));
  EXPECT_GT(run.host.polls - pollsBefore, 10);  // the window's events were taken in meanwhile
  machine::files::CloseAll();
  if (keep >= 0) close(keep);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StillPipes,
    ::testing::Values(StillPipeCase{"NobodyWrites", [](const std::string&, int&) {}, Access::kRead, false},
                      StillPipeCase{"TheWriterStops",
                                    [](const std::string& fifo, int& keep) {
                                      keep = open(fifo.c_str(), O_RDWR);  // a writer that stays, after one byte
                                      ASSERT_EQ(write(keep, "<", 1), 1);
                                    },
                                    Access::kRead, false},
                      StillPipeCase{"NobodyReads", [](const std::string&, int&) {}, Access::kWrite, true},
                      StillPipeCase{
                          "TheReaderStops",
                          [](const std::string& fifo, int& keep) { keep = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); },
                          Access::kWrite, false}),
    [](const auto& param) { return std::string(param.param.name); });

// A terminal named as the file: raw transfer while it is open, its own
// settings back afterwards.
TEST_F(Files, TerminalsAreRawWhileOpen) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  fs::create_symlink(slave, run.drive + "/TTY");
  const int keeper = open(slave.c_str(), O_RDWR | O_NOCTTY);  // reads the settings
  termios line{};
  ASSERT_EQ(tcgetattr(keeper, &line), 0);
  ASSERT_TRUE(line.c_lflag & ICANON);

  machine::OpenByteFile("tty", WhenMissing::kFail, Access::kRead);
  ASSERT_EQ(write(master, "ab", 2), 2);  // no line end: only a raw read returns
  ASSERT_EQ(tcgetattr(keeper, &line), 0);
  EXPECT_FALSE(line.c_lflag & ICANON);
  std::string byte = " ";
  machine::ReadByteAt(5, byte);
  EXPECT_EQ(byte, "a");
  machine::CloseByteFile();
  ASSERT_EQ(tcgetattr(keeper, &line), 0);
  EXPECT_TRUE(line.c_lflag & ICANON);
  machine::OpenByteFile("tty", WhenMissing::kCreate, Access::kWrite);
  machine::WriteByteAt(5, "\n");
  machine::CloseByteFile();
  ASSERT_EQ(tcgetattr(keeper, &line), 0);
  EXPECT_TRUE(line.c_lflag & ICANON);
  char echoed[8] = {};
  EXPECT_EQ(read(master, echoed, sizeof echoed), 1);  // the line end as written, no echo
  EXPECT_EQ(echoed[0], '\n');
  close(keeper);
  close(master);
}

struct SerialCase {
  std::string typed;
  int error;
  speed_t speed;
  tcflag_t stop;
};

// COM1: sets its port up, then cannot be opened for byte access; options
// that cannot be read leave the port alone. The port here is a
// pseudo-terminal, which keeps speed and stop bits (it takes every
// character as 8 bits without parity).
TEST_F(Files, SerialPortsAreSetUpFromTheirOptions) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  machine::files::SetSerialPorts(slave, run.drive + "/no-such-port");
  const SerialCase cases[] = {
      {"com1:9600,n,8,1", machine::kBadFileMode, B9600, 0},
      {"COM1:1200,O,7,2" + std::string(30, ' '), machine::kBadFileMode, B1200, CSTOPB},
      {"com1:,s,5,1.5", machine::kBadFileMode, B300, CSTOPB},
      {"com1:19200", machine::kBadFileMode, B19200, 0},
      {"com1:9600,q", machine::kBadFileName, B19200, 0},  // unchanged since
      {"com2:9600", machine::kDeviceUnavailable, B19200, 0},
  };
  const int keeper = open(slave.c_str(), O_RDWR | O_NOCTTY);
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ErrorOf([&] { machine::OpenByteFile(c.typed, WhenMissing::kCreate, Access::kWrite); }), c.error);
    EXPECT_FALSE(machine::files::FileOpen());
    termios line{};
    ASSERT_EQ(tcgetattr(keeper, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), c.speed);
    EXPECT_EQ(line.c_cflag & CSTOPB, c.stop);
  }
  close(keeper);
  close(master);
}

}  // namespace
