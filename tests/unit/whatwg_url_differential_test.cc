// Our URL parser against a real WHATWG implementation, Node's URL, over a generated corpus of
// hostile addresses. The host we accept is the host we fetch, so any disagreement on acceptance or
// host is a fault, with one named exception below.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "whatwg_url.h"

namespace pictorium {
namespace {

struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

constexpr int kCorpusSize = 60000;

std::string corpus_command(unsigned seed) {
  return "node " PICTORIUM_SOURCE_DIR "/tests/unit/whatwg_url_corpus.mjs " +
         std::to_string(kCorpusSize) + " " + std::to_string(seed);
}

// Everything of the serialization before the path: what decides where a request goes.
std::string authority_of(const WhatwgUrl& url) {
  WhatwgUrl copy = url;
  copy.path.clear();
  copy.query.reset();
  copy.fragment.reset();
  return copy.href();
}
std::string authority_of(const nlohmann::json& row) {
  const std::string href = row.at("href");
  const auto scheme_end = href.find("://");
  const auto path_start = href.find('/', scheme_end + 3);
  return href.substr(0, path_start);
}

// Node's parser keeps some "." segments after segments such as ".b" that the standard removes.
bool has_dot_segment(const std::string& input) {
  for (size_t i = 0; i + 1 < input.size(); ++i) {
    if ((input[i] == '/' || input[i] == '\\') && (input[i + 1] == '.' || input[i + 1] == '%')) return true;
  }
  return false;
}

TEST(WhatwgUrlDifferential, AgreesWithNodeOnAcceptanceHostAndAddress) {
  std::unique_ptr<FILE, PipeCloser> pipe(popen(corpus_command(20240611).c_str(), "r"));
  ASSERT_NE(pipe, nullptr);
  int rows = 0, accepted = 0, idn_hosts = 0, node_laxer = 0, disagreements = 0;
  auto check = [&](const std::string& text) {
    const auto row = nlohmann::json::parse(text);
    const std::string input = row.at("input");
    const auto ours = parse_whatwg_url(input);
    ++rows;
    const bool ok = row.at("ok");
    accepted += ok;
    std::string why;
    if (ok && !ours) {
      // Node's URL skips parts of UTS #46's Bidi rule and of its Punycode checks, so it accepts
      // some hosts whose ASCII form the standard's domain-to-ASCII refuses. Counted, not failed,
      // when our parser refuses Node's own answer for the same reason.
      const std::string node_host = row.at("host");
      if (node_host.find("xn--") != std::string::npos && !domain_to_ascii(node_host)) {
        ++node_laxer;
        return;
      }
      why = "node accepts, we reject";
    } else if (!ok && ours) {
      why = "node rejects, we accept";
    } else if (ok) {
      if (ours->host.value_or("") != row.at("host").get<std::string>()) {
        why = "hosts differ";
      } else if (ours->is_special() && authority_of(*ours) != authority_of(row)) {
        why = "scheme, userinfo or port differ";
      } else if (ours->is_special() && !has_dot_segment(input) && ours->href() != row.at("href")) {
        why = "addresses differ";
      }
      idn_hosts += row.at("host").get<std::string>().find("xn--") != std::string::npos;
    }
    if (!why.empty() && ++disagreements <= 40) {
      ADD_FAILURE() << why << ": " << nlohmann::json(input).dump() << "\n  node: " << row.dump()
                    << "\n  ours: " << (ours ? ours->href() : std::string("rejected"));
    }
  };
  std::string line;
  char chunk[65536];
  while (fgets(chunk, sizeof chunk, pipe.get())) {
    line += chunk;
    if (line.back() == '\n') {
      line.pop_back();
      check(line);
      line.clear();
    }
  }
  EXPECT_EQ(pclose(pipe.release()), 0) << "the corpus generator failed";
  EXPECT_EQ(rows, kCorpusSize);
  EXPECT_EQ(disagreements, 0);
  // A corpus that Node rejects almost entirely, or without internationalised hosts, proves little.
  EXPECT_GT(accepted, rows / 4);
  EXPECT_GT(idn_hosts, 500);
  std::printf("%d inputs, %d accepted by Node (%d with IDN hosts), %d disagreements, "
              "%d hosts Node accepts against UTS #46\n",
              rows, accepted, idn_hosts, disagreements, node_laxer);
}

}  // namespace
}  // namespace pictorium
