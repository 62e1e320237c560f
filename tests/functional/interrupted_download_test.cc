// What a download leaves when the host dies in the middle of saving it: the real host, a loopback
// HTTPS server, and a file-size limit that kills the host (SIGXFSZ) halfway through the write.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "download_host_allowlist.h"
#include "support/app_harness.h"
#include "support/loopback_https_server.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using test::App;
using test::Json;

TEST(InterruptedDownload, HostKilledWhileSavingLeavesNothingInDownloads) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  const std::string host(DOWNLOAD_HOST_ALLOWLIST[1]);
  loopback::LoopbackHttpsServer server({host});
  constexpr unsigned long kLimit = 4 * 1024 * 1024;
  test::LaunchOptions options;
  test::use_loopback_downloads(options, server.client_settings());
  options.file_size_limit = kLimit;
  auto app = App::launch(options);
  ASSERT_TRUE(app->wait_for_page());
  const fs::path downloads = app->home() / "Downloads";

  // A body within the limit is saved: the limit alone ends nothing.
  EXPECT_EQ(app->invoke("download_https_file", {{"url", server.url(host, "/bytes/1000?seed=2")}, {"filename", "small.gif"}}),
            (Json{{"ok", true}, {"value", (downloads / "small.gif").string()}}));

  // A body twice the limit: the write passes the limit halfway and the host dies there.
  EXPECT_TRUE(app->try_eval("window.__PICTORIUM_IPC__.invoke('download_https_file', {url: " +
                            Json(server.url(host, "/bytes/" + std::to_string(2 * kLimit) + "?seed=8")).dump() +
                            ", filename: 'killed.gif'}); return null;")
                  .ok);
  const int status = app->wait_exit(std::chrono::seconds(60));
  EXPECT_EQ(status, 128 + SIGXFSZ) << app->stderr_text();
  EXPECT_EQ(test::entry_names(downloads), std::set<std::string>{"small.gif"});
}

}  // namespace
}  // namespace pictorium
