// The stored-settings contract, for the file store and the in-memory store,
// plus the file store's durability and damaged-file handling.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <thread>

#include "data/ScratchFolder.h"
#include "platform/Engine.h"
#include "platform/FileSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "support/HeldDisk.h"

namespace wompel {
namespace {

using testing::ScratchFolder;
using testing::WarningLog;
using testing::readFile;
using testing::writeFile;

// Checks what a settings store answers and what the file store leaves on disk. The contract tests
// run on both stores through the SettingsStore interface; the others work on FileSettingsStore in
// a scratch folder of their own and mostly read the file back through onDisk(). A write only marks
// the store dirty. It is saved by flush(), which waits for the result, by flushIfDirty(), which
// takes the time from the caller and hands the file to a writer, or when the store is destroyed,
// which is why several tests close it in an inner block before they look.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// The literal is cut before "cken" because a hex escape takes in every hex digit that follows, and
// c is one.
const std::string kUmlautKey = "ValdoreckWompelCarHighscoreSaarbr\xC3\xBC" "cken";

// Both implementations must behave alike.
class StoreContract : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (GetParam()) {
      store_ = std::make_unique<FileSettingsStore>(folder_ / "settings.json", log_.sink());
    } else {
      store_ = std::make_unique<MemorySettingsStore>();
    }
  }
  // Folder and log are declared before the store, so they outlive it: a file store that saves
  // while being destroyed still has both.
  ScratchFolder folder_;
  WarningLog log_;
  std::unique_ptr<SettingsStore> store_;
};

TEST_P(StoreContract, AbsentKeysReadAsDefaults) {
  EXPECT_EQ(store_->getInt("missing"), 0);
  EXPECT_EQ(store_->getString("missing"), "");
  EXPECT_FALSE(store_->hasKey("missing"));
}

TEST_P(StoreContract, IntegerAndTextNamespacesAreSeparate) {
  store_->setInt("k", 7);
  // The integer 7 is not turned into the text "7": a key of the other kind reads as absent.
  EXPECT_EQ(store_->getString("k"), "");
  store_->setString("k", "seven");
  EXPECT_EQ(store_->getInt("k"), 7);
  EXPECT_EQ(store_->getString("k"), "seven");
  EXPECT_EQ(store_->toJson(), R"({"ints":{"k":7},"texts":{"k":"seven"}})");
}

TEST_P(StoreContract, JsonIsSortedAndKeepsExtremesAndUtf8) {
  store_->setInt("b", kMax);
  store_->setInt("a", kMin);
  store_->setString(kUmlautKey, "Stra\xC3\x9F" "e \"quoted\"\n");
  store_->setString("", "empty key");
  // Set as b then a, written as a then b; the empty key is valid and sorts first. Letters beyond
  // ASCII stay raw UTF-8 bytes, while quotes and the newline are escaped.
  EXPECT_EQ(store_->toJson(),
            "{\"ints\":{\"a\":-2147483648,\"b\":2147483647},\"texts\":{\"\":\"empty key\",\"" + kUmlautKey +
                "\":\"Stra\xC3\x9F" "e \\\"quoted\\\"\\n\"}}");
}

TEST_P(StoreContract, DeleteAllRemovesBothKinds) {
  store_->setInt("n", 1);
  store_->setString("t", "x");
  store_->deleteAll();
  EXPECT_FALSE(store_->hasKey("n"));
  EXPECT_FALSE(store_->hasKey("t"));
  EXPECT_EQ(store_->toJson(), R"({"ints":{},"texts":{}})");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

// What is on disk right now, read by an independent parser.
MemorySettingsStore onDisk(const std::filesystem::path& file) {
  std::string error;
  auto parsed = MemorySettingsStore::fromJson(readFile(file), &error);
  EXPECT_TRUE(parsed) << error;
  // A file that does not parse has already failed the test above; the empty store merely lets the
  // caller carry on without reading an empty optional.
  return parsed.value_or(MemorySettingsStore{});
}

TEST(FileSettingsStore, ValuesSurviveReopenWithoutExplicitFlush) {
  ScratchFolder folder;
  const auto file = folder / "nested" / "settings.json";  // folder is created on demand
  {
    // No flush here: closing the block destroys the store, and that has to save both values.
    FileSettingsStore store(file);
    store.setInt(kUmlautKey, kMin);
    store.setString("playerNameWithHashtagValdoreckWompelCar", "J\xC3\xBCrgen#1234");
  }
  FileSettingsStore reopened(file);
  EXPECT_EQ(reopened.getInt(kUmlautKey), kMin);
  EXPECT_EQ(reopened.getString("playerNameWithHashtagValdoreckWompelCar"), "J\xC3\xBCrgen#1234");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The mode holds whatever the umask or an older file's mode would give.
TEST(FileSettingsStore, TheFileIsReadableByItsOwnerOnly) {
  ScratchFolder folder;
  const auto fresh = folder / "fresh.json";
  const auto older = folder / "older.json";
  { std::ofstream(older) << "{}\n"; }
  // Set by chmod, since the mode a new file gets from the stream depends on the umask.
  ASSERT_EQ(::chmod(older.c_str(), 0666), 0);
  // With a umask of 0 the system takes no permission bits away, so 0600 can only come from the
  // store. The umask belongs to the whole process and is put back before the checks.
  const mode_t before = ::umask(0);
  for (const auto& file : {fresh, older}) {
    FileSettingsStore store(file);
    store.setInt("a", 1);
    store.flush();
  }
  ::umask(before);
  for (const auto& file : {fresh, older}) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

TEST(FileSettingsStore, DeleteAllIsSavedToo) {
  ScratchFolder folder;
  const auto file = folder / "settings.json";
  {
    FileSettingsStore store(file);
    store.setInt("a", 1);
    // Puts a = 1 on disk first. Without it, the empty result could not show that deleteAll()
    // itself causes a save.
    store.flush();
    store.deleteAll();
  }
  EXPECT_EQ(onDisk(file).size(), 0u);
}

TEST(FileSettingsStore, FlushIfDirtyWaitsTheDelayAfterAWrite) {
  ScratchFolder folder;
  const auto file = folder / "settings.json";
  FileSettingsStore store(file);
  store.flushIfDirty(10.0);  // nothing to do while clean
  store.setInt("Money", 5);
  // The delay starts at the first call that finds the store dirty, not at the earlier clean call:
  // 90 seconds have passed since that one, yet nothing is saved here.
  store.flushIfDirty(100.0);
  store.flushIfDirty(100.0 + FileSettingsStore::kFlushDelaySeconds - 0.01);
  EXPECT_FALSE(std::filesystem::exists(file));
  // This second write does not restart the delay, which still ends counted from 100.0, and the
  // save carries the newer value 6.
  store.setInt("Money", 6);  // a burst of writes still costs one save
  store.flushIfDirty(100.0 + FileSettingsStore::kFlushDelaySeconds);
  EXPECT_FALSE(store.dirty()) << "handed to the writer";
  store.flush();  // nothing left to hand over: only waits for the writer
  EXPECT_EQ(onDisk(file).getInt("Money"), 6);
}

// The frame hands the file over and goes on, whatever the disk does; a save
// that failed there is logged on a later frame and tried again a delay later.
TEST(FileSettingsStore, FramesHandTheFileOverAndAFailedSaveIsLoggedAndRetried) {
  ScratchFolder folder;
  const auto dir = folder / "data";
  const auto file = dir / "settings.json";
  test::HeldDisk disk;
  WarningLog log;
  FileSettingsStore store(file, log.sink(), disk.writer());
  std::filesystem::remove(dir);  // made by the store at its start
  // A plain file in the folder's place makes the save fail until it is removed.
  writeFile(dir, "a file where the folder should be");
  disk.hold();
  store.setInt("Money", 42);
  store.flushIfDirty(0.0);
  store.flushIfDirty(FileSettingsStore::kFlushDelaySeconds);  // returns while the disk is held
  EXPECT_FALSE(store.dirty());
  // The save is still held, so this frame has no result to report and must not wait for one.
  store.flushIfDirty(2.5);
  EXPECT_TRUE(log.lines.empty()) << "nothing known yet";
  disk.release();
  disk.writer()->drain();
  // The first frame after the writer has finished picks up the failure: it logs it, marks the
  // store dirty again and starts a new delay at 3.0.
  store.flushIfDirty(3.0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("settings: could not save"), std::string::npos) << log.lines[0];
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(store.getInt("Money"), 42);

  std::filesystem::remove(dir);
  store.flushIfDirty(3.0 + FileSettingsStore::kFlushDelaySeconds - 0.01);
  // The one write so far is the failed one.
  EXPECT_EQ(disk.writes().size(), 1u) << "no retry every frame";
  store.flushIfDirty(3.0 + FileSettingsStore::kFlushDelaySeconds);
  disk.writer()->drain();
  // Another frame is needed to collect the second result; the success adds no line to the log.
  store.flushIfDirty(6.0);
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(onDisk(file).getInt("Money"), 42);
}

// The engine owns the game's file store: a damaged file is reported in the
// engine's log, and writes reach the disk while frames run, without a flush.
TEST(FileSettingsStore, EngineSavesPendingWritesWhileFramesRunAndLogsWarnings) {
  ScratchFolder folder;
  const auto file = folder / "settings.json";
  writeFile(file, "{\"ints\": {\"Money\": ");
  EngineOptions options;
  options.settingsFile = file;
  options.logFile = (folder / "game.log").string();
  {
    Engine engine(options);
    EXPECT_NE(readFile(folder / "game.log").find("settings: " + file.string() + " is damaged"), std::string::npos)
        << readFile(folder / "game.log");
    EXPECT_EQ(engine.settings().getInt("Money"), 0);
    engine.settings().setInt("Money", 5);
    engine.headlessRun(60, 1.0f / 60);  // one second: the store waits for more writes
    // The damaged file was moved aside at the start, so nothing stands under this name until the
    // first save.
    EXPECT_FALSE(std::filesystem::exists(file));
    // 60 + 90 frames at 1/60 make 2.5 seconds in all, enough for the delay to run out.
    engine.headlessRun(90, 1.0f / 60);
    engine.fileWriter()->drain();  // the save itself runs beside the frames
    EXPECT_EQ(onDisk(file).getInt("Money"), 5);
    // No frame runs after this write, so only the engine's destruction can save it.
    engine.settings().setString("CurrentGhost", "{}");
  }
  EXPECT_EQ(onDisk(file).getString("CurrentGhost"), "{}");  // saved when the engine goes
}

// The name becomes part of the test's name, where gtest takes only letters, digits and
// underscores.
struct DamagedCase {
  const char* name;
  std::string content;
};

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFile, IsMovedAsideAndTheStoreStartsFromDefaults) {
  ScratchFolder folder;
  const auto file = folder / "settings.json";
  writeFile(file, GetParam().content);
  WarningLog log;
  {
    FileSettingsStore store(file, log.sink());
    EXPECT_EQ(store.toJson(), R"({"ints":{},"texts":{}})");
    ASSERT_TRUE(store.setAsidePath());
    EXPECT_EQ(readFile(*store.setAsidePath()), GetParam().content);  // kept byte for byte
    // One warning covers the whole event, naming both the damage and the place of the copy.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("damaged"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(store.setAsidePath()->string()), std::string::npos);
    store.setInt("after", 1);
  }
  EXPECT_EQ(onDisk(file).getInt("after"), 1);
  EXPECT_EQ(folder.entries().size(), 2u);  // the new file and the damaged copy
}

// One bad entry condemns the whole file; nothing is salvaged from it. The two integers just out of
// range are kMax + 1 and kMin - 1, and HugeUnsigned is 2^64 - 1, beyond signed 64 bits too. In
// InvalidUtf8 the byte C3 announces a second byte, but "(" cannot be one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(DamagedCase{"Garbage", "not json at all"},
                      DamagedCase{"Truncated", R"({"ints":{"ValdoreckWompelCarCurrentMoney":12)"},
                      DamagedCase{"Empty", ""},
                      DamagedCase{"NotAnObject", "[1,2,3]"},
                      DamagedCase{"IntsNotAnObject", R"({"ints":[1]})"},
                      DamagedCase{"TextInInts", R"({"ints":{"a":"1"}})"},
                      DamagedCase{"FractionInInts", R"({"ints":{"a":1.5}})"},
                      DamagedCase{"IntTooLarge", R"({"ints":{"a":2147483648}})"},
                      DamagedCase{"IntTooSmall", R"({"ints":{"a":-2147483649}})"},
                      DamagedCase{"HugeUnsigned", R"({"ints":{"a":18446744073709551615}})"},
                      DamagedCase{"NumberInTexts", R"({"texts":{"a":1}})"},
                      DamagedCase{"NullText", R"({"texts":{"a":null}})"},
                      DamagedCase{"UnknownMember", R"({"ints":{},"extra":{}})"},
                      DamagedCase{"InvalidUtf8", "{\"texts\":{\"a\":\"\xC3(\"}}"}),
    [](const auto& info) { return info.param.name; });

TEST(FileSettingsStore, AcceptsEitherHalfMissingAndTheExtremes) {
  ScratchFolder folder;
  const auto file = folder / "settings.json";
  // There is no "texts" member: a missing half counts as empty, not as damage. Both limits of
  // int32_t are still in range.
  writeFile(file, R"({"ints":{"lo":-2147483648,"hi":2147483647}})");
  FileSettingsStore store(file);
  EXPECT_FALSE(store.setAsidePath());
  EXPECT_EQ(store.getInt("lo"), kMin);
  EXPECT_EQ(store.getInt("hi"), kMax);
}

TEST(FileSettingsStore, InvalidUtf8TextIsStoredAsReadBackAfterRestart) {
  ScratchFolder folder;
  const auto file = folder / "settings.json";
  WarningLog log;
  std::string before;
  {
    FileSettingsStore store(file, log.sink());
    store.setString("name", "ok\xFF\xC3");
    before = store.getString("name");
  }
  // FF is never valid in UTF-8 and C3 lacks its second byte, so each becomes one U+FFFD, the bytes
  // EF BF BD. The running store already returns the replaced text, so a restart changes nothing.
  EXPECT_EQ(before, "ok\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(FileSettingsStore(file).getString("name"), before);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(FileSettingsStore, FailedSaveKeepsValuesAndRetries) {
  ScratchFolder folder;
  const auto dir = folder / "data";
  writeFile(dir, "a file where the folder should be");
  WarningLog log;
  FileSettingsStore store(dir / "settings.json", log.sink());
  store.setInt("Money", 42);
  // The failure does not throw: the value stays readable and the store stays dirty, so that a
  // later flush has something to save.
  store.flush();
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(store.getInt("Money"), 42);
  EXPECT_FALSE(log.lines.empty());
  std::filesystem::remove(dir);
  // An explicit flush tries again at once, without the delay that flushIfDirty() keeps.
  store.flush();
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(onDisk(dir / "settings.json").getInt("Money"), 42);
}

TEST(FileSettingsStore, RemovesTemporariesOfDeadWriters) {
  ScratchFolder folder;
  writeFile(folder / "settings.json.999999999.tmp", "half a write");  // no such process
  writeFile(folder / "settings.json.notes", "not ours");
  FileSettingsStore store(folder / "settings.json");
  // Opening the store does the sweep. With nothing set there is no save either, so settings.json
  // itself does not appear.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"settings.json.notes"}));
}

// A child saves generation after generation as fast as it can and is killed at
// a random moment; the file must always hold one whole generation.
TEST(FileSettingsStore, FileStaysWholeWhenTheWriterIsKilled) {
  ScratchFolder folder;
  const auto file = folder / "settings.json";
  // The fixed seed repeats the same delays in each run, though where the kill lands in a save
  // still varies.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delayMicros(200, 20000);
  int32_t lastSeen = -1;
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child opens its own store after the fork and never leaves the loop, so it cannot fall
      // through into the parent's checks.
      FileSettingsStore store(file, [](const std::string&) {});
      // Counts on from the last saved generation, which lets the parent expect numbers that never
      // go down across rounds.
      for (int32_t generation = store.getInt("generation") + 1;; ++generation) {
        store.setInt("generation", generation);
        // Big enough that one save takes many bytes to write.
        store.setString("payload", std::string(20000, static_cast<char>('a' + generation % 26)));
        // Written after the payload, so the three values belong together only if a save is whole:
        // generation 27 needs check 27 and a payload of 20000 times 'b' (27 % 26 = 1).
        store.setInt("check", generation);
        store.flush();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have died by the signal, not ended by itself. It has also been waited for, so
    // it no longer writes while the file is read.
    ASSERT_TRUE(WIFSIGNALED(status));
    if (!std::filesystem::exists(file)) continue;  // killed before the first save
    const MemorySettingsStore saved = onDisk(file);
    const int32_t generation = saved.getInt("generation");
    EXPECT_EQ(saved.getInt("check"), generation);
    const std::string payload = saved.getString("payload");
    EXPECT_TRUE(payload == std::string(20000, static_cast<char>('a' + generation % 26)))
        << "generation " << generation << " holds a payload of " << payload.size() << " bytes";
    EXPECT_GE(generation, lastSeen);  // never an older state than before
    lastSeen = generation;
  }
  // Shows that at least one round got as far as a save; had every round been skipped above, the
  // checks would have proved nothing.
  EXPECT_GT(lastSeen, 0);
  // The next start cleans up what the killed writers left behind.
  FileSettingsStore store(file);
  EXPECT_FALSE(store.setAsidePath());
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"settings.json"}));
}

}  // namespace
}  // namespace wompel
