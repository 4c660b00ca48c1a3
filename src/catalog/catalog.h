// The service's description of everything a studio hosts, read strictly:
// every member may be missing or null (absent), a key given twice or a value
// of the wrong type makes the whole catalog unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv {

template <class R>
class JsonFields;

struct CatalogStudio {
  std::optional<std::uint64_t> id;
  std::optional<std::string> name;
  std::optional<std::string> url;  // first label of the studio's public host
};

struct CatalogFile {
  std::string key;  // required: a download URL is requested for it
  std::optional<std::string> url;
  std::optional<std::string> relative_path;
  std::optional<std::string> friendly_path;
  std::optional<std::uint64_t> size;
};

struct CatalogPlaylist {
  std::optional<std::uint64_t> id;
  std::optional<std::string> title;
  std::optional<std::vector<std::uint64_t>> posting_ids;
};

struct CatalogMedia {
  std::optional<std::uint64_t> id;
  std::optional<nlohmann::json> size;  // a number or a decimal text, kept as read
  std::optional<std::string> quality;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  std::optional<nlohmann::json> duration;  // any value, kept as read
};

struct CatalogPosting {
  std::optional<std::string> title;
  std::optional<std::string> posted;
  std::optional<std::vector<CatalogMedia>> videos;
  std::optional<std::vector<CatalogMedia>> audios;
  std::optional<std::vector<CatalogMedia>> pdfs;
  std::optional<std::string> artwork_path;
};

struct CatalogStats {
  std::uint64_t total_playlists = 0;
  std::uint64_t total_postings = 0;
  std::uint64_t total_videos = 0;
  std::uint64_t total_audios = 0;
  std::uint64_t total_pdfs = 0;
  std::uint64_t total_artworks = 0;
  std::uint64_t video_bytes = 0;
  std::uint64_t audio_bytes = 0;
  std::uint64_t pdf_bytes = 0;
  std::optional<std::uint64_t> total_files;
  std::optional<std::uint64_t> total_bytes;
};

struct CatalogResponse {
  std::optional<CatalogStudio> studio;
  std::optional<std::vector<CatalogFile>> files;
  std::optional<std::vector<CatalogPlaylist>> playlists;
  std::optional<std::unordered_map<std::string, CatalogPosting>> postings;  // by decimal id
  std::optional<CatalogStats> stats;
};

void describe_json(JsonFields<CatalogStudio>& f);
void describe_json(JsonFields<CatalogFile>& f);
void describe_json(JsonFields<CatalogPlaylist>& f);
void describe_json(JsonFields<CatalogMedia>& f);
void describe_json(JsonFields<CatalogPosting>& f);
void describe_json(JsonFields<CatalogStats>& f);
void describe_json(JsonFields<CatalogResponse>& f);

// The written form handed to the page: every key, absent values as null.
nlohmann::ordered_json to_json(const CatalogResponse& catalog);

// The same form as compact text, written straight from the records: for a
// large studio the JSON tree would take ten times the text's memory.
std::string to_json_text(const CatalogResponse& catalog);

}  // namespace orv
