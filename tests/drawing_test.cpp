// Drawing primitives and sprites, pixel by pixel on a bare Screen: the line tracer and its
// clamping, boxes, the aspect-corrected circle and its clipping, sprite capture and
// exclusive-or put with their failures, and the frame record of switched-on pixels. The fast
// put and tracers are also compared, bits and frame record, with the plain ones
// (reference_drawing.h) over tables of sizes, bit offsets and screen edges.
#include "console/drawing.h"

#include <gtest/gtest.h>

#include "console/view.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/failures.h"
#include "console/screen.h"
#include "reference_drawing.h"

namespace fourstroke {
namespace {

using ::fourstroke::testing::failureOf;

using Points = std::set<std::pair<int, int>>;

// Points are (x, y) pairs in a set, so a comparison with it ignores the order in which pixels were
// drawn and shows stray pixels anywhere on the screen, not just near the shape.
Points onPixels(const Screen& screen) {
  Points points;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (screen.pixel(x, y)) points.insert({x, y});
    }
  }
  return points;
}

// The rectangle as rows of '#' (foreground) and '.', one line per row.
std::string picture(const Screen& screen, int left, int top, int width, int height) {
  // Each row ends in '\n', the last one too, so the text holds (width + 1) * height characters.
  // The circle test relies on this to work back from a picture to its height.
  std::string text;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) text += screen.pixel(x, y) ? '#' : '.';
    text += '\n';
  }
  return text;
}

// Ends every line with '\n' just as picture() does; without the last one no comparison between the
// two would hold.
std::string rows(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) (text += line) += '\n';
  return text;
}

// An irregular pattern, so that shifted or misplaced bits show.
void drawPattern(Screen& screen) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Two unrelated rules are combined, so the pattern does not repeat from byte to byte. In row
      // 0, x = 0 is on (0 % 5 == 0), x = 1 is off (7 % 5 is 2, and 1 & 6 is 0), and x = 6 is on
      // through the second rule (6 & 6 == 6).
      screen.setPixel(x, y, (x * 7 + y * 13) % 5 == 0 || ((x ^ y) & 6) == 6);
    }
  }
}

// Draws on a screen of its own, so the caller's screen and its frame record stay untouched. The
// size has to fit the screen: capture moves corners that lie outside, and the header would then
// give a smaller sprite than asked for.
std::vector<std::uint8_t> solidSprite(int width, int height) {
  std::vector<std::uint8_t> sprite(static_cast<std::size_t>(spriteBytes(width, height)));
  auto screen = std::make_unique<Screen>();
  fillBox(*screen, 0, 0, width - 1, height - 1, 3);
  captureSprite(*screen, 0, 0, width - 1, height - 1, sprite);
  return sprite;
}

// A sprite of width x height pixels holding an irregular pattern, every unused bit after a
// row's last pixel set (they must not be drawn), followed by `slack` bytes of 0xFF.
std::vector<std::uint8_t> noisySprite(int width, int height, int slack) {
  const int bytes = spriteBytes(width, height);
  // Filling everything with 0xFF first provides the slack bytes; the header and the rows then
  // overwrite just the first spriteBytes(width, height) bytes.
  std::vector<std::uint8_t> sprite(static_cast<std::size_t>(bytes + slack), 0xFF);
  sprite[0] = static_cast<std::uint8_t>(width & 0xFF);
  sprite[1] = static_cast<std::uint8_t>(width >> 8);
  sprite[2] = static_cast<std::uint8_t>(height & 0xFF);
  sprite[3] = static_cast<std::uint8_t>(height >> 8);
  // The seed depends on the size alone, so a failing size gives the same sprite on each run. The
  // arithmetic is unsigned, where wrapping round is well defined.
  std::uint32_t seed = static_cast<std::uint32_t>(width * 7919 + height);
  for (int i = 4; i < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    sprite[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  const int rowBytes = (width + 7) / 8;
  // Mask of the bits after the last pixel in a row's last byte. Width 10 takes 2 bytes with 2
  // pixels in the second, so 0xFF >> 2 = 0x3F; width 8 gives 0xFF >> 8 = 0, nothing unused.
  const auto unused = static_cast<std::uint8_t>(0xFF >> (width - (rowBytes - 1) * 8));
  for (int j = 0; j < height; ++j) sprite[4 + j * rowBytes + rowBytes - 1] |= unused;
  return sprite;
}

// Runs `draw` on two screens holding the same pattern and an empty frame record, once through
// the program's primitive and once through the reference, and tells whether the pixels and the
// records agree.
template <typename Fast, typename Plain>
::testing::AssertionResult sameAsReference(Fast fast, Plain plain) {
  auto actual = std::make_unique<Screen>();
  drawPattern(*actual);
  // Drawing the pattern lights pixels too, so the record is emptied afterwards. The second screen
  // is copied after that, which makes both start from the same bits and the same record.
  actual->lit.fill(0);
  auto expected = std::make_unique<Screen>(*actual);
  fast(*actual);
  plain(*expected);
  // Pixels are compared before the records, so "lit records differ" means that the pictures agree
  // and the fault lies in the record alone.
  if (actual->bits != expected->bits) return ::testing::AssertionFailure() << "pixels differ";
  if (actual->lit != expected->lit) return ::testing::AssertionFailure() << "lit records differ";
  return ::testing::AssertionSuccess();
}

// GoogleTest builds a new fixture for each test, so no drawing carries over between tests. The
// cases inside one test share these screens and have to clear them where earlier pixels would
// count.
class DrawingTest : public ::testing::Test {
 protected:
  Screen screen;
  Screen other;
};

TEST_F(DrawingTest, LinesAreTracedFromTheFirstPoint) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    Points expected;
  };
  // The forwards and backwards cases join the same two points. At x = 2 the line is exactly
  // halfway between rows, and the step goes towards the end point: (2, 1) from the left, (2, 0)
  // from the right. A line must therefore be erased in the direction in which it was drawn, or
  // pixels stay behind.
  const Case cases[] = {
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {"one point", 7, 7, 7, 7, {{7, 7}}},
      {"forwards", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {"backwards picks other pixels", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
      {"up and left", 5, 5, 0, 3, {{5, 5}, {4, 5}, {3, 4}, {2, 4}, {1, 3}, {0, 3}}},
      {"vertical upwards", 9, 4, 9, 1, {{9, 1}, {9, 2}, {9, 3}, {9, 4}}},
  };
  for (const Case& c : cases) {
    screen.clear();
    drawLine(screen, c.x1, c.y1, c.x2, c.y2, 3);
    EXPECT_EQ(onPixels(screen), c.expected) << c.name;
  }
}

TEST_F(DrawingTest, LineEndsAreMovedIntoTheScreen) {
  // Moving an end changes the slope, unlike clipping. The true line would enter the screen at (0,
  // 50); with (-100, 0) moved to (0, 0) it becomes the 45-degree diagonal to (100, 100).
  drawLine(screen, -100, 0, 100, 100, 3);
  Points diagonal;
  for (int i = 0; i <= 100; ++i) diagonal.insert({i, i});
  EXPECT_EQ(onPixels(screen), diagonal);

  struct Case {
    int x1, y1, x2, y2;      // as given
    int mx1, my1, mx2, my2;  // as moved
  };
  // Each coordinate is moved by itself to the nearest edge: (700, 250) becomes (639, 199), while
  // (320, -50) keeps its x. In the last case both ends land on (0, 0), so a line wholly outside
  // still lights that one pixel.
  const Case cases[] = {
      {700, 250, 600, 100, 639, 199, 600, 100},
      {320, -50, 1000, 50, 320, 0, 639, 50},
      {-5, -5, -1, -9, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    screen.clear();
    other.clear();
    drawLine(screen, c.x1, c.y1, c.x2, c.y2, 3);
    drawLine(other, c.mx1, c.my1, c.mx2, c.my2, 3);
    EXPECT_EQ(onPixels(screen), onPixels(other))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(DrawingTest, OddColoursDrawAndEvenColoursEraseWithoutInverting) {
  fillBox(screen, 0, 0, 5, 2, 3);
  drawLine(screen, 0, 0, 5, 0, 3);  // already set: stays set
  drawLine(screen, 0, 1, 5, 1, 2);
  drawLine(screen, 1, 3, 4, 3, 1);
  drawLine(screen, 0, 2, 2, 2, 0);
  // The lowest bit of the colour decides: 3 and 1 light, 2 and 0 erase. The top row is still full
  // after being drawn over, which exclusive-or would have cleared. The window is one column and
  // one row larger than the drawing, so an overrun shows.
  EXPECT_EQ(picture(screen, 0, 0, 7, 5), rows({
                                             "######.",
                                             ".......",
                                             "...###.",
                                             ".####..",
                                             ".......",
                                         }));
}

TEST_F(DrawingTest, BoxesTakeTheirCornersInAnyOrder) {
  // Both corners belong to the box: columns 5 to 10 and rows 2 to 20 make 6 * 19 = 114 filled
  // pixels, 46 of them on the outline.
  Points outline;
  Points filled;
  for (int y = 2; y <= 20; ++y) {
    for (int x = 5; x <= 10; ++x) {
      filled.insert({x, y});
      if (x == 5 || x == 10 || y == 2 || y == 20) outline.insert({x, y});
    }
  }
  const std::array<std::array<int, 4>, 4> orders = {{
      {5, 2, 10, 20},
      {10, 20, 5, 2},
      {5, 20, 10, 2},
      {10, 2, 5, 20},
  }};
  for (const auto& [x1, y1, x2, y2] : orders) {
    screen.clear();
    drawBox(screen, x1, y1, x2, y2, 3);
    EXPECT_EQ(onPixels(screen), outline) << x1 << "," << y1 << " " << x2 << "," << y2;
    screen.clear();
    fillBox(screen, x1, y1, x2, y2, 3);
    EXPECT_EQ(onPixels(screen), filled) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST_F(DrawingTest, BoxesWithEqualCornersAreOnePixel) {
  // All four sides fall on the same pixel here. It has to end up lit however often it is drawn.
  drawBox(screen, 12, 7, 12, 7, 3);
  EXPECT_EQ(onPixels(screen), (Points{{12, 7}}));
  screen.clear();
  fillBox(screen, 12, 7, 12, 7, 3);
  EXPECT_EQ(onPixels(screen), (Points{{12, 7}}));
}

TEST_F(DrawingTest, FillBoxCoversExactlyItsColumnsAcrossByteEdges) {
  // The spans cover two pixels inside a byte, two on either side of a byte edge, and whole bytes.
  // 5 to 20 takes the end of byte 0, all of byte 1 and the start of byte 2; 633 to 639 leaves out
  // just the first pixel of the row's last byte.
  const std::array<std::pair<int, int>, 8> spans = {{
      {3, 4},
      {7, 8},
      {0, 7},
      {8, 15},
      {5, 20},
      {9, 9},
      {633, 639},
      {0, 639},
  }};
  for (const auto& [left, right] : spans) {
    for (const int colour : {3, 0}) {
      const bool on = colour == 3;
      screen.clear();
      // Erasing shows only against lit pixels, so for colour 0 the screen is filled first.
      if (!on) fillBox(screen, 0, 0, 639, 199, 3);
      // The corners are given right to left and bottom to top, so the ordering of corners is
      // exercised along with the byte masks.
      fillBox(screen, right, 2, left, 1, colour);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
          const bool inside = y >= 1 && y <= 2 && x >= left && x <= right;
          // One comparison serves both colours: with 3 the lit pixels are those inside, with 0
          // those outside. Rows 0 and 3 lie just beyond the box and must keep their state.
          ASSERT_EQ(screen.pixel(x, y), inside == on)
              << "span " << left << ".." << right << " colour " << colour << " at " << x << ","
              << y;
        }
      }
    }
  }
}

TEST_F(DrawingTest, FillBoxCornersAreMovedIntoTheScreen) {
  // The corners move to (0, 199) and (639, 0), opposite corners of the screen, so all 640 * 200 =
  // 128000 pixels are lit.
  fillBox(screen, -10, 300, 700, -10, 3);
  EXPECT_EQ(onPixels(screen).size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight));
}

TEST_F(DrawingTest, CirclesHaveTheirExactPixels) {
  struct Case {
    int radius;
    std::string picture;  // centred on (20, 10)
  };
  // Circles are wider in pixels than they are high: radius 8 spans 17 columns but 7 rows. For
  // radius 1 the height shrinks to the centre row, which leaves three pixels side by side.
  const Case cases[] = {
      {0, rows({"#"})},
      {1, rows({"###"})},
      {2, rows({
              ".###.",
              "#...#",
              ".###.",
          })},
      {8, rows({
              "...###########...",
              ".##...........##.",
              "##.............##",
              "#...............#",
              "##.............##",
              ".##...........##.",
              "...###########...",
          })},
  };
  for (const Case& c : cases) {
    screen.clear();
    drawCircle(screen, 20, 10, c.radius, 3);
    const int width = 2 * c.radius + 1;
    // The rows are counted from the text, each width + 1 characters long with its '\n'. For radius
    // 8 that is 126 / 18 = 7, so the picture starts at row 10 - 3 = 7.
    const int height = static_cast<int>(c.picture.size()) / (width + 1);
    EXPECT_EQ(picture(screen, 20 - c.radius, 10 - height / 2, width, height), c.picture)
        << "radius " << c.radius;
    // The picture covers just its own rectangle; the total count rules out pixels lit anywhere
    // else.
    EXPECT_EQ(onPixels(screen).size(),
              static_cast<std::size_t>(std::count(c.picture.begin(), c.picture.end(), '#')))
        << "radius " << c.radius;
  }
}

TEST_F(DrawingTest, CirclesAreClippedAtTheScreenEdges) {
  drawCircle(screen, 20, 10, 8, 3);
  // This circle lies wholly on the screen, in columns 12 to 28 and rows 7 to 13, so it can serve
  // as the full shape for the shifted ones.
  const Points reference = onPixels(screen);
  const std::array<std::pair<int, int>, 5> centres = {{
      {0, 0},
      {639, 199},
      {3, 100},
      {-5, 100},
      {320, 202},
  }};
  for (const auto& [x, y] : centres) {
    Points expected;
    for (const auto& [px, py] : reference) {
      // Pixels shifted off the screen are dropped, not moved to the edge as line ends are. With
      // the centre at (320, 202), below the screen, the top row of the circle still shows on row
      // 199.
      const int sx = px - 20 + x;
      const int sy = py - 10 + y;
      if (Screen::onScreen(sx, sy)) expected.insert({sx, sy});
    }
    screen.clear();
    EXPECT_NO_THROW(drawCircle(screen, x, y, 8, 3));
    EXPECT_EQ(onPixels(screen), expected) << "centre " << x << "," << y;
  }
}

TEST_F(DrawingTest, CirclesOffTheScreenOrWithANegativeRadiusDrawLittleAndEnd) {
  drawCircle(screen, -100, -100, 8, 3);
  // The outline of so large a circle passes outside the screen on every side, so nothing is lit
  // although the centre is visible.
  drawCircle(screen, 320, 100, 2000, 3);
  EXPECT_TRUE(onPixels(screen).empty());
  // A negative radius ends after the four axis points, 8 columns and 3 rows from the centre,
  // instead of tracing the curve.
  drawCircle(screen, 20, 10, -8, 3);
  EXPECT_EQ(onPixels(screen), (Points{{12, 10}, {28, 10}, {20, 7}, {20, 13}}));
}

TEST_F(DrawingTest, CaptureStoresHeaderAndRowsWithZeroPadding) {
  fillBox(screen, 0, 0, 639, 199, 3);
  std::array<std::uint8_t, 12> buffer;
  // 0xAA marks bytes that capture must leave alone: 10 x 3 pixels need 4 + 3 * 2 = 10 bytes, so
  // the last two have to survive. The whole screen is lit, hence the six low zero bits of 0xC0 are
  // padding and not pixels read from beyond column 9.
  buffer.fill(0xAA);
  captureSprite(screen, 0, 0, 9, 2, buffer);
  const std::array<std::uint8_t, 12> expected = {10,   0,    3,    0,    0xFF, 0xC0,
                                                 0xFF, 0xC0, 0xFF, 0xC0, 0xAA, 0xAA};
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(spriteWidth(buffer), 10);
  EXPECT_EQ(spriteHeight(buffer), 3);

  std::array<std::uint8_t, spriteBytes(640, 1)> wide{};
  captureSprite(screen, 0, 0, 639, 0, wide);
  EXPECT_EQ(wide[0], 0x80);  // 640, little-endian
  EXPECT_EQ(wide[1], 0x02);
  EXPECT_EQ(spriteWidth(wide), 640);
}

TEST_F(DrawingTest, CaptureMovesBothCornersIntoTheScreen) {
  drawPattern(screen);
  struct Case {
    int x1, y1, x2, y2;
    int width, height;
  };
  // Sizes follow from the moved corners: (630, 195)-(700, 260) ends at (639, 199), which gives 10
  // x 5, and (-20, -20)-(5, 5) starts at (0, 0), which gives 6 x 6.
  const Case cases[] = {
      {9, 2, 0, 0, 10, 3},
      {630, 195, 700, 260, 10, 5},
      {-20, -20, 5, 5, 6, 6},
  };
  std::array<std::uint8_t, 64> buffer{};
  for (const Case& c : cases) {
    captureSprite(screen, c.x1, c.y1, c.x2, c.y2, buffer);
    EXPECT_EQ(spriteWidth(buffer), c.width) << c.x1 << "," << c.y1;
    EXPECT_EQ(spriteHeight(buffer), c.height) << c.x1 << "," << c.y1;
  }
  std::array<std::uint8_t, 64> forwards{};
  captureSprite(screen, 0, 0, 9, 2, forwards);
  // The comparison takes in all 64 bytes but this capture writes just 10, so what the earlier
  // captures left has to be cleared first.
  buffer.fill(0);
  captureSprite(screen, 9, 2, 0, 0, buffer);
  EXPECT_EQ(buffer, forwards);
}

TEST_F(DrawingTest, CaptureLargerThanTheBufferIsFatalAndStoresNothing) {
  std::vector<std::uint8_t> buffer(9, 0xAA);  // (0,0)-(9,2) needs 10
  // The buffer is one byte short. It must come back unchanged, so the size has to be checked
  // before the header or a row is stored.
  EXPECT_EQ(failureOf([&] { captureSprite(screen, 0, 0, 9, 2, buffer); }), kIllegalFunctionCall);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(9, 0xAA));
  buffer.resize(10);
  EXPECT_EQ(failureOf([&] { captureSprite(screen, 0, 0, 9, 2, buffer); }), "");
}

TEST_F(DrawingTest, CaptureThenPutReproducesTheRectangleAtAnyBitOffset) {
  drawPattern(screen);
  struct Case {
    int x, y, width, height;
  };
  const Case cases[] = {
      {0, 0, 8, 1},      {3, 5, 1, 4},       {7, 10, 9, 3},   {13, 20, 17, 5},
      {100, 37, 63, 27}, {620, 190, 20, 10}, {625, 0, 15, 2}, {0, 0, 640, 200},
  };
  // Sized for the largest case and reused, so after a smaller capture old bytes follow the sprite.
  // Put has to take the extent from the header and not from the buffer's length.
  std::vector<std::uint8_t> sprite(static_cast<std::size_t>(spriteBytes(640, 200)));
  for (const Case& c : cases) {
    captureSprite(screen, c.x, c.y, c.x + c.width - 1, c.y + c.height - 1, sprite);
    // Put is an exclusive-or, so it gives a plain copy only on a blank screen.
    other.clear();
    putSprite(other, c.x, c.y, sprite);
    bool same = true;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        same = same && other.pixel(x, y) == (inside && screen.pixel(x, y));
      }
    }
    EXPECT_TRUE(same) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
}

TEST_F(DrawingTest, PutInvertsAndPuttingTwiceRestores) {
  drawPattern(screen);
  std::vector<std::uint8_t> sprite(static_cast<std::size_t>(spriteBytes(63, 27)));
  captureSprite(screen, 200, 50, 262, 76, sprite);
  // The picture before the put is kept for both checks: each pixel inside must be the old one
  // exclusive-or the sprite's, and a second put must bring back the very same bits.
  other = screen;
  putSprite(screen, 101, 37, sprite);
  for (int j = 0; j < 27; ++j) {
    for (int i = 0; i < 63; ++i) {
      ASSERT_EQ(screen.pixel(101 + i, 37 + j),
                other.pixel(101 + i, 37 + j) != other.pixel(200 + i, 50 + j))
          << i << "," << j;
    }
  }
  putSprite(screen, 101, 37, sprite);
  EXPECT_EQ(screen.bits, other.bits);
}

TEST_F(DrawingTest, PutAtANegativeCornerDrawsFromTheEdge) {
  const auto sprite = solidSprite(20, 2);
  // The corner moves to (0, 0) and the whole 20 x 2 sprite is drawn there; its left columns are
  // not cut off. This holds as long as the far corner, here (14, 0), is on the screen.
  putSprite(screen, -5, -1, sprite);
  Points expected;
  for (int y = 0; y <= 1; ++y) {
    for (int x = 0; x <= 19; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(onPixels(screen), expected);
}

TEST_F(DrawingTest, PutWithTheFarCornerOffTheScreenIsFatalAndDrawsNothing) {
  const auto sprite = solidSprite(20, 2);
  struct Case {
    int x, y;
  };
  // For a 20 x 2 sprite the far corner is 19 columns and 1 row further on: 630 + 19 = 649, 199 + 1
  // = 200, -30 + 19 = -11 and -5 + 1 = -4 all miss the screen. The put at (620, 198) below ends
  // exactly on (639, 199) and is accepted.
  const Case cases[] = {{630, 0}, {0, 199}, {-30, 0}, {0, -5}};
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { putSprite(screen, c.x, c.y, sprite); }), kIllegalFunctionCall)
        << c.x << "," << c.y;
  }
  EXPECT_TRUE(onPixels(screen).empty());
  EXPECT_EQ(failureOf([&] { putSprite(screen, 620, 198, sprite); }), "");
}

TEST_F(DrawingTest, MalformedSpritesAreFatalAndNeverReadPastTheirBuffer) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {20, 0},                                      // no full header
      {20, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // needs 6 row bytes, has 5
      {0xBC, 0x02, 1, 0},                           // 700 wide, wider than the screen
  };
  for (const auto& sprite : cases) {
    EXPECT_EQ(failureOf([&] { putSprite(screen, -100, 0, sprite); }), kIllegalFunctionCall)
        << sprite.size() << " bytes";
  }
  EXPECT_TRUE(onPixels(screen).empty());
  // Two bytes would be enough to hold the width, yet a header that is not complete is refused here
  // too.
  EXPECT_EQ(failureOf([&] { spriteWidth(cases[0]); }), kIllegalFunctionCall);
}

TEST_F(DrawingTest, BitsAfterARowsLastPixelAreNotDrawn) {
  const std::vector<std::uint8_t> sprite = {10, 0, 1, 0, 0xFF, 0xFF};
  // The sprite ends at column 639, so its six surplus bits, if drawn, would land in the next byte
  // of the screen, which is the start of row 1.
  putSprite(screen, 630, 0, sprite);
  Points expected;
  for (int x = 630; x <= 639; ++x) expected.insert({x, 0});
  EXPECT_EQ(onPixels(screen), expected);
}

TEST_F(DrawingTest, PutMatchesAPutPixelByPixelAtEveryBitOffsetAndEdge) {
  // Widths around a byte and a 64-bit word, odd ones, the piston's, and the whole screen.
  const int widths[] = {1, 5, 8, 9, 17, 31, 57, 63, 64, 65, 71, 120, 127, 128, 129, 200, 633, 640};
  struct Place {
    const char* where;
    int x, y;  // for a sprite of width w, height h and bit offset b
  };
  for (const int width : widths) {
    const int height = width == 63 ? 27 : 3;
    for (int offset = 0; offset < 8; ++offset) {
      const Place places[] = {
          {"left", offset, 3},
          {"middle, past a word boundary", 264 + offset, 90},
          {"at the right edge", kScreenWidth - width - offset, 120},
          {"at the bottom right", kScreenWidth - width - offset, kScreenHeight - height},
          {"at the bottom left", offset, kScreenHeight - height},
          {"a negative corner", offset - 8, -1},
      };
      // Put, erased and put again: the record keeps what the first put lit.
      for (const Place& place : places) {
        // Only the puts that draw: the far corner on the screen.
        if (place.x + width - 1 < 0 || std::max(place.x, 0) + width > kScreenWidth) continue;
        // Without slack the rows end with the buffer; with it, nine 0xFF bytes follow. The result
        // must be the same, so bytes past the last row may not reach the screen.
        for (const int slack : {0, 9}) {
          const auto sprite = noisySprite(width, height, slack);
          EXPECT_TRUE(sameAsReference(
              [&](Screen& s) {
                // The second put brings back the pattern and the third leaves the sprite drawn.
                // Any pixel that was on at some point must stay in the record, even if a later put
                // switched it off.
                for (int n = 0; n < 3; ++n) putSprite(s, place.x, place.y, sprite);
              },
              [&](Screen& s) {
                for (int n = 0; n < 3; ++n) {
                  reference::putSpritePixelByPixel(s, place.x, place.y, sprite);
                }
              }))
              << width << "x" << height << " " << place.where << " at " << place.x << "," << place.y
              << ", " << slack << " bytes after the sprite";
        }
      }
    }
  }
  const auto screenSized = noisySprite(kScreenWidth, kScreenHeight, 0);
  EXPECT_TRUE(
      sameAsReference([&](Screen& s) { putSprite(s, 0, 0, screenSized); },
                      [&](Screen& s) { reference::putSpritePixelByPixel(s, 0, 0, screenSized); }));
}

TEST_F(DrawingTest, LinesMatchThePlainTracer) {
  const std::pair<int, int> ends[] = {
      {0, 0},     {639, 199}, {300, 114}, {317, 171}, {5, 190}, {633, 3},   {-20, 50},
      {700, 250}, {320, 100}, {327, 100}, {320, 107}, {1, 0},   {288, 131}, {300, 160},
  };
  for (const auto& from : ends) {
    // Pairing each end with each one gives both directions of every line, since they may choose
    // different pixels, and also the single points. The ends outside the screen bring in the
    // moving of corners.
    for (const auto& to : ends) {
      // Plain names, as lambdas do not capture structured bindings everywhere.
      const int x1 = from.first, y1 = from.second, x2 = to.first, y2 = to.second;
      for (const int colour : {3, 0}) {
        EXPECT_TRUE(
            sameAsReference([&](Screen& s) { drawLine(s, x1, y1, x2, y2, colour); },
                            [&](Screen& s) { reference::drawLine(s, x1, y1, x2, y2, colour); }))
            << x1 << "," << y1 << " to " << x2 << "," << y2 << " colour " << colour;
      }
    }
  }
}

TEST_F(DrawingTest, CirclesMatchThePlainTracer) {
  const std::pair<int, int> centres[] = {{300, 160}, {0, 0},      {639, 199}, {3, 100},
                                         {320, 202}, {-5, 100},   {320, 100}, {24, 10},
                                         {615, 189}, {-100, -100}};
  // 23, 24 and 25 lie around an exact touch of the edge for the centres (24, 10) and (615, 189):
  // 24 - 24 = 0 and 615 + 24 = 639. For a centre at x = 320, radius 320 reaches column 0 and 319
  // reaches column 639.
  const int radii[] = {-8, -1, 0, 1, 2, 7, 8, 23, 24, 25, 100, 319, 320, 2000, 20000};
  for (const auto& centre : centres) {
    const int x = centre.first, y = centre.second;
    for (const int radius : radii) {
      for (const int colour : {3, 0}) {
        EXPECT_TRUE(
            sameAsReference([&](Screen& s) { drawCircle(s, x, y, radius, colour); },
                            [&](Screen& s) { reference::drawCircle(s, x, y, radius, colour); }))
            << "centre " << x << "," << y << " radius " << radius << " colour " << colour;
      }
    }
  }
}

TEST_F(DrawingTest, AFrameShowsEveryPixelLitSinceThePreviousFrame) {
  FrameView view;
  // The first look sets the starting point, so that the next frame holds what is drawn from here
  // on.
  view.look(screen, 0);
  screen.setPixel(3, 4, true);
  drawLine(screen, 10, 10, 20, 12, 3);
  // The line is lit and erased between two looks, so the screen itself no longer shows it; only
  // the frame record still does.
  drawLine(screen, 10, 10, 20, 12, 0);
  ASSERT_TRUE(view.look(screen, 1'000'000));
  // The frame is copied, so the next look cannot change what is checked below.
  const ScreenBits first = view.frame();
  ASSERT_TRUE(view.look(screen, 2'000'000));
  const ScreenBits second = view.frame();
  const auto at = [](const ScreenBits& bits, int x, int y) {
    // Rows are packed one after the other, with the leftmost pixel in the highest bit: x = 10 is
    // bit 5 of byte 1 in its row.
    return ((bits[y * kBytesPerRow + x / 8] >> (7 - x % 8)) & 1) != 0;
  };
  EXPECT_TRUE(at(first, 3, 4));
  EXPECT_TRUE(at(second, 3, 4));
  EXPECT_TRUE(at(first, 10, 10));
  EXPECT_TRUE(at(first, 20, 12));
  // The second frame no longer holds the erased line, as the record starts afresh after each
  // frame. With nothing drawn in between, the frame equals the screen bit for bit.
  EXPECT_FALSE(at(second, 10, 10));
  EXPECT_FALSE(at(second, 20, 12));
  EXPECT_EQ(screen.bits, second);
}

}  // namespace
}  // namespace fourstroke
