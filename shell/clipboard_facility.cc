#include "shell/clipboard_facility.h"

#include <gtk/gtk.h>

#include "shell/async.h"

namespace shell {
namespace {

constexpr char kNoDisplay[] = "no display: the clipboard cannot be reached";

// Text handed to the page must be valid UTF-8 for the JSON answer; another application may put
// anything on the clipboard.
std::string valid_utf8(const char* text) {
  if (g_utf8_validate(text, -1, nullptr)) return text;
  g_autofree char* repaired = g_utf8_make_valid(text, -1);
  return repaired;
}

void on_text_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  g_autoptr(GError) error = nullptr;
  g_autofree char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
  if (text != nullptr) {
    responder->resolve(valid_utf8(text));
  } else {
    responder->reject(error != nullptr ? error->message : "the clipboard holds no text");
  }
}

class ClipboardFacility final : public Facility {
 public:
  std::string name() const override { return "clipboard-manager"; }

  // Main thread. The read is asynchronous: another application may be slow to hand its text over,
  // and the main loop must keep running meanwhile (it also answers other clients' reads of ours).
  void handle(const std::string& command, CommandCall call) override {
    if (command != "write_text" && command != "read_text") {
      call.responder.reject("clipboard command `" + command + "` is not supported");
      return;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
      call.responder.reject(kNoDisplay);
      return;
    }
    GdkClipboard* clipboard = gdk_display_get_clipboard(display);
    if (command == "write_text") {
      auto text = take_string_arg(call, "text");
      if (auto* error = std::get_if<ArgError>(&text)) {
        call.responder.reject(error->text);
        return;
      }
      gdk_clipboard_set_text(clipboard, std::get<std::string>(text).c_str());
      call.responder.resolve(nullptr);
      return;
    }
    gdk_clipboard_read_text_async(clipboard, nullptr, on_text_read, new Responder(std::move(call.responder)));
  }
};

}  // namespace

std::unique_ptr<Facility> make_clipboard_facility() { return std::make_unique<ClipboardFacility>(); }

}  // namespace shell
