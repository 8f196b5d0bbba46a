// A frame whose picture would be the one already on the screen is neither
// drawn nor presented: a still menu or a standing map cost no drawing. Input
// that changes the picture, an animation, a moved object or a new text draw
// again, and the screen still shows the right picture after still frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "RenderTestSupport.h"
#include "platform/present/Picture.h"
#include "platform/present/Ui.h"

namespace wompel {
namespace {

const char* kScene = R"({"format": 1, "name": "still", "objects": [
  {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#4fb0ec"}]},
  {"name": "Barrel", "position": [-2, 0, 0], "components": [{"type": "SpriteRenderer", "sprite": "obstacle_fass"}]},
  {"name": "Hill", "components": [{"type": "ShapeRenderer", "shape": "Polygon",
     "points": [[-6, -5], [6, -5], [6, -3], [-6, -2]], "color": "#3c8c3c", "outlineColor": "#204020", "outlineWidth": 0.1}]},
  {"name": "Spinner", "active": false, "position": [2, 1, 0], "components": [
     {"type": "ShapeRenderer", "shape": "Box", "color": "#ffcc00"},
     {"type": "Animator", "defaultClip": "spin", "clips": [{"name": "spin", "loop": true,
        "rotation": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [360, 0, 0]}]}]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Note", "components": [
      {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [700, 200]},
      {"type": "Text", "text": "Ein langer Hinweis, der umbricht und in sein Feld passen muss.", "fontSize": 60,
       "wrap": true, "bestFit": true}]},
    {"name": "Button", "components": [
      {"type": "RectTransform", "sizeDelta": [400, 160]},
      {"type": "Image", "color": "#ffffff"},
      {"type": "Button", "pressedColor": "#808080"}]}]}]})";

struct StillScene {
  test::PresentEngine e{1280, 720, true, true};
  StillScene() {
    e.spawn(kScene);
    e.frames(10);  // pictures and texts made
  }
  long presented() { return e.render().framesPresented(); }
  // How many of the next n frames presented a picture.
  long presentedOver(int n) {
    const long before = presented();
    e.frames(n);
    return presented() - before;
  }
  std::optional<Picture> shot(const std::string& name) {
    const std::string path = (std::filesystem::path(WOMPEL_BINARY_DIR) / name).string();
    std::string error;
    if (!e.render().savePng(path, error)) return std::nullopt;
    return Picture::load(path, error);
  }
};

TEST(StillFrame, AStillSceneDrawsNothingUntilSomethingChanges) {
  StillScene s;
  EXPECT_EQ(s.presentedOver(30), 0);

  // A press on the button tints it while held: drawn on the press and on the release, then still again.
  s.e.scripted->tap(42, {640, 360});  // frames 41 to 45 come next
  EXPECT_GE(s.presentedOver(5), 2);
  EXPECT_EQ(s.presentedOver(20), 0);

  // An animation draws every frame it runs.
  s.e.obj("Spinner").setActive(true);
  EXPECT_EQ(s.presentedOver(20), 20);
  s.e.obj("Spinner").setActive(false);
  EXPECT_EQ(s.presentedOver(1), 1);  // the frame it went
  EXPECT_EQ(s.presentedOver(20), 0);

  // An object moved by code, and a new text.
  s.e.obj("Barrel").transform().setLocalPosition({-1, 0, 0});
  EXPECT_EQ(s.presentedOver(10), 1);
  s.e.obj("Canvas/Note").getComponent<Text>()->text = "Kurz.";
  EXPECT_EQ(s.presentedOver(10), 1);

  // A window event (shown again, exposed) draws the still picture anew.
  s.e.render().redrawNext();
  EXPECT_EQ(s.presentedOver(10), 1);
}

TEST(StillFrame, TheScreenStillShowsTheRightPictureAfterStillFrames) {
  StillScene s;
  s.e.obj("Barrel").transform().setLocalPosition({-1, 0, 0});
  s.e.frames(30);
  std::optional<Picture> kept = s.shot("still-kept.png");
  s.e.render().drawFrame(*s.e);  // drawn anew, as a screenshot does
  std::optional<Picture> fresh = s.shot("still-fresh.png");
  ASSERT_TRUE(kept && fresh);
  ASSERT_EQ(kept->width, fresh->width);
  ASSERT_EQ(kept->height, fresh->height);
  EXPECT_TRUE(kept->rgba == fresh->rgba);
}

}  // namespace
}  // namespace wompel
