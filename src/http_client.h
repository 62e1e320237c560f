// The HTTP client behind the download command: every transfer runs on one network thread that
// drives libcurl's multi interface, so a transfer waiting for the network holds no thread of its
// own. TLS through the system's OpenSSL and trust store, proxies from the environment; nothing
// (connections, name lookups, cookies) is shared between transfers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "whatwg_url.h"

namespace pictorium {

struct HttpClientSettings {
  // A stalled server must not keep a call unanswered forever: give up when connecting (TLS
  // included) takes longer than this, or when fewer than one byte a second arrives for
  // low_speed_seconds.
  long connect_timeout_seconds = 30;
  long low_speed_seconds = 60;
  // Test builds only, never set in production: "host:port:address" entries that replace name
  // resolution (CURLOPT_RESOLVE), and a CA bundle trusted instead of the system's.
  std::vector<std::string> resolve_overrides;
  std::string ca_file;
};

struct HttpResponse {
  enum class Outcome {
    kBody,         // final status 2xx, body complete and within the limit
    kBadStatus,    // final status outside 200..299; the body was not read
    kTooLarge,     // more than max_body_bytes arrived; reading stopped at the first byte over
    kClientError,  // resolution, connection, TLS, redirect, time-out or read failure: see error
  };
  Outcome outcome = Outcome::kClientError;
  long status = 0;
  std::string body;
  std::string error;  // libcurl's text, for kClientError
};

using HttpDone = std::function<void(HttpResponse)>;

// Starts one GET of exactly `url` (its path and query reach the server byte for byte), following
// at most 10 redirects to http or https, and returns at once. No content coding is asked for, so
// the body is the bytes as sent. `done` runs exactly once: on the network thread, or on the calling
// thread when the transfer cannot even be set up. It must not block: the network thread serves
// every transfer in flight, so slow work (the disk) goes elsewhere.
void http_get(const WhatwgUrl& url, std::size_t max_body_bytes, const HttpClientSettings& settings, HttpDone done);

}  // namespace pictorium
