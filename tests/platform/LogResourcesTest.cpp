// The log (stderr, a file, captures for tests) and resources by name.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/ScratchFolder.h"
#include "platform/Engine.h"
#include "support/EngineTestSupport.h"

using namespace wompel;

// Logs write into scratch folders, and the tests compare what a LogCapture heard with what reached
// the file. The file is read while its log is still open, so a line has to be on disk soon after
// the call that wrote it. The resource test looks up texts, prefabs and scenes by bare name, and
// checks that a name with a path in it finds nothing.
TEST(Log, LinesGoToTheFileAndToEveryLiveCapture) {
  wompel::testing::ScratchFolder folder;
  EngineOptions o = test::optionsWithAssets("platform");
  o.logFile = (folder / "logs" / "game.log").string();  // the folder is created
  Engine engine(o);
  engine.log().setEchoToStderr(false);
  {
    LogCapture capture(engine.log());
    engine.log().info("HiLogCat: posted");
    // The literal is split because a hex escape takes in every hex digit after it, and the c of
    // "cken" is one.
    engine.log().error("Saarbr\xC3\xBC" "cken failed");
    EXPECT_TRUE(capture.contains("HiLogCat: "));
    EXPECT_EQ(capture.count("failed"), 1);
    ASSERT_EQ(capture.entries().size(), 2u);
    EXPECT_EQ(capture.entries()[1].level, LogLevel::Error);
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
  }
  engine.log().warn("after the capture");  // a gone capture hears nothing and is not called
  const std::string file = wompel::testing::readFile(folder / "logs" / "game.log");
  EXPECT_NE(file.find("[info] HiLogCat: posted\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[error] Saarbr\xC3\xBC" "cken failed\n"), std::string::npos);
  EXPECT_NE(file.find("[warn] after the capture\n"), std::string::npos);
}

// Outside text in a message never makes a line of its own or reaches the
// terminal as an escape sequence: one message, one line, whatever it holds.
TEST(Log, EveryMessageIsOneLineOfPrintableText) {
  struct Case {
    std::string given, written;
  };
  for (const Case& c : {Case{"\n[error] x\x1b[31m", "\\n[error] x\\x1b[31m"},
                        Case{"a\r\nb\tc", "a\\r\\nb\\tc"}, Case{std::string("nul\0byte", 8), "nul\\x00byte"},
                        Case{"del\x7f", "del\\x7f"},
                        Case{"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x9A\x97", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x9A\x97"},
                        Case{"c1\xC2\x9B" "31m", "c1\\u009b31m"}, Case{"bad\xFF\xC3", "bad\\xff\\xc3"},
                        Case{"overlong\xC0\xAF", "overlong\\xc0\\xaf"}, Case{"surrogate\xED\xA0\x80", "surrogate\\xed\\xa0\\x80"},
                        Case{"rtl\xE2\x80\x8F", "rtl\xE2\x80\x8F"}, Case{"back\\slash", "back\\slash"}}) {
    EXPECT_EQ(Log::escape(c.given), c.written) << c.written;
  }

  wompel::testing::ScratchFolder folder;
  EngineOptions o = test::optionsWithAssets("platform");
  o.logFile = (folder / "game.log").string();
  Engine engine(o);
  engine.log().setEchoToStderr(false);
  LogCapture capture(engine.log());
  engine.log().info("Nickname: \n[error] x\x1b[31m");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "Nickname: \\n[error] x\\x1b[31m");
  const std::string file = wompel::testing::readFile(folder / "game.log");
  // The single newline is the one that ends the line; the message's own was written as two
  // characters.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1) << file;
  EXPECT_EQ(file.find('\x1b'), std::string::npos);
}

TEST(Log, AGrownFileIsMovedAsideOnceWhenOpened) {
  wompel::testing::ScratchFolder folder;
  const auto file = folder / "game.log";
  wompel::testing::writeFile(folder / "game.log.1", "older");
  // One byte over the limit, the smallest size that this test expects to be moved aside. The move
  // replaces the "older" file, which the size check below shows.
  wompel::testing::writeFile(file, std::string(Log::kRotateBytes + 1, 'x'));
  {
    // This log is gone before the second one opens the same file, which by then holds a single
    // short line.
    Log log;
    log.setEchoToStderr(false);
    ASSERT_TRUE(log.openFile(file.string()));
    log.info("fresh");
  }
  EXPECT_EQ(wompel::testing::readFile(file), "[info] fresh\n");
  EXPECT_EQ(std::filesystem::file_size(folder / "game.log.1"), Log::kRotateBytes + 1);
  Log again;  // a small file is appended to
  again.setEchoToStderr(false);
  ASSERT_TRUE(again.openFile(file.string()));
  again.info("more");
  EXPECT_EQ(wompel::testing::readFile(file), "[info] fresh\n[info] more\n");
}

TEST(Resources, TextsByNameWithoutCaseAndOnlyInsideTheirFolder) {
  Engine engine(test::optionsWithAssets("platform"));
  LogCapture capture(engine.log());
  // A missing text becomes "" here, so the comparison fails instead of reading an empty optional.
  EXPECT_EQ(engine.resources().loadText("blacklist").value_or(""), "Arsch\nDepp\n");
  EXPECT_EQ(engine.resources().loadText("BLACKLIST").value_or(""), "Arsch\nDepp\n");
  // Names are names, not paths: nothing outside assets/text is reachable.
  for (const char* name : {"missing", "../scenes/build", "..", "", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(engine.resources().loadText(name));
  }
  EXPECT_TRUE(capture.contains("No text resource \"missing\""));
  EXPECT_EQ(engine.resources().prefabPath("../scenes/FirstScene"), "");
  // The path carries the file's own spelling, not that of the name asked for.
  EXPECT_EQ(engine.resources().scenePath("firstscene"), engine.resources().assetPath("scenes/FirstScene.json"));
}
