#include "net/ScoreServerLink.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "net/protocol/ScoreRequests.h"
#include "net/protocol/TextRules.h"
#include "platform/Engine.h"
#include "platform/http/HttpClient.h"

namespace wompel {

namespace {

enum class Answer { Accepted, Refused, NoAnswer, WrongPlace };

// What the server said to a write. Busy (429), timed out (408) and server
// errors (5xx) are no answer: the write is tried again. No such path (404),
// no such method there (405) or a body too large for that path (413) say the
// address or the server is wrong, not the run: it is kept and tried again too.
// Any other 4xx, or a reply that says "success": false, is the server's no:
// it is not resent.
Answer classify(const HttpRequest& reply, std::string& reason) {
  if (reply.networkError()) {
    reason = reply.error();
    return Answer::NoAnswer;
  }
  const long status = reply.status();
  const nlohmann::json body = nlohmann::json::parse(reply.text(), nullptr, false);
  std::string said;
  if (body.is_object() && body.contains("error") && body["error"].is_string()) said = body["error"].get<std::string>();
  if (status == 0 || status == 408 || status == 429 || status >= 500) {
    reason = "HTTP status " + std::to_string(status);
    return Answer::NoAnswer;
  }
  if (status >= 400) {
    reason = "HTTP status " + std::to_string(status) + (said.empty() ? "" : ": " + said);
    return status == 404 || status == 405 || status == 413 ? Answer::WrongPlace : Answer::Refused;
  }
  if (body.is_object() && body.contains("success") && body["success"].is_boolean() && !body["success"].get<bool>()) {
    reason = "\"success\": false" + (said.empty() ? "" : ": " + said);
    return Answer::Refused;
  }
  return Answer::Accepted;
}

std::string seconds(double s) {
  const long whole = std::lround(s);
  return std::to_string(whole) + " s";
}

}  // namespace

// Members are initialised in the order the class declares them: settings_ has to come before the
// two that read their file paths from it, and secrets_ before queue_, which takes warn by move.
ScoreServerLink::ScoreServerLink(ScoreServerSettings settings, WarningSink warn,
                                 std::shared_ptr<BackgroundFileWriter> writer)
    : settings_(std::move(settings)),
      secrets_(settings_.secretsFile, warn),
      queue_(settings_.queueFile, std::move(warn), std::move(writer)) {}

ScoreServerLink::~ScoreServerLink() = default;

std::shared_ptr<HttpRequest> ScoreServerLink::send(Engine& engine, const std::string& baseUrl, ScoreRequest request,
                                                   const std::string& player) {
  auto* http = engine.system<HttpSystem>();
  if (!http) return HttpRequest::failed("no HTTP client");
  if (baseUrl.empty()) return HttpRequest::failed("no score server configured");
  if (auto wait = std::exchange(settings_.beforeFirstRequest, {})) wait();
  HttpRequestOptions o;
  o.method = request.method == HttpMethod::Post ? HttpRequest::Method::Post : HttpRequest::Method::Get;
  o.url = requestUrl(baseUrl, request);
  for (const HttpHeader& h : request.headers) o.headers.emplace_back(h.name, h.value);
  o.body = std::move(request.body);
  o.timeoutSeconds = request.timeoutSeconds;
  o.carriesCredentials = true;  // every request carries the API token
  if (!player.empty()) {
    std::string secret = secrets_.get(player);
    if (!secret.empty()) o.headers.emplace_back(kPlayerSecretHeader, std::move(secret));
  }
  return http->send(std::move(o));
}

ScoreRequest ScoreServerLink::requestFor(const QueuedWrite& w) const {
  switch (w.kind) {
    case QueuedWrite::Kind::Money: return buildPostUpdateMoney(settings_.apiToken, w.player, w.value);
    case QueuedWrite::Kind::Highscore:
      return buildPostPostHighscore(settings_.apiToken, w.player, w.value, w.level, w.ghost);
    case QueuedWrite::Kind::LevelScore:
      return buildPostSaveScoreForLevel(settings_.apiToken, w.player, w.value, w.level, w.ghost, w.inputs);
  }
  return buildPostUpdateMoney(settings_.apiToken, w.player, w.value);
}

std::shared_ptr<WriteDelivery> ScoreServerLink::submit(QueuedWrite write) {
  auto delivery = std::make_shared<WriteDelivery>();
  // A write without a player (one who never chose a name, playing offline) is
  // nothing the server would take, and queued it made the whole queue file
  // unreadable at the next start, the other players' writes with it.
  if (write.player.empty()) {
    delivery->outcome = WriteDelivery::Outcome::Refused;
    delivery->reason = "no player name";
    return delivery;
  }
  // Ids only: the writes carry ghost texts of hundreds of kilobytes.
  std::vector<std::uint64_t> before;
  for (const QueuedWrite& w : queue_.writes()) before.push_back(w.id);
  const std::uint64_t id = queue_.add(std::move(write));
  // A write this one replaced is not tried any more: its caller hears it is queued.
  for (const std::uint64_t old : before) {
    if (!queue_.contains(old)) resolve(old, WriteDelivery::Outcome::Queued, 0, "", "replaced by a newer write");
  }
  waiting_[id] = delivery;
  nextTry_ = Clock::time_point{};  // a new write is worth a try at once
  return delivery;
}

void ScoreServerLink::resolve(std::uint64_t id, WriteDelivery::Outcome outcome, long status, std::string reply,
                              std::string reason) {
  auto it = waiting_.find(id);
  // Nobody is waiting for writes queued in an earlier run, or for those whose caller has already
  // been told.
  if (it == waiting_.end()) return;
  it->second->outcome = outcome;
  it->second->status = status;
  it->second->reply = std::move(reply);
  it->second->reason = std::move(reason);
  waiting_.erase(it);
}

void ScoreServerLink::afterUpdate(Engine& engine) { pump(engine); }

bool ScoreServerLink::saved(Engine& engine, std::uint64_t id) {
  if (queue_.saved(id)) return true;
  if (!engine.options().waitForBackgroundWrites) return false;
  queue_.waitUntilSaved();
  return queue_.saved(id);
}

// "Queued" tells the caller that the write is in the file. Until it is, the reason is parked in
// queuedOnceSaved_, and pump passes it on after the save.
void ScoreServerLink::resolveQueued(Engine& engine, std::uint64_t id, std::string reason) {
  if (!waiting_.count(id)) return;
  if (saved(engine, id)) {
    resolve(id, WriteDelivery::Outcome::Queued, 0, "", std::move(reason));
  } else {
    queuedOnceSaved_[id] = std::move(reason);
  }
}

void ScoreServerLink::pump(Engine& engine) {
  queue_.reportFailedSave();
  for (auto it = queuedOnceSaved_.begin(); it != queuedOnceSaved_.end();) {
    if (!queue_.saved(it->first)) {
      ++it;
      continue;
    }
    resolve(it->first, WriteDelivery::Outcome::Queued, 0, "", std::move(it->second));
    it = queuedOnceSaved_.erase(it);
  }
  // Finishing comes before starting, so the place freed by an answered request can be filled in
  // the same call.
  if (inFlight_ && inFlight_->request->isDone()) finish(engine);
  if (!inFlight_) startNext(engine);
}

void ScoreServerLink::startNext(Engine& engine) {
  if (queue_.empty() || Clock::now() < nextTry_) return;
  if (settings_.baseUrl.empty() || !engine.system<HttpSystem>()) {
    // Offline: nothing can be sent in this run; the writes wait in the file.
    for (const QueuedWrite& w : queue_.writes()) resolveQueued(engine, w.id, "no score server in this run");
    return;
  }
  const QueuedWrite& head = queue_.writes().front();
  // Not before the file holds it: a crash after sending must not lose a write
  // the server has not answered. The writer takes a frame or two.
  if (!saved(engine, head.id)) return;
  ScoreRequest request = requestFor(head);
  // The level score's size is told as it goes out: the body is built here anyway,
  // and its ghost makes it hundreds of kilobytes to build twice.
  if (head.kind == QueuedWrite::Kind::LevelScore)
    engine.log().info("Filesize (PostPostHighscore (UPLOAD)): " + std::to_string(request.body.size()));
  // The id is kept, not a reference to the write, because a newer write may replace this one while
  // the request is under way.
  inFlight_ = InFlight{head.id, send(engine, settings_.baseUrl, std::move(request), replaceUmlaute(head.player))};
}

void ScoreServerLink::finish(Engine& engine) {
  const InFlight done = std::move(*inFlight_);
  inFlight_.reset();
  const HttpRequest& reply = *done.request;
  const std::optional<QueuedWrite> write = queue_.find(done.id);
  const bool firstTry = waiting_.count(done.id) > 0;
  const std::string what = write ? write->describe() : "a replaced write";
  std::string reason;
  const Answer answer = classify(reply, reason);
  switch (answer) {
    case Answer::Accepted:
      queue_.remove(done.id);
      failures_ = 0;
      nextTry_ = Clock::time_point{};
      if (!firstTry) engine.log().info("send queue: delivered " + what);
      resolve(done.id, WriteDelivery::Outcome::Sent, reply.status(), reply.text(), "");
      return;
    case Answer::Refused:
      queue_.remove(done.id);
      failures_ = 0;
      nextTry_ = Clock::time_point{};
      engine.log().warn("Score server refused " + what + " (" + reason + "); not sent again");
      resolve(done.id, WriteDelivery::Outcome::Refused, reply.status(), reply.text(), reason);
      return;
    case Answer::NoAnswer:
    case Answer::WrongPlace: {
      ++failures_;
      const double wait = std::min(settings_.maxRetrySeconds,
                                   settings_.firstRetrySeconds * std::pow(2.0, std::min(failures_ - 1, 30)));
      nextTry_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
      const std::string kept =
          "; " + std::to_string(queue_.size()) + " write(s) kept, next try in " + seconds(wait);
      if (answer == Answer::WrongPlace) {
        engine.log().warn("send queue: the score server at " + settings_.baseUrl + " has no place for " + what +
                          " (" + reason + "); check the server address" + kept);
      } else {
        engine.log().info("send queue: no answer from the score server (" + reason + ")" + kept);
      }
      // The server is away for all of them: every write still waiting for its
      // first try is queued now.
      for (const QueuedWrite& w : queue_.writes()) resolveQueued(engine, w.id, reason);
      return;
    }
  }
}

void ScoreServerLink::drain(Engine& engine, double seconds) {
  auto* http = engine.system<HttpSystem>();
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // startNext holds back writes that are not in the file yet, so they are saved before the loop;
  // otherwise the loop could end at once with nothing sent. The time spent here counts towards the
  // deadline.
  queue_.waitUntilSaved();
  while (http && Clock::now() < deadline) {
    pump(engine);
    // This also ends the loop after a failed try, since the next one lies in the future.
    if (!inFlight_) break;  // nothing more will go out now
    // The loop moves the HTTP client on itself, as pump only looks whether the request is done.
    http->step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (inFlight_) {
    // The cancelled request's write stays in the queue, because finish is what would have removed
    // it.
    inFlight_->request->cancel();
    inFlight_.reset();
  }
  if (!queue_.empty()) {
    engine.log().info("send queue: " + std::to_string(queue_.size()) + " write(s) not delivered, kept for the next start" +
                      (queue_.file().empty() ? std::string() : " in " + queue_.file().string()));
  }
}

PlayerSecrets::PlayerSecrets(std::filesystem::path file, WarningSink warn)
    : file_(std::move(file)), warn_(orStderr(std::move(warn))) {
  // Called in the body, when file_ and warn_ are both set, since loading may warn.
  load();
}

std::string PlayerSecrets::get(std::string_view nickname) const {
  auto it = secrets_.find(nickname);
  // An empty result means no secret is known. It cannot be a stored one, as plausible refuses
  // empty text.
  return it == secrets_.end() ? std::string() : it->second;
}

bool PlayerSecrets::plausible(std::string_view secret) {
  if (secret.empty() || secret.size() > 512) return false;
  for (char c : secret) {
    // Leaves the printable ASCII characters without the space. Bytes of 0x80 and above fail
    // whether char is signed (below the space) or unsigned (above the tilde).
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// True means the secret is held in memory; if writing the file fails, save only warns and the
// result stays true.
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
  // Taken out before the erase, which makes the iterator invalid. A secret already held under the
  // new name is overwritten.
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
    // No text and no error message is passed over quietly, and the list starts empty.
    if (!error.empty()) warn_("player secrets: cannot read " + file_.string() + ": " + error);
    return;
  }
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  bool ok = j.is_object() && j.contains("players") && j["players"].is_object();
  if (ok) {
    for (auto& [name, secret] : j["players"].items()) {
      // A value of the wrong type condemns the whole file, while an implausible string costs only
      // its own entry.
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
    // Entries read before the bad one are already in the map, so they are cleared as well.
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
  // A bare file name has no parent directory to create. The file is written whole each time,
  // readable and writable by its owner only (0600), and the replace handler keeps dump from
  // throwing on a nickname that is not valid UTF-8.
  if ((!file_.parent_path().empty() && !ensureDirectory(file_.parent_path(), &error)) ||
      !writeFileAtomically(file_, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600,
                           &error)) {
    warn_("player secrets: cannot write " + file_.string() + ": " + error);
  }
}

}  // namespace wompel
