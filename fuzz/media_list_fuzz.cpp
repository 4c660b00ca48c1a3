// The download-list builder on fuzzed catalogs. Whatever the service sends,
// every item must land inside the download root: its file name is one safe
// component and its folder is made of safe components, so that
// root + "/" + path + "/" + filename (how a job places it) cannot leave the
// root. Entries with different ids never share a file. The kind options only
// ever drop items of the kinds they exclude.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/media_list.h"
#include "fuzz_check.h"
#include "json/json_reader.h"
#include "model/service_settings.h"
#include "safe_name.h"

namespace {

constexpr std::string_view kRoot = "/fuzz-root";

void check_inside_root(const orv::MediaItem& item) {
  ORV_FUZZ_CHECK(orv::fuzz::is_safe_component(item.filename));
  ORV_FUZZ_CHECK(orv::fuzz::is_safe_folder(item.path));
  const std::filesystem::path file =
      std::filesystem::path(std::string(kRoot) + "/" + item.path + "/" + item.filename)
          .lexically_normal();
  const std::filesystem::path relative = file.lexically_relative(std::string(kRoot));
  ORV_FUZZ_CHECK(!relative.empty());
  ORV_FUZZ_CHECK(*relative.begin() != "..");
  ORV_FUZZ_CHECK(file.filename() == item.filename);
}

// Entries with different ids never share a file, and no entry's file is
// another entry's partial file.
void check_distinct(const std::vector<orv::MediaItem>& items) {
  std::unordered_map<std::string, const std::string*> owner;
  for (const orv::MediaItem& item : items) {
    auto [it, fresh] = owner.emplace(item.path + "/" + item.filename, &item.id);
    ORV_FUZZ_CHECK(fresh || *it->second == item.id);
  }
  constexpr std::string_view kPartial = ".part";
  for (const auto& [file, id] : owner) {
    if (file.size() <= kPartial.size() || !file.ends_with(kPartial)) continue;
    ORV_FUZZ_CHECK(!owner.contains(file.substr(0, file.size() - kPartial.size())));
  }
}

// Posting-mode names and folders are made by sanitize_filename.
void check_posting_item(const orv::MediaItem& item) {
  ORV_FUZZ_CHECK(item.filename.size() <= 200);
  ORV_FUZZ_CHECK(item.url.has_value() && !item.key.has_value());
  ORV_FUZZ_CHECK(item.url->rfind("https://", 0) == 0);
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool kind_included(const orv::MediaItem& item, const orv::DownloadOptions& options) {
  if (starts_with(item.id, "video-")) return options.videos();
  if (starts_with(item.id, "audio-")) return options.audios();
  if (starts_with(item.id, "pdf-")) return options.pdfs();
  return options.artwork();
}

// Each flag absent, true or false, chosen by the input's length so that one
// input always runs with the same options.
orv::DownloadOptions options_for(std::size_t size) {
  const auto flag = [](std::size_t code) -> std::optional<bool> {
    if (code == 0) return std::nullopt;
    return code == 1;
  };
  return orv::DownloadOptions{flag(size % 3), flag(size / 3 % 3), flag(size / 9 % 3),
                              flag(size / 27 % 3)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::Result<orv::CatalogResponse> catalog =
      orv::parse_json<orv::CatalogResponse>(orv::fuzz::as_text(data, size));
  if (!catalog) return 0;
  static const orv::ServiceSettings settings = orv::build_service_settings();

  const std::vector<orv::MediaItem> all =
      orv::build_media_list_from_catalog(*catalog, orv::DownloadOptions{}, settings);
  const bool files_mode = catalog->files.has_value();
  for (const orv::MediaItem& item : all) {
    check_inside_root(item);
    if (!files_mode) check_posting_item(item);
  }
  check_distinct(all);

  const orv::DownloadOptions options = options_for(size);
  const std::vector<orv::MediaItem> chosen =
      orv::build_media_list_from_catalog(*catalog, options, settings);
  std::vector<orv::MediaItem> expected;
  for (const orv::MediaItem& item : all) {
    if (files_mode || kind_included(item, options)) expected.push_back(item);
  }
  ORV_FUZZ_CHECK(chosen == expected);
  return 0;
}
