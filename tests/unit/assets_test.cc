// The media type each of the page's files is served with.
#include <gtest/gtest.h>

#include "shell/assets.h"

namespace shell {
namespace {

TEST(MediaType, FollowsTheExtension) {
  EXPECT_EQ(media_type_for("/index.html"), "text/html");
  EXPECT_EQ(media_type_for("/assets/index-B946EDLX.js"), "text/javascript");
  EXPECT_EQ(media_type_for("/assets/index-DnFjfUeA.css"), "text/css");
  EXPECT_EQ(media_type_for("/data/animatedEmojiData.json"), "application/json");
  EXPECT_EQ(media_type_for("/a.b/noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace shell
