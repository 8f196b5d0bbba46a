// A full-screen opaque UI picture (the loading overlay) hides what lies
// beneath: the world is not drawn under it, but it still gets its pictures
// made, so they are there when the cover goes. Anything that lets the world
// show through (translucent, smaller than the screen, a picture with
// transparent parts) is no cover.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "RenderTestSupport.h"
#include "platform/present/Picture.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"

namespace wompel {
namespace {

struct CoverCase {
  const char* what;
  const char* sprite;
  const char* color;
  const char* sizeDelta;  // of a rect stretched over the canvas
  bool covers;
  int edgeRed;  // red at the left edge of the picture; -1: whatever the picture shows
};

TEST(ScreenCover, OnlyAnOpaquePictureOverTheWholeScreenHidesTheWorld) {
  const CoverCase cases[] = {
      {"plain opaque rectangle", "", "#203040", "[0, 0]", true, 0x20},
      {"opaque picture", "loading_background", "#ffffff", "[0, 0]", true, -1},
      {"picture with transparent parts", "logo", "#ffffff", "[0, 0]", false, 255},
      {"translucent rectangle", "", "#20304080", "[0, 0]", false, (255 + 0x20) / 2},
      {"a strip of the screen left free", "", "#203040", "[-40, 0]", false, 255},
      {"larger than the screen", "", "#203040", "[200, 200]", true, 0x20},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::PresentEngine e(1280, 720, true);
    e.spawn(std::string(R"({"format": 1, "name": "cover", "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10],
       "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#ff0000"}]},
      {"name": "Barrel", "components": [{"type": "SpriteRenderer", "sprite": "obstacle_fass"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Cover", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": )") +
            c.sizeDelta + R"(},
          {"type": "Image", "sprite": ")" + c.sprite + R"(", "color": ")" + c.color + R"("}]}]}]})");
    const std::string path =
        (std::filesystem::path(WOMPEL_BINARY_DIR) / "screen-cover.png").string();
    ASSERT_TRUE(runScreenshot(*e, path, 1));
    GameObject& cover = e.obj("Canvas/Cover");
    EXPECT_EQ(e.ui().screenCover(), c.covers ? cover.getComponent<Graphic>() : nullptr);
    // Hidden or not, the barrel's picture is made.
    EXPECT_GE(e.render().sprites().textureCount(), c.sprite[0] ? 2u : 1u);
    std::string error;
    std::optional<Picture> shot = Picture::load(path, error);
    ASSERT_TRUE(shot) << error;
    // The camera's red shows where the cover leaves the screen free or lets it through.
    if (c.edgeRed >= 0) {
      EXPECT_NEAR(shot->at(5, 360).r, c.edgeRed, 16);
    }
  }
}

// A camera and a canvas with a hidden screen "Canvas/Finish" holding `children`.
std::string hiddenScreenScene(const char* children) {
  return std::string(R"({"format": 1, "name": "hidden", "objects": [
    {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Finish", "active": false, "components": [
         {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [600, 400]}],
       "children": [)") +
         children + "]}]}]}";
}

TEST(HiddenScreens, TheirPicturesAreQueuedOnTheScenesFirstFrameAtTheSizeTheyShowAt) {
  test::PresentEngine e(1280, 720, true);
  SpriteCache& sprites = e.render().sprites();
  sprites.setBackgroundRasterising(true);
  sprites.setExactSizes(true);
  e.spawn(hiddenScreenScene(R"(
        {"name": "Panel", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
          {"type": "Image", "sprite": "ui_panel"}]},
        {"name": "Gone", "components": [
          {"type": "RectTransform", "sizeDelta": [100, 100]},
          {"type": "Image", "sprite": "logo", "color": "#ffffff00"}]})"));
  e.render().drawFrame(*e);  // not a scene's first frame: nothing hidden is asked for
  EXPECT_FALSE(sprites.hasPicture("ui_panel"));
  e.render().onSceneUnloading(*e);
  e.render().drawFrame(*e);
  EXPECT_TRUE(sprites.hasPicture("ui_panel"));
  EXPECT_FALSE(sprites.hasPicture("logo"));  // invisible: nothing to make
  EXPECT_EQ(sprites.pendingCount(), 0u);     // made ahead, no draw waits for it
  // Shown later: its own size is there at once, nothing more is made.
  for (int i = 0; i < 3000 && sprites.textureCount() < 2; ++i) {
    sprites.endFrame(e.render().gfx());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sprites.textureCount(), 2u);  // the bucket and the exact size
  e.obj("Canvas/Finish").setActive(true);
  e.render().drawFrame(*e);
  EXPECT_EQ(sprites.textureCount(), 2u);
  EXPECT_EQ(sprites.pendingCount(), 0u);
}

// A screen prepared before it is switched on has its texts made at the size it
// draws them, so its first frame only draws; parts left off are not made.
TEST(HiddenScreens, APreparedScreenHasItsTextsMadeAtTheSizeItDrawsThem) {
  test::PresentEngine e(1280, 720, true);
  e.spawn(hiddenScreenScene(R"(
        {"name": "Heading", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
          {"type": "Text", "text": "Du bist am Ziel angekommen. Prost!", "fontSize": 40}]},
        {"name": "Off", "active": false, "components": [
          {"type": "RectTransform", "sizeDelta": [300, 80]},
          {"type": "Text", "text": "REVANCHE", "fontSize": 40}]})"));
  e.render().drawFrame(*e);
  TextCache& texts = e.render().text();
  const std::size_t before = texts.textureCount();
  e.ui().prepare(e.obj("Canvas/Finish"), e.render());
  EXPECT_EQ(texts.textureCount(), before + 1) << "the heading, not the part left off";
  e.obj("Canvas/Finish").setActive(true);
  e.render().drawFrame(*e);
  EXPECT_EQ(texts.textureCount(), before + 1) << "drawn from the text made ahead";
}

}  // namespace
}  // namespace wompel
