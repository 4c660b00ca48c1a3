// The checker's own picture of a studio: what the stand-in is told to hold,
// and what each catalog entry must become on disk, derived here from the
// checker's choices alone (folders from its own tables, never from the
// client's naming code). Names are picked to meet: the same media in two
// playlists, names that differ only by ".part", ".__moved", case or Unicode
// normalisation, sizes from empty to a few MB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "standin/standin.h"

namespace orv::check {

inline constexpr std::uint64_t kStudioId = 4711;

// One catalog entry as it must end up: a file of its own, in `folder`
// (relative to the download folder), holding a whole version of its file.
struct Entry {
  std::string id;     // "video-100003" or the stored key: the catalog's identity
  std::string label;  // says which entry this is in a finding
  std::string folder;
  standin::Server::Address address;  // where the stand-in serves it
  standin::DefinedFile file;
  // Its name ends in ".part" (tagged names keep their extension), so a
  // ".part" file may be its file rather than a partial one.
  bool part_name = false;
};

class StudioModel {
 public:
  // A random studio: posting mode with playlists, or files mode.
  static StudioModel random(std::mt19937_64& random);

  const standin::DefinedStudio& studio() const { return studio_; }
  bool files_mode() const { return studio_.files.has_value(); }
  // The folder every file of the studio is under, in both modes.
  std::string studio_folder() const { return studio_.url; }

  // The entries of the catalog now, in catalog order.
  std::vector<Entry> entries(const standin::Server& server) const;

  // Changes the catalog between two jobs: entries added, removed, renamed,
  // files revised. `root` is the download folder as the last job left it:
  // a new name is never one that something on disk already has, since a job
  // counts whatever stands at a file's name as that file.
  void change(std::mt19937_64& random, const std::filesystem::path& root);

  // Adds two files at the end of the catalog (of the last playlist in
  // posting mode), under names nothing on disk has.
  void add_two_at_end(std::mt19937_64& random, const std::filesystem::path& root);

  // The service replaces the file drawn from `seed` by another revision of
  // the same size.
  void revise(std::uint64_t seed);

  // Folders where a file placed beforehand stands in the way of the job's
  // folders, so it must be moved aside.
  std::vector<std::string> blocking_spots() const;

 private:
  void change_postings(std::mt19937_64& random);
  void change_files(std::mt19937_64& random, const std::filesystem::path& root);
  bool free_name(const std::filesystem::path& root, const std::string& relative_path) const;
  standin::DefinedFile new_file(std::mt19937_64& random);
  standin::DefinedPosting new_posting(std::mt19937_64& random);
  void revise_some(std::mt19937_64& random);
  std::vector<standin::DefinedFile*> all_files();

  standin::DefinedStudio studio_;
  std::map<std::uint64_t, std::string> playlist_folders_;  // by playlist id
  std::uint64_t next_seed_ = 0;
  std::uint64_t next_posting_ = 5001;
  std::uint64_t next_media_ = 100001;
  std::uint64_t next_key_ = 1;
};

}  // namespace orv::check
