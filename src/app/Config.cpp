/*
 * Builds the game's configuration from defaults, a JSON file and environment variables, in that
 * order, with later sources winning. The table kFields ties each setting's file key and variable
 * name to a Config member and a check, and loading, saving and printing all walk it. Config::load
 * runs the sequence: it reads the document, fills a Config from it, applies the environment, makes
 * a token if one is needed and writes the file back only when it is new or gained a token. The raw
 * document is kept beside the Config so that environment values do not end up in the file.
 */
#include "app/Config.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "net/protocol/ScoreRequests.h"
#include "platform/present/Gfx.h"

namespace wompel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The file holds the API token.
constexpr unsigned kFileMode = 0600;

// The rule a value must meet after its type is right. Secret accepts any text, but makes shown()
// hide it.
enum class Check { None, Url, OptionalUrl, WindowSide, Secret, Renderer };

// The type held in member selects how a value is read, through std::visit. check must suit that
// type: rejectReason reads the text for the address and renderer checks and the number for
// WindowSide.
struct ConfigField {
  const char* key;  // member of config.json
  const char* env;  // environment override
  std::variant<std::string Config::*, int Config::*, bool Config::*> member;
  Check check;
};

// A new setting needs a row here to be read, saved and printed. The order is the one toString()
// prints and the environment is applied in.
const ConfigField kFields[] = {
    {"serverUrl", "WOMPEL_SERVER_URL", &Config::serverUrl, Check::OptionalUrl},
    {"apiToken", "WOMPEL_API_TOKEN", &Config::apiToken, Check::Secret},
    {"imprintUrl", "WOMPEL_IMPRINT_URL", &Config::imprintUrl, Check::Url},
    {"privacyUrl", "WOMPEL_PRIVACY_URL", &Config::privacyUrl, Check::Url},
    {"storeUrl", "WOMPEL_STORE_URL", &Config::storeUrl, Check::Url},
    {"windowWidth", "WOMPEL_WINDOW_WIDTH", &Config::windowWidth, Check::WindowSide},
    {"windowHeight", "WOMPEL_WINDOW_HEIGHT", &Config::windowHeight, Check::WindowSide},
    {"fullscreen", "WOMPEL_FULLSCREEN", &Config::fullscreen, Check::None},
    {"dataDir", "WOMPEL_DATA_DIR", &Config::dataDir, Check::None},
    {"offline", "WOMPEL_OFFLINE", &Config::offline, Check::None},
    {"renderer", "WOMPEL_RENDERER", &Config::renderer, Check::Renderer},
};

bool isWebAddress(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

// The whole text must be one number that fits an int. "-5" is accepted here and left to the range
// checks, while "5px", " 5", "+5" and an empty text give nullopt.
std::optional<int> parseInt(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<bool> parseBool(std::string text) {
  // tolower is undefined for negative values other than EOF, and a plain char can be negative,
  // hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
  if (text == "0" || text == "false" || text == "no" || text == "off") return false;
  return std::nullopt;
}

// Why a value of the right kind is not acceptable; empty when it is.
std::string rejectReason(const ConfigField& field, const std::string* text, const int* number) {
  switch (field.check) {
    case Check::Url:
      return isWebAddress(*text) ? "" : "must start with http:// or https://";
    case Check::OptionalUrl:
      return text->empty() || isWebAddress(*text) ? "" : "must be empty or start with http:// or https://";
    case Check::WindowSide:
      return *number >= kMinWindowSide && *number <= kMaxWindowSide
                 ? ""
                 : "must be between " + std::to_string(kMinWindowSide) + " and " +
                       std::to_string(kMaxWindowSide);
    case Check::Renderer:
      return parseRendererChoice(*text) ? "" : "must be auto, software or gpu";
    case Check::None:
    case Check::Secret:
      return "";
  }
  return "";
}

// Shown values: never the secret, and never bytes that break a terminal or the log.
std::string shown(const ConfigField& field, const std::string& value) {
  if (field.check == Check::Secret) return value.empty() ? "(none)" : "(set, hidden)";
  return validUtf8(value);
}

// Takes one value out of the file. False when its JSON kind is wrong (the file is damaged).
bool readFromFile(Config& config, const ConfigField& field, const json& value, const WarningSink& warn) {
  return std::visit(
      [&](auto member) -> bool {
        using T = std::remove_reference_t<decltype(config.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (!value.is_string()) return false;
          std::string text = value.get<std::string>();
          if (auto why = rejectReason(field, &text, nullptr); !why.empty()) {
            warn(std::string("config: ") + field.key + " \"" + shown(field, text) + "\" " + why + "; ignored");
          } else {
            config.*member = std::move(text);
          }
        } else if constexpr (std::is_same_v<T, int>) {
          // A number written with a fraction, such as 1280.0, is not an integer to the JSON
          // library and counts as the wrong kind.
          if (!value.is_number_integer()) return false;
          // Out of int range reads as 0, which every integer setting rejects.
          const bool fits = value.is_number_unsigned()
                                ? value.get<uint64_t>() <= uint64_t{INT32_MAX}
                                : value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX;
          // Unsigned numbers are compared as uint64_t because 18446744073709551615 read as int64_t
          // would turn into -1 and seem to fit. A width of 3000000000 becomes 0 here and is
          // refused, while the warning prints the number from the file.
          int number = fits ? value.get<int>() : 0;
          if (auto why = rejectReason(field, nullptr, &number); !why.empty()) {
            warn(std::string("config: ") + field.key + " " + value.dump() + " " + why + "; ignored");
          } else {
            config.*member = number;
          }
        } else {
          // Only true and false pass. Words such as "yes", or the number 1, are accepted from the
          // environment but not from the file.
          if (!value.is_boolean()) return false;
          config.*member = value.get<bool>();
        }
        return true;
      },
      field.member);
}

// A variable with a bad value is skipped with a warning, so the value from the file or the default
// stays in force. Unlike the file, the environment has no kind of error that discards the other
// settings.
void readFromEnv(Config& config, const ConfigField& field, const std::string& text, const WarningSink& warn) {
  auto ignored = [&](const std::string& why) {
    warn(std::string("config: ") + field.env + " \"" + shown(field, text) + "\" " + why + "; ignored");
  };
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(config.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (auto why = rejectReason(field, &text, nullptr); !why.empty()) return ignored(why);
          config.*member = text;
        } else if constexpr (std::is_same_v<T, int>) {
          std::optional<int> number = parseInt(text);
          if (!number) return ignored("is not a whole number");
          if (auto why = rejectReason(field, nullptr, &*number); !why.empty()) return ignored(why);
          config.*member = *number;
        } else {
          std::optional<bool> flag = parseBool(text);
          if (!flag) return ignored("is not 1/0, true/false, yes/no or on/off");
          config.*member = *flag;
        }
      },
      field.member);
}

// Writes each setting under its file key, the token included and unmasked, so the result is meant
// for the file and not for a log.
json toFileJson(const Config& config) {
  json doc = json::object();
  for (const ConfigField& field : kFields) {
    std::visit([&](auto member) { doc[field.key] = config.*member; }, field.member);
  }
  return doc;
}

// Reads config.json into an object; an empty object when it is missing or damaged.
json readFileDocument(const fs::path& file, const WarningSink& warn, bool* exists) {
  std::string error;
  // Missing text with an empty error means there is no such file, which is normal on a first
  // start. Missing text with an error means it could not be read, and it is then treated like a
  // damaged file.
  std::optional<std::string> text = readWholeFile(file, &error);
  *exists = text.has_value();
  if (!text && error.empty()) return json::object();
  // The false argument turns off exceptions: broken JSON comes back as a discarded value, which
  // the next check looks for.
  json doc = text ? json::parse(*text, nullptr, false) : json();
  if (text && doc.is_discarded()) error = "not valid JSON";
  else if (text && !doc.is_object()) error = "not a JSON object";
  if (error.empty()) return doc;
  // The damaged file is moved out of the way before load() writes a new one under the same name,
  // so its contents are not overwritten.
  setAsideWithWarning(file, "config", error, warn);
  *exists = false;
  return json::object();
}

// A failure is only a warning. load() ignores the result and goes on with the values in memory, so
// a token that could not be saved lasts for that run only.
bool saveFile(const fs::path& file, const json& doc, const WarningSink& warn) {
  std::string error;
  // The folder has to exist before the file can be written. The replace handler matters because
  // dump() throws on invalid UTF-8 by default.
  if (!ensureDirectory(file.parent_path(), &error) ||
      !writeFileAtomically(file, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", kFileMode,
                           &error)) {
    warn("config: could not save " + file.string() + " (" + error + ")");
    return false;
  }
  return true;
}

}  // namespace

std::optional<WindowSize> parseWindowSize(std::string_view text) {
  // Splits at the first x. In "1280x720x2" the height would be "720x2", which is not a number, so
  // the text is refused, as is "x720" with its empty width.
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  auto width = parseInt(text.substr(0, x));
  auto height = parseInt(text.substr(x + 1));
  auto inRange = [](const std::optional<int>& side) {
    return side && *side >= kMinWindowSide && *side <= kMaxWindowSide;
  };
  if (!inRange(width) || !inRange(height)) return std::nullopt;
  return WindowSize{*width, *height};
}

std::optional<std::string> generateApiToken() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Leaves out the closing null character of the array, so 62 letters and digits remain.
  constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
  // Bytes at or above the largest multiple of 62 are dropped, so every letter is equally likely.
  constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;
  std::string token;
  unsigned char buffer[128];
  // One buffer of 128 bytes is usually enough for 60 characters, but dropped bytes could leave the
  // token short, so the loop draws again until it is full.
  while (token.size() < kApiTokenLength) {
    // getentropy: the kernel's random source here, the browser's crypto in the web build.
    if (::getentropy(buffer, sizeof buffer) != 0) return std::nullopt;
    const ssize_t got = sizeof buffer;
    for (ssize_t i = 0; i < got && token.size() < kApiTokenLength; ++i) {
      // The limit is 256 - 8 = 248, four times 62, so each character stands for exactly four byte
      // values. Byte 130 gives 130 % 62 = 6, the letter G; bytes 248 to 255 are skipped, as they
      // would favour the first eight letters.
      if (buffer[i] < kLimit) token.push_back(kAlphabet[buffer[i] % kAlphabetSize]);
    }
  }
  return token;
}

fs::path Config::dataFolder(const EnvLookup& env) const {
  return dataDir.empty() ? userDataDir(env) : fs::path(dataDir);
}

fs::path Config::defaultFile(const EnvLookup& env) { return userConfigDir(env) / kFileName; }

// Strings pass through shown(), so the token appears only as "(none)" or "(set, hidden)". Write
// any new string output here the same way.
std::string Config::toString() const {
  std::ostringstream out;
  for (const ConfigField& field : kFields) {
    out << field.key << " = ";
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(this->*member)>;
          if constexpr (std::is_same_v<T, std::string>) out << shown(field, this->*member);
          else if constexpr (std::is_same_v<T, bool>) out << (this->*member ? "true" : "false");
          else out << this->*member;
        },
        field.member);
    out << '\n';
  }
  return out.str();
}

Config Config::load(const fs::path& file, const EnvLookup& env, WarningSink warnSink) {
  const WarningSink warn = orStderr(std::move(warnSink));
  Config config;
  bool exists = false;
  json doc = readFileDocument(file, warn, &exists);

  // Filled separately from config because damage may show up after some settings were read. With
  // fullscreen true followed by a windowWidth of "wide", fullscreen is already stored here, yet
  // the result must be the plain defaults.
  Config fromFile;
  std::string damageReason;  // set when the file is damaged
  for (const auto& [key, value] : doc.items()) {
    const ConfigField* field = nullptr;
    for (const ConfigField& f : kFields) {
      if (key == f.key) field = &f;
    }
    if (!field) {
      // An unknown key is not damage. It stays in doc, so it survives when the file is saved again
      // with a new token.
      warn("config: unknown setting \"" + validUtf8(key) + "\" in " + file.string() + " ignored");
    } else if (!readFromFile(fromFile, *field, value, warn)) {
      damageReason = "\"" + key + "\" has the wrong kind of value";
      break;
    }
  }
  if (!damageReason.empty()) {
    // From here on the case is the same as a missing file: exists is false and doc is empty, so
    // the code below writes a new file with the defaults.
    setAsideWithWarning(file, "config", damageReason, warn);
    exists = false;
    doc = json::object();
  } else {
    config = fromFile;
  }

  // The file as it stands, before the environment: this is what gets saved.
  const std::string fileToken = config.apiToken;
  for (const ConfigField& field : kFields) {
    if (auto value = env(field.env)) readFromEnv(config, field, *value, warn);
  }

  // "http://host:8080" is the natural way to name a server: its requests go under the API path.
  if (!config.serverUrl.empty()) config.serverUrl = scoreServerBaseUrl(config.serverUrl);

  bool generated = false;
  // An empty address selects the embedded server, the case in which a token is made up. With an
  // address set, a missing token stays empty.
  if (config.serverUrl.empty() && config.apiToken.empty()) {
    if (!fileToken.empty()) {
      // An empty WOMPEL_API_TOKEN must not replace the kept token on every start.
      config.apiToken = fileToken;
    } else if (auto token = generateApiToken()) {
      config.apiToken = *token;
      generated = true;
    } else {
      warn("config: no random source for the embedded server's API token");
    }
  }
  // Saves in two cases: there is no usable file, or a token was just made. An existing file is
  // otherwise left untouched, even when some of its values were refused.
  if (!exists || generated) {
    // A new file starts with every setting spelled out, so people can see what to change.
    // Values from the environment stay out of it; only a generated token is kept.
    json out = exists ? doc : toFileJson(Config{});
    // In an existing file this changes the token alone; other keys keep their values from the
    // file, including ones that were warned about.
    if (generated) out["apiToken"] = config.apiToken;
    saveFile(file, out, warn);
  } else if (!fileToken.empty()) {
    struct stat info {};
    // The mask 077 covers the rights of group and others. Mode 0644 leaves 044 and triggers the
    // change, while 0600 leaves 0. Only files that were not just saved come here, because saveFile
    // already asks for the narrow mode.
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
      warn("config: " + file.string() + " holds the API token but others could read it; now mode 0600");
      ::chmod(file.c_str(), kFileMode);
    }
  }
  return config;
}

}  // namespace wompel
