#pragma once
// Helpers for tests that run the engine headless.
#include <string>
#include <vector>

#include "platform/Engine.h"

namespace wompel::test {

// An engine whose asset folder is tests/data/<area> (scenes/, prefabs/, text/).
EngineOptions optionsWithAssets(const std::string& area);

// Draws the engine's current frame into <build>/<folder>/<name>.png; the
// path, or empty when the engine draws nothing (headless).
std::string shootFrame(Engine& engine, const std::string& folder, const std::string& name);

// How often the named analytics event was tracked by the device.
int trackedCount(const std::vector<std::string>& trackedEvents, const std::string& name);

// Records what behaviours report, in order.
struct Trace {
  std::vector<std::string> events;
  void add(std::string e) { events.push_back(std::move(e)); }
  // The events that start with the prefix, in order.
  std::vector<std::string> with(const std::string& prefix) const;
  int count(const std::string& event) const;
  void clear() { events.clear(); }
};

}  // namespace wompel::test
