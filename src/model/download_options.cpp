/*
 * Pairs the file-type flags with their camel-case JSON keys; an absent flag stays unset and the
 * struct's accessors read it as true.
 */
#include "model/download_options.h"

#include "json/json_fields.h"

namespace orv {

void describe_json(JsonFields<DownloadOptions>& f) {
  f.optional("includeVideos", &DownloadOptions::include_videos);
  f.optional("includeAudios", &DownloadOptions::include_audios);
  f.optional("includePdfs", &DownloadOptions::include_pdfs);
  f.optional("includeArtwork", &DownloadOptions::include_artwork);
}

}  // namespace orv
