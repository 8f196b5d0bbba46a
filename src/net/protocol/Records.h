#pragma once
// Request bodies and replies of the score server. Member names on the wire
// equal the field names (one exception: `new` is a C++ keyword, so the field
// is `newName` and the member stays "new"). Fields are listed in wire order.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "net/protocol/RecordJson.h"

namespace wompel {

// ---- request bodies (POST) ----

struct DataHelperCreateUser {
  std::string apitoken;
  std::string nickname;
  static constexpr auto fields() {
    return std::tuple{field("apitoken", &DataHelperCreateUser::apitoken),
                      field("nickname", &DataHelperCreateUser::nickname)};
  }
};

struct DataHelperChangeUserName {
  std::string apitoken;
  std::string old;
  std::string newName;  // member "new"
  static constexpr auto fields() {
    return std::tuple{field("apitoken", &DataHelperChangeUserName::apitoken),
                      field("old", &DataHelperChangeUserName::old),
                      field("new", &DataHelperChangeUserName::newName)};
  }
};

// `money` travels as a JSON string here, unlike DataHelperPostHighscore.
struct DataHelperUpdateMoney {
  std::string apitoken;
  std::string nickname;
  std::string money;  // decimal digits, "-" first when negative
  static constexpr auto fields() {
    return std::tuple{field("apitoken", &DataHelperUpdateMoney::apitoken),
                      field("nickname", &DataHelperUpdateMoney::nickname),
                      field("money", &DataHelperUpdateMoney::money)};
  }
};

struct DataHelperPostHighscore {
  std::string apitoken;
  std::string nickname;
  std::int32_t money = 0;
  std::string level;
  std::string ghost;
  static constexpr auto fields() {
    return std::tuple{field("apitoken", &DataHelperPostHighscore::apitoken),
                      field("nickname", &DataHelperPostHighscore::nickname),
                      field("money", &DataHelperPostHighscore::money),
                      field("level", &DataHelperPostHighscore::level),
                      field("ghost", &DataHelperPostHighscore::ghost)};
  }
};

struct DataHelperPostHighscoreWithGhost {
  std::string apitoken;
  std::string nickname;
  std::int32_t points = 0;
  std::string level;
  std::string ghost;
  static constexpr auto fields() {
    return std::tuple{field("apitoken", &DataHelperPostHighscoreWithGhost::apitoken),
                      field("nickname", &DataHelperPostHighscoreWithGhost::nickname),
                      field("points", &DataHelperPostHighscoreWithGhost::points),
                      field("level", &DataHelperPostHighscoreWithGhost::level),
                      field("ghost", &DataHelperPostHighscoreWithGhost::ghost)};
  }
};

// ---- replies ----

// `money` and `rank` are kept as text; the server may send them as strings or numbers.
struct Highscore {
  std::string nickname;  // full nickname with "#"
  std::string money;
  std::string rank;  // decimal integer, 1 for the best
  static constexpr auto fields() {
    return std::tuple{field("nickname", &Highscore::nickname),
                      field("money", &Highscore::money, TextForm::StringOrNumber),
                      field("rank", &Highscore::rank, TextForm::StringOrNumber)};
  }
};

struct HighscoreRangeHelper {
  std::vector<Highscore> ranks;  // best first
  Highscore me;                  // the requesting player
  static constexpr auto fields() {
    return std::tuple{field("ranks", &HighscoreRangeHelper::ranks), field("me", &HighscoreRangeHelper::me)};
  }
};

// A recorded run of another player; `ghost` is the ghost text (GhostText.h).
struct Ghost {
  bool success = false;
  std::string nickname;  // full nickname of the driver
  std::int32_t points = 0;
  std::string ghost;
  static constexpr auto fields() {
    return std::tuple{field("success", &Ghost::success), field("nickname", &Ghost::nickname),
                      field("points", &Ghost::points), field("ghost", &Ghost::ghost)};
  }
};

}  // namespace wompel
