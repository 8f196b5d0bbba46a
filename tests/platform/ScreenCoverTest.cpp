// A full-screen opaque UI picture (the loading overlay) hides what lies
// beneath: the world is not drawn under it, but it still gets its pictures
// made, so they are there when the cover goes. Anything that lets the world
// show through (translucent, smaller than the screen, a picture with
// transparent parts) is no cover.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    if (c.edgeRed >= 0) EXPECT_NEAR(shot->at(5, 360).r, c.edgeRed, 16);
  }
}

}  // namespace
}  // namespace wompel
