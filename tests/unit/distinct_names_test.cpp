// Entries of one download list never share a file, whatever the catalog's
// names, and the names they get do not depend on the catalog's order.
#include "catalog/distinct_names.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "catalog/media_list.h"
#include "json/json_reader.h"

namespace orv {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // key, catalog path

ServiceSettings settings() {
  ServiceSettings s;
  s.public_domain = "orvelle.test";
  s.storage_host = "storage.orvelle.test";
  s.storage_signing_key = "0123456789abcdef0123456789abcdef";
  return s;
}

// Goes through the real parser with default options, so a test covers the whole way from catalog
// text to names. Stored files come back in the order listed, which the tests that index into the
// result rely on.
std::vector<MediaItem> build(const std::string& catalog_text) {
  auto catalog = parse_json<CatalogResponse>(catalog_text);
  EXPECT_TRUE(catalog.ok()) << catalog.error();
  return build_media_list_from_catalog(*catalog, DownloadOptions{}, settings());
}

// Builds a catalog with stored files only, without playlists or postings, so a clash is settled by
// a digest of the key and not by a media id.
std::vector<MediaItem> build_files(const Entries& entries) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& [key, path] : entries) files.push_back({{"key", key}, {"relative_path", path}});
  return build(nlohmann::json{{"studio", {{"url", "s"}}}, {"files", files}}.dump());
}

// Works out the expected tags apart from the code under test. Each byte gives two characters, high
// half first, so 0x3A becomes "3a". The digits argument counts characters, not bytes: 8 of them
// hold 32 bits.
std::string sha256_hex(const std::string& text, std::size_t digits) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex.substr(0, digits);
}

std::string final_path(const MediaItem& item) {
  return item.path + "/" + item.filename;
}

std::map<std::string, std::string> names_by_id(const std::vector<MediaItem>& items) {
  std::map<std::string, std::string> out;
  for (const MediaItem& item : items) out[item.id] = item.filename;
  return out;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// No two ids share a file; no file is another's partial, a folder others
// need, or where a file in such a folder's way is moved aside to; no file's
// partial is a folder others need.
void expect_apart(const std::vector<MediaItem>& items) {
  std::map<std::string, std::string> owner;
  std::set<std::string> folders;
  for (const MediaItem& item : items) {
    auto [it, fresh] = owner.emplace(final_path(item), item.id);
    EXPECT_TRUE(fresh || it->second == item.id) << final_path(item);
    for (std::size_t end = 0; end != std::string::npos; end = item.path.find('/', end + 1)) {
      folders.insert(item.path.substr(0, end));
    }
    folders.insert(item.path);
    EXPECT_LE(item.filename.size(), 200u) << item.filename;
  }
  for (const MediaItem& item : items) {
    const std::string file = final_path(item);
    EXPECT_FALSE(folders.contains(file)) << file;
    EXPECT_FALSE(folders.contains(file + ".part")) << file;
    if (ends_with(file, ".part")) {
      EXPECT_FALSE(owner.contains(file.substr(0, file.size() - 5))) << file;
    }
    if (ends_with(file, ".__moved")) {
      EXPECT_FALSE(folders.contains(file.substr(0, file.size() - 8))) << file;
    }
  }
}

const char* kTwinPostings = R"json({
  "studio": {"id": 9, "url": "s"},
  "playlists": [{"title": "P", "posting_ids": [1, 2]}],
  "postings": {
    "1": {"title": "Twin", "artwork_path": "c.jpg",
          "videos": [{"id": 1, "quality": "h"}, {"id": 2, "quality": "h"}, {"id": 3, "quality": "l"},
                     {"id": 12, "quality": "high__1"}],
          "audios": [{"id": 4}, {"id": 5}], "pdfs": [{"id": 6}, {"id": 7}]},
    "2": {"title": "TITLE", "artwork_path": "x.png",
          "videos": [{"id": 8, "quality": "h"}, {"id": 9, "quality": "l"}],
          "audios": [{"id": 10}], "pdfs": [{"id": 11}]}
  }
})json";

// 220 bytes: "Long title: ", 69 three-byte characters and "!".
std::string long_title() {
  std::string title = "Long title: ";
  for (int i = 0; i < 69; ++i) title += "語";
  return title + "!";
}

TEST(DistinctNames, EveryMediaEntryOfAPostingGetsAFileOfItsOwn) {
  std::string catalog = kTwinPostings;
  // The search is case-sensitive, so it finds the second posting's title and not a "title" key.
  catalog.replace(catalog.find("TITLE"), 5, long_title());
  const std::vector<MediaItem> items = build(catalog);
  ASSERT_EQ(items.size(), 14u);
  expect_apart(items);
  const auto names = names_by_id(items);
  // Videos 1 and 2 both want Twin_high.mp4, so both are tagged with their ids, not just the
  // second. Video 12's quality "high__1" would give video 1's tagged name if its double underscore
  // were kept; it is folded into one.
  const std::map<std::string, std::string> twins = {
      {"video-1", "Twin_high__1.mp4"}, {"video-2", "Twin_high__2.mp4"},
      {"video-3", "Twin_low.mp4"},      // no other low video: today's name
      {"video-12", "Twin_high_1.mp4"},  // a plain name never holds "__"
      {"audio-4", "Twin__4.mp3"},      {"audio-5", "Twin__5.mp3"},
      {"pdf-6", "Twin__6.pdf"},        {"pdf-7", "Twin__7.pdf"},
      {"artwork-1", "Twin.jpg"},
  };
  for (const auto& [id, name] : twins) EXPECT_EQ(names.at(id), name) << id;
  // The long title is cut, not the quality or the extension.
  const std::string cut_title = "Long_title_" + long_title().substr(12, 180);
  // The limit is 200 bytes: 11 for "Long_title_", 180 for 60 whole characters and 9 for
  // "_high.mp4" fill it exactly. "_low.mp4" is one byte shorter, but another character needs
  // three, so the title is cut at the same place.
  EXPECT_EQ(names.at("video-8"), cut_title + "_high.mp4");
  EXPECT_EQ(names.at("video-9"), cut_title + "_low.mp4");
  // A four-byte ending leaves room for 61 characters: 11 + 183 + 4 = 198, and one more would make
  // 201.
  EXPECT_EQ(names.at("audio-10"), "Long_title_" + long_title().substr(12, 183) + ".mp3");
  EXPECT_EQ(names.at("pdf-11"), "Long_title_" + long_title().substr(12, 183) + ".pdf");
  EXPECT_EQ(names.at("artwork-2"), "Long_title_" + long_title().substr(12, 183) + ".png");
}

TEST(DistinctNames, StoredFilesAtOnePathAreToldApartByTheirKeys) {
  const std::vector<MediaItem> items = build_files({
      {"k1", "d/same.bin"},
      {"k2", "d/same.bin"},
      {"k3", "d/other.bin"},
      {"dup", "d/x.bin"},
      {"dup", "d/x.bin"},  // one entry listed twice: one file
      {"twice", "d/y.bin"},
      {"twice", "d/y.bin"},
      {"once", "d/y.bin"},
  });
  ASSERT_EQ(items.size(), 8u);
  expect_apart(items);
  // Being listed twice is no clash, so "dup" keeps its plain name. Once a second key wants the
  // name, as with y.bin, all its entries are tagged, and both "twice" rows get the same tag
  // because it depends on the key alone.
  const std::vector<std::string> expected = {
      "same__" + sha256_hex("k1", 8) + ".bin",
      "same__" + sha256_hex("k2", 8) + ".bin",
      "other.bin",
      "x.bin",
      "x.bin",
      "y__" + sha256_hex("twice", 8) + ".bin",
      "y__" + sha256_hex("twice", 8) + ".bin",
      "y__" + sha256_hex("once", 8) + ".bin",
  };
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].filename, expected[i]) << i;
}

TEST(DistinctNames, PartialMovedAsideAndFolderNamesAreNeverAnEntrysFile) {
  const std::vector<MediaItem> items = build_files({
      {"k/part", "docs/a.pdf.part"},  // before "a.pdf": order does not matter
      {"k/a", "docs/a.pdf"},
      {"k/notes", "notes"},
      {"k/inner", "notes/inner.txt"},
      {"k/moved", "docs.__moved"},
      {"k/lone", "lone.part"},  // no "lone" listed: kept
      {"k/m1", "x.__moved"},    // the names of files moved aside, always
      {"k/m2", "x.__moved-12"},
      {"k/m3", "x.__moved-a"},  // not one of them: kept
  });
  ASSERT_EQ(items.size(), 9u);
  expect_apart(items);
  EXPECT_EQ(items[0].filename, "a.pdf__" + sha256_hex("k/part", 8) + ".part");
  EXPECT_EQ(items[1].filename, "a.pdf");
  EXPECT_EQ(items[2].filename, "notes__" + sha256_hex("k/notes", 8));
  EXPECT_EQ(items[3].filename, "inner.txt");
  EXPECT_EQ(items[4].filename, "docs.__moved__" + sha256_hex("k/moved", 8));
  EXPECT_EQ(items[5].filename, "lone.part");
  EXPECT_EQ(items[6].filename, "x.__moved__" + sha256_hex("k/m1", 8));
  EXPECT_EQ(items[7].filename, "x.__moved-12__" + sha256_hex("k/m2", 8));
  EXPECT_EQ(items[8].filename, "x.__moved-a");
}

// An entry whose partial file would stand where others need a folder gives
// way, small lists and large ones alike.
TEST(DistinctNames, APartialFileNeverStandsWhereAFolderIsNeeded) {
  for (std::size_t extra : {0u, 20u}) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"k/b", "docs/b.pdf"}, {"k/deep", "docs/b.pdf.part/x.bin"}};
    for (std::size_t i = 0; i < extra; ++i) {
      entries.push_back({"k/" + std::to_string(i), "more/" + std::to_string(i) + ".bin"});
    }
    const std::vector<MediaItem> items = build_files(entries);
    SCOPED_TRACE(items.size());
    expect_apart(items);
    EXPECT_EQ(items[0].filename, "b__" + sha256_hex("k/b", 8) + ".pdf");
    EXPECT_EQ(items[1].filename, "x.bin");
  }
}

// A tag can equal another file's own name: the plain name gives way, and the
// names that result are checked again.
TEST(DistinctNames, ATagThatIsAnotherFilesNameIsResolvedUntilNothingMeets) {
  const std::string h1 = sha256_hex("k1", 8);
  // The first two want one name and are tagged; k1's tagged name is k3's plain name, and k3's
  // tagged name is in turn k4's. A single check of the plain names would find only the first
  // clash.
  const std::vector<MediaItem> items = build_files({
      {"k1", "d/a.pdf"},
      {"k2", "d/a.pdf"},
      {"k3", "d/a__" + h1 + ".pdf"},
      {"k4", "d/a__" + h1 + "__" + sha256_hex("k3", 8) + ".pdf"},
  });
  expect_apart(items);
  EXPECT_EQ(items[0].filename, "a__" + h1 + ".pdf");
  EXPECT_EQ(items[1].filename, "a__" + sha256_hex("k2", 8) + ".pdf");
  EXPECT_EQ(items[2].filename, "a__" + h1 + "__" + sha256_hex("k3", 8) + ".pdf");
  // k4's plain name then gives way to k3's tag in turn.
  EXPECT_EQ(items[3].filename,
            "a__" + h1 + "__" + sha256_hex("k3", 8) + "__" + sha256_hex("k4", 8) + ".pdf");
}

TEST(DistinctNames, KeysWhoseShortDigestsMeetGetLongerOnes) {
  // Two keys with the same first 8 hex digits, found by trying.
  std::unordered_map<std::string, std::string> seen;
  std::string a, b;
  // Eight hex digits give 2^32 values, so by the birthday rule a pair turns up after some 80,000
  // keys on average. Keys are never empty, so an empty a means that no pair has been found yet.
  for (int i = 0; a.empty(); ++i) {
    const std::string key = "key-" + std::to_string(i);
    auto [it, fresh] = seen.emplace(sha256_hex(key, 8), key);
    if (!fresh) std::tie(a, b) = std::pair(it->second, key);
  }
  std::vector<MediaItem> items = build_files({{a, "d/same.bin"}, {b, "d/same.bin"}});
  expect_apart(items);
  // Both go to 16 digits, not just one, so neither name depends on which key came first.
  EXPECT_EQ(items[0].filename, "same__" + sha256_hex(a, 16) + ".bin");
  EXPECT_EQ(items[1].filename, "same__" + sha256_hex(b, 16) + ".bin");
}

TEST(DistinctNames, LongNamesStayWithin200BytesWhenTagged) {
  const std::string name(300, 'n');
  const std::vector<MediaItem> items =
      build_files({{"k1", "d/" + name + ".bin"}, {"k2", "d/" + name + ".bin"}});
  expect_apart(items);
  // The stem is cut to make room for the tag and the extension, which stay whole: 186 + 2 + 8 + 4
  // = 200.
  EXPECT_EQ(items[0].filename, std::string(186, 'n') + "__" + sha256_hex("k1", 8) + ".bin");
}

// Holds several kinds of clash at once: a shared path, the partial of a listed file, a file where
// a folder is needed, a moved-aside name and an entry listed twice, next to names that meet
// nothing.
const Entries kMixed = {
    {"k1", "d/same.bin"}, {"k2", "d/same.bin"}, {"k3", "d/other.bin"},    {"k4", "d/a.pdf.part"},
    {"k5", "d/a.pdf"},    {"k6", "d/notes"},    {"k7", "d/notes/in.txt"}, {"dup", "d/x.bin"},
    {"dup", "d/x.bin"},   {"k8", "e/f/g.txt"},  {"k9", "e/f.__moved"},    {"k10", "e/plain.txt"},
};

TEST(DistinctNames, NamesDoNotDependOnCatalogOrder) {
  // Sorting by id takes the order of the list itself out of the comparison, so only a changed name
  // or folder can make a difference.
  const auto sorted_pairs = [](const std::vector<MediaItem>& items) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const MediaItem& item : items) out.emplace_back(item.id, final_path(item));
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto expected = sorted_pairs(build_files(kMixed));
  Entries entries = kMixed;
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(entries.begin(), entries.end(), random);
    EXPECT_EQ(sorted_pairs(build_files(entries)), expected) << "round " << round;
  }
}

// A later catalog with one more entry never gives a file an entry already
// had to a different entry (its own entry may be renamed away from it).
TEST(DistinctNames, OneMoreEntryNeverTakesAnotherEntrysFile) {
  const std::vector<MediaItem> before = build_files(kMixed);
  // They join an existing clash (n1), start one with a plain name (n2, n4), touch nothing (n3),
  // add the partial of a listed file (n5), add a folder below one in use (n6) and turn a listed
  // file's path into a folder (n7).
  const Entries extras = {
      {"n1", "d/same.bin"},    {"n2", "d/other.bin"},      {"n3", "d/fresh.bin"},
      {"n4", "d/a.pdf"},       {"n5", "d/other.bin.part"}, {"n6", "d/notes/deeper/x"},
      {"n7", "e/plain.txt/y"},
  };
  for (const auto& extra : extras) {
    SCOPED_TRACE(extra.second);
    Entries entries = kMixed;
    entries.push_back(extra);
    const std::vector<MediaItem> after = build_files(entries);
    expect_apart(after);
    std::map<std::string, std::string> owner;
    for (const MediaItem& item : after) owner[final_path(item)] = item.id;
    for (const MediaItem& item : before) {
      auto it = owner.find(final_path(item));
      // A path gone from the later list is fine, since its entry was renamed. With n2 added, k3
      // gives up d/other.bin, and n2 must not get it either.
      if (it != owner.end()) {
        EXPECT_EQ(it->second, item.id) << final_path(item);
      }
    }
  }
  // Posting mode: a second audio renames the first away from "T.mp3".
  const std::string one = R"({"studio": {"url": "s"}, "playlists": [{"title": "P",
      "posting_ids": [1]}], "postings": {"1": {"title": "T", "audios": [{"id": 4}AUDIOS]}}})";
  std::string two = one;
  two.replace(two.find("AUDIOS"), 6, R"(, {"id": 5})");
  std::string single = one;
  single.replace(single.find("AUDIOS"), 6, "");
  EXPECT_EQ(build(single)[0].filename, "T.mp3");
  EXPECT_EQ(names_by_id(build(two)),
            (std::map<std::string, std::string>{{"audio-4", "T__4.mp3"}, {"audio-5", "T__5.mp3"}}));
}

// Thousands of entries wanting one name are settled group by group, not
// pair by pair.
TEST(DistinctNames, ThousandsOfEntriesWantingOneNameAllGetTheirOwn) {
  std::vector<MediaItem> items;
  for (int i = 0; i < 20000; ++i) {
    // One folder and one wanted name throughout, but a different id each time, so no two items may
    // end up with the same file name.
    items.push_back(MediaItem{"key-" + std::to_string(i), "same.bin", "s/d", std::nullopt,
                              "key-" + std::to_string(i), 0});
  }
  make_names_distinct(items, NameTag::id_digest);
  expect_apart(items);
  std::set<std::string> names;
  for (const MediaItem& item : items) names.insert(item.filename);
  EXPECT_EQ(names.size(), items.size());
}

}  // namespace
}  // namespace orv
