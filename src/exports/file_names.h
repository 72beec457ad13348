// The rule for the names of the files the hosts write, one for every command that writes (the
// headless script's shot, picture, screen, tones and record, the window's --record).
//
// The extension picks the format, whatever its case: .png, .pbm, .gif, .wav, .svg; any other name
// is a text file. A writer takes only the formats it can write, so a name whose extension means
// another format is refused before anything runs (picture x.gif would put PNG data under a GIF
// name). A name is refused as well when it is empty or only blanks, holds a control character,
// or ends in a '/' (a folder), or when it is an extension with nothing before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fourstroke {

enum class FileFormat : std::uint8_t { text = 1, png = 2, pbm = 4, gif = 8, wav = 16, svg = 32 };

// A set of formats, as the bits of FileFormat.
using FileFormats = std::uint8_t;

constexpr FileFormats operator|(FileFormat a, FileFormat b) {
  return static_cast<FileFormats>(static_cast<FileFormats>(a) | static_cast<FileFormats>(b));
}
constexpr FileFormats formats(FileFormat a) {
  return static_cast<FileFormats>(a);
}

// What each writer takes.
inline constexpr FileFormats kShotFormats = FileFormat::png | FileFormat::pbm;
inline constexpr FileFormats kPictureFormats = formats(FileFormat::png);
inline constexpr FileFormats kScreenFormats = formats(FileFormat::text);
inline constexpr FileFormats kTonesFormats = FileFormat::wav | FileFormat::text;
inline constexpr FileFormats kRecordFormats = formats(FileFormat::gif);
inline constexpr FileFormats kStateFormats = formats(FileFormat::text);
inline constexpr FileFormats kDiagramFormats = FileFormat::svg | FileFormat::png;

namespace detail {

constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `file` ends in `extension` (lower case), whatever the case of its letters.
constexpr bool endsInExtension(std::string_view file, std::string_view extension) {
  if (file.size() < extension.size()) return false;
  const std::string_view end = file.substr(file.size() - extension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (lower(end[i]) != extension[i]) return false;
  }
  return true;
}

}  // namespace detail

// The format `file`'s extension names; text for any other name.
constexpr FileFormat formatOfName(std::string_view file) {
  constexpr struct {
    std::string_view extension;
    FileFormat format;
  } kExtensions[] = {{".png", FileFormat::png},
                     {".pbm", FileFormat::pbm},
                     {".gif", FileFormat::gif},
                     {".wav", FileFormat::wav},
                     {".svg", FileFormat::svg}};
  for (const auto& known : kExtensions) {
    if (detail::endsInExtension(file, known.extension)) return known.format;
  }
  return FileFormat::text;
}

enum class NameProblem : std::uint8_t {
  none,
  empty,             // no name at all
  blank,             // only blanks
  controlCharacter,  // a byte below 32, or 127
  folder,            // ends in '/'
  noName,            // an extension alone: ".png", "out/.gif"
  otherFormat,       // the extension means a format the writer does not write
};

// What is wrong with `file` as the name of a file in one of the `accepted` formats.
constexpr NameProblem nameProblem(std::string_view file, FileFormats accepted) {
  if (file.empty()) return NameProblem::empty;
  if (file.find_first_not_of(" \t") == std::string_view::npos) return NameProblem::blank;
  for (const char c : file) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') return NameProblem::controlCharacter;
  }
  if (file.back() == '/') return NameProblem::folder;
  const FileFormat format = formatOfName(file);
  if ((static_cast<FileFormats>(format) & accepted) == 0) return NameProblem::otherFormat;
  // A name before the extension, in the last part of the path.
  const std::size_t slash = file.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? file : file.substr(slash + 1);
  if (format != FileFormat::text && last.size() <= 4) return NameProblem::noName;
  return NameProblem::none;
}

// The formats as a message says them: "a .png or a .pbm file", "a .wav or a text file".
inline std::string formatsText(FileFormats accepted) {
  constexpr struct {
    FileFormat format;
    const char* text;
  } kNames[] = {{FileFormat::png, ".png"}, {FileFormat::pbm, ".pbm"}, {FileFormat::gif, ".gif"},
                {FileFormat::wav, ".wav"}, {FileFormat::svg, ".svg"}, {FileFormat::text, "text"}};
  std::string text;
  for (const auto& name : kNames) {
    if ((static_cast<FileFormats>(name.format) & accepted) == 0) continue;
    text += text.empty() ? "a " : " or a ";
    text += name.text;
  }
  return text + " file";
}

// The message for a name with `problem`, after the writer's name ("shot", "--record"):
// `quoted` is the name as the message shows it. "" when there is no problem.
inline std::string nameProblemMessage(std::string_view writer, NameProblem problem,
                                      FileFormats accepted, std::string_view quoted) {
  const std::string who(writer);
  switch (problem) {
    case NameProblem::none:
      return {};
    case NameProblem::empty:
      return who + " needs a file name";
    case NameProblem::blank:
      return who + " needs a file name, not only blanks: " + std::string(quoted);
    case NameProblem::controlCharacter:
      return who + ": a file name cannot hold control characters, not " + std::string(quoted);
    case NameProblem::folder:
      return who + " needs a file name, not the folder " + std::string(quoted);
    case NameProblem::noName:
      return who + " needs a name before the extension, not " + std::string(quoted);
    case NameProblem::otherFormat:
      return who + " writes " + formatsText(accepted) + ", not " + std::string(quoted);
  }
  return {};
}

}  // namespace fourstroke
