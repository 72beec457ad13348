// The dispatch rules of the function-key events, on a Program with no screen to look at.
#include <gtest/gtest.h>

#include <string>

#include "console/failures.h"
#include "console/key_events.h"
#include "program.h"

namespace fourstroke {
namespace {

// What the handlers did, in order: "1(" when F1's handler starts, "1)" when it returns.
std::string gLog;

void logStart(int n) {
  gLog += std::to_string(n) + "(";
}
void logEnd(int n) {
  gLog += std::to_string(n) + ")";
}

void handlerF1(Program& p) {
  logStart(1);
  checkPoint(p);
  logEnd(1);
}
void handlerF2(Program& p) {
  logStart(2);
  checkPoint(p);
  logEnd(2);
}
// Handlers without a check point of their own.
void plainF1(Program&) {
  gLog += "1";
}
void plainF2(Program&) {
  gLog += "2";
}
// Presses F2 and F1 itself while it runs, then reaches a check point.
void handlerPressing(Program& p) {
  logStart(1);
  pressFunctionKey(p, 2);
  pressFunctionKey(p, 1);
  checkPoint(p);
  logEnd(1);
}
void handlerAbandoning(Program& p) {
  logStart(10);
  abandonToMenu(p);
}
// F2's handler that lets F10 run nested inside it.
void handlerF2WithF10(Program& p) {
  logStart(2);
  pressFunctionKey(p, 10);
  checkPoint(p);
  logEnd(2);
}

class KeyEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    p = std::make_unique<Program>();
  }
  void prepare(int n, Handler handler) {
    setSoftKeyText(*p, n, "");
    enableKey(*p, n);
    bindKey(*p, n, handler);
  }
  std::string drain() {
    for (int i = 0; i < 10; ++i) checkPoint(*p);
    return gLog;
  }
  std::unique_ptr<Program> p;
};

TEST_F(KeyEventsTest, PressesBeforeACheckPointMerge) {
  prepare(1, handlerF1);
  for (int i = 0; i < 3; ++i) pressFunctionKey(*p, 1);
  EXPECT_EQ(drain(), "1(1)");
}

TEST_F(KeyEventsTest, OneHandlerPerCheckPointInPressOrder) {
  prepare(1, plainF1);
  prepare(2, plainF2);
  pressFunctionKey(*p, 2);
  pressFunctionKey(*p, 1);
  checkPoint(*p);
  EXPECT_EQ(gLog, "2");
  EXPECT_EQ(drain(), "21");
}

TEST_F(KeyEventsTest, AReadyKeyRunsNestedAtAHandlersCheckPoint) {
  prepare(1, handlerF1);
  prepare(2, handlerF2);
  pressFunctionKey(*p, 2);
  pressFunctionKey(*p, 1);
  checkPoint(*p);
  EXPECT_EQ(gLog, "2(1(1)2)");
}

TEST_F(KeyEventsTest, OtherKeyRunsNestedOwnKeyRunsAgainAfterReturn) {
  prepare(1, handlerPressing);
  prepare(2, handlerF2);
  pressFunctionKey(*p, 1);
  checkPoint(*p);
  // F2 ran inside F1 at its check point; F1's own press waited for F1 to return.
  EXPECT_EQ(gLog, "1(2(2)1)");
  checkPoint(*p);
  EXPECT_EQ(gLog, "1(2(2)1)1(2(2)1)");
}

TEST_F(KeyEventsTest, HeldKeyIsRecordedAndRunsAfterEnable) {
  prepare(10, handlerF1);
  suspendKey(*p, 10);
  pressFunctionKey(*p, 10);
  checkPoint(*p);
  EXPECT_EQ(gLog, "");
  EXPECT_TRUE(p->keyEvents.keys[9].pending);
  enableKey(*p, 10);
  checkPoint(*p);
  EXPECT_EQ(gLog, "1(1)");
}

TEST_F(KeyEventsTest, SuspendTakesAReadyKeyOutOfTheQueue) {
  prepare(10, handlerF1);
  pressFunctionKey(*p, 10);
  suspendKey(*p, 10);
  EXPECT_EQ(p->keyEvents.queueLength, 0);
  enableKey(*p, 10);
  EXPECT_EQ(drain(), "1(1)");
}

TEST_F(KeyEventsTest, PressBetweenEnableAndBindRunsOnceBound) {
  setSoftKeyText(*p, 1, "");
  enableKey(*p, 1);
  pressFunctionKey(*p, 1);
  checkPoint(*p);
  EXPECT_EQ(gLog, "");
  bindKey(*p, 1, handlerF1);
  EXPECT_EQ(drain(), "1(1)");
}

TEST_F(KeyEventsTest, UntrappedKeyTypesItsKeyText) {
  pressFunctionKey(*p, 3);
  ASSERT_EQ(p->console.keyboard.count, 1);
  EXPECT_EQ(pollKey(*p), std::string("\0=", 2));
}

TEST_F(KeyEventsTest, AbandonReleasesEveryKeyOnTheWay) {
  prepare(2, handlerF2WithF10);
  prepare(10, handlerAbandoning);
  pressFunctionKey(*p, 2);
  EXPECT_THROW(checkPoint(*p), AbandonToMenu);
  EXPECT_EQ(gLog, "2(10(");
  for (const KeyEvent& key : p->keyEvents.keys) EXPECT_FALSE(key.held);
  // Both keys work again afterwards.
  gLog.clear();
  pressFunctionKey(*p, 2);
  bindKey(*p, 10, handlerF1);
  EXPECT_EQ(drain(), "2(1(1)2)");
}

TEST_F(KeyEventsTest, PressDuringAbandonedHandlerRunsAfterwards) {
  prepare(1, handlerF1);
  prepare(10, handlerAbandoning);
  suspendKey(*p, 1);
  pressFunctionKey(*p, 1);
  pressFunctionKey(*p, 10);
  EXPECT_THROW(checkPoint(*p), AbandonToMenu);
  enableKey(*p, 1);
  gLog.clear();
  EXPECT_EQ(drain(), "1(1)");
}

TEST_F(KeyEventsTest, SoftKeyTextNeedsAKeyNumber) {
  for (int n : {0, 11, -1}) {
    EXPECT_THROW(setSoftKeyText(*p, n, ""), FatalFailure) << n;
  }
}

}  // namespace
}  // namespace fourstroke
