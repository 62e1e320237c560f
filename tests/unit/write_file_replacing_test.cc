// How a download is saved under its name, through both stagings: the unnamed file (the command's
// choice) and the named temporary file it falls back to where a file system refuses unnamed ones.
// Both must give the same results: the name, the replacement rule, the errors, and nothing partial
// under the name nor any temporary file left by a failure.
#include "write_file_replacing.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_files.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;

std::string error_text(const std::optional<CommandError>& error) { return error ? error->text : "none"; }

class WriteFileReplacingTest : public testing::TestWithParam<SaveStaging> {
 protected:
  void SetUp() override {
    dir_ = test::make_temp_dir("pictorium-save-");
    previous_mask_ = umask(022);
  }
  void TearDown() override {
    umask(previous_mask_);
    fs::remove_all(dir_);
  }
  std::optional<CommandError> save(const std::string& name, const std::string& body) {
    return write_file_replacing(dir_.string(), (dir_ / name).string(), body, GetParam());
  }
  fs::perms mode(const std::string& name) const { return fs::status(dir_ / name).permissions() & fs::perms::mask; }

  fs::path dir_;
  mode_t previous_mask_ = 0;
};

TEST_P(WriteFileReplacingTest, CreatesANewFileWithTheUsualPermissions) {
  EXPECT_EQ(error_text(save("new.gif", std::string("a\0b", 3))), "none");
  EXPECT_EQ(test::read_text(dir_ / "new.gif"), std::string("a\0b", 3));
  EXPECT_EQ(mode("new.gif"), fs::perms(0644));
  EXPECT_EQ(error_text(save("empty.gif", "")), "none");
  EXPECT_EQ(fs::file_size(dir_ / "empty.gif"), 0u);
  EXPECT_EQ(test::entry_names(dir_), (std::set<std::string>{"new.gif", "empty.gif"}));
}

TEST_P(WriteFileReplacingTest, ReplacesAFileKeepingItsPermissionsAndASymlinkWithoutFollowingIt) {
  test::write_text(dir_ / "old.gif", "previous content that is longer than the new body");
  chmod((dir_ / "old.gif").c_str(), 0640);
  test::write_text(dir_ / "outside.txt", "must not change");
  fs::create_symlink(dir_ / "outside.txt", dir_ / "link.gif");
  fs::create_symlink(dir_ / "missing.txt", dir_ / "dangling.gif");

  EXPECT_EQ(error_text(save("old.gif", "new")), "none");
  EXPECT_EQ(test::read_text(dir_ / "old.gif"), "new");
  EXPECT_EQ(mode("old.gif"), fs::perms(0640));
  for (const char* name : {"link.gif", "dangling.gif"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_text(save(name, name)), "none");
    EXPECT_FALSE(fs::is_symlink(dir_ / name));
    EXPECT_EQ(test::read_text(dir_ / name), name);
  }
  EXPECT_EQ(test::read_text(dir_ / "outside.txt"), "must not change");
  EXPECT_FALSE(fs::exists(dir_ / "missing.txt"));
  EXPECT_EQ(test::entry_names(dir_), (std::set<std::string>{"old.gif", "outside.txt", "link.gif", "dangling.gif"}));
}

TEST_P(WriteFileReplacingTest, NameOfAFolderFailsWithTheSystemsTextAndLeavesNothing) {
  fs::create_directories(dir_ / "taken.gif" / "inside");
  // The kernel's answer for "." and ".." has varied between EBUSY and others.
  const std::set<std::string> folder_errors{"Is a directory", "Device or resource busy", "Directory not empty"};
  for (const char* name : {".", "..", "taken.gif"}) {
    SCOPED_TRACE(name);
    EXPECT_THAT(folder_errors, testing::Contains(error_text(save(name, "body"))));
  }
  EXPECT_EQ(error_text(save("taken.gif", "body")), "Is a directory");
  EXPECT_EQ(test::entry_names(dir_), std::set<std::string>{"taken.gif"});
  EXPECT_EQ(test::entry_names(dir_ / "taken.gif"), std::set<std::string>{"inside"});
}

// A write that fails halfway (here past the file-size limit, with SIGXFSZ ignored, so write
// answers EFBIG) leaves the file already under the name as it was, and no temporary file.
TEST_P(WriteFileReplacingTest, AWriteFailingHalfwayLeavesTheOldFileAndNoTemporary) {
  test::write_text(dir_ / "kept.gif", "the old body");
  const std::string body(64 * 1024, 'x');
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  const rlimit limited{body.size() / 2, previous.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto answer = save("kept.gif", body);
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(error_text(answer), "File too large");
  EXPECT_EQ(test::read_text(dir_ / "kept.gif"), "the old body");
  EXPECT_EQ(test::entry_names(dir_), std::set<std::string>{"kept.gif"});
}

TEST_P(WriteFileReplacingTest, ConcurrentSavesOfOneNameLeaveOneWholeBody) {
  constexpr int kCount = 8;
  std::vector<std::string> bodies;
  for (int i = 0; i < kCount; ++i) bodies.push_back(std::string(256 * 1024 + i, static_cast<char>('a' + i)));
  std::vector<std::string> answers(kCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCount; ++i) {
    threads.emplace_back([&, i] { answers[i] = error_text(save("same.gif", bodies[i])); });
  }
  for (auto& t : threads) t.join();
  EXPECT_THAT(answers, testing::Each("none"));
  EXPECT_THAT(bodies, testing::Contains(test::read_text(dir_ / "same.gif")));
  EXPECT_EQ(test::entry_names(dir_), std::set<std::string>{"same.gif"});
}

INSTANTIATE_TEST_SUITE_P(Stagings, WriteFileReplacingTest,
                         testing::Values(SaveStaging::kUnnamedFirst, SaveStaging::kNamedOnly),
                         [](const testing::TestParamInfo<SaveStaging>& info) {
                           return info.param == SaveStaging::kUnnamedFirst ? "Unnamed" : "NamedFallback";
                         });

}  // namespace
}  // namespace pictorium
