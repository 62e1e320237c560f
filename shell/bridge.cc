// The page's command bridge. The native handler lives in an isolated script world that only a
// relay injected into the top frame can reach; a second script gives the top frame's own world
// window.__PICTORIUM_IPC__.invoke. Child frames, other origins and the page's own world cannot
// reach the handler directly.
#include <exception>

#include "app_private.h"
#include "page_json.h"
#include "shell/async.h"

namespace shell {
namespace {

constexpr char kHandlerName[] = "pictorium";
constexpr char kBridgeWorld[] = "pictorium-bridge";

// Runs in the isolated world of the top frame, called with the app's origin and the handler's
// name (relay_script). The two worlds share the DOM and nothing else: requests and answers cross
// as strings in the detail of events on the document.
constexpr char kRelayScript[] = R"JS(((origin, handlerName) => {
  if (window.top !== window || location.origin !== origin) return;
  const handler = window.webkit.messageHandlers[handlerName];
  const answer = (id, ok, payload) => document.dispatchEvent(
    new CustomEvent("__pictorium_ipc_answer", { detail: JSON.stringify({ id, ok, payload }) }));
  document.addEventListener("__pictorium_ipc_call", (event) => {
    const body = event.detail;
    if (typeof body !== "string") return;
    let id;
    try { id = JSON.parse(body).id; } catch { return; }
    // A resolved call comes back as the JSON text of its value, a rejected one as {error: text}:
    // the engine's own rejection carries its text only up to the first NUL. A lone surrogate
    // would end the text where the engine turns it into UTF-8: it goes as U+FFFD.
    handler.postMessage(body.toWellFormed()).then(
      (reply) => typeof reply === "string" ? answer(id, true, reply) : answer(id, false, String(reply.error)),
      (error) => answer(id, false, String(error && error.message !== undefined ? error.message : error)));
  });
}))JS";

std::string relay_script() {
  return std::string(kRelayScript) + "(" + Json(kOrigin).dump() + ", " + Json(kHandlerName).dump() + ");";
}

// Runs in the page's own world of the top frame, before any script of the page.
constexpr char kInvokeScript[] = R"JS((() => {
  if (window.top !== window) return;
  const parse = JSON.parse, stringify = JSON.stringify, Event = CustomEvent, doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const pending = new Map();
  let next = 1;
  doc.addEventListener("__pictorium_ipc_answer", (event) => {
    if (typeof event.detail !== "string") return;
    const { id, ok, payload } = parse(event.detail);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (!ok) { call.reject(new Error(payload)); return; }
    try { call.resolve(parse(payload)); } catch (error) { call.reject(error); }
  });
  const invoke = (command, args = {}) => new Promise((resolve, reject) => {
    const id = next++;
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    let body;
    try { body = stringify({ id, cmd: String(command), args: bytes ? null : args, bytes }); }
    catch (error) { reject(error); return; }
    pending.set(id, { resolve, reject });
    dispatch.call(doc, new Event("__pictorium_ipc_call", { detail: body }));
  });
  Object.defineProperty(window, "__PICTORIUM_IPC__", {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false });
})();)JS";

// Rejects the page's call with `text` whole. The engine's own error reply takes a C string, cut
// at the first NUL; this one travels as JSON, in which a NUL is escaped.
void reject(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  const std::string json = Json{{"error", text}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  g_autoptr(JSCValue) value = jsc_value_new_from_json(context, json.c_str());
  webkit_script_message_reply_return_value(reply, value);
}

// One page call waiting for its answer. Its WebKit objects are touched and released on the main
// thread only, wherever the last owner lets go.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    auto release = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread()) {
      release();
    } else {
      run_on_main(release);
    }
  }

  // Main thread only.
  void send(const Answer& answer) {
    if (answer.ok) {
      // Invalid UTF-8 in a string is replaced rather than thrown across the main loop.
      const std::string json = answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
      g_autoptr(JSCValue) value = jsc_value_new_string(context_, json.c_str());
      webkit_script_message_reply_return_value(reply_, value);
    } else {
      reject(reply_, context_, answer.error);
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

Responder make_responder(const std::string& name, std::shared_ptr<PendingReply> pending) {
  auto deliver = [pending = std::move(pending)](Answer answer) mutable {
    if (on_main_thread()) {
      pending->send(answer);
    } else {
      run_on_main([pending, answer = std::move(answer)] { pending->send(answer); });
    }
  };
  return Responder(std::make_shared<detail::ResponderState>(name, std::move(deliver)));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  Runtime* rt = runtime();
  const char* page_uri = window->view ? webkit_web_view_get_uri(window->view) : nullptr;
  JSCContext* context = jsc_value_get_context(message);
  if (!rt || !is_app_origin(page_uri)) {
    reject(reply, context, "the calling page is not the application's own");
    return TRUE;
  }
  std::string text;
  if (jsc_value_is_string(message)) {
    g_autofree char* chars = jsc_value_to_string(message);
    text = chars;
  }
  // Every text a script can hold is accepted: half of a surrogate pair becomes U+FFFD here, where
  // the call turns into UTF-8, rather than failing the whole call.
  Json body = parse_page_json(text);
  if (!body.is_object() || !body["cmd"].is_string()) {
    reject(reply, context, "malformed command call");
    return TRUE;
  }
  CommandCall call;
  call.name = body["cmd"].get<std::string>();
  call.bytes_payload = body["bytes"].is_boolean() && body["bytes"].get<bool>();
  call.args = std::move(body["args"]);
  call.window_label = window->label;
  call.origin = kOrigin;
  call.responder = make_responder(call.name, std::make_shared<PendingReply>(reply, context));
  route_call(*rt, std::move(call));
  return TRUE;
}

}  // namespace

void route_call(Runtime& rt, CommandCall call) {
  constexpr std::string_view kPluginPrefix = "plugin:";
  const Responder responder = call.responder;
  try {
    if (call.name.starts_with(kPluginPrefix)) {
      const std::string_view rest = std::string_view(call.name).substr(kPluginPrefix.size());
      const auto bar = rest.find('|');
      const std::string_view plugin = rest.substr(0, bar);
      const std::string_view command = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
      const bool local = call.origin == kOrigin;
      if (bar == std::string_view::npos ||
          !rt.context.permissions->allows(plugin, command, call.window_label, local, call.origin)) {
        responder.reject(command_not_allowed(call.name));
        return;
      }
      const auto facility = rt.facilities.find(plugin);
      if (facility == rt.facilities.end()) {
        responder.reject(command_not_found(call.name));
        return;
      }
      facility->second->handle(std::string(command), std::move(call));
      return;
    }
    const std::string name = call.name;
    if (!rt.handler(std::move(call))) responder.reject(command_not_found(name));
  } catch (const std::exception& error) {
    responder.reject(error.what());  // nothing throws into the main loop
  }
}

void install_bridge(Runtime&, Window& window, WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, kBridgeWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &window);
  g_autoptr(WebKitUserScript) relay =
      webkit_user_script_new_for_world(relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  g_autoptr(WebKitUserScript) invoke =
      webkit_user_script_new(kInvokeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_content_manager_add_script(manager, invoke);
}

}  // namespace shell
