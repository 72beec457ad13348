// The browser build's icon (web/icon.png, named by the site's manifest and inlined in the
// one-file page) is the icon the program draws of itself at build time (tools/icon_maker.cpp),
// pixel for pixel: the committed copy has not gone stale.
#include <gtest/gtest.h>

#include <string>

#include "file_readers.h"

namespace {

using fourstroke::testing::firstDifference;
using fourstroke::testing::readPng;

TEST(WebIcon, IsTheIconTheProgramDraws) {
  const auto web = readPng(std::string(FOURSTROKE_SOURCE_DIR) + "/web/icon.png");
  const auto drawn = readPng(std::string(FOURSTROKE_BUILD_DIR) + "/fourstroke.png");
  ASSERT_EQ(web.error, "");
  ASSERT_EQ(drawn.error, "");
  EXPECT_EQ(web.picture.width, 512);
  EXPECT_TRUE(web.picture == drawn.picture) << firstDifference(web.picture, drawn.picture)
                                            << "; copy build-test/fourstroke.png to web/icon.png";
}

}  // namespace
