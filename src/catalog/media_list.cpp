#include "catalog/media_list.h"

#include <algorithm>
#include <string_view>

#include "catalog/naming.h"
#include "state/decimal.h"

namespace orv {

namespace {

const std::vector<CatalogMedia> kNoMedia;

const std::vector<CatalogMedia>& or_empty(const std::optional<std::vector<CatalogMedia>>& list) {
  return list ? *list : kNoMedia;
}

struct PostingContext {
  std::string base_url;  // https://{studio url}.{public domain}
  std::uint64_t studio_number = 0;
  const DownloadOptions& options;
  const ServiceSettings& settings;
};

void add_media(std::vector<MediaItem>& out, const std::vector<CatalogMedia>& entries,
               const std::string& kind, std::uint64_t posting_id, const std::string& title,
               const std::string& folder, const PostingContext& ctx) {
  for (const CatalogMedia& media : entries) {
    if (!media.id) continue;
    std::string name;
    if (kind == "video") {
      name = title + "_" + quality_label(media.quality) + ".mp4";
    } else if (kind == "audio") {
      name = title + ".mp3";
    } else {
      name = title + ".pdf";
    }
    out.push_back(MediaItem{kind + "-" + std::to_string(*media.id), sanitize_filename(name), folder,
                            build_media_url(ctx.base_url, posting_id, title, *media.id, kind),
                            std::nullopt, media_size(media.size)});
  }
}

void add_posting(std::vector<MediaItem>& out, std::uint64_t posting_id,
                 const CatalogPosting& posting, const std::string& playlist_folder,
                 const PostingContext& ctx) {
  const std::string id_text = std::to_string(posting_id);
  const std::string title = posting.title ? *posting.title : "posting_" + id_text;
  const std::string folder = playlist_folder + "/" + id_text;
  if (ctx.options.videos())
    add_media(out, or_empty(posting.videos), "video", posting_id, title, folder, ctx);
  if (ctx.options.audios())
    add_media(out, or_empty(posting.audios), "audio", posting_id, title, folder, ctx);
  if (ctx.options.pdfs())
    add_media(out, or_empty(posting.pdfs), "pdf", posting_id, title, folder, ctx);
  if (ctx.options.artwork() && posting.artwork_path) {
    const std::string& artwork = *posting.artwork_path;
    out.push_back(
        MediaItem{"artwork-" + id_text, sanitize_filename(title + artwork_extension(artwork)),
                  folder + "/artwork",
                  artwork_signed_url(ctx.settings.storage_host, ctx.settings.storage_signing_key,
                                     ctx.studio_number, artwork),
                  std::nullopt, 0});
  }
}

std::vector<MediaItem> build_posting_list(const CatalogResponse& catalog,
                                          const DownloadOptions& options,
                                          const ServiceSettings& settings) {
  std::vector<MediaItem> out;
  if (!catalog.playlists || !catalog.postings) return out;
  const CatalogStudio& studio = *catalog.studio;
  PostingContext ctx{"https://" + studio.url.value_or("") + "." + settings.public_domain,
                     studio.id.value_or(0), options, settings};
  for (const CatalogPlaylist& playlist : *catalog.playlists) {
    const std::string folder =
        sanitize_filename(playlist.title ? *playlist.title : "Unknown_Playlist");
    if (!playlist.posting_ids) continue;
    for (std::uint64_t posting_id : *playlist.posting_ids) {
      auto found = catalog.postings->find(std::to_string(posting_id));
      if (found == catalog.postings->end()) continue;
      add_posting(out, posting_id, found->second, folder, ctx);
    }
  }
  return out;
}

// The components of a catalog path, without empty, "." and ".." ones. A NUL
// byte cannot stand in a file name and would cut the name short (turning
// "..\0x" into ".."), so it becomes "_".
std::vector<std::string> safe_components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string part(path.substr(start, end - start));
    if (!part.empty() && part != "." && part != "..") {
      std::replace(part.begin(), part.end(), '\0', '_');
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return parts;
}

std::vector<MediaItem> build_files_list(const CatalogResponse& catalog) {
  const CatalogStudio& studio = *catalog.studio;
  const std::string studio_folder =
      studio.url && !studio.url->empty()
          ? sanitize_filename(*studio.url)
          : sanitize_filename(studio.id ? std::to_string(*studio.id) : std::string());
  std::vector<MediaItem> out;
  for (const CatalogFile& file : *catalog.files) {
    const std::optional<std::string>& chosen = file.friendly_path && !file.friendly_path->empty()
                                                   ? file.friendly_path
                                                   : file.relative_path;
    if (!chosen || chosen->empty()) continue;
    std::vector<std::string> parts = safe_components(*chosen);
    if (parts.empty()) continue;
    std::string path = studio_folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) path += "/" + parts[i];
    out.push_back(
        MediaItem{file.key, parts.back(), path, std::nullopt, file.key, file.size.value_or(0)});
  }
  return out;
}

}  // namespace

std::vector<MediaItem> build_media_list_from_catalog(const CatalogResponse& catalog,
                                                     const DownloadOptions& options,
                                                     const ServiceSettings& settings) {
  if (!catalog.studio) return {};
  if (catalog.files) return build_files_list(catalog);
  return build_posting_list(catalog, options, settings);
}

std::uint64_t media_size(const std::optional<nlohmann::json>& size) {
  if (!size) return 0;
  if (size->is_number_unsigned()) return size->get<std::uint64_t>();
  if (size->is_string()) return parse_decimal_u64(size->get_ref<const std::string&>()).value_or(0);
  return 0;
}

std::string quality_label(const std::optional<std::string>& quality) {
  if (!quality || quality->empty()) return "unknown";
  if (*quality == "h") return "high";
  if (*quality == "l") return "low";
  if (*quality == "m") return "medium";
  return *quality;
}

}  // namespace orv
