// The run-time controls F1-F4, F9 and F10: on a fresh Program for the gauge and the ignition
// line, and through the whole program on the headless host for the screens they act on.
#include <gtest/gtest.h>

#include "test_support.h"

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "animation/animation.h"
#include "console/drawing.h"
#include "console/failures.h"
#include "console/text_console.h"
#include "headless_run.h"
#include "program.h"

namespace fourstroke {
namespace {

using ::fourstroke::testing::textRow;

using testing::HeadlessRun;
using testing::pixelAt;
using testing::runHeadless;

// Row (1-25) of a screen that a script's screen command read, one character a cell.
std::string cells(const HeadlessRun& run, const std::string& name, int row) {
  std::string text = run.row(name, row);
  for (std::size_t at; (at = text.find("▒")) != std::string::npos;) text.replace(at, 3, "#");
  return text;
}

// The first row (1-25) holding `text`, 0 if none.
int rowHolding(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= kRows; ++row) {
    if (textRow(screen, row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// F1 and F2: the speed and the gauge bar

TEST(SpeedKeys, ChangeTheDelayAndTheLitBarInsideTheFrame) {
  struct Case {
    float delayCount;
    int litFrom;  // first lit row of the bar before the key
    Handler key;
    float expectedDelay;
    float expectedLevel;
    int expectedLitFrom;
  };
  const Case cases[] = {
      {500, 115, slowDown, 600, 128, 129},   {900, 167, slowDown, 1000, 178, 179},
      {1000, 179, slowDown, 1000, 178, 179}, {700, 141, speedUp, 600, 128, 128},
      {0, 50, speedUp, 0, 50, 50},           {100, 63, speedUp, 0, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.delayCount << (c.key == slowDown ? " F1" : " F2"));
    auto p = std::make_unique<Program>();
    p->delayCount = c.delayCount;
    Screen& s = p->console.screen;
    drawBox(s, 515, 50, 535, 180, 3);
    fillBox(s, 516, c.litFrom, 534, 179, 3);
    c.key(*p);
    EXPECT_EQ(p->delayCount, c.expectedDelay);
    EXPECT_EQ(p->gaugeLevelY, c.expectedLevel);
    for (int y = 45; y <= 185; ++y) {
      for (int x = 510; x <= 540; ++x) {
        const bool frame = (x == 515 || x == 535 || y == 50 || y == 180) && x >= 515 && x <= 535 &&
                           y >= 50 && y <= 180;
        const bool bar = x >= 516 && x <= 534 && y >= c.expectedLitFrom && y <= 179;
        ASSERT_EQ(s.pixel(x, y), frame || bar) << x << ", " << y;
      }
    }
  }
}

TEST(SpeedKeys, GaugeLevelsRoundDelayCountTimes0Point13Plus50) {
  const int levels[] = {50, 63, 76, 89, 102, 115, 128, 141, 154, 167, 180};
  for (int i = 0; i <= 10; ++i) {
    auto p = std::make_unique<Program>();
    p->delayCount = Single(i * 100 + 100);
    speedUp(*p);
    EXPECT_EQ(p->delayCount, Single(i * 100));
    EXPECT_EQ(roundToInt(p->gaugeLevelY), levels[i]) << i * 100;
  }
}

// ---------------------------------------------------------------------------------------------
// F3 and F4: the spark

TEST(SparkKeys, MoveTheSparkAndShowItsDistanceFromTopDeadCentre) {
  struct Case {
    float ignitionAngle;
    const char* keys;  // '3' F3, '4' F4
    float expectedAngle;
    const char* shown;  // columns 64-69 of row 2
  };
  const Case cases[] = {
      {360, "3", 370, " 10  A"}, {370, "444", 340, " 20  B"},         {540, "3", 540, " 180 A"},
      {180, "4", 180, " 180 B"}, {350, "3", 360, " 0    "},           {0, "3", 10, " 350 B"},
      {0, "4", 180, " 180 B"},   {360, "33333333334", 450, " 90  A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto p = std::make_unique<Program>();
    p->ignitionAngle = c.ignitionAngle;
    for (const char* key = c.keys; *key != '\0'; ++key) {
      (*key == '3' ? retardSpark : advanceSpark)(*p);
    }
    EXPECT_EQ(p->ignitionAngle, c.expectedAngle);
    EXPECT_EQ(p->ignitionOffset, absolute(c.expectedAngle + (-360)));
    EXPECT_EQ(textRow(p->console.screen, 2).substr(63, 6), c.shown);
    EXPECT_EQ(p->console.row, 3);
    EXPECT_EQ(p->console.column, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// F9 and F10 on their own

TEST(SuspendAnimation, AKeyTypedBeforeEndsThePauseAtOnceAndIsUsedUp) {
  auto p = std::make_unique<Program>();  // no host: the pause must not wait
  pushKey(*p, "k");
  suspendAnimation(*p);
  EXPECT_FALSE(keyWaiting(*p));
}

TEST(ReturnToMenu, ClearsTheScreenAndAbandonsTheWork) {
  auto p = std::make_unique<Program>();
  fillBox(p->console.screen, 0, 0, 639, 199, 3);
  locateCursor(*p, 7, 9);
  EXPECT_THROW(returnToMenu(*p), AbandonToMenu);
  EXPECT_EQ(p->console.screen.bits, ScreenBits{});
  EXPECT_EQ(p->console.row, 1);
  EXPECT_EQ(p->console.column, 1);
}

// ---------------------------------------------------------------------------------------------
// Through the whole program

const std::string kStart =
    "type 1\n"
    "type 4<Enter>4<Enter>8<Enter>\n";
const std::string kLegend = " F1=SLOW   F2=FAST   F3=RETARD   F4=ADVANCE   F9=SUSPEND  F10=RETURN";

TEST(AnimationScreen, ShowsTheLegendIgnitionTimingLabelsAndStrokeNames) {
  const HeadlessRun run =
      runHeadless(kStart + "type <Space>\nsteps 1\nscreen s1\nsteps 18\nscreen s19\n");
  EXPECT_EQ(run.status, 0);
  const auto row = [&](const std::string& name, int r) { return cells(run, name, r); };
  EXPECT_EQ(row("s1", 25).substr(0, 80), kLegend + std::string(80 - kLegend.size(), ' '));
  EXPECT_EQ(row("s1", 2).substr(58, 22), "IGN:   0   TDC        ");
  EXPECT_EQ(row("s1", 3)[30], 'I');
  EXPECT_EQ(row("s1", 3)[44], 'E');
  EXPECT_EQ(row("s1", 5).substr(64, 3), "RPM");
  EXPECT_EQ(row("s1", 6).substr(9, 14), "INTAKE        ");
  EXPECT_EQ(row("s19", 6).substr(9, 14), "COMPRESSION   ");
  EXPECT_EQ(row("s1", 12).substr(9, 12), "IO:  0   TDC");
  EXPECT_EQ(row("s1", 13).substr(9, 12), "IC:  0   BDC");
  EXPECT_EQ(row("s1", 14).substr(9, 12), "EO:  0   BDC");
  EXPECT_EQ(row("s1", 15).substr(9, 12), "EC:  0   TDC");
}

// One click a cycle, at the ignition angle; the ignition line tells that angle, also when the
// spark was moved before the engine started. The keys: 1 at 0 ms, then one every 20 ms, so
// the space bar that starts the engine comes at 140 ms plus 20 ms a key typed in the editor.
TEST(AnimationScreen, ClicksAtTheIgnitionAngleThatTheIgnitionLineShows) {
  struct Case {
    std::string editorKeys;
    int editorKeyCount;
    const char* ignitionLine;
    int flashAngle;
  };
  const Case cases[] = {
      {"", 0, "IGN:   0   TDC", 360},
      {"type <F3>\n", 1, "IGN:  10  ATDC", 370},
      {"type <F4><F4><F4>\n", 3, "IGN:  30  BTDC", 330},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignitionLine);
    const HeadlessRun run =
        runHeadless(kStart + c.editorKeys + "type <Space>\nsteps 1\nscreen s\nsteps 145\n");
    EXPECT_EQ(cells(run, "s", 2).substr(58, 14), c.ignitionLine);
    const Micros engineStart = 140'000 + c.editorKeyCount * 20'000;
    const Micros step = stepLengthUs(501);
    ASSERT_EQ(run.tones().size(), 2u);
    for (int cycle = 0; cycle < 2; ++cycle) {
      const ToneRecord& tone = run.tones()[cycle];
      EXPECT_EQ(tone.hz, 40);
      EXPECT_EQ(tone.ticks, 1.0f);
      // The click sounds in the step after its wait.
      EXPECT_EQ(tone.start, engineStart + (cycle * 73 + c.flashAngle / 10 + 1) * step);
    }
  }
}

TEST(FatalFailures, EndTheProgramWithTheReportUnderTheProgressLine) {
  struct Case {
    const char* dimensions;
    const char* message;
    int row;           // a row that shows how far the program came
    const char* text;  // on that row
  };
  const Case cases[] = {
      // The rod shorter than the crank radius: the square root of a negative value.
      {"4<Enter>4<Enter>1.5<Enter>", "Illegal function call", 5, "COMPUTING  40   DEGREES"},
      // A rod rise of 0 in the first step.
      {"2<Enter>0<Enter>0<Enter>", "Division by zero", 5, "COMPUTING       DEGREES"},
      // A negative stroke and rod: an engine 600 pixels wide whose valve overflows its buffer.
      {"40<Enter>-50<Enter>-50<Enter>", "Illegal function call", 0, ""},
      // A block reaching below the screen: its put on the laid-out screen fails.
      {"15<Enter>-20<Enter>-20<Enter>", "Illegal function call", 25, "F10=RETURN"},
      // A bore beyond single precision in pixels.
      {"1E37<Enter>1<Enter>1<Enter>", "Overflow", 10, "press space bar to continue."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimensions);
    const HeadlessRun run =
        runHeadless(std::string("type 1\ntype ") + c.dimensions + "\ntype <Space>\nwait 1s\n");
    EXPECT_EQ(run.status, 1);
    const Screen& screen = run.program->console.screen;
    const int reportRow = rowHolding(screen, std::string(c.message) + " at address ");
    EXPECT_GT(reportRow, 0);
    if (c.row > 0) {
      EXPECT_NE(textRow(screen, c.row).find(c.text), std::string::npos);
    }
    if (c.row == 5) {
      EXPECT_GT(reportRow, 5);
    }
  }
}

// The address of a report is the place of the failing step: the same failure shows the same
// address whatever came before it (keys the menu ignores, time on the menu, handlers run at the
// prompts and in the editor), different failures show different ones, and an address leads to
// the check point before the failing step in the file that does it.
TEST(FatalFailures, TheAddressIsThePlaceOfTheFailingStepWhateverCameBefore) {
  const struct {
    const char* dimensions;
    const char* file;  // where the failing step is
  } cases[] = {
      {"4<Enter>4<Enter>1.5<Enter>", "engine/crank_tables.cpp"},
      {"2<Enter>0<Enter>0<Enter>", "engine/crank_tables.cpp"},
      {"40<Enter>-50<Enter>-50<Enter>", "engine/engine_sprites.cpp"},
      {"15<Enter>-20<Enter>-20<Enter>", "animation/layout.cpp"},
      {"1E37<Enter>1<Enter>1<Enter>", "engine/geometry.cpp"},
  };
  std::set<std::string> addresses;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dimensions);
    const std::string dimensions = c.dimensions;
    const std::string ways[] = {
        "type 1\ntype " + dimensions + "\ntype <Space>\nwait 1s\n",
        // Keys the menu ignores, and time passing on it, first.
        "type ab<Up>x<Esc>9\nwait 3s\ntype 1\ntype " + dimensions + "\ntype <Space>\nwait 1s\n",
        // Handlers run after the prompts and in the editor's loop.
        "type 1\ntype <F3><F5>" + dimensions +
            "\ntype <F1><F2><F6>\nwait 1s\ntype <Space>\n"
            "wait 1s\n",
    };
    std::string address;
    for (const std::string& script : ways) {
      const HeadlessRun run = runHeadless(script);
      ASSERT_EQ(run.status, 1) << script;
      const std::string& report = run.program->endReport;
      const std::size_t at = report.find(" at address ");
      ASSERT_NE(at, std::string::npos) << report;
      const std::string shown = report.substr(at + 12);
      if (address.empty()) address = shown;
      EXPECT_EQ(shown, address) << script;
    }
    addresses.insert(address);
    // HHHH:LLLL, the file's number and the line, both in hexadecimal.
    ASSERT_EQ(address.size(), 9u);
    const auto fileNumber = std::stoul(address.substr(0, 4), nullptr, 16);
    const auto line = std::stoul(address.substr(5), nullptr, 16);
    ASSERT_GE(fileNumber, 1ul);
    ASSERT_LE(fileNumber, std::size(kStepFiles));
    EXPECT_EQ(std::string(kStepFiles[fileNumber - 1]), c.file);
    std::ifstream source(std::string(FOURSTROKE_SOURCE_DIR "/src/") + c.file);
    std::string text;
    for (unsigned long n = 0; n < line && std::getline(source, text);) ++n;
    EXPECT_NE(text.find("checkPoint(p);"), std::string::npos) << c.file << ":" << line;
  }
  EXPECT_EQ(addresses.size(), std::size(cases));
}

// The addresses of known failures, read from the screen as a person sees them: a check point
// moved in the code, or a step file renumbered, shows here at once.
TEST(FatalFailures, KnownFailuresShowTheirAddressesOnTheScreen) {
  const struct {
    const char* dimensions;
    const char* report;  // at the start of a row of the screen
  } cases[] = {
      {"4<Enter>4<Enter>1.5<Enter>", "Illegal function call at address 0006:0023"},
      {"2<Enter>0<Enter>0<Enter>", "Division by zero at address 0006:0025"},
      {"40<Enter>-50<Enter>-50<Enter>", "Illegal function call at address 0005:007C"},
      {"15<Enter>-20<Enter>-20<Enter>", "Illegal function call at address 0007:0054"},
      {"1E37<Enter>1<Enter>1<Enter>", "Overflow at address 0004:0013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dimensions);
    const HeadlessRun run = runHeadless(std::string("type 1\ntype ") + c.dimensions +
                                        "\ntype <Space>\nwait 1s\nscreen s\n");
    EXPECT_EQ(run.status, 1);
    const std::string& text = run.screen("s");
    const std::size_t at = text.find(c.report);
    ASSERT_NE(at, std::string::npos) << text;
    // The report starts its row, and the address ends there.
    EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << text;
    const char after = text[at + std::string_view(c.report).size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << text;
  }
}

// F10 from any point of the program gives the menu; every key works in the run after it: F9
// pauses (two shots a second apart agree), another key goes on, F1 slows the engine down.
TEST(ReturnToMenu, WorksFromEveryScreenAndEveryKeyWorksAfterwards) {
  const std::pair<const char*, std::string> cases[] = {
      {"title", "type <F10>\n"},
      {"parameter entry", "type 1\ntype 4<F10><Enter>\n"},
      {"valve-timing editor", kStart + "type <F5><F10>\n"},
      {"running engine", kStart + "type <Space>\nsteps 5\ntype <F10>\n"},
      {"pause", kStart + "type <Space>\nsteps 5\ntype <F9>\nwait 100ms\ntype <F10>\n"},
  };
  const std::string again = kStart +
                            "type <Space>\nsteps 3\n"
                            "type <F9>\nwait 1s\nshot a.png\nwait 1s\nshot b.png\n"
                            "type x\nsteps 3\nshot c.png\n"
                            "type <F1>\nsteps 2\nscreen s\n";
  for (const auto& [where, script] : cases) {
    SCOPED_TRACE(where);
    const HeadlessRun run = runHeadless(script + "wait 100ms\nscreen menu\n" + again);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(cells(run, "menu", 3).substr(0, 50),
              "What would you like to do (type number of choice)?");
    EXPECT_EQ(run.shot("a.png"), run.shot("b.png"));
    EXPECT_NE(run.shot("b.png"), run.shot("c.png"));
    EXPECT_EQ(run.program->delayCount, 600);
    EXPECT_EQ(cells(run, "s", 2).substr(58, 14), "IGN:   0   TDC");
    for (const KeyEvent& key : run.program->keyEvents.keys) EXPECT_FALSE(key.held);
  }
}

// Before the first run every value is 0; the keys act on the title screen all the same.
TEST(RunTimeKeys, ActBeforeTheFirstRunAtTheirFixedPlaces) {
  const HeadlessRun f1 = runHeadless("type <F1>\nshot s.png\n");
  EXPECT_EQ(f1.program->delayCount, 100);
  for (int y = 51; y <= 63; ++y) {
    for (int x = 516; x <= 534; ++x)
      EXPECT_FALSE(pixelAt(f1.shot("s.png"), x, y)) << x << ", " << y;
  }
  const HeadlessRun f2 = runHeadless("type <F2>\nshot s.png\n");
  EXPECT_EQ(f2.program->delayCount, 0);
  for (int y = 50; y <= 179; ++y) {
    for (int x = 516; x <= 534; ++x) EXPECT_TRUE(pixelAt(f2.shot("s.png"), x, y)) << x << ", " << y;
  }
  const HeadlessRun f3 = runHeadless("type <F3>\nscreen s\n");
  EXPECT_EQ(f3.program->ignitionAngle, 10);
  EXPECT_EQ(cells(f3, "s", 2).substr(63, 6), " 350 B");
  const HeadlessRun f4 = runHeadless("type <F4>\nscreen s\n");
  EXPECT_EQ(f4.program->ignitionAngle, 180);
  EXPECT_EQ(cells(f4, "s", 2).substr(63, 6), " 180 B");
}

}  // namespace
}  // namespace fourstroke
