/*
 * Works out, from a parsed catalog, which files to download and the folder, name and source of
 * each. list_media_items picks the mode: with a file list, build_files_list makes the whole list
 * from stored paths; otherwise list_postings walks the playlists and builds one posting's entries
 * at a time through add_posting and add_media. In both modes make_names_distinct runs on a
 * finished group before its first entry reaches the sink, because it may rename entries. Posting
 * entries carry a URL, file entries a key to request one for.
 */
#include "catalog/media_list.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "base/decimal.h"
#include "catalog/distinct_names.h"
#include "catalog/naming.h"

namespace orv {

namespace {

// or_empty hands out a reference to this for an absent list, so it has to live as long as the
// program.
const std::vector<CatalogMedia> kNoMedia;

const std::vector<CatalogMedia>& or_empty(const std::optional<std::vector<CatalogMedia>>& list) {
  return list ? *list : kNoMedia;
}

struct PostingContext {
  std::string base_url;  // https://{studio url}.{public domain}
  std::uint64_t studio_number = 0;
  // A reference: the options passed to list_postings must outlive the context.
  const DownloadOptions& options;
  ArtworkSigner signer;
};

// What one posting's items share, worked out once for all of them.
struct PostingNames {
  std::uint64_t id = 0;
  // A view into the catalog's title or add_posting's local default, so a PostingNames must not
  // outlive that call.
  std::string_view title;
  std::string folder;     // "{studio folder}/{playlist folder}/{posting id}"
  std::string url_title;  // the title part of its direct URLs
};

void add_media(std::vector<MediaItem>& out, const std::vector<CatalogMedia>& entries,
               std::string_view kind, const PostingNames& posting, const PostingContext& ctx) {
  for (const CatalogMedia& media : entries) {
    if (!media.id) continue;
    std::string name;
    if (kind == "video") {
      // Title "Intro" with quality "h" gives "Intro_high.mp4"; the quality goes in as a label so
      // that a long title is cut before it.
      name = fit_file_name(posting.title, "_" + quality_label(media.quality), ".mp4");
    } else {
      name = fit_file_name(posting.title, "", kind == "audio" ? ".mp3" : ".pdf");
    }
    std::string id(kind);
    id.append("-").append(std::to_string(*media.id));
    out.push_back(MediaItem{
        std::move(id), std::move(name), posting.folder,
        media_url_with_title(ctx.base_url, posting.id, posting.url_title, *media.id, kind),
        std::nullopt, media_size(media.size)});
  }
}

void add_posting(std::vector<MediaItem>& out, std::uint64_t posting_id,
                 const CatalogPosting& posting, const std::string& playlist_folder,
                 PostingContext& ctx) {
  const std::string id_text = std::to_string(posting_id);
  // A named local, because names.title may view it until the last item is built. Only an absent
  // title is replaced: posting 55 without one becomes "posting_55", while an empty title stays
  // empty.
  const std::string default_title = posting.title ? std::string() : "posting_" + id_text;
  PostingNames names{posting_id,
                     posting.title ? std::string_view(*posting.title) : default_title,
                     playlist_folder + "/" + id_text,
                     {}};
  const DownloadOptions& options = ctx.options;
  // Only media URLs use this part, so an artwork-only run skips the work.
  if (options.videos() || options.audios() || options.pdfs()) {
    names.url_title = media_url_title(names.title);
  }
  if (options.videos()) add_media(out, or_empty(posting.videos), "video", names, ctx);
  if (options.audios()) add_media(out, or_empty(posting.audios), "audio", names, ctx);
  if (options.pdfs()) add_media(out, or_empty(posting.pdfs), "pdf", names, ctx);
  if (options.artwork() && posting.artwork_path) {
    const std::string& artwork = *posting.artwork_path;
    out.push_back(MediaItem{
        "artwork-" + id_text, fit_file_name(names.title, "", artwork_extension(artwork)),
        names.folder + "/artwork", ctx.signer.url(ctx.studio_number, artwork), std::nullopt, 0});
  }
}

// The postings in list order, each with its id and its playlist's folder
// below the download root.
struct ListedPosting {
  std::uint64_t id;
  const CatalogPosting* posting;
  const std::string* folder;
};

// One lookup per listed posting id; unknown ids are left out.
std::vector<ListedPosting> listed_postings(const CatalogResponse& catalog,
                                           const std::string& studio_folder,
                                           std::vector<std::string>& folders) {
  std::vector<ListedPosting> listed;
  folders.reserve(catalog.playlists->size());  // stable addresses for `folder`
  for (const CatalogPlaylist& playlist : *catalog.playlists) {
    folders.push_back(studio_folder + "/" +
                      sanitize_filename(playlist.title ? *playlist.title : "Unknown_Playlist"));
    if (!playlist.posting_ids) continue;
    for (std::uint64_t posting_id : *playlist.posting_ids) {
      // Keys are compared as text: id 42 finds "42" but not "042".
      auto found = catalog.postings->find(std::to_string(posting_id));
      if (found == catalog.postings->end()) continue;
      // The pointers refer into the catalog and into `folders`, so both must stay put while the
      // list is in use. A posting named by two playlists is listed once for each.
      listed.push_back(ListedPosting{posting_id, &found->second, &folders.back()});
    }
  }
  return listed;
}

// Posting by posting: only one posting's entries are ever held here.
void list_postings(const CatalogResponse& catalog, const DownloadOptions& options,
                   const ServiceSettings& settings, const MediaSink& take) {
  if (!catalog.playlists || !catalog.postings) return;
  // list_media_items has already returned for a catalog without a studio.
  const CatalogStudio& studio = *catalog.studio;
  std::vector<std::string> folders;
  const std::vector<ListedPosting> listed =
      listed_postings(catalog, studio_folder_name(studio.url, studio.id), folders);
  PostingContext ctx{"https://" + studio.url.value_or("") + "." + settings.public_domain,
                     studio.id.value_or(0), options,
                     ArtworkSigner(settings.storage_host, settings.storage_signing_key)};
  std::vector<MediaItem> items;
  for (const ListedPosting& entry : listed) {
    items.clear();
    add_posting(items, entry.id, *entry.posting, *entry.folder, ctx);
    make_names_distinct(items, NameTag::catalog_number);
    for (MediaItem& item : items) take(std::move(item));
  }
}

// The components of a catalog path, without empty, "." and ".." ones. A NUL
// byte cannot stand in a file name and would cut the name short (turning
// "..\0x" into ".."), so it becomes "_".
std::vector<std::string> safe_components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // `<=` lets an empty path, or one ending in "/", finish on an empty last part, which is dropped;
  // start then passes the size and ends the loop. "a//../b.mp4" gives "a" and "b.mp4".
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
  const std::string studio_folder = studio_folder_name(studio.url, studio.id);
  std::vector<MediaItem> out;
  out.reserve(catalog.files->size());
  for (const CatalogFile& file : *catalog.files) {
    // An empty friendly path counts as absent, so the relative path is tried next.
    const std::optional<std::string>& chosen = file.friendly_path && !file.friendly_path->empty()
                                                   ? file.friendly_path
                                                   : file.relative_path;
    if (!chosen || chosen->empty()) continue;
    std::vector<std::string> parts = safe_components(*chosen);
    if (parts.empty()) continue;
    std::string path = studio_folder;
    // The last component is the file name, the others are folders: "x/y/z.mp4" gives path "{studio
    // folder}/x/y" and name "z.mp4".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) path += "/" + parts[i];
    // The key serves as id too, so two entries with one key count as the same file when names are
    // told apart.
    out.push_back(
        MediaItem{file.key, parts.back(), path, std::nullopt, file.key, file.size.value_or(0)});
  }
  make_names_distinct(out, NameTag::id_digest);
  return out;
}

}  // namespace

void list_media_items(const CatalogResponse& catalog, const DownloadOptions& options,
                      const ServiceSettings& settings, const MediaSink& take) {
  if (!catalog.studio) return;
  if (!catalog.files) return list_postings(catalog, options, settings, take);
  // A catalog with "files" leaves the download options unused, since its entries carry no media
  // kind.
  for (MediaItem& item : build_files_list(catalog)) take(std::move(item));
}

std::vector<MediaItem> build_media_list_from_catalog(const CatalogResponse& catalog,
                                                     const DownloadOptions& options,
                                                     const ServiceSettings& settings) {
  std::vector<MediaItem> out;
  list_media_items(catalog, options, settings,
                   [&](MediaItem&& item) { out.push_back(std::move(item)); });
  return out;
}

std::uint64_t media_size(const std::optional<nlohmann::json>& size) {
  if (!size) return 0;
  // The JSON library stores a parsed non-negative integer as unsigned, so -5 and 1.5 fail this
  // test and end as 0.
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
