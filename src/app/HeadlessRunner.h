#pragma once
// Start-up of the game program: configuration, stored settings, the engine with
// its modules, the first scene, and the frame loop (headless or windowed).
#include <iosfwd>
#include <string>
#include <vector>

namespace wompel {

class Engine;

// Runs `frames` frames of a fixed length without sleeping; stops early on a quit request.
// Returns the number of frames run.
int runHeadlessFrames(Engine& engine, int frames, float frameTime = 1.0f / 60.0f);

// The whole program (args without the program name); returns the exit code. `out` gets --dump-settings
// and --help, `err` the errors.
int runGame(const std::string& program, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace wompel
