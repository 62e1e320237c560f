// The Debian package made by CPack from the install rules (packaging/): its files, its metadata and
// desktop entry, and the program unpacked from it opening its window from a throwaway root.
// Each test packs the current build into its own folder, so runs never share a path.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app_harness.h"
#include "app_identity.h"

namespace pictorium::test {
namespace {

namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string text;  // standard output and error together
};

Output run(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string quote(const fs::path& path) { return "'" + path.string() + "'"; }

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string kAppId{config::kIdentifier};
const std::string kEntry = "usr/share/applications/" + kAppId + ".desktop";
const std::string kCopyright = "usr/share/doc/pictorium/copyright";
std::string icon_path(std::uint32_t size) {
  const std::string folder = std::to_string(size) + "x" + std::to_string(size);
  return "usr/share/icons/hicolor/" + folder + "/apps/" + kAppId + ".png";
}

// Width and height from a PNG's header chunk (big-endian, right after the signature and "IHDR").
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& png) {
  const std::string bytes = read_text(png);
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

// The package names of a Depends-style field, without versions; alternatives count each.
std::set<std::string> package_names(const std::string& field) {
  std::set<std::string> names;
  const std::regex name(R"((?:^|[,|])\s*([a-z0-9][a-z0-9+.-]+))");
  for (std::sregex_iterator it(field.begin(), field.end(), name), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

// The key-value lines of the entry's one group, in a map.
std::map<std::string, std::string> desktop_keys(const fs::path& entry) {
  std::map<std::string, std::string> keys;
  for (const auto& line : lines_of(read_text(entry))) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

class DebianPackageTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("pictorium-package-");
    arch_ = trimmed(run("dpkg --print-architecture").text);
    const Output packed =
        run(std::string(PICTORIUM_CPACK) + " --config " PICTORIUM_BINARY_DIR "/CPackConfig.cmake -B " + quote(dir_));
    ASSERT_EQ(packed.status, 0) << packed.text;
    deb_ = dir_ / ("pictorium_" + std::string(config::kVersion) + "_" + arch_ + ".deb");
    ASSERT_TRUE(fs::is_regular_file(deb_)) << "the package's file name\n" << packed.text;
    root_ = dir_ / "root";
    const Output unpacked = run("dpkg -x " + quote(deb_) + " " + quote(root_));
    ASSERT_EQ(unpacked.status, 0) << unpacked.text;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string field(const std::string& name) { return trimmed(run("dpkg-deb -f " + quote(deb_) + " " + name).text); }

  fs::path dir_, deb_, root_;
  std::string arch_;
};

TEST_F(DebianPackageTest, HoldsTheProgramItsDesktopEntryIconsAndCopyrightFileAndNothingElse) {
  const std::map<std::string, std::string> want = {
      {"usr/bin/pictorium", "-rwxr-xr-x"}, {kEntry, "-rw-r--r--"},         {kCopyright, "-rw-r--r--"},
      {icon_path(32), "-rw-r--r--"},       {icon_path(128), "-rw-r--r--"}, {icon_path(256), "-rw-r--r--"},
  };
  const Output listing = run("dpkg-deb -c " + quote(deb_));
  ASSERT_EQ(listing.status, 0) << listing.text;
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  for (const auto& line : lines_of(listing.text)) {
    std::istringstream row(line);
    std::string mode, owner, size, date, time, path;
    row >> mode >> owner >> size >> date >> time >> path;
    SCOPED_TRACE(line);
    EXPECT_EQ(owner, "root/root");
    ASSERT_EQ(path.rfind("./", 0), 0u);
    path.erase(0, 2);
    if (mode.starts_with('d')) {
      folders.push_back(path);
    } else {
      files[path] = mode;
    }
  }
  EXPECT_EQ(files, want);
  // No folder of its own beyond those that lead to its files.
  for (const auto& folder : folders) {
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [&](const auto& file) { return file.first.starts_with(folder); }))
        << folder;
  }

  for (const std::uint32_t size : {32u, 128u, 256u}) {
    SCOPED_TRACE(icon_path(size));
    EXPECT_EQ(png_size(root_ / icon_path(size)), std::make_pair(size, size));
  }
  const Output sections = run("readelf -S " + quote(root_ / "usr/bin/pictorium"));
  ASSERT_EQ(sections.status, 0) << sections.text;
  EXPECT_EQ(sections.text.find(".debug_info"), std::string::npos) << "the program ships stripped";
}

TEST_F(DebianPackageTest, ControlFieldsNameTheProgramAndEveryLibraryItLinks) {
  EXPECT_EQ(field("Package"), "pictorium");
  EXPECT_EQ(field("Version"), config::kVersion);
  EXPECT_EQ(field("Architecture"), arch_);
  EXPECT_EQ(field("Maintainer"), config::kPackageAuthors);
  EXPECT_EQ(field("Description"), config::kPackageDescription);

  const std::string depends = field("Depends");
  const std::set<std::string> depended = package_names(depends);
  // Nothing links against these: without the fonts emoji and Chinese draw as boxes, without the
  // DRI drivers WebKit aborts at start.
  for (const char* unlinked : {"fonts-noto-color-emoji", "fonts-noto-cjk", "libgl1-mesa-dri"}) {
    EXPECT_TRUE(depended.contains(unlinked)) << unlinked << " in " << depends;
  }
  // Every library the program names is provided by a package it depends on.
  const Output dynamic = run("readelf -d " + quote(root_ / "usr/bin/pictorium"));
  ASSERT_EQ(dynamic.status, 0) << dynamic.text;
  const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  std::set<std::string> libraries;
  std::string patterns;
  for (std::sregex_iterator it(dynamic.text.begin(), dynamic.text.end(), needed), end; it != end; ++it) {
    libraries.insert((*it)[1]);
    patterns += " '*/" + (*it)[1].str() + "'";
  }
  ASSERT_GE(libraries.size(), 5u) << dynamic.text;
  // "owner[:arch][, owner...]: /path/library", every copy of the library on the system.
  std::map<std::string, std::set<std::string>> owners;
  for (const auto& line : lines_of(run("dpkg -S" + patterns).text)) {
    const auto at = line.find(": /");
    if (at == std::string::npos) continue;
    std::istringstream packages(line.substr(0, at));
    for (std::string owner; std::getline(packages >> std::ws, owner, ',');) {
      owners[fs::path(line.substr(at + 2)).filename()].insert(owner.substr(0, owner.find(':')));
    }
  }
  for (const auto& library : libraries) {
    const auto& from = owners[library];
    EXPECT_TRUE(std::any_of(from.begin(), from.end(), [&](const auto& p) { return depended.contains(p); }))
        << library << " is in none of " << depends;
  }
}

TEST_F(DebianPackageTest, DesktopEntryIsValidAndStartsTheInstalledProgramWithItsIcon) {
  const Output validated = run("desktop-file-validate " + quote(root_ / kEntry));
  EXPECT_EQ(validated.status, 0) << validated.text;
  for (const auto& line : lines_of(validated.text)) {
    EXPECT_EQ(line.find("error:"), std::string::npos) << line;
    EXPECT_EQ(line.find("warning:"), std::string::npos) << line;
  }
  const std::map<std::string, std::string> want = {
      {"Type", "Application"},
      {"Name", std::string(config::kProductName)},
      {"Comment", std::string(config::kPackageDescription)},
      {"Exec", "pictorium"},
      {"Icon", kAppId},
      {"Terminal", "false"},
      {"StartupWMClass", "pictorium"},
  };
  EXPECT_EQ(desktop_keys(root_ / kEntry), want);
  EXPECT_TRUE(fs::is_regular_file(root_ / "usr/bin" / want.at("Exec"))) << "Exec names the program on PATH";
}

// The paragraphs of a Debian control-style file: each field's value with its continuation lines
// joined by "\n", their leading space removed.
std::vector<std::map<std::string, std::string>> deb822_paragraphs(const std::string& text) {
  std::vector<std::map<std::string, std::string>> paragraphs(1);
  std::string field;
  for (const auto& line : lines_of(text)) {
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else if (line[0] == ' ' || line[0] == '\t') {
      paragraphs.back()[field] += "\n" + line.substr(1);
    } else {
      const auto colon = line.find(':');
      field = line.substr(0, colon);
      paragraphs.back()[field] = colon == std::string::npos ? "" : trimmed(line.substr(colon + 1).erase(0, 1));
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

// A licence field's short name and its text, the format's "." lines as empty ones.
std::pair<std::string, std::string> licence_of(const std::string& value) {
  const auto newline = value.find('\n');
  std::string text;
  for (const auto& line : lines_of(newline == std::string::npos ? "" : value.substr(newline + 1))) {
    text += (line == "." ? "" : line) + "\n";
  }
  return {value.substr(0, newline), text};
}

// Every run of white space as one space, none at the ends: licence texts compared as words.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string word; in >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST_F(DebianPackageTest, CopyrightFileGivesEveryBundledPackageAndFontItsCopyrightAndFullLicence) {
  const auto paragraphs = deb822_paragraphs(read_text(root_ / kCopyright));
  ASSERT_GE(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0].at("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  EXPECT_EQ(paragraphs[0].at("Upstream-Name"), config::kProductName);
  std::map<std::string, std::map<std::string, std::string>> by_files;
  for (std::size_t i = 1; i < paragraphs.size(); ++i) {
    const auto& files = paragraphs[i].at("Files");
    EXPECT_TRUE(by_files.emplace(files, paragraphs[i]).second) << "two entries for " << files;
    EXPECT_FALSE(paragraphs[i].at("Copyright").empty()) << files;
  }

  // The project's own entry says it has no licence.
  ASSERT_TRUE(by_files.contains("*"));
  EXPECT_EQ(by_files["*"].at("Copyright"), config::kPackageAuthors);
  const auto [own_licence, own_text] = licence_of(by_files["*"].at("License"));
  EXPECT_EQ(own_licence, "none");
  EXPECT_THAT(words(own_text), testing::HasSubstr("No licence is configured for " + std::string(config::kProductName)));

  // Every package the page's build bundled, with the licence it declares and the full text of its
  // licence files; the page's direct dependencies among them, whatever the record says.
  const auto record = nlohmann::json::parse(read_text(PICTORIUM_BUNDLED_PACKAGES));
  std::set<std::string> expected_files = {"*"}, bundled;
  for (const auto& package : record.at("packages")) {
    const std::string files = package.at("path").get<std::string>() + "/*";
    bundled.insert(package.at("name").get<std::string>());
    expected_files.insert(files);
    SCOPED_TRACE(files);
    ASSERT_TRUE(by_files.contains(files));
    const auto [licence, text] = licence_of(by_files[files].at("License"));
    EXPECT_EQ(licence, package.at("license").get<std::string>());
    std::string full;
    for (const auto& file : package.at("licenseFiles")) full += file.at("text").get<std::string>() + "\n";
    EXPECT_EQ(words(text), words(full));
    for (const auto& statement : lines_of(by_files[files].at("Copyright"))) {
      EXPECT_THAT(words(text), testing::HasSubstr(words(statement)));
    }
  }
  const auto manifest = nlohmann::json::parse(read_text(fs::path(PICTORIUM_SOURCE_DIR) / "package.json"));
  for (const auto& [dependency, version] : manifest.at("dependencies").items()) {
    EXPECT_TRUE(bundled.contains(dependency)) << dependency << " is not in the record of the bundled packages";
  }

  // The fonts the shell compiles in, under the licence beside them.
  const fs::path fonts = fs::path(PICTORIUM_SOURCE_DIR) / "shell/fonts";
  const std::string resources = read_text(fonts / "fonts.gresource.xml");
  const std::regex file_entry(R"(<file[^>]*>([^<]+)</file>)");
  std::string font_files;
  for (std::sregex_iterator it(resources.begin(), resources.end(), file_entry), end; it != end; ++it) {
    font_files += (font_files.empty() ? "" : "\n") + ("shell/fonts/" + (*it)[1].str());
  }
  ASSERT_FALSE(font_files.empty());
  expected_files.insert(font_files);
  ASSERT_TRUE(by_files.contains(font_files)) << font_files;
  const auto [font_licence, font_text] = licence_of(by_files[font_files].at("License"));
  EXPECT_EQ(font_licence, "OFL-1.1");
  EXPECT_EQ(words(font_text), words(read_text(fonts / "OFL.txt")));

  std::set<std::string> listed;
  for (const auto& [files, paragraph] : by_files) listed.insert(files);
  EXPECT_EQ(listed, expected_files);
}

// Debian's own checks find only what follows from the values the bundle settings leave unset: no
// publisher (so no contact address), no descriptions, and no change log or manual page.
TEST_F(DebianPackageTest, LintianFindsNoErrorOrWarningBeyondTheUnsetBundleSettings) {
  const Output checked = run("lintian " + quote(deb_));
  // 0: nothing at the failing level; 2: errors found. 1 is lintian's own failure.
  ASSERT_TRUE(checked.status == 0 || checked.status == 2) << checked.text;
  const std::set<std::string> expected = {"description-too-short", "extended-description-is-empty", "malformed-contact",
                                          "no-changelog", "no-manual-page"};
  const std::regex tag(R"(^([EW]): pictorium(?: [a-z]+)?: ([a-z0-9-]+))");
  std::size_t tags = 0;
  for (const auto& line : lines_of(checked.text)) {
    std::smatch match;
    if (!std::regex_search(line, match, tag)) continue;
    ++tags;
    EXPECT_TRUE(expected.contains(match[2])) << line;
  }
  // Errors were found, so the lines naming them must have been read.
  if (checked.status == 2) {
    EXPECT_GT(tags, 0u) << checked.text;
  }
}

// The program parses network input: it is built as a position-independent executable with stack
// protection, fortified libc calls, read-only relocations and immediate binding.
TEST_F(DebianPackageTest, ProgramPassesDebiansHardeningChecks) {
  const Output checked = run("hardening-check " + quote(root_ / "usr/bin/pictorium"));
  std::map<std::string, std::string> answers;
  for (const auto& line : lines_of(checked.text)) {
    const auto colon = line.find(": ");
    if (line.starts_with(" ") && colon != std::string::npos)
      answers[trimmed(line.substr(1, colon - 1))] = line.substr(colon + 2);
  }
  for (const char* check : {"Position Independent Executable", "Stack protected", "Fortify Source functions",
                            "Read-only relocations", "Immediate binding"}) {
    ASSERT_TRUE(answers.contains(check)) << check << "\n" << checked.text;
    EXPECT_TRUE(answers[check].starts_with("yes")) << check << ": " << answers[check];
  }
}

// The share of the window's pixels that are clearly coloured (largest minus smallest channel at
// least 96 of 255): the page's emoji. A window whose web view has not painted is grey and white.
double coloured_share(App& app, const fs::path& png) {
  const std::string share = app.x_command("convert " + quote(png) +
                                          " -colorspace HCL -channel G -separate +channel -threshold 37.6%"
                                          " -format '%[fx:mean]' info:");
  return share.empty() ? -1.0 : std::stod(share);
}

TEST_F(DebianPackageTest, UnpackedProgramOpensItsWindowWithThePageAndQuitsOnCtrlQ) {
  const fs::path program = root_ / "usr/bin/pictorium";
  auto app = App::launch({.executable = program});
  const unsigned long window = app->window_id();
  ASSERT_NE(window, 0u) << app->stderr_text();

  // The launcher groups the window with its entry by the window's class.
  const std::string wm_class = app->x_command("xprop -id " + std::to_string(window) + " WM_CLASS");
  std::smatch names;
  ASSERT_TRUE(std::regex_search(wm_class, names, std::regex(R"re(WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)")re")))
      << wm_class;
  EXPECT_EQ(names[2], desktop_keys(root_ / kEntry)["StartupWMClass"]);

  const fs::path png = dir_ / "window.png";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  double share = -1;
  while (std::chrono::steady_clock::now() < deadline && app->running()) {
    if (app->screenshot(png) && (share = coloured_share(*app, png)) >= 0.01) break;
  }
  EXPECT_GE(share, 0.01) << "the page's emoji show in colour\n" << app->stderr_text();

  app->key("ctrl+q");
  EXPECT_EQ(app->wait_exit(), 0) << app->stderr_text();
  EXPECT_TRUE(app->wait_no_children_left());
}

}  // namespace
}  // namespace pictorium::test
