#include "net/ScoreServerLink.h"

#include <nlohmann/json.hpp>

namespace wompel {

PlayerSecrets::PlayerSecrets(std::filesystem::path file, WarningSink warn)
    : file_(std::move(file)), warn_(orStderr(std::move(warn))) {
  load();
}

std::string PlayerSecrets::get(std::string_view nickname) const {
  auto it = secrets_.find(nickname);
  return it == secrets_.end() ? std::string() : it->second;
}

bool PlayerSecrets::plausible(std::string_view secret) {
  if (secret.empty() || secret.size() > 512) return false;
  for (char c : secret) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

bool PlayerSecrets::set(const std::string& nickname, const std::string& secret) {
  if (nickname.empty() || !plausible(secret)) return false;
  secrets_[nickname] = secret;
  save();
  return true;
}

void PlayerSecrets::move(const std::string& from, const std::string& to) {
  if (from == to) return;
  auto it = secrets_.find(from);
  if (it == secrets_.end() || to.empty()) return;
  std::string secret = std::move(it->second);
  secrets_.erase(it);
  secrets_[to] = std::move(secret);
  save();
}

void PlayerSecrets::load() {
  if (file_.empty()) return;
  std::string error;
  auto text = readWholeFile(file_, &error);
  if (!text) {
    if (!error.empty()) warn_("player secrets: cannot read " + file_.string() + ": " + error);
    return;
  }
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  bool ok = j.is_object() && j.contains("players") && j["players"].is_object();
  if (ok) {
    for (auto& [name, secret] : j["players"].items()) {
      if (!secret.is_string()) {
        ok = false;
        break;
      }
      // It goes into a request header: a line break in an edited file must not get there.
      if (!plausible(secret.get<std::string>())) {
        warn_("player secrets: the secret of \"" + validUtf8(name) + "\" does not look like one; dropped");
        continue;
      }
      secrets_[name] = secret.get<std::string>();
    }
  }
  if (!ok) {
    secrets_.clear();
    setAsideWithWarning(file_, "player secrets", "not a secrets file", warn_);
  }
}

void PlayerSecrets::save() {
  if (file_.empty()) return;
  nlohmann::json players = nlohmann::json::object();
  for (const auto& [name, secret] : secrets_) players[name] = secret;
  const nlohmann::json j = {{"format", 1}, {"players", players}};
  std::string error;
  if ((!file_.parent_path().empty() && !ensureDirectory(file_.parent_path(), &error)) ||
      !writeFileAtomically(file_, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600,
                           &error)) {
    warn_("player secrets: cannot write " + file_.string() + ": " + error);
  }
}

}  // namespace wompel
