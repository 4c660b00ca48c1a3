/*
 * Generates studios of any requested size from counters, so nothing has to be stored per posting.
 * A posting is computed from its id alone, and the catalog is written straight into one string by
 * calling the same function for each id in turn, which keeps single lookups and the catalog in
 * agreement. Media sizes are summed while the postings are written, so the stats have to come last
 * in the text. The files studio is the exception: its entries are built in full as a list.
 */
#include "standin/synthetic.h"

#include <algorithm>

#include "standin/content.h"
#include "standin/sample.h"

namespace orv::standin {
namespace {

std::string artwork_of(std::uint64_t posting_id) {
  return "synthetic/" + std::to_string(posting_id) + ".jpg";
}

// Appends JSON text directly, without building a value tree. Strings go in unescaped, so whatever
// is written must contain no quotes, backslashes or control characters.
struct Writer {
  std::string out;
  Writer& operator<<(std::string_view s) {
    out.append(s);
    return *this;
  }
  Writer& operator<<(std::uint64_t n) {
    out.append(std::to_string(n));
    return *this;
  }
};

// Indexed by the numeric value of MediaKind. The stats read the slots as video, audio and PDF in
// that order, so the enum's values must keep matching.
struct Totals {
  std::uint64_t bytes[3] = {0, 0, 0};
};

// The id must be set, and for a video the quality too, as both are dereferenced unchecked. Types
// vary by kind: a PDF's size is a quoted string while the others are numbers, and an audio's
// duration is text while a video's is a number.
void write_media(Writer& w, const Media& m, MediaKind kind, std::uint64_t size) {
  w << "{\"id\":" << *m.id << ",\"size\":";
  if (kind == MediaKind::pdf) {
    w << "\"" << size << "\"}";
    return;
  }
  w << size;
  if (kind == MediaKind::video) {
    bool high = m.quality == "h";
    w << ",\"quality\":\"" << *m.quality << "\",\"width\":" << (high ? 1920u : 640u)
      << ",\"height\":" << (high ? 1080u : 360u) << ",\"duration\":600}";
  } else {
    w << ",\"duration\":\"10:00\"}";
  }
}

// Writes one member of the postings object, keyed by the id as a string. Title and artwork path
// must be set.
void write_posting(Writer& w, const Posting& p, const std::string& host, std::uint64_t media_bytes,
                   std::uint64_t max_bytes, Totals& totals) {
  w << "\"" << p.id << "\":{\"title\":\"" << *p.title << "\",\"posted\":\"" << p.posted << "\"";
  for (MediaKind kind : {MediaKind::video, MediaKind::audio, MediaKind::pdf}) {
    w << ",\"" << kind_name(kind) << "s\":[";
    bool first = true;
    for (const Media& m : p.media(kind)) {
      // One computed size goes into both the totals and the media entry, so the stats equal the
      // sum of the listed sizes.
      std::uint64_t size = media_size(host, kind, *m.id, media_bytes, max_bytes);
      totals.bytes[static_cast<int>(kind)] += size;
      if (!first) w << ",";
      first = false;
      write_media(w, m, kind, size);
    }
    w << "]";
  }
  w << ",\"artwork_path\":\"" << *p.artwork_path << "\"}";
}

// Cuts the postings into consecutive runs. With a playlist size of 50 and 120 postings, the runs
// are 1 to 50, 51 to 100 and 101 to 120, the last cut short by the min below. Zero postings give
// an empty array.
void write_playlists(Writer& w, std::uint64_t postings) {
  w << "\"playlists\":[";
  for (std::uint64_t start = 1, n = 1; start <= postings; start += kSyntheticPlaylistSize, ++n) {
    if (n > 1) w << ",";
    w << "{\"id\":" << 900000 + n << ",\"title\":\"Synthetic playlist " << n
      << "\",\"posting_ids\":[";
    std::uint64_t end = std::min(postings, start + kSyntheticPlaylistSize - 1);
    for (std::uint64_t i = start; i <= end; ++i) {
      if (i > start) w << ",";
      w << kSyntheticPostingBase + i;
    }
    w << "]}";
  }
  w << "]";
}

}  // namespace

// Carries no playlists or postings, only the flag that marks it as synthetic.
Studio synthetic_studio() {
  Studio s;
  s.id = sample::kSyntheticStudioId;
  s.name = "Synthetic Load Studio";
  s.url = sample::kSyntheticStudioUrl;
  s.synthetic = true;
  return s;
}

Studio synthetic_files_studio(std::uint64_t files) {
  Studio s;
  s.id = sample::kSyntheticFilesStudioId;
  s.name = "Synthetic Files Studio";
  s.url = sample::kSyntheticFilesStudioUrl;
  // Creates the list even when no files are asked for, so the loop can push into it.
  s.files.emplace();
  for (std::uint64_t i = 0; i < files; ++i) {
    // The extension keeps one key's hex form from being a prefix of another's.
    const std::string name = std::to_string(i) + ".bin";
    StoredFileEntry entry;
    entry.key = "soak/" + name;
    // Spreads the files over five folders: file 7 has the key "soak/7.bin" and the path
    // "folder-2/file-7.bin".
    entry.relative_path = "folder-" + std::to_string(i % 5) + "/file-" + name;
    s.files->push_back(std::move(entry));
  }
  return s;
}

std::optional<Posting> synthetic_posting(std::uint64_t posting_id, std::uint64_t postings) {
  // Valid ids run from the base plus 1 to the base plus the number of postings. The first test
  // must come first, because the unsigned subtraction would wrap around for an id below the base.
  if (posting_id <= kSyntheticPostingBase || posting_id - kSyntheticPostingBase > postings) {
    return std::nullopt;
  }
  Posting p;
  p.id = posting_id;
  p.title = "Synthetic posting " + std::to_string(posting_id - kSyntheticPostingBase);
  p.posted = "2024-01-01";
  auto entry = [&](std::uint64_t slot, std::optional<std::string> quality) {
    Media m;
    // Slots 1 to 4 become the last digit, so media ids do not repeat across postings: posting 12
    // would get 121 to 124.
    m.id = posting_id * 10 + slot;
    m.quality = std::move(quality);
    return m;
  };
  p.videos = {entry(1, "h"), entry(2, "l")};
  p.audios = {entry(3, std::nullopt)};
  p.pdfs = {entry(4, std::nullopt)};
  // Matches write_media, which writes a PDF's size as text.
  p.pdfs[0].size_form = SizeForm::text;
  p.artwork_path = artwork_of(posting_id);
  return p;
}

std::string synthetic_catalog_text(std::uint64_t postings, std::uint64_t media_bytes,
                                   const std::string& domain, std::uint64_t max_bytes) {
  Studio s = synthetic_studio();
  std::string host = s.url + "." + domain;
  Writer w;
  // An estimate to avoid regrowing the string; a longer catalog still fits.
  w.out.reserve(postings * 360 + 1024);
  w << "{\"studio\":{\"id\":" << s.id << ",\"name\":\"" << s.name << "\",\"url\":\"" << s.url
    << "\"},";
  write_playlists(w, postings);
  w << ",\"postings\":{";
  Totals totals;
  for (std::uint64_t i = 1; i <= postings; ++i) {
    if (i > 1) w << ",";
    write_posting(w, *synthetic_posting(kSyntheticPostingBase + i, postings), host, media_bytes,
                  max_bytes, totals);
  }
  // Rounds up to count a partly filled last playlist, as write_playlists does: 120 postings at 50
  // each give 169 / 50 = 3.
  std::uint64_t playlists = (postings + kSyntheticPlaylistSize - 1) / kSyntheticPlaylistSize;
  std::uint64_t all = totals.bytes[0] + totals.bytes[1] + totals.bytes[2];
  // Each posting counts five files: two videos, an audio, a PDF and an artwork. The byte totals
  // cover the media only.
  w << "},\"stats\":{\"total_playlists\":" << playlists << ",\"total_postings\":" << postings
    << ",\"total_videos\":" << 2 * postings << ",\"total_audios\":" << postings
    << ",\"total_pdfs\":" << postings << ",\"total_artworks\":" << postings
    << ",\"video_bytes\":" << totals.bytes[0] << ",\"audio_bytes\":" << totals.bytes[1]
    << ",\"pdf_bytes\":" << totals.bytes[2] << ",\"total_files\":" << 5 * postings
    << ",\"total_bytes\":" << all << "}}";
  // A member of a local variable is not moved implicitly on return, so without std::move the whole
  // text would be copied.
  return std::move(w.out);
}

}  // namespace orv::standin
