// The shell's window, page serving and command bridge, in the real host under Xvfb.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app_harness.h"

namespace pictorium::test {
namespace {

namespace fs = std::filesystem;

class ShellWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = App::launch();
    ASSERT_TRUE(app_->wait_for_page()) << app_->stderr_text();
  }
  std::unique_ptr<App> app_;
};

// The script body runs in the page as an async function, so it can await each fetch; it reports
// each file's status, Content-Type header and body length, plus whether the script and style paths
// taken from the document sit under /assets/ with the right extension.
TEST_F(ShellWindowTest, ServesTheFourPageFilesWithTheirMediaTypes) {
  const Json got = app_->eval(R"JS(
    const script = document.querySelector('script[type=module]').getAttribute('src');
    const style = document.querySelector('link[rel=stylesheet]').getAttribute('href');
    const ask = async (path, init) => {
      const r = await fetch(path, init);
      return { status: r.status, type: r.headers.get('content-type'), bytes: (await r.arrayBuffer()).byteLength };
    };
    return {
      script: script.startsWith('/assets/') && script.endsWith('.js'),
      style: style.startsWith('/assets/') && style.endsWith('.css'),
      index: await ask('/index.html'),
      js: await ask(script),
      css: await ask(style),
      data: await ask('/data/animatedEmojiData.json', { headers: { Accept: 'application/json' } }),
      rules: document.styleSheets.length > 0 ? document.styleSheets[0].cssRules.length : 0,
      rendered: document.getElementById('root').childElementCount,
      origin: location.origin,
    };
  )JS");
  // The page is served from the custom pictorium scheme, host localhost, not from a file or http
  // origin.
  EXPECT_EQ(got["origin"], "pictorium://localhost");
  EXPECT_TRUE(got["script"]) << got;
  EXPECT_TRUE(got["style"]) << got;
  // Each served file is paired with the exact Content-Type it must carry; the comparison is a
  // whole-string match, so a header with any parameter added would not equal these values.
  const std::pair<const char*, const char*> kinds[] = {
      {"index", "text/html"}, {"js", "text/javascript"}, {"css", "text/css"}, {"data", "application/json"}};
  for (const auto& [file, type] : kinds) {
    SCOPED_TRACE(file);
    EXPECT_EQ(got[file]["status"], 200);
    EXPECT_EQ(got[file]["type"], type);
    // A nonzero body length rules out a 200 answer with an empty body.
    EXPECT_GT(got[file]["bytes"].get<int>(), 0);
  }
  // Serving alone is not enough: a parsed rule count shows the style sheet was applied, and
  // children under #root show the module script ran.
  EXPECT_GT(got["rules"].get<int>(), 0) << "the style sheet applies";
  EXPECT_GT(got["rendered"].get<int>(), 0) << "the module script ran";
}

// The data file travels through the page build, the embedder's Brotli stream and the shell's
// serving before the page reads it; it must arrive as the checked-in bytes, Chinese text intact.
TEST_F(ShellWindowTest, ServesTheAnimatedEmojiDataFileAsCheckedIn) {
  // PICTORIUM_SOURCE_DIR is a compile-time path to the source tree, so the expected text is the
  // repository's own file rather than anything the build produced.
  const std::string source = read_text(fs::path(PICTORIUM_SOURCE_DIR) / "ui/data/animatedEmojiData.json");
  ASSERT_FALSE(source.empty());
  // A fatal TextDecoder makes the eval fail on any invalid UTF-8 instead of slipping in
  // replacement characters, and ignoreBOM keeps a leading BOM in the text so it too must match the
  // source.
  const Json got = app_->eval(R"JS(
    const r = await fetch('/data/animatedEmojiData.json', { headers: { Accept: 'application/json' } });
    const bytes = await r.arrayBuffer();
    return { status: r.status, text: new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes) };
  )JS");
  EXPECT_EQ(got["status"], 200);
  // A plain truth test keeps the whole data file out of the failure output, which EXPECT_EQ would
  // print.
  EXPECT_TRUE(got["text"] == source) << "the served file differs from ui/data/animatedEmojiData.json";
}

TEST_F(ShellWindowTest, AnswersPathsByTheirDecodedKey) {
  struct Case {
    const char* path;
    int status;
    const char* why;
  };
  // The four 200 cases show the lookup key is the decoded, dot-resolved path without query or
  // fragment; the 404 cases show the key is matched exactly, by letter case and by trailing slash.
  // No path here may hold a single quote, since each is pasted inside a quoted literal.
  const Case cases[] = {
      {"/no-such-file.js", 404, "a path the table does not hold"},
      {"/INDEX.HTML", 404, "keys match in their exact letter case"},
      {"/index.html/", 404, "a trailing slash names another key"},
      {"/%69ndex.html", 200, "percent escapes are decoded before the lookup"},
      {"/assets/../index.html", 200, "dot segments are resolved before the request"},
      {"/index.html?v=1#top", 200, "query and fragment are not part of the key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string script = std::string("return (await fetch('") + c.path + "')).status;";
    EXPECT_EQ(app_->eval(script), c.status) << c.path;
  }
}

TEST_F(ShellWindowTest, RejectsCommandsNobodyHandles) {
  // outcome turns each invoke into a resolved or rejected record, so one rejecting call cannot
  // abort the script and all four results come back together.
  const Json got = app_->eval(R"JS(
    const outcome = async (name, args) => {
      try { return { resolved: await window.__PICTORIUM_IPC__.invoke(name, args) }; }
      catch (error) { return { rejected: error instanceof Error ? error.message : String(error) }; }
    };
    return {
      unknown: await outcome('no_such_command', {}),
      spaced: await outcome(' open_external_url', { url: '' }),
      plugin: await outcome('plugin:clipboard-manager|read_image', {}),
      noBar: await outcome('plugin:store', {}),
    };
  )JS");
  // An unknown name is echoed verbatim, so the leading space in the next case shows up as two
  // spaces after "Command"; names starting with "plugin:" are refused by the ACL instead, with or
  // without a "|" before a command part.
  EXPECT_EQ(got["unknown"]["rejected"], "Command no_such_command not found");
  EXPECT_EQ(got["spaced"]["rejected"], "Command  open_external_url not found");
  EXPECT_EQ(got["plugin"]["rejected"], "Command plugin:clipboard-manager|read_image not allowed by ACL");
  EXPECT_EQ(got["noBar"]["rejected"], "Command plugin:store not allowed by ACL");
}

TEST_F(ShellWindowTest, TheBridgeCannotBeReplacedOrReachedFromTheMainWorld) {
  // Both the overwrite and the delete sit in try blocks because either may throw or fail silently
  // depending on strict mode; what counts is only whether the same object is still there
  // afterwards.
  const Json got = app_->eval(R"JS(
    const before = window.__PICTORIUM_IPC__;
    try { window.__PICTORIUM_IPC__ = { invoke: () => 'hijacked' }; } catch {}
    try { delete window.__PICTORIUM_IPC__; } catch {}
    return {
      same: window.__PICTORIUM_IPC__ === before,
      handlerVisible: typeof window.webkit?.messageHandlers?.pictorium !== 'undefined',
    };
  )JS");
  EXPECT_TRUE(got["same"]);
  EXPECT_FALSE(got["handlerVisible"]) << "the native handler lives in an isolated world only";
}

TEST_F(ShellWindowTest, ChildFramesCannotCall) {
  // A same-origin child and a sandboxed (opaque-origin) child each look for every way in.
  const Json got = app_->eval(R"JS(
    const probe = `
      const found = {
        ipc: typeof window.__PICTORIUM_IPC__,
        handler: typeof window.webkit?.messageHandlers?.pictorium,
      };
      try { found.parentIpc = typeof parent.__PICTORIUM_IPC__; } catch (e) { found.parentIpc = 'blocked'; }
      parent.postMessage(JSON.stringify(found), '*');`;
    const run = (sandbox) => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      if (sandbox) frame.setAttribute('sandbox', 'allow-scripts');
      frame.srcdoc = '<script>' + probe + '<' + '/script>';
      const onMessage = (event) => {
        if (event.source !== frame.contentWindow) return;
        removeEventListener('message', onMessage);
        frame.remove();
        resolve(JSON.parse(event.data));
      };
      addEventListener('message', onMessage);
      document.body.appendChild(frame);
    });
    return { sameOrigin: await run(false), otherOrigin: await run(true) };
  )JS");
  // Neither child sees the bridge or the native handler; only the sandboxed child is required to
  // be blocked from reading its parent, because the same-origin child may read it and must then
  // still find nothing there.
  for (const char* frame : {"sameOrigin", "otherOrigin"}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(got[frame]["ipc"], "undefined");
    EXPECT_EQ(got[frame]["handler"], "undefined");
  }
  EXPECT_EQ(got["otherOrigin"]["parentIpc"], "blocked");
}

TEST_F(ShellWindowTest, NeverNavigatesAwayFromItsOrigin) {
  // A navigation to a loopback port is started; the next eval still running in this document with
  // the old address shows it was refused. The zero timeout gives a pending navigation a turn
  // before the address is read.
  app_->eval("location.href = 'http://127.0.0.1:9/elsewhere'; return null;");
  // A refused navigation leaves the page in place: the same document still answers afterwards.
  const Json got = app_->eval(R"JS(
    await new Promise((done) => setTimeout(done, 0));
    return { href: location.href, opened: window.open('http://127.0.0.1:9/') === null };
  )JS");
  EXPECT_EQ(got["href"], "pictorium://localhost/index.html");
  // window.open answers null when no window is created.
  EXPECT_TRUE(got["opened"]) << "no new window";
}

TEST_F(ShellWindowTest, OpensTheMainWindowAsConfigured) {
  // A zero id would mean no X window was found, and the X commands below need a real one.
  const unsigned long id = app_->window_id();
  ASSERT_NE(id, 0u);
  const std::string info = app_->x_command("xwininfo -id " + std::to_string(id));
  EXPECT_NE(info.find("Width: 1120"), std::string::npos) << info;
  EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
  // xprop draws the icon as text art; grep drops blank lines and lines with the shading character
  // so the failure message stays short.
  const std::string hints = app_->x_command("xprop -id " + std::to_string(id) + " WM_NORMAL_HINTS WM_NAME _NET_WM_ICON | grep -v '^\\s*$\\|░'");
  // A 420-wide minimum with no maximum means the window can be resized but not below that width.
  EXPECT_NE(hints.find("minimum size: 420 by "), std::string::npos) << hints;
  EXPECT_EQ(hints.find("maximum size"), std::string::npos) << hints;
  EXPECT_TRUE(std::regex_search(hints, std::regex(R"(WM_NAME\(\w+\) = "Pictorium")"))) << hints;
  EXPECT_NE(hints.find("Icon (32 x 32)"), std::string::npos) << hints;

  // The sizes are the page's; the menu bar comes on top (window_appearance_test measures both).
  const Json page = app_->eval("return { w: innerWidth, h: innerHeight, title: document.title };");
  // The viewport width equals the window width of 1120, so the menu bar adds height only.
  EXPECT_EQ(page["w"], 1120);
  EXPECT_EQ(page["h"], 760);
  EXPECT_EQ(page["title"], "Pictorium");
}

// The window paints on the CPU, so the host process never loads a GL driver: not for GTK's
// renderer, not for GDK's display, and not for WebKit to find a render node for the web process.
TEST_F(ShellWindowTest, TheHostProcessLoadsNoGLDriver) {
  // /proc/<pid>/maps lists every file mapped into the host; a line naming a Mesa DRI driver,
  // libLLVM or libgallium means a GL driver was loaded. The text after the last space is the
  // mapped path.
  std::ifstream maps("/proc/" + std::to_string(app_->pid()) + "/maps");
  ASSERT_TRUE(maps) << "the host's memory map";
  std::vector<std::string> drivers;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("_dri.so") != std::string::npos || line.find("libLLVM") != std::string::npos ||
        line.find("libgallium") != std::string::npos) {
      drivers.push_back(line.substr(line.rfind(' ') + 1));
    }
  }
  EXPECT_TRUE(drivers.empty()) << testing::PrintToString(drivers);
}

TEST_F(ShellWindowTest, ScreenshotShowsThePage) {
  const fs::path shot = app_->home() / "shot.png";
  ASSERT_TRUE(app_->screenshot(shot));
  // The page's background colour is the first of body and html whose computed background is not
  // transparent, white if neither has one, as three 0-255 numbers to compare with histogram rows.
  const Json colour = app_->eval(R"JS(
    const parse = (c) => c.match(/\d+/g).slice(0, 3).map(Number);
    for (const el of [document.body, document.documentElement]) {
      const c = getComputedStyle(el).backgroundColor;
      if (c && c !== 'transparent' && !c.startsWith('rgba(0, 0, 0, 0')) return parse(c);
    }
    return [255, 255, 255];
  )JS");
  // The page's own background shows around its panels below the menu bar, which a blank or
  // unpainted window never does.
  const std::string histogram =
      app_->x_command("convert " + shot.string() + " -crop 1120x600+0+120 +repage -format %c histogram:info:-");
  long share = 0;
  const std::regex row(R"(^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+))");
  std::istringstream lines(histogram);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row) &&
        Json{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])} == colour) {
      share = std::stol(m[1]);
    }
  }
  // 1120 * 600 / 200 is 3360 pixels, 0.5% of the cropped area.
  EXPECT_GT(share, 1120 * 600 / 200) << "the page background covers under 0.5% of the window: " << colour;
  // %k is the count of distinct colours; 1 would mean the whole picture is one flat colour.
  const std::string colours = app_->x_command("convert " + shot.string() + " -format %k info:-");
  EXPECT_GT(std::stoi(colours), 1) << "not a blank picture";
}

TEST(ShellQuit, CtrlQEndsTheProcessWithStatusZeroAndNoChildLeft) {
  auto app = App::launch();
  ASSERT_TRUE(app->wait_for_page()) << app->stderr_text();
  app->key("ctrl+q");
  // Exit status zero alone is not enough: child processes left behind after the host ends also
  // fail the test.
  EXPECT_EQ(app->wait_exit(), 0) << app->stderr_text();
  EXPECT_TRUE(app->wait_no_children_left());
}

TEST(ShellQuit, ClosingTheWindowEndsTheProcessWithStatusZero) {
  auto app = App::launch();
  ASSERT_TRUE(app->wait_for_page()) << app->stderr_text();
  app->key("ctrl+w");  // File > Close Window
  EXPECT_EQ(app->wait_exit(), 0) << app->stderr_text();
  EXPECT_TRUE(app->wait_no_children_left());
}

TEST(ShellArguments, CommandLineArgumentsChangeNothing) {
  // Each argument is one a GTK application or a browser could act on: help, version, service mode,
  // an unknown flag, a file URL and another page of the app's own origin. The window must still
  // show index.html at its configured width and title.
  auto app = App::launch({.args = {"--help", "--version", "--gapplication-service", "-x", "file:///etc/passwd",
                                   "pictorium://localhost/elsewhere.html"}});
  ASSERT_TRUE(app->wait_for_page()) << app->stderr_text();
  const Json page = app->eval("return { href: location.href, w: innerWidth, title: document.title };");
  EXPECT_EQ(page["href"], "pictorium://localhost/index.html");
  EXPECT_EQ(page["w"], 1120);
  EXPECT_EQ(page["title"], "Pictorium");
  EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace pictorium::test
