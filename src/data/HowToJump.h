#pragma once
// How the game tells a player to jump: touch screens tap the jump button, a
// computer also has the space key. The tutorial slide and the brewery's
// first-obstacle hint say it the same way.
#include <string>

namespace wompel {

// Whether this build runs where a keyboard is the usual way to play.
constexpr bool kKeyboardBuild =
#if defined(__ANDROID__)
    false;
#else
    true;
#endif

inline std::string howToJump(bool keyboard) {
  return keyboard ? "Tippe auf den Sprungknopf oder drück die Leertaste" : "Tippe auf den Sprungknopf";
}

}  // namespace wompel
