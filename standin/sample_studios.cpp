// The demo's accounts, its two ordinary studios and the two whose file
// names meet (see sample.h).
#include "standin/model.h"
#include "standin/sample.h"

namespace orv::standin {
namespace {

// Sets the id and size form and leaves the quality unset. Audios and PDFs are used just as this
// returns them; video() starts from the same value and adds a quality.
Media media(std::uint64_t id, SizeForm form = SizeForm::number) {
  Media m;
  m.id = id;
  m.size_form = form;
  return m;
}

// The quality is optional, so a video can be listed with none at all, as 71061 is below.
Media video(std::uint64_t id, std::optional<std::string> quality,
            SizeForm form = SizeForm::number) {
  Media m = media(id, form);
  m.quality = std::move(quality);
  return m;
}

// Fills only the id, title and date. Media lists and the artwork path stay at their defaults until
// the caller sets them, so a posting without artwork is simply one whose path is not assigned.
Posting posting(std::uint64_t id, std::optional<std::string> title, std::string posted) {
  Posting p;
  p.id = id;
  p.title = std::move(title);
  p.posted = std::move(posted);
  return p;
}

// The arguments are the storage key, the friendly name and the relative path, in that order; only
// the key is required. The size form is fixed to a number here, so an entry that needs another
// form has to be changed after the call.
StoredFileEntry stored(std::string key, std::optional<std::string> friendly,
                       std::optional<std::string> relative) {
  return StoredFileEntry{std::move(key), std::move(friendly), std::move(relative), SizeForm::number,
                         nullptr};
}

}  // namespace

// Values are matched to the account's fields by position, so a change to the field order must be
// repeated here. The domain goes into Dana's picture URL only; the other two accounts have no
// picture, and Noa's has no studio id either.
std::vector<Account> sample_accounts(const std::string& domain) {
  return {
      {sample::kDemoEmail, sample::kDemoPassword, "Dana Demo",
       "https://storage." + domain + "/avatars/dana.png", false, sample::kPostingStudioId},
      {sample::kLegacyEmail, sample::kLegacyPassword, "Lee Legacy", std::nullopt, true,
       sample::kFilesStudioId},
      {sample::kNoStudioEmail, sample::kNoStudioPassword, "Noa Nostudio", std::nullopt, false,
       std::nullopt},
  };
}

// Playlists name postings by id, and the two sides do not match one to one. 5102 is in both 301
// and 302, 5999 is listed in 302 but has no posting below, 303 has no title, and 305 has no id
// list at all, which differs from an empty list.
Studio harbor_light_studio() {
  Studio s;
  s.id = sample::kPostingStudioId;
  s.name = "Harbor Light Studio";
  s.url = sample::kPostingStudioUrl;
  s.playlists = {
      {301, "Sunday Services", std::vector<std::uint64_t>{5101, 5102, 5103}},
      {302, "Youth / Kids", std::vector<std::uint64_t>{5201, 5102, 5999}},
      {303, std::nullopt, std::vector<std::uint64_t>{5301, 5302}},
      {304, "Special Events", std::vector<std::uint64_t>{5401}},
      {305, "Coming Soon", std::nullopt},
  };

  // One variable serves all the postings. Each call to posting() replaces the whole value, so
  // media and artwork set for the previous posting do not carry over, and the assignment into
  // s.postings keeps a copy under the posting's own id.
  Posting p = posting(5101, "Sunday Service", "2024-03-03");
  p.videos = {video(71011, "h"), video(71012, "l", SizeForm::text)};
  p.audios = {media(72011)};
  p.pdfs = {media(73011, SizeForm::text)};
  p.artwork_path = "covers/2024/sunday.jpg";
  s.postings[p.id] = p;

  // The title holds an ampersand and parentheses, and the artwork's extension is in capitals.
  p = posting(5102, "Grace & Truth (Part 2)", "2024-03-10");
  p.videos = {video(71021, "720p")};
  p.audios = {media(72021, SizeForm::text)};
  p.artwork_path = "covers/grace.PNG";
  s.postings[p.id] = p;

  p = posting(5103, "Café Worship Night", "2024-03-17");
  // Built by hand because media() and video() both require an id. This item has a quality but no
  // id, and it sits beside an ordinary video in the same list.
  Media no_id;
  no_id.quality = "h";
  p.videos = {video(71031, "m"), no_id};
  p.artwork_path = "covers/cafe.webp";
  s.postings[p.id] = p;

  // The title contains a colon and a slash, and the artwork path has no extension.
  p = posting(5201, "Kids Camp: Day 1/2", "2024-06-01");
  p.videos = {video(71041, "h"), video(71042, "l")};
  p.pdfs = {media(73041)};
  p.artwork_path = "kids/camp";
  s.postings[p.id] = p;

  // Neither a title nor an artwork path is set, and there are no videos.
  p = posting(5301, std::nullopt, "2024-07-07");
  p.audios = {media(72051)};
  p.pdfs = {media(73051, SizeForm::text)};
  s.postings[p.id] = p;

  // The title has spaces at both ends and runs of several inside. The artwork's file name starts
  // with its only dot, so there is nothing before the extension.
  p = posting(5302, "  Evening   Prayer  ", "2024-07-14");
  p.videos = {video(71061, std::nullopt)};
  p.audios = {media(72061)};
  p.artwork_path = "covers/.hidden";
  s.postings[p.id] = p;

  p = posting(5401, "Christmas Concert", "2024-12-24");
  p.videos = {video(71071, "h"), video(71072, "")};
  p.artwork_path = "events/xmas.jpeg";
  s.postings[p.id] = p;
  return s;
}

// This studio is described by stored files instead of playlists and postings, which are not filled
// in.
Studio northwind_studio() {
  Studio s;
  s.id = sample::kFilesStudioId;
  s.name = "Northwind Archive";
  s.url = sample::kFilesStudioUrl;
  // The three names of an entry are independent. The first file's friendly path has capitals and
  // spaces where its relative path has neither, the picnic photo even has a different file name in
  // each, "nw/escape" has a relative path that starts with parent steps, and "nw/no-path" has only
  // its key.
  std::vector<StoredFileEntry> files = {
      stored("nw/2023/annual-report.pdf", "Reports/2023/Annual Report.pdf",
             "reports/2023/annual-report.pdf"),
      stored("nw/media/intro.mp4", "", "media/intro.mp4"),
      stored("nw/media/clips/clip-01.mp4", std::nullopt, "media/clips/clip-01.mp4"),
      stored("nw/readme.txt", std::nullopt, "readme.txt"),
      stored("nw/Photos/Summer Picnic.jpg", "Photos/Summer Picnic.jpg", "photos/picnic.jpg"),
      stored("nw/deep/a/b/c/d.bin", "Deep/a/b/c/d.bin", "deep/a/b/c/d.bin"),
      stored("nw/escape", std::nullopt, "../../etc/x"),
      stored("nw/no-path", std::nullopt, std::nullopt),
  };
  // Made apart from the list because stored() sets a numeric size form. The form must be changed
  // before push_back, which stores a copy.
  StoredFileEntry no_size = stored("nw/misc/nosize.bin", std::nullopt, "misc/nosize.bin");
  no_size.size_form = SizeForm::omitted;
  files.push_back(no_size);
  s.files = files;
  return s;
}

namespace {

// 220 bytes: "Long title: ", 69 three-byte characters and "!".
std::string long_title() {
  // The prefix is 12 bytes, the loop adds 69 * 3 = 207 and the last character 1. Character
  // boundaries after the prefix fall at 12 plus a multiple of 3, so a cut at 200 bytes would split
  // a character: 188 is not divisible by 3.
  std::string title = "Long title: ";
  for (int i = 0; i < 69; ++i) title += "\u8a9e";
  return title + "!";
}

}  // namespace

Studio twin_names_studio() {
  Studio s;
  s.id = sample::kTwinNamesStudioId;
  s.name = "Twin Names Studio";
  s.url = sample::kTwinNamesStudioUrl;
  s.playlists = {{311, "Lessons", std::vector<std::uint64_t>{9101, 9102}}};

  Posting p = posting(9101, "Twin Media", "2025-01-05");
  // 91011 and 91012 share posting, kind and quality, so only the id tells them apart. The two
  // audios and the two PDFs are alike in the same way.
  p.videos = {video(91011, "h"), video(91012, "h"), video(91013, "l")};
  p.audios = {media(92011), media(92012)};
  p.pdfs = {media(93011), media(93012)};
  p.artwork_path = "twins/cover.jpg";
  s.postings[p.id] = p;

  p = posting(9102, long_title(), "2025-01-12");
  p.videos = {video(91021, "h"), video(91022, "l")};
  p.audios = {media(92021)};
  p.pdfs = {media(93021)};
  p.artwork_path = "long/cover.png";
  s.postings[p.id] = p;
  return s;
}

// The keys are all different; the relative paths are what collide. Two entries share
// "docs/same.bin", "notes" is a file while "notes/inner.txt" needs a folder of that name, and
// "docs/a.pdf.part" is "docs/a.pdf" with a suffix added.
Studio twin_files_studio() {
  Studio s;
  s.id = sample::kTwinFilesStudioId;
  s.name = "Twin Files Studio";
  s.url = sample::kTwinFilesStudioUrl;
  s.files = std::vector<StoredFileEntry>{
      stored("tf/a.pdf.part", std::nullopt, "docs/a.pdf.part"),
      stored("tf/a.pdf", std::nullopt, "docs/a.pdf"),
      stored("tf/same-1", std::nullopt, "docs/same.bin"),
      stored("tf/same-2", std::nullopt, "docs/same.bin"),
      stored("tf/notes", std::nullopt, "notes"),
      stored("tf/notes-inner", std::nullopt, "notes/inner.txt"),
  };
  return s;
}

}  // namespace orv::standin
