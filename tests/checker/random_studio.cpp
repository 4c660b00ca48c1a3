#include "checker/random_studio.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using standin::Media;
using standin::Playlist;
using standin::Posting;
using standin::SizeForm;
using standin::StoredFileEntry;
using standin::Studio;

using Title = std::optional<std::string>;

// Playlist titles by the folder they give: titles of one class meet on disk.
// A playlist's id is its class times 100 plus a number, so a change can tell
// the classes apart.
const std::vector<std::vector<Title>> kPlaylistClasses = {
    {"Sunday Services", "Sunday  Services", "Sunday/Services", "Sunday: Services"},
    {std::nullopt, "Unknown Playlist", "Unknown_Playlist"},
    {"Youth & Kids", "Youth Kids"},
    {"Café Nights"},
    {"..", "_", "?"},
    {std::string(70 * 3, 'x') + "A", std::string(70 * 3, 'x') + "B"},
    {"講演会 2024"},
};

std::string long_title() {
  std::string title;
  while (title.size() < 230) title += "Ünïcödé ";
  return title;
}

const std::vector<Title> kPostingTitles = {
    "Sunday Service",
    "Grace & Truth (Part 2)",
    std::nullopt,
    "Café Worship Night",
    "Cafe\u0301 Worship Night",  // the same title in decomposed form
    "..",
    "a/b: c",
    "notes.mp4",
    "  Easter  ",
    "CON",
    "日本語の講演会",
    long_title(),
    "Sunday Service",
};

const std::vector<Title> kQualities = {"h", "l", "m", "720p", std::nullopt, "", "h"};

const std::vector<std::string> kFolders = {"",     "photos",         "photos/2024", "Docs",
                                           "docs", "Música/En vivo", "a/b/c"};
// Names that meet: by case, by Unicode normalisation form (the second
// "café.txt" is decomposed), with ".part" or a moved file's ending.
const std::vector<std::string> kNames = {
    "a.pdf",       "A.PDF",         "a.pdf.part",     "notes",        "IMG_0001.JPG",
    "report.docx", "café.txt",      "cafe\u0301.txt", "track 01.mp3", ".hidden",
    "README",      "notes.__moved", "notes.__moved-2"};

class Draw {
 public:
  explicit Draw(std::mt19937_64& random) : random_(random) {}
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) {
    return lo + random_() % (hi - lo + 1);
  }
  bool chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[random_() % from.size()];
  }

 private:
  std::mt19937_64& random_;
};

int class_of(const Playlist& playlist) {
  return static_cast<int>(playlist.id / 100);
}

// Fixed-width numbers: no served path is the start of another one, so a
// fault scripted on one path never matches another.
std::uint64_t fresh_posting_id(const Studio& studio, Draw& draw) {
  while (true) {
    const std::uint64_t id = draw.between(100000, 999999);
    if (!studio.postings.contains(id)) return id;
  }
}

std::uint64_t top_media_id(const Posting& posting, std::uint64_t top) {
  for (const auto* list : {&posting.videos, &posting.audios, &posting.pdfs}) {
    for (const Media& m : *list) top = std::max(top, m.id.value_or(0));
  }
  return top;
}

// Above every id of the studio and of `posting` (which may not be in it yet).
std::uint64_t fresh_media_id(const Studio& studio, const Posting& posting) {
  std::uint64_t top = top_media_id(posting, 1000000);
  for (const auto& [id, held] : studio.postings) top = top_media_id(held, top);
  return top + 1;
}

Media random_media(const Studio& studio, const Posting& posting, Draw& draw, bool video) {
  Media m;
  m.id = fresh_media_id(studio, posting);
  if (video) m.quality = draw.pick(kQualities);
  const int form = static_cast<int>(draw.between(0, 9));
  m.size_form = form < 6 ? SizeForm::number : form < 8 ? SizeForm::text : SizeForm::omitted;
  return m;
}

void add_media(const Studio& studio, Posting& posting, Draw& draw) {
  for (std::uint64_t i = draw.between(0, 3); i > 0; --i) {
    posting.videos.push_back(random_media(studio, posting, draw, true));
  }
  for (std::uint64_t i = draw.between(0, 2); i > 0; --i) {
    posting.audios.push_back(random_media(studio, posting, draw, false));
  }
  for (std::uint64_t i = draw.between(0, 2); i > 0; --i) {
    posting.pdfs.push_back(random_media(studio, posting, draw, false));
  }
  if (draw.chance(10)) posting.videos.push_back(Media{});  // listed without id: never served
}

std::string artwork_path(std::uint64_t posting_id, Draw& draw) {
  const std::string id = std::to_string(posting_id);
  switch (draw.between(0, 4)) {
    case 0:
      return "covers/" + id + "/cover.jpg";
    case 1:
      return "art/" + id + ".PNG";
    case 2:
      return "art/" + id + "/plain";
    case 3:
      return "art/" + id + "/.hidden";
    default:
      return "art/" + id + ".webp";
  }
}

Posting random_posting(Studio& studio, Draw& draw) {
  Posting p;
  p.id = fresh_posting_id(studio, draw);
  p.title = draw.pick(kPostingTitles);
  p.posted = "2024-05-0" + std::to_string(draw.between(1, 9));
  if (draw.chance(70)) p.artwork_path = artwork_path(p.id, draw);
  add_media(studio, p, draw);
  studio.postings[p.id] = p;
  return p;
}

bool listed_in(const Playlist& playlist, std::uint64_t posting_id) {
  return playlist.posting_ids &&
         std::find(playlist.posting_ids->begin(), playlist.posting_ids->end(), posting_id) !=
             playlist.posting_ids->end();
}

// A posting goes into a playlist only when no playlist of the same folder
// lists it: two entries of one posting in one folder would be one file.
bool may_list(const Studio& studio, const Playlist& playlist, std::uint64_t posting_id) {
  if (!playlist.posting_ids) return false;
  return std::none_of(studio.playlists.begin(), studio.playlists.end(), [&](const Playlist& p) {
    return class_of(p) == class_of(playlist) && listed_in(p, posting_id);
  });
}

void list_posting(Studio& studio, std::uint64_t posting_id, Draw& draw, int times) {
  for (int tries = 0; tries < 8 && times > 0; ++tries) {
    Playlist& playlist = studio.playlists[draw.between(0, studio.playlists.size() - 1)];
    if (!may_list(studio, playlist, posting_id)) continue;
    playlist.posting_ids->push_back(posting_id);
    --times;
  }
}

Playlist random_playlist(Studio& studio, Draw& draw) {
  const int c = static_cast<int>(draw.between(0, kPlaylistClasses.size() - 1));
  Playlist playlist;
  playlist.id = static_cast<std::uint64_t>(c) * 100 + studio.playlists.size() + 1;
  playlist.title = draw.pick(kPlaylistClasses[static_cast<std::size_t>(c)]);
  playlist.posting_ids = std::vector<std::uint64_t>{};
  return playlist;
}

void fill_postings(Studio& studio, Draw& draw) {
  for (std::uint64_t i = draw.between(2, 4); i > 0; --i) {
    studio.playlists.push_back(random_playlist(studio, draw));
  }
  for (std::uint64_t i = draw.between(4, 9); i > 0; --i) {
    const Posting p = random_posting(studio, draw);
    list_posting(studio, p.id, draw, draw.chance(25) ? 2 : 1);
  }
  // An id listed but missing from "postings": skipped by a client.
  if (draw.chance(30)) studio.playlists[0].posting_ids->push_back(fresh_posting_id(studio, draw));
}

std::string fresh_key(const Studio& studio) {
  std::size_t n = 100000 + studio.files->size();
  auto taken = [&](const std::string& key) {
    return std::any_of(studio.files->begin(), studio.files->end(),
                       [&](const StoredFileEntry& f) { return f.key == key; });
  };
  while (taken("media/" + std::to_string(n))) ++n;
  return "media/" + std::to_string(n);
}

// The path as a client reads it: without empty, "." and ".." components.
std::string normal_path(const StoredFileEntry& entry) {
  const std::optional<std::string>& path = entry.friendly_path && !entry.friendly_path->empty()
                                               ? entry.friendly_path
                                               : entry.relative_path;
  std::string out;
  std::size_t start = 0;
  const std::string text = path.value_or("");
  while (start <= text.size()) {
    std::size_t end = std::min(text.find('/', start), text.size());
    const std::string part = text.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") out += "/" + part;
    start = end + 1;
  }
  return out;
}

// The same key twice at one path would be one file, not two entries.
void add_stored(Studio& studio, StoredFileEntry entry) {
  const std::string path = normal_path(entry);
  if (path.empty()) return;
  for (const StoredFileEntry& f : *studio.files) {
    if (f.key == entry.key && normal_path(f) == path) return;
  }
  studio.files->push_back(std::move(entry));
}

StoredFileEntry stored_at(const std::string& key, const std::string& path, Draw& draw) {
  static const std::vector<std::string> kLeads = {"", "", "/", "./", "../"};
  StoredFileEntry entry;
  entry.key = key;
  const std::string written = draw.pick(kLeads) + path;
  if (draw.chance(50)) {
    entry.friendly_path = written;
    entry.relative_path = "raw/" + key;
  } else {
    if (draw.chance(50)) entry.friendly_path = "";
    entry.relative_path = written;
  }
  entry.size_form = draw.chance(15) ? SizeForm::omitted : SizeForm::number;
  return entry;
}

std::string random_path(Draw& draw) {
  const std::string& folder = draw.pick(kFolders);
  return (folder.empty() ? "" : folder + "/") + draw.pick(kNames);
}

// Some path of a file already held, to add a twin at it or a file inside it.
std::string held_path(const Studio& studio, Draw& draw) {
  return normal_path(studio.files->at(draw.between(0, studio.files->size() - 1))).substr(1);
}

void add_random_file(Studio& studio, Draw& draw) {
  std::string path = random_path(draw);
  const int kind = static_cast<int>(draw.between(0, 9));
  if (!studio.files->empty() && kind == 0) path = held_path(studio, draw);  // a twin
  if (!studio.files->empty() && kind == 1) path = held_path(studio, draw) + "/inner.txt";
  add_stored(studio, stored_at(fresh_key(studio), path, draw));
}

void fill_files(Studio& studio, Draw& draw) {
  studio.files = std::vector<StoredFileEntry>{};
  for (std::uint64_t i = draw.between(10, 28); i > 0; --i) add_random_file(studio, draw);
  // A file standing where another needs a folder, and one key listed twice.
  add_stored(studio, stored_at(fresh_key(studio), "Docs/notes", draw));
  add_stored(studio, stored_at(fresh_key(studio), "Docs/notes/inside.txt", draw));
  const std::string again = studio.files->front().key;
  add_stored(studio, stored_at(again, "again/" + random_path(draw), draw));
}

void change_postings(Studio& studio, Draw& draw) {
  switch (draw.between(0, 5)) {
    case 0: {  // a new posting
      const Posting p = random_posting(studio, draw);
      list_posting(studio, p.id, draw, 1);
      break;
    }
    case 1: {  // a video of a quality the posting has: the two names meet
      auto it = std::next(studio.postings.begin(), draw.between(0, studio.postings.size() - 1));
      Media m = random_media(studio, it->second, draw, true);
      if (!it->second.videos.empty()) m.quality = it->second.videos.front().quality;
      it->second.videos.push_back(m);
      break;
    }
    case 2: {  // a posting no longer listed
      Playlist& playlist = studio.playlists[draw.between(0, studio.playlists.size() - 1)];
      if (playlist.posting_ids && !playlist.posting_ids->empty()) {
        playlist.posting_ids->erase(playlist.posting_ids->begin());
      }
      break;
    }
    case 3: {  // a media file taken away
      auto it = std::next(studio.postings.begin(), draw.between(0, studio.postings.size() - 1));
      for (auto* list : {&it->second.videos, &it->second.audios, &it->second.pdfs}) {
        if (!list->empty()) {
          list->pop_back();
          break;
        }
      }
      break;
    }
    case 4: {  // retitled: other names, other URLs
      auto it = std::next(studio.postings.begin(), draw.between(0, studio.postings.size() - 1));
      it->second.title = draw.pick(kPostingTitles);
      break;
    }
    default: {  // a new playlist listing a posting already held
      studio.playlists.push_back(random_playlist(studio, draw));
      const std::uint64_t id =
          std::next(studio.postings.begin(), draw.between(0, studio.postings.size() - 1))->first;
      if (may_list(studio, studio.playlists.back(), id)) {
        studio.playlists.back().posting_ids->push_back(id);
      }
      break;
    }
  }
}

void change_files(Studio& studio, Draw& draw) {
  auto& files = *studio.files;
  switch (draw.between(0, 3)) {
    case 0:
    case 1:
      add_random_file(studio, draw);
      break;
    case 2:
      if (files.size() > 2) files.erase(files.begin() + draw.between(0, files.size() - 1));
      break;
    default: {  // moved: the same stored file at another path
      StoredFileEntry& moved = files[draw.between(0, files.size() - 1)];
      StoredFileEntry entry = stored_at(moved.key, random_path(draw), draw);
      moved = entry;
      // Two entries of one key at one path would be one file.
      std::vector<StoredFileEntry> kept;
      for (StoredFileEntry& f : files) {
        const bool twin = std::any_of(kept.begin(), kept.end(), [&](const StoredFileEntry& k) {
          return k.key == f.key && normal_path(k) == normal_path(f);
        });
        if (!twin) kept.push_back(std::move(f));
      }
      files = std::move(kept);
      break;
    }
  }
}

}  // namespace

Studio random_studio(std::mt19937_64& random, StudioMode mode, std::uint64_t id) {
  Draw draw(random);
  Studio studio;
  studio.id = id;
  studio.name = "Checker Studio " + std::to_string(id);
  studio.url = "checker-" + std::to_string(id);
  if (mode == StudioMode::files) {
    fill_files(studio, draw);
  } else {
    fill_postings(studio, draw);
  }
  return studio;
}

void change_studio(Studio& studio, std::mt19937_64& random) {
  Draw draw(random);
  for (std::uint64_t i = draw.between(2, 4); i > 0; --i) {
    if (studio.files) {
      change_files(studio, draw);
    } else {
      change_postings(studio, draw);
    }
  }
}

}  // namespace orv::test
