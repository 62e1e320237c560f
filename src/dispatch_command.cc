#include "dispatch_command.h"

#include <string_view>
#include <utility>
#include <variant>

#include "download_https_file.h"
#include "open_external_url.h"
#include "shell/async.h"

namespace pictorium {
namespace {

constexpr std::string_view kDownloadHttpsFile = "download_https_file";
constexpr std::string_view kOpenExternalUrl = "open_external_url";

// A worker task, so the main thread only hands the call over. The task reads the arguments, `url`
// first (a bad `url` answers its own error; `filename` is then never read), starts the download
// and ends: no worker waits for the network. The call is answered exactly once, by
// download_https_file's `done`, on whichever thread the download ends (see there).
void run_download(const shell::CommandCall& call, const HttpClientSettings& settings) {
  const auto url = shell::take_string_arg(call, "url");
  if (const auto* error = std::get_if<shell::ArgError>(&url)) return call.responder.reject(error->text);
  const auto filename = shell::take_string_arg(call, "filename");
  if (const auto* error = std::get_if<shell::ArgError>(&filename)) {
    return call.responder.reject(error->text);
  }
  download_https_file(
      std::get<std::string>(url), std::get<std::string>(filename),
      [responder = call.responder](Result<std::string> result) {
        if (auto* path = std::get_if<std::string>(&result)) return responder.resolve(std::move(*path));
        responder.reject(std::move(std::get<CommandError>(result).text));
      },
      settings);
}

// The opener is waited for off the main thread, so the window keeps painting meanwhile; the
// responder may answer from any thread.
void run_open(const shell::CommandCall& call) {
  const auto url = shell::take_string_arg(call, "url");
  if (const auto* error = std::get_if<shell::ArgError>(&url)) return call.responder.reject(error->text);
  open_external_url(std::get<std::string>(url), [responder = call.responder](OpenOutcome outcome) {
    if (outcome) {
      responder.reject(std::move(*outcome));
    } else {
      responder.resolve(nullptr);
    }
  });
}

bool dispatch(shell::CommandCall call, const HttpClientSettings& settings) {
  // Exact bytes: no trimming, case folding, prefixes or aliases.
  if (call.name == kDownloadHttpsFile) {
    shell::spawn([call = std::move(call), settings] { run_download(call, settings); });
    return true;
  }
  if (call.name == kOpenExternalUrl) {
    run_open(call);
    return true;
  }
  return false;
}

}  // namespace

bool dispatch_command(shell::CommandCall call) { return dispatch(std::move(call), HttpClientSettings{}); }

shell::CommandHandler make_command_dispatcher(HttpClientSettings settings) {
  return [settings = std::move(settings)](shell::CommandCall call) { return dispatch(std::move(call), settings); };
}

}  // namespace pictorium
