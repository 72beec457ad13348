// The record of what the program is doing, the timing diagram, Step and slow motion: the real
// program through the headless host, its state, diagram and record commands read back.
#include <expat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "file_readers.h"
#include "headless_run.h"
#include "lesson/timing_diagram.h"
#include "test_support.h"

namespace fourstroke::testing {
namespace {

// The set-up of a small engine up to its valve-timing editor.
constexpr std::string_view kToEditor = "type 1\ntype 4<Enter>4<Enter>8<Enter>\n";

// The value of `key` in a flat JSON object as its text: 370, true, "running".
std::string jsonValue(const std::string& json, const std::string& key) {
  // The quotes and colon are part of the search, so a short key such as io can't match inside a
  // longer one. In {"crank":370,"io":0} the key is found at 1 and is 8 characters long, so the
  // value runs from 9 up to the comma at 12. The JSON must have no blank after the colon.
  const std::string quoted = "\"" + key + "\":";
  const std::size_t at = json.find(quoted);
  // This text equals no expected value, so an absent key fails the comparison and shows why.
  if (at == std::string::npos) return "(missing)";
  std::size_t start = at + quoted.size();
  std::size_t end = start;
  // The value keeps its quotes or brackets, which is why expected strings in the tables carry
  // escaped quotes. The first closing character ends it, so values must not nest or hold escaped
  // quotes.
  if (json[start] == '"') {
    end = json.find('"', start + 1) + 1;
  } else if (json[start] == '[' || json[start] == '{') {
    end = json.find(json[start] == '[' ? ']' : '}', start) + 1;
  } else {
    end = json.find_first_of(",}", start);
  }
  return json.substr(start, end - start);
}

// Runs `script` writing its files into `dir`; "DIR" in the script stands for it.
HeadlessRun runIn(const TempDir& dir, std::string script) {
  // The slash is replaced along with the name, so dir.path("") has to end in a separator. Each
  // search starts from the beginning again, so the directory's own path must not contain the
  // marker, or the loop would not end.
  for (std::size_t at; (at = script.find("DIR/")) != std::string::npos;) {
    script.replace(at, 4, dir.path(""));
  }
  return runHeadless(script, true);
}

// One row of the table: the keys to send and the record expected after them. Angles are crank
// degrees in a cycle of 720.
struct StateCase {
  const char* name;
  const char* script;  // after the editor is up
  int crank;           // -1: not looked at (time passed while keys were typed)
  int io, ic, eo, ec, spark, speed;
  bool intakeOpen, exhaustOpen;
};

// The first step draws crank 0 and each one adds 10, so n steps end at (n - 1) * 10: 60 steps give
// 590. One F5 press moves the intake opening from 0 back to 710, round the end of the cycle.
// Repeated F8 presses also come round, from early closing to late. A valve counts as open at its
// opening angle and closed at its closing angle.
TEST(ProgramState, AfterASetUpAndStepsTheRecordHoldsWhatTheKeysImply) {
  const StateCase cases[] = {
      {"default timing", "type  \nsteps 1\n", 0, 0, 180, 540, 720, 360, 6, true, false},
      {"default, in the exhaust stroke", "type  \nsteps 60\n", 590, 0, 180, 540, 720, 360, 6, false,
       true},
      {"intake opening 10 early", "type <F5> \nsteps 1\n", 0, 710, 180, 540, 720, 360, 6, true,
       false},
      {"intake closing 40 early", "type <F6><F6><F6><F6> \nsteps 16\n", 150, 0, 140, 540, 720, 360,
       6, false, false},
      {"exhaust opening 40 early", "type <F7><F7><F7><F7> \nsteps 52\n", 510, 0, 180, 500, 720, 360,
       6, false, true},
      {"exhaust closing 10 early", "type <F8> \nsteps 73\n", 720, 0, 180, 540, 710, 360, 6, false,
       false},
      {"exhaust closing 10 late",
       "type <F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8>"
       "<F8><F8><F8><F8> \nsteps 2\n",
       10, 0, 180, 540, 10, 360, 6, true, false},
      // Presses of one key within one step's wait merge: one press a step.
      {"spark retarded 20, slower",
       "type  \nsteps 3\ntype <F3><F1>\nsteps 1\ntype <F3><F1>\nsteps 2\n", -1, 0, 180, 540, 720,
       380, 4, true, false},
      {"spark advanced 30, faster",
       "type  \nsteps 3\ntype <F4><F2>\nsteps 1\ntype <F4>\nsteps 1\ntype <F4>\nsteps 2\n", -1, 0,
       180, 540, 720, 330, 7, true, false},
      // F6 handled after the step at 170: the intake is not closed this cycle, and shows open
      // while its timing has it closed.
      {"live intake closing jumped over", "type  \nsteps 18\ntype <F6>\nsteps 2\n", 190, 0, 170,
       540, 720, 360, 6, true, false},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, so that no case can read the state file of another.
    TempDir dir;
    const HeadlessRun run =
        runIn(dir, std::string(kToEditor) + c.script + "state DIR/state.json\n");
    const std::string json = readFileBytes(dir.path("state.json"));
    EXPECT_EQ(jsonValue(json, "screen"), "\"running\"");
    // Cases that type keys while the engine runs leave the crank out, since it depends on how many
    // steps the typing took.
    if (c.crank >= 0) {
      EXPECT_EQ(jsonValue(json, "crank"), std::to_string(c.crank));
    }
    EXPECT_EQ(jsonValue(json, "io"), std::to_string(c.io));
    EXPECT_EQ(jsonValue(json, "ic"), std::to_string(c.ic));
    EXPECT_EQ(jsonValue(json, "eo"), std::to_string(c.eo));
    EXPECT_EQ(jsonValue(json, "ec"), std::to_string(c.ec));
    EXPECT_EQ(jsonValue(json, "spark"), std::to_string(c.spark));
    EXPECT_EQ(jsonValue(json, "speed"), std::to_string(c.speed));
    EXPECT_EQ(jsonValue(json, "intakeOpen"), c.intakeOpen ? "true" : "false");
    EXPECT_EQ(jsonValue(json, "exhaustOpen"), c.exhaustOpen ? "true" : "false");
  }
}

// Answers are recorded as the text typed, so 1e1 stays "1e1" and is not turned into 10. A refused
// answer such as x is not recorded and its prompt stays up. Leaving a paused or running engine
// with F10 and choosing 1 starts again with no answers.
TEST(ProgramState, TheScreenThePromptAndTheAnswersAsTyped) {
  const struct {
    const char* script;
    const char* screen;
    const char* prompt;
    const char* answers;
  } cases[] = {
      {"wait 100ms\n", "\"title\"", "\"\"", "[]"},
      {"type <F10>\nwait 100ms\n", "\"menu\"", "\"\"", "[]"},
      {"type 1\n", "\"prompt\"", "\"BORE\"", "[]"},
      {"type 1\ntype 4.5<Enter>x<Enter>\n", "\"prompt\"", "\"STROKE\"", "[\"4.5\"]"},
      {"type 1\ntype 4.5<Enter>1e1<Enter>8<Enter>\n", "\"valve-timing\"", "\"\"",
       "[\"4.5\",\"1e1\",\"8\"]"},
      {"type 1\ntype 4<Enter>4<Enter>8<Enter> \nsteps 3\ntype <F9>\nwait 100ms\n", "\"paused\"",
       "\"\"", "[\"4\",\"4\",\"8\"]"},
      {"type 1\ntype 4<Enter>4<Enter>8<Enter> \nsteps 3\ntype <F10>1\nwait 200ms\n", "\"prompt\"",
       "\"BORE\"", "[]"},
      {"type 2\n", "\"ended\"", "\"\"", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TempDir dir;
    runIn(dir, std::string(c.script) + "state DIR/state.json\n");
    const std::string json = readFileBytes(dir.path("state.json"));
    EXPECT_EQ(jsonValue(json, "screen"), c.screen);
    EXPECT_EQ(jsonValue(json, "prompt"), c.prompt);
    EXPECT_EQ(jsonValue(json, "answers"), c.answers);
  }
}

// ---- The diagram ------------------------------------------------------------------------

// Every element's attributes, in document order, read by expat.
struct SvgRead {
  bool parsed = false;
  std::string rootId;
  std::string rootLabel;
  std::vector<std::map<std::string, std::string>> elements;
};

// Expat calls the handler once for each start tag, a parent before its children, so the first
// element recorded is the root.
SvgRead readSvg(const std::string& text) {
  SvgRead read;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &read);
  // A lambda without captures converts to the C function pointer expat takes; the result is
  // therefore reached through the user data pointer.
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** atts) {
    auto& r = *static_cast<SvgRead*>(data);
    // The element's own name is stored under the empty key, which no XML attribute can have.
    std::map<std::string, std::string> attributes{{"", name}};
    // Expat passes names and values in turn, ended by a null pointer, hence the step of two.
    for (int i = 0; atts[i] != nullptr; i += 2) attributes[atts[i]] = atts[i + 1];
    // This has to come before the map is moved away below. A root without one of these attributes
    // yields an empty string, not an exception.
    if (r.elements.empty()) {
      r.rootId = attributes["id"];
      r.rootLabel = attributes["aria-label"];
    }
    r.elements.push_back(std::move(attributes));
  });
  // The final 1 marks the text as complete, so a document cut short is reported as an error.
  read.parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return read;
}

// The words follow from the angles. Opening at 710 and closing at 180 is 10 + 180 = 190 degrees
// across the cycle's end; 500 to 10 is 220 + 10 = 230. With the intake opening at 710 and the
// exhaust closing at 10, both are open for 20 degrees.
TEST(TimingDiagram, TheSvgParsesAndCarriesTheEventsAnglesAndTheCrank) {
  const struct {
    const char* keys;
    const char* steps;
    std::map<std::string, std::string> angles;
    const char* crank;
    const char* words;
  } cases[] = {
      {" ",
       "steps 1",
       {{"io", "0"}, {"ic", "180"}, {"eo", "540"}, {"ec", "720"}, {"spark", "360"}},
       "0",
       "overlap 0 degrees; spark at TDC"},
      {"<F5> ",
       "steps 38",
       {{"io", "710"}, {"ic", "180"}, {"eo", "540"}, {"ec", "720"}, {"spark", "360"}},
       "370",
       "the intake opens at 10 BTDC and closes at BDC, open 190 degrees"},
      {"<F5><F6><F6><F6><F6><F7><F7><F7><F7><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8><F8>"
       "<F8><F8><F8><F8><F8> ",
       "steps 73",
       {{"io", "710"}, {"ic", "140"}, {"eo", "500"}, {"ec", "10"}, {"spark", "360"}},
       "720",
       "the exhaust opens at 40 BBDC and closes at 10 ATDC, open 230 degrees; overlap 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    // The blank that ends each key string is the key that leaves the editor and starts the engine,
    // so the steps after it are engine steps.
    runIn(dir, std::string(kToEditor) + "type " + c.keys + "\n" + c.steps +
                   "\ndiagram DIR/d.svg\ndiagram DIR/d.png\n");
    const SvgRead svg = readSvg(readFileBytes(dir.path("d.svg")));
    ASSERT_TRUE(svg.parsed);
    EXPECT_EQ(svg.rootId, "timing-diagram");
    EXPECT_NE(svg.rootLabel.find(c.words), std::string::npos) << svg.rootLabel;
    // Events go into a map, but cranks into a vector, so a second crank mark would fail the
    // comparison even if it had the same angle.
    std::map<std::string, std::string> angles;
    std::vector<std::string> cranks;
    for (const auto& element : svg.elements) {
      if (element.contains("data-event"))
        angles[element.at("data-event")] = element.at("data-angle");
      if (element.contains("data-crank")) cranks.push_back(element.at("data-crank"));
    }
    EXPECT_EQ(angles, c.angles);
    EXPECT_EQ(cranks, std::vector<std::string>{c.crank});
    const PngFile png = readPng(dir.path("d.png"));
    EXPECT_EQ(png.error, "");
    EXPECT_EQ(png.picture.width, 420);
    EXPECT_EQ(png.picture.height, 640);
  }
}

// The window's drawing at every step (what stands still kept, what moves drawn over it) gives
// the same pixels as drawing it whole, across a change of timing and of size.
TEST(TimingDiagram, DrawnAStepItIsThePictureDrawnWhole) {
  // One raster serves all the steps. Made anew inside the loop it would have nothing kept from the
  // step before, and the test would prove nothing.
  DiagramRaster raster;
  ProgramState s;
  s.screen = ScreenShown::running;
  s.stepDrawn = true;
  s.intakeClose = 180;
  s.exhaustOpen = 540;
  s.exhaustClose = 720;
  s.spark = 360;
  // The order matters, as each row changes something against the one before: first the crank
  // alone, then the valve shown shut, then the timing at 380, the scale at 390, and at 720 the
  // valve open again.
  const struct {
    int crank;
    int intakeOpen;
    bool intakeShownOpen;
    float scale;
  } steps[] = {{0, 0, true, 1.0f},      {10, 0, true, 1.0f},     {370, 0, false, 1.0f},
               {380, 710, false, 1.0f}, {390, 710, false, 1.5f}, {720, 710, true, 1.5f}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.crank);
    s.crank = step.crank;
    s.intakeOpen = step.intakeOpen;
    s.intakeShownOpen = step.intakeShownOpen;
    const DiagramBitmap whole = rasteriseDiagram(s, step.scale);
    const DiagramBitmap& drawn = raster.draw(s, step.scale);
    EXPECT_EQ(drawn.width, whole.width);
    EXPECT_EQ(drawn.height, whole.height);
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print both pictures' bytes.
    EXPECT_TRUE(drawn.rows == whole.rows);
  }
}

// ---- Step ---------------------------------------------------------------------------------

TEST(Step, ThePausedEngineRunsOneStepAPressAndPausesAgain) {
  // Three presses as well as one show that pausing again leaves the engine ready for the next
  // press.
  for (const int presses : {1, 3}) {
    SCOPED_TRACE(presses);
    TempDir dir;
    std::string script = std::string(kToEditor) + "type  \nsteps 10\ntype <F9>\nwait 200ms\n";
    for (int i = 0; i < presses; ++i)
      script += "step\nwait 500ms\nstate DIR/s" + std::to_string(i) + ".json\n";
    script += "shot DIR/stepped.pbm\n";
    const HeadlessRun stepped = runIn(dir, script);
    // Paused after the step at 90; each press draws one more.
    for (int i = 0; i < presses; ++i) {
      const std::string json = readFileBytes(dir.path("s" + std::to_string(i) + ".json"));
      EXPECT_EQ(jsonValue(json, "screen"), "\"paused\"");
      // Ten steps end at 90, so the first press gives 100 and the third 120.
      EXPECT_EQ(jsonValue(json, "crank"), std::to_string(90 + 10 * (i + 1)));
    }
    // The presses must leave no key waiting in the buffer, where it would be taken as input later.
    EXPECT_EQ(stepped.program->console.keyboard.count, 0);
    // The same picture as the engine that ran as many steps without pausing.
    const HeadlessRun ran = runHeadless(std::string(kToEditor) + "type  \nsteps " +
                                        std::to_string(10 + presses) + "\nshot ran.pbm\n");
    // The first shot is stored under its full path, because the marker was replaced in that
    // script; the second script was run as written.
    EXPECT_EQ(stepped.shot(dir.path("stepped.pbm")), ran.shot("ran.pbm"));
  }
}

// In the editor the command must leave the screen as it is. In the running engine it pauses, and
// two records half a second apart with the same crank show that it stays paused.
TEST(Step, TheRunningEnginePausesAndStepElsewhereDoesNothing) {
  TempDir dir;
  runIn(dir, std::string(kToEditor) +
                 "step\nwait 100ms\nstate DIR/editor.json\n"
                 "type  \nsteps 5\nstep\nwait 500ms\nstate DIR/a.json\nwait 500ms\n"
                 "state DIR/b.json\n");
  EXPECT_EQ(jsonValue(readFileBytes(dir.path("editor.json")), "screen"), "\"valve-timing\"");
  const std::string a = readFileBytes(dir.path("a.json"));
  EXPECT_EQ(jsonValue(a, "screen"), "\"paused\"");
  EXPECT_EQ(jsonValue(readFileBytes(dir.path("b.json")), "crank"), jsonValue(a, "crank"));
}

// ---- Slow motion ----------------------------------------------------------------------------

TEST(SlowMotion, ARecordSlowedFourTimesHasTheSameFramesWithDelaysFourTimesAsLong) {
  TempDir dir;
  // From the editor on: the step in progress when slow comes ends at the pace it began with.
  const std::string start = std::string(kToEditor);
  runIn(dir, start + "slow 1\ntype  \nsteps 2\nrecord DIR/x1.gif 1s\n");
  runIn(dir, start + "slow 4\ntype  \nsteps 2\nrecord DIR/x4.gif 4s\n");
  const GifFile x1 = readGif(dir.path("x1.gif"));
  const GifFile x4 = readGif(dir.path("x4.gif"));
  ASSERT_EQ(x1.error, "");
  ASSERT_EQ(x4.error, "");
  ASSERT_GT(x1.frames.size(), 20u);
  // The last two frames are cut by the recording's end.
  const std::size_t frames = std::min(x1.frames.size(), x4.frames.size()) - 2;
  // The slowed recording may have at most one frame fewer. With 24 frames in x1, 23 in x4 leave 21
  // to compare and 21 + 3 = 24 passes; 22 would fail. With fewer than two frames the unsigned
  // subtraction wraps, but adding 3 wraps it back to a small number, so that fails too.
  ASSERT_GE(frames + 3, x1.frames.size());
  long long total1 = 0;
  long long total4 = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(x1.frames[i], x4.frames[i]);
    // Within the rounding of each delay to whole centiseconds.
    EXPECT_NEAR(x4.delaysCs[i], 4 * x1.delaysCs[i], 2);
    total1 += x1.delaysCs[i];
    total4 += x4.delaysCs[i];
  }
  // The sum gets the same tolerance as a single delay, so rounding errors must cancel out and not
  // add up over the frames.
  EXPECT_NEAR(static_cast<double>(total4), 4.0 * static_cast<double>(total1), 2.0);
}

TEST(SlowMotion, TheScriptTakesOnlyTheFactorsTheHostsOffer) {
  for (const char* bad : {"slow 3", "slow", "slow 0", "slow 1.5"}) {
    SCOPED_TRACE(bad);
    auto parsed = parseScript(std::string(bad) + "\n");
    // The assertion has to stop the test here, as std::get throws when the variant holds a Script.
    ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed));
    EXPECT_NE(std::get<ScriptError>(parsed).message.find("slow takes 1, 2, 4 or 10"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace fourstroke::testing
