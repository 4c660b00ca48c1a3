/*
 * Pins the rules for file names, folder names, media links and signed artwork links, along with
 * the strict decimal parser. The tests share no state and largely run tables of inputs against
 * exact results. Name lengths are counted in bytes, so several rows use multi-byte letters to show
 * that a cut never leaves half a character. Signatures are checked twice: against one fixed
 * digest, and against OpenSSL's one-shot call for a signer that is used repeatedly.
 */
#include "catalog/naming.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <set>

#include "base/decimal.h"
#include "support/sandbox.h"

namespace orv {
namespace {

struct NameCase {
  std::string input;
  std::string expected;
};

// Holds no state; each row of the table below runs as a test of its own.
class SanitizeFilename : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeFilename, MakesOneSafeName) {
  EXPECT_EQ(sanitize_filename(GetParam().input), GetParam().expected);
}

// A run of unwanted characters and underscores becomes one underscore, so ": " in the first row
// gives a single "_". Only a whole name of "." or ".." is replaced, while "..." stays. The NUL row
// passes its length, since a plain literal would end at the NUL. The last literal is split because
// the "b" of "bytes" would otherwise be read as another digit of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeFilename,
    ::testing::Values(
        NameCase{"My Talk: Part 1/2", "My_Talk_Part_1_2"}, NameCase{"  Easter  ", "_Easter_"},
        NameCase{"", ""}, NameCase{"..", "_"}, NameCase{".", "_"}, NameCase{"...", "..."},
        NameCase{"../../etc/passwd", ".._.._etc_passwd"}, NameCase{"Youth / Kids", "Youth_Kids"},
        NameCase{"a__b___c", "a_b_c"}, NameCase{std::string("nul\0byte", 8), "nul_byte"},
        NameCase{"Grâce_Ünïcödé-2.mp3", "Grâce_Ünïcödé-2.mp3"},
        NameCase{"日本語のタイトル", "日本語のタイトル"},
        NameCase{"½ Ⅻ ٣", "½_Ⅻ_٣"},  // No, Nl and Nd count as digits
        NameCase{"rtl\u202Eevil", "rtl_evil"}, NameCase{"C:\\Windows\\x", "C_Windows_x"},
        NameCase{"bad\xff\xfe"
                 "bytes",
                 "bad_bytes"}));

TEST(SanitizeFilenameLimits, CutsAt200BytesOnACharacterBoundary) {
  EXPECT_EQ(sanitize_filename(std::string(10000, 'a')), std::string(200, 'a'));
  // 199 ASCII bytes then a two-byte letter: the letter would end at byte 201.
  std::string name = std::string(199, 'a') + "é" + "b";
  // The result is 199 bytes, not 200: the cut comes before the first character that does not fit,
  // and the later "b" is not pulled forward to fill the gap.
  EXPECT_EQ(sanitize_filename(name), std::string(199, 'a'));
  // Exactly 200 bytes stay whole.
  EXPECT_EQ(sanitize_filename(std::string(198, 'a') + "é"), std::string(198, 'a') + "é");
}

// The page keeps its own copy of the rule for its folder preview; both are
// held to this one table.
TEST(SanitizeFilenameLimits, AgreesWithTheSharedTable) {
  const auto table = nlohmann::json::parse(test::read_text(test::golden("folder_names.json")));
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& c : table["cases"]) {
    EXPECT_EQ(sanitize_filename(c["input"].get<std::string>()), c["expected"].get<std::string>())
        << c["input"];
  }
}

// The label sits between title and extension and carries its own leading underscore.
struct FitCase {
  std::string title, label, extension, expected;
};

TEST(FitFileName, KeepsTodaysNameWhenItFitsAndElseCutsTheTitle) {
  // 210 bytes, so the title is over the limit even before an extension is added.
  const std::string cjk_70 = [] {
    std::string s;
    for (int i = 0; i < 70; ++i) s += "語";  // 3 bytes each
    return s;
  }();
  // The title gets what label and extension leave of 200 bytes. "_high" and ".mp4" take 9, leaving
  // 191; ".pdf" alone leaves 196. In the "_low" row 192 bytes remain, which hold 191 letters and
  // an underscore; that underscore merges with the label's, so the name ends up at 199 bytes. In
  // the row with only ".", the joined name is a lone dot and becomes "_".
  const FitCase cases[] = {
      {"Sunday Service", "_high", ".mp4", "Sunday_Service_high.mp4"},
      {"posting_55", "", ".mp3", "posting_55.mp3"},
      // Joined first, so runs of "_" across the parts collapse as before.
      {"Title_", "_high", ".mp4", "Title_high.mp4"},
      {"", "", ".", "_"},
      {std::string(196, 'a'), "", ".mp3", std::string(196, 'a') + ".mp3"},  // exactly 200
      {std::string(220, 'a'), "_high", ".mp4", std::string(191, 'a') + "_high.mp4"},
      {std::string(220, 'a'), "", ".pdf", std::string(196, 'a') + ".pdf"},
      // Cut at a character boundary: 65 characters are 195 bytes.
      {cjk_70, "", ".pdf", cjk_70.substr(0, 195) + ".pdf"},
      // A cut ending in "_" meets the label's "_": one stays.
      {std::string(191, 'a') + " " + std::string(30, 'b'), "_low", ".mp4",
       std::string(191, 'a') + "_low.mp4"},
      // An overlong label keeps the extension; an overlong extension comes first.
      {"T", "_" + std::string(300, 'q'), ".mp4", "_" + std::string(195, 'q') + ".mp4"},
      {"T", "", "." + std::string(300, 'e'), "." + std::string(199, 'e')},
  };
  for (const FitCase& c : cases) {
    const std::string name = fit_file_name(c.title, c.label, c.extension);
    EXPECT_EQ(name, c.expected) << c.title.size() << " + " << c.label.substr(0, 8);
    EXPECT_LE(name.size(), 200u);
  }
}

TEST(FitFileName, EveryKindOfALongTitleKeepsItsOwnName) {
  const std::string title(220, 'x');
  // A set drops equal names, so the count falls below four if cutting the title ever lost a label
  // or an extension.
  const std::set<std::string> names = {
      fit_file_name(title, "_high", ".mp4"), fit_file_name(title, "_low", ".mp4"),
      fit_file_name(title, "", ".mp3"), fit_file_name(title, "", ".pdf")};
  EXPECT_EQ(names.size(), 4u);
}

TEST(TaggedFileName, PutsTheTagBeforeASimpleExtensionWithin200Bytes) {
  // The tag is joined with two underscores. It goes at the very end when there is no simple
  // extension: no dot, only a leading dot, nothing after the dot, an underscore in the suffix, or
  // a very long suffix. In the long ASCII row "__72011" takes 7 bytes and ".mp3" takes 4, which
  // leaves 189 of the 200 for the stem.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"Title.mp3", "72011"}, "Title__72011.mp3"},
      {{"a.pdf.part", "1a2b3c4d"}, "a.pdf__1a2b3c4d.part"},
      {{"README", "ab"}, "README__ab"},
      {{".bashrc", "ab"}, ".bashrc__ab"},
      {{"x.tar_gz", "1"}, "x.tar_gz__1"},
      {{"name.", "1"}, "name.__1"},
      {{"clip.extensionlongerthan16", "1"}, "clip.extensionlongerthan16__1"},
      {{std::string(196, 'a') + ".mp3", "72011"}, std::string(189, 'a') + "__72011.mp3"},
      // 64 three-byte characters (192 bytes) fit before the tag; no half character.
      {{[] {
          std::string s;
          for (int i = 0; i < 66; ++i) s += "語";
          return s + ".pdf";
        }(),
        "5"},
       [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "語";
         return s + "__5.pdf";
       }()},
  };
  for (const auto& [input, expected] : cases) {
    const std::string name = tagged_file_name(input.first, input.second);
    EXPECT_EQ(name, expected) << input.first;
    EXPECT_LE(name.size(), 200u);
  }
}

TEST(StudioFolderName, IsTheSafeSlugElseTheNumberElseAFixedName) {
  EXPECT_EQ(studio_folder_name("harborlight", 1001), "harborlight");
  EXPECT_EQ(studio_folder_name("My Studio", 7), "My_Studio");
  EXPECT_EQ(studio_folder_name("../hostile-files", 1667), ".._hostile-files");
  // A slug that sanitises to "_" still counts as a slug; the number is used only when the slug is
  // empty or absent.
  EXPECT_EQ(studio_folder_name("..", 1), "_");
  EXPECT_EQ(studio_folder_name("", 42), "42");
  EXPECT_EQ(studio_folder_name(std::nullopt, 42), "42");
  // The fixed name begins with two underscores, which sanitising would collapse into one, so no
  // sanitised slug can equal it.
  EXPECT_EQ(studio_folder_name(std::nullopt, std::nullopt), kNoStudioFolder);
  EXPECT_EQ(studio_folder_name("", std::nullopt), kNoStudioFolder);
  // No slug or number can name the fallback folder.
  EXPECT_NE(sanitize_filename(kNoStudioFolder), kNoStudioFolder);
}

TEST(BuildMediaUrl, FollowsTheServiceForm) {
  // Punctuation is dropped and the spaces around it become one underscore, so "Grace & Truth"
  // turns into Grace_Truth.
  EXPECT_EQ(
      build_media_url("https://grace.orvelle.test", 812, "Grace & Truth (Part 2)", 4471, "audio"),
      "https://grace.orvelle.test/812/controller/link/action/podcast/type/"
      "audio_Grace_Truth_Part_2/id/4471.mp3");
  // Unlike in file names, an underscore already in the title is removed.
  EXPECT_EQ(build_media_url("https://s.t", 55, "posting_55", 9, "video"),
            "https://s.t/55/controller/link/action/podcast/type/video_posting55/id/9.mp4");
  // Outer whitespace goes and inner runs of tabs, newlines and spaces become one underscore. A pdf
  // link ends at the id, without an extension.
  EXPECT_EQ(build_media_url("https://s.t", 1, "  Notes\t\nfor   May ", 2, "pdf"),
            "https://s.t/1/controller/link/action/podcast/type/pdf_Notes_for_May/id/2");
  EXPECT_EQ(build_media_url("https://s.t", 1, "", 2, "audio"),
            "https://s.t/1/controller/link/action/podcast/type/audio_/id/2.mp3");
  // 101 bytes in all; the two-byte letter is dropped whole rather than split.
  std::string long_title = std::string(99, 'x') + "é";
  EXPECT_EQ(build_media_url("b", 1, long_title, 2, "pdf"),
            "b/1/controller/link/action/podcast/type/pdf_" + std::string(99, 'x') + "/id/2");
}

TEST(ArtworkExtension, TakesTheLastComponentsExtension) {
  // Trailing slashes are ignored when finding the last component, and a dot in a directory name
  // does not count. A name that only starts with a dot has no extension and gets .jpg, while
  // "name." keeps its bare dot.
  const std::pair<const char*, const char*> cases[] = {
      {"covers/2019/img.PNG", ".PNG"},
      {"covers/img", ".jpg"},
      {".hidden", ".jpg"},
      {"a/b.tar.gz", ".gz"},
      {"dir.v2/name", ".jpg"},
      {"x/..", ".jpg"},
      {"x/.", ".jpg"},
      {"img.png/", ".png"},
      {"name.", "."},
      {"", ".jpg"},
      {"a//b.webp//", ".webp"},
  };
  for (auto [path, ext] : cases) EXPECT_EQ(artwork_extension(path), ext) << path;
}

TEST(ArtworkSignedUrl, SignsThePathUpToItsLastSlash) {
  // HMAC-SHA-256("0123456789abcdef0123456789abcdef", "/0-0-0/content/media/7/artwork/covers/"),
  // first 32 hex digits, computed independently with `openssl dgst -sha256 -hmac`.
  EXPECT_EQ(ArtworkSigner("storage.orvelle.test", "0123456789abcdef0123456789abcdef")
                .url(7, "covers/a.png"),
            "https://storage.orvelle.test/" + std::string("8ee50e6c90487e6a22d8ad6ae622fef3") +
                "/0-0-0/content/media/7/artwork/covers/a.png");
}

// The first 32 hex digits of HMAC-SHA-256, from OpenSSL's one-shot call.
std::string one_shot_signature(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t length = 0;
  // This call sets up and frees its own context, so its result cannot depend on an earlier
  // signature, which makes it a fair reference for the reused signer.
  EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, sizeof digest,
            &length);
  std::string hex;
  // 16 bytes at two digits each give the 32 hex digits. The high half comes first, so 0x8e is
  // written "8e".
  for (size_t i = 0; i < 16; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

TEST(ArtworkSigner, ReusedContextSignsEachPathAsIfAlone) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  // One signer serves all the rows. The last row repeats the first after other paths, so state
  // left over from an earlier signature would show. The row with an empty path signs the whole
  // path, because that already ends in a slash.
  ArtworkSigner signer("storage.orvelle.test", key);
  const std::pair<std::uint64_t, std::string> cases[] = {
      {7, "covers/a.png"},        {7, "covers/b.png"}, {8, "x.jpg"}, {0, ""},
      {7, "deep/er/path/z.webp"}, {7, "covers/a.png"},
  };
  for (const auto& [studio, path] : cases) {
    const std::string full = "/0-0-0/content/media/" + std::to_string(studio) + "/artwork/" + path;
    // The + 1 keeps the slash itself in the signed text.
    const std::string signed_part = full.substr(0, full.rfind('/') + 1);
    EXPECT_EQ(signer.url(studio, path),
              "https://storage.orvelle.test/" + one_shot_signature(key, signed_part) + full)
        << path;
  }
}

TEST(ParseDecimal, AcceptsOnlyPlainUnsignedDecimals) {
  EXPECT_EQ(parse_decimal_u64("1234"), 1234u);
  EXPECT_EQ(parse_decimal_u64("+12"), 12u);
  EXPECT_EQ(parse_decimal_u64("18446744073709551615"), 18446744073709551615u);
  // The last value is one more than the largest that fits, so overflow must give no value rather
  // than wrap to 0.
  for (const char* bad :
       {"", "+", "-12", "12.5", "12kB", " 1", "1 ", "++1", "18446744073709551616"}) {
    EXPECT_EQ(parse_decimal_u64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace orv
