#include "shell/store_facility.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>

#include "serial_queue.h"
#include "shell/async.h"
#include "store_commands.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// The lock file of a data folder's stores, beside them.
constexpr char kLockName[] = ".store.lock";

class StoreFacility final : public Facility {
 public:
  ~StoreFacility() override {
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  std::string name() const override { return "store"; }

  std::optional<std::string> initialise(const AppInfo& app) override {
    commands_ = std::make_shared<StoreCommands>(app.data_dir);
    if (!app.data_dir.empty()) lock(app.data_dir);
    return std::nullopt;
  }

  // Main thread; the command itself runs on the worker pool, which StoreCommands is safe for. The
  // commands of one open store run one after another in the order they came: the page's writes
  // of a key (a set, then a save) would otherwise reach the file in any order, and an older value
  // could overwrite a newer one. Other commands run in parallel.
  void handle(const std::string& command, CommandCall call) override {
    const std::uint32_t rid = commands_ ? commands_->open_store_id(call.args).value_or(0) : 0;
    const bool refused = command == "load" && held_elsewhere_;
    auto task = [commands = commands_, command, refused, args = std::move(call.args),
                 responder = std::move(call.responder)] {
      if (!commands) {
        responder.reject("the store facility was not initialised");
        return;
      }
      if (refused) {
        responder.reject("another process of the application holds the stores of its data folder");
        return;
      }
      auto outcome = commands->run(command, args);
      if (auto* error = std::get_if<StoreError>(&outcome)) {
        responder.reject(std::move(error->text));
      } else {
        responder.resolve(std::get<Json>(std::move(outcome)));
      }
    };
    if (rid != 0) {
      queues_[rid].push(std::move(task));
    } else {
      spawn(std::move(task));
    }
  }

  // Main thread, as the application quits: the page is not told, so this is the last write.
  void on_exit() override {
    if (!commands_) return;
    for (const std::string& error : commands_->save_all()) std::fprintf(stderr, "%s\n", error.c_str());
  }

 private:
  // One process at a time keeps the stores of a data folder: each save writes its whole copy, so a
  // second process would overwrite the first one's changes with what it read earlier. Launches
  // hand over to the running process on the session bus; where there is none, a later process
  // finds the lock taken, refuses to load, and its page keeps its values in local storage. The
  // lock is an flock on a file beside the stores, which the system releases however the process
  // ends. When none can be had (a folder that cannot be written, no locks on its file system),
  // nothing stands in the way, as before.
  void lock(const fs::path& data_dir) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    lock_fd_ = ::open((data_dir / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) return;
    int locked;
    while ((locked = ::flock(lock_fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      held_elsewhere_ = errno == EWOULDBLOCK;
      ::close(lock_fd_);
      lock_fd_ = -1;
    }
  }

  int lock_fd_ = -1;             // held open, and so locked, for as long as the facility lives
  bool held_elsewhere_ = false;  // another process holds the lock: "load" is refused
  // Shared with the tasks in flight, which may outlive a facility released at exit.
  std::shared_ptr<StoreCommands> commands_;
  // One queue per open store; stores are never closed. Main thread only.
  std::map<std::uint32_t, SerialQueue> queues_;
};

}  // namespace

std::unique_ptr<Facility> make_store_facility() { return std::make_unique<StoreFacility>(); }

}  // namespace shell
