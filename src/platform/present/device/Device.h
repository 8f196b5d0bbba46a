#pragma once
// Device services: screen size, internet reachability, full-screen request,
// on-screen keyboard flag, toasts, sharing, opening web pages, and analytics
// events. One per engine (engine.system<Device>()).
//
// Headless, nothing is launched: sharing and opened pages are recorded in
// actions() for tests, and the screen has a fixed size.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/EngineSystem.h"

namespace wompel {

class Engine;
class Log;

struct DeviceOptions {
  bool headless = true;
  // Base URL of the configured score server; empty means the embedded server on
  // this machine, which is always reachable.
  std::string serverUrl;
  // Forces "no connection".
  bool offline = false;
  // Folder of the analytics file (analytics.jsonl); empty keeps events in memory only.
  std::string dataDir;
  // Screen size while no window reports one (headless).
  int screenWidth = 1280, screenHeight = 720;
  double probeTimeoutSeconds = 1.5;
  double reachabilityCacheSeconds = 5.0;
};

// What sharing should reach. Desktop: the text always goes to the clipboard; a
// mail target opens the mail program, a web target its share page.
struct ShareRequest {
  std::string subject;
  std::string title;
  std::string text;
  std::string targetApp;  // e.g. "com.whatsapp"; empty: the player chooses
  bool mail = false;
};

struct ShareOutcome {
  bool copiedToClipboard = false;
  std::string openedUrl;  // empty when nothing was opened
};

// Shown when the browser keeps no storage for the game (private mode, blocked, full).
inline constexpr const char* kStorageLostToast = "Fortschritt kann nicht gespeichert werden";

struct Toast {
  std::string text;
  float remainingSeconds = 0;
};

// Something the device did (or, headless, would have done).
struct DeviceAction {
  enum class Kind { Clipboard, OpenUrl, FullScreen, RefusedUrl };
  Kind kind;
  std::string value;
};

class Device : public EngineSystem {
public:
  Device(Engine& engine, DeviceOptions options);
  ~Device() override;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // --- screen (pixels). The window module installs the real size and full-screen switch.
  int screenWidth() const;
  int screenHeight() const;
  void setScreenSizeSource(std::function<std::pair<int, int>()> source) { screenSize_ = std::move(source); }
  void setFullScreenHandler(std::function<void(bool)> handler) { fullScreen_ = std::move(handler); }
  void setHeadlessScreenSize(int width, int height);
  void requestFullScreen(bool on = true);
  bool fullScreenRequested() const { return fullScreenRequested_; }

  // --- on-screen keyboard (input fields set it; menus read it). It only shows
  // where there is one: a system with screen keyboard support or a touch
  // screen in use (the input source tells); a desktop types on its own keys.
  // In the browser only while the keyboard really covers part of the page (a
  // desktop browser has none).
  bool onScreenKeyboardVisible() const;
  void setOnScreenKeyboardVisible(bool visible) { keyboardVisible_ = visible && hasOnScreenKeyboard_; }
  bool hasOnScreenKeyboard() const { return hasOnScreenKeyboard_; }
  void setHasOnScreenKeyboard(bool has) { hasOnScreenKeyboard_ = has; }

  // --- internet reachability. Never slower than one probe time-out; the answer
  // is cached for a few seconds and refreshed in the background.
  bool internetReachable();
  // Tests: waits until the running probe has answered.
  bool waitForProbe(double seconds);

  // --- toast: a text at the bottom of the screen for three seconds (real time).
  // The renderer draws currentToast(); a new toast replaces the one shown.
  void showToast(std::string text, float seconds = 3.0f);
  void cancelToast() { toast_.reset(); }
  const std::optional<Toast>& currentToast() const { return toast_; }

  // --- sharing and web pages
  ShareOutcome share(const ShareRequest& request);
  // Opens the page in the browser; only http, https and mailto are accepted.
  bool openUrl(std::string_view url);
  const std::vector<DeviceAction>& actions() const { return actions_; }
  const std::string& clipboard() const { return clipboard_; }

  // --- analytics: one JSON object per line {"time": ..., "event": ...}.
  void trackEvent(std::string_view name);
  const std::vector<std::string>& trackedEvents() const { return events_; }
  const std::string& analyticsFile() const { return analyticsPath_; }

  void afterLateUpdate(Engine&) override;

private:
  void startProbe();
  void copyToClipboard(const std::string& text);
  bool launch(const std::string& url);

  Engine& engine_;
  DeviceOptions options_;
  std::function<std::pair<int, int>()> screenSize_;
  std::function<void(bool)> fullScreen_;
  bool fullScreenRequested_ = false;
  bool keyboardVisible_ = false;
  bool hasOnScreenKeyboard_ = false;
  std::optional<Toast> toast_;
  std::vector<DeviceAction> actions_;
  std::string clipboard_;
  std::vector<std::string> events_;
  std::string analyticsPath_;
  bool analyticsWarned_ = false;

  // Reachability: the probe thread writes these under the mutex.
  std::mutex mutex_;
  std::condition_variable probeDone_;
  std::thread probe_;
  bool probing_ = false;
  std::optional<bool> reachable_;
  std::chrono::steady_clock::time_point checkedAt_{};
};

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~),
// so any text is safe inside a URL query.
std::string percentEncode(std::string_view text);
// http, https and mailto URLs without blanks or control characters.
bool isOpenableUrl(std::string_view url);
// Probes a base URL once: true when a server answers at all (any HTTP status).
bool probeServer(const std::string& baseUrl, double timeoutSeconds);

}  // namespace wompel
