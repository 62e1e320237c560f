// The render node the shell names for the web process: found by name, never by a GL driver.
#include "render_device.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

class RenderDeviceFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = pictorium::test::make_temp_dir("pictorium-render-device-"); }
  void TearDown() override { fs::remove_all(dir_); }
  void add(const std::vector<std::string>& names) {
    for (const auto& name : names) pictorium::test::write_text(dir_ / name, "\n");
  }
  fs::path dir_;
};

TEST_F(RenderDeviceFile, IsTheFirstRenderNodeByNumber) {
  struct Case {
    std::vector<std::string> names;
    std::string want;  // a name in the folder; empty: none
  };
  const Case cases[] = {
      {{"card0", "renderD128"}, "renderD128"},
      {{"renderD129", "card1", "renderD128", "card0"}, "renderD128"},
      {{"renderD1000", "renderD999"}, "renderD999"},  // by number, not by text
      {{"card0", "by-path", "renderD", "renderDx", "renderD12a"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    add(c.names);
    const std::string got = render_device_file(dir_);
    if (c.want.empty()) {
      EXPECT_EQ(fs::path(got).parent_path(), dir_);
      EXPECT_FALSE(fs::exists(got)) << "a path that names no device";
    } else {
      EXPECT_EQ(got, (dir_ / c.want).string());
    }
  }
}

TEST_F(RenderDeviceFile, AFolderThatCannotBeReadNamesNoDevice) {
  const fs::path missing = dir_ / "missing";
  const std::string got = render_device_file(missing);
  EXPECT_EQ(fs::path(got).parent_path(), missing);
  EXPECT_FALSE(fs::exists(got));
}

}  // namespace
}  // namespace shell
