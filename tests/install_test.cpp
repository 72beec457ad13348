// `cmake --install` of this build into a fresh folder: the program, its desktop-menu entry, the
// icon the entry names (drawn by the program) and the manual page land where a desktop looks.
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

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(Install, PutsTheProgramItsMenuEntryIconAndManualPageInPlace) {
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

  const std::string manual = readFile(prefix / "share/man/man1/fourstroke.1");
  EXPECT_EQ(manual.rfind(".TH FOURSTROKE 1", 0), 0u);
  fs::remove_all(prefix);
}

}  // namespace
