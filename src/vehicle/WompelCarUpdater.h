#pragma once
// Dresses the car in its equipped upgrades (spoiler, exhaust, paint, wheels)
// and turns them into small physical effects: a spoiler lowers the gravity
// scale, an exhaust raises the motor speed, the two better wheel sets enlarge
// the wheels and change the motor speed.
#include <cstdint>
#include <string>

#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class GameObject;

// Equipment indices as stored; 0 is the bare car.
struct CarEquipment {
  int32_t spoiler = 0, exhaust = 0, skin = 0, wheels = 0;
};

class WompelCarUpdater : public Behaviour {
public:
  bool hasUpgrade = false;   // spoiler, exhaust or monster wheels fitted
  bool lookApplied = false;  // run state: copies of an upgraded car (the crash copy) keep it

  WOMPEL_COMPONENT(WompelCarUpdater)
  static void fields(FieldList<WompelCarUpdater>& f) {
    f.add("hasUpgrade", &WompelCarUpdater::hasUpgrade).add("lookApplied", &WompelCarUpdater::lookApplied);
  }

  // Reads the stored indices, shows their variants and applies their effects. Once per live car.
  void updateWompelCarLookAndBehaviour();
  bool getHasUpgrade() const { return hasUpgrade; }

  static CarEquipment storedEquipment(class SettingsStore& settings);
  static bool countsAsUpgrade(const CarEquipment& e) { return e.spoiler > 0 || e.exhaust > 0 || e.wheels > 1; }
  // Shows child k of each variant holder (children 1 to 5 of any car picture:
  // the race car, the ghost car, the map's and the workshop's car).
  static void showVariants(GameObject& car, const CarEquipment& e);
  // The indices with every one that the car picture has no variant for (a
  // damaged stored value) replaced by 0, the bare part; `complaint` names them
  // ("wheels 7, paint 9").
  static CarEquipment fittingVariants(GameObject& car, CarEquipment e, std::string* complaint = nullptr);
  static float gravityFactor(int32_t spoiler);
  static float upgradedMotorSpeed(float motorSpeed, int32_t exhaust, int32_t wheels);
  static float wheelRadiusFactor(int32_t wheels);

protected:
  void awake() override;
};

}  // namespace wompel
