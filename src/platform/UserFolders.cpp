/*
 * Finds the user's data and config folders and handles the files kept there so that a crash or a
 * damaged file does the least harm. Writing goes through a temporary beside the target, which is
 * synced and then renamed over it; leftovers of dead processes can be removed by the pid in their
 * names. Damaged files are moved aside under a new name rather than overwritten, with a warning to
 * the given sink. Failures come back as return values, with a text in the optional error argument.
 */
#include "platform/UserFolders.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebStorage.h"
#endif

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

namespace wompel {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "wompelcar";
// Temporary files are "<name>.<pid>.tmp": unique per process, and the pid tells
// whether a leftover belongs to a process that died.
constexpr const char* kTempSuffix = ".tmp";

// Reads errno, so call it right after the failed call, before another one can change it.
std::string errnoText(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// Tries HOME, then the user database, then the current folder. The test for an empty value is
// needed because env may be a lookup other than systemEnv.
fs::path homeDir(const EnvLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return fs::current_path();
}

fs::path xdgDir(const EnvLookup& env, const char* variable, const char* fallback) {
  // A relative value is ignored like an unset one. XDG_DATA_HOME=/data gives /data/wompelcar; with
  // "data" the result is .local/share/wompelcar in the home folder.
  if (auto value = env(variable); value && fs::path(*value).is_absolute()) {
    return fs::path(*value) / kAppFolder;
  }
  return homeDir(env) / fallback / kAppFolder;
}

// "settings.json" with pid 123 becomes "settings.json.123.tmp". It stays in the same folder
// because rename cannot cross file systems.
fs::path temporaryFor(const fs::path& file, long pid) {
  return file.parent_path() / (file.filename().string() + "." + std::to_string(pid) + kTempSuffix);
}

// write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the other 6.
// A signal before the first byte gives EINTR and is simply retried.
bool writeAll(int fd, const std::string& content) {
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

void fsyncDirectory(const fs::path& dir) {
  // Makes the rename itself durable; failure only weakens durability, never the file.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::optional<std::string> systemEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An empty variable counts as unset.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

void warnToStderr(const std::string& message) { std::cerr << "wompelcar: " << message << '\n'; }

WarningSink orStderr(WarningSink sink) {
  if (sink) return sink;
  return warnToStderr;
}

fs::path userDataDir(const EnvLookup& env) { return xdgDir(env, "XDG_DATA_HOME", ".local/share"); }

fs::path userConfigDir(const EnvLookup& env) { return xdgDir(env, "XDG_CONFIG_HOME", ".config"); }

// Creates missing parents first, each with access for the user alone; folders that exist keep
// their mode. An empty path, as from a file name without a folder, counts as present.
bool ensureDirectory(const fs::path& dir, std::string* error) {
  if (dir.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  // The root folder is its own parent, so the second test ends the recursion there.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (!ensureDirectory(dir.parent_path(), error)) return false;
  }
  // EEXIST is no failure, since another process may have made the folder since the check. Whether
  // the name really is a folder is tested below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = errnoText("cannot create folder", dir);
    return false;
  }
  if (!fs::is_directory(dir, ec)) {
    if (error) *error = "not a folder: " + dir.string();
    return false;
  }
  return true;
}

// The data is synced before the rename, so after a crash the name leads to the old content or the
// full new one. The temporary's name is unique per process only, so writes of one file by several
// threads must not overlap.
bool writeFileAtomically(const fs::path& file, const std::string& content, unsigned mode,
                         std::string* error) {
  const fs::path temp = temporaryFor(file, static_cast<long>(::getpid()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    if (error) *error = errnoText("cannot create", temp);
    return false;
  }
  // O_CREAT honours the umask and keeps the mode of a leftover; set it exactly.
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
  // The text is made before close, which may change errno. A failing close is reported only if
  // nothing failed earlier, so the first cause is kept.
  if (!ok && error) *error = errnoText("cannot write", temp);
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error) *error = errnoText("cannot write", temp);
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    if (error) *error = errnoText("cannot replace", file);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  fsyncDirectory(file.parent_path());
#ifdef __EMSCRIPTEN__
  // In the browser the file is durable once IndexedDB has it.
  if (!web::persistUserFiles(error)) return false;
#endif
  return true;
}

void removeStaleTemporaries(const fs::path& file) {
  const std::string prefix = file.filename().string() + ".";
  std::error_code ec;
  fs::directory_iterator it(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // The name must be longer than prefix and suffix together, so at least one character is left
    // for the pid; std::stol would throw on an empty text.
    if (name.size() <= prefix.size() + std::strlen(kTempSuffix) || name.rfind(prefix, 0) != 0 ||
        !name.ends_with(kTempSuffix)) {
      continue;
    }
    const std::string pidText =
        name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kTempSuffix));
    // Nine digits reach at most 999999999, which fits a 32-bit pid, so the conversion below cannot
    // overflow. Names with anything but digits there are not ours and stay.
    if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9) continue;
    const long pid = std::stol(pidText);
    // One of ours may be a write in progress on the file writer's thread; a
    // leftover of a process that had our pid before is replaced by our next write.
    if (pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      // Signal 0 sends nothing and only tests for the process. EPERM would mean that it lives
      // under another user, so only ESRCH leads here.
      fs::remove(entry.path(), ec);
    }
  }
}

// The new name adds ".damaged-" and the local time to the second; further copies within that
// second get "-1", "-2" and so on up to "-999".
std::optional<fs::path> setAsideDamagedFile(const fs::path& file, std::string* error) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = file.filename().string() + ".damaged-" + stamp;
  std::error_code ec;
  for (int n = 0; n < 1000; ++n) {
    fs::path target = file.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
    // symlink_status does not follow links, so a dangling link counts as a taken name too.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    // link + unlink instead of rename: link refuses to overwrite an existing name.
    if (::link(file.c_str(), target.c_str()) == 0) {
      ::unlink(file.c_str());
      return target;
    }
    // The name was taken between the check and the link; try the next number.
    if (errno == EEXIST) continue;
    if (::rename(file.c_str(), target.c_str()) == 0) return target;  // e.g. no hard links here
    if (error) *error = errnoText("cannot move aside", file);
    return std::nullopt;
  }
  if (error) *error = "cannot move aside " + file.string() + ": too many damaged copies";
  return std::nullopt;
}

// Warns exactly once, whether or not the move worked. warn is called untested, so it must be set;
// orStderr turns an empty sink into one that prints.
std::optional<fs::path> setAsideWithWarning(const fs::path& file, const std::string& area,
                                            const std::string& reason, const WarningSink& warn) {
  std::string moveError;
  std::optional<fs::path> aside = setAsideDamagedFile(file, &moveError);
  if (aside) {
    warn(area + ": " + file.string() + " is damaged (" + reason + "); moved to " + aside->string() +
         ", starting from defaults");
  } else {
    warn(area + ": " + file.string() + " is damaged (" + reason + ") and could not be moved aside (" +
         moveError + "); starting from defaults");
  }
  return aside;
}

// Both an absent file and a failed read give nullopt; only the failed read sets error, so clear it
// before the call to tell them apart.
std::optional<std::string> readWholeFile(const fs::path& file, std::string* error) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // Tests the input and not `text`: copying an empty file sets the fail bit on `text`, yet it is a
  // good read that returns an empty string.
  if (!in || in.bad()) {
    if (error) *error = errnoText("cannot read", file);
    return std::nullopt;
  }
  return text.str();
}

// Copies well-formed sequences unchanged and puts kReplacement in place of each byte that does not
// belong to one.
std::string validUtf8(const std::string& text, bool* changed) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  bool replaced = false;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // C0 and C1 could only start overlong forms, and bytes from F5 up would exceed U+10FFFF. They
    // match no branch, nor does a stray continuation byte, so len stays 0 and the byte is
    // replaced.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    // The length test comes first, so a sequence cut off by the end of the text is not read past
    // it.
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      ok = (s[i + k] & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 2 * 64 + 2 = 130,
      // then 130 * 64 + 44 = 8364, which is U+20AC.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
               (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;
    }
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out += kReplacement;
      replaced = true;
      // Skips one byte only, so a good character after a broken start survives: E2 41 becomes one
      // replacement and "A".
      ++i;
    }
  }
  if (changed) *changed = replaced;
  return out;
}

}  // namespace wompel
