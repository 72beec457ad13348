// The valve-timing diagram, laid out once as shapes and written as SVG or drawn as pixels.
//
// Crank angles a (0-720) sit on the outer ring for the first turn (a < 360) and on the inner
// ring for the second, at (a mod 360) degrees clockwise from the top; 720 is the inner ring's
// top, where the cycle ends. A valve is open from its opening to its closing angle, forward
// through the cycle and across 720/0 when the closing comes first.
#include "lesson/timing_diagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/font.h"

namespace fourstroke {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kOuterRing = 140;
constexpr float kInnerRing = 100;
// Puts the arcs at radius 147 and 107 for the intake, 133 and 93 for the exhaust.
constexpr float kValveOffset = 7;  // the open arcs beside each ring
constexpr float kArcWidth = 5;
constexpr float kTagRadius = kOuterRing + 26;
constexpr float kTagStep = 13;  // tags that would meet move out by this much
// The bars' frames take this width while their fills are scaled by kStripScale, so 720 *
// kStripScale has to come to the same figure.
constexpr int kStripWidth = 360;
constexpr int kStrokeTop = 440;
constexpr int kIntakeBarTop = 466;
constexpr int kExhaustBarTop = 482;
constexpr int kSparkRowTop = 498;
constexpr int kBarHeight = 9;
constexpr int kReadoutTop = 546;

// One flat record serves every kind, and a group is a begin and an end mark in the list rather
// than a nested list. For a rect x2 and y2 are a size, not a point, so code that moves shapes must
// leave them alone there.
struct Shape {
  enum class Kind : std::uint8_t { ring, arc, line, rect, sector, text, groupBegin, groupEnd };
  Kind kind = Kind::line;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends; rect corner and size; centre of the rest
  float r1 = 0, r2 = 0;                  // radius (ring, arc), inner and outer (sector)
  float from = 0, to = 0;                // arc and sector: degrees clockwise from the top
  float width = 1;                       // stroke width; 0 for a fill
  bool hatched = false;                  // a light fill: every fourth pixel
  char anchor = 'm';                     // text: 's' start, 'm' middle, 'e' end
  std::string text;                      // text; groupBegin: its attributes
};

using Shapes = std::vector<Shape>;

float radians(float degrees) {
  return degrees * kPi / 180.0f;
}

float pointX(float r, float degrees) {
  return kDiagramCentreX + r * std::sin(radians(degrees));
}

float pointY(float r, float degrees) {
  return kDiagramCentreY - r * std::cos(radians(degrees));
}

// The remainder keeps the sign of its left side in C++, so the second step lifts negatives: -10
// gives 710. 720 gives 0.
int wrap720(int a) {
  return ((a % 720) + 720) % 720;
}

// Whether crank angle `a` lies in the open interval of a valve opening at `from` and closing
// at `to`.
bool within(float a, int from, int to) {
  // The opening angle counts as inside and the closing one as outside. For 700 to 190 the length
  // is 210; angle 5 lies -695 from the opening, lifted to 25, so it is inside. Equal angles, or 0
  // and 720, give length 0 and nothing is inside.
  const int length = wrap720(to - from);
  float d = std::fmod(a - static_cast<float>(from), 720.0f);
  if (d < 0) d += 720.0f;
  return d < static_cast<float>(length);
}

struct Span {
  float from;  // crank angles, from < to, within one turn's 0-360 or 360-720
  float to;
};

// An interval of the cycle cut at the turns' ends: [from, to) forward, in pieces on one ring
// each.
std::vector<Span> turnPieces(int from, int to) {
  // For 700 to 190 the length is 210: the first piece is 700-720, then the angle restarts at 0 and
  // the rest is 0-190. An interval such as 350 to 340 gives three pieces. A length of 0 gives
  // none.
  std::vector<Span> pieces;
  int length = wrap720(to - from);
  float a = static_cast<float>(wrap720(from));
  while (length > 0) {
    const float turnEnd = a < 360 ? 360.0f : 720.0f;
    const float piece = std::min(static_cast<float>(length), turnEnd - a);
    pieces.push_back({a, a + piece});
    // Angles and turn ends are whole numbers, so the cast loses nothing and the length reaches
    // exactly 0.
    length -= static_cast<int>(piece);
    a = a + piece >= 720.0f ? 0.0f : a + piece;
  }
  return pieces;
}

// 360 itself belongs to the inner ring, as the start of the second turn.
float ringOf(float a) {
  return a < 360 ? kOuterRing : kInnerRing;
}

float turnDegrees(float a) {
  return a < 360 ? a : a - 360;
}

void add(Shapes& shapes, Shape shape) {
  shapes.push_back(std::move(shape));
}

void text(Shapes& shapes, float x, float y, std::string s, char anchor = 'm') {
  Shape t;
  t.kind = Shape::Kind::text;
  t.x1 = x;
  t.y1 = y;
  t.text = std::move(s);
  t.anchor = anchor;
  add(shapes, std::move(t));
}

void line(Shapes& shapes, float x1, float y1, float x2, float y2, float width) {
  Shape l;
  l.kind = Shape::Kind::line;
  l.x1 = x1;
  l.y1 = y1;
  l.x2 = x2;
  l.y2 = y2;
  l.width = width;
  add(shapes, std::move(l));
}

// A width of 0 asks for a filled rectangle, any other width for an outline; hatching takes effect
// on fills alone.
void rect(Shapes& shapes, float x, float y, float w, float h, float width, bool hatched = false) {
  Shape r;
  r.kind = Shape::Kind::rect;
  r.x1 = x;
  r.y1 = y;
  r.x2 = w;
  r.y2 = h;
  r.width = width;
  r.hatched = hatched;
  add(shapes, std::move(r));
}

void arc(Shapes& shapes, float r, float from, float to, float width) {
  Shape a;
  a.kind = Shape::Kind::arc;
  a.x1 = kDiagramCentreX;
  a.y1 = kDiagramCentreY;
  a.r1 = r;
  a.from = from;
  a.to = to;
  a.width = width;
  add(shapes, std::move(a));
}

// The attributes go into the SVG's g element unescaped, so they must be well-formed already. The
// pixel drawing searches the same text for the transform and the id. Each begin needs its end, or
// the shapes after it stay in the group.
void begin(Shapes& shapes, std::string attributes) {
  Shape g;
  g.kind = Shape::Kind::groupBegin;
  g.text = std::move(attributes);
  add(shapes, std::move(g));
}

void end(Shapes& shapes) {
  Shape g;
  g.kind = Shape::Kind::groupEnd;
  add(shapes, std::move(g));
}

// Two decimals at most, without trailing zeros: 140.00 becomes 140 and 0.50 becomes 0.5. The
// format always prints a point, so the stripping stops there and cannot eat the zeros of a whole
// number such as 100. A tiny negative would print as -0 and is turned into 0.
std::string number(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.2f", static_cast<double>(v));
  std::string t(s);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  if (t == "-0") t = "0";
  return t;
}

float stripX(float a) {
  return kStripX + a * kStripScale;
}

// Goes by the valves as shown, not by the timing, so after a live change it can differ from the
// arcs.
std::string openValves(const ProgramState& s) {
  if (s.intakeShownOpen && s.exhaustShownOpen) return "INTAKE AND EXHAUST";
  if (s.intakeShownOpen) return "INTAKE";
  if (s.exhaustShownOpen) return "EXHAUST";
  return "NONE";
}

// Only a-z change; the locale plays no part.
std::string upper(std::string_view s) {
  std::string t(s);
  for (char& c : t) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return t;
}

struct Event {
  const char* name;  // data-event
  const char* tag;   // as the screen's timing lines name it
  int angle;
  bool intake;
};

// Builds the whole picture in drawing order, for both the SVG and the pixels. What changes with
// the crank goes into the groups that moves() knows by id; the rest may depend only on the five
// timing angles, because DiagramRaster keeps it between steps.
Shapes layOut(const ProgramState& s) {
  Shapes shapes;
  const Event events[] = {{"io", "IO", s.intakeOpen, true},
                          {"ic", "IC", s.intakeClose, true},
                          {"eo", "EO", s.exhaustOpen, false},
                          {"ec", "EC", s.exhaustClose, false},
                          {"spark", "IGN", s.spark, false}};

  // The titles come first, which also means the list is not empty when the overlap code below
  // looks at shapes.back().
  text(shapes, kDiagramWidth / 2.0f, 14, "VALVE TIMING");
  text(shapes, 6, 34, "OUTER RING: TURN 1 (0-360)", 's');
  text(shapes, 6, 46, "INNER RING: TURN 2 (360-720)", 's');

  // The overlap: both valves open, shaded across the band between the rings.
  for (int k = 0; k < 72; ++k) {
    // The cycle is tested in 72 slices of 10 degrees, each at its middle (5, 15, 25 ...), so that
    // an event on a multiple of ten never falls on the tested angle.
    const float mid = static_cast<float>(k * 10 + 5);
    if (!within(mid, s.intakeOpen, s.intakeClose) || !within(mid, s.exhaustOpen, s.exhaustClose))
      continue;
    Shape band;
    band.kind = Shape::Kind::sector;
    band.x1 = kDiagramCentreX;
    band.y1 = kDiagramCentreY;
    // The band runs from 109.5 to 130.5, between the outer edge of the inner ring's intake arc and
    // the inner edge of the outer ring's exhaust arc.
    band.r1 = kInnerRing + kValveOffset + kArcWidth / 2;
    band.r2 = kOuterRing - kValveOffset - kArcWidth / 2;
    band.from = turnDegrees(static_cast<float>(k * 10));
    band.to = band.from + 10;
    band.width = 0;
    band.hatched = true;
    // Neighbouring slices grow into one sector, so there are no seams between them. An overlap
    // across the top stays in two: slices from 700 to 720 end at 360 degrees, while those from 0
    // to 20 start at 0.
    if (shapes.back().kind == Shape::Kind::sector && shapes.back().to == band.from &&
        shapes.back().r2 == band.r2) {
      shapes.back().to = band.to;
    } else {
      add(shapes, band);
    }
  }

  // The two rings, the dead centres and their names.
  for (const float r : {kOuterRing, kInnerRing}) {
    Shape ring;
    ring.kind = Shape::Kind::ring;
    ring.x1 = kDiagramCentreX;
    ring.y1 = kDiagramCentreY;
    ring.r1 = r;
    add(shapes, ring);
  }
  // The dead-centre marks cross both rings and stand out 6 units beyond each.
  line(shapes, kDiagramCentreX, kDiagramCentreY - kOuterRing - 6, kDiagramCentreX,
       kDiagramCentreY - kInnerRing + 6, 1);
  line(shapes, kDiagramCentreX, kDiagramCentreY + kInnerRing - 6, kDiagramCentreX,
       kDiagramCentreY + kOuterRing + 6, 1);
  text(shapes, kDiagramCentreX, kDiagramCentreY - kInnerRing + 22, "TDC");
  text(shapes, kDiagramCentreX, kDiagramCentreY + kInnerRing - 16, "BDC");

  // The open arcs: the intake's outside each ring, the exhaust's inside.
  begin(shapes, "data-valve=\"intake\"");
  // Each piece lies within one turn, so the ring of its start is right for all of it. The end is
  // start plus length, which keeps a piece ending at 360 from turning into 0.
  for (const Span& piece : turnPieces(s.intakeOpen, s.intakeClose)) {
    arc(shapes, ringOf(piece.from) + kValveOffset, turnDegrees(piece.from),
        turnDegrees(piece.from) + (piece.to - piece.from), kArcWidth);
  }
  end(shapes);
  begin(shapes, "data-valve=\"exhaust\"");
  for (const Span& piece : turnPieces(s.exhaustOpen, s.exhaustClose)) {
    arc(shapes, ringOf(piece.from) - kValveOffset, turnDegrees(piece.from),
        turnDegrees(piece.from) + (piece.to - piece.from), kArcWidth);
  }
  end(shapes);

  // Each event: a tick across its ring and its tag outside the rings; tags that would meet
  // are moved out one above the other.
  std::vector<std::pair<float, float>> placed;  // tag degrees and radius
  for (const Event& e : events) {
    // 720 must not be wrapped to 0 here, or an exhaust closing at 720 would be marked on the outer
    // ring, at the start of the cycle.
    const float a = static_cast<float>(e.angle >= 720 ? 720 : wrap720(e.angle));
    // 720 ends the second turn, at the inner ring's top.
    const bool second = a >= 360;
    const float r = second ? kInnerRing : kOuterRing;
    const float degrees = second ? a - 360 : a;
    float tagRadius = kTagRadius;
    // Passes repeat until one moves nothing, since a tag moved outwards may meet one already
    // checked. With events 0, 180, 540, 720 and 360 the first tag at the top stands at radius 166,
    // EC moves to 179, and IGN meets both in turn and ends at 192. Tags only move outwards past a
    // finite number of others, so the loop ends.
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [d, tr] : placed) {
        float apart = std::fabs(d - degrees);
        // The shorter way round the circle: 0 and 360 degrees are 0 apart, not 360.
        apart = std::min(apart, 360 - apart);
        // Tags count as meeting when they are under 14 degrees apart at the same radius; the
        // tolerance of 1 is for comparing floats.
        if (apart < 14 && std::fabs(tr - tagRadius) < 1) {
          tagRadius += kTagStep;
          moved = true;
        }
      }
    }
    placed.emplace_back(degrees, tagRadius);
    begin(shapes, std::string("data-event=\"") + e.name + "\" data-angle=\"" +
                      std::to_string(e.angle) + "\"");
    // The spark's tick is shorter and thicker than the valves', which tells it apart where they
    // share an angle.
    const float tick = std::string_view(e.name) == "spark" ? 9.0f : 12.0f;
    line(shapes, pointX(r - tick, degrees), pointY(r - tick, degrees), pointX(r + tick, degrees),
         pointY(r + tick, degrees), std::string_view(e.name) == "spark" ? 3.0f : 2.0f);
    // The text's y is its baseline, so 4 units down brings the letters about level with the point.
    text(shapes, pointX(tagRadius, degrees), pointY(tagRadius, degrees) + 4, e.tag);
    end(shapes);
  }

  // The hand at the crank angle of the last step drawn; the page turns it at every step.
  const float crank = static_cast<float>(s.crank);
  // 720 is taken as 360, the same place on the same ring, and so gives a rotation of 0. The hand's
  // length below follows the same rule.
  const float handDegrees = turnDegrees(crank >= 720 ? 360 : crank);
  begin(shapes, "id=\"timing-hand\" data-crank=\"" + std::to_string(s.crank) +
                    "\" transform=\"rotate(" + number(handDegrees) + " " +
                    std::to_string(kDiagramCentreX) + " " + std::to_string(kDiagramCentreY) +
                    ")\"");
  {
    // Drawn pointing up; turned as a whole.
    const float tip = ringOf(crank >= 720 ? 360 : crank);
    // The hand reaches the ring of the current turn, so its length tells the two turns apart where
    // the angle is the same.
    line(shapes, kDiagramCentreX, kDiagramCentreY, kDiagramCentreX, kDiagramCentreY - tip, 3);
    Shape hub;
    hub.kind = Shape::Kind::ring;
    hub.x1 = kDiagramCentreX;
    hub.y1 = kDiagramCentreY;
    hub.r1 = 3;
    hub.width = 4;
    add(shapes, hub);
  }
  end(shapes);

  // The strip: the strokes, the open bars, the spark, the cursor.
  const char* strokes[] = {"INTAKE", "COMPRESSION", "EXPANSION", "EXHAUST"};
  for (int i = 0; i < 4; ++i) {
    rect(shapes, stripX(static_cast<float>(i * 180)), kStrokeTop, 180 * kStripScale, 18, 1);
    text(shapes, stripX(static_cast<float>(i * 180 + 90)), kStrokeTop + 13, strokes[i]);
  }
  text(shapes, kStripX - 6, kIntakeBarTop + 8, "IN", 'e');
  text(shapes, kStripX - 6, kExhaustBarTop + 8, "EX", 'e');
  text(shapes, kStripX - 6, kSparkRowTop + 8, "IGN", 'e');
  rect(shapes, kStripX, kIntakeBarTop, kStripWidth, kBarHeight, 1);
  rect(shapes, kStripX, kExhaustBarTop, kStripWidth, kBarHeight, 1);
  // The strip needs the cut at 720, where a bar goes on from the left end. The cut at 360 only
  // makes two rectangles that meet edge to edge.
  for (const Span& piece : turnPieces(s.intakeOpen, s.intakeClose)) {
    rect(shapes, stripX(piece.from), kIntakeBarTop, (piece.to - piece.from) * kStripScale,
         kBarHeight, 0);
  }
  for (const Span& piece : turnPieces(s.exhaustOpen, s.exhaustClose)) {
    rect(shapes, stripX(piece.from), kExhaustBarTop, (piece.to - piece.from) * kStripScale,
         kBarHeight, 0);
  }
  line(shapes, stripX(static_cast<float>(s.spark)), kSparkRowTop,
       stripX(static_cast<float>(s.spark)), kSparkRowTop + kBarHeight, 3);
  for (int a = 0; a <= 720; a += 180) {
    line(shapes, stripX(static_cast<float>(a)), kSparkRowTop + kBarHeight + 2,
         stripX(static_cast<float>(a)), kSparkRowTop + kBarHeight + 6, 1);
    text(shapes, stripX(static_cast<float>(a)), kSparkRowTop + kBarHeight + 17, std::to_string(a));
  }
  // The cursor is drawn at crank 0 and shifted as a group, so the shift is the crank's distance
  // along the strip without kStripX.
  begin(shapes,
        "id=\"timing-cursor\" transform=\"translate(" + number(crank * kStripScale) + " 0)\"");
  line(shapes, kStripX, kStrokeTop - 4, kStripX, kSparkRowTop + kBarHeight + 2, 2);
  end(shapes);

  // The readout.
  // The readout, which the page rewrites at every step in the same words.
  begin(shapes, "id=\"timing-crank\"");
  // Before the first step the crank is 0, which would read as the intake stroke, so the name is
  // left blank until a step has been drawn.
  text(shapes, 6, kReadoutTop,
       "CRANK " + std::to_string(s.crank) + "  " + upper(s.stepDrawn ? strokeAt(s.crank) : ""),
       's');
  end(shapes);
  begin(shapes, "id=\"timing-open\"");
  text(shapes, 6, kReadoutTop + 14, "OPEN: " + openValves(s), 's');
  end(shapes);
  begin(shapes, "id=\"timing-spark\"");
  text(shapes, 6, kReadoutTop + 28, "SPARK " + timingText("spark", s.spark), 's');
  end(shapes);
  text(shapes, 6, kReadoutTop + 48,
       "IO " + timingText("io", s.intakeOpen) + "   IC " + timingText("ic", s.intakeClose), 's');
  text(shapes, 6, kReadoutTop + 62,
       "EO " + timingText("eo", s.exhaustOpen) + "   EC " + timingText("ec", s.exhaustClose), 's');
  // Sampled in the same slices as the shaded band, so the figure and the shading agree.
  text(shapes, 6, kReadoutTop + 76, "OVERLAP " + std::to_string(overlapDegrees(s)) + " DEG", 's');
  return shapes;
}

// Works through the source one character at a time, so an ampersand it has written is not escaped
// again. The apostrophe is left alone, which suits attributes in double quotes only.
std::string escapeXml(std::string_view s) {
  std::string t;
  for (const char c : s) {
    switch (c) {
      case '&':
        t += "&amp;";
        break;
      case '<':
        t += "&lt;";
        break;
      case '>':
        t += "&gt;";
        break;
      case '"':
        t += "&quot;";
        break;
      default:
        t += c;
    }
  }
  return t;
}

// An SVG arc whose two ends coincide draws nothing, so a full turn is written as two half circles.
std::string arcPath(float r, float from, float to) {
  if (to - from >= 360) {
    return "M " + number(pointX(r, 0)) + " " + number(pointY(r, 0)) + " A " + number(r) + " " +
           number(r) + " 0 1 1 " + number(pointX(r, 180)) + " " + number(pointY(r, 180)) + " A " +
           number(r) + " " + number(r) + " 0 1 1 " + number(pointX(r, 0)) + " " +
           number(pointY(r, 0));
  }
  // Two arcs of one radius join the same ends in the clockwise direction, and this flag picks the
  // longer: 0 to 190 degrees needs 1, 340 to 360 needs 0. The 1 after it means clockwise on
  // screen.
  const int large = to - from > 180 ? 1 : 0;
  return "M " + number(pointX(r, from)) + " " + number(pointY(r, from)) + " A " + number(r) + " " +
         number(r) + " 0 " + std::to_string(large) + " 1 " + number(pointX(r, to)) + " " +
         number(pointY(r, to));
}

// ---- Pixels ---------------------------------------------------------------------------------

class Canvas {
 public:
  Canvas(int width, int height, float scale) : scale_(scale) {
    bitmap_.width = width;
    bitmap_.height = height;
    // One bit a pixel, each row padded to whole bytes: a width of 9 takes 2 bytes a row. All start
    // at 0, which is black.
    bitmap_.rows.assign(static_cast<std::size_t>((width + 7) / 8) * height, 0);
  }
  void set(int x, int y) {
    // Pixels off the bitmap are dropped, so text may run over the edge without being clipped by
    // the caller.
    if (x < 0 || y < 0 || x >= bitmap_.width || y >= bitmap_.height) return;
    // The leftmost pixel is the byte's highest bit: x = 10 sets 0x20 in byte 1. Bits are only ever
    // added, so drawing cannot erase what is there, and the order of shapes does not change the
    // result.
    bitmap_.rows[static_cast<std::size_t>(y) * ((bitmap_.width + 7) / 8) + x / 8] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  // Every pixel whose centre, in units, passes `inside`, within the units' box.
  template <typename Inside>
  void fill(float left, float top, float right, float bottom, bool hatched, Inside inside) {
    // The box only limits which pixels are tried; `inside` decides. It is clamped to the bitmap so
    // that no time goes on pixels that set would drop.
    const int x0 = std::max(0, static_cast<int>(std::floor(left * scale_)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top * scale_)));
    const int x1 = std::min(bitmap_.width - 1, static_cast<int>(std::ceil(right * scale_)));
    const int y1 = std::min(bitmap_.height - 1, static_cast<int>(std::ceil(bottom * scale_)));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        // The pattern is fixed to the bitmap, not to the shape, so hatched shapes that touch line
        // up.
        if (hatched && (x + y) % 4 != 0) continue;
        if (inside((static_cast<float>(x) + 0.5f) / scale_,
                   (static_cast<float>(y) + 0.5f) / scale_))
          set(x, y);
      }
    }
  }
  float scale() const { return scale_; }
  // Moves the bitmap out, so the canvas is not to be drawn on afterwards.
  DiagramBitmap take() { return std::move(bitmap_); }
  // Starts from a picture of the same size instead of black.
  void start(const DiagramBitmap& picture) {
    // A picture of another size is ignored, since its rows would not fit this bitmap.
    if (picture.width == bitmap_.width && picture.height == bitmap_.height)
      bitmap_.rows = picture.rows;
  }

 private:
  float scale_;
  DiagramBitmap bitmap_;
};

// Degrees clockwise from the top of the point (x, y) about the diagram's centre, 0-360.
float degreesAt(float x, float y) {
  // The arguments are across first and up second, the reverse of the usual order, which puts 0 at
  // the top and counts clockwise: a point straight to the right gives 90, one to the left -90,
  // lifted to 270.
  float d = std::atan2(x - kDiagramCentreX, kDiagramCentreY - y) * 180.0f / kPi;
  if (d < 0) d += 360.0f;
  return d;
}

bool degreesWithin(float d, float from, float to) {
  if (to - from >= 360) return true;
  // Measures clockwise from the start, so an end at 360 needs no special case: for 340 to 360, a
  // point at 350 is 10 along and inside, one at 5 is 25 along and outside.
  float rel = std::fmod(d - from, 360.0f);
  if (rel < 0) rel += 360.0f;
  return rel <= to - from;
}

void draw(Canvas& canvas, const Shape& s) {
  // At least one pixel wide, however small the scale.
  const float half = std::max(s.width, 1.0f / canvas.scale()) / 2;
  switch (s.kind) {
    case Shape::Kind::ring:
    case Shape::Kind::arc: {
      // The extra unit keeps rounding from cutting off the edge; the test inside sets the true
      // width.
      const float reach = s.r1 + half + 1;
      canvas.fill(
          s.x1 - reach, s.y1 - reach, s.x1 + reach, s.y1 + reach, false, [&](float x, float y) {
            const float d = std::hypot(x - s.x1, y - s.y1);
            if (std::fabs(d - s.r1) > half) return false;
            return s.kind == Shape::Kind::ring || degreesWithin(degreesAt(x, y), s.from, s.to);
          });
      break;
    }
    case Shape::Kind::sector:
      canvas.fill(s.x1 - s.r2, s.y1 - s.r2, s.x1 + s.r2, s.y1 + s.r2, s.hatched,
                  [&](float x, float y) {
                    const float d = std::hypot(x - s.x1, y - s.y1);
                    return d >= s.r1 && d <= s.r2 && degreesWithin(degreesAt(x, y), s.from, s.to);
                  });
      break;
    case Shape::Kind::line: {
      const float left = std::min(s.x1, s.x2) - half - 1;
      const float right = std::max(s.x1, s.x2) + half + 1;
      const float top = std::min(s.y1, s.y2) - half - 1;
      const float bottom = std::max(s.y1, s.y2) + half + 1;
      const float dx = s.x2 - s.x1;
      const float dy = s.y2 - s.y1;
      const float length2 = dx * dx + dy * dy;
      canvas.fill(left, top, right, bottom, false, [&](float x, float y) {
        // How far along the line the nearest point lies, from 0 to 1. Clamping it measures from
        // the ends beyond them, which rounds them off. A line of no length would divide by zero,
        // so it takes its start point and becomes a dot.
        float t = length2 > 0 ? ((x - s.x1) * dx + (y - s.y1) * dy) / length2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy)) <= half;
      });
      break;
    }
    case Shape::Kind::rect:
      if (s.width == 0) {
        canvas.fill(s.x1, s.y1, s.x1 + s.x2, s.y1 + s.y2, s.hatched, [&](float x, float y) {
          return x >= s.x1 && x <= s.x1 + s.x2 && y >= s.y1 && y <= s.y1 + s.y2;
        });
      } else {
        // The outline straddles the edge, half inside and half outside, as an SVG stroke does. A
        // pixel belongs to it when it is near an upright side within the height, or near a level
        // side within the width.
        canvas.fill(s.x1 - half, s.y1 - half, s.x1 + s.x2 + half, s.y1 + s.y2 + half, false,
                    [&](float x, float y) {
                      const bool inX = x >= s.x1 - half && x <= s.x1 + s.x2 + half;
                      const bool inY = y >= s.y1 - half && y <= s.y1 + s.y2 + half;
                      const bool nearX =
                          std::fabs(x - s.x1) <= half || std::fabs(x - (s.x1 + s.x2)) <= half;
                      const bool nearY =
                          std::fabs(y - s.y1) <= half || std::fabs(y - (s.y1 + s.y2)) <= half;
                      return (inY && nearX) || (inX && nearY);
                    });
      }
      break;
    case Shape::Kind::text: {
      // The program's own 8 x 8 font, its baseline at y, at whole multiples of its size.
      const int size = std::max(1, static_cast<int>(canvas.scale()));
      const int width = static_cast<int>(s.text.size()) * 8 * size;
      int x = static_cast<int>(std::lround(s.x1 * canvas.scale()));
      if (s.anchor == 'm') x -= width / 2;
      if (s.anchor == 'e') x -= width;
      // Seven rows of a glyph stand above the baseline and the eighth falls below it.
      const int y = static_cast<int>(std::lround(s.y1 * canvas.scale())) - 7 * size;
      for (std::size_t i = 0; i < s.text.size(); ++i) {
        const Glyph& glyph = glyphOf(s.text[i]);
        for (int row = 0; row < 8; ++row) {
          for (int column = 0; column < 8; ++column) {
            // A glyph row's highest bit is its leftmost column.
            if (((glyph[row] >> (7 - column)) & 1) == 0) continue;
            for (int dy = 0; dy < size; ++dy) {
              for (int dx = 0; dx < size; ++dx) {
                canvas.set(x + static_cast<int>(i) * 8 * size + column * size + dx,
                           y + row * size + dy);
              }
            }
          }
        }
      }
      break;
    }
    case Shape::Kind::groupBegin:
    case Shape::Kind::groupEnd:
      break;
  }
}

// A group's transform, as the SVG applies it: "rotate(D X Y)" or "translate(DX 0)".
struct Transform {
  float rotate = 0;
  float translateX = 0;
};

// Reads the transform back from the group's text, so both outputs follow the same attribute. The 7
// and 10 skip the words up to their bracket, and strtof stops at the space after the number. The
// centre of a rotation is not read, since transformed always turns about the diagram's centre. A
// group with neither word gets 0 for both, which changes nothing.
Transform transformOf(const std::string& attributes) {
  Transform t;
  if (const auto at = attributes.find("rotate("); at != std::string::npos) {
    t.rotate = std::strtof(attributes.c_str() + at + 7, nullptr);
  }
  if (const auto at = attributes.find("translate("); at != std::string::npos) {
    t.translateX = std::strtof(attributes.c_str() + at + 10, nullptr);
  }
  return t;
}

Shape transformed(Shape s, const Transform& t) {
  if (t.translateX != 0) {
    s.x1 += t.translateX;
    // Only a line has a second point here; a rect's x2 is its width.
    if (s.kind == Shape::Kind::line) s.x2 += t.translateX;
  }
  if (t.rotate != 0) {
    // With y growing downwards a positive angle turns clockwise: a point straight up, turned by
    // 90, comes to the right. Both offsets are taken before x is overwritten, because y needs the
    // old one. An arc's angles and a rect's sides are not turned, which is enough for the hand,
    // the one rotated group, made of a line and a ring.
    const auto turn = [&](float& x, float& y) {
      const float c = std::cos(radians(t.rotate));
      const float n = std::sin(radians(t.rotate));
      const float dx = x - kDiagramCentreX;
      const float dy = y - kDiagramCentreY;
      x = kDiagramCentreX + dx * c - dy * n;
      y = kDiagramCentreY + dx * n + dy * c;
    };
    turn(s.x1, s.y1);
    if (s.kind == Shape::Kind::line) turn(s.x2, s.y2);
  }
  return s;
}

}  // namespace

// Counts slices of 10 degrees whose middle finds both valves open. Intake 700 to 190 with exhaust
// 540 to 10 is met at 5, 705 and 715, which gives 30.
int overlapDegrees(const ProgramState& s) {
  int degrees = 0;
  for (int k = 0; k < 72; ++k) {
    const float mid = static_cast<float>(k * 10 + 5);
    if (within(mid, s.intakeOpen, s.intakeClose) && within(mid, s.exhaustOpen, s.exhaustClose))
      degrees += 10;
  }
  return degrees;
}

std::string timingDescription(const ProgramState& s) {
  // The wrap counts forward across the end of the cycle: opening at 700 and closing at 190 is 210
  // degrees.
  const auto open = [](int from, int to) { return std::to_string(wrap720(to - from)); };
  return "Valve timing: the intake opens at " + timingText("io", s.intakeOpen) + " and closes at " +
         timingText("ic", s.intakeClose) + ", open " + open(s.intakeOpen, s.intakeClose) +
         " degrees; the exhaust opens at " + timingText("eo", s.exhaustOpen) + " and closes at " +
         timingText("ec", s.exhaustClose) + ", open " + open(s.exhaustOpen, s.exhaustClose) +
         " degrees; overlap " + std::to_string(overlapDegrees(s)) + " degrees; spark at " +
         timingText("spark", s.spark) + ".";
}

// White fill and stroke are set once on the root and inherited, so each element below only
// switches off what it does not want. The data attributes carry the centre, radii and strip scale,
// so a reader of the SVG need not repeat these constants.
std::string timingDiagramSvg(const ProgramState& state) {
  const Shapes shapes = layOut(state);
  const std::string name = timingDescription(state);
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"timing-diagram\" viewBox=\"0 0 " +
      std::to_string(kDiagramWidth) + " " + std::to_string(kDiagramHeight) +
      "\" role=\"img\" aria-label=\"" + escapeXml(name) + "\" data-centre-x=\"" +
      std::to_string(kDiagramCentreX) + "\" data-centre-y=\"" + std::to_string(kDiagramCentreY) +
      "\" data-outer-ring=\"" + number(kOuterRing) + "\" data-inner-ring=\"" + number(kInnerRing) +
      "\" data-strip-scale=\"" + number(kStripScale) +
      "\" font-family=\"monospace\" font-size=\"11\" fill=\"#fff\" stroke=\"#fff\">\n<title>" +
      escapeXml(name) + "</title>\n<rect width=\"" + std::to_string(kDiagramWidth) +
      "\" height=\"" + std::to_string(kDiagramHeight) + "\" fill=\"#000\" stroke=\"none\"/>\n";
  for (const Shape& s : shapes) {
    const std::string width = " stroke-width=\"" + number(s.width) + "\"";
    switch (s.kind) {
      case Shape::Kind::ring:
        svg += "<circle cx=\"" + number(s.x1) + "\" cy=\"" + number(s.y1) + "\" r=\"" +
               number(s.r1) + "\" fill=\"none\"" + width + "/>\n";
        break;
      case Shape::Kind::arc:
        svg += "<path d=\"" + arcPath(s.r1, s.from, s.to) + "\" fill=\"none\"" + width + "/>\n";
        break;
      case Shape::Kind::sector: {
        // The outline goes clockwise along the outer arc, straight in to the inner radius, back
        // along the inner arc (hence its sweep flag of 0) and closes.
        std::string d = arcPath(s.r2, s.from, s.to);
        d += " L " + number(pointX(s.r1, s.to)) + " " + number(pointY(s.r1, s.to)) + " A " +
             number(s.r1) + " " + number(s.r1) + " 0 " + (s.to - s.from > 180 ? "1" : "0") + " 0 " +
             number(pointX(s.r1, s.from)) + " " + number(pointY(s.r1, s.from)) + " Z";
        svg += "<path data-overlap=\"\" d=\"" + d +
               "\" fill=\"#fff\" fill-opacity=\"0.3\" stroke=\"none\"/>\n";
        break;
      }
      case Shape::Kind::line:
        svg += "<line x1=\"" + number(s.x1) + "\" y1=\"" + number(s.y1) + "\" x2=\"" +
               number(s.x2) + "\" y2=\"" + number(s.y2) + "\"" + width + "/>\n";
        break;
      case Shape::Kind::rect:
        svg += "<rect x=\"" + number(s.x1) + "\" y=\"" + number(s.y1) + "\" width=\"" +
               number(s.x2) + "\" height=\"" + number(s.y2) + "\"" +
               (s.width == 0 ? std::string(" stroke=\"none\"") : " fill=\"none\"" + width) + "/>\n";
        break;
      case Shape::Kind::text:
        svg += "<text x=\"" + number(s.x1) + "\" y=\"" + number(s.y1) + "\" stroke=\"none\"" +
               (s.anchor == 'm'   ? " text-anchor=\"middle\""
                : s.anchor == 'e' ? " text-anchor=\"end\""
                                  : "") +
               ">" + escapeXml(s.text) + "</text>\n";
        break;
      case Shape::Kind::groupBegin:
        svg += "<g " + s.text + ">\n";
        break;
      case Shape::Kind::groupEnd:
        svg += "</g>\n";
        break;
    }
  }
  svg += "</svg>\n";
  return svg;
}

namespace {

// Which shapes a drawing takes: all, or only those that stand still or only those that move
// at every step (the hand, the cursor, the readout).
enum class Layer { all, still, moving };

// These ids must match the groups that layOut writes. A moving group left out of the list would be
// drawn into the kept still picture and stand there until the timing or scale changed.
bool moves(const std::string& attributes) {
  for (const char* id :
       {"timing-hand", "timing-cursor", "timing-crank", "timing-open", "timing-spark"}) {
    if (attributes.find(std::string("id=\"") + id + "\"") != std::string::npos) return true;
  }
  return false;
}

void drawShapes(Canvas& canvas, const Shapes& shapes, Layer layer) {
  // Both stacks begin with an entry for shapes outside any group, so back() is valid from the
  // start, and the size test below never removes it.
  std::vector<Transform> transforms{Transform{}};
  std::vector<bool> moving{false};
  for (const Shape& s : shapes) {
    if (s.kind == Shape::Kind::groupBegin) {
      transforms.push_back(transformOf(s.text));
      // A group inside a moving group moves too. Transforms are not combined in this way: only the
      // innermost group's applies.
      moving.push_back(moving.back() || moves(s.text));
    } else if (s.kind == Shape::Kind::groupEnd) {
      if (transforms.size() > 1) {
        transforms.pop_back();
        moving.pop_back();
      }
    } else if (layer == Layer::all || (layer == Layer::moving) == moving.back()) {
      draw(canvas, transformed(s, transforms.back()));
    }
  }
}

// The same scale always gives the same size, which Canvas::start needs to accept the kept picture.
Canvas canvasAt(float scale) {
  return Canvas(static_cast<int>(std::lround(kDiagramWidth * scale)),
                static_cast<int>(std::lround(kDiagramHeight * scale)), scale);
}

}  // namespace

DiagramBitmap rasteriseDiagram(const ProgramState& state, float scale) {
  Canvas canvas = canvasAt(scale);
  drawShapes(canvas, layOut(state), Layer::all);
  return canvas.take();
}

// Keeps the still shapes as a bitmap, so that a step of the crank costs only the drawing of the
// hand, cursor and readout. The result is a reference to a member, and the next call replaces what
// it shows.
const DiagramBitmap& DiagramRaster::draw(const ProgramState& state, float scale) {
  // The still shapes depend on these five angles and the scale alone. One that came to depend on
  // anything else would need it in this comparison, or it would go stale.
  const std::array<int, 5> timing{state.intakeOpen, state.intakeClose, state.exhaustOpen,
                                  state.exhaustClose, state.spark};
  const Shapes shapes = layOut(state);
  // A width of 0 means that no still picture has been drawn yet.
  if (timing != timing_ || scale != scale_ || still_.width == 0) {
    Canvas canvas = canvasAt(scale);
    drawShapes(canvas, shapes, Layer::still);
    still_ = canvas.take();
    timing_ = timing;
    scale_ = scale;
  }
  // What moves, over a copy of what stands still.
  Canvas canvas = canvasAt(scale);
  // The copy leaves still_ without a hand or cursor. Drawing onto still_ itself would leave every
  // earlier position behind, because a canvas cannot clear pixels.
  canvas.start(still_);
  drawShapes(canvas, shapes, Layer::moving);
  shown_ = canvas.take();
  return shown_;
}

}  // namespace fourstroke
