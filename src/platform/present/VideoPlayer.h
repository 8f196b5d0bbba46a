#pragma once
// Plays a video clip (assets/video/<clip>.json) over a camera's picture. The
// player holds the last frame when it ends; targetCameraAlpha fades it; audio
// track 0 is the clip's sound, played through an AudioSource on this object.
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/present/Camera.h"
#include "platform/present/VideoClip.h"

namespace wompel {

class Painter;
class RenderSystem;

struct VideoParam {
  std::string name, value;
  static void fields(FieldList<VideoParam>& f) { f.add("name", &VideoParam::name).add("value", &VideoParam::value); }
};

enum class VideoRenderMode { CameraNearPlane, CameraFarPlane };
template <>
struct EnumNames<VideoRenderMode> {
  static constexpr std::pair<std::string_view, VideoRenderMode> entries[] = {
      {"CameraNearPlane", VideoRenderMode::CameraNearPlane}, {"CameraFarPlane", VideoRenderMode::CameraFarPlane}};
};

class VideoPlayer : public Behaviour {
public:
  std::string clip;  // clip name; assigning another name shows that clip from its first frame
  bool playOnAwake = true;
  bool isLooping = false;
  float targetCameraAlpha = 1;
  Ref<Camera> targetCamera;  // empty: the main camera
  VideoRenderMode renderMode = VideoRenderMode::CameraNearPlane;
  // Texts for {name} in the clip; {level} and {scene} are filled from the active scene.
  std::vector<VideoParam> parameters;

  WOMPEL_COMPONENT(VideoPlayer)
  static void fields(FieldList<VideoPlayer>& f) {
    f.add("clip", &VideoPlayer::clip)
        .add("playOnAwake", &VideoPlayer::playOnAwake)
        .add("isLooping", &VideoPlayer::isLooping)
        .add("targetCameraAlpha", &VideoPlayer::targetCameraAlpha)
        .add("targetCamera", &VideoPlayer::targetCamera)
        .add("renderMode", &VideoPlayer::renderMode)
        .add("parameters", &VideoPlayer::parameters)
        .add("audioTrackEnabled", &VideoPlayer::audioEnabled_)
        .add("audioVolume", &VideoPlayer::audioVolume_);
  }

  // Sets the text for {name}, replacing an earlier one.
  void setParameter(const std::string& name, const std::string& value);

  void play();
  void pause();
  void stop();  // back to frame 0, not playing
  bool isPlaying() const { return playing_; }
  // Current frame, 0 .. frameCount-1 (0 without a clip).
  long frame() const { return frame_; }
  // Jumps; a frame at or beyond the end shows the last frame and ends playback.
  void setFrame(long frame);
  long frameCount();
  // What the player shows, as a text: equal while its picture does not change.
  std::string stillKey() const;
  float frameRate();
  // The resolved clip, nullptr for a missing or broken one.
  VideoClipPtr clipData();

  // Audio track 0 carries the clip's sound.
  void enableAudioTrack(int track, bool on);
  bool isAudioTrackEnabled(int track) const { return track == 0 && audioEnabled_; }
  void setDirectAudioVolume(int track, float volume);
  float getDirectAudioVolume(int track) const { return track == 0 ? audioVolume_ : 0; }

  void drawVideo(Painter& painter, RenderSystem& rs, Rect screenRect);
  Camera* resolvedCamera();

protected:
  void onEnable() override;
  void onDisable() override;
  void update() override;

private:
  void syncClip();
  void startSound();
  void stopSound();
  void applyVolume();
  std::string loadedName_;
  VideoClipPtr data_;
  bool playing_ = false;
  long frame_ = 0;
  double clock_ = 0;  // seconds into the clip
  bool audioEnabled_ = true;
  float audioVolume_ = 1;
};

}  // namespace wompel
