#include "shell/store_facility.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "serial_queue.h"
#include "shell/async.h"
#include "store_commands.h"

namespace shell {
namespace {

class StoreFacility final : public Facility {
 public:
  std::string name() const override { return "store"; }

  std::optional<std::string> initialise(const AppInfo& app) override {
    commands_ = std::make_shared<StoreCommands>(app.data_dir);
    return std::nullopt;
  }

  // Main thread; the command itself runs on the worker pool, which StoreCommands is safe for. The
  // commands of one open store run one after another in the order they came: the page's writes
  // of a key (a set, then a save) would otherwise reach the file in any order, and an older value
  // could overwrite a newer one. Other commands run in parallel.
  void handle(const std::string& command, CommandCall call) override {
    const std::uint32_t rid = commands_ ? commands_->open_store_id(call.args).value_or(0) : 0;
    auto task = [commands = commands_, command, args = std::move(call.args), responder = std::move(call.responder)] {
      if (!commands) {
        responder.reject("the store facility was not initialised");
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
  // Shared with the tasks in flight, which may outlive a facility released at exit.
  std::shared_ptr<StoreCommands> commands_;
  // One queue per open store; stores are never closed. Main thread only.
  std::map<std::uint32_t, SerialQueue> queues_;
};

}  // namespace

std::unique_ptr<Facility> make_store_facility() { return std::make_unique<StoreFacility>(); }

}  // namespace shell
