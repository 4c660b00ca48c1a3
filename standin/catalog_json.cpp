/*
 * Builds a studio's catalog as JSON text in one of two shapes: a list of stored files, or
 * playlists and postings with their media. catalog_text picks the shape and calls small builders,
 * some of which add to running totals as they go, so the stats must be written after them. Sizes
 * are computed from the host and an id or key, so the host names formed here must equal those used
 * when the files are served. Keys appear in the order the code inserts them.
 */
#include "standin/catalog_json.h"

#include "standin/content.h"
#include "standin/paths.h"

namespace orv::standin {
namespace {

using Json = nlohmann::ordered_json;

// Totals over all postings. The arrays are indexed by the MediaKind value, and stats_json reads 0
// as video, 1 as audio and 2 as pdf, so the enum's order matters.
struct Tally {
  std::uint64_t count[3] = {0, 0, 0};
  std::uint64_t bytes[3] = {0, 0, 0};
  std::uint64_t artworks = 0;
};

// The size as the catalog states it: 4096 becomes the number 4096, the text "4096" or the custom
// value as it stands. Callers leave the key out for the omitted form, so they do not reach the
// null.
Json announced_size(SizeForm form, const Json& custom, std::uint64_t real) {
  switch (form) {
    case SizeForm::number:
      return real;
    case SizeForm::text:
      return std::to_string(real);
    case SizeForm::custom:
      return custom;
    case SizeForm::omitted:
      break;
  }
  return nullptr;
}

Json media_json(const Media& m, MediaKind kind, const std::string& host, std::uint64_t scale,
                Tally& tally) {
  // Media without an id is sized as if its id were 0, yet stays out of the tally.
  std::uint64_t real = media_size(host, kind, m.id.value_or(0), 0, 0, scale);
  Json j = Json::object();
  if (m.id) {
    j["id"] = *m.id;
    tally.count[static_cast<int>(kind)] += 1;
    tally.bytes[static_cast<int>(kind)] += real;
  }
  if (m.size_form != SizeForm::omitted)
    j["size"] = announced_size(m.size_form, m.custom_size, real);
  if (kind == MediaKind::video) {
    if (m.quality) j["quality"] = *m.quality;
    // A missing quality equals neither letter, so it gets the middle size, 1280x720, as any other
    // value does.
    bool high = m.quality == "h", low = m.quality == "l";
    j["width"] = high ? 1920 : low ? 640 : 1280;
    j["height"] = high ? 1080 : low ? 360 : 720;
  }
  // Video gets a number from 0 to 3599 taken from its size, audio a fixed text, and a PDF no
  // duration.
  if (kind != MediaKind::pdf)
    j["duration"] = kind == MediaKind::video ? Json(real % 3600) : Json("42:00");
  return j;
}

Json posting_json(const Posting& p, const std::string& host, std::uint64_t scale, Tally& tally) {
  Json j = Json::object();
  // A posting without a title has an explicit null, whereas a playlist without one lacks the key.
  j["title"] = p.title ? Json(*p.title) : Json(nullptr);
  j["posted"] = p.posted;
  for (MediaKind kind : {MediaKind::video, MediaKind::audio, MediaKind::pdf}) {
    const auto& list = p.media(kind);
    // Empty video and audio lists are still written as []; only an empty PDF list loses its key.
    if (list.empty() && kind == MediaKind::pdf) continue;
    Json array = Json::array();
    for (const Media& m : list) array.push_back(media_json(m, kind, host, scale, tally));
    j[std::string(kind_name(kind)) + "s"] = std::move(array);
  }
  if (p.artwork_path) {
    j["artwork_path"] = *p.artwork_path;
    tally.artworks += 1;
  }
  return j;
}

Json playlist_json(const Playlist& p) {
  Json j = {{"id", p.id}};
  if (p.title) j["title"] = *p.title;
  if (p.posting_ids) j["posting_ids"] = *p.posting_ids;
  return j;
}

Json file_json(const StoredFileEntry& f, const Studio& studio, const std::string& storage_host,
               std::uint64_t& total) {
  std::uint64_t real = stored_file_size(storage_host, f.key);
  // The total takes the real size even when the entry announces another or none.
  total += real;
  // A URL the catalog passes on for display; downloads must ask for one by key.
  Json j = {{"key", f.key},
            {"url", "https://" + storage_host + "/browse/" + std::to_string(studio.id) + "/" +
                        hex_encode(f.key)}};
  j["relative_path"] = f.relative_path ? Json(*f.relative_path) : Json(nullptr);
  if (f.friendly_path) j["friendly_path"] = *f.friendly_path;
  if (f.size_form != SizeForm::omitted)
    j["size"] = announced_size(f.size_form, f.custom_size, real);
  return j;
}

Json stats_json(std::uint64_t playlists, std::uint64_t postings, const Tally& t,
                std::uint64_t files, std::uint64_t bytes) {
  return {
      {"total_playlists", playlists}, {"total_postings", postings}, {"total_videos", t.count[0]},
      {"total_audios", t.count[1]},   {"total_pdfs", t.count[2]},   {"total_artworks", t.artworks},
      {"video_bytes", t.bytes[0]},    {"audio_bytes", t.bytes[1]},  {"pdf_bytes", t.bytes[2]},
      {"total_files", files},         {"total_bytes", bytes}};
}

}  // namespace

std::string catalog_text(const Studio& studio, const std::string& domain,
                         std::uint64_t media_scale) {
  Json catalog = {{"studio", {{"id", studio.id}, {"name", studio.name}, {"url", studio.url}}}};
  Tally tally;
  // A files list, even an empty one, selects this shape, and playlists and postings are then
  // ignored.
  if (studio.files) {
    std::string storage_host = "storage." + domain;
    std::uint64_t total = 0;
    Json files = Json::array();
    for (const auto& f : *studio.files) files.push_back(file_json(f, studio, storage_host, total));
    catalog["files"] = std::move(files);
    // The tally is still untouched here, so every media figure is zero.
    catalog["stats"] = stats_json(0, 0, tally, studio.files->size(), total);
    return catalog.dump();
  }
  std::string host = studio.url + "." + domain;
  Json playlists = Json::array();
  for (const auto& p : studio.playlists) playlists.push_back(playlist_json(p));
  Json postings = Json::object();
  for (const auto& [id, p] : studio.postings) {
    // key_text, when set, replaces the numeric id as the object key.
    postings[p.key_text.value_or(std::to_string(id))] = posting_json(p, host, media_scale, tally);
  }
  catalog["playlists"] = std::move(playlists);
  catalog["postings"] = std::move(postings);
  // Artworks count as files, but the byte total below covers only video, audio and PDF.
  std::uint64_t files = tally.count[0] + tally.count[1] + tally.count[2] + tally.artworks;
  std::uint64_t bytes = tally.bytes[0] + tally.bytes[1] + tally.bytes[2];
  catalog["stats"] =
      stats_json(studio.playlists.size(), studio.postings.size(), tally, files, bytes);
  return catalog.dump();
}

}  // namespace orv::standin
