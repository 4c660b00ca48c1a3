/*
 * Checks how a parsed catalog becomes the flat list of items to download, in its two modes:
 * playlists that point into a map of postings, and a plain "files" array. Each test hands JSON
 * text to build(), which parses it and calls build_media_list_from_catalog with fixed settings, so
 * expected links can be written out in full. The tests pin the order of items, their folders and
 * names, and what is skipped or replaced when catalog fields are missing or odd.
 */
#include "catalog/media_list.h"

#include <gtest/gtest.h>

#include "catalog/naming.h"
#include "json/json_reader.h"

namespace orv {
namespace {

ServiceSettings naming_settings() {
  ServiceSettings s;
  s.public_domain = "orvelle.test";
  s.storage_host = "storage.orvelle.test";
  s.storage_signing_key = "0123456789abcdef0123456789abcdef";
  return s;
}

std::vector<MediaItem> build(const std::string& catalog_text, DownloadOptions options = {}) {
  auto catalog = parse_json<CatalogResponse>(catalog_text);
  EXPECT_TRUE(catalog.ok()) << catalog.error();
  return build_media_list_from_catalog(*catalog, options, naming_settings());
}

// Gives 11 items. Posting 10 yields six: three videos with an id, one audio, one pdf and one
// artwork. Posting 99 yields none and posting 11 yields two. Playlist 2 lists those two again,
// playlist 3 adds one pdf and playlist 4 nothing. Adding or moving an entry shifts the indexes the
// tests below use.
const char* kPostingCatalog = R"json({
  "studio": {"id": 7, "name": "Grace", "url": "grace"},
  "playlists": [
    {"id": 1, "title": "Sunday Services", "posting_ids": [10, 99, 11]},
    {"id": 2, "posting_ids": [11]},
    {"id": 3, "title": "..", "posting_ids": [12]},
    {"id": 4, "title": "Empty"}
  ],
  "postings": {
    "10": {"title": "Sunday Service", "artwork_path": "covers/2019/img.PNG",
           "videos": [{"id": 1, "quality": "h", "size": 100}, {"id": 2, "quality": "720p", "size": "+20"},
                      {"quality": "l", "size": 5}, {"id": 3, "size": -4}],
           "audios": [{"id": 4, "size": "12kB"}], "pdfs": [{"id": 5, "size": 1e3}]},
    "11": {"audios": [{"id": 6, "size": 18446744073709551615}], "artwork_path": "covers/img"},
    "12": {"title": "Grace & Truth (Part 2)", "pdfs": [{"id": 8, "size": 9}]}
  }
})json";

TEST(PostingMode, NamesFoldersUrlsAndSizesInCatalogOrder) {
  auto items = build(kPostingCatalog);
  ASSERT_EQ(items.size(), 11u);
  const std::string base = "https://grace.orvelle.test/";
  // The folder is slug, playlist title, then posting id, and quality "h" is spelled "high" in the
  // name. The empty fifth field is the storage key, which is filled only in files mode.
  EXPECT_EQ(
      items[0],
      (MediaItem{"video-1", "Sunday_Service_high.mp4", "grace/Sunday_Services/10",
                 base + "10/controller/link/action/podcast/type/video_Sunday_Service/id/1.mp4",
                 std::nullopt, 100}));
  // A quality that is not one of the short codes goes into the name as it stands.
  EXPECT_EQ(items[1].filename, "Sunday_Service_720p.mp4");
  // A size may come as a string, and one leading plus sign is accepted.
  EXPECT_EQ(items[1].size, 20u);
  // The entry without "id" is skipped; the next one has no quality and a negative size.
  EXPECT_EQ(items[2].id, "video-3");
  EXPECT_EQ(items[2].filename, "Sunday_Service_unknown.mp4");
  EXPECT_EQ(items[2].size, 0u);
  EXPECT_EQ(items[3].id, "audio-4");
  EXPECT_EQ(items[3].size, 0u);  // "12kB"
  EXPECT_EQ(items[4].id, "pdf-5");
  EXPECT_EQ(items[4].url, base + "10/controller/link/action/podcast/type/pdf_Sunday_Service/id/5");
  EXPECT_EQ(items[4].size, 0u);  // 1e3 is not an integer
  EXPECT_EQ(items[5].id, "artwork-10");
  // The extension comes from artwork_path with its case kept, while the stem comes from the
  // posting's title.
  EXPECT_EQ(items[5].filename, "Sunday_Service.PNG");
  EXPECT_EQ(items[5].path, "grace/Sunday_Services/10/artwork");
  EXPECT_EQ(items[5].url,
            ArtworkSigner("storage.orvelle.test", naming_settings().storage_signing_key)
                .url(7, "covers/2019/img.PNG"));
  // Posting 99 is missing from "postings"; posting 11 has no title.
  EXPECT_EQ(items[6].filename, "posting_11.mp3");
  EXPECT_EQ(items[6].url, base + "11/controller/link/action/podcast/type/audio_posting11/id/6.mp3");
  // The largest unsigned 64-bit value must come through exactly, without a detour through a signed
  // or floating type.
  EXPECT_EQ(items[6].size, 18446744073709551615u);
  EXPECT_EQ(items[7].filename, "posting_11.jpg");
  // The same posting under a playlist without title is listed again there.
  EXPECT_EQ(items[8].path, "grace/Unknown_Playlist/11");
  // Ids are therefore not unique within a list; the path tells the two entries apart.
  EXPECT_EQ(items[8].id, items[6].id);
  EXPECT_EQ(items[10].path, "grace/_/12");  // a playlist titled ".."
  EXPECT_EQ(items[10].url,
            base + "12/controller/link/action/podcast/type/pdf_Grace_Truth_Part_2/id/8");
}

TEST(PostingMode, SecondPlaylistListsTheSharedPostingAgain) {
  auto items = build(R"({"studio": {"url": "g"}, "playlists": [
      {"title": "A", "posting_ids": [1]}, {"posting_ids": [1]}],
      "postings": {"1": {"audios": [{"id": 3}]}}})");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].path, "g/A/1");
  EXPECT_EQ(items[1].path, "g/Unknown_Playlist/1");
  EXPECT_EQ(items[0].id, items[1].id);
}

// Both modes put a studio's files in one folder of its own, named as the
// page's preview names it.
TEST(StudioFolder, HoldsEverythingInBothModes) {
  struct Case {
    std::string studio, folder;
  };
  // The slug is sanitised first; an empty, null or absent slug falls back to the numeric id, and
  // with neither the fixed name is used.
  const Case cases[] = {
      {R"("url": "Youth / Kids", "id": 3)", "Youth_Kids"},
      {R"("url": "", "id": 3)", "3"},
      {R"("id": 3)", "3"},
      {R"("url": null)", "__unknown_studio"},
  };
  for (const Case& c : cases) {
    const std::string studio = R"({"studio": {)" + c.studio + "}, ";
    auto posting = build(studio + R"("playlists": [{"title": "P", "posting_ids": [1]}],
                                     "postings": {"1": {"audios": [{"id": 2}]}}})");
    auto files = build(studio + R"("files": [{"key": "k", "relative_path": "a/b.pdf"}]})");
    ASSERT_EQ(posting.size(), 1u);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(posting[0].path, c.folder + "/P/1") << c.studio;
    EXPECT_EQ(files[0].path, c.folder + "/a") << c.studio;
  }
}

TEST(PostingMode, OptionsSelectKinds) {
  DownloadOptions no_video;
  no_video.include_videos = false;
  auto items = build(kPostingCatalog, no_video);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  for (const auto& item : items) EXPECT_NE(item.id.rfind("video-", 0), 0u) << item.id;
  DownloadOptions none{false, false, false, false};
  EXPECT_TRUE(build(kPostingCatalog, none).empty());
}

TEST(PostingMode, MissingPartsGiveAnEmptyList) {
  EXPECT_TRUE(build("{}").empty());
  EXPECT_TRUE(build(R"({"playlists": [], "postings": {}})").empty());  // no studio
  // The playlist names posting 1, but there is no postings map to find it in.
  EXPECT_TRUE(build(R"({"studio": {}, "playlists": [{"posting_ids": [1]}]})").empty());
}

TEST(FilesMode, WinsEvenWhenEmpty) {
  std::string catalog = kPostingCatalog;
  // The playlists and postings stay in the text, so an empty result shows that the mere presence
  // of "files" selects files mode.
  catalog.insert(catalog.find('{') + 1, R"("files": [],)");
  EXPECT_TRUE(build(catalog).empty());
}

TEST(FilesMode, KeepsCatalogPathsInsideTheStudioFolder) {
  // Six entries give four items. An empty friendly_path falls back to relative_path, as k/1 shows.
  // k/4 is left with no name once its dot components are dropped, and k/5 has no path at all, so
  // both are skipped.
  auto items = build(R"({"studio": {"id": 42, "url": ""}, "files": [
      {"key": "k/1", "friendly_path": "", "relative_path": "a/b/c.mp3", "size": 10},
      {"key": "k/2", "relative_path": "c.mp3"},
      {"key": "k/3", "friendly_path": "../../etc/x", "relative_path": "ignored"},
      {"key": "k/4", "relative_path": "/./../"},
      {"key": "k/5"},
      {"key": "k/6", "relative_path": "/abs//dir/..\u0000x/n\u0000ame"}]})");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], (MediaItem{"k/1", "c.mp3", "42/a/b", std::nullopt, "k/1", 10}));
  EXPECT_EQ(items[1].path, "42");
  // Both ".." components are dropped rather than resolved, so the path cannot climb out of 42, and
  // friendly_path wins over relative_path.
  EXPECT_EQ(items[2].path, "42/etc");
  EXPECT_EQ(items[2].filename, "x");
  EXPECT_EQ(items[3].path, "42/abs/dir/.._x");
  EXPECT_EQ(items[3].filename, "n_ame");
}

TEST(FilesMode, StudioFolderComesFromTheUrlSlug) {
  auto items = build(R"({"studio": {"id": 42, "url": "My Studio"}, "files": [
      {"key": "k", "relative_path": "f.pdf"}]})");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, "My_Studio");
}

}  // namespace
}  // namespace orv
