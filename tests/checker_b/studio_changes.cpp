// How a studio's catalog changes between two jobs.
#include <algorithm>
#include <system_error>

#include "checker_b/random_pick.h"
#include "checker_b/studio_model.h"

namespace orv::check {
namespace {

namespace fs = std::filesystem;
using standin::DefinedMedia;
using standin::DefinedPlaylist;
using standin::DefinedPosting;
using standin::DefinedStoredFile;

// "docs" and "Docs" differ by case alone, so on a file system that ignores case their files land
// in one folder. "docs/deep" is also what the folder "docs" and the new name "deep" make together,
// so one path may be wanted both as a file and as a folder.
const char* const kNewFolders[] = {"", "docs", "Docs", "docs/deep", "caf\u00e9"};
const char* const kNewNames[] = {"a", "A", "b.pdf", "deep", "notes.part", "a.part", "a.__moved"};
const char* const kNewTitles[] = {"Sunday Service", "Talk.part", "Cafe\u0301 Talk", "Evening"};

// An empty folder must add no slash: a path with a leading "/" is absolute, and appending that to
// the root with the path operator would drop the root.
std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Files under `folder` (relative to it) whose names end in ".part".
std::vector<std::string> part_named_files(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  // The error code keeps a missing folder from throwing: the iterator then equals the end at once
  // and the list comes back empty.
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The size test leaves out a file named just ".part", which would have no name once the suffix
    // is cut off.
    if (it->is_regular_file() && name.size() > 5 && name.ends_with(".part")) {
      found.push_back(fs::relative(it->path(), folder).string());
    }
  }
  // Directory order is unspecified, so the names are sorted to make a later pick depend on what is
  // stored and not on how the file system lists it.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// Asks the disk and not the catalog, so two entries may still be given the same path. The status
// is taken without following links, which makes a dangling link count as a taken name.
bool StudioModel::free_name(const fs::path& root, const std::string& relative_path) const {
  std::error_code error;
  return !fs::exists(fs::symlink_status(root / studio_.url / relative_path, error));
}

// An entry leaves, or moves, only while no other entry wants its name, nor
// a name its folder has: the name that other entry then gets may hold this
// one's file, or this one's folder, which a job takes as the other's file.
void StudioModel::change_files(std::mt19937_64& random, const fs::path& root) {
  auto& files = *studio_.files;
  // Compares by address, so `f` must be an element of `files` itself and not a copy. With
  // "docs/deep" and "docs/deep/a" in the catalog, the second is not alone, as its folder is the
  // first one's name, while the first may still go.
  auto alone = [&](const DefinedStoredFile& f) {
    return std::none_of(files.begin(), files.end(), [&](const DefinedStoredFile& other) {
      return &other != &f && (other.relative_path == f.relative_path ||
                              f.relative_path.starts_with(other.relative_path + "/"));
    });
  };
  // Does nothing when the disk has the path already; a key is used up just when an entry is really
  // added.
  auto add = [&](const std::string& path) {
    if (!free_name(root, path)) return;
    files.push_back({"k" + std::to_string(1000 + next_key_++) + ".bin", path, new_file(random)});
  };
  // Zero to two attempts, and one that meets an entry which is not alone is spent without a second
  // draw. At least two files stay, which also keeps the remainders by the list's size from
  // dividing by zero.
  for (std::size_t removed = random() % 3; removed > 0 && files.size() > 2; --removed) {
    const std::size_t at = random() % files.size();
    if (alone(files[at])) files.erase(files.begin() + static_cast<long>(at));
  }
  if (chance(random, 40)) {
    // The reference points into the vector, so it must be used up before the additions below,
    // which may move the elements. Key and content stay as they are; the path alone changes.
    DefinedStoredFile& moving = files[random() % files.size()];
    const std::string path = joined(pick(random, kNewFolders), pick(random, kNewNames));
    if (alone(moving) && free_name(root, path)) moving.relative_path = path;
  }
  for (std::size_t added = 1 + random() % 2; added > 0; --added) {
    add(joined(pick(random, kNewFolders), pick(random, kNewNames)));
  }
  // A file an earlier job stored as "X.part" beside a new entry "X".
  const std::vector<std::string> parts = part_named_files(root / studio_.url);
  if (!parts.empty() && chance(random, 60)) {
    const std::string part = pick(random, parts);
    // Cuts the five characters of ".part": "docs/a.part" on the disk leads to a new entry
    // "docs/a".
    add(part.substr(0, part.size() - 5));
    if (chance(random, 50)) {
      std::erase_if(files, [&](const DefinedStoredFile& f) {
        return f.relative_path == part && alone(f) && files.size() > 2;
      });
    }
  }
}

// Relies on entries() keeping the order of the vectors: what is pushed last here is listed last
// there, and run_failing_file() takes the last entry as its victim.
void StudioModel::add_two_at_end(std::mt19937_64& random, const fs::path& root) {
  if (files_mode()) {
    for (const char* name : {"added-1.bin", "added-2.bin"}) {
      // A name the disk has already is skipped, so fewer than two files may be added.
      if (!free_name(root, name)) continue;
      studio_.files->push_back(
          {"k" + std::to_string(1000 + next_key_++) + ".bin", name, new_file(random)});
    }
    return;
  }
  DefinedPosting posting = new_posting(random);
  // The random media and artwork are dropped to leave exactly one video and one audio, in the
  // order entries() lists them. Artwork would come after the audio and take the last place.
  posting.media.clear();
  posting.artwork_path.reset();
  for (const char* kind : {"video", "audio"}) {
    DefinedMedia media;
    media.id = next_media_++;
    media.kind = kind;
    media.file = new_file(random);
    posting.media.push_back(std::move(media));
  }
  studio_.playlists.back().posting_ids.push_back(posting.id);
  studio_.postings.push_back(std::move(posting));
}

// Postings are never deleted here, just listed or unlisted. One that loses its last playlist
// yields no entries until the second step happens to list it again.
void StudioModel::change_postings(std::mt19937_64& random) {
  auto& playlists = studio_.playlists;
  auto& postings = studio_.postings;
  if (chance(random, 40)) {
    postings.push_back(new_posting(random));
    playlists[random() % playlists.size()].posting_ids.push_back(postings.back().id);
  }
  if (chance(random, 35)) {
    const std::uint64_t id = postings[random() % postings.size()].id;
    DefinedPlaylist& to = playlists[random() % playlists.size()];
    // A playlist holds a posting at most once, so a repeated draw changes nothing.
    if (std::find(to.posting_ids.begin(), to.posting_ids.end(), id) == to.posting_ids.end()) {
      to.posting_ids.push_back(id);
    }
  }
  if (chance(random, 30)) {
    DefinedPlaylist& from = playlists[random() % playlists.size()];
    // The last posting of a playlist is never taken out, and an empty playlist is passed over
    // before the remainder by its size is computed.
    if (from.posting_ids.size() > 1) {
      from.posting_ids.erase(from.posting_ids.begin() +
                             static_cast<long>(random() % from.posting_ids.size()));
    }
  }
  // The folder that entries() gives is built from the posting's id, so a new title leaves it as it
  // was.
  if (chance(random, 30)) postings[random() % postings.size()].title = pick(random, kNewTitles);
  if (chance(random, 30)) {
    DefinedPosting& posting = postings[random() % postings.size()];
    DefinedMedia media;
    media.id = next_media_++;
    media.kind = chance(random, 50) ? "video" : "audio";
    if (media.kind == "video") media.quality = "h";
    media.file = new_file(random);
    // Pushed last, but entries() groups by kind, so a new video is listed before the posting's
    // older audios.
    posting.media.push_back(std::move(media));
  }
}

}  // namespace orv::check
