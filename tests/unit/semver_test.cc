// The package's version type.
#include <gtest/gtest.h>

#include "shell/semver.h"

namespace shell {
namespace {

TEST(SemVer, ParsesOnlyWellFormedVersions) {
  EXPECT_EQ(SemVer::parse("0.1.1"), (SemVer{0, 1, 1, "", ""}));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+build.5"), (SemVer{1, 2, 3, "rc.1", "build.5"}));
  // The 64-bit maximum parses as a major version; one more, in the bad list, must fail instead of
  // wrapping.
  EXPECT_EQ(SemVer::parse("18446744073709551615.0.0")->major, 18446744073709551615ull);
  // Rejected: too few or too many parts, leading zeros, an empty pre-release, build or identifier,
  // a leading blank, overflow and non-ASCII.
  for (const char* bad : {"", "0.1", "0.1.1.1", "01.1.1", "0.1.1-", "0.1.1-01", "0.1.1+", "a.b.c", "0.1.1-rc..1",
                          " 0.1.1", "18446744073709551616.0.0", "0.1.1-ü"}) {
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
  }
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+b")->to_string(), "1.2.3-rc.1+b");
}

}  // namespace
}  // namespace shell
