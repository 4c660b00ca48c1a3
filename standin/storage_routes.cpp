// The storage host: signed artwork and the files of files-mode studios.
#include "standin/paths.h"
#include "standin/routes.h"

namespace orv::standin {
namespace {

// The defined file of a stored key or of an artwork path, if the studio is
// a defined one.
std::optional<DefinedFile> defined_stored_file(const Studio& studio, std::string_view key) {
  if (!studio.files) return std::nullopt;
  for (const StoredFileEntry& f : *studio.files) {
    if (f.key == key) return f.file;
  }
  return std::nullopt;
}

std::optional<DefinedFile> defined_artwork(const Studio& studio, std::string_view artwork_path) {
  for (const auto& [id, posting] : studio.postings) {
    if (posting.artwork_path == artwork_path) return posting.artwork_file;
  }
  return std::nullopt;
}

Reply stored_file_reply(const World& world, const httplib::Request& req, const std::string& host,
                        const StoredFilePath& stored) {
  const Studio* studio = world.studio_by_id(stored.studio_id);
  if (studio == nullptr || !world.has_stored_file(*studio, stored.key)) {
    return not_found("File not found");
  }
  if (!is_read(req)) return method_not_allowed();
  if (auto defined = defined_stored_file(*studio, stored.key)) {
    return file_reply(defined_file(*defined));
  }
  GeneratedFile file = stored_file(host, req.path, stored.key);
  if (studio->synthetic) file.size = world.options().synthetic_stored_bytes;
  return file_reply(std::move(file));
}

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
  if (auto defined = defined_artwork(*studio, artwork.artwork_path)) {
    return file_reply(defined_file(*defined));
  }
  return file_reply(artwork_file(host, artwork.signed_path));
}

}  // namespace

Reply route_storage(const World& world, const httplib::Request& req, const std::string& host) {
  if (auto stored = parse_stored_file_path(req.path)) {
    return stored_file_reply(world, req, host, *stored);
  }
  if (auto artwork = parse_artwork_path(req.path)) return artwork_reply(world, req, host, *artwork);
  return not_found();
}

}  // namespace orv::standin
