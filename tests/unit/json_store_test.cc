/*
 * Tests a key-value store that keeps JSON values in memory under string keys and writes them to
 * one file on save(). Each test opens a JsonStore on a path in a fresh temporary folder, changes
 * the map with set, erase, clear or reload, and then checks the files left in that folder. The
 * tests cover the exact bytes written, and folders made on the first save. They also cover files
 * it cannot read, which are kept beside the store, failed writes that leave the old file whole,
 * and saves through a symbolic link. Stray temporaries from earlier saves are removed when a store
 * is opened.
 */
#include "json_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_files.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pictorium::test::entry_names;
using pictorium::test::make_temp_dir;
using pictorium::test::read_text;
using pictorium::test::write_text;
using testing::ElementsAre;
using testing::HasSubstr;

// {"unknown": [[[...]]]}: `depth` arrays under a key the page does not know.
std::string nested_arrays(int depth) {
  // For example, nested_arrays(2) gives {"unknown": [[]]}, which is three levels deep once the
  // outer object is counted.
  return "{\"unknown\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Every test gets its own new temporary folder, so entry_names(dir_) lists only the files that the
// test and the store made.
class JsonStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("json-store-test-");
    file_ = dir_ / "pictorium-store.json";
  }
  // Removes the folder and all its contents, including any temporaries or kept-aside copies a test
  // left behind.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path file_;
};

TEST_F(JsonStoreTest, WritesTheFileFormByteForByte) {
  JsonStore store(file_);
  store.set("recentEmojis", json::array({"1F44D", "2764-FE0F"}));
  store.set("featureVisibility", json::parse(R"({"recent":true,"optimizer":false,"favorites":true,"zeta":null})"));
  store.set("optimizerHistory",
            json::parse(R"([{"output":"今天很开心 😀","input":"开心","id":"h1","createdAt":1700000000000}])"));
  store.set("favorites", json::array());
  store.set("emojiSize", 30.5);
  ASSERT_EQ(store.save(), std::nullopt);

  // Keys come out sorted at every level, whatever the insertion order. Here recent, optimizer,
  // favorites, zeta becomes favorites, optimizer, recent, zeta. The text uses a two-space indent,
  // non-ASCII characters are written as they are rather than escaped, and there is no trailing
  // newline.
  const std::string want =
      "{\n"
      "  \"emojiSize\": 30.5,\n"
      "  \"favorites\": [],\n"
      "  \"featureVisibility\": {\n"
      "    \"favorites\": true,\n"
      "    \"optimizer\": false,\n"
      "    \"recent\": true,\n"
      "    \"zeta\": null\n"
      "  },\n"
      "  \"optimizerHistory\": [\n"
      "    {\n"
      "      \"createdAt\": 1700000000000,\n"
      "      \"id\": \"h1\",\n"
      "      \"input\": \"开心\",\n"
      "      \"output\": \"今天很开心 😀\"\n"
      "    }\n"
      "  ],\n"
      "  \"recentEmojis\": [\n"
      "    \"1F44D\",\n"
      "    \"2764-FE0F\"\n"
      "  ]\n"
      "}";
  EXPECT_EQ(read_text(file_), want);
  // The save wrote through a temporary file, and afterwards only the final name may remain.
  EXPECT_THAT(entry_names(dir_), ElementsAre("pictorium-store.json")) << "no temporary file is left";
}

TEST_F(JsonStoreTest, AFreshStoreReadsWhatTheLastSaveWrote) {
  {
    JsonStore store(file_);
    store.set("emojiSize", 40);
    store.set("favorites", json::array({"1F600"}));
    ASSERT_EQ(store.save(), std::nullopt);
  }
  JsonStore reopened(file_);
  EXPECT_EQ(reopened.get("emojiSize"), json(40));
  EXPECT_EQ(reopened.get("favorites"), json::array({"1F600"}));
  EXPECT_EQ(reopened.get("absent"), std::nullopt);
  // Only the two keys that were set are counted, so a get on an absent key adds nothing.
  EXPECT_EQ(reopened.size(), 2u);
}

TEST_F(JsonStoreTest, ReloadReplacesTheMapWithTheFile) {
  write_text(file_, R"({"a": 1})");
  JsonStore store(file_);
  store.set("unsaved", true);
  write_text(file_, R"({"b": [2]})");
  // The file was rewritten after opening, but the map still holds what was read at construction.
  EXPECT_EQ(store.get("a"), json(1)) << "the file is read at open, not on every get";
  // reload drops unsaved keys as well, so a set that was never saved is lost.
  store.reload();
  EXPECT_FALSE(store.has("a"));
  EXPECT_FALSE(store.has("unsaved"));
  EXPECT_EQ(store.get("b"), json::array({2}));
}

TEST_F(JsonStoreTest, MapOperationsAnswerInKeyOrder) {
  JsonStore store(file_);
  store.set("b", 2);
  store.set("a", json::array({1}));
  store.set("c", nullptr);
  EXPECT_TRUE(store.has("c")) << "a key holding null still exists";
  EXPECT_THAT(store.keys(), ElementsAre("a", "b", "c"));
  EXPECT_THAT(store.values(), ElementsAre(json::array({1}), json(2), json(nullptr)));
  // entries() follows the same key order as keys(), so its first pair belongs to "a".
  EXPECT_EQ(store.entries().front(), std::make_pair(std::string("a"), json::array({1})));
  EXPECT_TRUE(store.erase("b"));
  EXPECT_FALSE(store.erase("b"));
  EXPECT_EQ(store.size(), 2u);
  store.clear();
  EXPECT_EQ(store.size(), 0u);
  ASSERT_EQ(store.save(), std::nullopt);
  // An empty map is written as "{}" on one line, unlike the indented form used when there are
  // keys.
  EXPECT_EQ(read_text(file_), "{}");
}

TEST_F(JsonStoreTest, AMissingFileOpensEmptyAndTheFirstSaveCreatesItsFolders) {
  const fs::path nested = dir_ / "deep" / "er" / "pictorium-store.json";
  JsonStore store(nested);
  EXPECT_EQ(store.size(), 0u);
  store.set("favorites", json::array({"1F600"}));
  ASSERT_EQ(store.save(), std::nullopt);
  EXPECT_EQ(read_text(nested), "{\n  \"favorites\": [\n    \"1F600\"\n  ]\n}");
}

TEST_F(JsonStoreTest, AFileItCannotUseOpensEmptyAndIsKeptBesideAtTheNextSave) {
  struct Case {
    std::string content;
    const char* why;
  };
  const Case cases[] = {
      {"{\"favorites\": [\"1F600\"", "cut off mid-write by another program"},
      {"[1, 2, 3]", "valid JSON whose top level is not an object"},
      {"not json at all", "plain text"},
      {"{\"a\": \"\xff\"}", "invalid UTF-8"},
  };
  // Each case rebuilds the folder so that a copy kept aside by the previous case cannot turn the
  // name into ".unreadable-2".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write_text(file_, c.content);
    JsonStore store(file_);
    EXPECT_EQ(store.size(), 0u);
    store.set("emojiSize", 36);
    ASSERT_EQ(store.save(), std::nullopt);
    EXPECT_EQ(read_text(file_), "{\n  \"emojiSize\": 36\n}");
    EXPECT_EQ(read_text(dir_ / "pictorium-store.json.unreadable"), c.content);
    // By this second save the file is the store's own valid output, so nothing more is moved
    // aside.
    ASSERT_EQ(store.save(), std::nullopt);
    EXPECT_THAT(entry_names(dir_), ElementsAre("pictorium-store.json", "pictorium-store.json.unreadable"))
        << "only the file the store could not read is kept, once";
  }
}

// "second" is not JSON, so the save must keep it. The name ".unreadable" is already taken, so the
// copy gets the next free suffix, "-2".
TEST_F(JsonStoreTest, AnEarlierUnreadableCopyIsNotOverwritten) {
  write_text(dir_ / "pictorium-store.json.unreadable", "first");
  write_text(file_, "second");
  JsonStore store(file_);
  ASSERT_EQ(store.save(), std::nullopt);
  EXPECT_EQ(read_text(dir_ / "pictorium-store.json.unreadable"), "first");
  EXPECT_EQ(read_text(dir_ / "pictorium-store.json.unreadable-2"), "second");
}

// An empty file is treated as no data, not as a file that cannot be used, so no ".unreadable" copy
// is made.
TEST_F(JsonStoreTest, AnEmptyFileOpensEmptyAndIsSimplyReplaced) {
  write_text(file_, "");
  JsonStore store(file_);
  ASSERT_EQ(store.save(), std::nullopt);
  EXPECT_THAT(entry_names(dir_), ElementsAre("pictorium-store.json"));
}

TEST_F(JsonStoreTest, AFileThatCannotBeReadOpensEmpty) {
  // A folder in the file's place: opening it for reading works but reading fails, as root too.
  fs::create_directory(file_);
  JsonStore store(file_);
  EXPECT_EQ(store.size(), 0u);
}

TEST_F(JsonStoreTest, AFailedWriteLeavesTheOldFileWhole) {
  write_text(file_, R"({"favorites": ["1F600"]})");
  // Writes half of the bytes, then reports a full disk.
  JsonStore store(file_, [](int fd, std::string_view bytes) {
    const auto half = bytes.substr(0, bytes.size() / 2);
    // If the partial write itself fails, errno is left as write set it.
    if (::write(fd, half.data(), half.size()) < 0) return false;
    errno = ENOSPC;
    return false;
  });
  store.set("favorites", json::array({"1F600", "1F601"}));
  const auto error = store.save();
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr("No space left on device"));
  // The error message names both the reason and the store's path.
  EXPECT_THAT(*error, HasSubstr(file_.string()));
  EXPECT_EQ(read_text(file_), R"({"favorites": ["1F600"]})");
  EXPECT_THAT(entry_names(dir_), ElementsAre("pictorium-store.json")) << "the half-written temporary is removed";
  // A failed save does not roll back the map, so calling save() again will retry the same content.
  EXPECT_EQ(store.get("favorites"), json::array({"1F600", "1F601"})) << "the map keeps the change for the next save";
}

TEST_F(JsonStoreTest, AFailedWriteDoesNotMoveAnUnreadableFileAside) {
  write_text(file_, "broken");
  // The unreadable file is moved aside only as part of a save that succeeds. Here the write fails,
  // so "broken" stays under the store's name.
  JsonStore store(file_, [](int, std::string_view) {
    errno = EIO;
    return false;
  });
  ASSERT_TRUE(store.save().has_value());
  EXPECT_EQ(read_text(file_), "broken");
  EXPECT_THAT(entry_names(dir_), ElementsAre("pictorium-store.json"));
}

TEST_F(JsonStoreTest, SaveKeepsTheFilesPermissions) {
  write_text(file_, "{}");
  // The file is set to owner read and write only, 0600, which the new file must keep after the
  // rename.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  JsonStore store(file_);
  store.set("a", 1);
  ASSERT_EQ(store.save(), std::nullopt);
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JsonStoreTest, ASaveIntoAPlaceThatCannotHoldTheFileFails) {
  // A regular file stands where a parent folder is needed, so creating the folder fails. The error
  // message says at which step the save failed.
  write_text(dir_ / "blocker", "a file where the folder should be");
  JsonStore store(dir_ / "blocker" / "pictorium-store.json");
  store.set("a", 1);
  const auto error = store.save();
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr("creating its folder"));
}

TEST_F(JsonStoreTest, NestingDeeperThanTheLimitIsNotJsonAndIsKeptBeside) {
  std::string objects = "{\"a\": 1}";
  // Starting from depth 1, the loop wraps kMaxNestingDepth more objects, giving kMaxNestingDepth +
  // 1 levels, one more than the case for arrays allows.
  for (int i = 1; i < kMaxNestingDepth + 1; ++i) objects = "{\"a\": " + objects + "}";
  struct Case {
    std::string content;
    bool readable;
    const char* why;
  };
  const Case cases[] = {
      {nested_arrays(kMaxNestingDepth - 1), true, "the deepest file it reads: the object and 127 arrays"},
      {nested_arrays(kMaxNestingDepth), false, "one level more"},
      {objects, false, "objects count as arrays do"},
      {nested_arrays(100'000), false, "200 KB of nesting, which would save as ~20 GB"},
      {"{\"unknown\": \"" + std::string(100'000, '[') + "\"}", true, "brackets inside a string nest nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write_text(file_, c.content);
    JsonStore store(file_);
    // has("unknown") tells whether the file was parsed at all, since an unparsed file opens empty.
    EXPECT_EQ(store.has("unknown"), c.readable);
    store.set("emojiSize", 36);
    ASSERT_EQ(store.save(), std::nullopt);
    if (c.readable) {
      // A readable key the store does not use is kept and written back unchanged next to the new
      // key.
      EXPECT_EQ(JsonStore(file_).get("unknown"), json::parse(c.content)["unknown"]) << "kept and written back";
      EXPECT_THAT(entry_names(dir_), ElementsAre("pictorium-store.json"));
    } else {
      EXPECT_EQ(read_text(file_), "{\n  \"emojiSize\": 36\n}");
      EXPECT_EQ(read_text(dir_ / "pictorium-store.json.unreadable"), c.content);
    }
  }
}

TEST_F(JsonStoreTest, ASaveThatRunsOutOfMemoryAnswersAnErrorAndLeavesTheOldFile) {
  write_text(file_, R"({"favorites": ["1F600"]})");
  // The writer throws instead of returning false, and save() must still answer with an error
  // message rather than let the exception escape.
  JsonStore store(file_, [](int, std::string_view) -> bool { throw std::bad_alloc(); });
  store.set("favorites", json::array({"1F601"}));
  const auto error = store.save();
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr("failed to save store " + file_.string()));
  EXPECT_EQ(read_text(file_), R"({"favorites": ["1F600"]})");
  EXPECT_THAT(entry_names(dir_), ElementsAre("pictorium-store.json")) << "the temporary file is removed";
}

// Through a link, every rule applies at the link's target: the temporary file is made beside it
// and renamed onto it, an unreadable target is kept aside beside it, its permissions stay, and
// temporaries a dead save left beside it are removed. The link itself is never replaced.
TEST_F(JsonStoreTest, ThroughALinkTheFileIsReadAndReplacedAtTheLinksTarget) {
  const fs::path dotfiles = dir_ / "dotfiles";
  fs::create_directories(dotfiles);
  const fs::path target = dotfiles / "pictorium.json";
  write_text(target, R"({"favorites": ["1F600"]})");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  // The temporary is named after the target's file name, not the link's, and lies in the target's
  // folder.
  write_text(dotfiles / ".pictorium.json.tmp-4194301-0", "left by a save that died");
  // The link is relative, so it resolves from dir_ to the target in dotfiles.
  fs::create_symlink("dotfiles/pictorium.json", file_);

  JsonStore store(file_);
  EXPECT_EQ(store.get("favorites"), json::array({"1F600"}));
  // The cleanup happens at construction, before any save.
  EXPECT_THAT(entry_names(dotfiles), ElementsAre("pictorium.json")) << "the dead save's temporary is gone";
  store.set("favorites", json::array({"1F44D"}));
  ASSERT_EQ(store.save(), std::nullopt);
  // The link stays a link with the same relative text, and only the target's contents change.
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(fs::read_symlink(file_), "dotfiles/pictorium.json");
  EXPECT_EQ(read_text(target), "{\n  \"favorites\": [\n    \"1F44D\"\n  ]\n}");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_THAT(entry_names(dir_), ElementsAre("dotfiles", "pictorium-store.json")) << "nothing is left beside the link";

  // The target is broken behind the store's back, and reload reads it through the link and opens
  // empty.
  write_text(target, "not JSON");
  store.reload();
  ASSERT_EQ(store.save(), std::nullopt);
  EXPECT_THAT(entry_names(dotfiles), ElementsAre("pictorium.json", "pictorium.json.unreadable"));
  EXPECT_EQ(read_text(dotfiles / "pictorium.json.unreadable"), "not JSON");
  EXPECT_TRUE(fs::is_symlink(file_));
}

// A save that died mid-write leaves ".NAME.tmp-PID-N"; opening the store removes such files,
// except one a live save still holds locked.
TEST_F(JsonStoreTest, OpeningRemovesTheTemporariesOfSavesThatDied) {
  // removed says whether opening the store must delete the entry. Only regular files that match
  // the temporary pattern for this store's name and hold no lock qualify.
  struct Case {
    std::string name;
    enum { kFile, kLockedFile, kFolder, kLink } kind;
    bool removed;
    const char* why;
  };
  const Case cases[] = {
      {".pictorium-store.json.tmp-4194301-0", Case::kFile, true, "a save whose process died"},
      {".pictorium-store.json.tmp-4194301-17", Case::kFile, true, "another save of that process"},
      {".pictorium-store.json.tmp-" + std::to_string(::getpid()) + "-9", Case::kLockedFile, false,
       "a save still writing, which holds its lock"},
      {".other.json.tmp-4194301-0", Case::kFile, false, "another store's temporary"},
      {"pictorium-store.json.unreadable", Case::kFile, false, "a file kept aside"},
      {".pictorium-store.json.tmp-1-1", Case::kFolder, false, "a folder of that name is not ours"},
      {".pictorium-store.json.tmp-1-2", Case::kLink, false, "nor is a link"},
  };
  write_text(file_, R"({"emojiSize": 40})");
  write_text(dir_ / "elsewhere", "the link's target");
  std::vector<int> locks;
  for (const Case& c : cases) {
    const fs::path path = dir_ / c.name;
    switch (c.kind) {
      case Case::kFolder: fs::create_directory(path); break;
      case Case::kLink: fs::create_symlink(dir_ / "elsewhere", path); break;
      default:
        // The stray files hold a truncated save, the kind a dead write leaves.
        write_text(path, "{\n  \"emojiSize\": 4");
        if (c.kind == Case::kLockedFile) {
          // The descriptor stays open with LOCK_EX held until the end of the test, while the store
          // is opened.
          locks.push_back(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
          ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }
  }
  JsonStore store(file_);
  EXPECT_EQ(store.get("emojiSize"), json(40));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // symlink_status checks the entry itself, so a link counts as existing even if its target is
    // removed.
    EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / c.name)), !c.removed);
  }
  // Removing nothing through the link means its target is left untouched.
  EXPECT_EQ(read_text(dir_ / "elsewhere"), "the link's target");
  // Releasing the locks only after the checks keeps the locked temporary protected for the whole
  // time the store is opened.
  for (int fd : locks) ::close(fd);
}

}  // namespace
}  // namespace shell
