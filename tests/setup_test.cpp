// The title, menu, parameter prompts and valve-timing editor, read back from headless screens.
#include <gtest/gtest.h>

#include <string>

#include "headless_run.h"

namespace fourstroke::testing {
namespace {

// A row of text padded to 80 characters ("▒" takes three bytes and counts as one).
std::string padded(std::string text) {
  // Number of cells taken by shading characters, each of which makes the byte length run two ahead
  // of the cell count.
  std::size_t shades = 0;
  for (std::size_t at = text.find("\u2592"); at != std::string::npos;
       at = text.find("\u2592", at + 1)) {
    ++shades;
  }
  // "BORE? ▒" is 9 bytes but 7 cells, so it grows to 82 bytes, which is 80 cells. A text of more
  // than 80 cells would be cut here, not kept whole.
  text.resize(80 + 2 * shades, ' ');
  return text;
}

const std::string kQuestion = "What would you like to do (type number of choice)?";
const std::string kOption1 = "     1.  See the engine run.";
const std::string kOption2 = "     2.  End program.";

// The screen is taken before any key is typed. The menu fills rows 15 to 17, so the next thing
// printed would start on row 18; the tests below count from there.
TEST(TitleAndMenu, ShowTheTitleHelpTextAndMenu) {
  const HeadlessRun run = runHeadless("screen s\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.row("s", 1), padded("ENGINE ANIMATION PROGRAM"));
  for (int row : {6, 7, 9, 13, 14, 18, 24, 25}) EXPECT_EQ(run.row("s", row), padded("")) << row;
  EXPECT_EQ(run.row("s", 8), padded("Hello, and welcome to the 4-stroke engine animation program"));
  EXPECT_EQ(run.row("s", 10),
            padded("When the engine is running, you may decrease or increase the rpm"));
  EXPECT_EQ(run.row("s", 11), padded("by typing the F1 or F2 keys.  You may advance or retard "
                                     "the spark by typing"));
  EXPECT_EQ(run.row("s", 12), padded("the F3 or F4 keys."));
  EXPECT_EQ(run.row("s", 15), padded(kQuestion));
  EXPECT_EQ(run.row("s", 16), padded(kOption1));
  EXPECT_EQ(run.row("s", 17), padded(kOption2));
}

TEST(TitleAndMenu, TwoEndsTheProgramOneAsksForTheBore) {
  // Only the exit status matters here: the run ends at the menu choice, and the screen asked for
  // afterwards is not read.
  EXPECT_EQ(runHeadless("type 2\nscreen never\n").status, 0);
  const HeadlessRun run = runHeadless("type 1\nscreen s\n");
  EXPECT_EQ(run.row("s", 1), padded("PLEASE ENTER YOUR ENGINE PARAMETERS:"));
  EXPECT_EQ(run.row("s", 2), padded(""));
  // The line editor's cursor cell shows inverted after the prompt.
  EXPECT_EQ(run.row("s", 3), padded("BORE? \u2592"));
}

// Each key gets a run of its own, so the repeated menu is expected on rows 18 to 20 every time.
// The break keys are in the list because at the menu they count as ordinary wrong answers, while
// in the line editor they end the program.
TEST(TitleAndMenu, EveryOtherKeyAsksAgainBelow) {
  for (const char* key : {"0", "3", "9", "a", "<Space>", "<Enter>", "<Up>", "<Home>", "<Esc>",
                          "<Ctrl-C>", "<Ctrl-Break>"}) {
    const HeadlessRun run = runHeadless(std::string("type ") + key + "\nscreen s\n");
    EXPECT_EQ(run.row("s", 18), padded(kQuestion)) << key;
    EXPECT_EQ(run.row("s", 19), padded(kOption1)) << key;
    EXPECT_EQ(run.row("s", 20), padded(kOption2)) << key;
    EXPECT_EQ(run.row("s", 21), padded("")) << key;
  }
}

// The menu takes three rows: 15-17 at first, 18-20 after one key, 21-23 after two. The third
// repeat starts on row 24, where each line end scrolls the screen by one row, so it comes to rest
// on rows 21-23 again.
TEST(TitleAndMenu, AskingAgainScrollsFromTheThirdKeyOn) {
  const HeadlessRun run = runHeadless(
      "type x\nscreen one\ntype x\nscreen two\ntype x\nscreen three\ntype x\nscreen four\n");
  EXPECT_EQ(run.row("two", 21), padded(kQuestion));
  EXPECT_EQ(run.row("two", 23), padded(kOption2));
  // The title still on row 1 shows that nothing has scrolled after two keys.
  EXPECT_EQ(run.row("two", 1), padded("ENGINE ANIMATION PROGRAM"));
  // From the third key on, every repeat ends on the same rows, with row 24 left blank for the
  // cursor. The welcome line tells the two screens apart: it goes from row 8 to 5, then to 2.
  for (const char* name : {"three", "four"}) {
    EXPECT_EQ(run.row(name, 21), padded(kQuestion)) << name;
    EXPECT_EQ(run.row(name, 22), padded(kOption1)) << name;
    EXPECT_EQ(run.row(name, 23), padded(kOption2)) << name;
    EXPECT_EQ(run.row(name, 24), padded("")) << name;
  }
  // Three rows scrolled away by the third key, six by the fourth.
  EXPECT_EQ(run.row("three", 5),
            padded("Hello, and welcome to the 4-stroke engine animation program"));
  EXPECT_EQ(run.row("four", 2),
            padded("Hello, and welcome to the 4-stroke engine animation program"));
}

TEST(TitleAndMenu, F10ShowsOnlyTheMenuOnAClearedScreen) {
  const HeadlessRun run = runHeadless("type <F10>\nscreen s\n");
  // Unlike a wrong key, which adds the menu below the old text, F10 leaves no title, and the menu
  // starts on row 3.
  EXPECT_EQ(run.row("s", 1), padded(""));
  EXPECT_EQ(run.row("s", 2), padded(""));
  EXPECT_EQ(run.row("s", 3), padded(kQuestion));
  EXPECT_EQ(run.row("s", 4), padded(kOption1));
  EXPECT_EQ(run.row("s", 5), padded(kOption2));
  EXPECT_EQ(run.row("s", 6), padded(""));
}

TEST(TitleAndMenu, ValveKeysPrintOverTheHelpTextAndMoveTheCursor) {
  // Before any parameter entry the angles are 0: F5 and F8 step to 10 B, F6 and F7 wrap to 90 A.
  const HeadlessRun run = runHeadless("type <F5><F6><F7><F8>\nscreen s\ntype x\nscreen t\n");
  // F5 to F8 print on rows 12 to 15, five characters from column 14, whatever stands there. Here
  // "keys." gives way to " 10 B"; on row 15 "u lik" does.
  EXPECT_EQ(run.row("s", 12), padded("the F3 or F4  10 B"));
  EXPECT_EQ(run.row("s", 13).substr(13, 5), " 90 A");
  EXPECT_EQ(run.row("s", 14).substr(13, 5), " 90 A");
  EXPECT_EQ(run.row("s", 15), padded("What would yo 10 Be to do (type number of choice)?"));
  // The question asked again stands where the last handler left the cursor: row 16, column 1.
  EXPECT_EQ(run.row("t", 16), padded(kQuestion));
  // The new menu is printed over the old one, one row lower. Each new line on rows 16 and 17 is
  // longer than the old option under it, so nothing of the old text shows at its end.
  EXPECT_EQ(run.row("t", 17), padded(kOption1));
  EXPECT_EQ(run.row("t", 18), padded(kOption2));
}

TEST(TitleAndMenu, F9PausesAndTheKeyThatEndsItIsUsedUp) {
  const HeadlessRun run = runHeadless("type <F9>3\nscreen s\ntype x\nscreen t\n");
  // Had the menu received the 3, it would have asked again on row 18. The x typed next is the
  // first key it sees.
  EXPECT_EQ(run.row("s", 18), padded(""));
  EXPECT_EQ(run.row("t", 18), padded(kQuestion));
}

// Types the three dimensions after choosing 1.
std::string enterEngine(const std::string& bore, const std::string& stroke,
                        const std::string& rod) {
  // The script must be at the menu when this starts, since the 1 is the menu choice. It stops at
  // the valve-timing editor: the space bar that leaves the editor is not typed.
  return "type 1\ntype " + bore + "<Enter>\ntype " + stroke + "<Enter>\ntype " + rod + "<Enter>\n";
}

// 1e40 is a well-formed number but too large for single precision, so it gets the extra line
// "Overflow" before the request to type it again. A refused entry puts the next prompt directly
// below the message, without the blank row that follows an accepted one.
TEST(ParameterEntry, BadNumbersAreAskedAgain) {
  const HeadlessRun run = runHeadless("type 1\ntype abc<Enter>\ntype 1e40<Enter>\nscreen s\n");
  EXPECT_EQ(run.row("s", 3), padded("BORE? abc"));
  EXPECT_EQ(run.row("s", 4), padded("?Redo from start"));
  EXPECT_EQ(run.row("s", 5), padded("BORE? 1e40"));
  EXPECT_EQ(run.row("s", 6), padded("Overflow"));
  EXPECT_EQ(run.row("s", 7), padded("?Redo from start"));
  EXPECT_EQ(run.row("s", 8), padded("BORE? \u2592"));
}

TEST(ParameterEntry, LineEditorKeys) {
  const struct {
    // Keys in the script's notation, without the Enter that ends the entry.
    const char* typed;
    // The prompt row after Enter, when the cursor cell is gone.
    const char* shown;
    // Every value is exact in binary, so the comparison below needs no tolerance.
    float value;
  } cases[] = {
      {"12<Backspace>3", "BORE? 13", 13.0f},
      {"99<Esc>4", "BORE? 4", 4.0f},
      {"<Backspace>7", "BORE? 7", 7.0f},
      {"1 2", "BORE? 1 2", 12.0f},
      {"", "BORE? ", 0.0f},
      {"3.5", "BORE? 3.5", 3.5f},
      {"2<Left><Up>5", "BORE? 25", 25.0f},
  };
  // The cases cover deleting one character, clearing the line with Esc, Backspace on an empty
  // line, a blank that is shown but skipped in the number, an empty entry read as 0, and cursor
  // keys that do nothing.
  for (const auto& c : cases) {
    const HeadlessRun run =
        runHeadless(std::string("type 1\ntype ") + c.typed + "<Enter>\nscreen s\n");
    EXPECT_EQ(run.row("s", 3), padded(c.shown)) << c.typed;
    // The stroke prompt on row 5 shows that the entry was accepted at the first try, even the
    // empty one.
    EXPECT_EQ(run.row("s", 5), padded("STROKE? \u2592")) << c.typed;
    EXPECT_EQ(run.program->geometry.bore.value(), c.value) << c.typed;
  }
}

// A half-typed number is on the line when the break comes, so the break must act without waiting
// for Enter.
TEST(ParameterEntry, BreakInTheLineEditorEndsTheProgram) {
  for (const char* key : {"<Ctrl-C>", "<Ctrl-Break>"}) {
    const HeadlessRun run = runHeadless(std::string("type 1\ntype 12") + key + "\nscreen s\n");
    EXPECT_EQ(run.status, 1) << key;
    EXPECT_EQ(run.program->endReport, "*Break*");
  }
}

TEST(ParameterEntry, TheEditorScreen) {
  const HeadlessRun run = runHeadless(enterEngine("2", "2", "4") + "screen s\n");
  // Entry 0 is screen row 1, hence the row - 1 below. An offset of 0 has no B or A, and three
  // blanks separate it from TDC or BDC.
  const char* rows[] = {
      "",
      "BORE? 2",
      "",
      "STROKE? 2",
      "",
      "CONNECTING ROD LENGTH? 4",
      "",
      "",
      "Set valve timing with keys F5-F8.  After setting valves,",
      "press space bar to continue.",
      "",
      "         IO:  0   TDC",
      "         IC:  0   BDC",
      "         EO:  0   BDC",
      "         EC:  0   TDC",
  };
  for (int row = 1; row <= 15; ++row) EXPECT_EQ(run.row("s", row), padded(rows[row - 1])) << row;
  for (int row = 16; row <= 24; ++row) EXPECT_EQ(run.row("s", row), padded("")) << row;
  EXPECT_EQ(run.row("s", 25),
            padded("F5=Intake Open   F6=Intake Closed   F7=Exhaust Open   F8=Exhaust Closed"));
}

// F5 is held back while the number is being typed: row 12 stays empty until Enter, then the
// handler prints there, before the editor has put its label on that row. The setting must outlast
// the remaining prompts, so the defaults cannot be set again after the first one.
TEST(ParameterEntry, AValveKeyDuringTypingActsAfterTheNumber) {
  const HeadlessRun run = runHeadless(
      "type 1\ntype 4<F5>\nscreen typing\ntype <Enter>\n"
      "screen entered\ntype 4<Enter>8<Enter>\nscreen s\n");
  EXPECT_EQ(run.row("typing", 3), padded("BORE? 4\u2592"));
  EXPECT_EQ(run.row("typing", 12), padded(""));
  EXPECT_EQ(run.row("entered", 12).substr(13, 5), " 10 B");
  EXPECT_EQ(run.row("s", 12), padded("         IO:  10 BTDC"));
  // 10 degrees before top dead centre is 720 - 10 = 710 in the 720-degree cycle.
  EXPECT_EQ(run.program->valveTiming.intakeOpenAngle.value(), 710.0f);
}

// Both entries happen in one program. The keys between them change all four valve angles, press a
// spark key and return to the menu with F10, so a value carried over would show after the second
// entry.
TEST(ParameterEntry, EachRunStartsFromTheDefaults) {
  const HeadlessRun run =
      runHeadless(enterEngine("2", "2", "4") + "type <F5><F6><F7><F8><F3><F10>\n" +
                  enterEngine("2", "2", "4") + "screen s\n");
  EXPECT_EQ(run.row("s", 12), padded("         IO:  0   TDC"));
  EXPECT_EQ(run.row("s", 15), padded("         EC:  0   TDC"));
  const ValveTiming& timing = run.program->valveTiming;
  EXPECT_EQ(timing.intakeOpenAngle.value(), 0.0f);
  EXPECT_EQ(timing.intakeCloseAngle.value(), 180.0f);
  EXPECT_EQ(timing.exhaustOpenAngle.value(), 540.0f);
  // The default is 720, while a full round of F8 presses ends on 0; both are top dead centre.
  EXPECT_EQ(timing.exhaustCloseAngle.value(), 720.0f);
  EXPECT_EQ(run.program->ignitionAngle.value(), 360.0f);
}

// Nineteen presses of one key bring its event back to its dead centre.
TEST(ValveTimingEditor, EachKeyCyclesThroughNineteenSettings) {
  const struct {
    int key;
    int row;
    const char* label;
    const char* reference;
  } keys[] = {{5, 12, "IO: ", "TDC"},
              {6, 13, "IC: ", "BDC"},
              {7, 14, "EO: ", "BDC"},
              {8, 15, "EC: ", "TDC"}};
  // The settings run 0, 10 to 90 before, then 90 down to 10 after: 1 + 9 + 9 = 19. Angles follow
  // from the dead centre: intake close is 180 - 10 = 170 at 10 B and 180 + 90 = 270 at 90 A.
  const struct {
    // Presses counted from the default setting, not from the entry before; the entries must be in
    // rising order.
    int presses;
    const char* shown;  // columns 14-18
    float angles[4];    // intake open, intake close, exhaust open, exhaust close
  } table[] = {
      {1, " 10 B", {710, 170, 530, 710}}, {2, " 20 B", {700, 160, 520, 700}},
      {9, " 90 B", {630, 90, 450, 630}},  {10, " 90 A", {90, 270, 630, 90}},
      {11, " 80 A", {80, 260, 620, 80}},  {18, " 10 A", {10, 190, 550, 10}},
      {19, " 0   ", {0, 180, 540, 0}},    {20, " 10 B", {710, 170, 530, 710}},
  };
  for (const auto& key : keys) {
    std::string script = enterEngine("2", "2", "4");
    int pressed = 0;
    for (const auto& entry : table) {
      // The count carries on between entries, so going from 2 to 9 presses adds seven. Each screen
      // is then named after its total.
      for (; pressed < entry.presses; ++pressed)
        script += "type <F" + std::to_string(key.key) + ">\n";
      script += "screen " + std::to_string(entry.presses) + "\n";
    }
    const HeadlessRun run = runHeadless(script);
    for (const auto& entry : table) {
      const std::string name = std::to_string(entry.presses);
      const std::string row = run.row(name, key.row);
      // The handler prints only the offset and the letter; label and reference stay.
      EXPECT_EQ(row.substr(9, 4), key.label);
      EXPECT_EQ(row.substr(13, 5), entry.shown) << "F" << key.key << " x" << entry.presses;
      EXPECT_EQ(row.substr(18, 3), key.reference);
    }
    const ValveTiming& timing = run.program->valveTiming;
    const Single angles[] = {timing.intakeOpenAngle, timing.intakeCloseAngle,
                             timing.exhaustOpenAngle, timing.exhaustCloseAngle};
    // The program holds only the state at the end of the script, so the angle is compared with the
    // last entry, 20 presses. F5 to F8 map to indexes 0 to 3 in both arrays.
    EXPECT_EQ(angles[key.key - 5].value(), table[7].angles[key.key - 5]) << "F" << key.key;
  }
}

}  // namespace
}  // namespace fourstroke::testing
