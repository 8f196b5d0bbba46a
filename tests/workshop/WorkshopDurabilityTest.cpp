// Purchases against the real settings file: what one purchase writes (fitted
// index, money, bought list) reaches the disk together or not at all, also when
// the game is killed at any moment while buying.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "WorkshopTestSupport.h"
#include "app/GameAssembly.h"
#include "data/ScratchFolder.h"
#include "platform/FileSettingsStore.h"
#include "workshop/WorkshopCatalogue.h"

namespace wompel {
namespace {

using testing::ScratchFolder;

// The shipped scene on a settings file, pressed through the manager's own
// operations with the pressed button as the UI's selected control.
struct FileWorkshop {
  std::unique_ptr<Engine> engine;
  explicit FileWorkshop(const std::filesystem::path& file) {
    EngineOptions eo;
    eo.settingsFile = file;
    engine = std::make_unique<Engine>(eo);
    DeviceOptions d;
    d.offline = true;
    d.screenWidth = 1920;
    d.screenHeight = 1080;
    PresentationOptions po;
    po.width = 1920;
    po.height = 1080;
    installGame(*engine, d, po);
    engine->scenes().loadScene("Workshop");
    frames(2);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame(0.02f);
  }
  WorkshopManager& m() { return *engine->findObjectOfType<WorkshopManager>(); }
  void buy(const char* identifier, const char* itemName) {
    GameObject* button = engine->find("Canvas")->findChild(std::string("CategoryBar/") + itemName);
    engine->system<UiSystem>()->setSelected(button);
    m().select(identifier);
    m().showConfirmationDialog();
    m().buyButtonClicked();
  }
};

const std::pair<const char*, const char*> kEveryItem[] = {
    {"lightningSkin", "Blitz Aufkleber"}, {"greenSpoiler", "Wompel Heckspoiler"}, {"greenExhaust", "Wompel Auspuff"},
    {"flameSkin", "Flammen Tattoo"},      {"racingSkin", "Rennstreifen"},         {"greySpoiler", "Racing Heckspoiler"},
    {"goldenWheel", "Racing Reifen"},     {"greyExhaust", "Racing Auspuff"},      {"goldenSpoiler", "Deluxe Heckspoiler"},
    {"goldenExhaust", "Deluxe Auspuff"},  {"monsterWheel", "Monster Wheels"}};
constexpr int32_t kFullSetPrice = 16000;

int32_t priceOf(const std::string& name) {
  static const std::map<std::string, int32_t> prices{
      {"Racing Reifen", 1500},  {"Monster Wheels", 2500}, {"Wompel Heckspoiler", 800}, {"Racing Heckspoiler", 1400},
      {"Deluxe Heckspoiler", 2200}, {"Wompel Auspuff", 900}, {"Racing Auspuff", 1500},   {"Deluxe Auspuff", 2300},
      {"Blitz Aufkleber", 600}, {"Flammen Tattoo", 1000},   {"Rennstreifen", 1300}};
  return prices.at(name);
}

// What any saved state of a shop that started with the full set's price must satisfy.
void expectConsistent(const FileSettingsStore& s, const std::string& when) {
  const std::string list = s.getString(keys::AlreadyBought);
  std::vector<std::string> known;
  for (const auto& [id, name] : kEveryItem) known.emplace_back(name);
  const workshop::BoughtListReading r = workshop::readBoughtList(list, known);
  EXPECT_TRUE(r.clean()) << when << ": " << list;
  int32_t paid = 0;
  for (const std::string& n : r.names) paid += priceOf(n);
  const int32_t money = s.hasKey(keys::Money) ? s.getInt(keys::Money) : kFullSetPrice;
  EXPECT_EQ(money, kFullSetPrice - paid) << when << ": " << list;
  EXPECT_GE(money, 0) << when;
  // Every fitted part was paid for.
  for (const auto& [id, name] : kEveryItem) {
    const workshop::Item* item = workshop::findItem(id);
    if (s.getInt(workshop::storedKey(item->category)) == item->index) {
      EXPECT_TRUE(workshop::boughtListContains(list, name)) << when << ": " << name << " fitted, not paid";
    }
  }
}

// A folder in memory where there is one: the kill test saves hundreds of times
// a second, and on a disk its fsyncs would slow every other test of the run.
// A kill (unlike a power cut) is the same test on either.
class MemoryFolder {
public:
  MemoryFolder() {
    std::error_code ec;
    const bool shm = std::filesystem::is_directory("/dev/shm", ec);
    std::string pattern = ((shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                           "wompel-workshop-XXXXXX")
                              .string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~MemoryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

void seedMoney(const std::filesystem::path& file) {
  FileSettingsStore s(file);
  s.setInt(keys::Money, kFullSetPrice);
  s.flush();
}

TEST(WorkshopDurability, APurchaseIsOnDiskAfterLeavingAndNotBeforeTheSaveDelay) {
  ScratchFolder folder;
  const auto file = FileSettingsStore::fileIn(folder.path());
  seedMoney(file);
  {
    FileWorkshop w(file);
    w.buy("goldenWheel", "Racing Reifen");
    w.frames(1);
    FileSettingsStore onDisk(file);
    EXPECT_EQ(onDisk.getInt(keys::Money), kFullSetPrice) << "saved only after the store's delay";
    expectConsistent(onDisk, "right after the purchase");
    w.m().loadMap();
    FileSettingsStore afterLeaving(file);
    EXPECT_EQ(afterLeaving.getInt(keys::Money), kFullSetPrice - 1500);
    EXPECT_EQ(afterLeaving.getInt(keys::CurrentWheels), 1);
    EXPECT_EQ(afterLeaving.getString(keys::AlreadyBought), "Racing Reifen");
  }
}

TEST(WorkshopDurability, KilledAtAnyMomentWhileBuyingTheFileHoldsWholePurchases) {
  std::mt19937 rng(20261224);
  for (int round = 0; round < 10; ++round) {
    MemoryFolder folder;
    const auto file = FileSettingsStore::fileIn(folder.path());
    seedMoney(file);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Buys everything, saving after every purchase and frame so the disk sees
      // as many states as it can; then starts again as a new player.
      FileWorkshop w(file);
      for (;;) {
        SettingsStore& s = w.engine->settings();
        s.deleteAll();
        s.setInt(keys::Money, kFullSetPrice);
        s.flush();
        w.m().updateMoney();
        for (const auto& [id, name] : kEveryItem) {
          w.buy(id, name);
          w.engine->settings().flush();
          w.frames(1);
          w.engine->settings().flush();
        }
      }
    }
    const int delayMs = std::uniform_int_distribution<int>(150, 400)(rng);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    FileSettingsStore s(file);
    EXPECT_FALSE(s.setAsidePath().has_value()) << "the file was damaged, round " << round;
    expectConsistent(s, "killed after " + std::to_string(delayMs) + " ms");
  }
}

}  // namespace
}  // namespace wompel
