// The headless script reader: what each line means, what it refuses and how it says so.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hosts/headless/script.h"

namespace fourstroke {
namespace {

using namespace std::string_literals;

// Filled in place by parse and left there, because the views held by `commands` are good only
// while `script` keeps its text. Handing a Parsed on by copy or move could leave views into the
// text of the old one.
struct Parsed {
  std::string error;  // "" when the script parsed
  std::vector<ScriptCommand> commands;
  Script script;  // the commands' views point into it
};

// Parses `text` into `parsed` (kept by the caller: the commands point into its script).
void parse(std::string text, Parsed& parsed) {
  // The result holds either a ScriptError or a Script, so a script that fails to parse yields no
  // commands at all, even for the good lines before the bad one.
  auto result = parseScript(std::move(text));
  if (auto* error = std::get_if<ScriptError>(&result)) {
    parsed.error = error->message;
    return;
  }
  // The script moves into the caller's Parsed before the reader is made. A reader over `result`
  // would hand out views into a local that is gone when parse returns.
  parsed.script = std::get<Script>(std::move(result));
  ScriptReader reader(parsed.script);
  // One ScriptCommand serves as the buffer for the whole loop, so it is copied into the vector
  // before next overwrites it. The loop ends when next returns false.
  for (ScriptCommand command; reader.next(command);) parsed.commands.push_back(command);
}

// The Parsed dies on return, which does no harm here: the message is a string of its own and not a
// view. An empty result means that the script was accepted.
std::string errorOf(std::string text) {
  Parsed parsed;
  parse(std::move(text), parsed);
  return parsed.error;
}

// The keys as text: a text key as its bytes, F1-F10 as {F1}.., Ctrl-Break as {Break}.
std::string keysText(const ScriptKeys& keys) {
  std::string text;
  for (const PcKey key : keys) {
    // Text and extended keys both add their bytes as they are. An extended key starts with a zero
    // byte, as in "\0H" for <Up>, so the result may hold zeros and has to be compared as a
    // std::string, not as a C string.
    switch (key.kind()) {
      case PcKey::Kind::character:
      case PcKey::Kind::extended:
        text += key.text();
        break;
      case PcKey::Kind::functionKey:
        text += "{F" + std::to_string(key.number()) + "}";
        break;
      case PcKey::Kind::ctrlBreak:
        text += "{Break}";
        break;
      case PcKey::Kind::none:
        // An empty key gets a visible mark, so that a stray one makes a comparison fail instead of
        // vanishing from the text.
        text += "{none}";
        break;
    }
  }
  return text;
}

TEST(ScriptReader, TypeDecodesCharactersAndNamedKeysInAnyCase) {
  // `keys` is a std::string so that the expected text can hold zero bytes. Those cases need the s
  // suffix: without it the string would end at its first zero. A doubled '<' stands for one typed
  // '<', so "<<<Enter>" reads as '<' and then the Enter key.
  const struct {
    std::string_view line;
    std::string keys;
  } cases[] = {
      {"type 1", "1"},
      {"type 3<Enter>3<ENTER>6<enter>", "3\r3\r6\r"},
      {"type <Esc><Backspace><Tab><Space><Ctrl-C>", "\x1b\x08\t \x03"},
      {"type <Up><Down><Left><Right>", "\0H\0P\0K\0M"s},
      {"type <Home><End><PgUp><PgDn><Ins><Del>", "\0G\0O\0I\0Q\0R\0S"s},
      {"type <F1><f10><Ctrl-Break>", "{F1}{F10}{Break}"},
      {"type a<<b<<<Enter>", "a<b<\r"},
      {"type > ~", "> ~"},
      // Everything after "type " is typed, a trailing blank too.
      {"type 3<Enter> ", "3\r "},
      {"type  x", " x"},
  };
  // The script lines end in "\r\n" here, which also shows that the carriage return belongs to the
  // line end and is not typed: "type 1\r\n" gives "1", not "1\r".
  for (const auto& c : cases) {
    Parsed parsed;
    parse(std::string(c.line) + "\r\n", parsed);
    // These two checks must stop the test, since commands[0] below does not exist if the line was
    // refused.
    ASSERT_EQ(parsed.error, "") << c.line;
    ASSERT_EQ(parsed.commands.size(), 1u);
    EXPECT_EQ(parsed.commands[0].kind, ScriptCommand::Kind::type);
    EXPECT_EQ(keysText(parsed.commands[0].keys), c.keys) << c.line;
  }
}

TEST(ScriptReader, ReadsEveryCommandWithItsLineNumber) {
  Parsed parsed;
  parse(
      "# a comment\n\n  type 1\nwait 250ms\n\twait 1.5s\nsteps 40\nshot a.png\nshot b.pbm\n"
      "screen s.txt\ntones t.wav\nrecord my cycle.gif 3650ms\npicture p.png\nsteps 0\n"
      "state s.json\ndiagram d.svg\ndiagram d.png\nslow 4\nstep",
      parsed);
  ASSERT_EQ(parsed.error, "");
  using Kind = ScriptCommand::Kind;
  // A field that a command does not use is expected to be 0 or empty, so a value left over from
  // the command before would show. Durations are in microseconds: "1.5s" is 1'500'000. In the
  // record line the last word is the duration and what precedes it is the name, so "my cycle.gif"
  // keeps its blank.
  const struct {
    Kind kind;
    long long line;
    Micros duration;
    long long count;
    std::string_view file;
  } expected[] = {
      {Kind::type, 3, 0, 0, ""},
      {Kind::wait, 4, 250'000, 0, ""},
      {Kind::wait, 5, 1'500'000, 0, ""},
      {Kind::steps, 6, 0, 40, ""},
      {Kind::shot, 7, 0, 0, "a.png"},
      {Kind::shot, 8, 0, 0, "b.pbm"},
      {Kind::screen, 9, 0, 0, "s.txt"},
      {Kind::tones, 10, 0, 0, "t.wav"},
      {Kind::record, 11, 3'650'000, 0, "my cycle.gif"},
      {Kind::picture, 12, 0, 0, "p.png"},
      {Kind::steps, 13, 0, 0, ""},
      {Kind::state, 14, 0, 0, "s.json"},
      {Kind::diagram, 15, 0, 0, "d.svg"},
      {Kind::diagram, 16, 0, 0, "d.png"},
      {Kind::slow, 17, 0, 4, ""},
      {Kind::step, 18, 0, 0, ""},
  };
  // Stops the test on a difference, because the loop indexes both lists with the same i.
  ASSERT_EQ(parsed.commands.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const ScriptCommand& command = parsed.commands[i];
    EXPECT_EQ(command.kind, expected[i].kind);
    EXPECT_EQ(command.line, expected[i].line);
    EXPECT_EQ(command.duration, expected[i].duration);
    EXPECT_EQ(command.count, expected[i].count);
    EXPECT_EQ(command.file, expected[i].file);
  }
}

TEST(ScriptReader, RefusesABadLineWithItsNumber) {
  // `message` is the start of the expected error, long enough to tell the cases apart. The
  // durations around zero differ on purpose: "0.000ms" is zero, while "0.0001ms" is a tenth of a
  // microsecond and must be called too short, not zero.
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {"type 1\njump 3\n", "script line 2: unknown command 'jump' (type, wait"},
      {"type <F11>", "script line 1: unknown key <F11>"},
      {"type <Enter", "script line 1: '<' without '>'"},
      {"type \x01",
       "script line 1: only printable ASCII characters and <Name> keys can be typed, "
       "not '\\x01'"},
      // A character beyond ASCII is quoted whole.
      {"type caf\u00e9",
       "script line 1: only printable ASCII characters and <Name> keys can be typed, "
       "not '\u00e9'"},
      {"type \u20ac1",
       "script line 1: only printable ASCII characters and <Name> keys can be "
       "typed, not '\u20ac'"},
      {"type", "script line 1: type needs the keys"},
      {"wait 2", "script line 1: wait needs a duration such as 250ms or 2s, not '2'"},
      {"wait -1s", "script line 1: wait needs a duration"},
      {"wait nans", "script line 1: wait needs a duration"},
      {"steps many", "script line 1: steps needs a whole number of steps, not 'many'"},
      {"steps -1", "script line 1: steps needs a whole number"},
      {"steps ", "script line 1: steps needs a whole number"},
      {"shot a.jpg", "script line 1: shot writes a .png or a .pbm file, not 'a.jpg'"},
      {"screen", "script line 1: screen needs a file name"},
      {"picture", "script line 1: picture needs a file name"},
      // record: a .gif name and a duration of a centisecond or more.
      {"\nrecord cycle.gif", "script line 2: record needs a file name and a duration"},
      {"record cycle.gif ", "script line 1: record needs a file name and a duration"},
      {"record  2s", "script line 1: record needs a file name and a duration"},
      {"record 2s", "script line 1: record needs a file name and a duration"},
      {"record cycle.gif 0s", "script line 1: record needs a duration above zero, not '0s'"},
      {"record cycle.gif 0.0001ms",
       "script line 1: record lasts at least 10ms, a GIF's shortest frame (one centisecond), "
       "not '0.0001ms'"},
      {"record cycle.gif 9.999ms", "script line 1: record lasts at least 10ms"},
      {"record cycle.gif 0.000ms", "script line 1: record needs a duration above zero"},
      {"record cycle.gif -2s", "script line 1: record needs a duration above zero, not '-2s'"},
      {"record cycle.gif two", "script line 1: record needs a duration such as 250ms or 2s"},
      {"record cycle.png 2s", "script line 1: record writes a .gif file, not 'cycle.png'"},
      {"record .gif 2s", "script line 1: record needs a name before the extension, not '.gif'"},
  };
  for (const auto& c : cases) {
    const std::string error = errorOf(c.script);
    // Compares the beginning alone, since some messages go on with a list or the quoted value. An
    // accepted line gives an empty error and fails here too, because no expected message is empty.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.script;
  }
}

TEST(ScriptReader, WaitsRecordsAndStepsHaveLimits) {
  // Ends with the opening quote. A case adds the value as it was typed and the closing quote.
  const std::string waitLimit = "lasts at most 24 hours of virtual time (86400s), not '";
  // The limits themselves are accepted and the next step above is refused. The last number is 2 to
  // the 63rd, one more than a signed 64-bit integer holds, and must be reported as too many steps,
  // not as something other than a whole number. Infinity is likewise told as too long.
  const struct {
    std::string line;
    std::string message;  // "" when accepted
  } cases[] = {
      {"wait 86400s", ""},
      {"wait 86400000ms", ""},
      {"wait 86400.001s", "script line 1: wait " + waitLimit + "86400.001s'"},
      {"wait 1e15ms", "script line 1: wait " + waitLimit + "1e15ms'"},
      {"wait infs", "script line 1: wait " + waitLimit + "infs'"},
      {"record a.gif 86400s", ""},
      {"record a.gif 86401s", "script line 1: record " + waitLimit + "86401s'"},
      {"steps 1000000000", ""},
      {"steps 1000000001",
       "script line 1: steps asks for at most 1000000000 steps a line, not '1000000001'"},
      {"steps 9223372036854775808",
       "script line 1: steps asks for at most 1000000000 steps a line, not "
       "'9223372036854775808'"},
  };
  // The whole message is compared here, so the value must be quoted exactly as written, "1e15ms"
  // and not a converted number.
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.line), c.message) << c.line;
}

TEST(ScriptReader, RefusesControlCharactersInFileNames) {
  // The s suffix keeps the zero byte in the first name and all that follows it.
  for (const std::string& line : {"screen a\0.txt"s, "shot a\x1b.png"s, "tones \t.txt"s,
                                  "picture a\x7f.png"s, "record a\n"s, "record a\r.gif 2s"s}) {
    const std::string error = errorOf("wait 1s\n" + line + "\n");
    // A newline cannot be part of a name: it ends the line and leaves "record a", which lacks its
    // duration. The error is therefore about the missing parts, not about control characters.
    if (line == "record a\n") {
      EXPECT_EQ(error.rfind("script line 2: record needs", 0), 0u) << error;
      continue;
    }
    // rfind with position 0 looks at the start alone, so this asks whether the message begins with
    // the text.
    EXPECT_EQ(error.rfind("script line 2: ", 0), 0u) << error;
    EXPECT_NE(error.find("a file name cannot hold control characters"), std::string::npos) << error;
  }
  EXPECT_EQ(errorOf("screen a\0.txt"s),
            "script line 1: screen: a file name cannot hold control characters, not "
            "'a\\x00.txt'");
}

// One rule for the names of every command that writes: the extension picks the format in any
// case, a name whose extension means another format is refused before anything runs, and so is
// a name that is not one.
TEST(ScriptReader, FileNamesFollowOneRuleForEveryCommand) {
  // One blank after the command separates it from the name, and further blanks belong to the name.
  // "screen " thus has no name, while "screen  " has the name ' '. In "record   1s" the last blank
  // sets off the duration, which again leaves one blank as the name.
  const struct {
    std::string line;
    std::string message;  // "" when accepted
  } cases[] = {
      // shot: .png or .pbm.
      {"shot a.png", ""},
      {"shot a.PNG", ""},
      {"shot a.Pbm", ""},
      {"shot my shots/a b.png", ""},
      {"shot a.jpg", "shot writes a .png or a .pbm file, not 'a.jpg'"},
      {"shot a.gif", "shot writes a .png or a .pbm file, not 'a.gif'"},
      {"shot .png", "shot needs a name before the extension, not '.png'"},
      {"shot out/.PNG", "shot needs a name before the extension, not 'out/.PNG'"},
      // diagram: .svg or .png; state: text (JSON) under no other format's name.
      {"diagram d.SVG", ""},
      {"diagram d.gif", "diagram writes a .png or a .svg file, not 'd.gif'"},
      {"diagram d", "diagram writes a .png or a .svg file, not 'd'"},
      {"state s.json", ""},
      {"state s.png", "state writes a text file, not 's.png'"},
      // picture: .png alone; a GIF name would take PNG data and could replace a recording.
      {"picture p.png", ""},
      {"picture P.PNG", ""},
      {"picture x.gif", "picture writes a .png file, not 'x.gif'"},
      {"picture x.pbm", "picture writes a .png file, not 'x.pbm'"},
      {"picture x", "picture writes a .png file, not 'x'"},
      // screen: text, under any name that does not mean another format.
      {"screen s.txt", ""},
      {"screen s", ""},
      {"screen .txt", ""},
      {"screen s.png", "screen writes a text file, not 's.png'"},
      {"screen s.WAV", "screen writes a text file, not 's.WAV'"},
      // tones: a .wav sound, or the text log.
      {"tones t.txt", ""},
      {"tones up.WAV", ""},
      {"tones t.gif", "tones writes a .wav or a text file, not 't.gif'"},
      {"tones t.png", "tones writes a .wav or a text file, not 't.png'"},
      // record: .gif.
      {"record r.GIF 1s", ""},
      {"record r.png 1s", "record writes a .gif file, not 'r.png'"},
      {"record r.txt 1s", "record writes a .gif file, not 'r.txt'"},
      // Not a name: nothing, only blanks, a folder.
      {"screen", "screen needs a file name"},
      {"screen ", "screen needs a file name"},
      {"screen  ", "screen needs a file name, not only blanks: ' '"},
      {"tones \t ", "tones needs a file name, not only blanks: '\\x09 '"},
      {"record   1s", "record needs a file name, not only blanks: ' '"},
      {"shot out/", "shot needs a file name, not the folder 'out/'"},
      {"screen out/", "screen needs a file name, not the folder 'out/'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(errorOf(c.line + "\n"), c.message.empty() ? "" : "script line 1: " + c.message);
  }
}

TEST(ScriptReader, PassesOverAByteOrderMarkAtTheStart) {
  Parsed plain;
  parse("type 1\nshot a.png\n", plain);
  Parsed marked;
  parse("\xEF\xBB\xBFtype 1\nshot a.png\n", marked);
  // Stops the test before the commands are indexed if the mark was not passed over.
  ASSERT_EQ(marked.error, "");
  ASSERT_EQ(marked.commands.size(), 2u);
  EXPECT_EQ(keysText(marked.commands[0].keys), "1");
  EXPECT_EQ(marked.commands[0].line, 1);
  // The mark is dropped from the text that is kept, not merely skipped in reading, so both scripts
  // hold the same bytes.
  EXPECT_EQ(marked.script.text(), plain.script.text());
  // Only at the start: elsewhere the mark is a stray character, quoted as its bytes.
  EXPECT_EQ(errorOf("type 1\n\xEF\xBB\xBFtype 1\n").substr(0, 49),
            "script line 2: unknown command '\\xef\\xbb\\xbftype'");
  // A script of nothing but the mark counts as empty, and an empty script is accepted.
  EXPECT_EQ(errorOf("\xEF\xBB\xBF"), "");
}

TEST(ScriptReader, ErrorLinesQuoteShortAndEscaped) {
  // A million bytes, far beyond the 60 characters that a message quotes.
  const std::string huge(1'000'000, 'x');
  // One case is written as two literals because a hexadecimal escape takes in all the hex digits
  // that follow: "\x9bb" would be read as a single escape, not as the byte 0x9b and a 'b'.
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {"\x1b[2J\x1b[31mred", "script line 1: unknown command '\\x1b[2J\\x1b[31mred'"},
      {"wait \xff\xfe",
       "script line 1: wait needs a duration such as 250ms or 2s, not "
       "'\\xff\\xfe'"},
      // UTF-8 stays readable; a C1 control, a broken sequence and invisible formatting (a
      // right-to-left override) do not.
      {"größe", "script line 1: unknown command 'größe'"},
      {"ab\u202Ec", "script line 1: unknown command 'ab\\xe2\\x80\\xaec'"},
      {"a\xc2\x9b"
       "b\xc3",
       "script line 1: unknown command 'a\\xc2\\x9bb\\xc3'"},
      {huge, "script line 1: unknown command '" + std::string(60, 'x') + "...' (1000000 bytes) "},
      {"type <" + huge + ">", "script line 1: unknown key <" + std::string(60, 'x') + "...>"},
  };
  for (const auto& c : cases) {
    const std::string error = errorOf(c.script);
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    // A bound on the whole message, including what follows the compared beginning, so that the
    // size of the script cannot swell it.
    EXPECT_LT(error.size(), 400u);
  }
  // At most 60 characters whatever they are: an escaped byte counts as one.
  std::string sixtyEscaped;
  // Sixty zero bytes appear as 240 characters, four for each, so a limit counted on the escaped
  // text would cut after 15 of them.
  for (int i = 0; i < 60; ++i) sixtyEscaped += "\\x00";
  // The count in brackets is the full length of the quoted text, 100, not the 60 bytes shown.
  EXPECT_EQ(quoteForMessage(std::string(100, '\0')), "'" + sixtyEscaped + "...' (100 bytes)");
}

TEST(ScriptReader, AParsedScriptIsItsTextAlone) {
  // Ten thousand keys and ten thousand commands: the script keeps only its text.
  std::string text = "type " + std::string(10'000, '1') + "\n";
  for (int i = 0; i < 10'000; ++i) text += "steps 0\n";
  // Taken before the move below, after which the content of `text` is unspecified. It comes to
  // 90'006 bytes: 10'006 for the type line and 8 for each "steps 0" line.
  const std::size_t size = text.size();
  Parsed parsed;
  parse(std::move(text), parsed);
  ASSERT_EQ(parsed.error, "");
  // The same size as the input: nothing was added to the text in parsing.
  EXPECT_EQ(parsed.script.text().size(), size);
  // The type line and the ten thousand steps lines. The vector is the test's own, filled by parse
  // from the reader.
  EXPECT_EQ(parsed.commands.size(), 10'001u);
  // The ten thousand keys are one command, and going through its `keys` gives them all back in
  // full.
  EXPECT_EQ(keysText(parsed.commands[0].keys), std::string(10'000, '1'));
}

}  // namespace
}  // namespace fourstroke
