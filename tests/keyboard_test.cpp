#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "editor/editor.h"
#include "machine/console.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/text.h"
#include "tests/support/harness.h"

namespace {

using machine::Text;

struct PollCase {
  uint8_t character, scanCode;
  Text expected;  // empty: the keystroke is discarded
};

const PollCase kPollCases[] = {
    {'a', 30, "a"},
    {13, 28, "\r"},
    {127, 14, "\x7f"},  // Ctrl+Backspace
    {0x82, 0, "\x82"},  // é from text input
    {0, 75, Text("\0K", 2)},
    {0, 83, Text("\0S", 2)},
    {0, 59, Text("\0;", 2)},      // F1
    {0, 133, Text("\0\x85", 2)},  // F11
    {0, 134, Text("\0\x86", 2)},  // F12
    {0, 16, Text("\0\x10", 2)},   // Alt+Q
    {0, 50, Text("\0\x32", 2)},   // Alt+M
    {0, 0, ""},                   // neither a character nor a scan code
    {0, 1, ""},                   // a scan code it does not know
    {0, 74, ""},
    {0, 135, ""},
    {253, 0, ""},  // typed only with Alt and the keypad: never delivered
    {224, 0, ""},
    {240, 0, ""},
};

TEST(Keyboard, PollKeyGivesCodeOrScanCodeAndDropsTheRest) {
  for (const PollCase& c : kPollCases) {
    pixtest::EditorRun run;
    run.EnterGraphics();
    run.host.Key(c.character, c.scanCode);
    EXPECT_EQ(machine::PollKey(), c.expected) << int(c.character) << ", " << int(c.scanCode);
    EXPECT_TRUE(run.host.script.empty());
  }
}

TEST(Keyboard, PollKeyIsEmptyWhenNothingWaits) {
  pixtest::EditorRun run;
  run.EnterGraphics();
  run.host.Idle();
  EXPECT_EQ(machine::PollKey(), "");
}

// A host that must bring up a keyboard (the page's, on a phone) offers it
// while the program waits for a keystroke, and only then.
TEST(Keyboard, OnlyTheWaitForAKeyAwaitsOne) {
  pixtest::EditorRun run;
  run.host.Idle();
  run.host.Key('a');
  run.host.Idle();
  ASSERT_EQ(run.Run([&] {
    run.EnterGraphics();
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    machine::CallMouse(ax, bx, cx, dx);
    EXPECT_EQ(machine::PollKey(), "a");
    EXPECT_FALSE(machine::keyboard::KeyAwaited());
    machine::CallMouse(ax, bx, cx, dx);
  }),
            0);
  std::vector<bool> awaited;
  for (const auto& wait : run.host.waits) awaited.push_back(wait.keyAwaited);
  EXPECT_EQ(awaited, (std::vector<bool>{false, true, false}));
}

TEST(Keyboard, KeysTypedBeforeThePromptWaitInTheBuffer) {
  pixtest::EditorRun run;
  run.host.Type("abcdefghijklmnop");  // the 16th does not fit
  run.host.Key(13);
  long pointerPolls = 0;
  Text result;
  ASSERT_EQ(run.Run([&] {
    run.EnterGraphics();
    // The pointer loop polls while the keys arrive.
    for (int i = 0; i < 16; ++i) {
      int16_t ax = 3, bx = 0, cx = 0, dx = 0;
      machine::CallMouse(ax, bx, cx, dx);
    }
    EXPECT_EQ(machine::keyboard::Waiting(), machine::keyboard::kBufferSize);
    pointerPolls = machine::mouse::CallCount(3);
    result = editor::EditField(29, 31, 45);
  }),
            0);
  EXPECT_EQ(result, "abcdefghijklmno" + Text(30, ' '));
  EXPECT_EQ(machine::mouse::CallCount(3), pointerPolls);
}

TEST(Keyboard, CloseButtonAtThePromptCancelsItAndQuits) {
  pixtest::EditorRun run;
  run.host.Click(40, 72);  // SAVE
  run.host.Type("AB");
  run.host.Close();
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.out, "Thank you for using PIXLOOM ICON EDITOR\n\n");
  EXPECT_FALSE(run.host.windowOpen);
  EXPECT_FALSE(std::filesystem::exists(run.drive + "/AB"));
}

TEST(Keyboard, BeepIsCountedAndSilentWithoutAHost) {
  pixtest::EditorRun run;
  machine::Beep();
  machine::Beep();
  EXPECT_EQ(run.host.beeps, 2);
  {
    const machine::InstalledHost none(nullptr);
    machine::Beep();
  }
  EXPECT_EQ(machine::keyboard::BeepCount(), 3);
  EXPECT_EQ(run.host.beeps, 2);
  // The host before comes back when the one installed over it goes.
  machine::Beep();
  EXPECT_EQ(run.host.beeps, 3);
}

// Standard input replaced by a pipe (or a file) holding bytes, for one test;
// a pipe's writing end stays open while more is to come.
class RedirectedInput {
 public:
  RedirectedInput(const std::string& bytes, bool regularFile, bool moreToCome = false) : saved_(dup(STDIN_FILENO)) {
    int source = -1;
    if (regularFile) {
      char name[] = "/tmp/pixloom-input-XXXXXX";
      source = mkstemp(name);
      unlink(name);
      EXPECT_EQ(write(source, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      lseek(source, 0, SEEK_SET);
    } else {
      int ends[2];
      EXPECT_EQ(pipe(ends), 0);
      EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      source = ends[0];
      if (moreToCome) {
        writeEnd_ = ends[1];
      } else {
        close(ends[1]);
      }
    }
    dup2(source, STDIN_FILENO);
    close(source);
  }
  ~RedirectedInput() {
    if (writeEnd_ >= 0) close(writeEnd_);
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  RedirectedInput(const RedirectedInput&) = delete;
  RedirectedInput& operator=(const RedirectedInput&) = delete;

 private:
  int saved_;
  int writeEnd_ = -1;
};

struct RedirectedCase {
  const char* name;
  std::string bytes;
  bool regularFile;
  int status;
  bool returned;  // false: the run ended inside the field
  Text result;
};

// Named as the case is, in test listings and failures.
void PrintTo(const RedirectedCase& c, std::ostream* os) { *os << c.name; }

const RedirectedCase kRedirectedCases[] = {
    {"NameThenEnter", "PIC\r", false, 0, true, "PIC" + Text(42, ' ')},
    {"FromARegularFile", "A\x08Z\r", true, 0, true, "Z" + Text(44, ' ')},
    {"EveryByteIsOneKey", "\xe0\xfd\xf0\x7f\r", false, 0, true, "\xe0\xfd\xf0\x7f" + Text(41, ' ')},
    {"EscapeByte", "AB\x1b", false, 0, true, ""},
    {"EndOfInputEndsTheRun", "PIC", false, 0, false, ""},
    {"EmptyInputEndsTheRun", "", true, 0, false, ""},
    {"LoneCharacterZeroFails", std::string("A\0K\r", 4), false, 5, false, ""},
};

class Redirected : public ::testing::TestWithParam<RedirectedCase> {};

TEST_P(Redirected, BytesDriveTheField) {
  const RedirectedCase& c = GetParam();
  pixtest::EditorRun run;
  machine::console::OverrideRedirection(-1, 0);  // input as it really is
  run.host.Type("WINDOW");                       // keys from the window do not count now
  bool returned = false;
  Text result;
  int status = 0;
  {
    RedirectedInput input(c.bytes, c.regularFile);
    status = run.Run([&] {
      run.EnterGraphics();
      result = editor::EditField(29, 31, 45);
      returned = true;
    });
  }
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(returned, c.returned);
  EXPECT_EQ(result, c.result);
  EXPECT_FALSE(run.host.windowOpen);
  EXPECT_EQ(machine::mouse::CallCount(3), 0);
  if (c.status == 5) {
    // Input is redirected: the report waits for no key.
    EXPECT_EQ(run.err.rfind("Illegal function call in module PIXLOOM1 at address ", 0), 0u) << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(run.host.script.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, Redirected, ::testing::ValuesIn(kRedirectedCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Keyboard, AWaitingPipeKeepsTheWindowAnswered) {
  pixtest::EditorRun run;
  machine::console::OverrideRedirection(-1, 0);
  run.host.Idle();
  run.host.Close();
  Text result = "not returned";
  int status = 0;
  {
    RedirectedInput input("AB", false, true);
    status = run.Run([&] {
      run.EnterGraphics();
      result = editor::EditField(29, 31, 45);
    });
  }
  // The close button gives the field up as Escape would.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, "");
  EXPECT_TRUE(run.host.script.empty());
}

}  // namespace
