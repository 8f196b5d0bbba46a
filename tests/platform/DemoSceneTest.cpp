// The demo scene as a player uses it: scripted taps and drags on its widgets
// reach the sounds they are wired to in the scene file.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "platform/present/Ui.h"
#include "platform/present/audio/AudioSource.h"

namespace wompel {
namespace {

Vec2 centreOf(GameObject& o) {
  Vec2 c[4];
  o.getComponent<RectTransform>()->worldCorners(c);
  return (c[0] + c[2]) * 0.5f;
}

TEST(DemoScene, WidgetsPlayTheClickSwitchTheMusicAndSetItsVolume) {
  // 4:3, so the layout is not the reference shape.
  test::PresentEngine e(1024, 768, false, true);
  ASSERT_TRUE(e->scenes().loadScene("demo"));
  e.frames(2);
  AudioSource* click = e.obj("Sound").getComponent<AudioSource>();
  GameObject& music = e.obj("Music");
  ASSERT_TRUE(click && music.getComponent<AudioSource>());
  EXPECT_TRUE(music.getComponent<AudioSource>()->isPlaying()) << "the music loop starts with the scene";
  EXPECT_FALSE(click->isPlaying());

  uint64_t f = e.scripted->framesSeen();
  GameObject& slider = e.obj("Canvas/Panel/Slider");
  Vec2 c[4];
  slider.getComponent<RectTransform>()->worldCorners(c);
  e.scripted->tap(f + 1, centreOf(e.obj("Canvas/Panel/SoundButton")))
      .drag(f + 4, centreOf(slider), c[0] - Vec2{40, 0}, 3)  // past the left end
      .tap(f + 10, centreOf(e.obj("Canvas/Panel/Toggle")));
  e.frames(4);
  EXPECT_TRUE(click->isPlaying()) << "the button plays its sound";
  e.frames(5);
  EXPECT_FLOAT_EQ(slider.getComponent<Slider>()->value(), 0.0f);
  EXPECT_FLOAT_EQ(music.getComponent<AudioSource>()->volume, 0.0f) << "the slider sets the music volume";
  e.frames(3);
  EXPECT_FALSE(e.obj("Canvas/Panel/Toggle").getComponent<Toggle>()->isOn);
  EXPECT_FALSE(music.activeSelf()) << "the toggle switches the music off";

  e.scripted->tap(e.scripted->framesSeen() + 1, centreOf(e.obj("Canvas/Panel/Toggle")));
  e.frames(3);
  EXPECT_TRUE(music.activeSelf());
  EXPECT_TRUE(music.getComponent<AudioSource>()->isPlaying()) << "switched on again, the loop plays from the start";
}

}  // namespace
}  // namespace wompel
