#pragma once
// Thin wrapper over an SDL window and renderer. SDL types are only forward
// declared here; everything that needs the real headers lives in .cpp files.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "platform/present/SoftwareBlit.h"
#include "platform/present/SoftwareFill.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace wompel {

struct DrawRecord;

// A texture on the GPU (or in the software renderer); freed with its last owner.
class GfxTexture : public std::enable_shared_from_this<GfxTexture> {
public:
  GfxTexture(SDL_Texture* t, int w, int h, bool opaque = false)
      : tex_(t), w_(w), h_(h), opaque_(opaque), content_(newContentId()) {}
  ~GfxTexture();
  GfxTexture(const GfxTexture&) = delete;
  GfxTexture& operator=(const GfxTexture&) = delete;
  SDL_Texture* sdl() const { return tex_; }
  int width() const { return w_; }
  int height() const { return h_; }
  // Every pixel fully opaque: drawn without blending unless tinted translucent.
  bool opaque() const { return opaque_; }
  // Names what the texture holds: unique over the run, new whenever its pixels change.
  std::uint64_t contentId() const { return content_; }
  void contentChanged() { content_ = newContentId(); }
  // Software renderer: the texture's own pixels (ARGB8888, or the output's
  // format when opaque), which Gfx copies itself; nullptr where SDL draws it.
  void setPixels(const std::uint32_t* pixels, int pitch) {
    pixels_ = pixels;
    pitch_ = pitch;
  }
  // The pixels with their rows cut into runs (made when first asked after a change); nullptr without pixels.
  const BlitSource* blitSource() const;

private:
  static std::uint64_t newContentId();
  SDL_Texture* tex_;
  int w_, h_;
  bool opaque_;
  std::uint64_t content_;
  const std::uint32_t* pixels_ = nullptr;
  int pitch_ = 0;
  mutable PixelRuns runs_;
  mutable BlitSource blit_;
  mutable std::uint64_t runsOf_ = 0;  // the content the runs were cut from
};
using TexturePtr = std::shared_ptr<GfxTexture>;

// One vertex of filled geometry, in output pixels with the origin at the top left.
struct GfxVertex {
  Vec2 pos;
  Color color;
  Vec2 uv;
};

// Which renderer draws a window. Auto keeps the GPU's, unless OpenGL turns out
// to rasterise on the CPU: there SDL's software renderer costs a fraction of
// the cores for the same frame rate.
enum class RendererChoice { Auto, Software, Gpu };
// "auto", "software", "gpu" (ASCII case ignored); nullopt for anything else.
std::optional<RendererChoice> parseRendererChoice(std::string_view text);
// OpenGL's GL_RENDERER text names a rasteriser that runs on the CPU (Mesa's
// llvmpipe, softpipe and swrast, SwiftShader, Windows' basic render driver).
bool isSoftwareRasteriser(std::string_view glRenderer);
// A GPU device node under `dev` (desktop Linux: /dev/dri/renderD*, /dev/dri/card*,
// /dev/nvidia0, WSL's /dev/dxg). Not asked on Android, whose GPUs have other nodes.
bool hasGpuDevice(const std::filesystem::path& dev);
// Auto: the GPU renderer SDL made (`sdlRenderer`, e.g. "opengl") is replaced by
// the software renderer when `glRenderer` is a CPU rasteriser. Unknown stays.
bool preferSoftwareRenderer(RendererChoice choice, std::string_view sdlRenderer, std::string_view glRenderer);

struct GfxOptions {
  int width = 1280, height = 720;
  bool fullscreen = false;
  // No visible window: the software renderer draws into memory (screenshots, benchmarks).
  bool offscreen = false;
  bool vsync = false;
  RendererChoice renderer = RendererChoice::Auto;
  std::string title = "Valdoreck Wompel-Car";
};

class Gfx {
public:
  // nullptr with `error` filled when SDL cannot give us a window or renderer.
  static std::unique_ptr<Gfx> create(const GfxOptions& options, std::string& error);
  ~Gfx();

  int width() const { return w_; }
  int height() const { return h_; }
  // Re-reads the output size (after a resize or a full-screen switch).
  void refreshSize();
  bool isFullscreen() const { return fullscreen_; }
  // Without a window manager (a bare X server) the window stays as it is.
  void setFullscreen(bool on);
  // False for a window on an X display that no window manager looks after:
  // nobody there could grant a full-screen switch.
  bool fullscreenPossible() const { return !window_ || offscreenDriver_ || windowManagerRuns(); }
  bool windowManagerRuns() const;
  bool offscreen() const { return window_ == nullptr || offscreenDriver_; }

  void clear(Color c);
  // Clip to a rectangle in output pixels (top-left origin); nullopt removes it.
  void setClip(std::optional<Rect> r);
  void fillRect(Rect topLeftPixels, Color c);
  void geometry(const GfxVertex* verts, int count, const int* indices, int indexCount,
                const GfxTexture* texture = nullptr);
  // A convex polygon in output pixels (top-left origin), its corners in order.
  void fillConvex(const Vec2* corners, int count, Color c);
  // `dst` in output pixels (top-left origin); turned by `angleDeg` clockwise about its centre.
  void drawTexture(const GfxTexture& tex, const Rect* src, Rect dst, float angleDeg, bool flipX,
                   bool flipY, Color tint);
  void present();

  // A frame's draw calls between beginRecording and endRecording are kept, not
  // drawn. endRecording draws them unless they are exactly those of the last
  // recorded frame (same calls, same texture contents, same output size), whose
  // picture the output then still holds. A read-back in between (captureTexture)
  // draws what came so far and the rest as it comes. Returns whether it drew.
  void beginRecording();
  bool endRecording(bool force = false);

  // The refresh rate of the window's display in Hz; 0 when the display does not say.
  int displayRefreshRate() const;
  // Presenting waits for the display's vertical blank. False when the renderer cannot.
  bool setVsync(bool on);
  bool vsync() const { return vsync_; }
  bool softwareRenderer() const { return software_; }
  // The renderer's name as SDL reports it ("opengl", "software", ...).
  std::string rendererName() const;
  // Why this renderer draws the window (one line for the log); empty offscreen.
  const std::string& rendererNote() const { return rendererNote_; }
  bool savePng(const std::string& path, std::string& error);

  // Texture from an SDL surface (the surface stays the caller's). `opaque` when
  // the caller knows (see surfaceOpaque), else the pixels are scanned here.
  TexturePtr makeTexture(SDL_Surface* surface, std::optional<bool> opaque = std::nullopt);
  // An empty texture to be filled by updateRows from a surface in textureFormat()
  // (nullptr on failure); an opaque one is kept in opaqueTextureFormat().
  TexturePtr makeEmptyTexture(int width, int height, bool opaque);
  // An opaque texture of what has been drawn so far in `area` (output pixels,
  // top-left origin); nullptr when the renderer cannot read it back.
  TexturePtr captureTexture(Rect area);
  // Copies `rows` rows from `top` of a surface in textureFormat() into the texture.
  bool updateRows(GfxTexture& texture, SDL_Surface* surface, int top, int rows);
  // The pixel format a picture with alpha becomes a texture in without a
  // conversion (SDL_PIXELFORMAT_UNKNOWN without a renderer).
  std::uint32_t textureFormat() const;
  // The format opaque textures are kept in: the output's own where its bytes are
  // those of textureFormat() (the software renderer), else textureFormat().
  std::uint32_t opaqueTextureFormat();
  // Every pixel fully opaque (large pictures only; see GfxTexture::opaque). Any thread.
  static bool surfaceOpaque(SDL_Surface* surface);

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

private:
  Gfx() = default;
  // What the software renderer draws into: the offscreen surface or the window's.
  SDL_Surface* outputSurface() const;
  void createWindowRenderer(const GfxOptions& options);
  // Opaque fills skip blending: the software renderer blends pixel by pixel.
  void useBlending(bool on);
  TexturePtr textureFrom(SDL_Surface* surface, std::optional<bool> opaque);
  // Software: one-colour triangles as the rows they cover. False (nothing drawn) when they are not one colour.
  bool fillAsSpans(const GfxVertex* verts, int count, const int* indices, int indexCount);
  void fillSpans(const std::vector<PixelSpan>& spans, Color c);
  // Software: the pixels the renderer draws into, once what is queued has run;
  // no pixels where they cannot be written directly (another format).
  PixelTarget directTarget();
  // The calls as they are drawn (the public calls record while recording, else draw these).
  void drawClear(Color c);
  void drawClip(std::optional<Rect> r);
  void drawRect(Rect topLeftPixels, Color c);
  void drawGeometry(const GfxVertex* verts, int count, const int* indices, int indexCount, const GfxTexture* texture);
  void drawConvex(const Vec2* corners, int count, Color c);
  void drawTextureNow(const GfxTexture& tex, const Rect* src, Rect dst, float angleDeg, bool flipX, bool flipY,
                      Color tint);
  // Recording: true when the call is kept for later (nothing to draw now).
  bool recordOnly() const { return recording_ == Recording::Deferred; }
  // A call drawn outside a recording: the output no longer shows the last recorded frame.
  void drawnUnrecorded() {
    if (recording_ == Recording::Off) lastRecordValid_ = false;
  }
  // Keeps a texture of a recorded call; false when nothing owns it (then the frame draws as it goes).
  bool recordTexture(const GfxTexture& tex);
  void drawRecordedSoFar();
  void replay(const DrawRecord& record);
  enum class Recording { Off, Deferred, Passthrough };
  Recording recording_ = Recording::Off;
  std::unique_ptr<DrawRecord> record_, lastRecord_;
  bool lastRecordValid_ = false;
  bool recordIncomplete_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* target_ = nullptr;  // memory target when no window could be made
  int w_ = 0, h_ = 0;
  bool fullscreen_ = false;
  bool offscreenDriver_ = false;
  bool blending_ = false;
  bool software_ = false;
  bool vsync_ = false;
  std::string rendererNote_;
  std::optional<PixelSpan> clip_;  // as set on the renderer
};

}  // namespace wompel
