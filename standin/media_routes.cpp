// A studio's public host: the media files of its postings.
#include <algorithm>

#include "standin/paths.h"
#include "standin/routes.h"

namespace orv::standin {

Reply route_media(const World& world, const httplib::Request& req, const Studio& studio,
                  const std::string& host) {
  auto media = parse_media_path(req.path);
  if (!media) return not_found();
  auto posting = world.posting(studio, media->posting_id);
  if (!posting) return not_found("Media not found");
  const auto& list = posting->media(media->kind);
  bool listed = std::any_of(list.begin(), list.end(),
                            [&](const Media& m) { return m.id == media->media_id; });
  if (!listed) return not_found("Media not found");
  // The path must be the one built from the catalog, title part included, so
  // a client that builds a different URL fails here instead of passing.
  if (world.options().strict_media_paths &&
      req.path !=
          media_path(posting->id, posting->effective_title(), media->media_id, media->kind)) {
    return not_found("Media not found");
  }
  if (!is_read(req)) return method_not_allowed();
  std::uint64_t size =
      media_size(host, media->kind, media->media_id, world.options().synthetic_media_bytes,
                 world.options().synthetic_max_bytes, world.options().media_scale);
  return file_reply(media_file(host, req.path, media->kind, size));
}

}  // namespace orv::standin
