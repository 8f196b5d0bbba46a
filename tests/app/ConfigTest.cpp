// Configuration file, environment overrides and the embedded server's token.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/Config.h"
#include "data/ScratchFolder.h"

namespace wompel {
namespace {

using nlohmann::json;
using testing::ScratchFolder;
using testing::WarningLog;
using testing::fakeEnv;
using testing::readFile;
using testing::writeFile;

// The mask drops the file type bits, so the result compares directly with an octal mode such as
// 0600. If stat fails, the test is marked failed and the zeroed struct yields 0.
unsigned modeOf(const std::filesystem::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  return info.st_mode & 0777;
}

// Searching for the first character outside the alphabet and finding none means only letters and
// digits occur. The length has to match exactly, so an empty text is no token.
bool isToken(const std::string& text) {
  return text.size() == kApiTokenLength &&
         text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") ==
             std::string::npos;
}

TEST(Config, FirstStartGeneratesAPrivateTokenThatPersists) {
  ScratchFolder folder;
  // Neither the subfolder nor the file exists yet, so load has to create both.
  const auto file = folder / "wompelcar" / "config.json";
  WarningLog log;
  const Config first = Config::load(file, fakeEnv({}), log.sink());
  EXPECT_TRUE(first.usesEmbeddedServer());
  // On failure only the length is printed, which keeps the token itself out of the test output.
  EXPECT_TRUE(isToken(first.apiToken)) << first.apiToken.size();
  // 0600 lets the owner alone read and write the file, because the token is stored in it as plain
  // text.
  EXPECT_EQ(modeOf(file), 0600u);
  // Every setting is spelled out in the new file.
  const json saved = json::parse(readFile(file));
  EXPECT_EQ(saved["apiToken"], first.apiToken);
  EXPECT_EQ(saved["windowWidth"], 1280);
  EXPECT_EQ(saved["serverUrl"], "");

  // The second load finds the saved file and has to take its token from there; a fresh one on each
  // start would not persist. Another file gets a token of its own, which rules out a fixed value.
  const Config second = Config::load(file, fakeEnv({}), log.sink());
  EXPECT_EQ(second.apiToken, first.apiToken);
  EXPECT_NE(Config::load(folder / "other.json", fakeEnv({})).apiToken, first.apiToken);

  // The dump is meant for display, so it says that a token is set without showing it. The log is
  // held to the same rule, and an ordinary first start gives no warning at all.
  const std::string dump = second.toString();
  EXPECT_EQ(dump.find(first.apiToken), std::string::npos);
  EXPECT_NE(dump.find("apiToken = (set, hidden)"), std::string::npos) << dump;
  EXPECT_EQ(log.all().find(first.apiToken), std::string::npos);
  EXPECT_TRUE(log.lines.empty()) << log.all();
}

TEST(Config, EnvironmentOverridesTheFile) {
  ScratchFolder folder;
  const auto file = folder / "config.json";
  writeFile(file, R"({"serverUrl":"http://127.0.0.1:9000","apiToken":"fromfile","windowWidth":800,)"
                  R"("windowHeight":600,"fullscreen":true,"dataDir":"/file/data","offline":false})");
  // Loading once without any variables proves that the file's values do take effect. Otherwise the
  // second load could pass with a file that was never read.
  const Config fromFile = Config::load(file, fakeEnv({}));
  EXPECT_EQ(fromFile.serverUrl, "http://127.0.0.1:9000/api/v2/");
  EXPECT_EQ(fromFile.windowWidth, 800);
  EXPECT_TRUE(fromFile.fullscreen);

  WarningLog log;
  // Each variable that has a counterpart in the file carries a different value, so a setting left
  // over from the file would show. "off" and "YES" cover the worded switches and their upper case.
  const Config config = Config::load(file,
                                     fakeEnv({{"WOMPEL_SERVER_URL", "https://127.0.0.1:8443/"},
                                              {"WOMPEL_API_TOKEN", "fromenv"},
                                              {"WOMPEL_IMPRINT_URL", "https://localhost/impressum"},
                                              {"WOMPEL_PRIVACY_URL", "https://localhost/datenschutz"},
                                              {"WOMPEL_STORE_URL", "https://localhost/store"},
                                              {"WOMPEL_WINDOW_WIDTH", "1920"},
                                              {"WOMPEL_WINDOW_HEIGHT", "1080"},
                                              {"WOMPEL_FULLSCREEN", "off"},
                                              {"WOMPEL_DATA_DIR", "/env/data"},
                                              {"WOMPEL_OFFLINE", "YES"},
                                              {"WOMPEL_RENDERER", "Software"}}),
                                     log.sink());
  EXPECT_TRUE(log.lines.empty()) << log.all();
  EXPECT_EQ(config.serverUrl, "https://127.0.0.1:8443/api/v2/");
  EXPECT_EQ(config.apiToken, "fromenv");
  EXPECT_EQ(config.imprintUrl, "https://localhost/impressum");
  EXPECT_EQ(config.privacyUrl, "https://localhost/datenschutz");
  EXPECT_EQ(config.storeUrl, "https://localhost/store");
  EXPECT_EQ(config.windowWidth, 1920);
  EXPECT_EQ(config.windowHeight, 1080);
  EXPECT_FALSE(config.fullscreen);
  EXPECT_EQ(config.dataFolder(), "/env/data");
  EXPECT_TRUE(config.offline);
  // The renderer is accepted in any case but kept as it was typed, so code that compares it later
  // has to ignore case.
  EXPECT_EQ(config.renderer, "Software");
  // A server address, wherever it comes from, turns the embedded server off.
  EXPECT_FALSE(config.usesEmbeddedServer());
  EXPECT_EQ(json::parse(readFile(file))["apiToken"], "fromfile");  // the environment is never saved
}

TEST(Config, BadValuesAreIgnoredWithAWarning) {
  ScratchFolder folder;
  struct Case {
    const char* env;
    const char* value;
  } cases[] = {
      {"WOMPEL_WINDOW_WIDTH", "abc"},       {"WOMPEL_WINDOW_WIDTH", "99999"},
      {"WOMPEL_WINDOW_HEIGHT", "-720"},     {"WOMPEL_WINDOW_HEIGHT", "720px"},
      {"WOMPEL_FULLSCREEN", "maybe"},       {"WOMPEL_OFFLINE", "2"},
      {"WOMPEL_IMPRINT_URL", "javascript:alert(1)"}, {"WOMPEL_SERVER_URL", "file:///etc/passwd"},
      {"WOMPEL_RENDERER", "vulkan"},
  };
  const Config defaults;
  // All cases share one config.json, written by the first load and read by the following ones. A
  // refused value that got saved would therefore turn up in the next case as well.
  for (const auto& c : cases) {
    WarningLog log;
    Config config = Config::load(folder / "config.json", fakeEnv({{c.env, c.value}}), log.sink());
    // The defaults hold no token, while load makes one as long as no valid server address is
    // given. Left in place, it would make the two dumps differ in every case.
    config.apiToken.clear();  // generated for the embedded server
    // Comparing the whole dump also catches a bad value that disturbs some other setting.
    EXPECT_EQ(config.toString(), defaults.toString()) << c.env << "=" << c.value;
    // Exactly one line, naming the variable, so that the user can tell which one to correct.
    ASSERT_EQ(log.lines.size(), 1u) << c.env;
    EXPECT_NE(log.lines[0].find(c.env), std::string::npos) << log.lines[0];
  }
}

// Requests go under the API path: an address without it gets it added.
TEST(Config, AServerAddressIsTheBaseOfTheApiPath) {
  ScratchFolder folder;
  struct Case {
    const char* given;
    const char* base;
  } cases[] = {
      {"http://host:8080", "http://host:8080/api/v2/"},
      {"http://host:8080/", "http://host:8080/api/v2/"},
      {"https://host/api/v2", "https://host/api/v2/"},
      {"https://host/api/v2/", "https://host/api/v2/"},
      {"https://host/api/v2//", "https://host/api/v2/"},
      {"https://host/wompel/", "https://host/wompel/api/v2/"},  // behind a proxy's prefix
  };
  for (const Case& c : cases) {
    WarningLog log;
    const Config config = Config::load(folder / "config.json", fakeEnv({{"WOMPEL_SERVER_URL", c.given}}), log.sink());
    EXPECT_EQ(config.serverUrl, c.base) << c.given;
    EXPECT_TRUE(log.lines.empty()) << log.all();
  }
  // An address from the file goes through the same completion as one from the environment.
  writeFile(folder / "file.json", R"({"serverUrl":"http://10.0.0.2:8080"})");
  EXPECT_EQ(Config::load(folder / "file.json", fakeEnv({})).serverUrl, "http://10.0.0.2:8080/api/v2/");
}

TEST(Config, ConfiguredServerOrEnvironmentTokenGeneratesNothing) {
  ScratchFolder folder;
  // A server run elsewhere has its own token, which cannot be made up here. Both the loaded value
  // and the saved one stay empty.
  const Config remote = Config::load(folder / "a.json", fakeEnv({{"WOMPEL_SERVER_URL", "http://127.0.0.1:8080"}}));
  EXPECT_EQ(remote.apiToken, "");
  EXPECT_EQ(json::parse(readFile(folder / "a.json"))["apiToken"], "");

  // Here the embedded server is in use, but the environment already supplies its token. That token
  // serves this run and must not reach the file.
  const Config given = Config::load(folder / "b.json", fakeEnv({{"WOMPEL_API_TOKEN", "secret-from-env"}}));
  EXPECT_EQ(given.apiToken, "secret-from-env");
  EXPECT_EQ(readFile(folder / "b.json").find("secret-from-env"), std::string::npos);

  // An empty token in the environment keeps the embedded server's saved one.
  const Config kept = Config::load(folder / "c.json", fakeEnv({}));
  const Config blank = Config::load(folder / "c.json", fakeEnv({{"WOMPEL_API_TOKEN", ""}}));
  EXPECT_EQ(blank.apiToken, kept.apiToken);
  // The file must still hold the token after the blank run, or the next start would have to
  // generate another.
  EXPECT_EQ(json::parse(readFile(folder / "c.json"))["apiToken"], kept.apiToken);
}

TEST(Config, DamagedFileIsSetAsideAndDefaultsUsed) {
  // Four kinds of damage: JSON cut off in the middle, valid JSON that is no object, a text where a
  // number belongs, and a number where a boolean belongs.
  for (const std::string& content : {std::string("{\"serverUrl\": "), std::string("[]"),
                                    std::string(R"({"serverUrl":"http://127.0.0.1:1","windowWidth":"wide"})"),
                                    std::string(R"({"fullscreen":1})")}) {
    SCOPED_TRACE(content);
    ScratchFolder folder;
    const auto file = folder / "config.json";
    writeFile(file, content);
    WarningLog log;
    const Config config = Config::load(file, fakeEnv({}), log.sink());
    // One wrong type discards the whole file. The third content has a usable serverUrl next to the
    // bad windowWidth, and even so the address ends up empty and the embedded server gets a new
    // token.
    EXPECT_EQ(config.serverUrl, "");
    EXPECT_TRUE(isToken(config.apiToken));
    EXPECT_NE(log.all().find("damaged"), std::string::npos) << log.all();
    // The new file and the old one under its other name, nothing else. The indexes rely on name
    // order, where "config.json" comes before any longer name that starts with it.
    const auto names = folder.entries();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "config.json");
    // The old content is kept unchanged, so settings can still be copied out of it by hand.
    EXPECT_EQ(readFile(folder / names[1]), content);
    EXPECT_TRUE(names[1].starts_with("config.json.damaged-")) << names[1];
  }
}

TEST(Config, UnknownKeysAreKeptAndMissingTokenAdded) {
  ScratchFolder folder;
  const auto file = folder / "config.json";
  // The missing token forces load to write the file again, and that rewrite is where a key it does
  // not know could get lost. Such a key is reported but survives with its value.
  writeFile(file, R"({"storeUrl":"https://127.0.0.1/store","futureSetting":[1,2]})");
  WarningLog log;
  const Config config = Config::load(file, fakeEnv({}), log.sink());
  EXPECT_EQ(config.storeUrl, "https://127.0.0.1/store");
  EXPECT_NE(log.all().find("futureSetting"), std::string::npos);
  const json saved = json::parse(readFile(file));
  EXPECT_EQ(saved["futureSetting"], json::array({1, 2}));
  EXPECT_EQ(saved["apiToken"], config.apiToken);
  EXPECT_EQ(modeOf(file), 0600u);
}

// A token is already present, so none has to be generated, yet the mode still has to be tightened.
// The explicit chmod gives a known starting point, since the mode of a new file depends on the
// umask.
TEST(Config, ReadableFileWithATokenIsMadePrivate) {
  ScratchFolder folder;
  const auto file = folder / "config.json";
  writeFile(file, R"({"apiToken":"abc"})");
  ::chmod(file.c_str(), 0644);
  WarningLog log;
  EXPECT_EQ(Config::load(file, fakeEnv({}), log.sink()).apiToken, "abc");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(log.all().find("abc"), std::string::npos);
}

TEST(Config, FoldersFollowXdgAndHome) {
  EXPECT_EQ(Config::defaultFile(fakeEnv({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/p"}})),
            "/x/cfg/wompelcar/config.json");
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME, so the file's place never depends
  // on the directory the game is started from.
  EXPECT_EQ(Config::defaultFile(fakeEnv({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/p"}})),
            "/home/p/.config/wompelcar/config.json");
  // With no dataDir configured the folder comes from the environment: XDG_DATA_HOME if given,
  // otherwise below HOME.
  EXPECT_EQ(Config{}.dataFolder(fakeEnv({{"HOME", "/home/p"}})), "/home/p/.local/share/wompelcar");
  EXPECT_EQ(Config{}.dataFolder(fakeEnv({{"XDG_DATA_HOME", "/x/data"}})), "/x/data/wompelcar");
}

}  // namespace
}  // namespace wompel
