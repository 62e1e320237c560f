// The optimizer page end to end in the real window: paste and optimise from the real X clipboard
// with real pointer clicks, the new history item in the preference file at once, a history card's
// copy on the X clipboard, and a second run that lists the item again.
//
// The optimizer service lies outside the machine and its address is compiled into the page, so
// the page's own fetch answers for it, holding the reply until the test lets it go.
//
// PICTORIUM_TEST_SHOTS, when it names a folder, receives the window's screenshots (the empty page,
// a run waiting for its reply, the result with its history) for a person to look at.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/app_harness.h"
#include "support/loopback_https_server.h"
#include "support/pointer.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::App;
using test::Json;
using test::read_text;
using Clock = std::chrono::steady_clock;

const std::string kPasted = "\u3000 晚安，明天见  ";
const std::string kInput = "晚安，明天见";
const std::string kOutput = "晚安🌙，明天见👋";

// Calls of the optimizer service go to a stand-in that records the text and answers kOutput once
// window.__openReply() has been called; every other request goes out as before.
const std::string kFakeOptimizerService = R"JS(
  window.__optimizerTexts = [];
  window.__reply = new Promise((open) => { window.__openReply = open; });
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = new URL(String(input), location.href);
    if (!url.pathname.startsWith('/webhook/')) return realFetch(input, init);
    window.__optimizerTexts.push(url.searchParams.get('text'));
    await window.__reply;
    return new Response(JSON.stringify({ output: )JS" + Json(kOutput).dump() + R"JS( }),
                        { status: 200, headers: { 'Content-Type': 'application/json' } });
  };
  return null;
)JS";

const std::string kOptimizerTab = "document.querySelector('.feature-nav .optimizer-tab')";
const std::string kPasteButton = "document.querySelectorAll('.optimizer-actions .secondary-button')[0]";
const std::string kCardOutputButton = "document.querySelector('.optimizer-history-content[title=\"点击复制优化结果\"]')";

// The history cards as [time, input, output] triples.
constexpr std::string_view kCards =
    "return [...document.querySelectorAll('.optimizer-history-item')].map((card) =>"
    "  ['.optimizer-history-time', '.optimizer-history-input', '.optimizer-history-output']"
    "    .map((part) => card.querySelector(part)?.textContent));";

class OptimizerHistoryTest : public testing::Test {
 protected:
  void SetUp() override { home_ = test::make_temp_dir("pictorium-optimizer"); }
  void TearDown() override { fs::remove_all(home_); }

  std::unique_ptr<App> launch() {
    test::LaunchOptions options;
    options.home = home_;
    auto app = App::launch(options);
    EXPECT_TRUE(app->wait_for_page()) << app->stderr_text();
    return app;
  }

  fs::path store_file() const { return test::preference_file(home_); }

  // The stored `optimizerHistory`, or null while the file or the key is missing.
  Json stored_history() const { return test::stored_preference(home_, "optimizerHistory"); }

  Json wait_for_stored_history() const {
    Json saved;
    const auto deadline = Clock::now() + 20s;
    while ((saved = stored_history()).is_null() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return saved;
  }

  // Opens the Optimizer tab and answers its history cards once `count` of them show.
  static Json shown_history(App& app, std::size_t count) {
    EXPECT_TRUE(test::click(app, kOptimizerTab));
    EXPECT_TRUE(app.wait_for(
        "return document.querySelectorAll('.optimizer-history-item').length === " + std::to_string(count) + ";", 10s));
    return app.eval(kCards);
  }

  static void screenshot(App& app, const std::string& name) {
    const char* folder = std::getenv("PICTORIUM_TEST_SHOTS");
    const fs::path png = (folder && *folder ? fs::path(folder) : app.home()) / (name + ".png");
    EXPECT_TRUE(app.screenshot(png)) << png;
  }

  fs::path home_;
};

TEST_F(OptimizerHistoryTest, APastedRunIsSavedAtOnceCopiesFromItsCardAndShowsAfterARestart) {
  Json saved;
  {
    auto app = launch();
    ASSERT_EQ(app->eval(kFakeOptimizerService), Json(nullptr));
    ASSERT_TRUE(test::click(*app, kOptimizerTab));
    ASSERT_TRUE(app->wait_for("return document.querySelector('.optimizer-history-empty')?.textContent === '暂无优化记录';", 10s));
    screenshot(*app, "optimizer-empty");

    // Another application owns the clipboard; xclip serves it until the page's copy takes it over.
    app->x_command("sh -c 'printf %s " + Json(kPasted).dump() + " | xclip -i -selection clipboard >/dev/null 2>&1 &'");
    ASSERT_TRUE(app->wait_for("try { return (await window.__PICTORIUM_IPC__.invoke('plugin:clipboard-manager|read_text', {})) === " +
                                  Json(kPasted).dump() + "; } catch { return false; }",
                              10s));
    ASSERT_TRUE(test::click(*app, kPasteButton));

    // Busy until the reply comes: the trimmed text is in the field and was sent.
    EXPECT_TRUE(app->wait_for(
        "const field = document.querySelector('.optimizer-field textarea');"
        "const buttons = [...document.querySelectorAll('.optimizer-actions button')];"
        "return window.__optimizerTexts.length === 1 && field.value === " + Json(kInput).dump() + " &&"
        "  document.querySelector('.primary-button').textContent === '正在优化' &&"
        "  buttons.every((button) => button.disabled) && document.querySelectorAll('.optimizer-actions .spin').length === 2;",
        10s))
        << app->eval("return document.querySelector('.optimizer-page').outerHTML;").dump();
    EXPECT_EQ(app->eval("return window.__optimizerTexts;"), Json({kInput}));
    screenshot(*app, "optimizer-busy");
    EXPECT_TRUE(stored_history().is_null()) << "nothing is saved before the reply";

    app->eval("window.__openReply(); return null;");
    EXPECT_TRUE(app->wait_for("return document.querySelector('.optimizer-result-body')?.value === " +
                                  Json(kOutput).dump() + " && !document.querySelector('.optimizer-actions button:disabled');",
                              10s));
    const Json cards = app->eval(kCards);
    ASSERT_EQ(cards.size(), 1u) << cards;
    EXPECT_TRUE(std::regex_match(cards[0][0].get<std::string>(), std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2})"))) << cards;
    EXPECT_EQ(cards[0][1], Json(kInput));
    EXPECT_EQ(cards[0][2], Json(kOutput));

    // Saved at once, not after a delay: the file holds the item while the app still runs.
    saved = wait_for_stored_history();
    ASSERT_EQ(saved.size(), 1u) << read_text(store_file());
    EXPECT_EQ(saved[0]["input"], Json(kInput));
    EXPECT_EQ(saved[0]["output"], Json(kOutput));
    ASSERT_TRUE(saved[0]["createdAt"].is_number_integer()) << saved;
    EXPECT_EQ(saved[0]["id"].get<std::string>().rfind(std::to_string(saved[0]["createdAt"].get<long long>()) + "-", 0), 0u)
        << "the id starts with the creation time: " << saved;
    screenshot(*app, "optimizer-result");

    ASSERT_TRUE(test::click(*app, kCardOutputButton));
    EXPECT_TRUE(app->wait_for("return document.querySelector('.toast')?.textContent === '已复制优化结果';", 10s));
    EXPECT_EQ(app->x_command("timeout 10 xclip -o -selection clipboard"), kOutput) << "the copy reached the X clipboard";
    EXPECT_EQ(app->quit(), 0);
  }

  auto app = launch();
  const Json cards = shown_history(*app, 1);
  ASSERT_EQ(cards.size(), 1u) << cards;
  EXPECT_EQ(cards[0][1], Json(kInput));
  EXPECT_EQ(cards[0][2], Json(kOutput));
  // Only the history outlives the run: the field and the result start empty.
  EXPECT_EQ(app->eval("return [document.querySelector('.optimizer-field textarea').value, document.querySelector('.optimizer-result')];"),
            Json({"", nullptr}));
  EXPECT_EQ(stored_history(), saved) << "reading the history wrote nothing new";
  EXPECT_EQ(app->quit(), 0);
}

// The optimizer's address compiled into the page, split into its host and its path.
std::pair<std::string, std::string> optimizer_address() {
  const std::string url = Json::parse(read_text(PICTORIUM_SERVICES_JSON)).at("OPTIMIZER_SERVICE_URL");
  std::smatch parts;
  if (!std::regex_match(url, parts, std::regex(R"(https://([^/]+)(/.*))"))) return {};
  return {parts[1], parts[2]};
}

// A reply holding half of a surrogate pair (JSON lets a service send one) is kept, as U+FFFD,
// and so are the items after it. It used to make every later save of the history fail, so that
// after a restart they were all gone.
TEST_F(OptimizerHistoryTest, AReplyHoldingHalfASurrogatePairIsSavedAndSoIsEveryLaterItem) {
  const auto [host, path] = optimizer_address();
  ASSERT_FALSE(path.empty()) << "no optimizer address in " << PICTORIUM_SERVICES_JSON;
  loopback::LoopbackHttpsServer service({host});
  // The JSON text each run gets, and the output the history keeps for it.
  const std::pair<std::string, std::string> runs[] = {
      {R"({"output": "晚安🌙\ud800"})", "晚安🌙\uFFFD"},
      {R"({"output": "早安☀️"})", "早安☀️"},
      {R"({"output": "午安🍱"})", "午安🍱"},
      {R"({"output": "再见👋"})", "再见👋"},
  };
  {
    auto app = launch();
    ASSERT_TRUE(app->route_web_requests(service.proxy_url()));
    ASSERT_TRUE(test::click(*app, kOptimizerTab));
    ASSERT_TRUE(app->wait_for("return !!document.querySelector('.optimizer-history-empty');", 10s));
    for (std::size_t i = 0; i < std::size(runs); ++i) {
      SCOPED_TRACE(runs[i].first);
      service.serve(path, runs[i].first);
      app->eval(
          "const field = document.querySelector('.optimizer-field textarea');"
          "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, " +
          Json("第" + std::to_string(i + 1) + "次").dump() +
          ");"
          "field.dispatchEvent(new Event('input', { bubbles: true }));"
          "return null;");
      ASSERT_TRUE(test::click(*app, "document.querySelector('.optimizer-actions .primary-button')"));
      ASSERT_TRUE(app->wait_for(
          "return document.querySelectorAll('.optimizer-history-item').length === " + std::to_string(i + 1) +
              " && !document.querySelector('.optimizer-actions button:disabled');",
          20s))
          << app->eval("return document.querySelector('.optimizer-message')?.textContent ?? null;").dump();
      // Saved at once: wait for this item in the file.
      const auto deadline = Clock::now() + 20s;
      while (stored_history().size() != i + 1 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
      ASSERT_EQ(stored_history().size(), i + 1) << read_text(store_file());
    }
    EXPECT_EQ(app->eval("return document.querySelector('.optimizer-message')?.textContent ?? null;"), Json(nullptr))
        << "no run failed";
    EXPECT_EQ(app->quit(), 0);
  }

  auto app = launch();
  const Json cards = shown_history(*app, std::size(runs));
  ASSERT_EQ(cards.size(), 4u) << cards;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const Json& card = cards[std::size(runs) - 1 - i];  // newest first
    EXPECT_EQ(card[1], Json("第" + std::to_string(i + 1) + "次"));
    EXPECT_EQ(card[2], Json(runs[i].second));
  }
  EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace pictorium
