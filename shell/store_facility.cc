#include "shell/store_facility.h"

#include <cstdio>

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

  // Main thread; the command itself runs on the worker pool, which StoreCommands is safe for.
  void handle(const std::string& command, CommandCall call) override {
    spawn([commands = commands_, command, args = std::move(call.args), responder = std::move(call.responder)] {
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
    });
  }

  // Main thread, as the application quits: the page is not told, so this is the last write.
  void on_exit() override {
    if (!commands_) return;
    for (const std::string& error : commands_->save_all()) std::fprintf(stderr, "%s\n", error.c_str());
  }

 private:
  // Shared with the tasks in flight, which may outlive a facility released at exit.
  std::shared_ptr<StoreCommands> commands_;
};

}  // namespace

std::unique_ptr<Facility> make_store_facility() { return std::make_unique<StoreFacility>(); }

}  // namespace shell
