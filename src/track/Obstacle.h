#pragma once
// Something on the track the car must not touch: barrels, crates, signs, beer
// crates, melons, figures, penguins, flowers, dogs, pigeons, and the chasms,
// pits and rivers the car falls into. Touching one is a crash; the sound comes
// from the object's name. Physics obstacles wait frozen until the car comes
// near, then come loose.
#include <cstdint>
#include <string_view>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "platform/physics/Rigidbody2D.h"
#include "vehicle/RaceEvents.h"

namespace wompel {


class Obstacle : public Behaviour {
public:
  bool isPhysicsObject = false;      // frozen until the car comes within the activator
  bool dontDestroy = false;          // survives impacts and lying behind the last checkpoint
  bool destroyAfter2Seconds = false; // asks for a removal 1.5 s after an impact
  Ref<GameObject> player;            // the active car, refreshed every frame
  Ref<Rigidbody2D> rb;               // own body (physics objects)
  Ref<GameObject> activator;         // approach sensor while dormant
  Ref<RaceEvents> igm;
  float timer = 0;                   // seconds since release
  bool startTimer = false;           // released
  int32_t triggerRadius = 5;         // activator radius in camera half-heights
  bool wasVisible = false;

  WOMPEL_COMPONENT(Obstacle)
  static void fields(FieldList<Obstacle>& f);

  // Kinds by lower-cased name parts, first match wins.
  enum class Kind { Wood, Soft, Fall, Other };
  static Kind kindOf(std::string_view objectName);
  static const char* impactSound(Kind kind);
  // Dogs and pigeons come loose sideways only.
  static bool movesSidewaysOnly(std::string_view objectName);
  // Released pigeons are not removed by the 8-second limit.
  static bool expiresAfterRelease(std::string_view objectName);
  static constexpr float kReleasedLifetime = 8;
  static constexpr float kBehindCheckpoint = 25;

  void onTriggerEnter2D(Collider2D& other) override;
  void onBecameVisible() override;
  void onBecameInvisible() override;

  // Whether a collider touching the obstacle is part of the live car (or its flying parts).
  bool countsAsContact(const Collider2D& other) const;

protected:
  void awake() override;
  void update() override;

private:
  void release();
  void impact();
  void removeSelf();
  GameObject* activePlayer();

  bool removing_ = false;
};

}  // namespace wompel
