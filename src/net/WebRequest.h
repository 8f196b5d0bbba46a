#pragma once
// The score server client of a scene. Each operation returns a routine that the
// caller starts on its own behaviour (so it ends with the caller's scene); the
// routine sends its request, waits for the reply without blocking the frame and
// leaves what it got in the public fields and flags below, which callers poll.
//
//   WebRequest* web = gameObject().addComponent<WebRequest>();
//   startRoutine(web->PostCreateUser("Jörg"));
//   co_await waitUntil([web] { return web->userCreated; });
//   use(web->getLastCreatedUser());
//
// Failures write a log line ("Error While Sending: ..."). The writes (money,
// highscore, level score) go through the send queue of ScoreServerLink: one
// that the server refused sets lastPostRefused, one that met no server sets
// lastPostQueued (it is sent again later); userHSUpdated only follows a real
// success. docs/client.md has the states of a write.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/protocol/Records.h"
#include "net/protocol/ScoreRequests.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class HttpRequest;
class ScoreServerLink;
struct QueuedWrite;
struct WriteDelivery;

// The ranking record as a component field: its JSON form is the wire form.
template <>
struct FieldTraits<HighscoreRangeHelper> : PlainCopy<HighscoreRangeHelper> {
  static constexpr std::string_view kind = "record";
  static void read(const Json& j, HighscoreRangeHelper& v, FieldReader& r);
  static Json write(const HighscoreRangeHelper& v);
};

class WebRequest : public Behaviour {
  WOMPEL_COMPONENT(WebRequest)
public:
  // The name requests: each new create or change clears these, so a caller
  // waits for the answer to its own request.
  bool userCreated = false;        // a create-user reply arrived
  bool nameRequestFailed = false;  // the last create or change met no server (nothing will arrive)
  int nameReplyStatus = 0;         // HTTP status of the last create or change reply
  bool userHSUpdated = false;  // a ranking or level score post was answered
  HighscoreRangeHelper highscores;  // the last ranking reply
  std::string lastUser;             // full nickname from the last create or change reply
  std::string currentGhostString;   // raw text of the last ghost reply
  bool ghostIsReady = false;
  float downloadProgress = 0;  // 0..1, sampled by the progress watcher
  bool userUpdated = false;    // a change-name reply arrived
  bool lastPostRefused = false;  // the last write was refused by the server (not resent)
  bool lastPostQueued = false;   // the last write met no server; it waits in the send queue

  // From the app's configuration (ScoreServerLink) when the runner wakes up;
  // never part of a scene file.
  std::string SERVER_URI;
  std::string API_TOKEN;

  static void fields(FieldList<WebRequest>& f);

  // `onRanking` hears the reply once it is read (the menu hands it to its board).
  Routine GetHighscoreRange(std::string fullNickname,
                            std::function<void(const HighscoreRangeHelper&)> onRanking = {});
  Routine GetMoney(std::string username);
  // `asker`: the asking player's full nickname, sent so the server can pick
  // someone else's run; empty sends the request without it.
  Routine GetGhostForLevel(std::string level, std::string asker = {});
  Routine PostCreateUser(std::string username);
  Routine PostChangeUsername(std::string oldName, std::string newName);
  Routine PostUpdateMoney(std::string fullNickname, std::int32_t money);
  Routine PostPostHighscore(std::string fullNickname, std::int32_t points, std::string level, std::string ghost,
                            bool createNewUser);
  // `inputs`: the race's recorded inputs (RaceInputs.h), sent along so the
  // server can run the race again; empty for a run without them.
  Routine PostSaveScoreForLevel(std::string username, std::int32_t points, std::string level, std::string ghost,
                                std::string inputs = {});

  // Samples the request's download progress every 0.1 s until it completes.
  Routine progress(std::shared_ptr<HttpRequest> req);

  const std::string& getLastCreatedUser() const { return lastUser; }
  const std::string& getGhostString() const { return currentGhostString; }
  float getDownloadProgress() const { return downloadProgress * 100.0f; }

  static std::string replaceUmlaute(std::string_view text);
  // Size figure of the log lines: two bytes per UTF-16 code unit of the text.
  static size_t textSize(std::string_view text);

protected:
  void awake() override;

private:
  void startNameRequest();
  std::shared_ptr<HttpRequest> send(const ScoreRequest& request, const std::string& player);
  std::shared_ptr<WriteDelivery> submitWrite(QueuedWrite write);
  // True for a write the server accepted; otherwise logs why not and sets the flags.
  bool delivered(std::string_view operation, const WriteDelivery& delivery);
  void logFailure(const ScoreRequest& request, const HttpRequest& reply);
  // The engine's failure line for a reply that is not the expected JSON.
  [[noreturn]] void unreadable(std::string_view operation, const std::string& error);
  ScoreServerLink* link() const;
};

}  // namespace wompel
