// Video clips: any text is either a VideoClipError or a clip whose frames
// (first, middle, last and one past the end) evaluate, with texts filled in.
#include "FuzzSupport.h"
#include "platform/present/VideoClip.h"

using namespace wompel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const VideoClip clip = VideoClip::fromJson(std::string(fuzz::asText(data, size)), "fuzz.json");
    const std::map<std::string, std::string> params{{"level", "Brauerei"}, {"name", "Anna"}};
    for (int frame : {0, clip.frameCount / 2, clip.frameCount - 1, clip.frameCount}) {
      for (const VideoDrawItem& item : evaluateVideoFrame(clip, frame)) {
        if (item.layer && !item.layer->text.empty()) (void)substituteVideoText(item.layer->text, params);
      }
    }
  } catch (const VideoClipError&) {
  }
  return 0;
}
