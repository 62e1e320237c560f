// Time to decode the script module and the animated-emoji data file from the embedded table, and the
// table's stored vs decoded size per file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "embedded_asset_table.h"

// The published 0.1.1 build's table: 251,591 stored bytes for 1,509,441 decoded. Ours, holding the
// same four files, should store less.
constexpr std::size_t kStoredBytesGoal = 251591;

int main() {
  using Clock = std::chrono::steady_clock;
  const auto table = pictorium::EmbeddedAssetTable::compiled();

  std::size_t stored = 0, decoded = 0;
  std::string_view script_key;
  for (const auto& entry : table.entries()) {
    const auto file = table.get(entry.key);
    if (!file) {
      std::fprintf(stderr, "%.*s does not decode\n", static_cast<int>(entry.key.size()), entry.key.data());
      return 1;
    }
    stored += entry.data.size();
    decoded += file->size();
    if (entry.key.ends_with(".js")) script_key = entry.key;
    std::printf("  %-36.*s stored %8zu  decoded %9zu\n", static_cast<int>(entry.key.size()),
                entry.key.data(), entry.data.size(), file->size());
  }
  std::printf("table: %zu files, stored %zu bytes, decoded %zu bytes (goal: stored < %zu)\n",
              table.entries().size(), stored, decoded, kStoredBytesGoal);

  // The script module on every page load; the data file when the detail pane first needs it, as
  // part of the page's fetch (bench/animated-data.bench.sh measures that fetch in Chromium).
  constexpr int kRuns = 200;
  const auto time_decode = [&](std::string_view key, const char* goal) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
      const auto start = Clock::now();
      auto file = table.get(key);
      const auto end = Clock::now();
      if (!file) return false;
      ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("decode %.*s: median %.3f ms, p95 %.3f ms over %d runs%s\n", static_cast<int>(key.size()),
                key.data(), ms[kRuns / 2], ms[kRuns * 95 / 100], kRuns, goal);
    return true;
  };
  if (!time_decode(script_key, " (goal: median < 5 ms)")) return 1;
  if (!time_decode("/data/animatedEmojiData.json", "")) return 1;
}
