#include "platform/present/device/Device.h"

#include <SDL.h>

#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/Resources.h"
#include "platform/UserFolders.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebBridge.h"
#include "platform/web/WebStorage.h"
#endif

namespace wompel {

std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Bytes must be unsigned: a negative char would make c >> 4 a negative index. UTF-8 is encoded
  // byte by byte, so the pair C3 A9 becomes %C3%A9.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool isOpenableUrl(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;  // blanks and control characters: not one URL
  // Eight characters cover the longest accepted scheme, and lowering them makes the check ignore
  // case. A bare scheme is refused because the URL must be longer than its prefix.
  std::string lower = asciiLower(url.substr(0, 8));
  auto after = [&](std::string_view scheme) {
    return lower.rfind(scheme, 0) == 0 && url.size() > scheme.size();
  };
  return after("https://") || after("http://") || after("mailto:");
}

Device::Device(Engine& engine, DeviceOptions options) : engine_(engine), options_(std::move(options)) {
  if (!options_.dataDir.empty()) analyticsPath_ = (std::filesystem::path(options_.dataDir) / "analytics.jsonl").string();
  if (!options_.offline && !options_.serverUrl.empty()) startProbe();  // answer ready by the first scene
#ifdef __EMSCRIPTEN__
  if (auto why = web::storageProblem(); why && !options_.headless) {
    engine_.log().warn("Device: progress cannot be kept in this browser (" + *why + ")");
    showToast(kStorageLostToast, 6.0f);
  }
#endif
}

Device::~Device() {
  // Destroying a joinable std::thread terminates the program, and the worker still uses this
  // object's members. Shutdown may therefore wait for a running probe to end.
  if (probe_.joinable()) probe_.join();
}

int Device::screenWidth() const {
  if (screenSize_) return screenSize_().first;
  return options_.screenWidth;
}

int Device::screenHeight() const {
  if (screenSize_) return screenSize_().second;
  return options_.screenHeight;
}

void Device::setHeadlessScreenSize(int width, int height) {
  // Zero and negative sizes become 1, so code dividing by the screen size stays defined. The
  // values show only while no screenSize_ callback is set.
  options_.screenWidth = width > 0 ? width : 1;
  options_.screenHeight = height > 0 ? height : 1;
}

void Device::requestFullScreen(bool on) {
  fullScreenRequested_ = on;
  actions_.push_back({DeviceAction::Kind::FullScreen, on ? "on" : "off"});
  if (fullScreen_) fullScreen_(on);
}

bool Device::onScreenKeyboardVisible() const {
#ifdef __EMSCRIPTEN__
  if (!options_.headless) return keyboardVisible_ && wompel_keyboard_shown() != 0;
#endif
  return keyboardVisible_;
}

// ---------------------------------------------------------------- reachability

void Device::startProbe() {
  std::lock_guard lock(mutex_);
  if (probing_) return;
  // Joining with the mutex held cannot deadlock: probing_ is cleared under this mutex, so once it
  // reads false here the old worker needs the lock no more.
  if (probe_.joinable()) probe_.join();  // the previous one has finished
  probing_ = true;
  probe_ = std::thread([this, url = options_.serverUrl, timeout = options_.probeTimeoutSeconds] {
    // The slow request runs without the lock, so callers can still read the cached answer
    // meanwhile.
    bool ok = probeServer(url, timeout);
    std::lock_guard lock(mutex_);
    reachable_ = ok;
    checkedAt_ = std::chrono::steady_clock::now();
    probing_ = false;
    probeDone_.notify_all();
  });
}

bool Device::internetReachable() {
  if (options_.offline) return false;
  if (options_.serverUrl.empty()) return true;
  std::unique_lock lock(mutex_);
  if (!reachable_) {
    // No answer yet: this once, wait for the probe (bounded by its time-out).
    if (!probing_) {
      // startProbe locks the same mutex, so it must be released around the call.
      lock.unlock();
      startProbe();
      lock.lock();
    }
    probeDone_.wait_for(lock, std::chrono::duration<double>(options_.probeTimeoutSeconds + 0.5),
                        [this] { return !probing_; });
    // Still empty if the wait ran out, which counts as unreachable.
    return reachable_.value_or(false);
  }
  bool answer = *reachable_;
  bool stale = std::chrono::steady_clock::now() - checkedAt_ >
               std::chrono::duration<double>(options_.reachabilityCacheSeconds);
  lock.unlock();
  if (stale) startProbe();  // the cached answer now, a fresh one soon
  return answer;
}

bool Device::waitForProbe(double seconds) {
  std::unique_lock lock(mutex_);
  // True at once when no probe is running, even if none was ever started; false only when the time
  // runs out first.
  return probeDone_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !probing_; });
}

// ---------------------------------------------------------------- toast

void Device::showToast(std::string text, float seconds) { toast_ = Toast{std::move(text), seconds}; }

void Device::afterLateUpdate(Engine& engine) {
  if (!toast_) return;
  toast_->remainingSeconds -= engine.time().unscaledDeltaTime();  // also runs out while paused
  if (toast_->remainingSeconds <= 0) toast_.reset();
}

// ---------------------------------------------------------------- share, pages

void Device::copyToClipboard(const std::string& text) {
  clipboard_ = text;
  actions_.push_back({DeviceAction::Kind::Clipboard, text});
  if (options_.headless) return;
#ifdef __EMSCRIPTEN__
  if (!wompel_clipboard(text.c_str())) engine_.log().warn("Device: the clipboard is not available");
  return;
#endif
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_SetClipboardText(text.c_str()) != 0)
    engine_.log().warn("Device: the clipboard is not available");
}

bool Device::launch(const std::string& url) {
  actions_.push_back({DeviceAction::Kind::OpenUrl, url});
  if (options_.headless) return true;
#ifdef __EMSCRIPTEN__
  // A new tab, which cannot reach back into the game's page.
  if (!wompel_open_url(url.c_str())) {
    engine_.log().warn("Device: the browser did not open the page (pop-ups blocked?)");
    return false;
  }
  return true;
#endif
  // SDL hands the URL to the desktop's handler directly, no shell in between.
  if (SDL_OpenURL(url.c_str()) != 0) {
    engine_.log().warn(std::string("Device: cannot open the page (") + SDL_GetError() + ")");
    return false;
  }
  return true;
}

bool Device::openUrl(std::string_view url) {
  if (!isOpenableUrl(url)) {
    actions_.push_back({DeviceAction::Kind::RefusedUrl, std::string(url)});
    engine_.log().warn("Device: refused to open a page that is not an http, https or mailto address");
    return false;
  }
  return launch(std::string(url));
}

ShareOutcome Device::share(const ShareRequest& r) {
  ShareOutcome out;
#ifdef __EMSCRIPTEN__
  // The player's choice goes to the browser's share sheet where it has one
  // (it falls back to the clipboard itself); a named app as on the desktop.
  if (!options_.headless && !r.mail && r.targetApp.empty()) {
    actions_.push_back({DeviceAction::Kind::Clipboard, r.text});
    clipboard_ = r.text;
    const int how = wompel_share(r.title.empty() ? r.subject.c_str() : r.title.c_str(), r.text.c_str());
    if (how == 0) engine_.log().warn("Device: neither sharing nor the clipboard is available");
    out.copiedToClipboard = how == 2;
    return out;
  }
#endif
  copyToClipboard(r.text);
  out.copiedToClipboard = true;
  std::string url;
  if (r.mail) {
    url = "mailto:?subject=" + percentEncode(r.subject) + "&body=" + percentEncode(r.text);
  } else if (r.targetApp == "com.whatsapp") {
    url = "https://wa.me/?text=" + percentEncode(r.text);
  } else if (r.targetApp == "com.facebook.orca") {
    // The share page of Facebook takes a link, not a text: the first one in it.
    auto at = r.text.find("https://");
    if (at == std::string::npos) at = r.text.find("http://");
    if (at != std::string::npos) {
      auto end = r.text.find_first_of(" \t\r\n", at);
      url = "https://www.facebook.com/sharer/sharer.php?u=" + percentEncode(r.text.substr(at, end - at));
    }
  }
  // Discord, the message chooser and unknown apps: the clipboard is the way.
  if (!url.empty() && launch(url)) out.openedUrl = url;
  return out;
}

// ---------------------------------------------------------------- analytics

void Device::trackEvent(std::string_view name) {
  std::string event = validUtf8(std::string(name));
  events_.push_back(event);
  // In the log too: what the player did beside what the game said (the browser tests follow it).
  engine_.log().info("event: " + event);
  if (analyticsPath_.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = nlohmann::json{{"time", stamp}, {"event", event}}.dump() + "\n";
  std::string error;
  bool ok = ensureDirectory(std::filesystem::path(analyticsPath_).parent_path(), &error);
  if (ok) {
    // One write per line in append mode: lines of earlier runs are never touched.
    std::FILE* f = std::fopen(analyticsPath_.c_str(), "ab");
    ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (f) ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok && !analyticsWarned_) {
    analyticsWarned_ = true;
    engine_.log().warn("Device: cannot append to the analytics file " + analyticsPath_);
  }
}

}  // namespace wompel
