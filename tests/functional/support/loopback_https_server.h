// Starts loopback_https_server.mjs (an HTTPS server on 127.0.0.1 with a test CA made at start) and
// stops it when destroyed. Header-only, so that bench/ can use it without the test libraries.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../test_files.h"  // found beside this file, for the benchmarks too
#include "http_client.h"

extern char** environ;

namespace pictorium::loopback {

// The byte pattern that /bytes/N?seed=S and /chunked/N?seed=S serve.
inline std::string served_pattern(std::size_t length, unsigned seed) {
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 9)) & 0xff);
  }
  return out;
}

class LoopbackHttpsServer {
 public:
  // Serves certificates for `hosts`; a test resolves those names to 127.0.0.1 through
  // client_settings(), never through the system's resolver.
  explicit LoopbackHttpsServer(std::vector<std::string> hosts) : hosts_(std::move(hosts)) {
    dir_ = test::make_temp_dir("pictorium-https-");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = std::string(PICTORIUM_SOURCE_DIR) + "/tests/functional/support/loopback_https_server.mjs";
    std::vector<std::string> args = {"node", script, dir_.string()};
    args.insert(args.end(), hosts_.begin(), hosts_.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start node");
    }
    std::string line;
    pollfd fd{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
      if (poll(&fd, 1, 30000) <= 0) break;
      char buf[512];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (line.find('\n') == std::string::npos) {
      stop();
      throw std::runtime_error("the loopback HTTPS server did not start");
    }
    const auto ready = nlohmann::json::parse(line.substr(0, line.find('\n')));
    port_ = ready.at("port");
    ca_file_ = ready.at("ca");
    proxy_port_ = ready.at("proxy_port");
  }
  ~LoopbackHttpsServer() { stop(); }
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }
  // An HTTP proxy whose CONNECT to any host and port reaches this server: "http://127.0.0.1:PORT".
  std::string proxy_url() const { return "http://127.0.0.1:" + std::to_string(proxy_port_); }

  // Serves `body` at `path` (for every host, any query) until withdrawn or replaced.
  void serve(std::string_view path, std::string_view body) const { write_whole(www_file(path), body); }
  // From now on `path` answers 404.
  void withdraw(std::string_view path) const { std::filesystem::remove(www_file(path)); }

  // From now on `path` (for every host, any query) is answered as `route`, one of the server's
  // routes with its query ("/silent", "/gzip-zeros/1000000"), or a served file's path.
  void route(std::string_view path, std::string_view route) const { write_whole(file_under("routes", path), route); }

  // "https://HOST:PORT" + path
  std::string url(std::string_view host, std::string_view path) const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }

  // Every served host resolved to 127.0.0.1 on every port used, the test CA trusted, and short
  // time limits so that a stalled transfer ends within seconds.
  HttpClientSettings client_settings() const {
    HttpClientSettings settings;
    for (const auto& host : hosts_) {
      settings.resolve_overrides.push_back(host + ":" + std::to_string(port_) + ":127.0.0.1");
      settings.resolve_overrides.push_back(host + ":443:127.0.0.1");
    }
    settings.ca_file = ca_file_;
    settings.connect_timeout_seconds = 5;
    settings.low_speed_seconds = 2;
    return settings;
  }

 private:
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // The server reads files under DIR/www and DIR/routes; `path` is an absolute request path
  // without a query.
  std::filesystem::path file_under(std::string_view folder, std::string_view path) const {
    if (path.empty() || path.front() != '/' || path.find("..") != std::string_view::npos) {
      throw std::invalid_argument("not a plain request path: " + std::string(path));
    }
    return dir_ / folder / std::filesystem::path(path).relative_path();
  }
  std::filesystem::path www_file(std::string_view path) const { return file_under("www", path); }

  // Whole or not at all for a request that reads the file meanwhile.
  static void write_whole(const std::filesystem::path& file, std::string_view body) {
    std::filesystem::create_directories(file.parent_path());
    const std::filesystem::path part = file.string() + ".part";
    std::ofstream(part, std::ios::binary | std::ios::trunc) << body;
    std::filesystem::rename(part, file);
  }

  std::vector<std::string> hosts_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int proxy_port_ = 0;
  std::string ca_file_;
};

}  // namespace pictorium::loopback
