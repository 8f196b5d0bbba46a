#pragma once
// Walks once through the score server round a new player makes: register a
// nickname, post a score, fetch the ranking. Used by the demo_net scene to show
// the client and the embedded server working together headless.
#include <cstdint>
#include <string>

#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class NetDemo : public Behaviour {
  WOMPEL_COMPONENT(NetDemo)
public:
  std::string nickname = "Demo";
  std::int32_t points = 1500;
  std::string level = "Brauerei1";
  bool finished = false;

  static void fields(FieldList<NetDemo>& f) {
    f.add("nickname", &NetDemo::nickname).add("points", &NetDemo::points).add("level", &NetDemo::level);
  }

protected:
  void start() override;

private:
  Routine run();
};

}  // namespace wompel
