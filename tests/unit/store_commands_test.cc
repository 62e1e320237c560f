#include "store_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "test_files.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using pictorium::test::make_temp_dir;
using pictorium::test::read_text;

class StoreCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("store-commands-test-");
    data_ = root_ / "data" / "com.corvane.pictorium";
  }
  void TearDown() override { fs::remove_all(root_); }

  json ok(StoreCommands& commands, std::string_view name, const json& args) {
    auto outcome = commands.run(name, args);
    if (auto* error = std::get_if<StoreError>(&outcome)) {
      ADD_FAILURE() << name << ": " << error->text;
      return nullptr;
    }
    return std::get<json>(outcome);
  }
  std::string failed(StoreCommands& commands, std::string_view name, const json& args) {
    auto outcome = commands.run(name, args);
    if (auto* error = std::get_if<StoreError>(&outcome)) return error->text;
    ADD_FAILURE() << name << " succeeded with " << std::get<json>(outcome).dump();
    return {};
  }

  fs::path root_;
  fs::path data_;
};

TEST_F(StoreCommandsTest, LoadAnswersOneIdPerFile) {
  StoreCommands commands(data_);
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(ok(commands, "load", {{"path", "pictorium-store.json"}}), rid);
  EXPECT_EQ(ok(commands, "load", {{"path", "./sub/../pictorium-store.json"}}), rid) << "the same file, spelt otherwise";
  const json other = ok(commands, "load", {{"path", "sub/other.json"}});
  EXPECT_NE(other, rid);
  EXPECT_EQ(ok(commands, "get_store", {{"path", "pictorium-store.json"}}), rid);
  EXPECT_EQ(ok(commands, "get_store", {{"path", "never-opened.json"}}), json(nullptr));
}

TEST_F(StoreCommandsTest, LoadRefusesPathsOutsideTheDataFolder) {
  fs::create_directories(data_);
  fs::create_symlink(root_, data_ / "escape");
  StoreCommands commands(data_);
  // "a\0b.json" would reach the system as "a": another file than the one checked.
  for (const std::string& path : std::vector<std::string>{"../outside.json", "/etc/passwd", "", ".", "a/../../x.json",
                                                           "sub/", "escape/x.json", std::string("a\0b.json", 8)}) {
    SCOPED_TRACE(json(path).dump());
    EXPECT_THAT(failed(commands, "load", {{"path", path}}), HasSubstr("is not a file inside the application data folder"));
  }
  EXPECT_FALSE(fs::exists(root_ / "outside.json"));
  EXPECT_FALSE(fs::exists(data_ / "a"));
}

TEST_F(StoreCommandsTest, LoadFailsWithoutADataFolder) {
  StoreCommands commands{fs::path()};
  EXPECT_EQ(failed(commands, "load", {{"path", "pictorium-store.json"}}),
            "the application data folder could not be determined");
}

TEST_F(StoreCommandsTest, EveryCommandAnswersAsDocumented) {
  StoreCommands commands(data_);
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  const json r = {{"rid", rid}};
  EXPECT_EQ(ok(commands, "get", {{"rid", rid}, {"key", "favorites"}}), json::array({nullptr, false}));
  EXPECT_EQ(ok(commands, "set", {{"rid", rid}, {"key", "favorites"}, {"value", {"1F600"}}}), json(nullptr));
  EXPECT_EQ(ok(commands, "set", {{"rid", rid}, {"key", "emojiSize"}, {"value", nullptr}}), json(nullptr));
  EXPECT_EQ(ok(commands, "get", {{"rid", rid}, {"key", "favorites"}}), json::array({{"1F600"}, true}));
  EXPECT_EQ(ok(commands, "get", {{"rid", rid}, {"key", "emojiSize"}}), json::array({nullptr, true}))
      << "a stored null exists";
  EXPECT_EQ(ok(commands, "has", {{"rid", rid}, {"key", "favorites"}}), json(true));
  EXPECT_EQ(ok(commands, "keys", r), json({"emojiSize", "favorites"}));
  EXPECT_EQ(ok(commands, "values", r), json::array({nullptr, {"1F600"}}));
  EXPECT_EQ(ok(commands, "entries", r), json::array({{"emojiSize", nullptr}, {"favorites", {"1F600"}}}));
  EXPECT_EQ(ok(commands, "length", r), json(2));
  EXPECT_EQ(ok(commands, "delete", {{"rid", rid}, {"key", "emojiSize"}}), json(true));
  EXPECT_EQ(ok(commands, "delete", {{"rid", rid}, {"key", "emojiSize"}}), json(false));
  EXPECT_FALSE(fs::exists(data_ / "pictorium-store.json")) << "nothing reaches the file before a save";
  EXPECT_EQ(ok(commands, "save", r), json(nullptr));
  EXPECT_EQ(read_text(data_ / "pictorium-store.json"), "{\n  \"favorites\": [\n    \"1F600\"\n  ]\n}");

  ok(commands, "set", {{"rid", rid}, {"key", "unsaved"}, {"value", 1}});
  EXPECT_EQ(ok(commands, "reload", r), json(nullptr));
  EXPECT_EQ(ok(commands, "keys", r), json({"favorites"})) << "reload drops what was not saved";
  EXPECT_EQ(ok(commands, "clear", r), json(nullptr));
  EXPECT_EQ(ok(commands, "length", r), json(0));
  ok(commands, "set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  EXPECT_EQ(ok(commands, "reset", r), json(nullptr));
  EXPECT_EQ(ok(commands, "length", r), json(0)) << "no store declares defaults, so reset empties it";
}

TEST_F(StoreCommandsTest, RefusesBadArgumentsWithTheShellsTexts) {
  StoreCommands commands(data_);
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"load", json::object(), "invalid args `path` for command `load`: command load missing required key path"},
      {"load", {{"path", 5}}, "invalid args `path` for command `load`: invalid type: integer `5`, expected a string"},
      {"get", {{"key", "a"}}, "invalid args `rid` for command `get`: command get missing required key rid"},
      {"get", {{"rid", "1"}, {"key", "a"}},
       "invalid args `rid` for command `get`: invalid type: string \"1\", expected a resource id"},
      {"get", {{"rid", rid}}, "invalid args `key` for command `get`: command get missing required key key"},
      {"set", {{"rid", rid}, {"key", "a"}}, "invalid args `value` for command `set`: command set missing required key value"},
      {"get", {{"rid", 999}, {"key", "a"}}, "resource id 999 is not an open store"},
      {"length", json::array({rid}), "invalid args `rid` for command `length`: command length missing required key rid"},
      {"fly", {{"rid", rid}}, "Command plugin:store|fly not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    EXPECT_EQ(failed(commands, c.command, c.args), c.error);
  }
}

// Whatever set accepts, the next open reads back: a value nesting deeper than the file may hold
// would make that open put the whole file aside.
TEST_F(StoreCommandsTest, SetKeepsOnlyValuesTheFileCanHold) {
  const auto arrays = [](int depth) { return json::parse(std::string(depth, '[') + std::string(depth, ']')); };
  struct Case {
    json value;
    bool kept;
    const char* why;
  };
  const Case cases[] = {
      {arrays(kMaxNestingDepth - 1), true, "with the file's object, exactly the deepest file that reads"},
      {arrays(kMaxNestingDepth), false, "one level more"},
      {json{{"a", arrays(kMaxNestingDepth - 1)}}, false, "an object counts as a level too"},
      {arrays(5'000), false, "far deeper"},
      {json::array({1, json::array({2}), json{{"x", "y"}}}), true, "the page's ordinary values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(data_);
    StoreCommands commands(data_);
    const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
    ok(commands, "set", {{"rid", rid}, {"key", "favorites"}, {"value", {"1F600"}}});
    auto outcome = commands.run("set", {{"rid", rid}, {"key", "unknown"}, {"value", c.value}});
    if (c.kept) {
      ASSERT_TRUE(std::holds_alternative<json>(outcome)) << std::get<StoreError>(outcome).text;
    } else {
      ASSERT_TRUE(std::holds_alternative<StoreError>(outcome));
      EXPECT_EQ(std::get<StoreError>(outcome).text,
                "invalid args `value` for command `set`: nests arrays and objects deeper than 127 levels");
    }
    EXPECT_THAT(commands.save_all(), testing::IsEmpty());
    StoreCommands next_run(data_);
    const json next = ok(next_run, "load", {{"path", "pictorium-store.json"}});
    EXPECT_EQ(ok(next_run, "get", {{"rid", next}, {"key", "favorites"}}), json::array({{"1F600"}, true}));
    EXPECT_EQ(ok(next_run, "get", {{"rid", next}, {"key", "unknown"}}),
              c.kept ? json::array({c.value, true}) : json::array({nullptr, false}));
  }
}

TEST_F(StoreCommandsTest, AFailedSaveIsReportedAndTheChangeReachesTheFileAtTheNextSave) {
  bool disk_full = true;
  StoreCommands commands(data_, [&](int fd, std::string_view bytes) {
    if (disk_full) {
      errno = ENOSPC;
      return false;
    }
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  });
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  ok(commands, "set", {{"rid", rid}, {"key", "emojiSize"}, {"value", 40}});
  EXPECT_THAT(failed(commands, "save", {{"rid", rid}}), HasSubstr("No space left on device"));
  disk_full = false;
  EXPECT_THAT(commands.save_all(), testing::IsEmpty());
  EXPECT_EQ(read_text(data_ / "pictorium-store.json"), "{\n  \"emojiSize\": 40\n}");
}

TEST_F(StoreCommandsTest, SaveAllWritesEveryOpenStore) {
  StoreCommands commands(data_);
  const json a = ok(commands, "load", {{"path", "a.json"}});
  const json b = ok(commands, "load", {{"path", "nested/b.json"}});
  ok(commands, "set", {{"rid", a}, {"key", "k"}, {"value", "A"}});
  ok(commands, "set", {{"rid", b}, {"key", "k"}, {"value", "B"}});
  EXPECT_THAT(commands.save_all(), testing::IsEmpty());
  EXPECT_EQ(read_text(data_ / "a.json"), "{\n  \"k\": \"A\"\n}");
  EXPECT_EQ(read_text(data_ / "nested" / "b.json"), "{\n  \"k\": \"B\"\n}");
}

TEST_F(StoreCommandsTest, ConcurrentWritesOfDifferentKeysAllLand) {
  StoreCommands commands(data_);
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      const std::string key = "key" + std::to_string(i);
      for (int round = 0; round < 20; ++round) {
        commands.run("set", {{"rid", rid}, {"key", key}, {"value", round}});
        commands.run("save", {{"rid", rid}});
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const json file = json::parse(read_text(data_ / "pictorium-store.json"));
  ASSERT_EQ(file.size(), 8u);
  for (const auto& [key, value] : file.items()) EXPECT_EQ(value, json(19)) << key;
}

}  // namespace
}  // namespace shell
