// A lesson's set-up: reading it, the keys that reach it, and the pace they are played at. The
// keys are checked on the real program: each set-up is played into the headless host and the
// screen it leaves is read back.
#include "lesson/lesson_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "console/text_console.h"
#include "headless_run.h"
#include "lesson/setup_player.h"
#include "program.h"

namespace fourstroke {
namespace {

using testing::HeadlessRun;
using testing::pixelAt;
using testing::runHeadless;

LessonSetup engine(std::string bore, std::string stroke, std::string rod) {
  LessonSetup setup;
  setup.hasEngine = true;
  setup.bore = std::move(bore);
  setup.stroke = std::move(stroke);
  setup.rod = std::move(rod);
  return setup;
}

LessonSetup parsed(std::string_view text) {
  auto result = parseSetup(text);
  if (const auto* error = std::get_if<SetupError>(&result)) {
    ADD_FAILURE() << text << ": " << error->message;
    return {};
  }
  return std::get<LessonSetup>(result);
}

// A row of a screen text, one character a cell ('#' for a cell that is not a character).
std::string cells(const HeadlessRun& run, const std::string& name, int row) {
  std::string text = run.row(name, row);
  for (std::size_t at; (at = text.find("▒")) != std::string::npos;) text.replace(at, 3, "#");
  return text;
}

// The set-up played into the program, then `script`.
HeadlessRun played(std::string_view setup, std::string_view script) {
  return runHeadless(script, false, setupKeys(parsed(setup)));
}

TEST(LessonSetup, ReadsEveryParameter) {
  LessonSetup all = engine("4", "4", "8");
  all.intakeOpen = 10;
  all.intakeClose = 40;
  all.exhaustOpen = 40;
  all.exhaustClose = 10;
  all.spark = 10;
  all.speed = 8;
  LessonSetup after = engine("3.5", "-2", "1e3");
  after.intakeOpen = -90;
  after.intakeClose = -30;
  after.exhaustOpen = 0;
  after.exhaustClose = 90;
  after.spark = -180;
  after.speed = 1;
  const struct {
    const char* text;
    LessonSetup expected;
  } cases[] = {
      {"", {}},
      {"embed", {}},
      {"&&embed&", {}},
      {"embed&diagram&slow=4", {}},
      {"bore=4&stroke=4&rod=8&io=10&ic=40&eo=40&ec=10&spark=10&speed=8", all},
      {"speed=8&spark=10&ec=10&eo=40&ic=40&io=10&rod=8&stroke=4&bore=4", all},
      // A whole lesson address: what stands before the '#' is the page's.
      {"https://school.example/fourstroke/"
       "index.html#embed&diagram&slow=10&bore=4&stroke=4&rod=8&io=10&ic=40&"
       "eo=40&ec=10&spark=%2B10&speed=08",
       all},
      {"fourstroke.html#bore=3.5&stroke=-2&rod=1e3&io=-90&ic=-30&eo=-0&ec=+90&spark=-180&speed=1",
       after},
      // The numbers exactly as the prompt takes them: blanks, case, suffixes, &H and empty.
      {"bore=1%202&stroke=%26HFF&rod=", engine("1 2", "&HFF", "")},
      {"bore=.5d1%21&stroke=%20%204%20&rod=7E-3", engine(".5d1!", "  4 ", "7E-3")},
      {"bore=1e-60&stroke=0&rod=-0", engine("1e-60", "0", "-0")},  // too small reads as 0
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

TEST(LessonSetup, RefusesWhatThePageCannotPlayNamingTheParameter) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"bore=4x&stroke=4&rod=8",
       "bore=4x: '4x' is not a number: the BORE prompt would answer \"?Redo from start\""},
      {"bore=4&stroke=1.2.3&rod=8", "stroke=1.2.3: '1.2.3' is not a number"},
      {"bore=4&stroke=4&rod=8,5", "rod=8,5: '8,5' is not a number: the CONNECTING ROD LENGTH"},
      {"bore=1e39&stroke=4&rod=8",
       "bore=1e39: '1e39' is too large: the BORE prompt would answer \"Overflow\" and "
       "\"?Redo from start\""},
      {"bore=%26H10000&stroke=4&rod=8", "'&H10000' is too large"},
      {"bore=4%09&stroke=4&rod=8", "'4\\x09' holds a character that cannot be typed at the BORE"},
      // Escaped as every message escapes what it quotes (console/message_text.h).
      {"bore=%C3%A9&stroke=4&rod=8", "'\u00e9' holds a character"},
      {"bore=%1B%5B2J&stroke=4&rod=8", "bore=%1B%5B2J: '\\x1b[2J' holds a character"},
      {"bore=%E2%80%AE4&stroke=4&rod=8", "'\\xe2\\x80\\xae4' holds a character"},
      // One '#' in a whole address, before the set-up: the page gives its fragment with it.
      {"#bore=4&stroke=4&rod=8#x",
       "a lesson address holds one '#', before its set-up, and the set-up none: "
       "'bore=4&stroke=4&rod=8#x'"},
      {"https://school.example/index.html#bore=4#stroke=4&rod=8",
       "a lesson address holds one '#', before its set-up, and the set-up none: "
       "'bore=4#stroke=4&rod=8'"},
      {"bore=4&stroke=%EF%BC%94&rod=8",
       "stroke=%EF%BC%94: '\uff14' holds a character other than 0\u20139: only the digits "
       "0\u20139, with a point, E and a sign, can be typed at the STROKE prompt"},
      {"bore=4&stroke=4&rod=8&spark=%D9%A3%D9%A0",
       "spark=%D9%A3%D9%A0: '\u0663\u0660' holds a character other than 0\u20139: only the "
       "digits 0\u20139 and a sign are taken for the spark"},
      {"bore=4&stroke=4&rod=8&io=%EF%BC%91%EF%BC%90",
       "only the digits 0\u20139 and a sign are taken for the intake opening"},
      {"bore=4&stroke=4&rod=8&speed=%E0%A5%AD", "are taken for the speed"},
      {"bore&stroke=4&rod=8", "bore: needs a value, as in bore=4"},
      {"bore=4&stroke=4&rod=8&io=15",
       "io=15: the intake opening is a multiple of 10 from -90 (90 after its dead centre) to 90 "
       "(90 before it)"},
      {"bore=4&stroke=4&rod=8&ic=100", "ic=100: the intake closing is a multiple of 10"},
      {"bore=4&stroke=4&rod=8&eo=-100", "eo=-100: the exhaust opening"},
      {"bore=4&stroke=4&rod=8&ec=ten", "ec=ten: the exhaust closing"},
      {"bore=4&stroke=4&rod=8&ec=", "ec=: the exhaust closing"},
      {"bore=4&stroke=4&rod=8&io=1e1", "io=1e1: the intake opening"},
      {"bore=4&stroke=4&rod=8&spark=190",
       "spark=190: the spark is a multiple of 10 from -180 (180 after top dead centre) to 180"},
      {"bore=4&stroke=4&rod=8&spark=5", "spark=5: the spark is a multiple of 10"},
      {"bore=4&stroke=4&rod=8&speed=0",
       "speed=0: the speed is a level from 1 (slowest) to 11 (fastest)"},
      {"bore=4&stroke=4&rod=8&speed=12", "speed=12: the speed is a level"},
      {"bore=4&stroke=4&rod=8&speed=6.5", "speed=6.5: the speed is a level"},
      {"bore=4&stroke=4&rod=8&speed=99999999999", "the speed is a level"},
      {"bore=4&stroke=4&rod=8&Speed=7",
       "'Speed' is not a set-up parameter (bore, stroke, rod, io, ic, eo, ec, spark, speed)"},
      {"bore=4&stroke=4&rod=8&rod=9", "rod=9: rod is given twice"},
      {"bore=4&stroke=4%2&rod=8", "stroke=4%2: a % that starts no %XX escape"},
      {"bore=4", "a set-up needs bore, stroke and rod together (stroke and rod are missing)"},
      {"bore=4&rod=8", "(stroke is missing)"},
      {"io=10&ec=10", "io=10: sets up a running engine, which needs bore, stroke and rod as well"},
  };
  for (const auto& c : cases) {
    auto result = parseSetup(c.text);
    const auto* error = std::get_if<SetupError>(&result);
    ASSERT_NE(error, nullptr) << c.text;
    EXPECT_NE(error->message.find(c.message), std::string::npos)
        << c.text << "\n  said: " << error->message << "\n  expected: " << c.message;
  }
}

TEST(LessonSetup, TheKeysArePressedAsAPersonWould) {
  LessonSetup setup = engine("4", "3.5", "8");
  setup.intakeOpen = 20;
  setup.exhaustClose = -10;
  setup.spark = -20;
  setup.speed = 5;
  std::vector<PcKey> expected = {PcKey::character('1'),
                                 PcKey::character('4'),
                                 kKeyEnter,
                                 PcKey::character('3'),
                                 PcKey::character('.'),
                                 PcKey::character('5'),
                                 kKeyEnter,
                                 PcKey::character('8'),
                                 kKeyEnter,
                                 PcKey::functionKey(5),
                                 PcKey::functionKey(5)};
  for (int i = 0; i < 18; ++i) expected.push_back(PcKey::functionKey(8));
  expected.push_back(PcKey::character(' '));
  expected.push_back(PcKey::functionKey(3));
  expected.push_back(PcKey::functionKey(3));
  expected.push_back(PcKey::functionKey(1));
  EXPECT_EQ(setupKeys(setup), expected);
  EXPECT_TRUE(setupKeys(LessonSetup{}).empty());
}

// Every valve setting, on all four events at once, as the running engine's timing lines show it.
TEST(LessonSetup, EachValveSettingIsReachedFromTheDefault) {
  const struct {
    int before;
    int presses;
    const char* shown;  // columns 14-18: the offset and the side letter
  } cases[] = {
      {0, 0, " 0   "},    {10, 1, " 10 B"},   {20, 2, " 20 B"},   {30, 3, " 30 B"},
      {40, 4, " 40 B"},   {50, 5, " 50 B"},   {60, 6, " 60 B"},   {70, 7, " 70 B"},
      {80, 8, " 80 B"},   {90, 9, " 90 B"},   {-90, 10, " 90 A"}, {-80, 11, " 80 A"},
      {-70, 12, " 70 A"}, {-60, 13, " 60 A"}, {-50, 14, " 50 A"}, {-40, 15, " 40 A"},
      {-30, 16, " 30 A"}, {-20, 17, " 20 A"}, {-10, 18, " 10 A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valveKeyPresses(c.before), c.presses) << c.before;
    const std::string v = std::to_string(c.before);
    const HeadlessRun run =
        played("bore=4&stroke=4&rod=8&io=" + v + "&ic=" + v + "&eo=" + v + "&ec=" + v,
               "steps 2\n"
               "screen s\n");
    const char* labels[] = {"IO: ", "IC: ", "EO: ", "EC: "};
    const char* references[] = {"TDC", "BDC", "BDC", "TDC"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(cells(run, "s", 12 + i).substr(9, 12),
                std::string(labels[i]) + c.shown + references[i])
          << c.before;
    }
  }
}

TEST(LessonSetup, TheSparkIsSetOnTheRunningEngine) {
  const struct {
    int spark;
    float ignitionAngle;
    const char* shown;  // the ignition line, columns 59-72
  } cases[] = {
      {0, 360, "IGN:   0   TDC"},    {10, 350, "IGN:  10  BTDC"},  {-10, 370, "IGN:  10  ATDC"},
      {90, 270, "IGN:  90  BTDC"},   {100, 260, "IGN:  100 BTDC"}, {180, 180, "IGN:  180 BTDC"},
      {-180, 540, "IGN:  180 ATDC"},
  };
  for (const auto& c : cases) {
    const HeadlessRun run =
        played("bore=4&stroke=4&rod=8&spark=" + std::to_string(c.spark), "screen s\n");
    EXPECT_EQ(run.program->ignitionAngle, c.ignitionAngle) << c.spark;
    EXPECT_EQ(cells(run, "s", 2).substr(58, 14), c.shown) << c.spark;
  }
}

TEST(LessonSetup, TheSpeedIsSetOnTheRunningEngine) {
  // The gauge's lit bar starts at the level row after F2, one row lower after F1, and keeps
  // row 179 alone at the slowest. Row 50 is the frame's top edge, lit at every speed.
  const struct {
    int speed;
    float delayCount;
    int barTopY;
  } cases[] = {
      {1, 1000, 179}, {2, 900, 168}, {3, 800, 155}, {4, 700, 142}, {5, 600, 129}, {6, 500, 115},
      {7, 400, 102},  {8, 300, 89},  {9, 200, 76},  {10, 100, 63}, {11, 0, 51},
  };
  for (const auto& c : cases) {
    const HeadlessRun run =
        played("bore=4&stroke=4&rod=8&speed=" + std::to_string(c.speed), "steps 1\nshot s.pbm\n");
    EXPECT_EQ(run.program->delayCount, c.delayCount) << c.speed;
    const ScreenBits& shot = run.shot("s.pbm");
    int top = 51;
    while (top < 180 && !pixelAt(shot, 525, top)) ++top;
    EXPECT_EQ(top, c.barTopY) << c.speed;
    for (int y = top; y <= 179; ++y) ASSERT_TRUE(pixelAt(shot, 525, y)) << c.speed << " " << y;
  }
}

// The same set-up typed by a script, one function key a step while the engine runs, gives the
// same screens: over a whole cycle, step for step, pixel for pixel.
TEST(LessonSetup, PlaysTheSameScreensAsTheKeysTypedByAScript) {
  const struct {
    const char* setup;
    const char* typed;
  } cases[] = {
      {"bore=4&stroke=4&rod=8&io=10&ic=40&eo=40&ec=10&spark=10&speed=8",
       "type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype <F5><F6><F6><F6><F6><F7><F7><F7><F7><F8>\n"
       "type <Space>\ntype <F4>\nsteps 1\ntype <F2>\nsteps 1\ntype <F2>\n"},
      {"bore=3&stroke=5&rod=7.5&io=-90&ec=-10&spark=-30&speed=1",
       "type 1\ntype 3<Enter>5<Enter>7.5<Enter>\n"
       "type <F5><F5><F5><F5><F5><F5><F5><F5><F5><F5>\n"
       "type <F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8>\n"
       "type <Space>\ntype <F3>\nsteps 1\ntype <F3>\nsteps 1\ntype <F3>\nsteps 1\n"
       "type <F1>\nsteps 1\ntype <F1>\nsteps 1\ntype <F1>\nsteps 1\ntype <F1>\nsteps 1\n"
       "type <F1>\n"},
      {"bore=5&stroke=2&rod=4&speed=11",
       "type 1\ntype 5<Enter>2<Enter>4<Enter>\ntype <Space>\n"
       "type <F2>\nsteps 1\ntype <F2>\nsteps 1\ntype <F2>\nsteps 1\ntype <F2>\nsteps 1\n"
       "type <F2>\n"},
  };
  constexpr int kCycle = 73;  // steps of one cycle: crank angles 0 to 720
  std::string shots = "steps 5\n";
  for (int i = 0; i < 2 * kCycle; ++i) shots += "shot " + std::to_string(i) + ".pbm\nsteps 1\n";
  for (const auto& c : cases) {
    const HeadlessRun setUp = played(c.setup, shots);
    const HeadlessRun typed = runHeadless(std::string(c.typed) + shots);
    // The two may have reached the end of their keys at different steps of the cycle.
    int offset = 0;
    while (offset < kCycle && setUp.shot("0.pbm") != typed.shot(std::to_string(offset) + ".pbm"))
      ++offset;
    ASSERT_LT(offset, kCycle) << c.setup << ": the screen after the set-up is none of the cycle's";
    for (int i = 0; i < kCycle; ++i) {
      EXPECT_TRUE(setUp.shot(std::to_string(i) + ".pbm") ==
                  typed.shot(std::to_string(offset + i) + ".pbm"))
          << c.setup << ", step " << i;
    }
  }
}

TEST(LessonSetup, AnEngineThatCannotRunEndsTheSetUpWithTheProgramsReport) {
  // A rod shorter than the crank radius: the crank tables fail as they are computed.
  const HeadlessRun run = played("bore=4&stroke=4&rod=1&spark=20&speed=11", "screen s\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen("s").find("Illegal function call"), std::string::npos);
  EXPECT_NE(run.screen("s").find("COMPUTING"), std::string::npos);
}

// The pace, on a program that is not running: a key only once the one before it is taken,
// 20 ms after it; the person's keys after the set-up, in order.
TEST(SetupPlayer, PlaysAKeyOnlyOnceTheOneBeforeIsTaken) {
  Program p;
  SetupPlayer player({PcKey::character('1'), PcKey::character('2')});
  EXPECT_TRUE(player.playing());
  EXPECT_EQ(player.dueAt(p, false), 0);
  EXPECT_TRUE(player.play(p, 5'000, false));
  EXPECT_FALSE(player.personKey(p, PcKey::character('x')));  // kept
  EXPECT_FALSE(player.personKey(p, PcKey::character('y')));
  EXPECT_EQ(player.dueAt(p, false), kNoDeadline);  // '1' is still in the keyboard queue
  EXPECT_EQ(player.dueAt(p, true), 25'000);        // an idle program will not take it
  EXPECT_EQ(pollKey(p), "1");
  EXPECT_EQ(player.dueAt(p, false), 25'000);
  EXPECT_FALSE(player.play(p, 24'999, false));
  EXPECT_TRUE(player.play(p, 40'000, false));
  EXPECT_EQ(pollKey(p), "2");
  EXPECT_EQ(player.dueAt(p, false), 60'000);   // the end, 20 ms after the last key
  EXPECT_TRUE(player.play(p, 60'000, false));  // ends, and hands over the kept keys
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(player.dueAt(p, false), kNoDeadline);
  EXPECT_EQ(pollKey(p), "x");
  EXPECT_EQ(pollKey(p), "y");
  EXPECT_TRUE(player.personKey(p, PcKey::character('z')));
  EXPECT_EQ(pollKey(p), "z");
  EXPECT_FALSE(SetupPlayer().playing());
}

TEST(SetupPlayer, AFunctionKeyIsTakenWhenItsHandlerRuns) {
  Program p;
  enableKey(p, 4);
  bindKey(p, 4, [](Program&) {});
  SetupPlayer player({PcKey::functionKey(4), PcKey::functionKey(4)});
  EXPECT_TRUE(player.play(p, 0, false));
  EXPECT_EQ(player.dueAt(p, false), kNoDeadline);  // two presses before a check point merge
  checkPoint(p);
  EXPECT_EQ(player.dueAt(p, false), 20'000);
}

}  // namespace
}  // namespace fourstroke
