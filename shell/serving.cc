// The page's files, served from the asset provider under the app's own scheme. Each request is
// answered afresh; nothing is cached here.
#include <cstring>

#include "app_private.h"

namespace shell {
namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
             std::string_view media_type) {
  auto* owned = new std::string(std::move(body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  const std::string type(media_type);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The content type alone does not reach the page's response headers; the header does.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  const auto key = asset_key(webkit_uri_scheme_request_get_uri(request));
  std::optional<std::string> file;
  if (key) file = rt.context.assets->get(*key);
  if (!file) {
    respond(request, 404, "Not Found", "Not Found", "text/plain");
    return;
  }
  respond(request, 200, "OK", std::move(*file), media_type_for(*key));
}

}  // namespace

std::optional<std::string> asset_key(const char* uri) {
  if (!uri) return std::nullopt;
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!parsed || g_strcmp0(g_uri_get_scheme(parsed), kScheme) != 0 || g_strcmp0(g_uri_get_host(parsed), kHost) != 0 ||
      g_uri_get_port(parsed) != -1) {
    return std::nullopt;
  }
  // Percent escapes decoded; a path that decodes to a NUL or to invalid escapes names no file.
  g_autofree char* decoded = g_uri_unescape_string(g_uri_get_path(parsed), nullptr);
  if (!decoded) return std::nullopt;
  std::string_view path(decoded);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return "/" + std::string(path);
}

bool is_app_origin(const char* uri) {
  if (!uri) return false;
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  return parsed && g_strcmp0(g_uri_get_scheme(parsed), kScheme) == 0 && g_strcmp0(g_uri_get_host(parsed), kHost) == 0 &&
         g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr;
}

std::string app_url(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(page);
}

void register_app_scheme(Runtime& rt, WebKitWebContext* context) {
  // Not registered as "local": that would refuse the page's crossorigin script and style sheet.
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, &rt, nullptr);
}

}  // namespace shell
