// The settings file: any content loads (a damaged file is set aside, never
// deleted), and what loads survives a save and a fresh load unchanged, also
// with the input stored as a text value.
#include "FuzzSupport.h"
#include "platform/FileSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "platform/UserFolders.h"

using namespace wompel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::asText(data, size));
  const auto dir = fuzz::scratchDir() / "settings";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const auto file = FileSettingsStore::fileIn(dir);
  fuzz::writeFile(file, text);
  const WarningSink quiet = fuzz::warning;

  std::string why;
  const std::optional<MemorySettingsStore> direct = MemorySettingsStore::fromJson(text, &why);
  std::string loaded;
  {
    FileSettingsStore store(file, quiet);
    loaded = store.toJson();
    if (direct.has_value() == store.setAsidePath().has_value()) fuzz::fail("set aside disagrees with the reader");
    if (store.setAsidePath()) {
      if (!std::filesystem::exists(*store.setAsidePath())) fuzz::fail("the damaged file is gone");
      if (loaded != MemorySettingsStore().toJson()) fuzz::fail("a damaged file did not start empty");
    } else if (loaded != direct->toJson()) {
      fuzz::fail("file store and reader disagree");
    }
    std::string again;
    if (!MemorySettingsStore::fromJson(loaded, &again)) fuzz::fail("own output unreadable: " + again);

    // The input as a value (invalid UTF-8 replaced), saved and read back.
    store.setString("fuzz", text);
    store.setInt("fuzzCount", static_cast<int32_t>(size));
    loaded = store.toJson();
    if (store.getString("fuzz") != validUtf8(text)) fuzz::fail("stored text differs from what was set");
  }
  FileSettingsStore reread(file, quiet);
  if (reread.setAsidePath()) fuzz::fail("own file set aside");
  if (reread.toJson() != loaded) fuzz::fail("values changed across save and load");
  return 0;
}
