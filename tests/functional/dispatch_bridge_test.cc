// The host's two commands through the real bridge: the page calls window.__PICTORIUM_IPC__ in the
// test build of the host, with a fake system opener first on PATH and downloads reaching a loopback
// HTTPS server (the allow-listed names resolved to 127.0.0.1, its test CA trusted).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_host_allowlist.h"
#include "open_external_url.h"
#include "support/app_harness.h"
#include "support/fake_opener.h"
#include "support/loopback_https_server.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using test::App;
using test::Json;

// The file's bytes against the served ones, reported by size and first difference rather than
// by printing hundreds of kilobytes.
testing::AssertionResult holds_bytes(const fs::path& path, const std::string& want) {
  if (!fs::exists(path)) return testing::AssertionFailure() << path << " does not exist";
  const std::string got = test::read_text(path);
  if (got == want) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure() << path << " holds " << got.size() << " bytes, " << want.size()
                                       << " were served; first difference at " << at;
}

class DispatchThroughBridgeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The host's HTTP client takes proxies from the environment it inherits; loopback only here.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    server_ = new loopback::LoopbackHttpsServer(
        std::vector<std::string>(DOWNLOAD_HOST_ALLOWLIST.begin(), DOWNLOAD_HOST_ALLOWLIST.end()));
    const auto settings = server_->client_settings();
    dir_ = new fs::path(test::make_temp_dir("pictorium-dispatch"));
    fs::create_directories(*dir_ / "bin");
    test::install_fake_opener(*dir_ / "bin");
    test::LaunchOptions options;
    options.env["PATH"] = (*dir_ / "bin").string() + ":/usr/bin:/bin";
    options.env["ARGS_LOG"] = (*dir_ / "args.json").string();
    options.env["RELEASE"] = (*dir_ / "release").string();
    test::use_loopback_downloads(options, settings);
    app_ = App::launch(options).release();
    ASSERT_TRUE(app_->wait_for_page());
  }
  static void TearDownTestSuite() {
    if (app_) {
      EXPECT_EQ(app_->quit(), 0);
    }
    delete app_;
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
  }

  static std::string url(std::string_view host, std::string_view path) { return server_->url(host, path); }
  static fs::path downloads() { return app_->home() / "Downloads"; }
  // Every entry of the Downloads folder: a file saved by a refused call, or a leftover temporary
  // file, shows up here.
  static std::set<std::string> downloads_entries() { return test::entry_names(downloads()); }

  static inline App* app_ = nullptr;
  static inline fs::path* dir_ = nullptr;
  static inline loopback::LoopbackHttpsServer* server_ = nullptr;
};

const std::string kFontsHost{DOWNLOAD_HOST_ALLOWLIST[0]};
const std::string kGifHost{DOWNLOAD_HOST_ALLOWLIST[1]};

TEST_F(DispatchThroughBridgeTest, NamesThatAreNotExactlyTheHostsAreNotFound) {
  for (const char* name : {"Download_https_file", "download_https_file ", " open_external_url",
                           "OPEN_EXTERNAL_URL", "open_external_url\n", "open"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(app_->invoke(name, {{"url", "https://x.invalid/"}, {"filename", "x.gif"}}),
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
    EXPECT_EQ(app_->invoke(c.name, c.args), c.want);
  }
  EXPECT_FALSE(fs::exists(*dir_ / "args.json")) << "no opener may start for a refused address";
}

// Rejections are texts of any bytes: a name or path the page sent comes back in them whole, NULs
// included, whichever part of the host refused it.
TEST_F(DispatchThroughBridgeTest, RefusalTextsReachThePageWholePastANul) {
  using namespace std::string_literals;
  const Json rid = app_->invoke("plugin:store|load", {{"path", "bridge-texts.json"}}).value("value", Json());
  ASSERT_TRUE(rid.is_number()) << rid.dump();
  struct Case {
    std::string name;
    Json args;
    Json want;
    const char* why;
  } cases[] = {
      {"open\0external_url"s, {{"url", "https://x.invalid/"}},
       {{"ok", false}, {"error", "Command open\0external_url not found"s}}, "a name the dispatcher does not know"},
      {"plugin:store\0x|load"s, {{"path", "a.json"}},
       {{"ok", false}, {"error", "Command plugin:store\0x|load not allowed by ACL"s}}, "a plug-in the grant does not name"},
      {"plugin:store|load", {{"path", "a\0b/../../../outside.json"s}},
       {{"ok", false},
        {"error", "store path `a\0b/../../../outside.json` is not a file inside the application data folder"s}},
       "a store path the facility refuses"},
      {"plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", "a\0b"s}}, {{"ok", true}, {"value", nullptr}},
       "a value holding a NUL is stored"},
      {"plugin:store|get", {{"rid", rid}, {"key", "k"}}, {{"ok", true}, {"value", Json::array({"a\0b"s, true})}},
       "and read back whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(app_->invoke(c.name, c.args), c.want);
  }
}

// Half of a surrogate pair is text a script can hold but UTF-8 cannot: the call goes through with
// U+FFFD in its place, whether the page's bridge sends it escaped (as JSON.stringify writes it) or
// a script hands the relay a call text that holds it raw.
TEST_F(DispatchThroughBridgeTest, TextHoldingHalfASurrogatePairGoesThroughWithAReplacementCharacter) {
  const Json rid = app_->invoke("plugin:store|load", {{"path", "bridge-surrogates.json"}}).value("value", Json());
  ASSERT_TRUE(rid.is_number()) << rid.dump();
  // `send` is an async function of (command, args) answering the call's value; `ipc` the page's.
  const std::string through_invoke = "const send = (command, args) => window.__PICTORIUM_IPC__.invoke(command, args);";
  const std::string through_raw_text =
      "let next = 1000;"
      "const send = (command, args) => new Promise((resolve, reject) => {"
      "  const id = next++;"
      "  const listener = (event) => {"
      "    const answer = JSON.parse(event.detail);"
      "    if (answer.id !== id) return;"
      "    document.removeEventListener('__pictorium_ipc_answer', listener);"
      "    answer.ok ? resolve(JSON.parse(answer.payload)) : reject(new Error(answer.payload));"
      "  };"
      "  document.addEventListener('__pictorium_ipc_answer', listener);"
      // The text as JSON.stringify writes it, then each escaped half turned back into a raw one.
      "  const text = JSON.stringify({id, cmd: command, args, bytes: false})"
      "    .replace(/\\\\u(d[89a-f][0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));"
      "  document.dispatchEvent(new CustomEvent('__pictorium_ipc_call', { detail: text }));"
      "});";
  for (const auto& [form, send] : {std::pair{"escaped", through_invoke}, std::pair{"raw", through_raw_text}}) {
    SCOPED_TRACE(form);
    const Json answers =
        app_->eval(send + "const rid = " + rid.dump() +
                   ";"
                   "await send('plugin:store|set', {rid, key: 'k\\udc00', value: ['a\\ud800', '\\ud83d\\ude00']});"
                   "const stored = await send('plugin:store|get', {rid, key: 'k\\ufffd'});"
                   "await send('plugin:clipboard-manager|write_text', {text: 'copy \\ud800!'});"
                   "return stored;");
    EXPECT_EQ(answers, Json::array({Json::array({"a\uFFFD", "😀"}), true}));
    EXPECT_EQ(app_->clipboard_text(), "copy \uFFFD!");
    app_->invoke("plugin:store|clear", {{"rid", rid}});
  }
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

TEST_F(DispatchThroughBridgeTest, DownloadResolvesWithTheSavedPathUnderHomeDownloads) {
  const std::string home = app_->home().string();
  auto want_entries = downloads_entries();
  want_entries.insert({"1f44d.gif", "1f469-200d-1f4bb.gif", ".._up_one.gif"});
  struct Case {
    std::string host;
    std::string path;
    const char* filename;
    std::string want_path;
    std::string want_bytes;
    const char* why;
  } cases[] = {
      {kFontsHost, "/bytes/300000?seed=3", "1f44d.gif", home + "/Downloads/1f44d.gif",
       loopback::served_pattern(300000, 3), "first allow-listed host, every byte value, with a length"},
      {kGifHost, "/chunked/70000?seed=4", "1f469-200d-1f4bb.gif", home + "/Downloads/1f469-200d-1f4bb.gif",
       loopback::served_pattern(70000, 4), "second allow-listed host, chunked body"},
      {kFontsHost, "/bytes/0", " ../up one.gif", home + "/Downloads/.._up_one.gif", "",
       "a name that would leave the folder is cleaned; an empty body is an empty file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(app_->invoke("download_https_file", {{"url", url(c.host, c.path)}, {"filename", c.filename}}),
              (Json{{"ok", true}, {"value", c.want_path}}));
    EXPECT_TRUE(holds_bytes(c.want_path, c.want_bytes));
  }
  EXPECT_EQ(downloads_entries(), want_entries) << "one file per call, no temporary file left";
  EXPECT_FALSE(fs::exists(app_->home() / "up one.gif"));
}

TEST_F(DispatchThroughBridgeTest, RefusedDownloadsRejectWithTheCommandsCodeAndSaveNothing) {
  const auto before = downloads_entries();
  struct Case {
    std::string url;
    const char* want;
    const char* why;
  } cases[] = {
      {url(kFontsHost, "/status/404"), "http_404", "the status code after \"http_\""},
      {url(kGifHost, "/status/500"), "http_500", "on the other host too"},
      // The server answers on these addresses with a trusted certificate: only the allow-list stops them.
      {url("127.0.0.1", "/bytes/5"), "unsupported_url", "the server's own address is not one of the two hosts"},
      {url("localhost", "/bytes/5"), "unsupported_url", "nor is localhost"},
      {"http://" + kFontsHost + ":" + std::to_string(server_->port()) + "/bytes/5", "unsupported_url",
       "an allow-listed host over http"},
      {"fonts.gstatic.com/x.gif", "invalid_url", "no scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(app_->invoke("download_https_file", {{"url", c.url}, {"filename", "refused.gif"}}),
              (Json{{"ok", false}, {"error", c.want}}));
  }
  EXPECT_EQ(downloads_entries(), before);
}

// Each download is a task of its own: one that hangs holds neither the others nor the window, and
// every call gets its own answer, whatever order they end in.
TEST_F(DispatchThroughBridgeTest, DownloadsStartedTogetherEachAnswerInTheirOwnTime) {
  const Json urls = {url(kFontsHost, "/stall"), url(kFontsHost, "/bytes/200000?seed=7"),
                     url(kGifHost, "/chunked/150000?seed=8")};
  app_->eval(
      "const urls = " + urls.dump() + ";"
      "window.__answers = [undefined, undefined, undefined];"
      "['stalled.gif', 'a.gif', 'b.gif'].forEach((filename, i) => {"
      "  window.__PICTORIUM_IPC__.invoke('download_https_file', {url: urls[i], filename})"
      "    .then(v => { window.__answers[i] = {ok: true, value: v}; },"
      "          e => { window.__answers[i] = {ok: false, error: String(e)}; });"
      "});"
      "return null;");
  // Started after the stalled one, the two others answer while it still waits for its bytes.
  EXPECT_TRUE(app_->wait_for("return window.__answers[1] !== undefined && window.__answers[2] !== undefined"));
  EXPECT_EQ(app_->eval("return window.__answers[0] === undefined"), true);
  EXPECT_EQ(app_->eval("return window.__answers.slice(1)"),
            Json::array({Json{{"ok", true}, {"value", (downloads() / "a.gif").string()}},
                         Json{{"ok", true}, {"value", (downloads() / "b.gif").string()}}}));
  EXPECT_TRUE(holds_bytes(downloads() / "a.gif", loopback::served_pattern(200000, 7)));
  EXPECT_TRUE(holds_bytes(downloads() / "b.gif", loopback::served_pattern(150000, 8)));

  // The stalled one ends with the client's own text once its time limit passes.
  EXPECT_TRUE(app_->wait_for("return window.__answers[0] !== undefined"));
  const Json stalled = app_->eval("return window.__answers[0]");
  EXPECT_EQ(stalled.value("ok", true), false);
  EXPECT_THAT(stalled.value("error", ""), testing::HasSubstr("too slow"));
  EXPECT_FALSE(fs::exists(downloads() / "stalled.gif"));
}

}  // namespace
}  // namespace pictorium
