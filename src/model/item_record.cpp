#include "model/item_record.h"

#include <cstdint>
#include <optional>

#include "model/packed_bytes.h"

namespace orv {
namespace {

enum Flag : std::uint8_t {
  kCatalogId = 1,
  kKey = 2,
  kUrl = 4,
  kError = 8,
  kConfirmPresent = 16,
};

void put_text(std::string& out, std::string_view text) {
  put_varint(out, text.size());
  out.append(text);
}

void get_text(std::string_view bytes, std::size_t& pos, std::string& text) {
  // Also moves pos past the length, to the first byte of the text.
  const std::size_t size = get_varint(bytes, pos);
  text.assign(bytes.data() + pos, size);
  pos += size;
}

void get_optional(std::string_view bytes, std::size_t& pos, bool present,
                  std::optional<std::string>& text) {
  if (!present) {
    // The item may still hold the previous record's values, so an absent text has to be cleared.
    text.reset();
    return;
  }
  if (!text) text.emplace();
  get_text(bytes, pos, *text);
}

}  // namespace

void append_item_record(std::string& out, const DownloadItem& item) {
  const std::uint8_t flags = (item.catalog_id ? kCatalogId : 0) | (item.key ? kKey : 0) |
                             (item.url ? kUrl : 0) | (item.error ? kError : 0) |
                             (item.confirm_present ? kConfirmPresent : 0);
  out.push_back(static_cast<char>(flags));
  put_text(out, item.id);
  if (item.catalog_id) put_text(out, *item.catalog_id);
  put_text(out, item.batch_id);
  if (item.key) put_text(out, *item.key);
  if (item.url) put_text(out, *item.url);
  put_text(out, item.filename);
  put_text(out, item.path);
  put_text(out, item.status);
  if (item.error) put_text(out, *item.error);
  put_varint(out, item.size);
  put_varint(out, item.downloaded);
  put_varint(out, item.retries);
  put_varint(out, item.max_retries);
}

void read_item_record(std::string_view bytes, std::size_t& pos, DownloadItem& item) {
  const auto flags = static_cast<std::uint8_t>(bytes[pos++]);
  get_text(bytes, pos, item.id);
  get_optional(bytes, pos, flags & kCatalogId, item.catalog_id);
  get_text(bytes, pos, item.batch_id);
  get_optional(bytes, pos, flags & kKey, item.key);
  get_optional(bytes, pos, flags & kUrl, item.url);
  get_text(bytes, pos, item.filename);
  get_text(bytes, pos, item.path);
  get_text(bytes, pos, item.status);
  get_optional(bytes, pos, flags & kError, item.error);
  item.confirm_present = (flags & kConfirmPresent) != 0;
  item.size = get_varint(bytes, pos);
  item.downloaded = get_varint(bytes, pos);
  item.retries = static_cast<std::uint32_t>(get_varint(bytes, pos));
  item.max_retries = static_cast<std::uint32_t>(get_varint(bytes, pos));
}

}  // namespace orv
