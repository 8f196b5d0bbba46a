#include "platform/present/SpriteCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace wompel {

namespace fs = std::filesystem;

namespace {
constexpr float kPixelsPerUnit = 100.0f;

std::optional<Vec2> readPair(const nlohmann::json& j) {
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
    return Vec2{j[0].get<float>(), j[1].get<float>()};
  if (j.is_object() && j.contains("x") && j.contains("y") && j["x"].is_number() && j["y"].is_number())
    return Vec2{j["x"].get<float>(), j["y"].get<float>()};
  return std::nullopt;
}

float svgLength(const std::string& v) {
  try {
    return std::stof(v);  // "120", "120px", "120.5"
  } catch (...) {
    return 0;
  }
}

// Natural size of an SVG from its root attributes, without rasterising it.
bool svgSize(const std::string& path, int& w, int& h) {
  std::ifstream in(path);
  if (!in) return false;
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  auto svgPos = head.find("<svg");
  if (svgPos == std::string::npos) return false;
  std::string tag = head.substr(svgPos, head.find('>', svgPos) - svgPos);
  std::smatch m;
  float fw = 0, fh = 0;
  if (std::regex_search(tag, m, std::regex(R"(\swidth\s*=\s*["']([^"']+)["'])"))) fw = svgLength(m[1]);
  if (std::regex_search(tag, m, std::regex(R"(\sheight\s*=\s*["']([^"']+)["'])"))) fh = svgLength(m[1]);
  if ((fw <= 0 || fh <= 0) &&
      std::regex_search(tag, m, std::regex(R"(viewBox\s*=\s*["']([^"']+)["'])"))) {
    std::istringstream vb(m[1].str());
    float x, y, vw, vh;
    char c;
    if ((vb >> x >> y >> vw >> vh) || (vb.clear(), vb.str(m[1].str()), vb >> x >> c >> y >> c >> vw >> c >> vh)) {
      fw = vw;
      fh = vh;
    }
  }
  if (fw <= 0 || fh <= 0) return false;
  w = static_cast<int>(std::lround(fw));
  h = static_cast<int>(std::lround(fh));
  return w > 0 && h > 0;
}
constexpr int kMaxTextureSide = 8192;
}  // namespace

SpriteCache::SpriteCache(std::string spriteDir, Warn warn) : dir_(std::move(spriteDir)), warn_(std::move(warn)) {
  loadManifest();
}

SpriteCache::~SpriteCache() = default;

void SpriteCache::loadManifest() {
  fs::path p = fs::path(dir_) / "manifest.json";
  std::ifstream in(p);
  if (!in) return;
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (warn_) warn_("Sprites: " + p.string() + " is not a JSON object; sizes come from the files");
    return;
  }
  const nlohmann::json& list = j.contains("sprites") ? j["sprites"] : j;
  auto take = [&](const std::string& name, const nlohmann::json& e) {
    if (!e.is_object()) return;
    ManifestEntry m;
    if (e.contains("size")) m.size = readPair(e["size"]);
    if (!m.size && e.contains("width") && e.contains("height") && e["width"].is_number() && e["height"].is_number())
      m.size = Vec2{e["width"].get<float>(), e["height"].get<float>()};
    if (e.contains("pivot")) m.pivot = readPair(e["pivot"]);
    for (const char* k : {"pixelsPerUnit", "ppu"})
      if (e.contains(k) && e[k].is_number()) m.pixelsPerUnit = e[k].get<float>();
    if (m.size && (m.size->x <= 0 || m.size->y <= 0)) m.size.reset();
    manifest_[name] = m;
  };
  if (list.is_object()) {
    for (auto it = list.begin(); it != list.end(); ++it) take(it.key(), it.value());
  } else if (list.is_array()) {
    for (const auto& e : list)
      if (e.is_object() && e.contains("name") && e["name"].is_string()) take(e["name"].get<std::string>(), e);
  }
}

const SpriteInfo* SpriteCache::info(const std::string& name) {
  auto it = infos_.find(name);
  if (it != infos_.end()) return it->second.get();
  std::unique_ptr<SpriteInfo> si;
  // A name never leaves the sprite folder: "../" and absolute paths are refused.
  bool safe = !name.empty() && name.find("..") == std::string::npos && name[0] != '/' && name.find('\\') == std::string::npos;
  std::string stem = name;
  for (const char* ext : {".svg", ".png"})
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ext) == 0) stem.resize(stem.size() - 4);
  for (const char* ext : {".svg", ".png"}) {
    if (!safe) break;
    fs::path p = fs::path(dir_) / (stem + ext);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) continue;
    auto s = std::make_unique<SpriteInfo>();
    s->file = p.string();
    s->vector = std::string(ext) == ".svg";
    bool sized = s->vector && svgSize(s->file, s->pixelWidth, s->pixelHeight);
    if (!sized) {
      SDL_Surface* surf = IMG_Load(s->file.c_str());
      if (!surf) continue;
      s->pixelWidth = surf->w;
      s->pixelHeight = surf->h;
      SDL_FreeSurface(surf);
    }
    float ppu = kPixelsPerUnit;
    auto m = manifest_.find(stem);
    if (m != manifest_.end() && m->second.pixelsPerUnit > 0) ppu = m->second.pixelsPerUnit;
    s->size = {s->pixelWidth / ppu, s->pixelHeight / ppu};
    if (m != manifest_.end()) {
      if (m->second.size) s->size = *m->second.size;
      if (m->second.pivot) s->pivot = *m->second.pivot;
    }
    si = std::move(s);
    break;
  }
  if (!si && warn_) warn_("Sprite \"" + name + "\" not found in " + dir_);
  const SpriteInfo* out = si.get();
  infos_.emplace(name, std::move(si));
  return out;
}

TexturePtr SpriteCache::texture(Gfx& gfx, const std::string& name, float pixelHeight) {
  const SpriteInfo* s = info(name);
  if (!s) return nullptr;
  int bucket = 0;
  if (s->vector) {
    // Power-of-two height steps: a zooming camera re-rasterises a few times, not every frame.
    float want = std::clamp(pixelHeight, 8.0f, 2048.0f);
    bucket = 8;
    while (bucket < want) bucket *= 2;
  }
  auto key = std::make_pair(name, bucket);
  auto it = textures_.find(key);
  if (it != textures_.end()) {
    it->second.lastUse = frame_;
    return it->second.tex;
  }
  SDL_Surface* surf = nullptr;
  if (s->vector) {
    SDL_RWops* rw = SDL_RWFromFile(s->file.c_str(), "rb");
    float aspect = float(s->pixelWidth) / float(s->pixelHeight);
    int w = std::max(1, static_cast<int>(std::lround(bucket * aspect)));
    int h = bucket;
    // A very wide picture keeps to a texture size every renderer takes.
    if (w > kMaxTextureSide) {
      w = kMaxTextureSide;
      h = std::max(1, static_cast<int>(std::lround(float(w) / aspect)));
    }
    if (rw) surf = IMG_LoadSizedSVG_RW(rw, w, h);
    if (rw) SDL_RWclose(rw);
  } else {
    surf = IMG_Load(s->file.c_str());
  }
  TexturePtr tex;
  if (surf) {
    tex = gfx.makeTexture(surf);
    SDL_FreeSurface(surf);
  }
  if (!tex && warn_) warn_("Sprite \"" + name + "\" could not be loaded: " + SDL_GetError());
  // A failure is remembered too, so it is reported once.
  std::size_t bytes = tex ? std::size_t(tex->width()) * std::size_t(tex->height()) * 4 : 0;
  textures_[key] = Cached{tex, bytes, frame_};
  textureBytes_ += bytes;
  return tex;
}

void SpriteCache::endFrame() {
  while (textureBytes_ > budgetBytes_) {
    auto oldest = textures_.end();
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
      if (it->second.bytes == 0 || it->second.lastUse >= frame_) continue;
      if (oldest == textures_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest == textures_.end()) break;  // everything left was drawn this frame
    textureBytes_ -= oldest->second.bytes;
    textures_.erase(oldest);
  }
  ++frame_;
}

}  // namespace wompel
