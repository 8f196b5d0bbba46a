// The gesture reader from scripted touch and mouse input: one press and drag
// per case, frame by frame, through the mouse path, the touch path or both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "vehicle/Swipe.h"

namespace wompel {
namespace {

// Plays a scripted drag into the engine's input and compares what the Swipe component reports with
// a string of one letter per frame. PointerScript writes the input at the start of a frame, and
// run reads the component's flags once that frame is over. The table of gestures goes through the
// mouse, the touch and both together, and must give the same strings each time. The last test
// reads the component's positions instead of its letters.
enum class Path { Mouse, Touch, Both };

// Feeds one pointer, pressed at the first point, dragged through the others and
// released one frame after the last.
class PointerScript : public EngineSystem {
public:
  // The list needs at least one point, because the release frame repeats the last one.
  PointerScript(Path path, std::vector<Vec2> points) : path_(path), points_(std::move(points)) {}
  void beginFrame(Engine& engine) override {
    Input& in = engine.input();
    // With two points, frames 0 and 1 hold the pointer down, frame 2 releases it, and later frames
    // only clear the touches.
    const size_t f = frame_++;
    if (f > points_.size()) {
      in.setTouches({});
      return;
    }
    const bool release = f == points_.size();
    const Vec2 p = points_[release ? f - 1 : f];
    if (path_ != Path::Touch) {
      in.setMousePosition(p);
      in.setMouseButton(0, !release);
    }
    if (path_ != Path::Mouse) {
      Touch t;
      t.position = p;
      // The first frame is tested before the release, so the second point is the earliest that can
      // count as Moved.
      t.phase = f == 0 ? TouchPhase::Began : release ? TouchPhase::Ended : TouchPhase::Moved;
      in.setTouches({t});
    }
  }

private:
  Path path_;
  std::vector<Vec2> points_;
  size_t frame_ = 0;
};

// One letter per frame: . nothing, t tap, L R U D the swipe flags.
std::string run(Path path, std::vector<Vec2> points) {
  Engine engine;
  engine.types().add<Swipe>();
  engine.emplaceSystem<PointerScript>(path, points);
  Swipe* swipe = engine.createObject("Reader")->addComponent<Swipe>();
  std::string out;
  // Two frames more than there are points, for the release and one idle frame: two points give
  // four letters.
  for (size_t i = 0; i < points.size() + 2; ++i) {
    engine.runFrame(1.0f / 60.0f);
    char c = '.';
    int flags = swipe->tap + swipe->swipeLeft + swipe->swipeRight + swipe->swipeUp + swipe->swipeDown;
    // No expected string contains a star, so two flags raised in the same frame fail the case.
    if (flags > 1) c = '*';
    else if (swipe->tap) c = 't';
    else if (swipe->swipeLeft) c = 'L';
    else if (swipe->swipeRight) c = 'R';
    else if (swipe->swipeUp) c = 'U';
    else if (swipe->swipeDown) c = 'D';
    out += c;
  }
  return out;
}

TEST(Swipe, GesturesFromTouchAndMouse) {
  const Vec2 o{400, 300};
  struct Case {
    const char* what;
    std::vector<Vec2> points;
    std::string frames;
  };
  const std::vector<Case> cases = {
      {"tap without moving", {o, o}, "t..."},
      {"exactly 100 px is no swipe", {o, o + Vec2{100, 0}}, "t..."},
      {"100.5 px is", {o, o + Vec2{100.5f, 0}}, "tR.."},
      {"leftwards", {o, o + Vec2{-60, 0}, o + Vec2{-150, 5}}, "t.L.."},
      {"finger moving up", {o, o + Vec2{10, 150}}, "tD.."},
      {"finger moving down", {o, o + Vec2{10, -150}}, "tU.."},
      {"equal parts count as vertical", {o, o + Vec2{120, 120}}, "tD.."},
      {"x = 0 and y above 100", {o, o + Vec2{0, 101}}, "tD.."},
      {"one swipe per press", {o, o + Vec2{150, 0}, o + Vec2{300, 0}, o + Vec2{450, 0}}, "tR...."},
      {"slow drag across the line", {o, o + Vec2{50, 0}, o + Vec2{99, 0}, o + Vec2{101, 0}, o + Vec2{140, 0}}, "t..R..."},
  };
  for (Path path : {Path::Mouse, Path::Touch, Path::Both}) {
    for (const Case& c : cases) {
      EXPECT_EQ(run(path, c.points), c.frames) << c.what << " (path " << static_cast<int>(path) << ")";
    }
  }
}

TEST(Swipe, ResetKeepsTheLastPress) {
  Engine engine;
  engine.types().add<Swipe>();
  engine.emplaceSystem<PointerScript>(Path::Touch, std::vector<Vec2>{{10, 20}, {10, 200}});
  Swipe* swipe = engine.createObject("Reader")->addComponent<Swipe>();
  engine.runFrame(1.0f / 60.0f);
  EXPECT_TRUE(swipe->isDragging);
  EXPECT_EQ(swipe->StartTouch(), (Vec2{10, 20}));
  // The second point lies 180 px from the press, past the 100 px limit, so the swipe ends the drag
  // while the finger is still down. The release frame is never run here.
  engine.runFrame(1.0f / 60.0f);
  EXPECT_TRUE(swipe->SwipeDown());
  EXPECT_FALSE(swipe->isDragging);
  EXPECT_EQ(swipe->StartTouch(), (Vec2{0, 0}));
  EXPECT_EQ(swipe->LastTouch(), (Vec2{10, 20}));
  EXPECT_EQ(swipe->SwipeDelta(), (Vec2{0, 0}));
}

}  // namespace
}  // namespace wompel
