#pragma once
// What makes a race feel alive, and nothing more: dust where the car lands,
// a spark at a pickup, the points popping up over the car or the pickup, and
// a shake of the picture at a crash. Purely visual: no bodies, no colliders,
// nothing the race or the physics reads (the camera's follow logic keeps its
// real place; only the drawn picture moves). The race manager adds one at
// the race start; the car and the pickups find it through it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Math.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"

namespace wompel {

class Camera;
class Engine;

class RaceEffects : public Behaviour {
public:
  WOMPEL_COMPONENT(RaceEffects)
  static void fields(FieldList<RaceEffects>&) {}

  // The race's effects, or nullptr outside a race.
  static RaceEffects* find(Engine& engine);

  void dust(Vec2 ground);                            // a landing: puffs where the wheels touch
  void spark(Vec2 at);                               // a pickup taken
  // "+10" rising and fading over the place, or over `follow` while it lasts (the car).
  void points(Vec2 at, const std::string& text, GameObject* follow = nullptr);
  void shake(float seconds = kShakeSeconds);         // a crash

  static constexpr float kShakeSeconds = 0.45f;
  static constexpr float kShakeAmplitude = 0.28f;  // world units at the start, dying away
  static constexpr float kPopupSeconds = 0.9f;

  // For tests: what is still showing.
  int puffsShowing() const { return static_cast<int>(puffs_.size()); }
  int popupsShowing() const { return static_cast<int>(popups_.size()); }
  float shakeLeft() const { return shakeLeft_; }

protected:
  void update() override;
  void onDisable() override;
  void onDestroy() override;

private:
  struct Puff {
    Ref<GameObject> object;
    Vec2 velocity;
    float age = 0, life = 0.5f, radius = 0.2f, grow = 0.6f;
    float alpha = 0.7f;
  };
  struct Popup {
    Ref<GameObject> object;
    Vec3 world;
    float age = 0;
    Ref<GameObject> follow;
  };
  void addPuff(Vec2 at, Vec2 velocity, float radius, float life, Color color, int order, bool star);
  GameObject* popupCanvas();
  void stopShake();
  float nextUnit();  // -1..1 from a fixed sequence (the shake's wobble)

  std::vector<Puff> puffs_;
  std::vector<Popup> popups_;
  Ref<GameObject> canvas_;
  Ref<Camera> shaken_;
  float shakeLeft_ = 0;
  uint32_t wobble_ = 0x9e3779b9u;
};

}  // namespace wompel
