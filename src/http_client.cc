#include "http_client.h"

#include <curl/curl.h>

#include <memory>

namespace pictorium {
namespace {

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init is thread-safe in the libcurl we build against (7.84 and later); doing it once
// up front keeps curl_easy_init from doing it lazily on several workers at once.
void init_libcurl_once() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

struct Transfer {
  CURL* curl = nullptr;
  std::size_t max_body_bytes = 0;
  bool status_checked = false;
  bool bad_status = false;
  bool too_large = false;
  long status = 0;
  std::string body;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// Sees the final response only: libcurl does not pass on the bodies of redirects it follows.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->status_checked) {
    t->status_checked = true;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
    if (!is_success(t->status)) {
      t->bad_status = true;
      return n == 0 ? 1 : 0;  // any count but n stops the transfer
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<std::size_t>(length) <= t->max_body_bytes) {
      t->body.reserve(static_cast<std::size_t>(length));
    }
  }
  if (n > t->max_body_bytes - t->body.size()) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// The URL handle is made from the parsed parts, never re-parsed from text, so the address tested
// by the allow-list is the address requested.
std::unique_ptr<CURLU, UrlDeleter> to_curl_url(const WhatwgUrl& url, std::string& error) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  auto set = [&](CURLUPart part, const std::string& value) {
    if (!error.empty()) return;
    if (CURLUcode rc = curl_url_set(handle.get(), part, value.c_str(), 0); rc != CURLUE_OK) {
      error = curl_url_strerror(rc);
    }
  };
  set(CURLUPART_SCHEME, url.scheme);
  if (!url.username.empty()) set(CURLUPART_USER, url.username);
  if (!url.password.empty()) set(CURLUPART_PASSWORD, url.password);
  set(CURLUPART_HOST, url.host.value_or(""));
  if (url.port) set(CURLUPART_PORT, std::to_string(*url.port));
  set(CURLUPART_PATH, url.pathname());
  if (url.query && !url.query->empty()) set(CURLUPART_QUERY, *url.query);
  if (!error.empty()) handle.reset();
  return handle;
}

}  // namespace

HttpResponse http_get(const WhatwgUrl& url, std::size_t max_body_bytes,
                      const HttpClientSettings& settings) {
  HttpResponse response;
  init_libcurl_once();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) {
    response.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return response;
  }
  auto curl_url = to_curl_url(url, response.error);
  if (!curl_url) return response;
  std::unique_ptr<curl_slist, SlistDeleter> resolve;
  for (const auto& entry : settings.resolve_overrides) {
    curl_slist* grown = curl_slist_append(resolve.get(), entry.c_str());
    if (grown) {
      (void)resolve.release();
      resolve.reset(grown);
    }
  }

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.max_body_bytes = max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, curl_url.get());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // libcurl's own defaults allow more protocols for the first request and redirects than we do.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings.low_speed_seconds);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
  if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());

  const CURLcode rc = curl_easy_perform(c);
  if (transfer.too_large) {
    response.outcome = HttpResponse::Outcome::kTooLarge;
    return response;
  }
  if (transfer.bad_status) {
    response.outcome = HttpResponse::Outcome::kBadStatus;
    response.status = transfer.status;
    return response;
  }
  if (rc != CURLE_OK) {
    response.error = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
    return response;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  if (!is_success(response.status)) {
    response.outcome = HttpResponse::Outcome::kBadStatus;
    return response;
  }
  response.outcome = HttpResponse::Outcome::kBody;
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace pictorium
