#include "platform/present/SpriteCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "platform/ProcessMemory.h"
#include "platform/present/PrefaultedMemory.h"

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

// The value of attribute `name` in a tag's text: whitespace, the name, `=` and a quoted value.
std::optional<std::string> attributeValue(const std::string& tag, std::string_view name) {
  const auto space = [&](std::size_t i) { return i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])); };
  for (std::size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
    if (at == 0 || !space(at - 1)) continue;  // "stroke-width" is not "width"
    std::size_t i = at + name.size();
    while (space(i)) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (space(i)) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const std::size_t end = tag.find(tag[i], i + 1);
    if (end == std::string::npos) return std::nullopt;
    return tag.substr(i + 1, end - i - 1);
  }
  return std::nullopt;
}

// Natural size of an SVG from its root attributes, without rasterising it.
// Called for every sprite a scene meets first, on the frame: a plain scan of the
// root tag (regular expressions cost about 0.2 ms a sprite here).
bool svgSize(const std::string& path, int& w, int& h) {
  std::ifstream in(path);
  if (!in) return false;
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  auto svgPos = head.find("<svg");
  if (svgPos == std::string::npos) return false;
  std::string tag = head.substr(svgPos, head.find('>', svgPos) - svgPos);
  float fw = 0, fh = 0;
  if (auto v = attributeValue(tag, "width")) fw = svgLength(*v);
  if (auto v = attributeValue(tag, "height")) fh = svgLength(*v);
  if (auto box = attributeValue(tag, "viewBox"); (fw <= 0 || fh <= 0) && box) {
    std::istringstream vb(*box);
    float x, y, vw, vh;
    char c;
    if ((vb >> x >> y >> vw >> vh) || (vb.clear(), vb.str(*box), vb >> x >> c >> y >> c >> vw >> c >> vh)) {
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

SpriteCache::~SpriteCache() { stopWorkers(); }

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

namespace {
// SDL_image rounds a picture's size up, so one that fills its whole area (the
// level map) comes out with a partly covered last row or column. Made opaque
// there, it is drawn as a plain copy instead of being blended. Returns whether
// the picture is opaque (as Gfx::surfaceOpaque, which it spares a second scan),
// or nothing for the pictures that scan does not look at.
std::optional<bool> closeRoundedEdge(SDL_Surface* s) {
  if (!s || s->w * s->h < 256 * 256 || s->format->BytesPerPixel != 4 || !s->format->Amask || SDL_MUSTLOCK(s))
    return std::nullopt;
  const Uint32 a = s->format->Amask;
  auto row = [s](int y) { return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch); };
  for (int y = 0; y + 1 < s->h; ++y) {
    const Uint32* r = row(y);
    for (int x = 0; x + 1 < s->w; ++x)
      if ((r[x] & a) != a) return false;
  }
  // An empty pixel there has no colour of its own: that edge is transparent on purpose.
  Uint32* last = row(s->h - 1);
  for (int x = 0; x < s->w; ++x)
    if ((last[x] & a) == 0) return false;
  for (int y = 0; y + 1 < s->h; ++y)
    if ((row(y)[s->w - 1] & a) == 0) return false;
  for (int x = 0; x < s->w; ++x) last[x] |= a;
  for (int y = 0; y + 1 < s->h; ++y) row(y)[s->w - 1] |= a;
  return true;
}

// Rasterises an SVG at w x h, or loads a PNG at its own size. Touches no shared
// state, so it runs on any thread. `opaque` is set where the picture was scanned.
SDL_Surface* rasterise(const SpriteInfo& s, int w, int h, bool exact, std::optional<bool>& opaque) {
  opaque.reset();
  if (!s.vector) return IMG_Load(s.file.c_str());
  SDL_RWops* rw = SDL_RWFromFile(s.file.c_str(), "rb");
  if (!rw) return nullptr;
  // SDL_image keeps the picture's aspect (and may round a side up); an exact
  // size is rasterised to cover w x h and then fitted once, here.
  int coverW = w, coverH = h;
  if (exact) {
    const float scale = std::max(float(w) / float(s.pixelWidth), float(h) / float(s.pixelHeight));
    coverW = std::max(w, static_cast<int>(std::lround(s.pixelWidth * scale)));
    coverH = std::max(h, static_cast<int>(std::lround(s.pixelHeight * scale)));
  }
  SDL_Surface* surf = IMG_LoadSizedSVG_RW(rw, coverW, coverH);
  SDL_RWclose(rw);
  opaque = closeRoundedEdge(surf);
  if (!exact || !surf || (surf->w == w && surf->h == h) || surf->format->BytesPerPixel != 4) return surf;
  SDL_Surface* fitted = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, surf->format->format);
  if (fitted && SDL_SoftStretchLinear(surf, nullptr, fitted, nullptr) != 0) {
    SDL_FreeSurface(fitted);
    fitted = nullptr;
  }
  SDL_FreeSurface(surf);
  opaque = closeRoundedEdge(fitted);
  return fitted;
}
}  // namespace

namespace {
// Pixel size of a sprite's texture: an exact size, a height bucket (SVGs), or the file's own.
std::pair<int, int> rasterSize(const SpriteInfo& s, int height, int width) {
  if (!s.vector) return {s.pixelWidth, s.pixelHeight};
  if (width > 0) return {width, height};
  float aspect = float(s.pixelWidth) / float(s.pixelHeight);
  int w = std::max(1, static_cast<int>(std::lround(height * aspect)));
  int h = height;
  // A very wide picture keeps to a texture size every renderer takes.
  if (w > kMaxTextureSide) {
    w = kMaxTextureSide;
    h = std::max(1, static_cast<int>(std::lround(float(w) / aspect)));
  }
  return {w, h};
}
}  // namespace

struct SpriteCache::Job {
  SpriteInfo info;
  int w = 0, h = 0;
  bool exact = false;
  bool ahead = false;   // queued by prefetch, no draw waits for it yet
  long lastAsked = 0;   // the frame a draw last asked for it
  bool opaque = false;  // written by the worker before done
  TexturePtr partial;   // a large picture on its way into its texture
  int rowsDone = 0;
  std::atomic<bool> done{false};
  SDL_Surface* surface = nullptr;  // written by the worker before done
  ~Job() {
    if (surface) SDL_FreeSurface(surface);
  }
};

int SpriteCache::bucketFor(const SpriteInfo& s, float pixelHeight) const {
  if (!s.vector) return 0;
  // Height steps of a factor √2 (8, 11, 16, 23, 32, ... 1448, 2048): a zooming camera
  // re-rasterises a few times, not every frame, and a texture holds at most twice
  // the pixels it shows (power-of-two steps held up to four times as many).
  float want = std::clamp(pixelHeight, 8.0f, 2048.0f);
  for (int octave = 8; octave <= 2048; octave *= 2) {
    if (want <= octave) return octave;
    const int between = static_cast<int>(std::lround(octave * 1.41421356f));
    if (want <= between) return between;
  }
  return 2048;
}

bool SpriteCache::hasPicture(const std::string& name) const {
  auto t = textures_.lower_bound({name, 0, 0});
  auto j = jobs_.lower_bound({name, 0, 0});
  return (t != textures_.end() && t->first.name == name) || (j != jobs_.end() && j->first.name == name);
}

std::size_t SpriteCache::pendingCount() const {
  std::size_t n = 0;
  for (const auto& [key, job] : jobs_) n += !job->ahead;
  return n;
}

std::size_t SpriteCache::madeCount() const {
  std::size_t n = 0;
  for (const auto& [key, job] : jobs_) n += !job->ahead && job->done.load();
  return n;
}

void SpriteCache::prefetch(const std::string& name, float pixelHeight) {
  if (!background_) return;
  const SpriteInfo* s = info(name);
  if (!s) return;
  Key key{name, bucketFor(*s, pixelHeight), 0};
  if (textures_.count(key) || jobs_.count(key)) return;
  queue(key, true);
}

void SpriteCache::prefetch(const std::string& name, Vec2 drawn) {
  prefetch(name, drawn.y);
  const SpriteInfo* s = info(name);
  if (!background_ || !s) return;
  if (const std::optional<Key> key = exactKey(name, *s, drawn); key && !textures_.count(*key) && !jobs_.count(*key))
    queue(*key, true);
}

std::optional<SpriteCache::Key> SpriteCache::exactKey(const std::string& name, const SpriteInfo& s, Vec2 drawn) const {
  const int w = static_cast<int>(std::lround(drawn.x)), h = static_cast<int>(std::lround(drawn.y));
  if (!exactSizes_ || !s.vector || w < 1 || h < 1 || w > kMaxTextureSide || h > 2048) return std::nullopt;
  return Key{name, h, w};
}

TexturePtr SpriteCache::texture(Gfx& gfx, const std::string& name, float pixelHeight) {
  const SpriteInfo* s = info(name);
  if (!s) return nullptr;
  Key key{name, bucketFor(*s, pixelHeight), 0};
  auto it = textures_.find(key);
  if (it != textures_.end()) {
    it->second.lastUse = frame_;
    return it->second.tex;
  }
  if (background_ && !jobs_.count(key) && sizeChanging(key, pixelHeight)) {
    if (TexturePtr larger = standIn(name, key.height); larger && larger->height() >= key.height) return larger;
  }
  return make(gfx, key);
}

bool SpriteCache::sizeChanging(const Key& bucket, float pixelHeight) {
  BucketSighting& seen = bucketSightings_[bucket];
  if (seen.frame != frame_) {
    if (seen.frame == frame_ - 1) seen.lastHeights.swap(seen.heights);
    else seen.lastHeights.clear();
    seen.heights.clear();
    seen.frame = frame_;
  }
  const int h = static_cast<int>(std::lround(pixelHeight));
  if (std::find(seen.heights.begin(), seen.heights.end(), h) == seen.heights.end()) seen.heights.push_back(h);
  return std::find(seen.lastHeights.begin(), seen.lastHeights.end(), h) == seen.lastHeights.end();
}

TexturePtr SpriteCache::texture(Gfx& gfx, const std::string& name, Vec2 drawn) {
  const SpriteInfo* s = info(name);
  if (!s) return nullptr;
  const std::optional<Key> exact = exactKey(name, *s, drawn);
  if (!exact) return texture(gfx, name, drawn.y);
  const Key& key = *exact;
  auto it = textures_.find(key);
  if (it != textures_.end()) {
    it->second.lastUse = frame_;
    return it->second.tex;
  }
  Sighting& seen = sightings_[key];
  if (seen.lastFrame != frame_) seen.frames = seen.lastFrame == frame_ - 1 ? seen.frames + 1 : 1;
  seen.lastFrame = frame_;
  if (seen.frames < kSteadyFrames) return texture(gfx, name, drawn.y);
  auto last = lastExactFrame_.find(name);
  const bool queued = jobs_.count(key) > 0;
  if (!queued && last != lastExactFrame_.end() && frame_ - last->second < kExactSpacingFrames)
    return texture(gfx, name, drawn.y);
  if (!queued) lastExactFrame_[name] = frame_;
  // While the exact one is rasterised in the background, the bucket stands in.
  if (TexturePtr tex = make(gfx, key)) return tex;
  return texture(gfx, name, drawn.y);
}

void SpriteCache::queue(const Key& key, bool ahead) {
  const SpriteInfo* s = info(key.name);
  auto [w, h] = rasterSize(*s, key.height, key.width);
  auto job = std::make_shared<Job>();
  job->info = *s;
  job->w = w;
  job->h = h;
  job->exact = key.width > 0;
  job->ahead = ahead;
  job->lastAsked = frame_;
  jobs_.emplace(key, job);
  {
    std::lock_guard lock(queueMutex_);
    // Pictures a draw waits for go before those made ahead.
    if (ahead) queue_.push_back(job);
    else queue_.insert(std::find_if(queue_.begin(), queue_.end(), [](const auto& q) { return q->ahead; }), job);
  }
  queueReady_.notify_one();
}

TexturePtr SpriteCache::make(Gfx& gfx, const Key& key) {
  const bool exact = key.width > 0;
  if (!background_) {
    const SpriteInfo* s = info(key.name);
    auto [w, h] = rasterSize(*s, key.height, key.width);
    std::optional<bool> opaque;
    SDL_Surface* surface = rasterise(*s, w, h, exact, opaque);
    return finish(gfx, key, surface, opaque);
  }
  // Until the picture is a texture: another size of it, none for an exact size.
  auto meanwhile = [&] { return exact ? nullptr : standIn(key.name, key.height); };
  auto j = jobs_.find(key);
  if (j == jobs_.end()) {
    queue(key, false);
    return meanwhile();
  }
  Job& job = *j->second;
  job.ahead = false;  // a draw waits for it now
  job.lastAsked = frame_;
  // Within the frame's upload time, but always one a frame so the queue drains.
  if (!job.done.load(std::memory_order_acquire) || !uploadTimeLeft()) return meanwhile();
  if (TexturePtr tex = upload(gfx, j)) return tex;
  return meanwhile();
}

TexturePtr SpriteCache::upload(Gfx& gfx, std::map<Key, std::shared_ptr<Job>>::iterator j) {
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsedMs = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
  const Key key = j->first;
  std::shared_ptr<Job> job = j->second;  // keeps it alive past the erase
  SDL_Surface* s = job->surface;
  TexturePtr tex;
  const bool piecewise = s && std::size_t(s->pitch) * std::size_t(s->h) > kUploadChunkBytes &&
                         textureFormat_ != 0 && s->format->format == textureFormat_;
  if (piecewise && !job->partial) job->partial = gfx.makeEmptyTexture(s->w, s->h, job->opaque);
  if (piecewise && job->partial) {
    const int rows = std::max(1, static_cast<int>(kUploadChunkBytes / std::size_t(s->pitch)));
    // The first piece always goes; more while the frame's upload time lasts.
    do {
      const int n = std::min(rows, s->h - job->rowsDone);
      gfx.updateRows(*job->partial, s, job->rowsDone, n);
      job->rowsDone += n;
    } while (job->rowsDone < s->h && uploadedMs_ + elapsedMs() < uploadSliceMs_);
    if (job->rowsDone >= s->h) {
      jobs_.erase(j);
      tex = remember(key, job->partial);
    }
  } else {
    job->surface = nullptr;
    jobs_.erase(j);
    tex = finish(gfx, key, s, job->opaque);
  }
  uploadedMs_ += elapsedMs();
  ++uploadsThisFrame_;
  return tex;
}

TexturePtr SpriteCache::finish(Gfx& gfx, const Key& key, SDL_Surface* surf, std::optional<bool> opaque) {
  TexturePtr tex;
  if (surf) {
    tex = gfx.makeTexture(surf, opaque);
    SDL_FreeSurface(surf);
  }
  if (!tex && warn_) warn_("Sprite \"" + key.name + "\" could not be loaded: " + SDL_GetError());
  return remember(key, tex);
}

TexturePtr SpriteCache::remember(const Key& key, TexturePtr tex) {
  // A failure is remembered too, so it is reported once.
  std::size_t bytes = tex ? std::size_t(tex->width()) * std::size_t(tex->height()) * 4 : 0;
  textures_[key] = Cached{tex, bytes, frame_};
  textureBytes_ += bytes;
  return tex;
}

TexturePtr SpriteCache::standIn(const std::string& name, int height) const {
  // The smallest size already made at least `height` tall, else the largest:
  // shrinking a picture many times larger than drawn reads it all over memory
  // (the level map's 31 MB size drawn at a third of it on a return: 65 ms).
  TexturePtr above, largest;
  for (auto it = textures_.lower_bound({name, 0, 0}); it != textures_.end() && it->first.name == name; ++it) {
    const TexturePtr& t = it->second.tex;
    if (!t) continue;
    if (!largest || t->height() >= largest->height()) largest = t;
    if (t->height() >= height && (!above || t->height() < above->height())) above = t;
  }
  return above ? above : largest;
}

void SpriteCache::setBackgroundRasterising(bool on) {
  if (on == background_) return;
  background_ = on;
  if (!on) {
    stopWorkers();
    return;
  }
  stopping_ = false;
  // Two workers: a scene's first pictures come in about half the time, and a core stays free.
  for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { workerLoop(); });
}

void SpriteCache::workerLoop() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(queueMutex_);
      queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) {
        SDL_TLSCleanup();  // SDL's per-thread data (its error text) of a thread SDL did not start
        return;
      }
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    std::optional<bool> opaque;
    const auto started = std::chrono::steady_clock::now();
    SDL_Surface* surface = rasterise(job->info, job->w, job->h, job->exact, opaque);
    if (surface && textureFormat_ != SDL_PIXELFORMAT_UNKNOWN && surface->format->format != textureFormat_) {
      if (SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, textureFormat_, 0)) {
        SDL_FreeSurface(surface);
        surface = converted;
      }
    }
    job->opaque = surface && (opaque ? *opaque : Gfx::surfaceOpaque(surface));  // conversion keeps alpha
    rasteriseMicros_.fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - started).count(),
                               std::memory_order_relaxed);
    if (surface && prefaultTextures_) prefaulted::prepare(prefaulted::softwareTextureBytes(surface->w, surface->h));
    job->surface = surface;
    job->done.store(true, std::memory_order_release);
  }
}

void SpriteCache::stopWorkers() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
    queue_.clear();
  }
  queueReady_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  jobs_.clear();
}

void SpriteCache::endFrame(Gfx* gfx) {
  // Pictures made ahead become textures in the time the frame's draws left.
  if (gfx && background_) {
    for (auto it = jobs_.begin(); it != jobs_.end() && uploadedMs_ < uploadSliceMs_;) {
      auto next = std::next(it);
      const Job& job = *it->second;
      if (job.ahead && job.done.load(std::memory_order_acquire)) upload(*gfx, it);
      it = next;
    }
  }
  uploadedMs_ = 0;
  uploadsThisFrame_ = 0;
  dropAbandonedJobs();
  heapTrimmed_ = trimAtFrame_ >= 0 && frame_ >= trimAtFrame_;
  if (heapTrimmed_) {
    trimAtFrame_ = -1;
    returnFreedMemory();
  }
  while (textureBytes_ > budgetBytes_) {
    auto oldest = textures_.end();
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
      if (it->second.bytes == 0 || it->second.lastUse >= frame_ || kept_.count(it->first.name)) continue;
      if (oldest == textures_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest == textures_.end()) break;  // everything left was drawn this frame
    textureBytes_ -= oldest->second.bytes;
    textures_.erase(oldest);
  }
  // A size not asked for this frame starts its count anew.
  std::erase_if(sightings_, [this](const auto& s) { return s.second.lastFrame < frame_; });
  std::erase_if(bucketSightings_, [this](const auto& s) { return s.second.frame < frame_; });
  ++frame_;
}

void SpriteCache::dropAbandonedJobs() {
  std::lock_guard lock(queueMutex_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (!it->second->ahead && frame_ - it->second->lastAsked >= kAbandonedFrames) {
      std::erase(queue_, it->second);  // a worker busy with it drops it when done
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

void SpriteCache::sceneChanged() {
  {
    std::lock_guard lock(queueMutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->second->ahead) {
        std::erase(queue_, it->second);
        it = jobs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The old scene's objects are gone by now: their freed memory goes back a few
  // frames later (trimming the heap takes milliseconds; the change's frame is full).
  prefaulted::releaseWaiting();
  trimAtFrame_ = frame_ + kTrimDelayFrames;
}

}  // namespace wompel
