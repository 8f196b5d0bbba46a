#include "platform/present/Gfx.h"

#include "platform/present/DrawRecord.h"
#include "platform/present/SoftwareFill.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#ifdef __EMSCRIPTEN__
#include "platform/web/WebBridge.h"
#endif
#if WOMPEL_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace wompel {

namespace {
Uint8 to8(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

std::uint64_t GfxTexture::newContentId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

const BlitSource* GfxTexture::blitSource() const {
  if (!pixels_ || w_ > PixelRuns::kMaxWidth) return nullptr;
  if (runsOf_ != content_) {
    runs_ = PixelRuns::scan(pixels_, pitch_, w_, h_, opaque_);
    blit_ = BlitSource{pixels_, pitch_, w_, h_, &runs_};
    runsOf_ = content_;
  }
  return &blit_;
}

GfxTexture::~GfxTexture() {
  if (tex_) SDL_DestroyTexture(tex_);
}

std::unique_ptr<Gfx> Gfx::create(const GfxOptions& o, std::string& error) {
  std::unique_ptr<Gfx> g(new Gfx());
  if (o.offscreen) {
    // The offscreen driver gives a real window object without a display; the
    // software renderer then draws the same picture a player would see.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Otherwise SDL shows the window surface through a GL renderer (llvmpipe
    // without a GPU), which costs more than drawing the frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    g->offscreenDriver_ = true;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    // Without a display SDL quietly falls back to a driver that shows nothing;
    // a player would wait for a window that never comes.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!o.offscreen && driver && !SDL_GetHint(SDL_HINT_VIDEODRIVER) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      error = std::string("no display found (SDL could only offer its \"") + driver + "\" video driver)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return nullptr;
    }
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (!o.offscreen) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullscreen && !o.offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (o.offscreen) flags |= SDL_WINDOW_HIDDEN;
    g->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  o.width, o.height, flags);
    if (g->window_) {
      if (o.offscreen) g->renderer_ = SDL_CreateRenderer(g->window_, -1, SDL_RENDERER_SOFTWARE);
      else g->createWindowRenderer(o);
      if (!g->renderer_) {
        SDL_DestroyWindow(g->window_);
        g->window_ = nullptr;
      }
    }
    g->fullscreen_ = o.fullscreen && !o.offscreen;
  }
  if (!g->renderer_) {
    if (!o.offscreen) {
      error = std::string("no window: ") + SDL_GetError();
      return nullptr;
    }
    // Last resort for pictures without any video driver: draw into memory.
    g->target_ = SDL_CreateRGBSurfaceWithFormat(0, o.width, o.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (g->target_) g->renderer_ = SDL_CreateSoftwareRenderer(g->target_);
    if (!g->renderer_) {
      error = std::string("no software renderer: ") + SDL_GetError();
      return nullptr;
    }
  }
  SDL_SetRenderDrawBlendMode(g->renderer_, SDL_BLENDMODE_BLEND);
  g->blending_ = true;
  SDL_RendererInfo info;
  g->software_ = SDL_GetRendererInfo(g->renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  g->refreshSize();
  return g;
}

namespace {
bool equalsAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool containsAscii(std::string_view text, std::string_view part) {
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (equalsAscii(text.substr(i, part.size()), part)) return true;
  return false;
}

// GL_RENDERER of the context SDL's OpenGL renderer made current; empty when there is none.
std::string currentGlRenderer() {
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!SDL_GL_GetCurrentContext() || !getString) return {};
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* text = getString(kGlRenderer);
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

void drawSoftwareIntoTheWindow() {
  // The software renderer draws into the window surface; by default SDL shows
  // that surface through an OpenGL texture (llvmpipe without a GPU), which
  // measured 1.5x slower than handing the surface to the window directly.
  // A value the user set in the environment wins over this one.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}
}  // namespace

std::optional<RendererChoice> parseRendererChoice(std::string_view text) {
  if (equalsAscii(text, "auto")) return RendererChoice::Auto;
  if (equalsAscii(text, "software")) return RendererChoice::Software;
  if (equalsAscii(text, "gpu")) return RendererChoice::Gpu;
  return std::nullopt;
}

bool isSoftwareRasteriser(std::string_view glRenderer) {
  for (std::string_view cpu : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
                               "basic render driver"})
    if (containsAscii(glRenderer, cpu)) return true;
  return false;
}

bool hasGpuDevice(const std::filesystem::path& dev) {
  std::error_code ec;
  // Mesa's render nodes and display cards; NVIDIA's own driver may offer only
  // /dev/nvidia0, WSL's GPU bridge only /dev/dxg.
  for (std::filesystem::directory_iterator it(dev / "dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return std::filesystem::exists(dev / "nvidia0", ec) || std::filesystem::exists(dev / "dxg", ec);
}

bool preferSoftwareRenderer(RendererChoice choice, std::string_view sdlRenderer, std::string_view glRenderer) {
  if (choice == RendererChoice::Software) return true;
  if (choice == RendererChoice::Gpu) return false;
  return containsAscii(sdlRenderer, "opengl") && isSoftwareRasteriser(glRenderer);
}

void Gfx::createWindowRenderer(const GfxOptions& o) {
  const Uint32 vsync = o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  // A renderer named in SDL_RENDER_DRIVER is the user's choice and stays.
  const char* forced = SDL_getenv("SDL_RENDER_DRIVER");
  const bool forcedSoftware = forced && equalsAscii(forced, "software");
  RendererChoice choice = o.renderer;
  if (forced && *forced) choice = forcedSoftware ? RendererChoice::Software : RendererChoice::Gpu;
  std::string why;
#if defined(__linux__) && !defined(__ANDROID__)
  // Without a GPU device Mesa can only offer llvmpipe. Making an OpenGL renderer
  // just to learn that costs about 150 ms of the first frame.
  if (choice == RendererChoice::Auto && !hasGpuDevice("/dev")) {
    choice = RendererChoice::Software;
    why = "no GPU device in /dev/dri";
  }
#endif
  if (choice != RendererChoice::Software) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!renderer_) {
      why = std::string("no GPU renderer: ") + SDL_GetError();
    } else {
      const std::string name = rendererName();
      const std::string gl = containsAscii(name, "opengl") ? currentGlRenderer() : std::string();
      const std::string on = gl.empty() ? std::string() : " on " + gl;
      if (!preferSoftwareRenderer(choice, name, gl)) {
        rendererNote_ = "Renderer: " + name + on +
                        (forced && *forced ? " (SDL_RENDER_DRIVER)" : choice == RendererChoice::Gpu ? " (chosen)" : "");
        return;
      }
      why = name + on + " rasterises on the CPU";
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  } else if (why.empty()) {
    why = forcedSoftware ? "SDL_RENDER_DRIVER" : "chosen";
  }
  drawSoftwareIntoTheWindow();
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | vsync);
  if (renderer_) rendererNote_ = "Renderer: software (" + why + ")";
}

Gfx::~Gfx() {
  // The recorded frames keep their textures alive, and a texture can only be
  // destroyed while its renderer still is there.
  record_.reset();
  lastRecord_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (target_) SDL_FreeSurface(target_);
}

void Gfx::refreshSize() {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
    w_ = w;
    h_ = h;
  }
}

bool Gfx::windowManagerRuns() const {
#if WOMPEL_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window_ || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // Every ICCCM window manager owns the selection WM_S<screen>.
  Display* display = info.info.x11.display;
  std::string name = "WM_S" + std::to_string(DefaultScreen(display));
  Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
#else
  return true;
#endif
}

void Gfx::setFullscreen(bool on) {
  if (!window_ || offscreenDriver_ || on == fullscreen_) return;
#ifdef __EMSCRIPTEN__
  // The page goes full screen (the browser allows it only soon after a tap,
  // so a refused request is simply asked again next time); the canvas then
  // follows the page's size like any other resize.
  wompel_full_screen(on ? 1 : 0);
  return;
#endif
  // Nobody could grant the switch; SDL would stall the frame waiting for the answer.
  if (on && !windowManagerRuns()) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
  refreshSize();
}

void Gfx::clear(Color c) {
  drawnUnrecorded();
  if (record_ && recording_ != Recording::Off) {
    record_->put(DrawRecord::Op::Clear);
    record_->put(c);
    if (recordOnly()) return;
  }
  drawClear(c);
}

void Gfx::setClip(std::optional<Rect> r) {
  drawnUnrecorded();
  if (record_ && recording_ != Recording::Off) {
    record_->put(r ? DrawRecord::Op::Clip : DrawRecord::Op::NoClip);
    if (r) record_->put(*r);
    if (recordOnly()) return;
  }
  drawClip(r);
}

void Gfx::fillRect(Rect r, Color c) {
  drawnUnrecorded();
  if (record_ && recording_ != Recording::Off) {
    record_->put(DrawRecord::Op::Rect);
    record_->put(r);
    record_->put(c);
    if (recordOnly()) return;
  }
  drawRect(r, c);
}

void Gfx::geometry(const GfxVertex* verts, int count, const int* indices, int indexCount, const GfxTexture* texture) {
  drawnUnrecorded();
  if (record_ && recording_ != Recording::Off) {
    if (texture && !recordTexture(*texture)) return drawGeometry(verts, count, indices, indexCount, texture);
    record_->put(DrawRecord::Op::Geometry);
    record_->put(std::int32_t(count));
    record_->put(std::int32_t(indexCount));
    record_->put(std::uint8_t(texture ? 1 : 0));
    record_->putArray(verts, count);
    record_->putArray(indices, indexCount);
    if (recordOnly()) return;
  }
  drawGeometry(verts, count, indices, indexCount, texture);
}

void Gfx::fillConvex(const Vec2* pts, int n, Color c) {
  drawnUnrecorded();
  if (record_ && recording_ != Recording::Off) {
    record_->put(DrawRecord::Op::FillConvex);
    record_->put(std::int32_t(n));
    record_->putArray(pts, n);
    record_->put(c);
    if (recordOnly()) return;
  }
  drawConvex(pts, n, c);
}

void Gfx::drawTexture(const GfxTexture& tex, const Rect* src, Rect dst, float angleDeg, bool flipX, bool flipY,
                      Color tint) {
  drawnUnrecorded();
  if (record_ && recording_ != Recording::Off) {
    if (!recordTexture(tex)) return drawTextureNow(tex, src, dst, angleDeg, flipX, flipY, tint);
    record_->put(DrawRecord::Op::Texture);
    record_->put(std::uint8_t((src ? 1 : 0) | (flipX ? 2 : 0) | (flipY ? 4 : 0)));
    if (src) record_->put(*src);
    record_->put(dst);
    record_->put(angleDeg);
    record_->put(tint);
    if (recordOnly()) return;
  }
  drawTextureNow(tex, src, dst, angleDeg, flipX, flipY, tint);
}

bool Gfx::recordTexture(const GfxTexture& tex) {
  TexturePtr owner = std::const_pointer_cast<GfxTexture>(tex.weak_from_this().lock());
  if (!owner) {
    // Nobody keeps it for later: the frame draws as it comes, and the next one
    // cannot be compared with it.
    drawRecordedSoFar();
    recordIncomplete_ = true;
    return false;
  }
  record_->put(DrawRecord::Op::TextureRef);
  record_->put(tex.contentId());
  record_->textures.push_back(std::move(owner));
  return true;
}

void Gfx::beginRecording() {
  if (!record_) {
    record_ = std::make_unique<DrawRecord>();
    lastRecord_ = std::make_unique<DrawRecord>();
  }
  record_->clear();
  recording_ = Recording::Deferred;
  recordIncomplete_ = false;
  record_->put(DrawRecord::Op::Size);
  record_->put(std::int32_t(w_));
  record_->put(std::int32_t(h_));
}

void Gfx::drawRecordedSoFar() {
  if (recording_ != Recording::Deferred) return;
  recording_ = Recording::Passthrough;
  replay(*record_);
}

bool Gfx::endRecording(bool force) {
  if (recording_ == Recording::Off) return false;
  bool drew = recording_ == Recording::Passthrough;
  recording_ = Recording::Off;
  if (!drew && (force || !lastRecordValid_ || !record_->sameCalls(*lastRecord_))) {
    replay(*record_);
    drew = true;
  }
  std::swap(record_, lastRecord_);
  record_->clear();
  lastRecordValid_ = !recordIncomplete_;
  return drew;
}

void Gfx::replay(const DrawRecord& record) {
  using Op = DrawRecord::Op;
  thread_local std::vector<GfxVertex> verts;
  thread_local std::vector<int> indices;
  thread_local std::vector<Vec2> points;
  DrawRecord::Reader in{record};
  std::size_t nextTexture = 0;
  const GfxTexture* tex = nullptr;  // the one the last TextureRef named
  while (!in.done()) {
    switch (in.get<Op>()) {
      case Op::Size:
        in.get<std::int32_t>();
        in.get<std::int32_t>();
        break;
      case Op::TextureRef:
        in.get<std::uint64_t>();
        tex = record.textures[nextTexture++].get();
        break;
      case Op::Clear:
        drawClear(in.get<Color>());
        break;
      case Op::Clip:
        drawClip(in.get<Rect>());
        break;
      case Op::NoClip:
        drawClip(std::nullopt);
        break;
      case Op::Rect: {
        const Rect r = in.get<Rect>();
        drawRect(r, in.get<Color>());
        break;
      }
      case Op::Geometry: {
        const int count = in.get<std::int32_t>();
        const int indexCount = in.get<std::int32_t>();
        const bool textured = in.get<std::uint8_t>() != 0;
        const GfxVertex* v = in.array(count, verts);
        const int* i = in.array(indexCount, indices);
        drawGeometry(v, count, i, indexCount, textured ? tex : nullptr);
        break;
      }
      case Op::FillConvex: {
        const int n = in.get<std::int32_t>();
        const Vec2* p = in.array(n, points);
        drawConvex(p, n, in.get<Color>());
        break;
      }
      case Op::Texture: {
        const std::uint8_t flags = in.get<std::uint8_t>();
        Rect src{};
        if (flags & 1) src = in.get<Rect>();
        const Rect dst = in.get<Rect>();
        const float angle = in.get<float>();
        const Color tint = in.get<Color>();
        drawTextureNow(*tex, (flags & 1) ? &src : nullptr, dst, angle, (flags & 2) != 0, (flags & 4) != 0, tint);
        break;
      }
    }
  }
}

void Gfx::drawClear(Color c) {
  if (PixelTarget t = directTarget(); t.pixels) {
    const PixelSpan whole{0, 0, t.width, t.height};
    return wompel::fillSpans(t, whole, {whole}, to8(c.r), to8(c.g), to8(c.b), 255);
  }
  SDL_SetRenderDrawColor(renderer_, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
  SDL_RenderClear(renderer_);
}

void Gfx::drawClip(std::optional<Rect> r) {
  if (!r) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    clip_.reset();
    return;
  }
  SDL_Rect c{static_cast<int>(r->x), static_cast<int>(r->y), static_cast<int>(r->width + 0.5f),
             static_cast<int>(r->height + 0.5f)};
  SDL_RenderSetClipRect(renderer_, &c);
  clip_ = PixelSpan{c.x, c.y, c.w, c.h};
}

void Gfx::useBlending(bool on) {
  if (on == blending_) return;
  SDL_SetRenderDrawBlendMode(renderer_, on ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  blending_ = on;
}

void Gfx::drawRect(Rect r, Color c) {
  if (software_) {
    // Rounding both edges keeps neighbours flush.
    const int x0 = static_cast<int>(std::round(r.x)), y0 = static_cast<int>(std::round(r.y));
    const int x1 = static_cast<int>(std::round(r.x + r.width)), y1 = static_cast<int>(std::round(r.y + r.height));
    if (x1 > x0 && y1 > y0) fillSpans({PixelSpan{x0, y0, x1 - x0, y1 - y0}}, c);
    return;
  }
  useBlending(to8(c.a) < 255);
  SDL_SetRenderDrawColor(renderer_, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
  SDL_FRect f{r.x, r.y, r.width, r.height};
  SDL_RenderFillRectF(renderer_, &f);
}

namespace {
// Two triangles over the four corners of an upright rectangle in one colour:
// the rectangle, or nullopt. Its corners go to the indices' vertices 0..3.
std::optional<Rect> uprightRectangle(const GfxVertex* v, int count, const int* idx, int indexCount) {
  if (count != 4 || indexCount != 6) return std::nullopt;
  float x0 = v[0].pos.x, x1 = v[0].pos.x, y0 = v[0].pos.y, y1 = v[0].pos.y;
  for (int i = 1; i < 4; ++i) {
    if (!(v[i].color == v[0].color)) return std::nullopt;
    x0 = std::min(x0, v[i].pos.x), x1 = std::max(x1, v[i].pos.x);
    y0 = std::min(y0, v[i].pos.y), y1 = std::max(y1, v[i].pos.y);
  }
  for (int i = 0; i < 4; ++i)
    if ((v[i].pos.x != x0 && v[i].pos.x != x1) || (v[i].pos.y != y0 && v[i].pos.y != y1)) return std::nullopt;
  // Each triangle leaves out one corner; together they cover the rectangle when
  // the two left out lie on a diagonal.
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    int seen = 0;
    for (int k = 0; k < 3; ++k) {
      const int i = idx[t * 3 + k];
      if (i < 0 || i > 3 || (seen & (1 << i))) return std::nullopt;
      seen |= 1 << i;
    }
    missing[t] = __builtin_ctz(~seen & 0xF);
  }
  const Vec2 a = v[missing[0]].pos, b = v[missing[1]].pos;
  if (a.x == b.x || a.y == b.y || x1 <= x0 || y1 <= y0) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}


}  // namespace

void Gfx::drawGeometry(const GfxVertex* verts, int count, const int* indices, int indexCount,
                       const GfxTexture* texture) {
  if (count <= 0) return;
  // The software renderer fills a rectangle row by row, but rasterises
  // triangles pixel by pixel (blending is many times slower there).
  if (!texture)
    if (std::optional<Rect> r = uprightRectangle(verts, count, indices, indexCount)) return drawRect(*r, verts[0].color);
  if (software_ && !texture && fillAsSpans(verts, count, indices, indexCount)) return;
  thread_local std::vector<SDL_Vertex> buf;
  buf.resize(static_cast<std::size_t>(count));
  bool opaque = true;
  for (int i = 0; i < count; ++i) {
    const GfxVertex& v = verts[i];
    buf[static_cast<std::size_t>(i)] = SDL_Vertex{
        {v.pos.x, v.pos.y}, {to8(v.color.r), to8(v.color.g), to8(v.color.b), to8(v.color.a)}, {v.uv.x, v.uv.y}};
    opaque = opaque && buf[static_cast<std::size_t>(i)].color.a == 255;
  }
  useBlending(texture || !opaque);
  SDL_RenderGeometry(renderer_, texture ? texture->sdl() : nullptr, buf.data(), count, indices, indexCount);
}

namespace {
// Corners in order turning the same way at each (none straight or back).
bool convexQuad(const Vec2 (&q)[4]) {
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = q[i], b = q[(i + 1) % 4], c = q[(i + 2) % 4];
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    if (s == 0 || (sign != 0 && s != sign)) return false;
    sign = s;
  }
  return true;
}
}  // namespace

bool Gfx::fillAsSpans(const GfxVertex* verts, int count, const int* indices, int indexCount) {
  // SDL tests every pixel of a triangle's bounding box (a thin fan triangle of a
  // circle has a box many times its area); here each triangle becomes the rows
  // it covers, filled as rectangles in one call.
  for (int i = 1; i < count; ++i)
    if (!(verts[i].color == verts[0].color)) return false;
  thread_local std::vector<PixelSpan> spans;
  spans.clear();
  auto valid = [count](int i) { return i >= 0 && i < count; };
  for (int t = 0; t + 2 < indexCount; t += 3) {
    const int i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    if (!valid(i0) || !valid(i1) || !valid(i2)) return false;
    // Two triangles over one diagonal (a ground segment, a stroke's piece)
    // that make a convex quad cover the same pixels as the quad: one pass over its rows.
    if (t + 5 < indexCount && indices[t + 3] == i0 && indices[t + 4] == i2 && valid(indices[t + 5])) {
      const Vec2 quad[4] = {verts[i0].pos, verts[i1].pos, verts[i2].pos, verts[indices[t + 5]].pos};
      if (convexQuad(quad)) {
        appendConvexSpans(quad, 4, w_, h_, spans);
        t += 3;
        continue;
      }
    }
    const Vec2 tri[3] = {verts[i0].pos, verts[i1].pos, verts[i2].pos};
    appendConvexSpans(tri, 3, w_, h_, spans);
  }
  fillSpans(spans, verts[0].color);
  return true;
}

namespace {
// XRGB8888 or ARGB8888: the bytes of textureFormat() in the software renderer.
bool argbLayout(const SDL_Surface* s) {
  return s && s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000u && s->format->Gmask == 0xFF00u &&
         s->format->Bmask == 0xFFu;
}
}  // namespace

SDL_Surface* Gfx::outputSurface() const { return target_ ? target_ : SDL_GetWindowSurface(window_); }

PixelTarget Gfx::directTarget() {
  if (!software_) return {};
  SDL_Surface* s = outputSurface();
  if (!argbLayout(s) || SDL_MUSTLOCK(s)) return {};
  SDL_RenderFlush(renderer_);  // what is queued lands first
  return {static_cast<std::uint32_t*>(s->pixels), s->pitch / 4, s->w, s->h};
}

void Gfx::fillSpans(const std::vector<PixelSpan>& spans, Color c) {
  if (spans.empty()) return;
  if (PixelTarget t = directTarget(); t.pixels) {
    const PixelSpan whole{0, 0, t.width, t.height};
    return wompel::fillSpans(t, clip_.value_or(whole), spans, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
  }
  thread_local std::vector<SDL_Rect> rects;
  rects.clear();
  for (const PixelSpan& s : spans) rects.push_back({s.x, s.y, s.w, s.h});
  useBlending(to8(c.a) < 255);
  SDL_SetRenderDrawColor(renderer_, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
  SDL_RenderFillRects(renderer_, rects.data(), static_cast<int>(rects.size()));
}

void Gfx::drawConvex(const Vec2* pts, int n, Color c) {
  if (n < 3) return;
  if (software_) {
    // One span a row; as triangles of a fan, SDL would test every pixel of each one's box.
    thread_local std::vector<PixelSpan> spans;
    spans.clear();
    appendConvexSpans(pts, n, w_, h_, spans);
    return fillSpans(spans, c);
  }
  thread_local std::vector<GfxVertex> fan;
  thread_local std::vector<int> idx;
  fan.clear();
  idx.clear();
  for (int i = 0; i < n; ++i) fan.push_back({pts[i], c, {0, 0}});
  for (int i = 1; i + 1 < n; ++i) idx.insert(idx.end(), {0, i, i + 1});
  drawGeometry(fan.data(), n, idx.data(), static_cast<int>(idx.size()), nullptr);
}

void Gfx::drawTextureNow(const GfxTexture& tex, const Rect* src, Rect dst, float angleDeg, bool flipX, bool flipY,
                         Color tint) {
  SDL_SetTextureColorMod(tex.sdl(), to8(tint.r), to8(tint.g), to8(tint.b));
  SDL_SetTextureAlphaMod(tex.sdl(), to8(tint.a));
  // The software renderer blends pixel by pixel on a slow path, so a large
  // opaque picture (the level map) is copied without blending.
  if (tex.opaque())
    SDL_SetTextureBlendMode(tex.sdl(), to8(tint.a) < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_Rect s;
  if (src) s = {static_cast<int>(src->x), static_cast<int>(src->y), static_cast<int>(src->width),
                static_cast<int>(src->height)};
  SDL_FRect d{dst.x, dst.y, dst.width, dst.height};
  int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  if (software_ && !src && std::abs(d.w - float(tex.width())) < 1 && std::abs(d.h - float(tex.height())) < 1) {
    // A texture made at the drawn size (sprites in exact sizes, texts): whole
    // pixels, so SDL copies it instead of stretching it through a temporary
    // surface. It moves by at most half a pixel.
    d = {std::round(d.x + (d.w - float(tex.width())) / 2), std::round(d.y + (d.h - float(tex.height())) / 2),
         float(tex.width()), float(tex.height())};
    if (angleDeg == 0 && flip == 0)
      if (const BlitSource* b = tex.blitSource())
        if (PixelTarget t = directTarget(); t.pixels) {
          // SDL blends every pixel; the runs skip the clear ones and copy the opaque ones.
          const PixelSpan whole{0, 0, t.width, t.height};
          return blitPicture(t, clip_.value_or(whole), *b, static_cast<int>(d.x), static_cast<int>(d.y), to8(tint.r),
                             to8(tint.g), to8(tint.b), to8(tint.a));
        }
    if (angleDeg == 0 && flip == 0) SDL_RenderCopyF(renderer_, tex.sdl(), nullptr, &d);
    else SDL_RenderCopyExF(renderer_, tex.sdl(), nullptr, &d, angleDeg, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  if (software_) {
    // Shrinking by more than a bucket step happens only while a larger picture
    // stands in for a size in the making (a zoom): nearest pixels cost half of
    // SDL's linear stretch there, and the motion hides the difference.
    const float shrink = std::min(float(src ? s.w : tex.width()) / std::max(d.w, 1.0f),
                                  float(src ? s.h : tex.height()) / std::max(d.h, 1.0f));
    SDL_SetTextureScaleMode(tex.sdl(), shrink > 1.45f ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
  if (angleDeg == 0 && flip == 0) {
    // SDL's software renderer stretches a picture that reaches past the
    // output into a temporary surface of its whole size first (tens of MB
    // for a zoomed-in map), so only the part on the output is handed over.
    SDL_Rect whole = src ? s : SDL_Rect{0, 0, tex.width(), tex.height()};
    SDL_FRect out{0, 0, float(w_), float(h_)};
    const bool pastEdge = d.x < out.x || d.y < out.y || d.x + d.w > out.w || d.y + d.h > out.h;
    if (pastEdge && d.w > 0 && d.h > 0 && whole.w > 0 && whole.h > 0) {
      const float sx = whole.w / d.w, sy = whole.h / d.h;  // source pixels per output pixel
      const float vx0 = std::max(d.x, out.x), vy0 = std::max(d.y, out.y);
      const float vx1 = std::min(d.x + d.w, out.w), vy1 = std::min(d.y + d.h, out.h);
      if (vx1 <= vx0 || vy1 <= vy0) return;
      // Whole source pixels that cover the visible part, then their exact place.
      const int x0 = static_cast<int>(std::floor((vx0 - d.x) * sx)), y0 = static_cast<int>(std::floor((vy0 - d.y) * sy));
      const int x1 = std::min(whole.w, static_cast<int>(std::ceil((vx1 - d.x) * sx)));
      const int y1 = std::min(whole.h, static_cast<int>(std::ceil((vy1 - d.y) * sy)));
      SDL_Rect part{whole.x + x0, whole.y + y0, x1 - x0, y1 - y0};
      // Kept inside the output (at most a source pixel of stretch), so SDL never takes its slow path.
      const float px0 = std::max(vx0, d.x + x0 / sx), py0 = std::max(vy0, d.y + y0 / sy);
      SDL_FRect placed{px0, py0, std::min(vx1, d.x + x1 / sx) - px0, std::min(vy1, d.y + y1 / sy) - py0};
      SDL_RenderCopyF(renderer_, tex.sdl(), &part, &placed);
      return;
    }
    SDL_RenderCopyF(renderer_, tex.sdl(), src ? &s : nullptr, &d);
  } else {
    SDL_RenderCopyExF(renderer_, tex.sdl(), src ? &s : nullptr, &d, angleDeg, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
  }
}

void Gfx::present() { SDL_RenderPresent(renderer_); }

int Gfx::displayRefreshRate() const {
  if (!window_ || offscreenDriver_) return 0;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

bool Gfx::setVsync(bool on) {
  if (!renderer_ || offscreenDriver_) return false;
  if (SDL_RenderSetVSync(renderer_, on ? 1 : 0) != 0) return false;
  vsync_ = on;
  return true;
}

std::string Gfx::rendererName() const {
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return {};
  return info.name;
}

bool Gfx::savePng(const std::string& path, std::string& error) {
  drawRecordedSoFar();
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!shot) {
    error = SDL_GetError();
    return false;
  }
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
  if (ok) ok = IMG_SavePNG(shot, path.c_str()) == 0;
  if (!ok) error = SDL_GetError();
  SDL_FreeSurface(shot);
  return ok;
}

// Only large pictures are worth the scan; small sprites blend quickly enough.
bool Gfx::surfaceOpaque(SDL_Surface* s) {
  if (s->w * s->h < 256 * 256 || !s->format->Amask || s->format->BytesPerPixel != 4) return !s->format->Amask && s->w * s->h >= 256 * 256;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  bool opaque = true;
  const Uint32 mask = s->format->Amask;
  for (int y = 0; y < s->h && opaque; ++y) {
    const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] & mask) != mask) {
        opaque = false;
        break;
      }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return opaque;
}

std::uint32_t Gfx::textureFormat() const {
  // What makeTexture converts to for the software renderer.
  if (software_) return SDL_PIXELFORMAT_ARGB8888;
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return SDL_PIXELFORMAT_UNKNOWN;
  // The choice SDL_CreateTextureFromSurface makes for a surface with alpha.
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    Uint32 f = info.texture_formats[i];
    if (!SDL_ISPIXELFORMAT_FOURCC(f) && SDL_ISPIXELFORMAT_ALPHA(f)) return f;
  }
  return info.num_texture_formats > 0 ? info.texture_formats[0] : static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN);
}

std::uint32_t Gfx::opaqueTextureFormat() {
  // The software renderer copies a picture in the output's own format without
  // blending row by row (and stretches it in place); any other format goes
  // through a conversion, and a stretch through temporary surfaces.
  if (!software_) return textureFormat();
  const SDL_Surface* s = outputSurface();
  return argbLayout(s) ? s->format->format : textureFormat();
}

TexturePtr Gfx::makeEmptyTexture(int width, int height, bool opaque) {
  const std::uint32_t format = opaque ? opaqueTextureFormat() : textureFormat();
  // Streaming in software: its pixels can then be read where Gfx copies them itself.
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, format, software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, width, height);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  auto tex = std::make_shared<GfxTexture>(t, width, height, opaque);
  void* pixels = nullptr;
  int pitch = 0;
  // The software renderer's lock hands out the texture's own surface and its unlock does nothing,
  // so the pixels stay where they are for the texture's life.
  if (software_ && SDL_BYTESPERPIXEL(format) == 4 && SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0) {
    SDL_UnlockTexture(t);
    const bool argb = format == SDL_PIXELFORMAT_ARGB8888 || (opaque && (format == SDL_PIXELFORMAT_RGB888));
    if (argb) tex->setPixels(static_cast<const std::uint32_t*>(pixels), pitch / 4);
  }
  return tex;
}

TexturePtr Gfx::captureTexture(Rect area) {
  if (!renderer_) return nullptr;
  drawRecordedSoFar();  // it reads what has been drawn
  SDL_Rect r{static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.width + 0.5f),
             static_cast<int>(area.height + 0.5f)};
  SDL_Rect whole{0, 0, w_, h_};
  if (!SDL_IntersectRect(&r, &whole, &r)) return nullptr;
  // Read straight into the texture's own pixels: one copy of the area, no surface between.
  const std::uint32_t format = opaqueTextureFormat();
  SDL_Texture* t = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, r.w, r.h);
  if (!t) return nullptr;
  void* pixels = nullptr;
  int pitch = 0;
  bool ok = SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0;
  if (ok) {
    ok = SDL_RenderReadPixels(renderer_, &r, format, pixels, pitch) == 0;
    SDL_UnlockTexture(t);
  }
  if (!ok) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  return std::make_shared<GfxTexture>(t, r.w, r.h, true);
}

bool Gfx::updateRows(GfxTexture& texture, SDL_Surface* surface, int top, int rows) {
  texture.contentChanged();
  SDL_Rect r{0, top, surface->w, rows};
  const auto* pixels = static_cast<const Uint8*>(surface->pixels) + std::ptrdiff_t(top) * surface->pitch;
  return SDL_UpdateTexture(texture.sdl(), &r, pixels, surface->pitch) == 0;
}

TexturePtr Gfx::makeTexture(SDL_Surface* surface, std::optional<bool> opaque) {
  if (!surface) return nullptr;
  // The window surface is XRGB8888; SDL blends ARGB8888 onto it with SIMD, but
  // other orders (SDL_image gives ABGR) one channel at a time, about 10x slower.
  SDL_Surface* converted = nullptr;
  if (software_ && surface->format->Amask && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
    converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (converted) surface = converted;
  }
  TexturePtr tex = textureFrom(surface, opaque);
  if (converted) SDL_FreeSurface(converted);
  return tex;
}

TexturePtr Gfx::textureFrom(SDL_Surface* surface, std::optional<bool> opaque) {
  if (software_ && surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
    TexturePtr tex = makeEmptyTexture(surface->w, surface->h, opaque ? *opaque : surfaceOpaque(surface));
    if (tex && updateRows(*tex, surface, 0, surface->h)) return tex;
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return std::make_shared<GfxTexture>(t, surface->w, surface->h, opaque ? *opaque : surfaceOpaque(surface));
}

}  // namespace wompel
