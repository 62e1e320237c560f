#include "shell/clipboard_facility.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string_view>

#include "shell/async.h"

namespace shell {
namespace {

constexpr char kNoDisplay[] = "no display: the clipboard cannot be reached";
// GTK offers a text in every text format of the display; on X11 that includes STRING, TEXT and
// COMPOUND_TEXT, which cannot hold a NUL (GTK 4.8 cuts them there), so such a text is refused
// rather than copied cut short in some of them.
constexpr char kNulInText[] = "the text holds a NUL character, which not every text format of the clipboard can hold";
constexpr char kUtf8Text[] = "text/plain;charset=utf-8";

// Text handed to the page must be valid UTF-8 for the JSON answer; another application may put
// anything on the clipboard. NULs are kept: they are valid UTF-8, though GLib's checks stop there.
std::string valid_utf8(const char* text, gsize length) {
  std::string valid;
  valid.reserve(length);
  for (gsize start = 0; start <= length;) {
    const gsize end = std::string_view(text + start, length - start).find('\0');
    const gsize piece = end == std::string_view::npos ? length - start : end;
    if (g_utf8_validate_len(text + start, piece, nullptr)) {
      valid.append(text + start, piece);
    } else {
      g_autofree char* repaired = g_utf8_make_valid(text + start, static_cast<gssize>(piece));
      valid.append(repaired);
    }
    start += piece;
    if (start == length) break;
    valid.push_back('\0');
    ++start;
  }
  return valid;
}

void on_text_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  g_autoptr(GError) error = nullptr;
  g_autofree char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
  if (text != nullptr) {
    responder->resolve(valid_utf8(text, std::strlen(text)));
  } else {
    responder->reject(error != nullptr ? error->message : "the clipboard holds no text");
  }
}

void on_utf8_collected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  g_autoptr(GError) error = nullptr;
  if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) < 0) {
    responder->reject(error->message);
    return;
  }
  g_autoptr(GBytes) bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(source));
  gsize length = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  responder->resolve(valid_utf8(text != nullptr ? text : "", length));
}

void on_utf8_stream(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GInputStream) stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, &error);
  if (stream == nullptr) {
    responder->reject(error->message);
    return;
  }
  g_autoptr(GOutputStream) collected = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(collected, stream,
                               static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                     G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, on_utf8_collected, responder.release());
}

// The whole text: GTK's own text read ends at the first NUL, so UTF-8 text is read as its bytes;
// a clipboard offering only other text formats is read through GTK's conversion.
void read_text(GdkClipboard* clipboard, Responder responder) {
  if (gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), kUtf8Text)) {
    static const char* kTypes[] = {kUtf8Text, nullptr};
    gdk_clipboard_read_async(clipboard, kTypes, G_PRIORITY_DEFAULT, nullptr, on_utf8_stream,
                             new Responder(std::move(responder)));
    return;
  }
  gdk_clipboard_read_text_async(clipboard, nullptr, on_text_read, new Responder(std::move(responder)));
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
      const std::string& whole = std::get<std::string>(text);
      if (whole.find('\0') != std::string::npos) {
        call.responder.reject(kNulInText);
        return;
      }
      gdk_clipboard_set_text(clipboard, whole.c_str());
      call.responder.resolve(nullptr);
      return;
    }
    read_text(clipboard, std::move(call.responder));
  }
};

}  // namespace

std::unique_ptr<Facility> make_clipboard_facility() { return std::make_unique<ClipboardFacility>(); }

}  // namespace shell
