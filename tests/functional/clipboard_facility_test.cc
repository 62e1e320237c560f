// The clipboard facility behind the real bridge and permission checker, checked from outside the
// process with xclip on the app's own display.
#include <string>

#include <gtest/gtest.h>

#include "support/app_harness.h"

namespace pictorium {
namespace {

using test::App;
using test::Json;

class ClipboardFacilityTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = App::launch().release();
    ASSERT_TRUE(app_->wait_for_page());
  }
  static void TearDownTestSuite() {
    if (app_) {
      EXPECT_EQ(app_->quit(), 0);
    }
    delete app_;
  }
  // Another X client reading the clipboard: the app's main loop must answer it meanwhile.
  static std::string read_from_outside() { return app_->clipboard_text(); }

  static inline App* app_ = nullptr;
};

TEST_F(ClipboardFacilityTest, ReadingAnEmptyClipboardIsRejected) {
  const Json answer = app_->invoke("plugin:clipboard-manager|read_text", Json::object());
  EXPECT_EQ(answer.value("ok", true), false) << answer.dump();
}

TEST_F(ClipboardFacilityTest, WrittenTextReachesOtherApplicationsAndReadsBack) {
  const std::string text = "😀 已复制 emoji";
  const Json written = app_->invoke("plugin:clipboard-manager|write_text", {{"text", text}});
  ASSERT_EQ(written, Json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(read_from_outside(), text);
  EXPECT_EQ(app_->invoke("plugin:clipboard-manager|read_text", Json::object()),
            Json({{"ok", true}, {"value", text}}));
}

TEST_F(ClipboardFacilityTest, ReadsTextAnotherApplicationOwns) {
  // xclip keeps serving the selection in the background until someone else takes it.
  app_->x_command("sh -c 'printf %s \"from outside ✂\" | xclip -i -selection clipboard >/dev/null 2>&1 &'");
  EXPECT_TRUE(app_->wait_for(
      "try { return await window.__PICTORIUM_IPC__.invoke('plugin:clipboard-manager|read_text', {}) === "
      "'from outside ✂'; } catch { return false; }"));
}

// STRING, TEXT and COMPOUND_TEXT, which GTK offers for every text on X11, cannot hold a NUL: such a
// text is refused, not copied cut short, and the clipboard keeps what it held.
TEST_F(ClipboardFacilityTest, TextHoldingANulIsRefusedAndTheClipboardKeepsItsText) {
  using namespace std::string_literals;
  const std::string before = "before ✂";
  ASSERT_EQ(app_->invoke("plugin:clipboard-manager|write_text", {{"text", before}}), Json({{"ok", true}, {"value", nullptr}}));
  for (const std::string& text : {"a\0b"s, "\0"s, "ends with\0"s}) {
    SCOPED_TRACE(Json(text).dump());
    EXPECT_EQ(app_->invoke("plugin:clipboard-manager|write_text", {{"text", text}}),
              Json({{"ok", false},
                    {"error", "the text holds a NUL character, which not every text format of the clipboard can hold"}}));
  }
  EXPECT_EQ(read_from_outside(), before);
  EXPECT_EQ(app_->invoke("plugin:clipboard-manager|read_text", Json::object()), Json({{"ok", true}, {"value", before}}));
}

// Text another application owns is read whole, NULs included, in whichever text format it offers.
TEST_F(ClipboardFacilityTest, ReadsTheWholeTextAnotherApplicationOwnsInEachFormat) {
  using namespace std::string_literals;
  struct Case {
    const char* target;
    std::string bytes;  // as the other application serves them
    std::string want;   // as the page receives it
  } cases[] = {
      {"UTF8_STRING", "a\0b ✂\0"s, "a\0b ✂\0"s},
      {"text/plain;charset=utf-8", "\0x\0y"s, "\0x\0y"s},
      {"UTF8_STRING", "bad \xff\0byte"s, "bad \uFFFD\0byte"s},
  };
  const auto served = app_->home() / "served.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + Json(c.want).dump());
    test::write_text(served, c.bytes);
    // xclip keeps serving the selection in the background until someone else takes it.
    app_->x_command("sh -c 'xclip -i -selection clipboard -t \"" + std::string(c.target) + "\" < " + served.string() +
                    " >/dev/null 2>&1 &'");
    EXPECT_TRUE(app_->wait_for(
        "try { return await window.__PICTORIUM_IPC__.invoke('plugin:clipboard-manager|read_text', {}) === " +
        Json(c.want).dump() + "; } catch { return false; }"))
        << app_->invoke("plugin:clipboard-manager|read_text", Json::object()).dump();
  }
}

TEST_F(ClipboardFacilityTest, CommandsOutsideTheGrantAreRefusedThoughTheFacilityHasThem) {
  for (const char* command : {"read_image", "write_image", "write_html", "clear"}) {
    const std::string name = std::string("plugin:clipboard-manager|") + command;
    EXPECT_EQ(app_->invoke(name, {{"text", "x"}}),
              Json({{"ok", false}, {"error", "Command " + name + " not allowed by ACL"}}));
  }
  // Core commands pass the checker but have no facility here, so they are not found, where the
  // commands outside the grant are refused.
  const struct {
    const char* name;
    const char* error;
  } others[] = {
      {"plugin:window|title", "not found"},
      {"plugin:window|set_title", "not allowed by ACL"},
      {"plugin:window|close", "not allowed by ACL"},
      {"plugin:webview|webview_size", "not found"},
      {"plugin:webview|create_webview", "not allowed by ACL"},
      {"plugin:app|version", "not found"},
      {"plugin:app|app_hide", "not allowed by ACL"},
      {"plugin:camera|snap", "not allowed by ACL"},
  };
  for (const auto& other : others) {
    EXPECT_EQ(app_->invoke(other.name, Json::object()),
              Json({{"ok", false}, {"error", std::string("Command ") + other.name + " " + other.error}}));
  }
}

}  // namespace
}  // namespace pictorium
