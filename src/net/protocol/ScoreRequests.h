#pragma once
// Pure builders for the eight score server requests: method, path, headers,
// body and the few per-request rules. Running them is the request runner's job.
//
// Every text the request carries (names, nicknames, level identifiers, ghost
// texts) is transliterated with replaceUmlaute; the API token never is. GET
// requests carry the token in the "apitoken" header, POST requests in the body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wompel {

enum class HttpMethod { Get, Post };

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

struct ScoreRequest {
  HttpMethod method = HttpMethod::Get;
  // Relative to the server base URL, which ends in "/api/v2/".
  std::string path;
  std::vector<HttpHeader> headers;
  std::string body;  // empty for GET
  // 0: no time-out of its own, the HTTP client's default applies.
  int timeoutSeconds = 0;
  // Whether an HTTP status of 400 or above counts as a failure. Otherwise the
  // error body is read like a normal reply.
  bool errorStatusFails = false;
};

// The base URL and the request's path joined with exactly one "/".
std::string requestUrl(std::string_view serverUri, const ScoreRequest& request);

// Every request path lies under this one on the server.
inline constexpr std::string_view kApiPath = "/api/v2/";
// A configured server address as a base URL: "http://host:8080" and
// "https://host/scores" get the API path added; one that already ends in it
// (with or without the last "/") keeps it.
std::string scoreServerBaseUrl(std::string_view address);

// nullopt when the nickname has no "#": no request is made then.
std::optional<ScoreRequest> buildGetHighscoreRange(std::string_view apiToken, std::string_view fullNickname);
ScoreRequest buildGetMoney(std::string_view apiToken, std::string_view username);
// The header "asker" (the asking player's transliterated full nickname) is
// one addition to the ghost request, so the server can leave out the asker's
// own run; it is sent only when `asker` is not empty.
inline constexpr const char* kAskerHeader = "asker";
// The server hands a player's secret out in this header when it creates the
// player and wants it back on every change to that player.
inline constexpr const char* kPlayerSecretHeader = "X-Player-Secret";
ScoreRequest buildGetGhostForLevel(std::string_view apiToken, std::string_view level, std::string_view asker = {});
ScoreRequest buildPostCreateUser(std::string_view apiToken, std::string_view username);
ScoreRequest buildPostChangeUsername(std::string_view apiToken, std::string_view oldName, std::string_view newName);
// `money` goes out as a JSON string of its digits.
ScoreRequest buildPostUpdateMoney(std::string_view apiToken, std::string_view fullNickname, std::int32_t money);
// `points` goes out as the JSON number `money`. Waiting for a pending
// registration (createNewUser) is up to the runner.
ScoreRequest buildPostPostHighscore(std::string_view apiToken, std::string_view fullNickname, std::int32_t points,
                                    std::string_view level, std::string_view ghost);
// `inputs` (RaceInputs.h), when given, goes as the further member "inputs"
// after the record's own, which stay as they are for servers that know none.
ScoreRequest buildPostSaveScoreForLevel(std::string_view apiToken, std::string_view username, std::int32_t points,
                                        std::string_view level, std::string_view ghost,
                                        std::string_view inputs = {});

}  // namespace wompel
