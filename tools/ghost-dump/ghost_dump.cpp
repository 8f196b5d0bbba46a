// Prints what the game's ghost reader makes of ghost texts, as one JSON line
// per file: {"file":…,"ok":true,"equipment":[w,s,e,k]|null,"reload":…,
// "positions":[[x,y,z],…],"rotations":[[x,y,z,w],…]} or {"file":…,"ok":false}.
// The browser test compares the web replay's reader with it.
//
//   ghost_dump assets/ghosts/Trier.txt …

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "net/protocol/GhostText.h"

namespace {

// Reads each file named on the command line, parses it with the game's own parseGhostText and
// prints the result as JSON assembled by hand, in argument order. A text the parser rejects still
// gets its line and the run goes on, while a file that cannot be opened ends the run with exit
// code 1 after the lines already printed.
void number(std::string& out, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));  // every float exactly
  out += buf;
}

// Puts a backslash before quotes and backslashes, so that a file path can stand inside a JSON
// string.
std::string escaped(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "ghost_dump: cannot read %s\n", argv[i]);
      return 1;
    }
    std::ostringstream s;
    s << in.rdbuf();
    // The bot recorder ends its ghost files with a line break, which is taken off before parsing.
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto track = wompel::parseGhostText(text);
    std::string out = "{\"file\":\"" + escaped(argv[i]) + "\",\"ok\":";
    if (!track) {
      out += "false}";
    } else {
      out += "true,\"equipment\":";
      // Equipment is optional in a track; without it the key is still written, as null.
      if (const auto& e = track->equipment) {
        out += "[" + std::to_string(e->wheels) + "," + std::to_string(e->spoiler) + "," + std::to_string(e->exhaust) +
               "," + std::to_string(e->skin) + "]";
      } else {
        out += "null";
      }
      out += ",\"reload\":";
      out += track->reload ? "true" : "false";
      out += ",\"positions\":[";
      for (std::size_t k = 0; k < track->positions.size(); ++k) {
        const auto& p = track->positions[k];
        // The comma goes before each entry but the first, so an empty list comes out as [].
        out += k ? ",[" : "[";
        number(out, p.x), out += ',', number(out, p.y), out += ',', number(out, p.z), out += ']';
      }
      out += "],\"rotations\":[";
      for (std::size_t k = 0; k < track->rotations.size(); ++k) {
        const auto& q = track->rotations[k];
        out += k ? ",[" : "[";
        number(out, q.x), out += ',', number(out, q.y), out += ',', number(out, q.z), out += ',', number(out, q.w);
        out += ']';
      }
      out += "]}";
    }
    // puts adds the line break that ends this file's record.
    std::puts(out.c_str());
  }
  return 0;
}
