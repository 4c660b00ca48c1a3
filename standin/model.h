// The stand-in's own records of studios and accounts, from which it writes
// catalogs and checks requests. Deliberately independent of the client's
// records: only the wire format is shared.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/content.h"

namespace orv::standin {

// How the catalog announces a size.
enum class SizeForm {
  number,   // the real size as a JSON number
  text,     // the real size as a decimal text
  omitted,  // no "size" key
  custom,   // `custom_size` verbatim (hostile data)
};

struct Media {
  std::optional<std::uint64_t> id;  // entries without id are listed, never served
  std::optional<std::string> quality;
  SizeForm size_form = SizeForm::number;
  nlohmann::ordered_json custom_size;
};

struct Posting {
  std::uint64_t id = 0;
  std::optional<std::string> title;
  std::string posted;
  std::vector<Media> videos, audios, pdfs;
  std::optional<std::string> artwork_path;
  std::optional<std::string> key_text;  // its key in "postings" when not the decimal id

  const std::vector<Media>& media(MediaKind kind) const;
  // The title the client derives file names and URLs from.
  std::string effective_title() const;
};

struct Playlist {
  std::uint64_t id = 0;
  std::optional<std::string> title;
  std::optional<std::vector<std::uint64_t>> posting_ids;
};

struct StoredFileEntry {
  std::string key;
  std::optional<std::string> friendly_path;
  std::optional<std::string> relative_path;
  SizeForm size_form = SizeForm::number;
  nlohmann::ordered_json custom_size;
};

struct Studio {
  std::uint64_t id = 0;
  std::string name;
  std::string url;  // first label of its public host
  std::vector<Playlist> playlists;
  std::map<std::uint64_t, Posting> postings;
  std::optional<std::vector<StoredFileEntry>> files;  // files mode when present
  std::string verbatim_catalog;  // served as is when not empty (broken variants)
  bool synthetic = false;        // postings generated on demand
};

struct Account {
  std::string email;
  std::string password;
  std::string name;
  std::optional<std::string> picture;
  bool legacy = false;  // known to the legacy endpoint only
  std::optional<std::uint64_t> studio_id;
};

// Sample data builders (sample_studios.cpp, hostile_studios.cpp).
std::vector<Account> sample_accounts(const std::string& domain);
Studio harbor_light_studio();
Studio northwind_studio();
Studio twin_names_studio();
Studio twin_files_studio();
Studio hostile_studio();
Studio hostile_files_studio();
Studio broken_studio();

}  // namespace orv::standin
