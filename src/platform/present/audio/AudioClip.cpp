/*
 * Holds sounds as 16-bit samples that are rendered from their recipes at most once, and finds them
 * by name. The library reads the recipe files on construction and registers each clip under its
 * file name and aliases without rendering it. Rendering happens in samples(), called either by
 * whoever needs the sound first or by the background worker; the once flag lets both meet on the
 * same clip.
 */
#include "platform/present/audio/AudioClip.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/Resources.h"

namespace wompel {

AudioClip::AudioClip(std::string name, synth::Recipe recipe)
    : name_(std::move(name)), recipe_(std::make_unique<synth::Recipe>(std::move(recipe))) {
  // Taken from the recipe, so length() and frames() are valid before anything is rendered.
  frames_ = recipe_->lengthSamples();
  loops_ = recipe_->loops();
  song_ = recipe_->isSong();
}

// frames_ is declared before pcm_, so pcm.size() is read before the move empties the vector.
AudioClip::AudioClip(std::string name, std::vector<std::int16_t> pcm, int sampleRate, bool loopsSeamlessly)
    : name_(std::move(name)), frames_(pcm.size()), sampleRate_(sampleRate > 0 ? sampleRate : synth::kSampleRate),
      loops_(loopsSeamlessly), pcm_(std::move(pcm)) {
  // Uses up the once flag; otherwise samples() would try to render through the null recipe_.
  std::call_once(once_, [] {});
  rendered_ = true;
}

const std::vector<std::int16_t>& AudioClip::samples() const {
  std::call_once(once_, [this] {
    pcm_ = recipe_->render();
    rendered_ = true;
  });
  return pcm_;
}

ClipLibrary::ClipLibrary(const std::string& assetDir, Log& log) : log_(log) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(assetDir) / "audio";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    log_.warn("Audio: no recipe folder " + dir.string() + "; the game stays silent");
    return;
  }
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // add() keeps the first owner of a name, so the file order decides who wins a clash.
  std::sort(files.begin(), files.end());  // stable alias resolution across machines
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
      log_.error("Audio: cannot read " + f.string());
      continue;
    }
    try {
      synth::Recipe recipe = synth::Recipe::parse(text.str(), f.filename().string());
      // Copied before the recipe is moved into the clip.
      std::vector<std::string> aliases = recipe.aliases();
      add(std::make_shared<AudioClip>(f.stem().string(), std::move(recipe)), aliases);
    } catch (const synth::RecipeError& e) {
      log_.error(std::string("Audio: recipe skipped: ") + e.what());
    }
  }
}

ClipLibrary::~ClipLibrary() {
  // The worker checks this flag between clips, so the join waits for the clip being rendered to
  // finish.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void ClipLibrary::add(const ClipPtr& clip, const std::vector<std::string>& aliases) {
  if (!clip) return;
  all_.push_back(clip);
  auto put = [&](const std::string& n) {
    auto [it, fresh] = byName_.emplace(n, clip);
    // A recipe that lists its own clip name as an alias meets itself here and causes no warning.
    if (!fresh && it->second != clip) {
      log_.warn("Audio: the name \"" + n + "\" is used by " + it->second->name() + " and " + clip->name() +
                "; keeping " + it->second->name());
    }
  };
  put(clip->name());
  for (const std::string& a : aliases) put(a);
}

ClipPtr ClipLibrary::find(std::string_view name) const {
  if (auto it = byName_.find(name); it != byName_.end()) return it->second;
  // The first match in map order wins: with "JUMP" and "Jump" both stored, "jump" finds "JUMP", as
  // capitals sort first.
  for (auto& [n, c] : byName_)
    if (equalsIgnoreCase(n, name)) return c;
  return nullptr;
}

std::vector<std::string> ClipLibrary::names() const {
  std::vector<std::string> out;
  for (auto& [n, _] : byName_) out.push_back(n);
  return out;
}

void ClipLibrary::renderInBackground() {
  // The thread stays joinable after its work is done, so later calls do nothing.
  if (worker_.joinable()) return;
  // The worker gets its own list, so a later add() cannot disturb it; clips added then are
  // rendered on first use.
  std::vector<ClipPtr> order = all_;
  std::stable_sort(order.begin(), order.end(), [](const ClipPtr& a, const ClipPtr& b) { return a->frames() < b->frames(); });
  worker_ = std::thread([this, order = std::move(order)] {
    for (const ClipPtr& c : order) {
      if (stop_) return;
      c->samples();
    }
  });
}

}  // namespace wompel
