// download_https_file against a real HTTPS server on 127.0.0.1 (test CA made at start). The
// allow-listed host names reach the server through the HTTP client's test-only resolve override.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download_host_allowlist.h"
#include "download_https_file.h"
#include "support/loopback_https_server.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const std::string kHost{DOWNLOAD_HOST_ALLOWLIST[0]};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string answer_text(const Result<std::string>& result) {
  if (auto* path = std::get_if<std::string>(&result)) return "path " + *path;
  return "error " + std::get<CommandError>(result).text;
}
#define EXPECT_SAVED(result, path) EXPECT_EQ(answer_text(result), "path " + std::string(path))
#define EXPECT_ERROR(result, code) EXPECT_EQ(answer_text(result), "error " + std::string(code))

class DownloadHttpsFileTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The client takes proxies from the environment; these tests talk to loopback only.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY"}) {
      unsetenv(name);
    }
    server_ = new loopback::LoopbackHttpsServer(std::vector<std::string>(DOWNLOAD_HOST_ALLOWLIST.begin(),
                                                                  DOWNLOAD_HOST_ALLOWLIST.end()));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    char dir_template[] = "/tmp/pictorium-home-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    home_ = dir_template;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home_); }

  Result<std::string> download(std::string_view path, std::string_view filename) {
    return download_https_file(server_->url(kHost, path), filename, server_->client_settings());
  }
  fs::path downloads() const { return home_ / "Downloads"; }
  std::string saved_path(std::string_view name) const { return (downloads() / name).string(); }

  // Every entry of the Downloads folder; a leftover temporary file shows up here.
  std::set<std::string> downloads_entries() const {
    std::set<std::string> names;
    if (!fs::exists(downloads())) return names;
    for (const auto& entry : fs::directory_iterator(downloads())) names.insert(entry.path().filename());
    return names;
  }

  static inline loopback::LoopbackHttpsServer* server_ = nullptr;
  fs::path home_;
};

TEST_F(DownloadHttpsFileTest, SavesTheBodyInACreatedDownloadsFolderAndAnswersItsPath) {
  ASSERT_FALSE(fs::exists(downloads()));
  const auto result = download("/bytes/70000?seed=3", "emoji-1f600-dynamic.gif");
  EXPECT_SAVED(result, saved_path("emoji-1f600-dynamic.gif"));
  EXPECT_EQ(read_file(saved_path("emoji-1f600-dynamic.gif")), loopback::served_pattern(70000, 3));
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"emoji-1f600-dynamic.gif"});
}

TEST_F(DownloadHttpsFileTest, AddressInCapitalsIsFetched) {
  std::string url = server_->url(kHost, "/bytes/10?seed=1");
  for (char& c : url) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  url.replace(url.find("/BYTES/10?SEED=1"), 16, "/bytes/10?seed=1");
  EXPECT_SAVED(download_https_file(url, "a.gif", server_->client_settings()), saved_path("a.gif"));
}

TEST_F(DownloadHttpsFileTest, FinalStatusOutsideSuccessAnswersItsCodeAndWritesNothing) {
  for (int status : {404, 500, 304, 418, 299}) {
    SCOPED_TRACE(status);
    const auto result = download("/status/" + std::to_string(status), "x.gif");
    if (status == 299) {
      EXPECT_SAVED(result, saved_path("x.gif"));
      fs::remove(saved_path("x.gif"));
    } else {
      EXPECT_ERROR(result, "http_" + std::to_string(status));
    }
  }
  EXPECT_TRUE(downloads_entries().empty());
}

TEST_F(DownloadHttpsFileTest, NoContentWritesAnEmptyFile) {
  EXPECT_SAVED(download("/status/204", "empty.gif"), saved_path("empty.gif"));
  EXPECT_TRUE(fs::exists(saved_path("empty.gif")));
  EXPECT_EQ(fs::file_size(saved_path("empty.gif")), 0u);
}

TEST_F(DownloadHttpsFileTest, BodyOfExactlyTheLimitIsSaved) {
  EXPECT_SAVED(download("/bytes/8388608?seed=5", "big.gif"), saved_path("big.gif"));
  EXPECT_EQ(read_file(saved_path("big.gif")), loopback::served_pattern(8388608, 5));
}

TEST_F(DownloadHttpsFileTest, BodyOverTheLimitLeavesAnExistingFileUnchanged) {
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {
      {"/bytes/8388609", "one byte over, with a Content-Length"},
      {"/chunked/8388609", "one byte over, chunked without a length"},
      {"/endless", "a body that never ends: reading must stop at the limit"},
  };
  fs::create_directories(downloads());
  write_file(saved_path("keep.gif"), "the old file");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_ERROR(download(c.path, "keep.gif"), "response_too_large");
    EXPECT_EQ(read_file(saved_path("keep.gif")), "the old file");
  }
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"keep.gif"});
}

TEST_F(DownloadHttpsFileTest, FollowsTenRedirectsButNotEleven) {
  EXPECT_SAVED(download("/redirect/10", "r.gif"), saved_path("r.gif"));
  EXPECT_EQ(read_file(saved_path("r.gif")), "redirected");
  fs::remove(saved_path("r.gif"));

  const auto eleven = download("/redirect/11", "r.gif");
  ASSERT_TRUE(std::holds_alternative<CommandError>(eleven));
  EXPECT_THAT(std::get<CommandError>(eleven).text, HasSubstr("redirects"));
  EXPECT_TRUE(downloads_entries().empty());
}

TEST_F(DownloadHttpsFileTest, RedirectToAnotherSchemeIsAClientError) {
  for (const char* target : {"ftp://127.0.0.1/x.gif", "file:///etc/hostname", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(target);
    const auto result = download(std::string("/redirect-to?to=") + target, "r.gif");
    ASSERT_TRUE(std::holds_alternative<CommandError>(result));
    EXPECT_THAT(std::get<CommandError>(result).text, HasSubstr("Protocol"));
  }
  EXPECT_TRUE(downloads_entries().empty());
}

TEST_F(DownloadHttpsFileTest, StalledServerEndsWithTheClientsTimeOutText) {
  for (const char* path : {"/stall", "/silent"}) {
    SCOPED_TRACE(path);
    const auto result = download(path, "s.gif");
    ASSERT_TRUE(std::holds_alternative<CommandError>(result));
    EXPECT_THAT(std::get<CommandError>(result).text, HasSubstr("too slow"));
  }
  EXPECT_TRUE(downloads_entries().empty());
}

TEST_F(DownloadHttpsFileTest, UntrustedCertificateIsAClientError) {
  auto settings = server_->client_settings();
  settings.ca_file = "/etc/ssl/certs/ca-certificates.crt";  // the system's store lacks the test CA
  const auto result = download_https_file(server_->url(kHost, "/bytes/1"), "t.gif", settings);
  ASSERT_TRUE(std::holds_alternative<CommandError>(result));
  EXPECT_THAT(std::get<CommandError>(result).text, HasSubstr("certificate"));
}

TEST_F(DownloadHttpsFileTest, AsksForNoContentCodingAndSavesTheBytesAsSent) {
  EXPECT_SAVED(download("/headers", "h.json"), saved_path("h.json"));
  const auto headers = nlohmann::json::parse(read_file(saved_path("h.json")));
  EXPECT_EQ(headers.value("accept", ""), "*/*");
  EXPECT_FALSE(headers.contains("accept-encoding")) << headers.dump();

  EXPECT_SAVED(download("/gzip", "g.gif"), saved_path("g.gif"));
  const std::string saved = read_file(saved_path("g.gif"));
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved.substr(0, 2), "\x1f\x8b") << "the gzip body must be saved undecoded";
}

TEST_F(DownloadHttpsFileTest, HomeUnsetAnswersDownloadsDirUnavailable) {
  unsetenv("HOME");
  EXPECT_ERROR(download("/bytes/10", "x.gif"), "downloads_dir_unavailable");
}

TEST_F(DownloadHttpsFileTest, EmptyHomeSavesIntoDownloadsUnderTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(home_);
  setenv("HOME", "", 1);
  const auto result = download("/bytes/10?seed=2", "rel.gif");
  fs::current_path(before);
  EXPECT_SAVED(result, "Downloads/rel.gif");
  EXPECT_EQ(read_file(home_ / "Downloads/rel.gif"), loopback::served_pattern(10, 2));
}

TEST_F(DownloadHttpsFileTest, CleansTheFileNameBeforeWriting) {
  struct Case {
    const char* requested;
    const char* saved;
    const char* why;
  } cases[] = {
      {"  a b.gif \t", "a_b.gif", "outer blanks trimmed, inner blank replaced"},
      {"../escape.gif", ".._escape.gif", "a path never climbs out of Downloads"},
      {"", "emoji.gif", "empty name falls back"},
      {"表情.gif", "__.gif", "each non-ASCII character becomes one _"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_SAVED(download("/bytes/4", c.requested), saved_path(c.saved));
    EXPECT_TRUE(fs::is_regular_file(saved_path(c.saved)));
  }
  EXPECT_FALSE(fs::exists(home_ / "escape.gif"));
}

TEST_F(DownloadHttpsFileTest, NameOfAFolderFailsWithTheSystemsTextAndLeavesNoTemporaryFile) {
  fs::create_directories(downloads() / "taken.gif");
  for (const char* name : {".", "..", "taken.gif"}) {
    SCOPED_TRACE(name);
    const auto result = download("/bytes/4", name);
    ASSERT_TRUE(std::holds_alternative<CommandError>(result));
    const std::string text = std::get<CommandError>(result).text;
    EXPECT_THAT((std::set<std::string>{"Is a directory", "Device or resource busy", "Directory not empty"}),
                testing::Contains(text));
  }
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"taken.gif"});
}

TEST_F(DownloadHttpsFileTest, ReplacesAnExistingFileAndASymlinkWithoutFollowingIt) {
  fs::create_directories(downloads());
  write_file(saved_path("old.gif"), "previous content that is longer than the new body");
  chmod(saved_path("old.gif").c_str(), 0640);
  const fs::path outside = home_ / "outside.txt";
  write_file(outside, "must not change");
  fs::create_symlink(outside, saved_path("link.gif"));

  EXPECT_SAVED(download("/bytes/20?seed=4", "old.gif"), saved_path("old.gif"));
  EXPECT_EQ(read_file(saved_path("old.gif")), loopback::served_pattern(20, 4));
  EXPECT_EQ(fs::status(saved_path("old.gif")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  EXPECT_SAVED(download("/bytes/20?seed=6", "link.gif"), saved_path("link.gif"));
  EXPECT_FALSE(fs::is_symlink(saved_path("link.gif")));
  EXPECT_EQ(read_file(saved_path("link.gif")), loopback::served_pattern(20, 6));
  EXPECT_EQ(read_file(outside), "must not change");
}

TEST_F(DownloadHttpsFileTest, TwentyConcurrentDownloadsAreAllIntact) {
  constexpr int kCount = 20;
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 17;
  std::vector<Result<std::string>> results(kCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCount; ++i) {
    threads.emplace_back([&, i] {
      results[i] = download("/chunked/" + std::to_string(kSize) + "?seed=" + std::to_string(i),
                            "c" + std::to_string(i) + ".gif");
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_SAVED(results[i], saved_path("c" + std::to_string(i) + ".gif"));
    EXPECT_TRUE(read_file(saved_path("c" + std::to_string(i) + ".gif")) ==
                loopback::served_pattern(kSize, static_cast<unsigned>(i)));
  }
  EXPECT_EQ(downloads_entries().size(), static_cast<std::size_t>(kCount));
}

TEST_F(DownloadHttpsFileTest, ConcurrentSavesOfOneNameNeverMixTheirBodies) {
  constexpr int kCount = 8;
  constexpr std::size_t kSize = 2 * 1024 * 1024;
  std::vector<std::thread> threads;
  for (int i = 0; i < kCount; ++i) {
    threads.emplace_back([&, i] {
      (void)download("/bytes/" + std::to_string(kSize) + "?seed=" + std::to_string(100 + i), "same.gif");
    });
  }
  for (auto& t : threads) t.join();
  const std::string saved = read_file(saved_path("same.gif"));
  bool whole_body_of_one = false;
  for (int i = 0; i < kCount; ++i) {
    whole_body_of_one = whole_body_of_one || saved == loopback::served_pattern(kSize, 100u + i);
  }
  EXPECT_TRUE(whole_body_of_one);
  EXPECT_EQ(downloads_entries(), std::set<std::string>{"same.gif"});
}

}  // namespace
}  // namespace pictorium
