/*
 * Tests StoreCommands, which serves the store plug-in's commands over JSON files inside one
 * application data folder. load maps a path to a resource id, which later commands pass as rid,
 * and the same file gives the same id however it is spelt. Changes stay in memory until save or
 * save_all writes them, and reload re-reads the file. A save writes indented JSON at the target of
 * a symbolic link. Each test gets a fresh temporary folder, and run() answers with either a JSON
 * value or a StoreError text.
 */
#include "store_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
using pictorium::test::write_text;

class StoreCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("store-commands-test-");
    // The data folder does not exist until a test or a save creates it.
    data_ = root_ / "data" / "com.corvane.pictorium";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs a command that must succeed and returns its JSON. On a StoreError it records a failure
  // and returns null, so the test goes on.
  json ok(StoreCommands& commands, std::string_view name, const json& args) {
    auto outcome = commands.run(name, args);
    if (auto* error = std::get_if<StoreError>(&outcome)) {
      ADD_FAILURE() << name << ": " << error->text;
      return nullptr;
    }
    return std::get<json>(outcome);
  }
  // The reverse of ok: returns the error text, or records a failure and returns an empty string
  // when the command succeeded.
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
  // The id is an unsigned JSON number, and loading the same path again returns it instead of
  // opening a second store.
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(ok(commands, "load", {{"path", "pictorium-store.json"}}), rid);
  // Paths are compared after normalising, so ./sub/../x names x even though sub does not exist.
  EXPECT_EQ(ok(commands, "load", {{"path", "./sub/../pictorium-store.json"}}), rid) << "the same file, spelt otherwise";
  const json other = ok(commands, "load", {{"path", "sub/other.json"}});
  EXPECT_NE(other, rid);
  EXPECT_EQ(ok(commands, "get_store", {{"path", "pictorium-store.json"}}), rid);
  // get_store looks up an open store without opening one, so a path never loaded gives null.
  EXPECT_EQ(ok(commands, "get_store", {{"path", "never-opened.json"}}), json(nullptr));
}

TEST_F(StoreCommandsTest, LoadRefusesPathsOutsideTheDataFolder) {
  fs::create_directories(data_);
  // escape/x.json lies inside the data folder as written but outside it once the link is followed,
  // and load must refuse it.
  fs::create_symlink(root_, data_ / "escape");
  StoreCommands commands(data_);
  // "a\0b.json" would reach the system as "a": another file than the one checked.
  for (const std::string& path : std::vector<std::string>{"../outside.json", "/etc/passwd", "", ".", "a/../../x.json",
                                                           "sub/", "escape/x.json", std::string("a\0b.json", 8)}) {
    SCOPED_TRACE(json(path).dump());
    EXPECT_THAT(failed(commands, "load", {{"path", path}}), HasSubstr("is not a file inside the application data folder"));
  }
  // A refusal comes before anything is made: neither the escaped target nor the cut-off name "a"
  // exists afterwards.
  EXPECT_FALSE(fs::exists(root_ / "outside.json"));
  EXPECT_FALSE(fs::exists(data_ / "a"));
}

// The user may keep the file elsewhere (a dotfiles folder) and link it in; what no save could
// ever write is refused, so that the page keeps its values in its fallback instead.
TEST_F(StoreCommandsTest, LoadTakesAFileLinkedFromAnywhereAndRefusesWhatNoSaveCouldWrite) {
  const fs::path dotfiles = root_ / "dotfiles";
  fs::create_directories(dotfiles);
  fs::create_directories(data_ / "folder.json");
  write_text(dotfiles / "absolute.json", R"({"favorites": ["1F600"]})");
  write_text(dotfiles / "relative.json", R"({"favorites": ["1F601"]})");
  fs::create_symlink(dotfiles / "absolute.json", data_ / "absolute.json");
  fs::create_symlink("../../dotfiles/relative.json", data_ / "relative.json");
  // chain.json points at relative.json, which is itself a link, so load must follow links more
  // than one step.
  fs::create_symlink("relative.json", data_ / "chain.json");
  // The link exists but its target does not yet. The store opens empty, and save creates the
  // target.
  fs::create_symlink(dotfiles / "not-yet.json", data_ / "not-yet.json");
  fs::create_symlink(root_, data_ / "to-folder.json");
  // loop-a and loop-b point at each other, so following them never reaches a file.
  fs::create_symlink("loop-b.json", data_ / "loop-a.json");
  fs::create_symlink("loop-a.json", data_ / "loop-b.json");
  // The target lies in a folder that does not exist, so no save could create the file.
  fs::create_symlink(root_ / "missing" / "x.json", data_ / "into-nowhere.json");
  // A named pipe exists and is no folder, but it is not a regular file either.
  ASSERT_EQ(::mkfifo((data_ / "pipe.json").c_str(), 0600), 0);
  struct Case {
    std::string path;
    json favorites;  // what the store reads; null: refused
    std::string refusal;
  } cases[] = {
      {"absolute.json", {"1F600"}, ""},
      {"relative.json", {"1F601"}, ""},
      {"chain.json", {"relative.json"}, ""},  // a link to that link: the file the row above saved
      {"not-yet.json", nullptr, ""},
      {"folder.json", nullptr, "store path `folder.json` is a folder, not a file"},
      {"to-folder.json", nullptr, "store path `to-folder.json` is a folder, not a file"},
      {"loop-a.json", nullptr, "store path `loop-a.json` is a loop of symbolic links"},
      {"into-nowhere.json", nullptr, "store path `into-nowhere.json` is a link into a folder that does not exist"},
      {"pipe.json", nullptr, "store path `pipe.json` is not a regular file"},
  };
  StoreCommands commands(data_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.refusal.empty()) {
      EXPECT_EQ(failed(commands, "load", {{"path", c.path}}), c.refusal);
      // A refused load leaves nothing open under that path.
      EXPECT_EQ(ok(commands, "get_store", {{"path", c.path}}), json(nullptr)) << "nothing was opened";
      continue;
    }
    const json rid = ok(commands, "load", {{"path", c.path}});
    // get answers with [value, whether the key exists]; for the not-yet file this is [null,
    // false].
    EXPECT_EQ(ok(commands, "get", {{"rid", rid}, {"key", "favorites"}}),
              json::array({c.favorites, !c.favorites.is_null()}));
    // Each row stores its own path, so every written file can be told apart afterwards.
    ok(commands, "set", {{"rid", rid}, {"key", "favorites"}, {"value", {c.path}}});
    ok(commands, "save", {{"rid", rid}});
    // The save wrote through the link to its target instead of replacing the link with a plain
    // file.
    EXPECT_TRUE(fs::is_symlink(data_ / c.path)) << "the link stays a link";
    EXPECT_EQ(json::parse(read_text(data_ / c.path)), json({{"favorites", {c.path}}})) << "written at the target";
  }
  // relative.json was written last through chain.json, whose row runs after its own, so it holds
  // "chain.json".
  EXPECT_EQ(json::parse(read_text(dotfiles / "relative.json")), json({{"favorites", {"chain.json"}}}));
  EXPECT_EQ(json::parse(read_text(dotfiles / "not-yet.json")), json({{"favorites", {"not-yet.json"}}}));
}

TEST_F(StoreCommandsTest, LoadFailsWithoutADataFolder) {
  // An empty path stands for a data folder that could not be found. Construction succeeds, and the
  // refusal comes at load.
  StoreCommands commands{fs::path()};
  EXPECT_EQ(failed(commands, "load", {{"path", "pictorium-store.json"}}),
            "the application data folder could not be determined");
}

TEST_F(StoreCommandsTest, EveryCommandAnswersAsDocumented) {
  StoreCommands commands(data_);
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  const json r = {{"rid", rid}};
  // Before any set, the key reads as absent: [null, false].
  EXPECT_EQ(ok(commands, "get", {{"rid", rid}, {"key", "favorites"}}), json::array({nullptr, false}));
  EXPECT_EQ(ok(commands, "set", {{"rid", rid}, {"key", "favorites"}, {"value", {"1F600"}}}), json(nullptr));
  // Setting null stores a null value, unlike delete.
  EXPECT_EQ(ok(commands, "set", {{"rid", rid}, {"key", "emojiSize"}, {"value", nullptr}}), json(nullptr));
  EXPECT_EQ(ok(commands, "get", {{"rid", rid}, {"key", "favorites"}}), json::array({{"1F600"}, true}));
  EXPECT_EQ(ok(commands, "get", {{"rid", rid}, {"key", "emojiSize"}}), json::array({nullptr, true}))
      << "a stored null exists";
  EXPECT_EQ(ok(commands, "has", {{"rid", rid}, {"key", "favorites"}}), json(true));
  // keys, values and entries come in sorted key order, emojiSize before favorites, not in the
  // order they were set.
  EXPECT_EQ(ok(commands, "keys", r), json({"emojiSize", "favorites"}));
  EXPECT_EQ(ok(commands, "values", r), json::array({nullptr, {"1F600"}}));
  EXPECT_EQ(ok(commands, "entries", r), json::array({{"emojiSize", nullptr}, {"favorites", {"1F600"}}}));
  EXPECT_EQ(ok(commands, "length", r), json(2));
  // delete answers whether the key was there: true the first time, false the second.
  EXPECT_EQ(ok(commands, "delete", {{"rid", rid}, {"key", "emojiSize"}}), json(true));
  EXPECT_EQ(ok(commands, "delete", {{"rid", rid}, {"key", "emojiSize"}}), json(false));
  EXPECT_FALSE(fs::exists(data_ / "pictorium-store.json")) << "nothing reaches the file before a save";
  EXPECT_EQ(ok(commands, "save", r), json(nullptr));
  // The file holds only what was left after the delete, indented by two spaces and with no
  // trailing newline.
  EXPECT_EQ(read_text(data_ / "pictorium-store.json"), "{\n  \"favorites\": [\n    \"1F600\"\n  ]\n}");

  ok(commands, "set", {{"rid", rid}, {"key", "unsaved"}, {"value", 1}});
  // reload re-reads the file, dropping the in-memory key "unsaved".
  EXPECT_EQ(ok(commands, "reload", r), json(nullptr));
  EXPECT_EQ(ok(commands, "keys", r), json({"favorites"})) << "reload drops what was not saved";
  // clear empties the open store, so length then gives 0.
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
  // Argument errors use the shell's argument wording: a missing key, or the wrong JSON type with
  // its value. A rid must be a number, a well-typed rid that was never loaded gets its own
  // message, and an unknown command is named with the plugin:store| prefix.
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
  // arrays(3) parses "[[[]]]", an array nested three levels deep.
  const auto arrays = [](int depth) { return json::parse(std::string(depth, '[') + std::string(depth, ']')); };
  struct Case {
    json value;
    bool kept;
    const char* why;
  };
  // Stored under a key, a value sits inside the file's top object, one level down, so
  // kMaxNestingDepth - 1 levels is the most a value may have.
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
    // The value goes under a second key beside a good one, so a refused value must leave favorites
    // intact.
    auto outcome = commands.run("set", {{"rid", rid}, {"key", "unknown"}, {"value", c.value}});
    if (c.kept) {
      ASSERT_TRUE(std::holds_alternative<json>(outcome)) << std::get<StoreError>(outcome).text;
    } else {
      ASSERT_TRUE(std::holds_alternative<StoreError>(outcome));
      EXPECT_EQ(std::get<StoreError>(outcome).text,
                "invalid args `value` for command `set`: nests arrays and objects deeper than 127 levels");
    }
    // save_all returns the failures, and the list is empty when every store was written.
    EXPECT_THAT(commands.save_all(), testing::IsEmpty());
    // A second StoreCommands over the same folder stands for the next run and reads the file
    // fresh, so a value that could not be read back would show here.
    StoreCommands next_run(data_);
    const json next = ok(next_run, "load", {{"path", "pictorium-store.json"}});
    // favorites survives in every row, so neither a kept nor a refused value made the next open
    // put the file aside.
    EXPECT_EQ(ok(next_run, "get", {{"rid", next}, {"key", "favorites"}}), json::array({{"1F600"}, true}));
    EXPECT_EQ(ok(next_run, "get", {{"rid", next}, {"key", "unknown"}}),
              c.kept ? json::array({c.value, true}) : json::array({nullptr, false}));
  }
}

TEST_F(StoreCommandsTest, AFailedSaveIsReportedAndTheChangeReachesTheFileAtTheNextSave) {
  bool disk_full = true;
  // The write function gets a descriptor and the bytes and returns false with errno set on
  // failure, which lets this test fake a full disk.
  StoreCommands commands(data_, [&](int fd, std::string_view bytes) {
    if (disk_full) {
      errno = ENOSPC;
      return false;
    }
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  });
  const json rid = ok(commands, "load", {{"path", "pictorium-store.json"}});
  ok(commands, "set", {{"rid", rid}, {"key", "emojiSize"}, {"value", 40}});
  // The error text includes the system's message for ENOSPC.
  EXPECT_THAT(failed(commands, "save", {{"rid", rid}}), HasSubstr("No space left on device"));
  disk_full = false;
  // The value stayed in memory after the failed save, so save_all writes it once the disk has
  // room.
  EXPECT_THAT(commands.save_all(), testing::IsEmpty());
  EXPECT_EQ(read_text(data_ / "pictorium-store.json"), "{\n  \"emojiSize\": 40\n}");
}

TEST_F(StoreCommandsTest, SaveAllWritesEveryOpenStore) {
  StoreCommands commands(data_);
  const json a = ok(commands, "load", {{"path", "a.json"}});
  // The folder nested does not exist yet; saving creates it.
  const json b = ok(commands, "load", {{"path", "nested/b.json"}});
  ok(commands, "set", {{"rid", a}, {"key", "k"}, {"value", "A"}});
  ok(commands, "set", {{"rid", b}, {"key", "k"}, {"value", "B"}});
  EXPECT_THAT(commands.save_all(), testing::IsEmpty());
  EXPECT_EQ(read_text(data_ / "a.json"), "{\n  \"k\": \"A\"\n}");
  EXPECT_EQ(read_text(data_ / "nested" / "b.json"), "{\n  \"k\": \"B\"\n}");
}

// Eight threads each set and save their own key twenty times on one store. The file must end with
// all eight keys at their last round, 19, so no save may drop another thread's key.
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
