// The HTTP client behind the download command: one libcurl transfer per call, TLS through the
// system's OpenSSL and trust store, proxies from the environment, nothing shared between calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "whatwg_url.h"

namespace pictorium {

struct HttpClientSettings {
  // A stalled server must not hold a task forever: give up when connecting (TLS included) takes
  // longer than this, or when fewer than one byte a second arrives for low_speed_seconds.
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
    kClientError,  // resolution, connection, TLS, redirect or read failure: see error
  };
  Outcome outcome = Outcome::kClientError;
  long status = 0;
  std::string body;
  std::string error;  // libcurl's text, for kClientError
};

// One GET of exactly `url` (the parsed URL's parts become libcurl's URL handle), following at most
// 10 redirects to http or https. No content coding is asked for, so the body is the bytes as sent.
HttpResponse http_get(const WhatwgUrl& url, std::size_t max_body_bytes,
                      const HttpClientSettings& settings);

}  // namespace pictorium
