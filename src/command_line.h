// The command line's options, in the one table that --help prints (usageText) and the manual
// page (data/fourstroke.1.in) describes, entry for entry.
#pragma once

#include <string>
#include <string_view>

namespace fourstroke {

struct CommandLineEntry {
  enum class Kind {
    window,    // an option of the window: fourstroke [option]...
    both,      // also after --headless
    headless,  // the headless host: fourstroke --headless ... ARGUMENT
    info,      // prints and ends: --help, --version
    key,       // not an option: a key of the window, told beside them
  };
  Kind kind;
  std::string_view name;      // "--scale"; a key's name
  std::string_view argument;  // "N", "FILE.gif"; empty for none
  std::string_view help;      // its lines in --help, '\n' between them
};

// In the order --help tells them. An option with two forms of argument has an entry for each.
inline constexpr CommandLineEntry kCommandLine[] = {
    {CommandLineEntry::Kind::window, "--scale", "N",
     "window size: 640x480 times N (1-8, default 2), smaller when\n"
     "that does not fit the display"},
    {CommandLineEntry::Kind::window, "--scale", "fit", "the largest window that fits the display"},
    {CommandLineEntry::Kind::window, "--fullscreen", "", "start in fullscreen (Alt+Enter toggles)"},
    {CommandLineEntry::Kind::window, "--glow", "",
     "pixels that switch off fade out, as on a long-glowing screen"},
    {CommandLineEntry::Kind::window, "--mute", "", "no sound"},
    {CommandLineEntry::Kind::window, "--diagram", "",
     "the valve-timing diagram beside the 4:3 picture, where the window\n"
     "is wider than 4:3 (fullscreen on a 16:9 display)"},
    {CommandLineEntry::Kind::window, "--record", "FILE.gif",
     "record the whole session as an animated GIF (640x480), written\n"
     "when the program ends or the window is closed"},
    {CommandLineEntry::Kind::key, "Print Screen", "",
     "in the window: saves its picture (640x480 PNG) as\n"
     "fourstroke-YYYYMMDD-HHMMSS.png in the pictures folder\n"
     "(xdg-user-dir PICTURES, or ~/Pictures, or the current folder)"},
    {CommandLineEntry::Kind::key, "F11", "",
     "in the window: Step; while the engine is paused (F9) it runs one\n"
     "more step (10 degrees) and pauses again; while it runs, pauses it"},
    {CommandLineEntry::Kind::key, "F12", "",
     "in the window: slow motion, x1, x1/2, x1/4, x1/10 in turn"},
    {CommandLineEntry::Kind::both, "--setup", "SETUP",
     "start with the keys that set up a lesson's engine, as\n"
     "'bore=4&stroke=4&rod=8&io=10&ic=40&eo=40&ec=10&spark=10&speed=8'\n"
     "(or a whole lesson address): the numbers as typed at the prompts;\n"
     "io, ic, eo, ec each valve event in degrees before its dead centre\n"
     "(-90 to 90, negative after it); spark in degrees before top dead\n"
     "centre (-180 to 180); speed the gauge's level, 1 to 11 (default 6).\n"
     "The keys are typed one every 20 ms, each once the program has\n"
     "taken the one before; see docs/teaching.md"},
    {CommandLineEntry::Kind::headless, "--headless", "SCRIPT",
     "run without a display on a virtual clock, driven by the key script\n"
     "SCRIPT (a file, or - for standard input), after the set-up if\n"
     "--setup is given; see docs/headless.md"},
    {CommandLineEntry::Kind::info, "--help", "", "this text"},
    {CommandLineEntry::Kind::info, "--version", "", "the program's version"},
};

// An entry as the help and the manual page name it: "--scale N", "--mute".
inline std::string entryLabel(const CommandLineEntry& entry) {
  std::string label(entry.name);
  if (!entry.argument.empty()) label.append(" ").append(entry.argument);
  return label;
}

// What --help prints: the forms of the command, then every entry of the table.
inline std::string usageText() {
  using Kind = CommandLineEntry::Kind;
  constexpr std::string_view kCommand = "usage: fourstroke";
  constexpr std::size_t kWidth = 80;       // the lines of the forms wrap before it
  constexpr std::size_t kHelpColumn = 18;  // where an entry's help starts

  // fourstroke [--scale N|fit] [--fullscreen] ...: the window's options, the forms of one
  // option's argument joined.
  std::string text(kCommand);
  std::size_t lineLength = text.size();
  for (std::size_t i = 0; i < std::size(kCommandLine); ++i) {
    const CommandLineEntry& entry = kCommandLine[i];
    if (entry.kind != Kind::window && entry.kind != Kind::both) continue;
    if (i > 0 && kCommandLine[i - 1].name == entry.name) continue;  // joined already
    std::string form = "[" + std::string(entry.name);
    for (std::size_t j = i; j < std::size(kCommandLine) && kCommandLine[j].name == entry.name;
         ++j) {
      if (!kCommandLine[j].argument.empty()) {
        form.append(j == i ? " " : "|").append(kCommandLine[j].argument);
      }
    }
    form += "]";
    if (lineLength + 1 + form.size() > kWidth) {
      text += "\n" + std::string(kCommand.size(), ' ');
      lineLength = kCommand.size();
    }
    text += " " + form;
    lineLength += 1 + form.size();
  }
  // fourstroke --headless [--setup SETUP] SCRIPT
  for (const CommandLineEntry& mode : kCommandLine) {
    if (mode.kind != Kind::headless) continue;
    text += "\n" + std::string(kCommand.size() - std::string_view("fourstroke").size(), ' ') +
            "fourstroke " + std::string(mode.name);
    for (const CommandLineEntry& entry : kCommandLine) {
      if (entry.kind == Kind::both) text += " [" + entryLabel(entry) + "]";
    }
    text += " " + std::string(mode.argument);
  }
  text += "\n\nWith no arguments, opens the engine animation in a window.\n";

  for (const CommandLineEntry& entry : kCommandLine) {
    const std::string label = "  " + entryLabel(entry);
    text += label;
    if (label.size() + 1 < kHelpColumn) {
      text += std::string(kHelpColumn - label.size(), ' ');
    } else {
      text += "\n" + std::string(kHelpColumn, ' ');
    }
    for (const char c : entry.help) {
      text += c;
      if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    text += "\n";
  }
  return text;
}

}  // namespace fourstroke
