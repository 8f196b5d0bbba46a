#pragma once
// The addresses the menu opens or shares: imprint, privacy policy and the store
// link of the share text. Settings of the build; the app installs them from its
// configuration, and the menu falls back to its own defaults without them.
#include <string>

#include "platform/EngineSystem.h"

namespace wompel {

struct MenuLinks : EngineSystem {
  MenuLinks(std::string imprint, std::string privacy, std::string store)
      : imprintUrl(std::move(imprint)), privacyUrl(std::move(privacy)), storeUrl(std::move(store)) {}
  std::string imprintUrl, privacyUrl, storeUrl;
};

}  // namespace wompel
