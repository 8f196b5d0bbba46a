#pragma once
// A module the engine steps each frame: physics, renderer, audio, video,
// input sources, HTTP. See Engine::runFrame for the order.
namespace wompel {

class Engine;

class EngineSystem {
public:
  virtual ~EngineSystem() = default;
  virtual void beginFrame(Engine&) {}                  // input polling / scripted input
  virtual void afterInput(Engine&) {}                  // every source has reported this frame's input
  virtual void physicsStep(Engine&, float /*dt*/) {}   // after fixedUpdate: step + trigger reports
  virtual void afterUpdate(Engine&) {}                 // e.g. HTTP transfers (before routines resume)
  virtual void afterLateUpdate(Engine&) {}             // e.g. visibility reports, audio bookkeeping
  virtual void render(Engine&) {}
  virtual void onSceneUnloading(Engine&) {}            // before the old scene's objects are removed
};

}  // namespace wompel
