// wompelcar --screenshot: the picture comes from the real renderer without a
// display, and a picture that cannot be written is a failed run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "data/ScratchFolder.h"
#include "platform/present/Picture.h"

namespace wompel {
namespace {

using testing::ScratchFolder;
using testing::writeFile;

struct ShotRun {
  int code = 0;
  std::string err;
};

ShotRun run(const ScratchFolder& folder, std::vector<std::string> args) {
  writeFile(folder / "config.json", R"({ "offline": true })");
  args.insert(args.end(), {"--data-dir", folder.path().string(), "--config", (folder / "config.json").string()});
  std::ostringstream out, err;
  ShotRun r;
  r.code = runGame("wompelcar", args, out, err);
  r.err = err.str();
  return r;
}

TEST(ScreenshotRun, WritesTheDemoAsTheWindowWouldShowIt) {
  ScratchFolder folder;
  std::string png = (folder / "demo.png").string();
  // --frames counts like --after-frames; --window sets the picture's size.
  ShotRun r = run(folder, {"--screenshot", png, "--scene", "demo", "--frames", "5", "--window", "1024x768"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string error;
  std::optional<Picture> pic = Picture::load(png, error);
  ASSERT_TRUE(pic) << error;
  EXPECT_EQ(pic->width, 1024);
  EXPECT_EQ(pic->height, 768);
  Picture::Rgba sky = pic->at(300, 700);  // above the hill, left of the sun: the camera's background
  EXPECT_NEAR(sky.r, 0x8f, 12);
  EXPECT_NEAR(sky.g, 0xd3, 12);
  EXPECT_NEAR(sky.b, 0xff, 12);
}

TEST(ScreenshotRun, AnUnwritablePictureFailsTheRun) {
  ScratchFolder folder;
  ShotRun r = run(folder, {"--screenshot", (folder / "no-such-dir" / "x.png").string(), "--scene", "demo"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write the screenshot"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace wompel
