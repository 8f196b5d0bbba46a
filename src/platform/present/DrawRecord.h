#pragma once
// A frame's draw calls as bytes (so two frames compare with one memcmp) and the
// textures they draw. Only Gfx writes and replays it.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/present/Gfx.h"

namespace wompel {

struct DrawRecord {
  enum class Op : std::uint8_t { Size, TextureRef, Clear, Clip, NoClip, Rect, Geometry, FillConvex, Texture };

  std::vector<unsigned char> bytes;
  std::vector<TexturePtr> textures;  // kept alive until the frame is drawn

  void clear() {
    bytes.clear();
    textures.clear();
  }
  bool sameCalls(const DrawRecord& other) const { return bytes == other.bytes; }

  // Values without padding only (floats, ints, the structs made of them), so equal calls are equal bytes.
  template <class T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    putBytes(&v, sizeof v);
  }
  template <class T>
  void putArray(const T* v, int count) {
    if (count > 0) putBytes(v, sizeof(T) * static_cast<std::size_t>(count));
  }
  void putBytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }

  struct Reader {
    const DrawRecord& record;
    std::size_t at = 0;
    bool done() const { return at >= record.bytes.size(); }
    template <class T>
    T get() {
      T v;
      std::memcpy(&v, record.bytes.data() + at, sizeof v);
      at += sizeof v;
      return v;
    }
    // Copied out: the bytes keep no alignment.
    template <class T>
    const T* array(int count, std::vector<T>& into) {
      into.resize(static_cast<std::size_t>(std::max(count, 0)));
      if (count > 0) std::memcpy(into.data(), record.bytes.data() + at, sizeof(T) * into.size());
      at += sizeof(T) * into.size();
      return into.data();
    }
  };
};

static_assert(sizeof(GfxVertex) == 8 * sizeof(float) && sizeof(Rect) == 4 * sizeof(float) &&
              sizeof(Color) == 4 * sizeof(float) && sizeof(Vec2) == 2 * sizeof(float));

}  // namespace wompel
