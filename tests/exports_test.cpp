// The files for lessons, read back: the GIF a record makes (its frames are the window's, its
// delays add up, its last frame is the screen), the WAV of the clicks, the 4:3 picture, and
// what the rest of a script writes after the program has ended.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/single.h"
#include "console/view.h"
#include "exports/exports.h"
#include "file_readers.h"
#include "headless_run.h"
#include "hosts/headless/headless_host.h"
#include "program.h"
#include "run_program.h"
#include "test_support.h"

namespace fourstroke::testing {
namespace {

// The 4/4/8 engine at the default speed, started at 140 ms, then left running until 1160 ms.
// A step lasts 10 ms + 501 passes of 80 us; one cycle is 73 steps.
constexpr const char* kEngine = "type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype <Space>\nwait 1s\n";
constexpr Micros kRecordStart = 1'160'000;
constexpr Micros kStepUs = 10'000 + 501 * 80;
constexpr Micros kCycleUs = 73 * kStepUs;

// A script duration of exactly `us` microseconds.
std::string durationText(Micros us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lldms", static_cast<long long>(us / 1000),
                static_cast<long long>(us % 1000));
  return text;
}

// Screen x of a point of the spark flash's circle clear of the block and the piston.
constexpr int kFlashX = 308;

TEST(Record, MakesALoopingTwoColourGifOfTheWindowsFramesAddingUpToItsDuration) {
  TempDir dir;
  const std::string script = std::string(kEngine) + "record " + dir.path("cycle.gif") + " " +
                             durationText(kCycleUs) + "\nshot " + dir.path("end.png") + "\n";
  // The window's frames over the same run, as a viewer is shown them.
  ViewingHost window(std::get<Script>(parseScript(script)), false);
  {
    Program program;
    program.host = &window;
    ASSERT_EQ(runProgram(program), 0);
  }
  const HeadlessRun run = runHeadless(script, true);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.notes(), "");

  const GifFile gif = readGif(dir.path("cycle.gif"));
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 480);
  EXPECT_EQ(gif.colours, 4);  // black, white, the transparent index and one unused
  EXPECT_TRUE(gif.loops);
  EXPECT_LT(std::filesystem::file_size(dir.path("cycle.gif")), 300'000u);

  // The frame on show at the start, every frame presented during the record, and the screen at
  // its end.
  std::vector<ViewingHost::Shown> expected;
  for (const auto& shown : window.shown) {
    if (shown.at <= kRecordStart) {
      expected.assign(1, {0, shown.frame});
    } else if (shown.at <= kRecordStart + kCycleUs) {
      expected.push_back({shown.at - kRecordStart, shown.frame});
    }
  }
  const PngFile end = readPng(dir.path("end.png"));
  ASSERT_EQ(end.error, "");
  const Picture endPicture = viewPicture(end.picture);
  const bool endDiffers = viewPicture(expected.back().frame) != endPicture;
  // One frame a step.
  EXPECT_EQ(expected.size(), 74u);
  ASSERT_EQ(gif.frames.size(), expected.size() + (endDiffers ? 1 : 0));
  Micros shownFor = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gif.frames[i], viewPicture(expected[i].frame))
        << firstDifference(gif.frames[i], viewPicture(expected[i].frame));
    // Each delay is the frame's time on show, to within a centisecond.
    const Micros until = i + 1 < expected.size() ? expected[i + 1].at : kCycleUs;
    if (i + 1 < expected.size()) {
      EXPECT_NEAR(gif.delaysCs[i] * 1e4, static_cast<double>(until - expected[i].at), 10'000);
    }
    shownFor += until - expected[i].at;
  }
  EXPECT_EQ(shownFor, kCycleUs);
  EXPECT_EQ(gif.frames.back(), endPicture) << firstDifference(gif.frames.back(), endPicture);
  EXPECT_NEAR(static_cast<double>(gif.totalDelayCs()) * 1e4, static_cast<double>(kCycleUs), 10'000);

  // The spark flash is in one frame of the cycle.
  const int flashY = firstViewRowOf(roundToInt(run.program->layout.sparkY));
  int framesWithFlash = 0;
  for (const Picture& frame : gif.frames) {
    framesWithFlash += frame.pixels[static_cast<std::size_t>(flashY * 640 + kFlashX)];
  }
  EXPECT_EQ(framesWithFlash, 1);
}

TEST(Record, TheDelaysAddUpWithinTenMillisecondsForAnyDuration) {
  TempDir dir;
  std::string script = kEngine;
  // From the shortest a record may be, one centisecond, on.
  const Micros durations[] = {10'000, 14'999, 15'000, 16'667, 333'333, 1'234'567};
  for (std::size_t i = 0; i < std::size(durations); ++i) {
    script +=
        "record " + dir.path(std::to_string(i) + ".gif") + " " + durationText(durations[i]) + "\n";
  }
  const HeadlessRun run = runHeadless(script, true);
  ASSERT_EQ(run.status, 0);
  for (std::size_t i = 0; i < std::size(durations); ++i) {
    SCOPED_TRACE(durations[i]);
    const GifFile gif = readGif(dir.path(std::to_string(i) + ".gif"));
    ASSERT_EQ(gif.error, "");
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_NEAR(static_cast<double>(gif.totalDelayCs()) * 1e4, static_cast<double>(durations[i]),
                10'000);
    EXPECT_GE(*std::min_element(gif.delaysCs.begin(), gif.delaysCs.end()), 1);
  }
}

// At the fastest speed a step lasts 10.08 ms, less than a frame period: a frame that falls due
// within a step's sleep waits for the next step, so that the window wakes once a step, and the
// recording has a frame every other step, each two centiseconds.
TEST(Record, AtTheFastestSpeedHasAFrameEveryOtherStep) {
  TempDir dir;
  std::string script = "type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype <Space>\n";
  for (int i = 0; i < 6; ++i) script += "type <F2>\nwait 200ms\n";
  script += "record " + dir.path("fast.gif") + " 1s\n";
  const HeadlessRun run = runHeadless(script, true);
  ASSERT_EQ(run.status, 0);
  const GifFile gif = readGif(dir.path("fast.gif"));
  ASSERT_EQ(gif.error, "");
  ASSERT_GE(gif.delaysCs.size(), 49u);
  EXPECT_LE(gif.delaysCs.size(), 51u);
  // The first and the last may be cut by the recording's start and end.
  for (std::size_t i = 1; i + 1 < gif.delaysCs.size(); ++i) {
    EXPECT_TRUE(gif.delaysCs[i] == 2 || gif.delaysCs[i] == 3) << i << ": " << gif.delaysCs[i];
  }
  EXPECT_EQ(gif.totalDelayCs(), 100);
}

// The recorder on its own: frames at given times, the delays it gives them.
TEST(GifRecorder, RoundsTheFramesTimesAndKeepsEveryFrameThatIsSeen) {
  const auto frameWith = [](int x) {
    ScreenBits bits{};
    bits[static_cast<std::size_t>(x / 8)] = static_cast<std::uint8_t>(0x80 >> (x % 8));
    return bits;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int, Micros>> frames;  // the lit pixel of each, and its time
    Micros end;
    std::vector<int> pictures;  // the lit pixel of each frame stored
    std::vector<int> delaysCs;
  };
  const Case cases[] = {
      {"60 frames a second: the times are rounded, not the delays",
       {{1, 0}, {2, 16'667}, {3, 33'333}, {4, 50'000}},
       66'667,
       {1, 2, 3, 4},
       {2, 1, 2, 2}},
      {"a frame replaced within half a centisecond is left out",
       {{1, 0}, {2, 3'000}, {3, 50'000}},
       100'000,
       {2, 3},
       {5, 5}},
      {"a frame at the very end gets the last two centiseconds",
       {{1, 0}, {2, 50'000}, {3, 100'000}},
       100'000,
       {1, 2, 3},
       {5, 3, 2}},
      {"or the last one, taking the place of a frame left no time",
       {{1, 0}, {2, 90'000}, {3, 100'000}},
       100'000,
       {1, 3},
       {9, 1}},
      {"a frame that changes nothing lengthens the one on show",
       {{1, 0}, {1, 30'000}, {2, 50'000}},
       80'000,
       {1, 2},
       {5, 3}},
      {"a frame longer than a GIF delay goes on in frames that change nothing",
       {{1, 0}, {2, 10'000}},
       700'010'000,
       {1, 2, 2},
       {1, 65'535, 4'465}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifRecorder recorder;
    ASSERT_EQ(recorder.open(dir.path("r.gif")), "");
    for (const auto& [x, at] : c.frames) recorder.add(frameWith(x), at);
    ASSERT_EQ(recorder.finish(c.end), "");
    const GifFile gif = readGif(dir.path("r.gif"));
    ASSERT_EQ(gif.error, "");
    EXPECT_EQ(gif.delaysCs, c.delaysCs);
    ASSERT_EQ(gif.frames.size(), c.pictures.size());
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      EXPECT_EQ(gif.frames[i], viewPicture(frameWith(c.pictures[i]))) << i;
    }
  }
}

// The recorder's own compression against giflib's reader: frames of every kind of content, as
// whole images and as changed rectangles at every bit offset, come back pixel for pixel. Noise
// fills the code table again and again (a clear code in mid-image), a few far-apart pixels make
// long transparent runs, and a change of every pixel leaves none transparent.
TEST(GifRecorder, KeepsEveryPixelOfFramesOfAnyContent) {
  std::uint32_t seed = 12345;
  const auto noise = [&](int x0, int y0, int width, int height, ScreenBits bits) {
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) {
        seed = seed * 1103515245u + 12345u;
        const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
        auto& byte = bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)];
        byte = static_cast<std::uint8_t>((seed >> 16) & 1 ? byte | mask : byte & ~mask);
      }
    }
    return bits;
  };
  const auto with = [](ScreenBits bits, std::initializer_list<std::pair<int, int>> pixels) {
    for (const auto& [x, y] : pixels) {
      bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] ^=
          static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return bits;
  };
  const auto inverse = [](ScreenBits bits) {
    for (auto& byte : bits) byte = static_cast<std::uint8_t>(~byte);
    return bits;
  };
  const ScreenBits black{};
  const ScreenBits noisy = noise(0, 0, kScreenWidth, kScreenHeight, black);
  struct Case {
    const char* what;
    std::vector<ScreenBits> frames;
  };
  const Case cases[] = {
      {"noise over the whole screen, then its inverse", {noisy, inverse(noisy), noisy}},
      {"a pixel at each corner of a black screen, then gone",
       {black, with(black, {{0, 0}, {639, 0}, {0, 199}, {639, 199}}), black}},
      {"noise in boxes at every bit offset and of every width",
       {black, noise(1, 3, 7, 5, black), noise(13, 40, 201, 66, black),
        noise(600, 150, 40, 50, black), noise(7, 0, 633, 200, black), noise(8, 199, 1, 1, black)}},
      {"one pixel at a time into noise",
       {noisy, with(noisy, {{320, 100}}), with(noisy, {{320, 100}, {321, 100}}),
        with(noisy, {{320, 100}, {321, 100}, {5, 7}})}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifRecorder recorder;
    ASSERT_EQ(recorder.open(dir.path("r.gif")), "");
    Micros at = 0;
    for (const ScreenBits& frame : c.frames) {
      recorder.add(frame, at);
      at += 1'000'000;
    }
    ASSERT_EQ(recorder.finish(at), "");
    const GifFile gif = readGif(dir.path("r.gif"));
    ASSERT_EQ(gif.error, "");
    ASSERT_EQ(gif.frames.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(gif.frames[i], viewPicture(c.frames[i]))
          << i << ": " << firstDifference(gif.frames[i], viewPicture(c.frames[i]));
    }
  }
}

struct Rights {
  uid_t owner;
  gid_t group;
  mode_t mode;  // the permission bits with set-uid, set-gid and sticky
  bool operator==(const Rights&) const = default;
};

Rights rightsOf(const std::string& file) {
  struct stat status {};
  stat(file.c_str(), &status);
  return {status.st_uid, status.st_gid, static_cast<mode_t>(status.st_mode & 07777)};
}

std::ostream& operator<<(std::ostream& out, const Rights& rights) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(rights.mode));
  return out << rights.owner << ":" << rights.group << " " << mode;
}

// Writes `file` anew as `uid` and `gid` (with `groups` beside), umask 022, in a child; whether
// it was written.
bool writeAs(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::string& file) {
  const pid_t child = fork();
  if (child == 0) {
    umask(022);
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      _exit(3);
    _exit(writeFileBytes(file, "new").empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Replacing a file of one's own: the permission bits stay, set-uid, set-gid and sticky never.
TEST(OutputFile, AReplacedFileKeepsItsBitsButNeverSetUidSetGidOrSticky) {
  TempDir dir;
  const std::string name = dir.path("f.png");
  for (const mode_t mode : {04755, 02750, 01777, 06711, 0600}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(writeFileBytes(name, "old"), "");
    chmod(name.c_str(), mode);
    const Rights before = rightsOf(name);
    ASSERT_EQ(writeFileBytes(name, "new"), "");
    EXPECT_EQ(readFileBytes(name), "new");
    EXPECT_EQ(rightsOf(name), (Rights{before.owner, before.group, mode & 0777}));
  }
}

// As root (as CI runs): the owner and group of the file replaced stay where the writer may set
// them; where the group cannot stay, the new file is the writer's own with its umask's bits.
TEST(OutputFile, AReplacedFileKeepsItsOwnerAndGroupWhereTheWriterMaySetThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
  const passwd* nobody = getpwnam("nobody");
  const group* nogroup = getgrnam("nogroup");
  if (nobody == nullptr || nogroup == nullptr) GTEST_SKIP() << "no user nobody, group nogroup";
  const uid_t user = nobody->pw_uid;
  const gid_t userGroup = nogroup->gr_gid;
  constexpr gid_t kShared = 4242;  // a group that the writer belongs to beside its own
  const struct {
    const char* what;
    Rights old;
    bool asUser;  // written by nobody (with kShared beside), else by root
    Rights expected;
  } cases[] = {
      {"root replaces another user's set-uid file",
       {user, userGroup, 04755},
       false,
       {user, userGroup, 0755}},
      {"root replaces a set-gid file", {0, kShared, 02775}, false, {0, kShared, 0775}},
      {"a user replaces root's file in a group of the user's",
       {0, kShared, 0664},
       true,
       {user, kShared, 0664}},
      {"a user replaces root's file in root's group", {0, 0, 0666}, true, {user, userGroup, 0644}},
      {"a user replaces its own set-uid file",
       {user, userGroup, 04775},
       true,
       {user, userGroup, 0775}},
  };
  TempDir dir;
  chmod(dir.path("").c_str(), 0777);
  const std::string name = dir.path("u.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(writeFileBytes(name, "old"), "");
    ASSERT_EQ(chown(name.c_str(), c.old.owner, c.old.group), 0);
    ASSERT_EQ(chmod(name.c_str(), c.old.mode), 0);
    ASSERT_EQ(rightsOf(name), c.old);
    if (c.asUser) {
      ASSERT_TRUE(writeAs(user, userGroup, {userGroup, kShared}, name));
    } else {
      ASSERT_EQ(writeFileBytes(name, "new"), "");
    }
    EXPECT_EQ(readFileBytes(name), "new");
    EXPECT_EQ(rightsOf(name), c.expected);
  }
}

// A file is whole or not there: until commit the name keeps what it held (or nothing), and a
// file given up, or a recording never finished, leaves no trace beside it.
TEST(OutputFile, TheNameHoldsTheOldFileUntilTheNewOneIsWhole) {
  TempDir dir;
  const std::string name = dir.path("f.txt");
  const auto namesBeside = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(writeFileBytes(name, "old"), "");
  std::filesystem::permissions(name, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  {
    OutputFile file;
    ASSERT_EQ(file.open(name), "");
    file.write(std::string(100'000, 'n'));  // more than is buffered: some of it is on the disk
    EXPECT_EQ(readFileBytes(name), "old");
    EXPECT_EQ(namesBeside().size(), 2u);  // the temporary file beside it
  }
  EXPECT_EQ(readFileBytes(name), "old");
  EXPECT_EQ(namesBeside(), std::vector<std::string>{"f.txt"});
  {
    OutputFile file;
    ASSERT_EQ(file.open(name), "");
    file.write("new");
    EXPECT_EQ(file.commit(), "");
  }
  EXPECT_EQ(readFileBytes(name), "new");
  EXPECT_EQ(namesBeside(), std::vector<std::string>{"f.txt"});
  // The file replaced keeps its mode.
  EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  {
    GifRecorder recorder;
    ASSERT_EQ(recorder.open(name), "");
    recorder.add(ScreenBits{}, 0);
  }
  EXPECT_EQ(readFileBytes(name), "new");
  EXPECT_EQ(namesBeside(), std::vector<std::string>{"f.txt"});
  // A name in a folder that is not there, or that is a folder: nothing is made.
  EXPECT_EQ(writeFileBytes(dir.path("none/f.txt"), "x"), "No such file or directory");
  EXPECT_EQ(writeFileBytes(dir.path(""), "x"), "Is a directory");
  EXPECT_EQ(namesBeside(), std::vector<std::string>{"f.txt"});
}

TEST(Picture, IsTheShotAtFourToThreeThroughTheRowMapping) {
  TempDir dir;
  const HeadlessRun run =
      runHeadless(std::string(kEngine) + "shot " + dir.path("s.png") + "\npicture " +
                      dir.path("p.png") + "\nshot " + dir.path("s.pbm") + "\n",
                  true);
  ASSERT_EQ(run.status, 0);
  const PngFile shot = readPng(dir.path("s.png"));
  const PngFile picture = readPng(dir.path("p.png"));
  ASSERT_EQ(shot.error, "");
  ASSERT_EQ(picture.error, "");
  for (const PngFile* png : {&shot, &picture}) {
    EXPECT_EQ(png->bitDepth, 1);
    EXPECT_EQ(png->colourType, 0);  // grey
  }
  EXPECT_EQ(shot.picture.width, 640);
  EXPECT_EQ(shot.picture.height, 200);
  const ScreenBits& bits = run.shot(dir.path("s.png"));
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      ASSERT_EQ(shot.picture.pixels[static_cast<std::size_t>(y * 640 + x)], pixelAt(bits, x, y))
          << x << "," << y;
    }
  }
  EXPECT_EQ(picture.picture, viewPicture(bits))
      << firstDifference(picture.picture, viewPicture(bits));
  // The PBM: a black pixel is a 1 bit.
  EXPECT_EQ(encodePbm(bits).size(), 11u + kScreenBytes);
}

TEST(Tones, AsAWavAreOneClickACycleOfTheSparksLengthAndFrequency) {
  TempDir dir;
  const HeadlessRun run = runHeadless(std::string(kEngine) + "wait " + durationText(2 * kCycleUs) +
                                          "\ntones " + dir.path("t.wav") + "\n",
                                      true);
  ASSERT_EQ(run.status, 0);
  const WavFile wav = readWav(dir.path("t.wav"));
  ASSERT_EQ(wav.error, "");
  EXPECT_EQ(wav.riff, "RIFF");
  EXPECT_EQ(wav.wave, "WAVE");
  EXPECT_EQ(wav.fmt, "fmt ");
  EXPECT_EQ(wav.fmtSize, 16u);
  EXPECT_EQ(wav.format, 1);  // PCM
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.sampleRate, 44'100u);
  EXPECT_EQ(wav.byteRate, 88'200u);
  EXPECT_EQ(wav.blockAlign, 2);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.data, "data");
  EXPECT_EQ(wav.fileSize, 44u + wav.dataSize);
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
  // From time 0 to the end of the script.
  const Micros end = kRecordStart + 2 * kCycleUs;
  EXPECT_NEAR(static_cast<double>(wav.samples.size()), static_cast<double>(end) * 44'100e-6, 1);

  // The clicks: runs of sound between silences.
  struct Click {
    std::size_t first = 0, end = 0;
    std::vector<std::size_t> halfPeriods;  // the lengths of its runs of one sign
  };
  std::vector<Click> clicks;
  for (std::size_t n = 0; n < wav.samples.size(); ++n) {
    if (wav.samples[n] == 0) continue;
    if (clicks.empty() || clicks.back().end != n) {
      clicks.push_back({n, n, {}});
    }
    Click& click = clicks.back();
    if (n == click.first || (wav.samples[n] > 0) != (wav.samples[n - 1] > 0)) {
      click.halfPeriods.push_back(0);
    }
    ++click.halfPeriods.back();
    click.end = n + 1;
  }
  ASSERT_EQ(clicks.size(), 2u);
  ASSERT_EQ(run.tones().size(), 2u);
  // 40 Hz on the PC timer: 1193180 / 29829 Hz, a half period of 551.25 samples; one tick
  // (65536 / 1193180 s) is 2422.3 samples.
  const double halfPeriod = 29'829 * 44'100.0 / 1'193'180 / 2;
  const double tick = 65'536 * 44'100.0 / 1'193'180;
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    SCOPED_TRACE(i);
    const Click& click = clicks[i];
    EXPECT_NEAR(static_cast<double>(click.first),
                static_cast<double>(run.tones()[i].start) * 44'100e-6, 1);
    EXPECT_NEAR(static_cast<double>(click.end - click.first), tick, 1);
    EXPECT_GT(wav.samples[click.first], 0);  // it starts high
    ASSERT_EQ(click.halfPeriods.size(), 5u);
    for (std::size_t h = 0; h + 1 < click.halfPeriods.size(); ++h) {
      EXPECT_NEAR(static_cast<double>(click.halfPeriods[h]), halfPeriod, 1) << h;
    }
  }
  EXPECT_NEAR(static_cast<double>(clicks[1].first - clicks[0].first),
              static_cast<double>(kCycleUs) * 44'100e-6, 1);
}

TEST(Tones, TheLogKeepsItsLimitAndSaysOnceWhenItIsFull) {
  auto parsed = parseScript(std::string(kEngine) + "wait " + durationText(3 * kCycleUs) + "\n");
  KeepingHost host(std::get<Script>(std::move(parsed)), false, 2);
  Program program;
  program.host = &host;
  ASSERT_EQ(runProgram(program), 0);
  ASSERT_EQ(host.tones().size(), 2u);
  const std::string notes = host.notes();
  EXPECT_EQ(notes.rfind("fourstroke: test:5: tones: the log holds 2 tones; the tones from ", 0), 0u)
      << notes;
  EXPECT_EQ(notes.find('\n'), notes.size() - 1) << notes;
}

// After a fatal failure the rest of the script runs against the screen it left.
TEST(AfterTheEnd, TheRestOfTheScriptSeesTheFinalScreenWithTheReport) {
  TempDir dir;
  const std::string script =
      "type 1\ntype 4<Enter>4<Enter>1.5<Enter>\ntype <Space>\n"
      "wait 1s\n"
      "type 2\nwait 5s\nsteps 10\nrecord " +
      dir.path("r.gif") + " 2s\nscreen " + dir.path("s.txt") + "\nshot " + dir.path("s.png") +
      "\npicture " + dir.path("p.png") + "\ntones " + dir.path("t.wav") + "\n";
  const HeadlessRun run = runHeadless(script, true);
  EXPECT_EQ(run.status, 1);
  const std::string& screen = run.screen(dir.path("s.txt"));
  EXPECT_NE(screen.find("Illegal function call at address"), std::string::npos) << screen;
  EXPECT_EQ(run.notes(),
            "fourstroke: test:7: steps: the program has ended\n"
            "fourstroke: test:8: record: the program has ended; '" +
                dir.path("r.gif") + "' holds its final screen\n");
  const Picture final = viewPicture(run.program->console.screen.bits);
  const GifFile gif = readGif(dir.path("r.gif"));
  ASSERT_EQ(gif.error, "");
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0], final);
  EXPECT_EQ(gif.delaysCs, std::vector<int>{200});
  EXPECT_EQ(readPng(dir.path("p.png")).picture, final);
  EXPECT_EQ(run.shot(dir.path("s.png")), run.program->console.screen.bits);
  // Time stopped with the program: the sound ends where it did.
  const WavFile wav = readWav(dir.path("t.wav"));
  EXPECT_NEAR(static_cast<double>(wav.samples.size()),
              static_cast<double>(run.host->now()) * 44'100e-6, 1);
  EXPECT_LT(run.host->now(), 1'200'000);
}

TEST(AfterTheEnd, ARecordInProgressEndsOnTheFinalScreen) {
  TempDir dir;
  // A break while the engine runs ends the program at the next spark, within the recording.
  const HeadlessRun run = runHeadless(
      std::string(kEngine) + "type <Ctrl-Break>\nrecord " + dir.path("r.gif") + " 5s\n", true);
  EXPECT_EQ(run.status, 1);
  const std::string notes = run.notes();
  EXPECT_EQ(notes.rfind("fourstroke: test:6: record: the program ended 0.", 0), 0u) << notes;
  EXPECT_NE(notes.find(" s in; the rest of '" + dir.path("r.gif") + "' holds its final screen\n"),
            std::string::npos)
      << notes;
  const GifFile gif = readGif(dir.path("r.gif"));
  ASSERT_EQ(gif.error, "");
  ASSERT_GT(gif.frames.size(), 2u);
  EXPECT_EQ(gif.totalDelayCs(), 500);
  EXPECT_EQ(gif.frames.back(), viewPicture(run.program->console.screen.bits));
  EXPECT_GT(gif.delaysCs.back(), 300);
  EXPECT_EQ(textRow(run.program->console.screen, 1).find("*Break*"), std::string::npos);
}

}  // namespace
}  // namespace fourstroke::testing
