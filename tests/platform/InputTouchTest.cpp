// Touches as behaviours see them: phases and movement from scripted input.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "platform/TypeRegistry.h"

namespace wompel {
namespace {

// A swipe is scripted, run through the engine and read back by a behaviour that is spawned from
// JSON. Each update with a touch present adds one string made of phase, whole x and whole x
// movement, so the test can compare plain text in frame order.
class TouchProbe : public Behaviour {
public:
  WOMPEL_COMPONENT(TouchProbe)
  std::vector<std::string> seen;

protected:
  void update() override {
    Input& in = engine().input();
    if (in.touchCount() == 0) return;
    Touch t = in.getTouch(0);
    // Indexed by the numeric value of the phase, so the order must match the enum's.
    static const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    seen.push_back(std::string(names[static_cast<int>(t.phase)]) + " " + std::to_string(int(t.position.x)) + " d" +
                   std::to_string(int(t.deltaPosition.x)));
  }
};

TEST(InputTouch, ASwipeBeginsMovesAndEnds) {
  test::PresentEngine e(1280, 720, false, true);
  e->types().add<TouchProbe>();
  e.spawn(R"({"format": 1, "name": "t", "objects": [{"name": "P", "components": [{"type": "TouchProbe"}]}]})");
  // Three moves over 300 pixels are 100 each: x goes 100, 200, 300, 400.
  e.scripted->swipe(2, {100, 300}, {400, 300}, 3);
  e.frames(8);
  auto* p = e.obj("P").getComponent<TouchProbe>();
  ASSERT_GE(p->seen.size(), 5u);
  EXPECT_EQ(p->seen.front(), "Began 100 d0");
  EXPECT_EQ(p->seen[1], "Moved 200 d100");
  EXPECT_EQ(p->seen[3], "Moved 400 d100");
  EXPECT_EQ(p->seen.back().rfind("Ended 400", 0), 0u) << p->seen.back();
}

}  // namespace
}  // namespace wompel
