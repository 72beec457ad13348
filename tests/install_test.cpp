// `cmake --install` of this build into a fresh folder: the program, its desktop-menu entry, the
// icon the entry names (drawn by the program), the manual page and the documentation land where
// a desktop, `man` and a Debian package look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of `key` in a .desktop entry, "" if it has none.
std::string entryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// A gzip file's contents, "" if it cannot be read.
std::string readGzip(const fs::path& file) {
  const std::string command = "gzip -dc '" + file.string() + "' 2>/dev/null";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    if (pclose(pipe) != 0) text.clear();
  }
  return text;
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(Install, PutsTheProgramItsMenuEntryIconManualPageAndDocumentationInPlace) {
  const fs::path prefix =
      fs::temp_directory_path() / ("fourstroke-install-" + std::to_string(getpid()));
  fs::remove_all(prefix);
  const std::string command = std::string("'") + FOURSTROKE_CMAKE + "' --install '" +
                              FOURSTROKE_BUILD_DIR + "' --prefix '" + prefix.string() +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const fs::path program = prefix / "bin/fourstroke";
  EXPECT_TRUE(fs::exists(program));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);

  const std::string entry = readFile(prefix / "share/applications/fourstroke.desktop");
  ASSERT_NE(entry, "");
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_EQ(entryValue(entry, "Type"), "Application");
  EXPECT_EQ(entryValue(entry, "Exec"), "fourstroke");
  EXPECT_EQ(entryValue(entry, "Terminal"), "false");
  EXPECT_NE(entryValue(entry, "Categories").find("Education;"), std::string::npos);

  // The icon the entry names, in the theme's folder of its size.
  const std::string icon =
      readFile(prefix / ("share/icons/hicolor/512x512/apps/" + entryValue(entry, "Icon") + ".png"));
  ASSERT_GE(icon.size(), 24u);
  EXPECT_EQ(icon.substr(1, 3), "PNG");
  EXPECT_EQ(bigEndian(icon, 16), 512u);  // IHDR width
  EXPECT_EQ(bigEndian(icon, 20), 512u);  // and height

  // The manual page compressed, naming this version.
  const std::string manual = readGzip(prefix / "share/man/man1/fourstroke.1.gz");
  EXPECT_EQ(manual.rfind(".TH FOURSTROKE 1 ", 0), 0u);
  EXPECT_NE(manual.substr(0, manual.find('\n')).find("\"fourstroke " FOURSTROKE_VERSION "\""),
            std::string::npos);
  EXPECT_EQ(manual.find('@'), std::string::npos) << "a name left unreplaced";

  // The documentation: the README, the copyright in Debian's machine-readable form, and the
  // changelog, whose newest entry is this version.
  const fs::path doc = prefix / "share/doc/fourstroke";
  EXPECT_EQ(readFile(doc / "README.md").rfind("# fourstroke\n", 0), 0u);
  EXPECT_EQ(readFile(doc / "copyright").rfind("Format: https://www.debian.org/doc/packaging-", 0),
            0u);
  EXPECT_EQ(readGzip(doc / "changelog.gz").rfind("fourstroke (" FOURSTROKE_VERSION ") ", 0), 0u);
  fs::remove_all(prefix);
}

}  // namespace
