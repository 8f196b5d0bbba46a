// The file writer that keeps the disk off the frame: hand-overs return at
// once, a newer content replaces one still waiting, sequence numbers tell
// what is on disk, failures are kept for the owner, and nothing handed over
// is lost when the writer goes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "data/ScratchFolder.h"
#include "platform/BackgroundFileWriter.h"
#include "support/HeldDisk.h"

namespace wompel {
namespace {

using testing::ScratchFolder;
using testing::readFile;
using testing::writeFile;

TEST(BackgroundFileWriter, ANewerContentReplacesTheWaitingOneAndTheNumbersTellWhatIsOnDisk) {
  ScratchFolder folder;
  const auto a = folder / "a.json";
  const auto b = folder / "b.json";
  test::HeldDisk disk;
  BackgroundFileWriter& writer = *disk.writer();
  disk.hold();
  const auto first = writer.write(a, "a1", 0600);
  disk.waitUntilStarted(1);  // a1 is being written, held
  const auto replaced = writer.write(a, "a2", 0600);
  const auto other = writer.write(b, "b1", 0644);
  const auto newest = writer.write(a, "a3", 0600);
  EXPECT_LT(first, replaced);
  EXPECT_LT(other, newest);
  BackgroundFileWriter::FileState held = writer.state(a);
  EXPECT_EQ(held.handedOver, newest);
  EXPECT_EQ(held.written, 0u);
  EXPECT_FALSE(held.onDisk(first));
  EXPECT_FALSE(std::filesystem::exists(a));

  disk.release();
  EXPECT_TRUE(writer.waitUntilWritten(a, replaced).onDisk(replaced)) << "a replaced number is covered by the newer";
  writer.drain();
  std::vector<std::string> reached;
  for (const auto& w : disk.writes()) reached.push_back(w.file.filename().string() + "=" + w.content);
  // a2 never reached the disk; the files go in the order they were first handed over.
  EXPECT_EQ(reached, (std::vector<std::string>{"a.json=a1", "a.json=a3", "b.json=b1"}));
  EXPECT_EQ(readFile(a), "a3");
  EXPECT_EQ(writer.state(a).written, newest);
  EXPECT_EQ(writer.state(b).written, other);
  struct stat info {};
  ASSERT_EQ(::stat(b.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(writer.state(folder / "never.json").handedOver, 0u);
  EXPECT_EQ(writer.waitUntilWritten(folder / "never.json").tried, 0u) << "nothing to wait for";
}

TEST(BackgroundFileWriter, AFailureIsKeptForTheOwnerUntilTheNextHandOverSucceeds) {
  ScratchFolder folder;
  const auto blocked = folder / "data";
  writeFile(blocked, "a file where the folder should be");
  const auto file = blocked / "settings.json";
  BackgroundFileWriter writer;
  const auto failing = writer.write(file, "one", 0600);
  BackgroundFileWriter::FileState s = writer.waitUntilWritten(file, failing);
  EXPECT_TRUE(s.settled(failing));
  EXPECT_FALSE(s.onDisk(failing));
  EXPECT_TRUE(s.failed());
  EXPECT_NE(s.error.find(blocked.string()), std::string::npos) << s.error;

  std::filesystem::remove(blocked);
  const auto retry = writer.write(file, "two", 0600);
  s = writer.waitUntilWritten(file);
  EXPECT_TRUE(s.onDisk(retry));
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(readFile(file), "two");
}

TEST(BackgroundFileWriter, GoingAwayWritesEverythingStillWaiting) {
  ScratchFolder folder;
  {
    test::HeldDisk disk;
    disk.hold();
    for (int i = 0; i < 5; ++i) disk.writer()->write(folder / ("f" + std::to_string(i)), std::to_string(i), 0600);
  }  // lets go of the disk, then the writer drains
  for (int i = 0; i < 5; ++i) EXPECT_EQ(readFile(folder / ("f" + std::to_string(i))), std::to_string(i));
}

}  // namespace
}  // namespace wompel
