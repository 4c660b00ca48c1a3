/*
 * Picks a posting's media list by kind and supplies a title where none is set, so posting 5301
 * becomes "posting_5301".
 */
#include "standin/model.h"

namespace orv::standin {

const std::vector<Media>& Posting::media(MediaKind kind) const {
  switch (kind) {
    case MediaKind::video:
      return videos;
    case MediaKind::audio:
      return audios;
    case MediaKind::pdf:
      return pdfs;
  }
  return videos;
}

std::string Posting::effective_title() const {
  return title ? *title : "posting_" + std::to_string(id);
}

}  // namespace orv::standin
