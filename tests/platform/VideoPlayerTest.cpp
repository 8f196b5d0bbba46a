// Video clips: the file format, and the player advancing, holding the last
// frame, jumping, fading and switching clips.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "RenderTestSupport.h"
#include "platform/present/Picture.h"
#include "platform/present/SpriteCache.h"
#include "platform/present/StillBackdrop.h"
#include "platform/present/VideoPlayer.h"

namespace wompel {
namespace {

using test::PresentEngine;

// Intro starts inactive, so each test using this scene picks the moment playback begins, by
// activating the object. The clip's length can be read before that.
constexpr const char* kPlayer = R"({"format": 1, "name": "v", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
  {"name": "Intro", "active": false, "components": [{"type": "VideoPlayer", "clip": "intro"}]}]})";

// Engine frames and clip frames run at different rates: 60 engine frames make one second, in which
// the 30 per second clip moves on by 30. The expected numbers below are therefore half of the
// frames run.
TEST(VideoPlayer, AdvancesAtTheClipRateAndHoldsTheLastFrame) {
  PresentEngine e;
  e.spawn(kPlayer);
  auto* vp = e.obj("Intro").getComponent<VideoPlayer>();
  ASSERT_EQ(vp->frameCount(), 150);  // 5 s at 30 frames per second
  EXPECT_FALSE(vp->isPlaying());
  e.obj("Intro").setActive(true);  // plays on activation
  EXPECT_TRUE(vp->isPlaying());
  e.frames(60);  // one second
  // One frame of tolerance, as a rounded time step may fall on either side of a clip frame.
  EXPECT_NEAR(vp->frame(), 30, 1);
  // 360 engine frames have run by now, six seconds for a five second clip, so playback ends on the
  // last index, 149, and not on the count, 150.
  e.frames(300);
  EXPECT_FALSE(vp->isPlaying());
  EXPECT_EQ(vp->frame(), 149);
  e.frames(10);
  EXPECT_EQ(vp->frame(), 149);  // held
  // Activating again starts over.
  e.obj("Intro").setActive(false);
  e.obj("Intro").setActive(true);
  // Read without running a frame in between: the activation itself rewinds the clip.
  EXPECT_EQ(vp->frame(), 0);
  EXPECT_TRUE(vp->isPlaying());
}

// Jumping to any frame before the count leaves the clip playing, and jumping to the count ends it.
// From 147, two engine frames give 148; four more would give 150, which is the count, so the clip
// stops and stays on 149.
TEST(VideoPlayer, JumpsNearTheEndKeepPlayingAndJumpsPastItEnd) {
  PresentEngine e;
  e.spawn(kPlayer);
  e.obj("Intro").setActive(true);
  auto* vp = e.obj("Intro").getComponent<VideoPlayer>();
  e.frames(2);
  vp->setFrame(vp->frameCount() - 3);
  EXPECT_EQ(vp->frame(), 147);
  EXPECT_TRUE(vp->isPlaying());
  e.frames(2);
  EXPECT_EQ(vp->frame(), 148);
  e.frames(4);
  EXPECT_EQ(vp->frame(), 149);
  EXPECT_FALSE(vp->isPlaying());

  vp->play();  // played out: starts over
  e.frames(4);
  EXPECT_GT(vp->frame(), 0);
  // 150 is one past the last index: the frame is clamped to 149 and playback stops at once, with
  // no engine frame needed.
  vp->setFrame(vp->frameCount());  // skipping to the count ends it on the last frame
  EXPECT_EQ(vp->frame(), 149);
  EXPECT_FALSE(vp->isPlaying());
}

// The clip is switched by assigning a plain name, and the player's getters already answer for the
// new clip before another frame runs. The 30 frames run first bring the old clip to about frame
// 15, so reading 0 shows a real restart. An unknown name leaves a player with no frames and puts
// the name in the log.
TEST(VideoPlayer, SwitchingClipsStartsTheNewOneAndUnknownClipsAreHarmless) {
  PresentEngine e;
  LogCapture log(e->log());
  e.spawn(kPlayer);
  e.obj("Intro").setActive(true);
  auto* vp = e.obj("Intro").getComponent<VideoPlayer>();
  e.frames(30);
  vp->clip = "multiIntro";
  EXPECT_EQ(vp->frameCount(), 90);
  EXPECT_EQ(vp->frame(), 0);
  EXPECT_TRUE(vp->isPlaying());
  vp->clip = "no_such_clip";
  e.frames(3);
  EXPECT_EQ(vp->frameCount(), 0);
  EXPECT_EQ(vp->frame(), 0);
  EXPECT_TRUE(log.contains("no_such_clip"));
  // The audio track's volume is kept within 0..1.
  vp->setDirectAudioVolume(0, 3);
  EXPECT_EQ(vp->getDirectAudioVolume(0), 1);
  vp->enableAudioTrack(0, false);
  EXPECT_FALSE(vp->isAudioTrackEnabled(0));
}

// A clip held on a frame behind the world (or in front of an empty one) is
// kept as one picture with the camera's background: the screen looks the
// same, and a fade redraws it. With a world in front of it nothing is kept.
TEST(VideoPlayer, AHeldClipOnTheBackgroundIsKeptAsOnePictureThatLooksTheSame) {
  struct Case {
    const char* what;
    const char* renderMode;
    bool world;
    bool kept;
  };
  // A clip behind the world can be kept even with a box in the scene, since the box is drawn over
  // it. A clip in front can only be kept when there is no world between it and the background.
  const Case cases[] = {
      {"behind the world", "CameraFarPlane", true, true},
      {"in front of an empty world", "CameraNearPlane", false, true},
      {"in front of the world", "CameraNearPlane", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PresentEngine e(320, 180, true);
    ASSERT_NE(e.render().gfx(), nullptr) << "no software renderer";
    // The Box piece brings its own trailing comma, so the JSON stays valid when it is left out.
    e.spawn(std::string(R"({"format": 1, "name": "v", "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
       "components": [{"type": "Camera", "backgroundColor": "#203040"}]},)") +
            (c.world ? R"({"name": "Box", "components": [{"type": "ShapeRenderer", "shape": "Box", "size": [1, 1]}]},)"
                     : "") +
            R"({"name": "Outro", "components": [{"type": "VideoPlayer", "clip": "outro", "renderMode": ")" +
            c.renderMode + R"(", "targetCameraAlpha": 0.2}]}]})");
    auto* vp = e.obj("Outro").getComponent<VideoPlayer>();
    vp->setFrame(vp->frameCount() - 1);
    const std::string path = (std::filesystem::path(WOMPEL_BINARY_DIR) / "held-clip.png").string();
    // Gives the pixels of the saved screen, or an empty vector on failure, which the check on the
    // first shot catches before any comparison.
    auto shot = [&] {
      std::string error;
      EXPECT_TRUE(e.render().savePng(path, error)) << error;
      std::optional<Picture> pic = Picture::load(path, error);
      return pic ? pic->rgba : std::vector<std::uint8_t>{};
    };
    // The clip's pictures settle first (made in the background, then again at
    // their exact size); a small fade then starts a fresh hold.
    for (int i = 0; i < 600 && e.render().sprites().pendingCount() > 0; ++i) e.frames(1);
    // Long enough for the pictures' exact-size remake to be over, so that it can't alter the
    // screen between the two shots compared below.
    e.frames(SpriteCache::kExactSpacingFrames + SpriteCache::kSteadyFrames + 1);
    // Any change of alpha restarts the count of steady frames. Going to 0.21 and back to 0.2 does
    // that while ending on the very look that is to be kept.
    vp->targetCameraAlpha = 0.21f;
    e.frames(1);
    vp->targetCameraAlpha = 0.2f;
    e.frames(1);
    // Taken while the clip is still drawn in the ordinary way; the kept picture must match it byte
    // for byte.
    const std::vector<std::uint8_t> drawn = shot();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(e.render().keptBackdrops(), 0u) << "not before the picture has held a while";
    e.frames(StillBackdrop::kSteadyFrames + 1);
    EXPECT_EQ(e.render().keptBackdrops(), c.kept ? 1u : 0u);
    EXPECT_EQ(shot(), drawn) << "the screen shows what drawing it did";
    // One frame with a new alpha is enough to drop the kept picture.
    vp->targetCameraAlpha = 0.6f;
    e.frames(1);
    EXPECT_EQ(e.render().keptBackdrops(), 0u);
    EXPECT_NE(shot(), drawn) << "faded in further";
  }
}

TEST(VideoClip, EveryShippedClipLoads) {
  PresentEngine e;
  for (const char* name : {"intro", "outro", "gameOver", "multiIntro", "multiOutro", "losingOutro", "splash"}) {
    SCOPED_TRACE(name);
    VideoClipPtr c = e.render().videos().get(name);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(c->frameCount, 60);  // the challenge intro shows names from frame 60 on
    // The last frame must draw something, because the player holds it after the clip ends.
    EXPECT_FALSE(evaluateVideoFrame(*c, c->frameCount - 1).empty());
  }
}

TEST(VideoClip, BrokenFilesNameWhatIsWrong) {
  struct Case {
    const char* text;
    const char* expect;
  };
  // Each text has one fault, and its second entry is a part of the message expected for it. 1e30
  // and -3e9 are valid JSON numbers, but lie outside the range of a 32-bit integer.
  const Case cases[] = {
      {"{", "not valid JSON"},
      {R"({"format": 2, "frameCount": 3})", "format"},
      {R"({"format": 1, "frameCount": 0})", "frameCount"},
      {R"({"format": 1, "frameCount": 3, "fps": 30})", "unknown key \"fps\""},
      {R"({"format": 1, "frameCount": 3, "layers": [{"type": "blob"}]})", "layers[0]"},
      {R"({"format": 1, "frameCount": 3, "layers": [{"type": "rect", "keys": [{"frame": 5}, {"frame": 2}]}]})",
       "frames must increase"},
      {R"({"format": 1, "frameCount": 3, "background": "#12"})", "colour"},
      {R"({"format": 1, "frameCount": 3, "name": 5})", "name"},
      {R"({"format": 1, "frameCount": 3, "layers": [{"type": "rect", "from": 1e30}]})", "layers[0] from"},
      {R"({"format": 1, "frameCount": 3, "layers": [{"type": "rect", "keys": [{"frame": -3e9}]}]})", "frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      VideoClip::fromJson(c.text, "broken.json");
      // Reached only when the broken text loads without an error.
      ADD_FAILURE() << "accepted";
    } catch (const VideoClipError& err) {
      EXPECT_NE(std::string(err.what()).find(c.expect), std::string::npos) << err.what();
      EXPECT_NE(std::string(err.what()).find("broken.json"), std::string::npos);
    }
  }
}

// Key frames count from the start of the clip, not from the layer's "from". At frame 5, halfway
// between the keys at 0 and 10, x is 50 and alpha 0.5; counted from frame 2 it would be 30 and
// 0.3. An "ease" shapes the way into its own key, so the step at 12 keeps x at 100 through frame
// 11.
TEST(VideoClip, KeysInterpolateWithEasingAndParametersFillTexts) {
  VideoClip c = VideoClip::fromJson(R"({"format": 1, "frameCount": 20, "layers": [
      {"type": "text", "text": "Level {level}!", "from": 2, "to": 15,
       "keys": [{"frame": 0, "pos": [0, 0], "alpha": 0}, {"frame": 10, "pos": [100, 50], "alpha": 1},
                {"frame": 12, "ease": "step", "pos": [0, 0]}]}]})",
                                    "t.json");
  EXPECT_TRUE(evaluateVideoFrame(c, 1).empty());  // before its first frame
  auto mid = evaluateVideoFrame(c, 5);
  // Stops the test here if the layer is absent, as the next lines index the result.
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_NEAR(mid[0].pos.x, 50, 1e-4);
  EXPECT_NEAR(mid[0].alpha, 0.5f, 1e-4);
  EXPECT_NEAR(evaluateVideoFrame(c, 11)[0].pos.x, 100, 1e-4);  // a step holds until its frame
  EXPECT_NEAR(evaluateVideoFrame(c, 12)[0].pos.x, 0, 1e-4);
  EXPECT_TRUE(evaluateVideoFrame(c, 16).empty());
  // A placeholder with no matching parameter stays in the text as written.
  EXPECT_EQ(substituteVideoText("Level {level}! {other}", {{"level", "Saarbrücken"}}), "Level Saarbrücken! {other}");
}

}  // namespace
}  // namespace wompel
