/*
 * Pairs each member of a download item with its JSON key and writes the item through the shared
 * record writer.
 */
#include "model/download_item.h"

#include "json/json_fields.h"

namespace orv {

void describe_json(JsonFields<DownloadItem>& f) {
  // The keys marked optional are those whose members are std::optional; even members with a
  // default value, such as max_retries, are marked required.
  f.required("id", &DownloadItem::id);
  f.optional("catalog_id", &DownloadItem::catalog_id);
  f.required("batch_id", &DownloadItem::batch_id);
  f.optional("key", &DownloadItem::key);
  f.optional("url", &DownloadItem::url);
  f.required("filename", &DownloadItem::filename);
  f.required("path", &DownloadItem::path);
  f.required("size", &DownloadItem::size);
  f.required("downloaded", &DownloadItem::downloaded);
  f.required("status", &DownloadItem::status);
  f.required("retries", &DownloadItem::retries);
  f.required("max_retries", &DownloadItem::max_retries);
  f.optional("error", &DownloadItem::error);
}

nlohmann::ordered_json to_json(const DownloadItem& item) {
  return write_record(item);
}

}  // namespace orv
