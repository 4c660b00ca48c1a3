/*
 * Maps the catalog records to JSON, with one describe_json overload per record type pairing each
 * key with the member that holds it. The overloads hold no data and only declare fields to the
 * JsonFields object they are given. The two functions at the end turn a whole CatalogResponse into
 * a JSON value or into text. The quoted keys are the external format, so renaming a member is
 * harmless but changing a key is not.
 */
#include "catalog/catalog.h"

#include "json/json_fields.h"

namespace orv {

void describe_json(JsonFields<CatalogStudio>& f) {
  f.optional("id", &CatalogStudio::id);
  f.optional("name", &CatalogStudio::name);
  f.optional("url", &CatalogStudio::url);
}

void describe_json(JsonFields<CatalogFile>& f) {
  // The key is the only field in these records declared as required; the others are declared
  // optional or defaulted.
  f.required("key", &CatalogFile::key);
  f.optional("url", &CatalogFile::url);
  f.optional("relative_path", &CatalogFile::relative_path);
  f.optional("friendly_path", &CatalogFile::friendly_path);
  f.optional("size", &CatalogFile::size);
}

void describe_json(JsonFields<CatalogPlaylist>& f) {
  f.optional("id", &CatalogPlaylist::id);
  f.optional("title", &CatalogPlaylist::title);
  f.optional("posting_ids", &CatalogPlaylist::posting_ids);
}

void describe_json(JsonFields<CatalogMedia>& f) {
  f.optional("id", &CatalogMedia::id);
  f.optional("size", &CatalogMedia::size);
  f.optional("quality", &CatalogMedia::quality);
  f.optional("width", &CatalogMedia::width);
  f.optional("height", &CatalogMedia::height);
  f.optional("duration", &CatalogMedia::duration);
}

void describe_json(JsonFields<CatalogPosting>& f) {
  f.optional("title", &CatalogPosting::title);
  f.optional("posted", &CatalogPosting::posted);
  f.optional("videos", &CatalogPosting::videos);
  f.optional("audios", &CatalogPosting::audios);
  f.optional("pdfs", &CatalogPosting::pdfs);
  f.optional("artwork_path", &CatalogPosting::artwork_path);
}

// The nine counters read as 0 when missing; a null counter is a wrong type.
void describe_json(JsonFields<CatalogStats>& f) {
  f.defaulted("total_playlists", &CatalogStats::total_playlists);
  f.defaulted("total_postings", &CatalogStats::total_postings);
  f.defaulted("total_videos", &CatalogStats::total_videos);
  f.defaulted("total_audios", &CatalogStats::total_audios);
  f.defaulted("total_pdfs", &CatalogStats::total_pdfs);
  f.defaulted("total_artworks", &CatalogStats::total_artworks);
  f.defaulted("video_bytes", &CatalogStats::video_bytes);
  f.defaulted("audio_bytes", &CatalogStats::audio_bytes);
  f.defaulted("pdf_bytes", &CatalogStats::pdf_bytes);
  // Unlike the counters above, these two are optional, so a catalog that does not give them stays
  // distinct from one that reports 0.
  f.optional("total_files", &CatalogStats::total_files);
  f.optional("total_bytes", &CatalogStats::total_bytes);
}

// The top level is optional throughout, so code using a catalog must allow for a missing file list
// as well as for missing playlists and postings.
void describe_json(JsonFields<CatalogResponse>& f) {
  f.optional("studio", &CatalogResponse::studio);
  f.optional("files", &CatalogResponse::files);
  f.optional("playlists", &CatalogResponse::playlists);
  f.optional("postings", &CatalogResponse::postings);
  f.optional("stats", &CatalogResponse::stats);
}

// An ordered_json keeps its keys in the order they were inserted instead of sorting them.
nlohmann::ordered_json to_json(const CatalogResponse& catalog) {
  return write_record(catalog);
}

// Appends the record to a string directly, without calling to_json first.
std::string to_json_text(const CatalogResponse& catalog) {
  std::string out;
  append_record_text(out, catalog);
  return out;
}

}  // namespace orv
