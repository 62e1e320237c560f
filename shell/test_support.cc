#include "shell/test_support.h"

#include "app_private.h"
#include "user_dirs.h"

namespace shell::test_support {
namespace {

struct Evaluation {
  std::function<void(bool, std::string)> done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::string message = error ? error->message : "evaluation failed";
    g_clear_error(&error);
    evaluation->done(false, message);
    return;
  }
  std::string json = "null";
  if (!jsc_value_is_undefined(value)) {
    g_autofree char* text = jsc_value_to_json(value, 0);
    if (text) json = text;
  }
  g_object_unref(value);
  evaluation->done(true, json);
}

}  // namespace

void evaluate(std::string body, std::function<void(bool ok, std::string result)> done) {
  Runtime* rt = runtime();
  Window* window = rt ? find_window(*rt, "main") : nullptr;
  if (!window || !window->view) {
    done(false, "no window");
    return;
  }
  webkit_web_view_call_async_javascript_function(window->view, body.c_str(), static_cast<gssize>(body.size()),
                                                 nullptr, nullptr, nullptr, nullptr, on_evaluated,
                                                 new Evaluation{std::move(done)});
}

void replace_account_home(std::optional<std::string> home) { detail::replace_account_home(std::move(home)); }

void quit() {
  Runtime* rt = runtime();
  if (!rt || !rt->app) return;
  g_action_group_activate_action(G_ACTION_GROUP(rt->app), "quit", nullptr);
}

}  // namespace shell::test_support
