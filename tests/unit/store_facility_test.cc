#include "shell/store_facility.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/async.h"
#include "test_files.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using pictorium::test::make_temp_dir;
using pictorium::test::read_text;

// Sends one call to the facility and waits for its answer, which arrives from a worker thread.
class Caller {
 public:
  explicit Caller(Facility& facility) : facility_(facility) {}

  Answer call(const std::string& command, Json args) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Answer> answer;
    std::thread::id answered_on;
    auto state = std::make_shared<detail::ResponderState>("plugin:store|" + command, [&](Answer a) {
      std::lock_guard lock(mutex);
      answer = std::move(a);
      answered_on = std::this_thread::get_id();
      done.notify_one();
    });
    facility_.handle(command, CommandCall{.name = "plugin:store|" + command,
                                          .args = std::move(args),
                                          .responder = Responder(std::move(state)),
                                          .window_label = "main",
                                          .origin = "pictorium://localhost"});
    std::unique_lock lock(mutex);
    EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return answer.has_value(); }));
    EXPECT_NE(answered_on, std::this_thread::get_id()) << "store commands run on the worker pool";
    return answer.value_or(Answer{});
  }

 private:
  Facility& facility_;
};

class StoreFacilityTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("store-facility-test-");
    // The test's thread is the main thread, as it is for the shell.
    ASSERT_TRUE(on_main_thread());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(StoreFacilityTest, AnswersFromTheWorkerPoolAndWritesEveryStoreAtExit) {
  auto facility = make_store_facility();
  EXPECT_EQ(facility->name(), "store");
  ASSERT_EQ(facility->initialise(AppInfo{"com.corvane.pictorium", "Pictorium", dir_ / "data"}), std::nullopt);
  Caller caller(*facility);

  const Answer loaded = caller.call("load", {{"path", "pictorium-store.json"}});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(caller.call("load", {{"path", "pictorium-store.json"}}).value, loaded.value);
  EXPECT_TRUE(caller.call("set", {{"rid", loaded.value}, {"key", "emojiSize"}, {"value", 40}}).ok);
  EXPECT_EQ(caller.call("get", {{"rid", loaded.value}, {"key", "emojiSize"}}).value, Json::array({40, true}));

  const Answer escaped = caller.call("load", {{"path", "../elsewhere.json"}});
  EXPECT_FALSE(escaped.ok);
  EXPECT_EQ(escaped.error, "store path `../elsewhere.json` is not a file inside the application data folder");

  EXPECT_FALSE(fs::exists(dir_ / "data" / "pictorium-store.json"));
  facility->on_exit();
  EXPECT_EQ(read_text(dir_ / "data" / "pictorium-store.json"), "{\n  \"emojiSize\": 40\n}");
}

// Two processes on one data folder would each write back their own copy; the lock lets only the
// first keep the stores (here, two facilities of one process stand for two processes: the lock
// is per open file, as between processes).
TEST_F(StoreFacilityTest, OnlyTheFirstToStartOnADataFolderKeepsItsStores) {
  const AppInfo app{"com.corvane.pictorium", "Pictorium", dir_ / "data"};
  auto first = make_store_facility();
  ASSERT_EQ(first->initialise(app), std::nullopt);
  auto later = make_store_facility();
  ASSERT_EQ(later->initialise(app), std::nullopt) << "the later one still starts";
  auto elsewhere = make_store_facility();
  ASSERT_EQ(elsewhere->initialise(AppInfo{"com.corvane.pictorium", "Pictorium", dir_ / "other"}), std::nullopt);

  EXPECT_TRUE(Caller(*first).call("load", {{"path", "pictorium-store.json"}}).ok);
  const Answer refused = Caller(*later).call("load", {{"path", "pictorium-store.json"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "another process of the application holds the stores of its data folder");
  EXPECT_EQ(Caller(*later).call("get_store", {{"path", "pictorium-store.json"}}).value, Json(nullptr));
  EXPECT_TRUE(Caller(*elsewhere).call("load", {{"path", "pictorium-store.json"}}).ok) << "another folder's own lock";

  first.reset();  // its process ended: the system releases the lock
  auto next = make_store_facility();
  ASSERT_EQ(next->initialise(app), std::nullopt);
  EXPECT_TRUE(Caller(*next).call("load", {{"path", "pictorium-store.json"}}).ok);
}

// The page sends a write (a set, then a save) without waiting for the one before: the file must
// end with the last value, as the window shows it.
TEST_F(StoreFacilityTest, CommandsOfOneStoreRunInTheOrderTheyCame) {
  constexpr int kWrites = 200;
  auto facility = make_store_facility();
  ASSERT_EQ(facility->initialise(AppInfo{"com.corvane.pictorium", "Pictorium", dir_ / "data"}), std::nullopt);
  Caller caller(*facility);
  const Json rid = caller.call("load", {{"path", "pictorium-store.json"}}).value;
  const Json other = caller.call("load", {{"path", "other.json"}}).value;

  std::mutex mutex;
  std::condition_variable changed;
  int answered = 0;
  std::vector<std::string> errors;
  const auto send = [&](const std::string& command, Json args) {
    auto state = std::make_shared<detail::ResponderState>("plugin:store|" + command, [&](Answer answer) {
      std::lock_guard lock(mutex);
      ++answered;
      if (!answer.ok) errors.push_back(answer.error);
      changed.notify_all();
    });
    facility->handle(command, CommandCall{.name = "plugin:store|" + command,
                                          .args = std::move(args),
                                          .responder = Responder(std::move(state))});
  };
  for (int value = 1; value <= kWrites; ++value) {
    send("set", {{"rid", rid}, {"key", "emojiSize"}, {"value", value}});
    send("save", {{"rid", rid}});
    send("set", {{"rid", other}, {"key", "n"}, {"value", value}});  // another store's, in parallel
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return answered == 3 * kWrites; }));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(read_text(dir_ / "data" / "pictorium-store.json"), "{\n  \"emojiSize\": 200\n}");
}

}  // namespace
}  // namespace shell
