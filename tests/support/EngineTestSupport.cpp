#include "support/EngineTestSupport.h"

#include <algorithm>

namespace wompel::test {

EngineOptions optionsWithAssets(const std::string& area) {
  EngineOptions o;
  o.assetDir = std::string(WOMPEL_TEST_DATA_DIR) + "/" + area;
  return o;
}

std::vector<std::string> Trace::with(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& e : events) {
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

int Trace::count(const std::string& event) const {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

}  // namespace wompel::test
