// The catalog reader on arbitrary bytes: it either fails with a message or
// gives a catalog whose written form (what the page receives) renders without
// throwing, is the same text from the tree and from the text writer, and reads
// back as the same catalog.
#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "fuzz_check.h"
#include "json/json_reader.h"
#include "json/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::Result<orv::CatalogResponse> catalog =
      orv::parse_json<orv::CatalogResponse>(orv::fuzz::as_text(data, size));
  if (!catalog) {
    ORV_FUZZ_CHECK(!catalog.error().empty());
    return 0;
  }
  const std::string written = orv::JsonText::of(orv::to_json(*catalog)).text;
  // The text writer the page's answer uses gives the same bytes as the tree.
  ORV_FUZZ_CHECK(orv::to_json_text(*catalog) == written);
  orv::Result<orv::CatalogResponse> again = orv::parse_json<orv::CatalogResponse>(written);
  ORV_FUZZ_CHECK(again.ok());
  // Postings are a hash map, so members may come out in another order:
  // compare as unordered JSON.
  const std::string rewritten = orv::JsonText::of(orv::to_json(*again)).text;
  ORV_FUZZ_CHECK(nlohmann::json::parse(written) == nlohmann::json::parse(rewritten));
  return 0;
}
