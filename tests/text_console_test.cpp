// Printing on the text grid: the fit rule, line ends, scrolling and the number columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/failures.h"
#include "console/number_text.h"
#include "console/pc_key.h"
#include "console/text_console.h"
#include "program.h"

namespace fourstroke {
namespace {

class TextConsoleTest : public ::testing::Test {
 protected:
  // A new program for each test: blank screen, cursor at the top left, no keys waiting.
  void SetUp() override { p = std::make_unique<Program>(); }
  // Row r (1-25) of the screen read back.
  std::string row(int r) const { return screenText(p->console.screen).substr((r - 1) * 81, 80); }
  void at(int r, int c) { locateCursor(*p, r, c); }
  std::unique_ptr<Program> p;
};

// Scrolling moves rows 1 to 24 and leaves row 25 alone. "first" is lost, "second" moves up to row
// 1, and the cursor goes to row 24, not 25.
TEST_F(TextConsoleTest, EndingALineOnRow25ScrollsTheRowsAbove) {
  at(1, 1);
  printText(*p, "first", true);
  printText(*p, "second", true);
  const std::string legend(71, 'L');
  at(25, 1);
  printText(*p, legend, true);
  EXPECT_EQ(row(1), "second" + std::string(74, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(row(25), legend + std::string(9, ' '));
  EXPECT_EQ(p->console.row, 24);
  EXPECT_EQ(p->console.column, 1);
  // An empty text with a line end on row 24 scrolls again.
  printText(*p, "", true);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(row(25), legend + std::string(9, ' '));
}

// The 80th character already moves the cursor to row 2; the line end then moves it on to row 3.
TEST_F(TextConsoleTest, EightyCharactersAndALineEndLeaveABlankRow) {
  printText(*p, std::string(80, 'x'), true);
  EXPECT_EQ(p->console.row, 3);
  EXPECT_EQ(p->console.column, 1);
  EXPECT_EQ(row(2), std::string(80, ' '));
}

// From column 78 only three columns are left, so the five letters move down together and row 1
// stays blank.
TEST_F(TextConsoleTest, ATextThatDoesNotFitStartsOnTheNextRow) {
  at(1, 78);
  printText(*p, "abcde", false);
  EXPECT_EQ(row(2).substr(0, 5), "abcde");
  EXPECT_EQ(row(1), std::string(80, ' '));
  at(5, 1);
  printText(*p, std::string(85, 'y'), false);  // longer than a row: wraps, never moves first
  EXPECT_EQ(row(5), std::string(80, 'y'));
  EXPECT_EQ(row(6).substr(0, 6), "yyyyy ");
  // A number's trailing blank counts: " 10 " needs four columns.
  at(8, 78);
  printNumber(*p, 10, false);
  EXPECT_EQ(row(9).substr(0, 4), " 10 ");
}

// A number prints as a sign column, its digits and a trailing blank. "IO: " fills columns 10-13, "
// 10 " columns 14-17, and the B lands in column 18.
TEST_F(TextConsoleTest, NumbersAtColumn14) {
  at(12, 10);
  printText(*p, "IO: ", false);
  printNumber(*p, Single(10), false);
  printText(*p, "B", false);
  EXPECT_EQ(row(12).substr(9, 9), "IO:  10 B");
  // 0 takes columns 14-16; column 17 keeps what it had.
  at(12, 17);
  printText(*p, "Z", false);
  at(12, 14);
  printNumber(*p, Single(0), false);
  EXPECT_EQ(row(12).substr(13, 5), " 0 ZB");
  at(13, 14);
  printNumber(*p, Single(-5), false);
  printNumber(*p, Single(0.5f), false);
  // The minus takes the sign column, and a fraction has no zero before its point: "-5 " is
  // followed by " .5 ".
  EXPECT_EQ(row(13).substr(13, 7), "-5  .5 ");
}

TEST_F(TextConsoleTest, CursorOutsideTheGridIsIllegal) {
  for (const auto& [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
    try {
      at(r, c);
      // Reached only if the position was accepted.
      ADD_FAILURE() << r << "," << c;
    } catch (const FatalFailure& failure) {
      EXPECT_STREQ(failure.message, kIllegalFunctionCall);
    }
  }
  at(25, 80);  // valid while the legend line is off
  // The key legend takes row 25 for itself, so even its first column is refused from here on.
  setKeyLegend(*p, true);
  EXPECT_THROW(at(25, 1), FatalFailure);
}

TEST_F(TextConsoleTest, KeysAndBreakRequests) {
  EXPECT_EQ(pollKey(*p), "");
  pushKey(*p, "a");
  deliverKey(*p, kKeyUp);
  EXPECT_EQ(pollKey(*p), "a");
  // The Up key's text is a zero byte and an H; the explicit length keeps the string from ending at
  // the zero.
  EXPECT_EQ(pollKey(*p), std::string("\0H", 2));
  requestBreak(*p);
  // A break request is read as one Ctrl-C character and is then used up.
  EXPECT_EQ(pollKey(*p), "\x03");
  EXPECT_EQ(pollKey(*p), "");
  for (const char* text : {"1", "2", "7"}) EXPECT_EQ(textToNumber(text), text[0] - '0');
  for (std::string_view text : {std::string_view("a"), std::string_view(" "), kKeyUp.text()}) {
    // Text that is not a number gives 0 without a failure, so a caller cannot tell it from a typed
    // 0.
    EXPECT_EQ(textToNumber(text), 0.0f);
  }
}

// The report ends the current line first, so row 5 stays blank and the message starts on row 6.
// The location follows in columns 21 to 29.
TEST_F(TextConsoleTest, FatalReportEndsTheLineEvenInColumnOne) {
  at(5, 1);
  reportFatalFailure(*p, kOverflow);
  EXPECT_EQ(row(5), std::string(80, ' '));
  EXPECT_EQ(row(6).substr(0, 20), "Overflow at address ");
  EXPECT_EQ(row(6).substr(20, 9), failureLocation(*p));
  EXPECT_EQ(p->console.row, 8);
}

}  // namespace
}  // namespace fourstroke
