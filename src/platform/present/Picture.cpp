/*
 * Loads an image file through SDL_image into tightly packed RGBA bytes and reads single pixels
 * back; load brings the source format to four bytes a pixel, which at relies on for its offsets.
 */
#include "platform/present/Picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace wompel {

Picture::Rgba Picture::at(int x, int yFromBottom) const {
  // In a picture 100 high, yFromBottom 0 is row 99 and 100 is row -1, which the bounds check turns
  // into zeros.
  int y = height - 1 - yFromBottom;
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::optional<Picture> Picture::load(const std::string& path, std::string& error) {
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) {
    error = IMG_GetError();
    return std::nullopt;
  }
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!s) {
    error = SDL_GetError();
    return std::nullopt;
  }
  Picture pic;
  pic.width = s->w;
  pic.height = s->h;
  pic.rgba.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4);
  // Copied row by row, since a surface's pitch can exceed width * 4 while rgba has no padding.
  for (int y = 0; y < s->h; ++y)
    std::memcpy(pic.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w) * 4,
                static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch, static_cast<std::size_t>(s->w) * 4);
  SDL_FreeSurface(s);
  return pic;
}

}  // namespace wompel
