// The host's two commands through the real bridge: the page calls window.__PICTORIUM_IPC__ in the
// test build of the host, with a fake system opener first on PATH.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "open_external_url.h"
#include "support/app_harness.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using testing::App;
using testing::Json;

// Records its argument list, waits for $RELEASE when set, exits with $STATUS.
constexpr const char* kFakeOpener = R"(#!/bin/sh
node -e 'require("fs").writeFileSync(process.env.ARGS_LOG, JSON.stringify(process.argv.slice(1)))' -- "$@"
if [ -n "$RELEASE" ]; then
  while [ ! -e "$RELEASE" ]; do sleep 0.05; done
fi
exit "${STATUS:-0}"
)";

// Calls the command and answers {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
std::string call(std::string_view name, const Json& args) {
  return "try { return {ok: true, value: await window.__PICTORIUM_IPC__.invoke(" + Json(name).dump() + ", " +
         args.dump() + ")}; } catch (e) { return {ok: false, error: String(e && e.message !== undefined ? e.message : e)}; }";
}

class DispatchThroughBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(testing::make_temp_dir("pictorium-dispatch"));
    fs::create_directories(*dir_ / "bin");
    std::ofstream(*dir_ / "bin" / kSystemOpener) << kFakeOpener;
    fs::permissions(*dir_ / "bin" / kSystemOpener, fs::perms::owner_all);
    testing::LaunchOptions options;
    options.env["PATH"] = (*dir_ / "bin").string() + ":/usr/bin:/bin";
    options.env["ARGS_LOG"] = (*dir_ / "args.json").string();
    options.env["RELEASE"] = (*dir_ / "release").string();
    app_ = App::launch(options).release();
    ASSERT_TRUE(app_->wait_for_page());
  }
  static void TearDownTestSuite() {
    if (app_) {
      EXPECT_EQ(app_->quit(), 0);
    }
    delete app_;
    fs::remove_all(*dir_);
    delete dir_;
  }
  static inline App* app_ = nullptr;
  static inline fs::path* dir_ = nullptr;
};

TEST_F(DispatchThroughBridgeTest, NamesThatAreNotExactlyTheHostsAreNotFound) {
  for (const char* name : {"Download_https_file", "download_https_file ", " open_external_url",
                           "OPEN_EXTERNAL_URL", "open_external_url\n", "open"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(app_->eval(call(name, {{"url", "https://x.invalid/"}, {"filename", "x.gif"}})),
              (Json{{"ok", false}, {"error", std::string("Command ") + name + " not found"}}));
  }
}

TEST_F(DispatchThroughBridgeTest, ArgumentErrorsAndRefusalsReachThePage) {
  struct Case {
    const char* name;
    Json args;
    Json want;
    const char* why;
  } cases[] = {
      {"open_external_url", Json::object(),
       {{"ok", false}, {"error", "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"}},
       "missing url"},
      {"open_external_url", {{"url", ""}}, {{"ok", false}, {"error", "invalid_url"}}, "empty url refused by the command"},
      {"open_external_url", {{"url", "HTTP://x"}}, {{"ok", false}, {"error", "invalid_url"}}, "capitals"},
      {"download_https_file", {{"url", nullptr}},
       {{"ok", false}, {"error", "invalid args `url` for command `download_https_file`: invalid type: null, expected a string"}},
       "url null"},
      {"download_https_file", {{"url", "https://fonts.gstatic.com/x.gif"}},
       {{"ok", false}, {"error", "invalid args `filename` for command `download_https_file`: command download_https_file missing required key filename"}},
       "missing filename"},
      {"download_https_file", {{"url", "https://evil.example/x.gif"}, {"filename", "x.gif"}, {"label", "extra"}},
       {{"ok", false}, {"error", "unsupported_url"}}, "host not allowed; extra key ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(app_->eval(call(c.name, c.args)), c.want);
  }
  EXPECT_FALSE(fs::exists(*dir_ / "args.json")) << "no opener may start for a refused address";
}

TEST_F(DispatchThroughBridgeTest, OpenerResolvesWithNullAndTheWindowKeepsPaintingWhileItRuns) {
  fs::remove(*dir_ / "release");
  // Start the call, then count animation frames while the opener waits for its release file.
  app_->eval(
      "window.__openResult = undefined; window.__frames = 0;"
      "const tick = () => { window.__frames++; requestAnimationFrame(tick); }; requestAnimationFrame(tick);"
      "window.__PICTORIUM_IPC__.invoke('open_external_url', {url: \"https://x.invalid/a b;'q'\"})"
      "  .then(v => { window.__openResult = {ok: true, value: v}; }, e => { window.__openResult = {ok: false, error: String(e)}; });"
      "return null;");
  EXPECT_TRUE(app_->wait_for("return window.__frames >= 30 && window.__openResult === undefined"));
  std::ofstream(*dir_ / "release").put('x');
  EXPECT_TRUE(app_->wait_for("return window.__openResult !== undefined"));
  EXPECT_EQ(app_->eval("return window.__openResult"), (Json{{"ok", true}, {"value", nullptr}}));
  std::ifstream log(*dir_ / "args.json");
  EXPECT_EQ(Json::parse(log), Json::array({"https://x.invalid/a b;'q'"}));
}

}  // namespace
}  // namespace pictorium
