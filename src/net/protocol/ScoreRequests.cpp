/*
 * Builds the score server's requests as plain data: method, path, headers and body; nothing is
 * sent here. The get helper puts the token and the looked-up value into headers, while post
 * serialises a record from Records.h as the JSON body, token included. Names and levels pass
 * through replaceUmlaute, or rankingKey for the ranking, before they reach either helper.
 * scoreServerBaseUrl prepares the base address, and requestUrl joins such a base with a request's
 * relative path.
 */
#include "net/protocol/ScoreRequests.h"

#include "net/protocol/JsonText.h"
#include "net/protocol/Records.h"
#include "net/protocol/TextRules.h"

namespace wompel {

namespace {

// Header values built from player text must not be able to end the header
// line and start another, so control characters are dropped.
std::string headerValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would count as negative and be
  // dropped. "a\r\nb" becomes "ab".
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
  return out;
}

ScoreRequest get(std::string path, std::string_view apiToken, std::string_view name, std::string_view value) {
  ScoreRequest r;
  r.method = HttpMethod::Get;
  r.path = std::move(path);
  r.headers = {{"apitoken", headerValue(apiToken)}, {"Cache-Control", "no-cache"}, {std::string(name), headerValue(value)}};
  return r;
}

template <class Body>
ScoreRequest post(std::string path, const Body& body) {
  ScoreRequest r;
  r.method = HttpMethod::Post;
  r.path = std::move(path);
  r.headers = {{"Content-Type", "application/json"}};
  r.body = toJson(body);
  return r;
}

}  // namespace

// Exactly one slash ends up at the joint: "host/" with "/nickname" and "host" with "nickname" both
// give "host/nickname".
std::string requestUrl(std::string_view serverUri, const ScoreRequest& request) {
  std::string url(serverUri);
  std::string_view path = request.path;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (url.empty() || url.back() != '/') url.push_back('/');
  url += path;
  return url;
}

// Accepts an address with or without the API path. Trailing slashes go first, as ends_with would
// otherwise miss the path and it would be added twice: "host", "host/" and "host/api/v2/" all give
// "host/api/v2/".
std::string scoreServerBaseUrl(std::string_view address) {
  std::string url(address);
  while (!url.empty() && url.back() == '/') url.pop_back();
  const std::string_view api = kApiPath.substr(0, kApiPath.size() - 1);  // "/api/v2"
  if (!url.ends_with(api)) url += api;
  url += '/';
  return url;
}

// Gives no request when rankingKey finds no key in the name, so callers must test the result.
std::optional<ScoreRequest> buildGetHighscoreRange(std::string_view apiToken, std::string_view fullNickname) {
  std::optional<std::string> key = rankingKey(fullNickname);
  if (!key) return std::nullopt;
  return get("highscore/wompelcar/money/ranking", apiToken, "nickname", *key);
}

ScoreRequest buildGetMoney(std::string_view apiToken, std::string_view username) {
  return get("highscore/wompelcar/money", apiToken, "nickname", replaceUmlaute(username));
}

ScoreRequest buildGetGhostForLevel(std::string_view apiToken, std::string_view level, std::string_view asker) {
  ScoreRequest r = get("highscore/wompelcar/ghost", apiToken, "level", replaceUmlaute(level));
  // This header is added after get has run, so it needs its own headerValue call. An empty asker
  // sends no such header.
  if (!asker.empty()) r.headers.push_back({kAskerHeader, headerValue(replaceUmlaute(asker))});
  r.timeoutSeconds = 60;
  r.errorStatusFails = true;
  return r;
}

ScoreRequest buildPostCreateUser(std::string_view apiToken, std::string_view username) {
  return post("nickname", DataHelperCreateUser{std::string(apiToken), replaceUmlaute(username)});
}

ScoreRequest buildPostChangeUsername(std::string_view apiToken, std::string_view oldName, std::string_view newName) {
  return post("nickname/wompelcar/change",
              DataHelperChangeUserName{std::string(apiToken), replaceUmlaute(oldName), replaceUmlaute(newName)});
}

// The amount is sent as text, so -5 becomes "money":"-5".
ScoreRequest buildPostUpdateMoney(std::string_view apiToken, std::string_view fullNickname, std::int32_t money) {
  return post("highscore/wompelcar/money/update",
              DataHelperUpdateMoney{std::string(apiToken), replaceUmlaute(fullNickname), std::to_string(money)});
}

// Uses the same path as buildPostUpdateMoney, but the points fill the `money` member as a JSON
// number and level and ghost go along. The record is filled by position, so its field order in
// Records.h matters: two swapped strings would still compile.
ScoreRequest buildPostPostHighscore(std::string_view apiToken, std::string_view fullNickname, std::int32_t points,
                                    std::string_view level, std::string_view ghost) {
  return post("highscore/wompelcar/money/update",
              DataHelperPostHighscore{std::string(apiToken), replaceUmlaute(fullNickname), points,
                                      replaceUmlaute(level), replaceUmlaute(ghost)});
}

ScoreRequest buildPostSaveScoreForLevel(std::string_view apiToken, std::string_view username, std::int32_t points,
                                        std::string_view level, std::string_view ghost, std::string_view inputs) {
  ScoreRequest r = post("highscore/wompelcar",
                        DataHelperPostHighscoreWithGhost{std::string(apiToken), replaceUmlaute(username), points,
                                                         replaceUmlaute(level), replaceUmlaute(ghost)});
  // The inputs are no field of the record, so the finished object is reopened: {"ghost":"g"} loses
  // its brace, gains ,"inputs":"..." and is closed again. The leading comma relies on the record
  // having written members before it. JsonWriter quotes the text; with empty inputs the member is
  // left out.
  if (!inputs.empty() && !r.body.empty() && r.body.back() == '}') {
    r.body.pop_back();
    r.body += ",\"inputs\":";
    JsonWriter(r.body).string(inputs);
    r.body += '}';
  }
  return r;
}

}  // namespace wompel
