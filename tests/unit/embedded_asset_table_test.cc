/*
 * Checks EmbeddedAssetTable, which holds each built page file as an encoded byte stream under its
 * key and decodes it whole on get. compiled() returns the table built into the program; entries()
 * exposes the raw key and stream pairs; csp_hashes gives the content-security hash sources for a
 * page. Decoded files are compared with the ones under PICTORIUM_DIST_DIR, the start page's script
 * hash is recomputed with OpenSSL, keys must match exactly, and damaged streams must never yield
 * the original file.
 */
#include "embedded_asset_table.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_files.h"

namespace pictorium {
namespace {

namespace fs = std::filesystem;

// Computes the SHA-256 digest and base64-encodes it as a CSP source wants it.
std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 takes four characters per three bytes, rounded up: the 32-byte digest gives 4 × 11 = 44
  // characters, the last one padding.
  std::string encoded(4 * ((length + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length));
  return encoded;
}

TEST(EmbeddedAssetTable, EveryDistFileDecodesToItsExactBytes) {
  const fs::path dist = PICTORIUM_DIST_DIR;
  const auto table = EmbeddedAssetTable::compiled();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Keys are the path below dist/ with forward slashes and a leading slash, e.g. "/assets/x.js".
    const std::string key = "/" + entry.path().lexically_relative(dist).generic_string();
    SCOPED_TRACE(key);
    const auto decoded = table.get(key);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, test::read_text(entry.path()));
  }
  // Every disk file was found and the counts agree, so the table holds nothing beyond dist/.
  EXPECT_EQ(table.entries().size(), files) << "the table holds exactly the files of dist/";
  EXPECT_GE(files, 4u);
}

TEST(EmbeddedAssetTable, ScriptHashIsTheSha256OfTheDecodedModule) {
  const auto table = EmbeddedAssetTable::compiled();
  const auto html = table.get("/index.html");
  ASSERT_TRUE(html.has_value());
  const auto start = html->find("src=\"/assets/");
  ASSERT_NE(start, std::string::npos);
  // start + 5 skips the five characters of `src="`, so the key runs from "/assets/" up to the
  // closing quote.
  const auto key = html->substr(start + 5, html->find('"', start + 5) - start - 5);
  const auto script = table.get(key);
  ASSERT_TRUE(script.has_value()) << key;

  const auto hashes = table.csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, CspHash::Kind::kScript);
  EXPECT_EQ(hashes[0].source, "'sha256-" + sha256_base64(*script) + "'");
  // "'sha256-" is 8 characters, the digest 44 and the closing quote 1: 53 in all.
  EXPECT_EQ(hashes[0].source.size(), 53u);
}

// get does no trimming, case folding or path normalisation; only the exact stored key finds a
// file.
TEST(EmbeddedAssetTable, KeysMatchExactlyWithTheirLeadingSlash) {
  const auto table = EmbeddedAssetTable::compiled();
  struct Case { std::string_view key; bool present; std::string_view why; };
  const Case cases[] = {
      {"/index.html", true, "the start page"},
      {"/data/animatedEmojiData.json", true, "the data file keeps its fixed name"},
      {"index.html", false, "the leading slash is part of the key"},
      {"/INDEX.HTML", false, "keys are case-sensitive"},
      {"/Index.html", false, "keys are case-sensitive"},
      {"/index.html ", false, "no trimming"},
      {"//index.html", false, "no path normalisation"},
      {"/", false, "the root is not a file"},
      {"", false, "empty key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(table.get(c.key).has_value(), c.present) << c.key;
  }
}

TEST(EmbeddedAssetTable, DamagedStreamAnswersAbsentNeverAPartialFile) {
  const auto compiled = EmbeddedAssetTable::compiled();
  const auto& source = compiled.entries().front();
  std::vector<std::uint8_t> bytes(source.data.begin(), source.data.end());
  ASSERT_GT(bytes.size(), 8u);

  // Three damaged copies of the first compiled stream: its last four bytes cut off, every bit of
  // its middle byte inverted, and one zero byte appended.
  std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 4);
  std::vector<std::uint8_t> flipped = bytes;
  flipped[flipped.size() / 2] ^= 0xFF;
  std::vector<std::uint8_t> trailing = bytes;
  trailing.push_back(0x00);

  struct Case { std::vector<std::uint8_t>* stream; std::string_view why; };
  const Case cases[] = {{&truncated, "stream cut short"},
                        {&flipped, "a corrupted byte in the middle"},
                        {&trailing, "bytes after the end of the stream"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A one-entry table with no CSP hashes, reading spans over the vectors above, which outlive
    // it.
    const EmbeddedAsset entries[] = {{"/x", {c.stream->data(), c.stream->size()}}};
    EmbeddedAssetTable table(entries, {});
    const auto got = table.get("/x");
    // A flipped byte can occasionally still decode; then it must not equal the original.
    if (got) {
      EXPECT_NE(*got, *compiled.get(source.key));
    }
  }
  const EmbeddedAsset cut[] = {{"/x", {truncated.data(), truncated.size()}}};
  EXPECT_FALSE(EmbeddedAssetTable(cut, {}).get("/x").has_value());
  const EmbeddedAsset extra[] = {{"/x", {trailing.data(), trailing.size()}}};
  EXPECT_FALSE(EmbeddedAssetTable(extra, {}).get("/x").has_value());
}

}  // namespace
}  // namespace pictorium
