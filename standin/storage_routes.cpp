// The storage host: signed artwork and the files of files-mode studios.
#include "standin/paths.h"
#include "standin/routes.h"

namespace orv::standin {
namespace {

// The studio and key are looked up before the method is checked, so a POST to an unknown file is
// answered as not found.
Reply stored_file_reply(const World& world, const httplib::Request& req, const std::string& host,
                        const StoredFilePath& stored) {
  const Studio* studio = world.studio_by_id(stored.studio_id);
  if (studio == nullptr || !world.has_stored_file(*studio, stored.key)) {
    return not_found("File not found");
  }
  if (!is_read(req)) return method_not_allowed();
  GeneratedFile file = stored_file(host, req.path, stored.key);
  // The size configured for synthetic stored files replaces the generated one. This has to happen
  // before the file is moved into the reply.
  if (studio->synthetic) file.size = world.options().synthetic_stored_bytes;
  return file_reply(std::move(file));
}

// The signature is checked before the lookup, so a wrong one gets 403 whether or not the artwork
// exists.
Reply artwork_reply(const World& world, const httplib::Request& req, const std::string& host,
                    const ArtworkPath& artwork) {
  if (!is_read(req)) return method_not_allowed();
  std::string expected =
      artwork_signature(world.options().storage_signing_key, artwork.signed_path);
  if (artwork.signature != expected) return error_reply(403, "Invalid signature");
  const Studio* studio = world.studio_by_id(artwork.studio_id);
  if (studio == nullptr || !world.has_artwork(*studio, artwork.artwork_path)) {
    return not_found("Artwork not found");
  }
  return file_reply(artwork_file(host, artwork.signed_path));
}

}  // namespace

// The stored-file form is tried first; a path is read as artwork only when that parse fails.
Reply route_storage(const World& world, const httplib::Request& req, const std::string& host) {
  if (auto stored = parse_stored_file_path(req.path)) {
    return stored_file_reply(world, req, host, *stored);
  }
  if (auto artwork = parse_artwork_path(req.path)) return artwork_reply(world, req, host, *artwork);
  return not_found();
}

}  // namespace orv::standin
