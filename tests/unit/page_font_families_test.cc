// The families the shell defines for the page's font stack, and the document-start script that
// adds them, run in Node against a stand-in of the CSS Font Loading API: every name the system
// lacks gets the faces of "PingFang SC", the supplement's bytes only in the first of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts.h"
#include "fonts/emoji_supplement.h"

namespace {

constexpr char kEmojiFont[] = "Noto Color Emoji";
constexpr char kChineseFont[] = "Noto Sans CJK SC";
const std::vector<std::string> kStack = {"Inter",         "PingFang SC",        "Microsoft YaHei",
                                         "-apple-system", "BlinkMacSystemFont", "Segoe UI"};

// The faces of one family, as "local:<family>" or "bytes", the one WebKit tries first first.
std::vector<std::string> kinds(const shell::PageFontFamily& family) {
  std::vector<std::string> out;
  for (const auto& face : family.faces)
    out.push_back(face.local_family.empty() ? "bytes" : "local:" + face.local_family);
  return out;
}

TEST(PageFontFamilies, EveryMissingNameGetsTheFacesAndOnlyTheFirstTheSupplement) {
  const std::vector<std::string> all = {"bytes", std::string("local:") + kEmojiFont,
                                        std::string("local:") + kChineseFont};
  const std::vector<std::string> system = {std::string("local:") + kEmojiFont, std::string("local:") + kChineseFont};
  struct Case {
    const char* name;
    std::set<std::string> installed;
    std::vector<std::string> defined;  // the first one carries the supplement
  };
  const std::vector<Case> cases = {
      {"none installed", {}, kStack},
      {"Inter installed: PingFang SC comes first",
       {"Inter"},
       {"PingFang SC", "Microsoft YaHei", "-apple-system", "BlinkMacSystemFont", "Segoe UI"}},
      {"PingFang SC installed: still defined", {"PingFang SC"}, kStack},
      {"some later names installed",
       {"Microsoft YaHei", "Segoe UI"},
       {"Inter", "PingFang SC", "-apple-system", "BlinkMacSystemFont"}},
      {"all installed", {kStack.begin(), kStack.end()}, {"PingFang SC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto families =
        shell::page_font_families([&](const std::string& name) { return c.installed.contains(name); });
    ASSERT_EQ(families.size(), c.defined.size());
    for (std::size_t i = 0; i < families.size(); ++i) {
      EXPECT_EQ(families[i].name, c.defined[i]);
      EXPECT_EQ(kinds(families[i]), i == 0 ? all : system) << families[i].name;
    }
  }
}

TEST(PageFontFamilies, FontconfigAnswersForTheFamiliesItHas) {
  EXPECT_TRUE(shell::system_has_font_family(kEmojiFont));
  EXPECT_TRUE(shell::system_has_font_family(kChineseFont));
  EXPECT_TRUE(shell::system_has_font_family("noto sans cjk sc")) << "family names compare without case";
  // fontconfig matches every name to some font (its default sans); that is not the family.
  EXPECT_FALSE(shell::system_has_font_family("Pictorium No Such Family"));
}

// Runs the script in Node with a stand-in document.fonts and FontFace, and answers what it added,
// in order: [family, source ("local(...)" or "bytes:<length>:<first four bytes>"), range, weight].
nlohmann::json run_script(const std::string& script) {
  const auto dir = std::filesystem::temp_directory_path() / ("page-font-script-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "script.js") << script;
  std::ofstream(dir / "run.mjs") << R"(
    import { readFileSync } from "node:fs";
    const added = [];
    globalThis.FontFace = class {
      constructor(family, source, descriptors) {
        const text = typeof source === "string" ? source
          : `bytes:${source.length}:${Array.from(source.slice(0, 4)).join(",")}`;
        Object.assign(this, { family, text, descriptors });
      }
    };
    // The web view's engine decodes base64 into bytes itself; Node 20 does not yet.
    Uint8Array.fromBase64 ??= (text) => new Uint8Array(Buffer.from(text, "base64"));
    globalThis.document = { fonts: { add: (face) => added.push([face.family, face.text, face.descriptors.unicodeRange, face.descriptors.weight]) } };
    (0, eval)(readFileSync(process.argv[2], "utf8"));
    console.log(JSON.stringify(added));
  )";
  const std::string command = "node '" + (dir / "run.mjs").string() + "' '" + (dir / "script.js").string() + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  return nlohmann::json::parse(out, nullptr, false);
}

TEST(PageFontFamilies, TheScriptAddsEachFamilysFacesLastPreferredFirst) {
  const auto faces = shell::page_font_faces();
  ASSERT_EQ(faces.size(), 3u);
  const auto& supplement = faces[0].data;
  ASSERT_GT(supplement.size(), 4u);
  const std::string bytes = "bytes:" + std::to_string(supplement.size()) + ":" +
                            std::to_string(static_cast<unsigned char>(supplement[0])) + "," +
                            std::to_string(static_cast<unsigned char>(supplement[1])) + "," +
                            std::to_string(static_cast<unsigned char>(supplement[2])) + "," +
                            std::to_string(static_cast<unsigned char>(supplement[3]));

  nlohmann::json expected = nlohmann::json::array();
  const auto families = shell::page_font_families(shell::system_has_font_family);
  for (std::size_t i = 0; i < families.size(); ++i) {
    const std::string& name = families[i].name;
    expected.push_back({name, std::string("local(\"") + kChineseFont + "\")", "U+0-10FFFF", "1 1000"});
    expected.push_back({name, std::string("local(\"") + kEmojiFont + "\")", faces[1].unicode_range, "1 1000"});
    if (i == 0) expected.push_back({name, bytes, shell::kEmojiSupplementRange, "1 1000"});
  }
  const auto added = run_script(shell::platform_font_script());
  ASSERT_TRUE(added.is_array()) << "the script ran in Node";
  EXPECT_EQ(added, expected);
  // On this system (Debian 12 with the project's fonts) none of the other names is installed.
  EXPECT_EQ(families.size(), kStack.size());
}

}  // namespace
