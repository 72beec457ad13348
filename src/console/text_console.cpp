// The text console: cells, cursor, printing with the fit rule, line ends and scrolling, the
// keyboard queue, the line editor of inputNumber, and the fatal-failure report.
//
// Text and drawings share the screen's pixels: a character replaces all 64 pixels of its cell.
#include "console/text_console.h"

#include <cstdio>
#include <cstring>

#include "console/end_program.h"
#include "console/failures.h"
#include "console/font.h"
#include "console/machine.h"
#include "console/number_text.h"

namespace fourstroke {
namespace {

constexpr int kCellSize = 8;
constexpr int kScrollingRows = 24;  // rows 1-24 scroll; row 25 never does

Console& console(Machine& m) {
  return m.console;
}

// The cell at (row, column) is about to be written.
void touchCell(Screen& screen, int row, int column) {
  const int x = (column - 1) * kCellSize;
  const int y = (row - 1) * kCellSize;
  screen.touch(x, y, x + kCellSize - 1, y + kCellSize - 1);
}

// Replaces the 8 x 8 cell at (row, column) with `glyph`.
void drawCell(Screen& screen, int row, int column, const Glyph& glyph) {
  touchCell(screen, row, column);
  for (int line = 0; line < kCellSize; ++line) {
    const int y = (row - 1) * kCellSize + line;
    screen.writeByte(y * kBytesPerRow + (column - 1), glyph[line]);
  }
}

// Inverts the cell at (row, column): the line editor's cursor.
void invertCell(Screen& screen, int row, int column) {
  touchCell(screen, row, column);
  for (int line = 0; line < kCellSize; ++line) {
    const int y = (row - 1) * kCellSize + line;
    screen.xorByte(y * kBytesPerRow + (column - 1), 0xFF);
  }
}

void endLine(Console& c) {
  c.column = 1;
  if (c.row < kScrollingRows) {
    ++c.row;
    return;
  }
  // Pixel rows 8-191 move up to 0-183; rows 184-191 become background; row 25 stays.
  constexpr int rowBytes = kCellSize * kBytesPerRow;
  c.screen.touch(0, 0, kScreenWidth - 1, kScrollingRows * kCellSize - 1);
  std::memmove(c.screen.bits.data(), c.screen.bits.data() + rowBytes,
               (kScrollingRows - 1) * rowBytes);
  std::memset(c.screen.bits.data() + (kScrollingRows - 1) * rowBytes, 0, rowBytes);
  c.row = kScrollingRows;
  ++c.scrolls;
}

void putCharacter(Console& c, char ch) {
  drawCell(c.screen, c.row, c.column, glyphOf(ch));
  if (++c.column > kColumns) endLine(c);
}

void putCharacters(Console& c, std::string_view text) {
  for (char ch : text) putCharacter(c, ch);
}

// Ends the line first when `length` characters do not fit in the rest of the row.
void applyFitRule(Console& c, std::size_t length) {
  if (c.column != 1 && length > static_cast<std::size_t>(kColumns + 1 - c.column)) endLine(c);
}

void printFitted(Machine& m, std::string_view text, bool endLineAfter) {
  Console& c = console(m);
  applyFitRule(c, text.size());
  putCharacters(c, text);
  if (endLineAfter) endLine(c);
}

// The screen cell of character `index` of a typed line that started at (row, column) and has
// since been moved up by `scrolled` rows.
struct Cell {
  int row;
  int column;
};
Cell lineCell(int row, int column, int scrolled, std::size_t index) {
  const long linear =
      static_cast<long>(row - scrolled - 1) * kColumns + (column - 1) + static_cast<long>(index);
  return {static_cast<int>(linear / kColumns) + 1, static_cast<int>(linear % kColumns) + 1};
}

bool validCell(Cell cell) {
  return cell.row >= 1 && cell.row <= kRows;
}

// The line editor: reads one line until Enter and returns it.
std::string editLine(Machine& m) {
  Console& c = console(m);
  const int startRow = c.row;
  const int startColumn = c.column;
  const long startScrolls = c.scrolls;
  std::string line;
  for (;;) {
    if (c.breakRequested) {
      c.breakRequested = false;
      endWithBreak(m);
    }
    if (c.keyboard.count == 0) {
      // Waiting: the cursor cell shows inverted until a key (or a break) arrives.
      const int row = c.row;
      const int column = c.column;
      invertCell(c.screen, row, column);
      while (c.keyboard.count == 0 && !c.breakRequested) m.host->idle(m);
      invertCell(c.screen, row, column);
      continue;
    }
    const std::string key = pollKey(m);
    const int scrolled = static_cast<int>(c.scrolls - startScrolls);
    if (key == "\r") return line;
    if (key == "\x03") endWithBreak(m);
    if (key == "\x08") {
      if (line.empty()) continue;
      line.pop_back();
      const Cell cell = lineCell(startRow, startColumn, scrolled, line.size());
      if (validCell(cell)) {
        drawCell(c.screen, cell.row, cell.column, glyphOf(' '));
        c.row = cell.row;
        c.column = cell.column;
      }
      continue;
    }
    if (key == "\x1b") {
      for (std::size_t i = 0; i < line.size(); ++i) {
        const Cell cell = lineCell(startRow, startColumn, scrolled, i);
        if (validCell(cell)) drawCell(c.screen, cell.row, cell.column, glyphOf(' '));
      }
      line.clear();
      const Cell start = lineCell(startRow, startColumn, scrolled, 0);
      if (validCell(start)) {
        c.row = start.row;
        c.column = start.column;
      }
      continue;
    }
    // Anything else that types a printable character is stored and echoed; other keys
    // (cursor keys, control characters) and keys beyond a full line are rejected.
    if (key.size() == 1 && key[0] >= ' ' && key[0] <= '~' &&
        line.size() < static_cast<std::size_t>(kLineCapacity)) {
      line.push_back(key[0]);
      putCharacter(c, key[0]);
    }
  }
}

}  // namespace

std::string_view functionKeyText(int n) {
  static constexpr char kTexts[] = {'\0', ';', '\0', '<', '\0', '=', '\0', '>', '\0', '?',
                                    '\0', '@', '\0', 'A', '\0', 'B', '\0', 'C', '\0', 'D'};
  return {kTexts + 2 * (n - 1), 2};
}

void pushKey(Machine& m, std::string_view keyText) {
  KeyboardQueue& q = m.console.keyboard;
  if (keyText.empty() || keyText.size() > 2 || q.count == KeyboardQueue::kCapacity) return;
  const int slot = (q.head + q.count) % KeyboardQueue::kCapacity;
  q.keys[slot] = {keyText[0], keyText.size() > 1 ? keyText[1] : '\0'};
  q.lengths[slot] = static_cast<std::uint8_t>(keyText.size());
  ++q.count;
}

void requestBreak(Machine& m) {
  m.console.breakRequested = true;
  if (m.host != nullptr) {
    m.host->stopTone();
    m.tone.endsAt = m.host->now();
  }
}

bool keyWaiting(const Machine& m) {
  return m.console.keyboard.count > 0 || m.console.breakRequested;
}

void selectGraphicsScreen(Machine& m) {
  if (m.console.graphicsSelected) return;
  m.console.graphicsSelected = true;
  clearScreen(m);
}

void clearScreen(Machine& m) {
  m.console.screen.clear();
  m.console.row = 1;
  m.console.column = 1;
}

void locateCursor(Machine& m, int row, int column) {
  const int lastRow = m.keyEvents.legendOn ? kRows - 1 : kRows;
  if (row < 1 || row > lastRow || column < 1 || column > kColumns) {
    throw FatalFailure{kIllegalFunctionCall};
  }
  m.console.row = row;
  m.console.column = column;
}

void printText(Machine& m, std::string_view text, bool endLine) {
  printFitted(m, text, endLine);
}

void printNumber(Machine& m, Single value, bool endLine) {
  printFitted(m, numberText(value.value()) + ' ', endLine);
}

void printNumber(Machine& m, int value, bool endLine) {
  printFitted(m, numberText(static_cast<std::int16_t>(value)) + ' ', endLine);
}

void newLine(Machine& m) {
  endLine(m.console);
}

std::string pollKey(Machine& m) {
  Console& c = m.console;
  if (c.breakRequested) {
    c.breakRequested = false;
    return "\x03";
  }
  KeyboardQueue& q = c.keyboard;
  if (q.count == 0) return {};
  std::string key(q.keys[q.head].data(), q.lengths[q.head]);
  q.head = (q.head + 1) % KeyboardQueue::kCapacity;
  --q.count;
  return key;
}

std::string pollKeyLoop(Machine& m, const char* file, int line) {
  for (;;) {
    checkPoint(m, file, line);
    std::string key = pollKey(m);
    if (!key.empty()) return key;
    // A handler made ready by the wait runs at the next pass's check point.
    if (m.keyEvents.queueLength == 0) m.host->idle(m);
  }
}

Single inputNumber(Machine& m, std::string_view prompt) {
  Console& c = m.console;
  if (m.host != nullptr) m.host->lineInputBegins(m, prompt);
  for (;;) {
    putCharacters(c, prompt);
    putCharacters(c, "? ");
    const std::string line = editLine(m);
    endLine(c);
    const ParsedNumber number = parseNumberLine(line);
    switch (number.status) {
      case NumberStatus::ok:
        if (m.host != nullptr) m.host->lineInputTaken(m, line);
        return Single(number.value);
      case NumberStatus::overflow:
        putCharacters(c, "Overflow");
        endLine(c);
        [[fallthrough]];
      case NumberStatus::trailing:
        putCharacters(c, "?Redo from start");
        endLine(c);
        break;
    }
  }
}

std::string failureLocation(const Machine& m) {
  unsigned fileNumber = 0;
  const std::string_view file = m.step.file != nullptr ? m.step.file : "";
  for (std::size_t i = 0; i < std::size(kStepFiles); ++i) {
    const std::string_view known = kStepFiles[i];
    // The compiler's name may be longer (a whole path): the known name ends it, after a '/'.
    if (file.ends_with(known) &&
        (file.size() == known.size() || file[file.size() - known.size() - 1] == '/')) {
      fileNumber = static_cast<unsigned>(i + 1);
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", fileNumber & 0xFFFFu,
                static_cast<unsigned>(m.step.line) & 0xFFFFu);
  return text;
}

void reportFatalFailure(Machine& m, const char* message) {
  Console& c = m.console;
  endLine(c);
  putCharacters(c, message);
  putCharacters(c, " at address ");
  putCharacters(c, failureLocation(m));
  m.endReport = std::string(message) + " at address " + failureLocation(m);
  endLine(c);
  endLine(c);
}

std::optional<char> cellCharacter(const Screen& screen, int row, int column) {
  Glyph cell{};
  for (int line = 0; line < kCellSize; ++line) {
    cell[line] = screen.bits[((row - 1) * kCellSize + line) * kBytesPerRow + column - 1];
  }
  return characterOf(cell);
}

std::string screenText(const Screen& screen) {
  std::string text;
  text.reserve(kRows * (kColumns + 1) * 3);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (const auto ch = cellCharacter(screen, row, column)) {
        text += *ch;
      } else {
        text += "\u2592";
      }
    }
    text += '\n';
  }
  return text;
}

}  // namespace fourstroke
