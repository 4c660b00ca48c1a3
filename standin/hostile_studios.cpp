// Studios whose names and values try to break the client (see sample.h).
#include "standin/model.h"
#include "standin/sample.h"

namespace orv::standin {
namespace {

using namespace std::string_literals;  // "..."s keeps embedded NULs

// Makes the text after it display from right to left: "gnp.exe" in playlist 607 shows as
// "exe.png", though its bytes still end in ".exe".
const std::string kRightToLeftOverride = "\u202E";

// 10,000 characters, plain ASCII where the URL title part is cut at 100 bytes.
std::string ten_thousand_characters() {
  std::string text;
  while (text.size() < 10000) text += "Long title ";
  // The 11-character phrase overshoots: 910 copies make 10,010 characters, cut here to exactly
  // 10,000.
  text.resize(10000);
  return text;
}

// Takes any JSON value, so text, negative numbers, null and arrays can all stand where a size
// belongs.
Media sized(std::uint64_t id, nlohmann::ordered_json size) {
  Media m;
  m.id = id;
  m.size_form = SizeForm::custom;
  m.custom_size = std::move(size);
  return m;
}

Media plain(std::uint64_t id) {
  Media m;
  m.id = id;
  return m;
}

Posting posting(std::uint64_t id, std::string title) {
  Posting p;
  p.id = id;
  p.title = std::move(title);
  // The s suffix keeps all six characters; as a plain literal the string would end at the leading
  // NUL and be empty.
  p.posted = "\u0000never"s;
  return p;
}

StoredFileEntry file(std::string key, std::optional<std::string> friendly,
                     std::optional<std::string> relative) {
  return StoredFileEntry{std::move(key), std::move(friendly), std::move(relative), SizeForm::number,
                         nullptr};
}

}  // namespace

Studio hostile_studio() {
  Studio s;
  s.id = sample::kHostileStudioId;
  s.name = "Hostile <img src=x onerror=alert(1)> Studio";
  s.url = sample::kHostileStudioUrl;
  // Each playlist lists postings whose titles are awkward in a similar way, so both levels are
  // tried: playlist 601 and its posting 6101 are both titled "..".
  s.playlists = {
      {601, "..", std::vector<std::uint64_t>{6101}},
      {602, "../../etc", std::vector<std::uint64_t>{6102}},
      {603, "/abs/olute", std::vector<std::uint64_t>{6103}},
      {604, ten_thousand_characters(), std::vector<std::uint64_t>{6104}},
      {605, "CON", std::vector<std::uint64_t>{6105, 6106}},
      {606, "with\u0000nul"s, std::vector<std::uint64_t>{6107}},
      {607, kRightToLeftOverride + "gnp.exe", std::vector<std::uint64_t>{6108}},
      {608, "", std::vector<std::uint64_t>{6109}},
  };
  Posting p = posting(6101, "..");
  p.videos = {plain(81011)};
  p.videos[0].quality = "../../h";
  p.artwork_path = "../../../../etc/passwd";
  s.postings[p.id] = p;

  // posting() returns a fresh value that replaces p whole, so media and artwork of the posting
  // before do not carry over. The map already holds its own copy of that one.
  p = posting(6102, "../../../../tmp/pwned");
  // The number is 2^64 times 10,000, so arithmetic that wraps at 64 bits would end at 0 and look
  // like an empty file.
  p.audios = {sized(81021, "184467440737095516160000")};  // overflows 64 bits
  p.artwork_path = "/abs/cover.png";
  s.postings[p.id] = p;

  p = posting(6103, "/etc/passwd");
  // Signs, a fraction and a unit as text, then a negative and a fractional JSON number. A parser
  // that stops at the first odd character would take "12.5" and "12kB" for 12.
  p.pdfs = {sized(81031, "+12"),  sized(81032, "-12"), sized(81033, "12.5"),
            sized(81034, "12kB"), sized(81035, -12),   sized(81036, 12.5)};
  s.postings[p.id] = p;

  p = posting(6104, ten_thousand_characters());
  p.videos = {plain(81041)};
  p.videos[0].quality = ten_thousand_characters();
  s.postings[p.id] = p;

  p = posting(6105, "CON");
  p.audios = {plain(81051)};
  p.artwork_path = "..";
  s.postings[p.id] = p;

  // Windows reserves device names such as NUL even with an extension, so comparing the whole title
  // with "NUL" is not enough.
  p = posting(6106, "NUL.txt");
  // Longer than the 20 digits of the largest 64-bit number, yet its value is just 42: length alone
  // does not show overflow.
  p.pdfs = {sized(81061, "00000000000000000000000000000000000000000042")};
  s.postings[p.id] = p;

  p = posting(6107, "nul\u0000byte"s);
  p.audios = {plain(81071)};
  s.postings[p.id] = p;

  // Displays as "reportexe.pdf". The invisible right-to-left mark comes last, so a test for a name
  // ending in ".exe" misses it.
  p = posting(6108, "report" + kRightToLeftOverride + "fdp.exe\u200F");
  p.videos = {plain(81081)};
  p.artwork_path = "art/" + kRightToLeftOverride + "gpj.exe";
  s.postings[p.id] = p;

  // Three spaces: not empty as it stands, but empty once trimmed.
  p = posting(6109, "   ");
  p.audios = {sized(81091, nullptr), sized(81092, nlohmann::ordered_json::array({1, 2}))};
  s.postings[p.id] = p;

  // Keyed by an overlong number that no playlist can name.
  Posting orphan = posting(6110, "Orphan");
  orphan.audios = {plain(81101)};
  orphan.key_text = "000000000000000000000000000000006110";
  s.postings[orphan.id] = orphan;
  return s;
}

Studio hostile_files_studio() {
  Studio s;
  s.id = sample::kHostileFilesStudioId;
  s.name = "Hostile Files Studio";
  s.url = "../hostile-files";
  // Arguments are key, friendly name and relative path. The hostile text moves between them, so
  // handling one field does not cover the others: "hf/shadow" has an absolute friendly name beside
  // a plain relative path, and a later entry has ".." in its key alone. The two "hf/dup" entries
  // are identical, so they collide on key and path.
  std::vector<StoredFileEntry> files = {
      file("hf/passwd", std::nullopt, "../../../../etc/passwd"),
      file("hf/shadow", "/etc/shadow", "etc/shadow"),
      file("hf/dotdot", std::nullopt, "a/../../b/evil.txt"),
      file("hf/con", std::nullopt, "CON"),
      file("hf/nul", std::nullopt, "dir/NUL.txt"),
      file("hf/aux", "AUX/COM1.log", std::nullopt),
      file("hf/nul-byte", "dir\u0000nul/file\u0000.txt"s, std::nullopt),
      file("hf/rtl", kRightToLeftOverride + "txt.exe", std::nullopt),
      file("hf/long", std::nullopt, "long/" + std::string(10000, 'x') + ".bin"),
      file("hf/dots-only", "./././", std::nullopt),
      file("hf/empty", "", ""),
      file("../../../etc/passwd", std::nullopt, "keys/dotdot-key.bin"),
      file("hf/dup", std::nullopt, "dup/same.bin"),
      file("hf/dup", std::nullopt, "dup/same.bin"),
  };
  StoredFileEntry huge = file("hf/huge", std::nullopt, "huge.bin");
  huge.size_form = SizeForm::custom;
  // Fits in 64 bits, but adding even 1 wraps to 0, and a cast to a signed 64-bit type gives -1.
  huge.custom_size = UINT64_MAX;
  files.push_back(huge);
  s.files = files;
  return s;
}

Studio broken_studio() {
  Studio s;
  s.id = sample::kBrokenStudioId;
  s.name = "Broken Catalog Studio";
  s.url = "broken";
  // Kept as raw text because a parsed object would not keep both copies of "name" or
  // "total_files". The syntax is valid; the types and ranges are not: 18446744073709551616 is one
  // more than 64 bits can hold.
  s.verbatim_catalog = R"({
  "studio": {"id": 1668, "name": "Broken Catalog Studio", "url": "broken", "name": "Twice"},
  "playlists": [{"id": "301", "title": 7, "posting_ids": ["12", -1, 1.5, 18446744073709551616]}],
  "postings": {"12": {"title": ["not", "text"], "videos": {"id": 1}, "artwork_path": false}},
  "files": [{"relative_path": "no-key.bin", "size": -1}],
  "stats": {"total_playlists": null, "total_files": "many", "total_files": 3}
})";
  return s;
}

}  // namespace orv::standin
