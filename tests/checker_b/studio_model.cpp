/*
 * Builds a random studio in memory and works out which files a download of it should leave on the
 * disk, and in which folders. A studio has one of two shapes, settled once in random(): a list of
 * stored files, or playlists that list postings with media and artwork. The methods that read or
 * change the whole studio branch on that shape. Changes are made in place on the one studio, so
 * entries must be asked for again after each. Keys and ids come from counters that just go up, so
 * those of a removed file are not given out again.
 */
#include "checker_b/studio_model.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "checker_b/random_pick.h"

namespace orv::check {
namespace {

namespace fs = std::filesystem;
using standin::DefinedFile;
using standin::DefinedMedia;
using standin::DefinedPlaylist;
using standin::DefinedPosting;
using standin::DefinedStoredFile;

// Playlist titles and the folder each must give: written out by hand, so the
// client's naming code is not the checker's oracle.
struct PlaylistName {
  // No value means a playlist without a title, which still needs a folder of its own.
  std::optional<std::string> title;
  const char* folder;
};
// A run of characters that are not letters or digits becomes one underscore: in "Q&A: Part 1/2"
// the colon and the space after it give a single "_". The first two rows differ by case alone and
// so meet where the file system ignores case.
const PlaylistName kPlaylistNames[] = {
    {"Sunday Services", "Sunday_Services"},
    {"sunday services", "sunday_services"},
    {"Youth / Kids", "Youth_Kids"},
    {"Caf\u00e9", "Caf\u00e9"},  // NFC: "é" is a letter
    {"Cafe\u0301", "Cafe_"},     // NFD: the combining accent is not
    {std::nullopt, "Unknown_Playlist"},
    {"..", "_"},
    {"Q&A: Part 1/2", "Q_A_Part_1_2"},
};

// Posting titles whose file names meet, within a posting and across jobs.
const char* const kPostingTitles[] = {
    "Sunday Service", "sunday service", "Caf\u00e9 Talk", "Cafe\u0301 Talk",
    "Talk.part",      "Q&A: Part 1/2",  "Notes.__moved",  "",
};
// The empty string stands for a video that gets no quality set; see new_posting().
const char* const kQualities[] = {"h", "h", "l", "720p", ""};
const char* const kKinds[] = {"video", "video", "audio", "pdf"};
// Artwork takes its extension from its path: some meet the PDF's or the
// audio's name, one makes a name ending in ".part".
const char* const kArtworkExtensions[] = {"jpg", "PNG", "pdf", "mp3", "part"};

// Stored files: folders and names that differ by case, normalisation form,
// ".part" or ".__moved", and a name that is also a folder ("docs/deep").
const char* const kFolders[] = {"", "", "docs", "docs/deep", "Docs", "caf\u00e9", "cafe\u0301"};
const char* const kNames[] = {"a",    "A",    "b.pdf", "B.PDF", "caf\u00e9.mp3", "cafe\u0301.mp3",
                              "deep", "notes"};
// Put after a name from the list above, these make pairs such as "a" and "a.part", where one
// file's name is the other's with a suffix.
const char* const kSuffixes[] = {"", "", "", ".part", ".part", ".__moved", ".__moved-1"};

// Nothing here prevents a path from being drawn twice, so two stored files with different keys may
// want the same place. The folder "docs" with the name "deep" gives "docs/deep", which is in the
// folder list too.
std::string stored_path(std::mt19937_64& random) {
  const std::string folder = pick(random, kFolders);
  const std::string name = std::string(pick(random, kNames)) + pick(random, kSuffixes);
  return folder.empty() ? name : folder + "/" + name;
}

// "docs/deep/a" gives "docs/deep", and a path without a slash gives the empty string, which
// callers take as the studio's own folder.
std::string folder_of(const std::string& relative_path) {
  const std::size_t slash = relative_path.rfind('/');
  return slash == std::string::npos ? "" : relative_path.substr(0, slash);
}

bool lists(const DefinedPlaylist& playlist, std::uint64_t posting) {
  return std::find(playlist.posting_ids.begin(), playlist.posting_ids.end(), posting) !=
         playlist.posting_ids.end();
}

}  // namespace

DefinedFile StudioModel::new_file(std::mt19937_64& random) {
  DefinedFile file;
  file.size = random_size(random);
  // revise() finds a file by this seed, so it stays the same when the revision or the size
  // changes.
  file.seed = random() ^ ++next_seed_;
  file.validators = chance(random, 85);
  file.announced = chance(random, 90);
  return file;
}

DefinedPosting StudioModel::new_posting(std::mt19937_64& random) {
  DefinedPosting posting;
  posting.id = next_posting_++;
  posting.title = pick(random, kPostingTitles);
  const int media = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < media; ++i) {
    DefinedMedia m;
    m.id = next_media_++;
    m.kind = pick(random, kKinds);
    // Drawn for each medium but kept just for a video, so every kind uses up the same number of
    // draws here.
    const std::string quality = pick(random, kQualities);
    if (m.kind == "video" && !quality.empty()) m.quality = quality;
    m.file = new_file(random);
    posting.media.push_back(std::move(m));
  }
  if (chance(random, 50)) {
    // Path and content are set together: entries() and all_files() look at the path alone to
    // decide whether the posting has artwork.
    posting.artwork_path =
        "covers/" + std::to_string(posting.id) + "." + pick(random, kArtworkExtensions);
    posting.artwork = new_file(random);
  }
  return posting;
}

StudioModel StudioModel::random(std::mt19937_64& random) {
  StudioModel model;
  model.studio_.id = kStudioId;
  model.studio_.name = "Checker Studio";
  model.studio_.url = "jobcheck";
  if (chance(random, 40)) {
    model.studio_.files.emplace();
    // Four to twelve files, well above the two that change_files() refuses to go below.
    const int files = 4 + static_cast<int>(random() % 9);
    for (int i = 0; i < files; ++i) {
      model.studio_.files->push_back({"k" + std::to_string(1000 + model.next_key_++) + ".bin",
                                      stored_path(random), model.new_file(random)});
    }
    return model;
  }
  const int postings = 2 + static_cast<int>(random() % 4);
  for (int i = 0; i < postings; ++i) model.studio_.postings.push_back(model.new_posting(random));
  // Shuffling the indexes gives each playlist a different row of the table, so no two share a
  // folder name exactly, though two may still differ by case alone.
  std::vector<std::size_t> names(std::size(kPlaylistNames));
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = i;
  std::shuffle(names.begin(), names.end(), random);
  const std::size_t playlists = 2 + random() % 3;
  for (std::size_t i = 0; i < playlists; ++i) {
    const PlaylistName& name = kPlaylistNames[names[i]];
    model.studio_.playlists.push_back({301 + i, name.title, {}});
    // entries() and blocking_spots() look the folder up with at(), which throws for an unknown id,
    // so a playlist added anywhere else needs a row here as well.
    model.playlist_folders_[301 + i] = name.folder;
  }
  for (const DefinedPosting& posting : model.studio_.postings) {
    auto& lists_it = model.studio_.playlists;
    // Each posting gets one playlist for certain, but a playlist may end up with no posting at
    // all.
    lists_it[random() % lists_it.size()].posting_ids.push_back(posting.id);
    // The same posting in a second playlist: two entries with one id.
    DefinedPlaylist& second = lists_it[random() % lists_it.size()];
    // The second draw may hit the first playlist again; lists() then keeps the posting from being
    // listed there twice.
    if (chance(random, 40) && !lists(second, posting.id)) second.posting_ids.push_back(posting.id);
  }
  return model;
}

namespace {

// What a finding needs to know of a file beyond its entry.
std::string traits(const DefinedFile& file) {
  std::string text = " [" + std::to_string(file.size) + " bytes";
  if (!file.validators) text += ", no validators";
  if (!file.announced) text += ", size not in the catalog";
  return text + "]";
}

}  // namespace

// Lists the expected files in catalog order, one entry for each place a file must appear. A
// posting in two playlists therefore gives two entries for each of its files, with the same id and
// address but different folders.
std::vector<Entry> StudioModel::entries(const standin::Server& server) const {
  std::vector<Entry> out;
  if (files_mode()) {
    for (const DefinedStoredFile& f : *studio_.files) {
      const std::string folder = folder_of(f.relative_path);
      // For "docs/deep/a" the folder is "jobcheck/docs/deep", for "a" plain "jobcheck". The last
      // value marks a stored name that itself ends in ".part".
      out.push_back({f.key, f.key + " at '" + f.relative_path + "'" + traits(f.file),
                     studio_.url + (folder.empty() ? "" : "/" + folder),
                     server.stored_address(studio_, f), f.file,
                     f.relative_path.ends_with(".part")});
    }
    return out;
  }
  for (const DefinedPlaylist& playlist : studio_.playlists) {
    for (std::uint64_t id : playlist.posting_ids) {
      auto posting = std::find_if(studio_.postings.begin(), studio_.postings.end(),
                                  [&](const DefinedPosting& p) { return p.id == id; });
      if (posting == studio_.postings.end()) continue;
      const std::string folder =
          studio_.url + "/" + playlist_folders_.at(playlist.id) + "/" + std::to_string(id);
      // Counted over all playlists so that a finding's label says when the same posting is
      // expected in several places.
      const auto listings =
          std::count_if(studio_.playlists.begin(), studio_.playlists.end(),
                        [&](const DefinedPlaylist& other) { return lists(other, id); });
      const std::string where =
          " of posting " + std::to_string(id) + " in '" + folder + "'" +
          (listings > 1 ? " (a posting in " + std::to_string(listings) + " playlists)" : "");
      // In the catalog's order: videos, audios, documents, then artwork.
      for (const char* kind : {"video", "audio", "pdf"}) {
        for (const DefinedMedia& m : posting->media) {
          if (m.kind != kind) continue;
          const std::string media_id = m.kind + "-" + std::to_string(m.id);
          out.push_back({media_id, media_id + where + traits(m.file), folder,
                         server.media_address(studio_, *posting, m), m.file});
        }
      }
      if (posting->artwork_path) {
        const std::string artwork_id = "artwork-" + std::to_string(id);
        // Artwork goes into a subfolder of its own, apart from the posting's media.
        out.push_back({artwork_id, artwork_id + where + traits(posting->artwork),
                       folder + "/artwork", server.artwork_address(studio_, *posting),
                       posting->artwork, posting->artwork_path->ends_with(".part")});
      }
    }
  }
  return out;
}

// Gives folders that the download needs, starting with the studio's own, so the list is never
// empty. A folder holding several stored files appears once for each of them.
std::vector<std::string> StudioModel::blocking_spots() const {
  std::vector<std::string> spots = {studio_.url};
  if (files_mode()) {
    for (const DefinedStoredFile& f : *studio_.files) {
      const std::string folder = folder_of(f.relative_path);
      if (folder.empty()) continue;
      const bool is_a_file = std::any_of(
          studio_.files->begin(), studio_.files->end(),
          [&](const DefinedStoredFile& other) { return other.relative_path == folder; });
      // When the catalog has both "docs/deep" and "docs/deep/a", "docs/deep" is a file's own place
      // as well as a folder, so it is left out.
      if (!is_a_file) spots.push_back(studio_.url + "/" + folder);
    }
    return spots;
  }
  for (const DefinedPlaylist& playlist : studio_.playlists) {
    for (std::uint64_t id : playlist.posting_ids) {
      spots.push_back(studio_.url + "/" + playlist_folders_.at(playlist.id) + "/" +
                      std::to_string(id));
    }
  }
  return spots;
}

void StudioModel::change(std::mt19937_64& random, const fs::path& root) {
  // Revising comes first, so a file added by the same change is still at its first revision.
  revise_some(random);
  if (files_mode()) {
    change_files(random, root);
  } else {
    change_postings(random);
  }
}

// The pointers lead into the model's own vectors and go stale as soon as a file, posting or medium
// is added or removed. Files of postings that no playlist lists are included.
std::vector<DefinedFile*> StudioModel::all_files() {
  std::vector<DefinedFile*> files;
  if (files_mode()) {
    for (DefinedStoredFile& f : *studio_.files) files.push_back(&f.file);
  } else {
    for (DefinedPosting& p : studio_.postings) {
      for (DefinedMedia& m : p.media) files.push_back(&m.file);
      if (p.artwork_path) files.push_back(&p.artwork);
    }
  }
  return files;
}

// Raises the revision and leaves the size alone; a seed that matches no file changes nothing.
void StudioModel::revise(std::uint64_t seed) {
  for (DefinedFile* file : all_files()) {
    if (file->seed == seed) file->revision += 1;
  }
}

void StudioModel::revise_some(std::mt19937_64& random) {
  std::vector<DefinedFile*> files = all_files();
  const std::size_t revised = random() % 3;
  for (std::size_t i = 0; i < revised && !files.empty(); ++i) {
    // Zero to two draws, and the same file may come up twice, which raises its revision by two.
    DefinedFile& file = *files[random() % files.size()];
    file.revision += 1;
    // Mostly the size stays, so the new revision cannot be told from the old one by its length.
    if (chance(random, 30)) file.size = random_size(random);
  }
}

}  // namespace orv::check
