#include "http_client.h"

#include <curl/curl.h>
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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
// up front keeps the first handles from doing it lazily on several threads at once.
void init_libcurl_once() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

// One GET in flight. Made on the caller's thread, then owned by the network thread.
struct Transfer {
  std::unique_ptr<CURL, EasyDeleter> curl;
  std::unique_ptr<CURLU, UrlDeleter> url;
  std::unique_ptr<curl_slist, SlistDeleter> resolve;
  char error_buffer[CURL_ERROR_SIZE] = "";
  std::size_t max_body_bytes = 0;
  bool status_checked = false;
  bool bad_status = false;
  bool too_large = false;
  long status = 0;
  std::string body;
  HttpDone done;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// Sees the final response only: libcurl does not pass on the bodies of redirects it follows.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->status_checked) {
    t->status_checked = true;
    curl_easy_getinfo(t->curl.get(), CURLINFO_RESPONSE_CODE, &t->status);
    if (!is_success(t->status)) {
      t->bad_status = true;
      return n == 0 ? 1 : 0;  // any count but n stops the transfer
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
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

std::optional<std::string> url_part(CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, 0) != CURLUE_OK) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

// The URL handle takes the parsed URL's serialisation without its fragment, whole: libcurl keeps a
// URL given that way byte for byte, while parts set one by one would lose an empty query ("/a.gif?"
// requested as "/a.gif") and have their percent escapes lower-cased ("%2F" as "%2f"). The parts
// libcurl read are then checked against the parsed ones, so the address tested by the allow-list
// is the address requested.
std::unique_ptr<CURLU, UrlDeleter> to_curl_url(const WhatwgUrl& url, std::string& error) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) {
    error = curl_url_strerror(CURLUE_OUT_OF_MEMORY);
    return handle;
  }
  WhatwgUrl target = url;
  target.fragment.reset();
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, target.href().c_str(), CURLU_PATH_AS_IS);
      rc != CURLUE_OK) {
    error = curl_url_strerror(rc);
    handle.reset();
    return handle;
  }
  CURLU* h = handle.get();
  const bool as_parsed =
      url_part(h, CURLUPART_SCHEME) == url.scheme && url_part(h, CURLUPART_HOST) == url.host &&
      url_part(h, CURLUPART_PORT) == (url.port ? std::optional(std::to_string(*url.port)) : std::nullopt) &&
      url_part(h, CURLUPART_USER).value_or("") == url.username &&
      url_part(h, CURLUPART_PASSWORD).value_or("") == url.password && url_part(h, CURLUPART_PATH) == url.pathname() &&
      url_part(h, CURLUPART_QUERY) == url.query;
  if (!as_parsed) {
    error = curl_url_strerror(CURLUE_MALFORMED_INPUT);
    handle.reset();
  }
  return handle;
}

// Sets up the transfer's handle; answers libcurl's text when it cannot.
std::string prepare(Transfer& t, const WhatwgUrl& url, const HttpClientSettings& settings) {
  t.curl.reset(curl_easy_init());
  if (!t.curl) return curl_easy_strerror(CURLE_FAILED_INIT);
  std::string error;
  t.url = to_curl_url(url, error);
  if (!t.url) return error;
  for (const auto& entry : settings.resolve_overrides) {
    curl_slist* grown = curl_slist_append(t.resolve.get(), entry.c_str());
    if (grown) {
      (void)t.resolve.release();
      t.resolve.reset(grown);
    }
  }
  CURL* c = t.curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, t.url.get());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // libcurl's own defaults allow more protocols for the first request and redirects than we do.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // not the main thread
  // The multi handle would otherwise pool connections and cache name lookups across transfers;
  // every call gets a connection of its own, closed when it ends.
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings.low_speed_seconds);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error_buffer);
  if (t.resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, t.resolve.get());
  if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
  return {};
}

// What a transfer that libcurl has ended with `rc` answers.
HttpResponse response_of(Transfer& t, CURLcode rc) {
  HttpResponse response;
  if (t.too_large) {
    response.outcome = HttpResponse::Outcome::kTooLarge;
    return response;
  }
  if (t.bad_status) {
    response.outcome = HttpResponse::Outcome::kBadStatus;
    response.status = t.status;
    return response;
  }
  if (rc != CURLE_OK) {
    response.error = t.error_buffer[0] ? t.error_buffer : curl_easy_strerror(rc);
    return response;
  }
  curl_easy_getinfo(t.curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
  if (!is_success(response.status)) {
    response.outcome = HttpResponse::Outcome::kBadStatus;
    return response;
  }
  response.outcome = HttpResponse::Outcome::kBody;
  response.body = std::move(t.body);
  return response;
}

// Answers the transfer's caller once its handles are released (its connection with them).
void answer(std::unique_ptr<Transfer> transfer, HttpResponse response) noexcept {
  HttpDone done = std::move(transfer->done);
  transfer.reset();
  try {
    done(std::move(response));
  } catch (const std::exception& error) {
    // The caller's answer is lost with its callback; the thread serves the other transfers on.
    std::fprintf(stderr, "a download's answer failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "a download's answer failed\n");
  }
}

// The one thread that drives every transfer: it sleeps in curl_multi_poll until a socket is
// ready, one of libcurl's timers (a time-out) is due, or a new transfer arrives.
class NetworkThread {
 public:
  // Started at first use. Like the worker pool it lives until the process ends, which happens
  // from inside the main loop while transfers may still run. Null, with `error` set, when it
  // cannot start; a later call tries again.
  static NetworkThread* instance(std::string& error) {
    static std::mutex mutex;
    static NetworkThread* started = nullptr;
    std::lock_guard lock(mutex);
    if (started) return started;
    init_libcurl_once();
    CURLM* multi = curl_multi_init();
    if (!multi) {
      error = curl_multi_strerror(CURLM_OUT_OF_MEMORY);
      return nullptr;
    }
    auto thread = std::unique_ptr<NetworkThread>(new NetworkThread(multi));
    try {
      std::thread([self = thread.get()] { self->run(); }).detach();
    } catch (const std::system_error& failure) {
      curl_multi_cleanup(multi);
      error = failure.what();
      return nullptr;
    }
    started = thread.release();
    return started;
  }

  // Any thread.
  void start(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      arriving_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  explicit NetworkThread(CURLM* multi) : multi_(multi) {}

  void run() {
    pthread_setname_np(pthread_self(), "http-client");
    for (;;) {
      take_arrivals();
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      finish_done_transfers();
      // Woken early by a socket, a due timer of libcurl's or curl_multi_wakeup.
      curl_multi_poll(multi_, nullptr, 0, kLongestSleepMs, nullptr);
    }
  }

  void take_arrivals() {
    std::vector<std::unique_ptr<Transfer>> arrived;
    {
      std::lock_guard lock(mutex_);
      arrived.swap(arriving_);
    }
    for (auto& transfer : arrived) {
      CURL* easy = transfer->curl.get();
      if (const CURLMcode rc = curl_multi_add_handle(multi_, easy); rc != CURLM_OK) {
        HttpResponse refused;
        refused.error = curl_multi_strerror(rc);
        answer(std::move(transfer), std::move(refused));
        continue;
      }
      running_.emplace(easy, std::move(transfer));
    }
  }

  void finish_done_transfers() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode rc = message->data.result;
      const auto found = running_.find(easy);
      if (found == running_.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      running_.erase(found);
      HttpResponse response = response_of(*transfer, rc);
      curl_multi_remove_handle(multi_, easy);
      answer(std::move(transfer), std::move(response));
    }
  }

  static constexpr int kLongestSleepMs = 60'000;

  CURLM* const multi_;
  std::mutex mutex_;  // guards arriving_
  std::vector<std::unique_ptr<Transfer>> arriving_;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;  // the network thread's own
};

}  // namespace

void http_get(const WhatwgUrl& url, std::size_t max_body_bytes, const HttpClientSettings& settings, HttpDone done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->max_body_bytes = max_body_bytes;
  transfer->done = std::move(done);
  std::string error;
  NetworkThread* network = nullptr;
  init_libcurl_once();
  error = prepare(*transfer, url, settings);
  if (error.empty()) network = NetworkThread::instance(error);
  if (!network) {
    HttpResponse failed;
    failed.error = std::move(error);
    answer(std::move(transfer), std::move(failed));
    return;
  }
  network->start(std::move(transfer));
}

}  // namespace pictorium
