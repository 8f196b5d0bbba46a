#include "platform/present/Gfx.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#if WOMPEL_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace wompel {

namespace {
Uint8 to8(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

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
      Uint32 rflags = o.offscreen ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
      if (o.vsync && !o.offscreen) rflags |= SDL_RENDERER_PRESENTVSYNC;
      g->renderer_ = SDL_CreateRenderer(g->window_, -1, rflags);
      if (!g->renderer_ && !o.offscreen) {
        // The software fallback draws into the window surface; by default SDL would show
        // that surface through a GL texture (llvmpipe without a GPU), which measures about
        // 1.5x slower than handing the surface to the window directly.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        g->renderer_ = SDL_CreateRenderer(g->window_, -1, SDL_RENDERER_SOFTWARE);
      }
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

Gfx::~Gfx() {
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
  // Nobody could grant the switch; SDL would stall the frame waiting for the answer.
  if (on && !windowManagerRuns()) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
  refreshSize();
}

void Gfx::clear(Color c) {
  SDL_SetRenderDrawColor(renderer_, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
  SDL_RenderClear(renderer_);
}

void Gfx::setClip(std::optional<Rect> r) {
  if (!r) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  SDL_Rect c{static_cast<int>(r->x), static_cast<int>(r->y), static_cast<int>(r->width + 0.5f),
             static_cast<int>(r->height + 0.5f)};
  SDL_RenderSetClipRect(renderer_, &c);
}

void Gfx::useBlending(bool on) {
  if (on == blending_) return;
  SDL_SetRenderDrawBlendMode(renderer_, on ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  blending_ = on;
}

void Gfx::fillRect(Rect r, Color c) {
  useBlending(to8(c.a) < 255);
  SDL_SetRenderDrawColor(renderer_, to8(c.r), to8(c.g), to8(c.b), to8(c.a));
  SDL_FRect f{r.x, r.y, r.width, r.height};
  if (software_) {
    // The software renderer truncates a rect's size; rounding both edges keeps neighbours flush.
    float x0 = std::round(r.x), y0 = std::round(r.y);
    f = {x0, y0, std::round(r.x + r.width) - x0, std::round(r.y + r.height) - y0};
  }
  SDL_RenderFillRectF(renderer_, &f);
}

void Gfx::geometry(const GfxVertex* verts, int count, const int* indices, int indexCount,
                   const GfxTexture* texture) {
  if (count <= 0) return;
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

void Gfx::drawTexture(const GfxTexture& tex, const Rect* src, Rect dst, float angleDeg, bool flipX, bool flipY,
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
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return SDL_PIXELFORMAT_UNKNOWN;
  // The choice SDL_CreateTextureFromSurface makes for a surface with alpha.
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    Uint32 f = info.texture_formats[i];
    if (!SDL_ISPIXELFORMAT_FOURCC(f) && SDL_ISPIXELFORMAT_ALPHA(f)) return f;
  }
  return info.num_texture_formats > 0 ? info.texture_formats[0] : SDL_PIXELFORMAT_UNKNOWN;
}

TexturePtr Gfx::makeEmptyTexture(int width, int height, bool opaque) {
  SDL_Texture* t = SDL_CreateTexture(renderer_, textureFormat(), SDL_TEXTUREACCESS_STATIC, width, height);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return std::make_shared<GfxTexture>(t, width, height, opaque);
}

bool Gfx::updateRows(GfxTexture& texture, SDL_Surface* surface, int top, int rows) {
  SDL_Rect r{0, top, surface->w, rows};
  const auto* pixels = static_cast<const Uint8*>(surface->pixels) + std::ptrdiff_t(top) * surface->pitch;
  return SDL_UpdateTexture(texture.sdl(), &r, pixels, surface->pitch) == 0;
}

TexturePtr Gfx::makeTexture(SDL_Surface* surface, std::optional<bool> opaque) {
  if (!surface) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return std::make_shared<GfxTexture>(t, surface->w, surface->h, opaque ? *opaque : surfaceOpaque(surface));
}

}  // namespace wompel
