// Queue items for tests that fill the download area by hand.
#pragma once

#include <string>

#include "model/download_item.h"

namespace orv::test {

// An item fetched by URL from the storage host, named "<id>.mp3" in `folder`.
inline DownloadItem queue_item(const std::string& id,
                               const std::string& status = item_status::kQueued,
                               const std::string& folder = "/d") {
  DownloadItem it;
  it.id = id;
  it.filename = id + ".mp3";
  it.path = folder;
  it.url = "https://storage.orvelle.test/" + id;
  it.status = status;
  return it;
}

}  // namespace orv::test
