// The fake system opener that the tests put first on PATH in place of the desktop's.
#pragma once

#include <filesystem>
#include <fstream>

#include "open_external_url.h"

namespace pictorium::test {

// Records its argument list as JSON in $ARGS_LOG (written by node, so no shell quoting is
// involved) and, when $FD_LOG is set, the descriptors the shell running it holds
// ({"number": "link target"}), when $ENV_LOG is set, the environment it was started with
// ({"NAME": "value"}, as the kernel handed it over); waits for $RELEASE to exist when set, then exits with $STATUS, or
// kills itself when STATUS=signal.
inline constexpr const char* kFakeOpener = R"(#!/bin/sh
node -e 'require("fs").writeFileSync(process.env.ARGS_LOG, JSON.stringify(process.argv.slice(1)))' -- "$@"
if [ -n "$FD_LOG" ]; then
  node -e 'const fs = require("fs"), dir = `/proc/${process.ppid}/fd`;
    const links = Object.fromEntries(fs.readdirSync(dir).map((fd) => [fd, fs.readlinkSync(`${dir}/${fd}`)]));
    fs.writeFileSync(process.env.FD_LOG, JSON.stringify(links))'
fi
if [ -n "$ENV_LOG" ]; then
  node -e 'const fs = require("fs"), raw = fs.readFileSync(`/proc/${process.ppid}/environ`, "utf8");
    const entries = raw.split("\0").filter((e) => e).map((e) => [e.slice(0, e.indexOf("=")), e.slice(e.indexOf("=") + 1)]);
    fs.writeFileSync(process.env.ENV_LOG, JSON.stringify(Object.fromEntries(entries)))'
fi
if [ -n "$RELEASE" ]; then
  while [ ! -e "$RELEASE" ]; do sleep 0.05; done
fi
if [ "$STATUS" = signal ]; then kill -TERM $$; fi
exit "${STATUS:-0}"
)";

// Writes the fake opener into `bin` (created when missing) under the system opener's name and
// answers its path; put `bin` first on PATH.
inline std::filesystem::path install_fake_opener(const std::filesystem::path& bin) {
  std::filesystem::create_directories(bin);
  const auto opener = bin / kSystemOpener;
  std::ofstream(opener) << kFakeOpener;
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  return opener;
}

}  // namespace pictorium::test
