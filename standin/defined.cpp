// A test's own studio in the stand-in's records.
#include "standin/model.h"

namespace orv::standin {
namespace {

// The form only records whether a size is announced; the file itself keeps its real size either
// way.
SizeForm size_form_of(const DefinedFile& file) {
  return file.announced ? SizeForm::number : SizeForm::omitted;
}

// A kind that parse_kind does not know drops the entry without an error, so a misspelled kind
// leaves the posting one file short. Entries keep their order within a kind, but not across kinds,
// since each kind has its own list.
void add_media(Posting& posting, const DefinedMedia& defined) {
  const std::optional<MediaKind> kind = parse_kind(defined.kind);
  if (!kind) return;
  Media media;
  media.id = defined.id;
  media.quality = defined.quality;
  media.size_form = size_form_of(defined.file);
  media.file = defined.file;
  switch (*kind) {
    case MediaKind::video:
      posting.videos.push_back(std::move(media));
      break;
    case MediaKind::audio:
      posting.audios.push_back(std::move(media));
      break;
    case MediaKind::pdf:
      posting.pdfs.push_back(std::move(media));
      break;
  }
}

Posting posting_of(const DefinedPosting& defined) {
  Posting posting;
  posting.id = defined.id;
  posting.title = defined.title;
  posting.posted = "2024-01-01";
  for (const DefinedMedia& media : defined.media) add_media(posting, media);
  // The path decides whether there is artwork at all: an artwork file defined without a path is
  // ignored.
  if (defined.artwork_path) {
    posting.artwork_path = defined.artwork_path;
    posting.artwork_file = defined.artwork;
  }
  return posting;
}

StoredFileEntry stored_of(const DefinedStoredFile& defined) {
  StoredFileEntry entry;
  entry.key = defined.key;
  entry.relative_path = defined.relative_path;
  entry.size_form = size_form_of(defined.file);
  entry.file = defined.file;
  return entry;
}

}  // namespace

Studio studio_of(const DefinedStudio& defined) {
  Studio studio;
  studio.id = defined.id;
  studio.name = defined.name;
  studio.url = defined.url;
  for (const DefinedPlaylist& playlist : defined.playlists) {
    studio.playlists.push_back({playlist.id, playlist.title, playlist.posting_ids});
  }
  for (const DefinedPosting& posting : defined.postings) {
    // Postings are keyed by id, so of two definitions with the same id the later one replaces the
    // earlier.
    studio.postings[posting.id] = posting_of(posting);
  }
  if (defined.files) {
    // The list is created before anything is added, so a studio defined with an empty file list
    // still counts as files mode instead of falling back to its postings.
    studio.files.emplace();
    for (const DefinedStoredFile& file : *defined.files) studio.files->push_back(stored_of(file));
  }
  return studio;
}

}  // namespace orv::standin
