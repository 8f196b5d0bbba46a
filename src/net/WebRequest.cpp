/*
 * Runs the game's score server calls as coroutines that wait for a reply and then leave the result
 * in fields other code can look at. Reads and name requests go straight out through send() and are
 * judged by isFailure(). Money and score writes go through submitWrite() into the link's queue,
 * and delivered() turns the outcome of the first try into flags. The component can be destroyed
 * while a routine waits, so each one holds a Ref to it and tests that after every wait before
 * touching a member. Flags such as userCreated are raised only after the data they announce is
 * stored.
 */
#include "net/WebRequest.h"

#include <locale>
#include <sstream>
#include <stdexcept>

#include "net/ScoreServerLink.h"
#include "net/protocol/ReplyText.h"
#include "net/protocol/ScoreRequests.h"
#include "net/protocol/TextRules.h"
#include "platform/Engine.h"
#include "platform/http/HttpClient.h"

namespace wompel {

namespace {

// Named on purpose: GCC 12 destroys a lambda temporary with non-trivial
// captures twice when it is built inside a co_await expression.
struct DeliveryDone {
  // Shared with the link, which drops its own pointer once the outcome is set; the routine still
  // reads the reply through this one afterwards.
  std::shared_ptr<WriteDelivery> delivery;
  bool operator()() const { return delivery->done(); }
};

// The level score route's answer to a run it found implausible.
constexpr int kRunRefusedStatus = 422;

// A network error always fails. An HTTP error status fails only when the request asks for that;
// otherwise the reply goes on to the routine, which has to look at the status itself.
bool isFailure(const ScoreRequest& request, const HttpRequest& reply) {
  return reply.networkError() || (request.errorStatusFails && reply.httpError());
}

// A reply the caller may keep as a nickname (an error page may arrive with a status too).
bool usableNickname(const HttpRequest& reply, const std::string& nickname) {
  // A full nickname contains a "#", as in "Anna#1234"; text without one must not become a key in
  // the player secrets.
  return !reply.httpError() && nickname.find('#') != std::string::npos;
}

std::string percent(float fraction) {
  std::ostringstream out;
  // The classic locale keeps the decimal point whatever the global locale is: 0.125 gives "12.5",
  // not "12,5".
  out.imbue(std::locale::classic());
  out << fraction * 100.0f;
  return out.str();
}

}  // namespace

void FieldTraits<HighscoreRangeHelper>::read(const Json& j, HighscoreRangeHelper& v, FieldReader&) {
  if (!j.is_object()) detail::wrongKind("an object", j);
  // Goes through text so that the field is read by the same fromJson as the server's reply; the
  // price is a second parse.
  Result<HighscoreRangeHelper> r = fromJson<HighscoreRangeHelper>(j.dump());
  // Rethrown as a FieldError, so a bad ranking surfaces as an error of this field, and v keeps its
  // old value.
  if (!r) throw FieldError(r.error());
  v = std::move(r).value();
}

Json FieldTraits<HighscoreRangeHelper>::write(const HighscoreRangeHelper& v) {
  return Json::parse(toJson(v), nullptr, false);
}

// SERVER_URI and API_TOKEN are not in this list; awake() fills them in.
void WebRequest::fields(FieldList<WebRequest>& f) {
  f.add("userCreated", &WebRequest::userCreated)
      .add("userHSUpdated", &WebRequest::userHSUpdated)
      .add("highscores", &WebRequest::highscores)
      .add("lastUser", &WebRequest::lastUser)
      .add("currentGhostString", &WebRequest::currentGhostString)
      .add("ghostIsReady", &WebRequest::ghostIsReady)
      .add("downloadProgress", &WebRequest::downloadProgress)
      .add("userUpdated", &WebRequest::userUpdated)
      .add("nameRequestFailed", &WebRequest::nameRequestFailed)
      .add("nameReplyStatus", &WebRequest::nameReplyStatus)
      .add("lastPostRefused", &WebRequest::lastPostRefused)
      .add("lastPostQueued", &WebRequest::lastPostQueued);
}

void WebRequest::awake() {
  if (ScoreServerLink* l = link()) {
    // Only empty values are filled, so an address or token set before awake() wins over the link's
    // settings.
    if (SERVER_URI.empty()) SERVER_URI = l->settings().baseUrl;
    if (API_TOKEN.empty()) API_TOKEN = l->settings().apiToken;
  }
}

// Null when the engine has no such system, so callers test the result.
ScoreServerLink* WebRequest::link() const { return engine().system<ScoreServerLink>(); }

// The namespace has to be spelled out: unqualified, the name would find this member and call
// itself without end.
std::string WebRequest::replaceUmlaute(std::string_view text) { return wompel::replaceUmlaute(text); }

// Gives the size the text would have in UTF-16, in bytes, not its UTF-8 length. "aß" is 3 bytes
// here but 2 units there, so the result is 4.
size_t WebRequest::textSize(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length: 0xC3 shifted right by 5 is 0x6, so 2 bytes. A continuation
    // byte such as 0x80 matches no pattern and gives 0, which is invalid as a start.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is invalid too: "a" followed by a lone 0xC3 counts
    // as 2 units. Testing this first also keeps the loop below inside the text.
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!valid) {  // a stray byte reads as one replacement character
      ++units;
      ++i;
      continue;
    }
    units += len == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
    i += len;
  }
  return units * 2;
}

// The link gets a copy, because the routine still needs the request after the reply, for
// isFailure() and logFailure(). With an empty player the link adds no player secret.
std::shared_ptr<HttpRequest> WebRequest::send(const ScoreRequest& request, const std::string& player) {
  ScoreServerLink* l = link();
  if (!l) return HttpRequest::failed("no score server configured");
  return l->send(engine(), SERVER_URI, request, player);
}

std::shared_ptr<WriteDelivery> WebRequest::submitWrite(QueuedWrite write) {
  // Both flags describe the latest write of this component, whichever routine made it, so a new
  // write clears them before its outcome is known.
  lastPostRefused = false;
  lastPostQueued = false;
  if (ScoreServerLink* l = link()) return l->submit(std::move(write));
  // This delivery is done from the start, so the routine waiting on it goes on instead of hanging.
  auto none = std::make_shared<WriteDelivery>();
  none->outcome = WriteDelivery::Outcome::Queued;
  none->reason = "no score server configured";
  return none;
}

// True only when the server accepted the write. Otherwise it sets one of the two flags and logs
// the reason, and the routine has no reply to parse as a score.
bool WebRequest::delivered(std::string_view operation, const WriteDelivery& delivery) {
  switch (delivery.outcome) {
    case WriteDelivery::Outcome::Sent:
      return true;
    case WriteDelivery::Outcome::Refused:
      lastPostRefused = true;
      engine().log().info("Error While Sending: " + std::string(operation) + " refused (" + delivery.reason + ")");
      return false;
    case WriteDelivery::Outcome::Queued:
    // The routines ask only after done() is true, so Pending is here to cover the enum and counts
    // as undelivered.
    case WriteDelivery::Outcome::Pending:
      lastPostQueued = true;
      engine().log().info("Error While Sending: " + std::string(operation) + " not delivered (" + delivery.reason +
                          "); queued for a later try");
      return false;
  }
  return false;
}

void WebRequest::logFailure(const ScoreRequest& request, const HttpRequest& reply) {
  const std::string text = "Error While Sending: " +
                           (reply.networkError() ? reply.error() : "HTTP status " + std::to_string(reply.status()));
  // A failed read is logged as an error, a failed post only as information.
  if (request.method == HttpMethod::Get) {
    engine().log().error(text);
  } else {
    engine().log().info(text);
  }
}

void WebRequest::unreadable(std::string_view operation, const std::string& error) {
  // Callers rely on this never returning: their next step takes the value out of the failed
  // Result.
  throw std::runtime_error(std::string(operation) + ": reply is not readable: " + error);
}

Routine WebRequest::GetHighscoreRange(std::string fullNickname,
                                      std::function<void(const HighscoreRangeHelper&)> onRanking) {
  Ref<WebRequest> self(this);
  std::optional<ScoreRequest> request = buildGetHighscoreRange(API_TOKEN, fullNickname);
  if (!request) co_return;  // no "#": nothing to ask for
  auto reply = send(*request, {});
  co_await waitFor(reply);
  if (!self) co_return;
  if (isFailure(*request, *reply)) {
    logFailure(*request, *reply);
    co_return;
  }
  Result<HighscoreRangeHelper> ranking = fromJson<HighscoreRangeHelper>(reply->text());
  // A reply that does not parse leaves the earlier ranking in place, since highscores is assigned
  // only after this.
  if (!ranking) unreadable("GetHighscoreRange", ranking.error());
  highscores = std::move(ranking).value();
  engine().log().info("Filesize (GetHighscoreRange): " + std::to_string(textSize(reply->text())));
  // Called last and given the stored member, so the callback and the field show the same ranking.
  if (onRanking) onRanking(highscores);
}

Routine WebRequest::GetMoney(std::string username) {
  Ref<WebRequest> self(this);
  const ScoreRequest request = buildGetMoney(API_TOKEN, username);
  auto reply = send(request, {});
  co_await waitFor(reply);
  if (!self) co_return;
  if (isFailure(request, *reply)) {
    logFailure(request, *reply);
    co_return;
  }
  Result<Highscore> h = fromJson<Highscore>(reply->text());
  if (!h) unreadable("GetMoney", h.error());
  engine().log().info("Filesize (GetMoney): " + std::to_string(textSize(reply->text())));
}

Routine WebRequest::GetGhostForLevel(std::string level, std::string asker) {
  Ref<WebRequest> self(this);
  const ScoreRequest request = buildGetGhostForLevel(API_TOKEN, level, asker);
  auto reply = send(request, {});
  co_await waitFor(reply);
  if (!self) co_return;
  if (isFailure(request, *reply)) {
    logFailure(request, *reply);
    // Also reached when the engine has no link: send() then returns a request that has already
    // failed.
    engine().scenes().loadScene("MapScene");  // no opponent: the race ends
    co_return;
  }
  currentGhostString = reply->text();
  // Raised after the text is stored, so whoever waits for the flag finds the ghost.
  ghostIsReady = true;
}

// Clears what an earlier name request left, so that a status or name seen later belongs to the
// current one.
void WebRequest::startNameRequest() {
  nameRequestFailed = false;
  nameReplyStatus = 0;
  lastUser.clear();
}

Routine WebRequest::PostCreateUser(std::string username) {
  Ref<WebRequest> self(this);
  userCreated = false;
  startNameRequest();
  const ScoreRequest request = buildPostCreateUser(API_TOKEN, username);
  auto reply = send(request, {});
  co_await waitFor(reply);
  if (!self) co_return;
  if (isFailure(request, *reply)) {
    logFailure(request, *reply);
    nameRequestFailed = true;
    co_return;
  }
  // A reply with an error status can get this far when the request does not count it as a failure.
  // userCreated is then raised as well, so the status is what tells the cases apart.
  nameReplyStatus = static_cast<int>(reply->status());
  lastUser = reply->text();
  engine().log().info("Filesize (PostCreateUser): " + std::to_string(textSize(lastUser)));
  // Until here lastUser held the raw reply, whose size is logged; from here on it is the nickname
  // taken from it.
  lastUser = nicknameFromCreateUserReply(lastUser);
  if (ScoreServerLink* l = link(); l && usableNickname(*reply, lastUser)) {
    // Stored under the name the server returned, not the one asked for. A reply without the header
    // passes silently; a secret that set() turns down is reported without showing it.
    if (auto secret = reply->responseHeader(kPlayerSecretHeader); secret && !l->secrets().set(lastUser, *secret)) {
      engine().log().warn("Score server: the player secret in the reply is unusable and was not kept");
    }
  }
  userCreated = true;
  engine().log().info("HiLogCat: user " + reply->text() + " erfolgreich erstellt");
}

Routine WebRequest::PostChangeUsername(std::string oldName, std::string newName) {
  Ref<WebRequest> self(this);
  userUpdated = false;
  startNameRequest();
  // The secret is looked up, and later moved, under this spelling, so sending and moving must use
  // the same string.
  const std::string player = replaceUmlaute(oldName);
  const ScoreRequest request = buildPostChangeUsername(API_TOKEN, oldName, newName);
  auto reply = send(request, player);
  co_await waitFor(reply);
  if (!self) co_return;
  if (isFailure(request, *reply)) {
    logFailure(request, *reply);
    nameRequestFailed = true;
    co_return;
  }
  nameReplyStatus = static_cast<int>(reply->status());
  lastUser = reply->text();
  engine().log().info("Filesize (PostChangeUsername): " + std::to_string(textSize(lastUser)));
  lastUser = nicknameFromChangeUsernameReply(lastUser);
  // Skipped for an error reply or a text without "#"; otherwise the secret would move to a name
  // that is none, and the old name would lose it.
  if (ScoreServerLink* l = link(); l && usableNickname(*reply, lastUser)) l->secrets().move(player, lastUser);
  engine().settings().flush();
  userUpdated = true;
  engine().log().info("HiLogCat: last user: " + lastUser);
}

Routine WebRequest::PostUpdateMoney(std::string fullNickname, std::int32_t money) {
  Ref<WebRequest> self(this);
  // The name is queued as given; the link replaces the umlauts when it looks up the secret for
  // sending.
  QueuedWrite write{QueuedWrite::Kind::Money, fullNickname, money};
  const DeliveryDone done{submitWrite(std::move(write))};
  co_await waitUntil(done);
  // The order matters: delivered() uses members, so it may run only once self is known to be
  // alive.
  if (!self || !delivered("PostUpdateMoney", *done.delivery)) co_return;
  engine().log().info("Filesize (PostUpdateMoney): " + std::to_string(textSize(done.delivery->reply)));
}

// The strings are taken by value because the routine uses them after its first wait, when a
// caller's own strings may be gone.
Routine WebRequest::PostPostHighscore(std::string fullNickname, std::int32_t points, std::string level,
                                      std::string ghost, bool createNewUser) {
  Ref<WebRequest> self(this);
  const std::string player = replaceUmlaute(fullNickname);
  if (createNewUser) {
    // Named on purpose: GCC 12 destroys a lambda temporary with non-trivial
    // captures twice when it is built inside a co_await expression.
    const auto registered = [self] { return !self || self->userCreated; };
    // The condition also turns true when the component is destroyed, so the wait ends then and the
    // check below leaves. The score is submitted only after PostCreateUser has raised userCreated.
    co_await waitUntil(registered);
    if (!self) co_return;
  }
  // Moved on: the ghost is hundreds of kilobytes.
  QueuedWrite write{QueuedWrite::Kind::Highscore, fullNickname, points, std::move(level), std::move(ghost)};
  const DeliveryDone done{submitWrite(std::move(write))};
  co_await waitUntil(done);
  if (!self || !delivered("PostPostHighscore", *done.delivery)) co_return;
  // Refers into the delivery, which `done` keeps alive until the routine ends.
  const std::string& text = done.delivery->reply;
  const std::string cleaned = cleanHighscorePostReply(text);
  engine().log().info("Filesize (PostPostHighscore): " + std::to_string(textSize(text)));
  Result<Highscore> h = fromJson<Highscore>(cleaned);
  if (!h) unreadable("PostPostHighscore", h.error());
  // Reached only with a reply that parsed: unreadable() throws before it, so the flag stays as it
  // was on a bad reply.
  userHSUpdated = true;
  engine().log().info("Highscore: " + cleaned + " Highscore erfolgreich gepostet ");
}

Routine WebRequest::PostSaveScoreForLevel(std::string username, std::int32_t points, std::string level,
                                          std::string ghost, std::string inputs) {
  Ref<WebRequest> self(this);
  // The score server link logs the body's size as it sends it.
  QueuedWrite write{QueuedWrite::Kind::LevelScore, username, points, std::move(level), std::move(ghost),
                    std::move(inputs)};
  const DeliveryDone done{submitWrite(std::move(write))};
  co_await waitUntil(done);
  if (!self) co_return;
  if (!delivered("PostSaveScoreForLevel", *done.delivery)) {
    // 422: the server found the run implausible and kept nothing (refused, not resent).
    if (done.delivery->status == kRunRefusedStatus) {
      engine().log().info("Score abgelehnt: " + done.delivery->reply.substr(0, 300));
    }
    co_return;
  }
  const std::string cleaned = cleanHighscorePostReply(done.delivery->reply);
  engine().log().info("Filesize (PostSaveScoreForLevel): " + std::to_string(textSize(cleaned)));
  Result<Highscore> h = fromJson<Highscore>(cleaned);
  if (!h) unreadable("PostSaveScoreForLevel", h.error());
  userHSUpdated = true;
  engine().log().info(" " + cleaned + " Score erfolgreich gepostet ");
}

Routine WebRequest::progress(std::shared_ptr<HttpRequest> req) {
  Ref<WebRequest> self(this);
  // A null request ends the loop at once. Otherwise the routine shares ownership of the request,
  // so it can be polled even after the caller lets go of it.
  while (req && req->downloadProgress() < 1.0f) {
    downloadProgress = req->downloadProgress();
    engine().log().info("HiLogCat: Downloading : " + percent(downloadProgress) + "%");
    // Polls ten times a second instead of every frame, which also limits the log to one line per
    // step.
    co_await waitSeconds(0.1f);
    if (!self) co_return;
  }
}

}  // namespace wompel
