// fourstroke — the browser host: the program in a web page (Emscripten) on the page's clock,
//   the tone through WebAudio; main runs the program, and again whenever the page asks.
// Waits: yield to the browser through Asyncify until a key, the deadline or an owed frame; no
//   timer runs while the program waits for a key.
// Lesson: the program's record and the timing diagram go to the page at every change; Step and
//   slow motion come from it (lesson/lesson_port.h).
// Limits: one program at a time on the page's one thread; the screen is looked at only when
//   the program waits; no sound before the first key press or click.
// Needs: Emscripten with Asyncify and C++ exceptions; a browser with WebAssembly and Web Audio;
//   the page's side (web/) for the EM_JS functions below.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/pc_key.h"
#include "console/screen.h"
#include "console/text_console.h"
#include "console/tone.h"
#include "console/view.h"
#include "lesson/lesson_port.h"
#include "lesson/lesson_setup.h"
#include "lesson/program_state.h"
#include "lesson/setup_player.h"
#include "lesson/timing_diagram.h"
#include "program.h"

// The page's side, in web/page.js. Keys cross as PcKey::packed numbers (0: none); the page
// learns the numbers of the named keys and of the characters from the program (defineKeys).
EM_JS(int, webTakeKey, (), { return Module.page.takeKey(); });
EM_JS(void, webDefineKey, (const char* name, int number),
      { Module.page.defineKey(UTF8ToString(name), number); });
EM_JS(void, webDefineCharacterKeys, (int number), { Module.page.defineCharacterKeys(number); });
// The set-up in the page's address, its length in UTF-8 bytes and the text itself; the page's
// status line for a set-up that cannot be played; whether a set-up is being played.
EM_JS(int, webSetupTextLength, (), { return lengthBytesUTF8(Module.page.setupText()); });
EM_JS(void, webCopySetupText, (char* text, int size),
      { stringToUTF8(Module.page.setupText(), text, size); });
EM_JS(void, webSetupRefused, (const char* message),
      { Module.page.setupRefused(UTF8ToString(message)); });
EM_JS(void, webSettingUp, (int playing), { Module.page.settingUp(playing); });
// Sleeps for ms milliseconds (forever when negative), or until a key arrives when wakeOnKey.
EM_ASYNC_JS(void, webWait, (double ms, int wakeOnKey), { await Module.page.wait(ms, wakeOnKey); });
// Draws the rectangle (x, y, width, height) of the 640 x 200 frame at bits into the canvas.
EM_JS(void, webPresent, (const std::uint8_t* bits, int x, int y, int width, int height),
      { Module.page.present(HEAPU8, bits, x, y, width, height); });
// Row `row` (1-25) of the text read back from the screen is now `text` (80 characters);
// webScreenTextChanged follows the rows of one frame.
EM_JS(void, webScreenRow, (int row, const char* text),
      { Module.page.screenRow(row, UTF8ToString(text)); });
EM_JS(void, webScreenTextChanged, (), { Module.page.screenTextChanged(); });
EM_JS(void, webStartTone, (double hz, double seconds), { Module.page.startTone(hz, seconds); });
EM_JS(void, webStopTone, (), { Module.page.stopTone(); });
EM_JS(void, webStepCompleted, (), { Module.page.stepCompleted(); });
EM_JS(void, webProgramEnded, (int status), { Module.page.programEnded(status); });
// The program's record as JSON, at every change (a step drawn, another screen), and the timing
// diagram's SVG whenever the timing it draws changes; the page's slow motion (1, 2, 4, 10) and
// its presses of Step since the last asking. A page without these parts goes without them.
EM_JS(void, webProgramState, (const char* json), {
  if (Module.page.programState) Module.page.programState(UTF8ToString(json));
});
EM_JS(void, webTimingDiagram, (const char* svg), {
  if (Module.page.timingDiagram) Module.page.timingDiagram(UTF8ToString(svg));
});
EM_JS(int, webSlowMotion, (), { return Module.page.slowMotion ? Module.page.slowMotion() : 1; });
EM_JS(int, webTakeStepPresses, (),
      { return Module.page.takeStepPresses ? Module.page.takeStepPresses() : 0; });
// Sleeps until the page asks for the program to run again.
EM_ASYNC_JS(void, webWaitForRestart, (), { await Module.page.waitForRestart(); });

namespace fourstroke {
namespace {

void defineKeys() {
  for (const NamedPcKey& named : kNamedPcKeys) {
    const std::string name(named.name);
    webDefineKey(name.c_str(), named.key.packed());
  }
  webDefineCharacterKeys(PcKey::character('\0').packed());
}

// The browser's timers end late, and the frame loop asks for each step's sleep from when it
// looks at the clock: a sleep that follows another closely (the program only drew between them)
// is moved earlier by the previous one's lateness, so that the steps keep the window's pace on
// average. This is the most lateness made up for; more (a page in the background, a machine
// that cannot keep up) is given up rather than caught up with a burst of steps.
constexpr Micros kMaxCarryUs = 100'000;

using TextRow = std::array<char, kColumns>;
constexpr int kCellPixels = kScreenWidth / kColumns;  // a text cell is 8 x 8 pixels

// The keys of the set-up in the page's address; none, with the reason on the page's status
// line, when it cannot be played.
std::vector<PcKey> pageSetupKeys() {
  std::string text(static_cast<std::size_t>(webSetupTextLength()) + 1, '\0');
  webCopySetupText(text.data(), static_cast<int>(text.size()));
  text.pop_back();
  auto parsed = parseSetup(text);
  if (const auto* error = std::get_if<SetupError>(&parsed)) {
    webSetupRefused(error->message.c_str());
    return {};
  }
  return setupKeys(std::get<LessonSetup>(parsed));
}

class WebHost : public Host {
 public:
  explicit WebHost(std::vector<PcKey> setupKeys) : setup_(std::move(setupKeys)) {
    if (setup_.playing()) webSettingUp(1);
  }
  Micros now() const override { return static_cast<Micros>(emscripten_get_now() * 1000.0); }
  void sleepUntil(Machine& m, Micros deadline) override;
  void idle(Machine& m) override;
  void startTone(Machine& m, int hz, Micros length, float ticks) override;
  void stopTone() override { webStopTone(); }
  void frameStepCompleted(Machine&) override { webStepCompleted(); }
  void programEnded(Machine& m, int status) override;
  void programStateChanged(Machine&, const ProgramState& state) override;
  int slowMotion() override {
    const int factor = webSlowMotion();
    return factor == 2 || factor == 4 || factor == 10 ? factor : 1;
  }
  int takeStepPresses() override { return webTakeStepPresses(); }

 private:
  // Looks at the screen and draws a new frame if one is due; returns when to look again, in a
  // sleep that ends at `sleepEnd` (FrameView::owedAt).
  Micros show(Machine& m, Micros t, Micros sleepEnd = kNoDeadline);
  // Takes every queued key in; returns whether there was any.
  static bool takeKeys(Machine& m);
  // Sleeps until `until` on the clock (kNoDeadline: until a key), or a key arrives when
  // wakeOnKey.
  static void waitUntil(Micros t, Micros until, bool wakeOnKey);
  // Reads the text cells under `r` back from the screen and hands the rows that changed to the
  // page.
  void readText(const Screen& screen, const PixelRect& r);
  // Plays what of the set-up is due at t; returns whether a key reached the program. Tells the
  // page when the set-up has ended.
  bool playSetup(Machine& m, Micros t, bool idle);

  FrameView view_;
  // The previous sleep: when it was due to end and when it did; whether nothing else waited
  // since.
  Micros sleptUntil_ = 0;
  Micros wokeAt_ = 0;
  bool sleptLast_ = false;
  std::array<TextRow, kRows> text_ = [] {
    std::array<TextRow, kRows> blank;
    for (TextRow& row : blank) row.fill(' ');
    return blank;
  }();
  SetupPlayer setup_;
  // The timing the page's diagram was last drawn with: the four valve events and the spark.
  std::array<int, 5> drawnTiming_{-1, -1, -1, -1, -1};
};

void WebHost::programStateChanged(Machine&, const ProgramState& state) {
  const std::array<int, 5> timing{state.intakeOpen, state.intakeClose, state.exhaustOpen,
                                  state.exhaustClose, state.spark};
  if (timing != drawnTiming_) {
    drawnTiming_ = timing;
    webTimingDiagram(timingDiagramSvg(state).c_str());
  }
  webProgramState(programStateJson(state).c_str());
}

Micros WebHost::show(Machine& m, Micros t, Micros sleepEnd) {
  if (view_.look(m.console.screen, t)) {
    const PixelRect r = view_.changed();
    if (!r.empty()) {
      webPresent(view_.frame().data(), r.x, r.y, r.width, r.height);
      readText(m.console.screen, r);
    }
  }
  return view_.owedAt(sleepEnd);
}

void WebHost::readText(const Screen& screen, const PixelRect& r) {
  const int firstRow = r.y / kCellPixels + 1;
  const int lastRow = (r.y + r.height - 1) / kCellPixels + 1;
  const int firstColumn = r.x / kCellPixels + 1;
  const int lastColumn = (r.x + r.width - 1) / kCellPixels + 1;
  bool changed = false;
  for (int row = firstRow; row <= lastRow; ++row) {
    TextRow& text = text_[row - 1];
    bool rowChanged = false;
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const char ch = cellCharacter(screen, row, column).value_or(' ');
      if (text[column - 1] != ch) {
        text[column - 1] = ch;
        rowChanged = true;
      }
    }
    if (rowChanged) {
      webScreenRow(row, std::string(text.begin(), text.end()).c_str());
      changed = true;
    }
  }
  if (changed) webScreenTextChanged();
}

bool WebHost::takeKeys(Machine& m) {
  bool any = false;
  for (int number = webTakeKey(); number != 0; number = webTakeKey()) {
    any = true;
    deliverKey(m, PcKey::unpack(number));
  }
  return any;
}

void WebHost::waitUntil(Micros t, Micros until, bool wakeOnKey) {
  const Micros us = std::max<Micros>(until - t, 0);
  webWait(until == kNoDeadline ? -1.0 : std::ceil(static_cast<double>(us) / 1000.0),
          wakeOnKey ? 1 : 0);
}

bool WebHost::playSetup(Machine& m, Micros t, bool idle) {
  if (!setup_.playing()) return false;
  const bool delivered = setup_.play(m, t, idle);
  if (!setup_.playing()) webSettingUp(0);
  return delivered;
}

void WebHost::sleepUntil(Machine& m, Micros deadline) {
  const Micros start = now();
  if (sleptLast_) {
    const Micros late = wokeAt_ - sleptUntil_;
    if (late > 0 && late <= kMaxCarryUs && start - wokeAt_ <= kMaxCarryUs) deadline -= late;
  }
  for (;;) {
    playSetup(m, now(), false);
    if (!setup_.playing()) takeKeys(m);
    const Micros t = now();
    const Micros owedAt = show(m, t, deadline);
    if (t >= deadline) {
      sleptUntil_ = deadline;
      wokeAt_ = t;
      sleptLast_ = true;
      return;
    }
    waitUntil(t, std::min({deadline, owedAt, setup_.dueAt(m, false)}), !setup_.playing());
  }
}

void WebHost::idle(Machine& m) {
  sleptLast_ = false;
  while (setup_.playing()) {
    const Micros t = now();
    if (playSetup(m, t, true)) {
      show(m, now());
      return;
    }
    if (!setup_.playing()) break;
    waitUntil(t, std::min(show(m, t), setup_.dueAt(m, true)), false);
  }
  if (!takeKeys(m)) {
    const Micros t = now();
    waitUntil(t, show(m, t), true);
    takeKeys(m);
  }
  show(m, now());
}

void WebHost::startTone(Machine&, int hz, Micros length, float) {
  if (hz <= 0 || length <= 0) return;
  webStartTone(soundedHz(hz), static_cast<double>(length) / 1e6);
}

void WebHost::programEnded(Machine& m, int status) {
  webStopTone();
  // The screen as the program left it (a report stays readable), without pixels that flashed.
  webPresent(m.console.screen.bits.data(), 0, 0, kScreenWidth, kScreenHeight);
  readText(m.console.screen, {0, 0, kScreenWidth, kScreenHeight});
  webProgramEnded(status);
}

}  // namespace
}  // namespace fourstroke

int main() {
  fourstroke::defineKeys();
  // The address's set-up is played in the first run only.
  std::vector<fourstroke::PcKey> setupKeys = fourstroke::pageSetupKeys();
  for (;;) {
    fourstroke::WebHost host(std::move(setupKeys));
    setupKeys.clear();
    auto program = std::make_unique<fourstroke::Program>();
    fourstroke::runLesson(*program, host);
    webWaitForRestart();
  }
}
