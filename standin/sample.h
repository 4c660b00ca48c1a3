// The stand-in's sample data: what the demo shows and what tests rely on.
//
// Accounts (any other e-mail/password pair is a wrong password):
//   demo@orvelle.test / "orvelle-demo"         signs in on the auth host; linked
//                                              to the posting-mode studio 1001
//   legacy@orvelle.test / "orvelle-legacy"     known only to the legacy endpoint
//                                              of the API host; linked to 1002
//   nostudio@orvelle.test / "orvelle-nostudio" signs in on the auth host; no
//                                              studio: the catalog without
//                                              "studioId" answers 404
//
// Studios (public host "<url>.<domain>"; search finds them by name or url):
//   1001 "Harbor Light Studio", url "harborlight", posting mode, ~4 MB:
//        playlists "Sunday Services", "Youth / Kids", one without title, one
//        without "posting_ids"; videos in "h", "l", "m", "720p" and without
//        quality; audio; PDF; artwork .jpg/.PNG/.webp/.jpeg/none; posting 5102
//        in two playlists; posting 5301 without title; a video without "id";
//        posting id 5999 listed but missing from "postings"; sizes as numbers
//        and as decimal texts.
//   1002 "Northwind Archive", url "northwind", files mode: nested folders,
//        "friendly_path" and "relative_path" variants, keys containing "/",
//        a path "../../etc/x", a file without "size", one with no path at all.
//   1101 "Twin Names Studio", url "twinnames", posting mode: a posting with
//        two videos of one quality (and one of another), two audios and two
//        PDFs, whose names meet; a posting with a 220-byte title (mostly
//        three-byte characters) with every kind of file.
//   1102 "Twin Files Studio", url "twinfiles", files mode: "a.pdf.part"
//        listed before "a.pdf", two keys at one path, and a file "notes"
//        beside a folder "notes/" that another file needs.
//   1666 "Hostile <img src=x onerror=alert(1)> Studio", url "hostile", posting
//        mode: titles "..", "../../etc", absolute paths, NUL, 10,000
//        characters, right-to-left overrides, CON / NUL.txt, sizes as
//        overlong, signed and fractional texts. Valid catalog JSON.
//   1667 "Hostile Files Studio", url "../hostile-files", files mode: paths
//        with "../", absolute paths, NUL, reserved names, a 10,000-character
//        name, a size of 2^64 - 1. Valid catalog JSON.
//   1668 "Broken Catalog Studio", url "broken": duplicated keys and wrong
//        types; no reader should accept it.
//   1999 "Synthetic Load Studio", url "synthetic": present when
//        Options::synthetic_postings > 0; that many postings (two videos, an
//        audio, a PDF and an artwork each), 1,000 per playlist, generated on
//        first request (~400 bytes of JSON per posting: 100,000 give ~39 MB).
//   1998 "Synthetic Files Studio", url "synthetic-files", files mode: present
//        when Options::synthetic_keyed_files > 0; that many stored files, keys
//        "soak/<i>.bin" in five folders.
//
// File contents are a function of (host, path); sizes of media files are a
// function of (host, kind, media id), and the catalog announces those sizes.
#pragma once

#include <cstdint>

namespace orv::standin::sample {

inline constexpr const char* kDemoEmail = "demo@orvelle.test";
inline constexpr const char* kDemoPassword = "orvelle-demo";
inline constexpr const char* kLegacyEmail = "legacy@orvelle.test";
inline constexpr const char* kLegacyPassword = "orvelle-legacy";
inline constexpr const char* kNoStudioEmail = "nostudio@orvelle.test";
inline constexpr const char* kNoStudioPassword = "orvelle-nostudio";

inline constexpr std::uint64_t kPostingStudioId = 1001;
inline constexpr const char* kPostingStudioUrl = "harborlight";
inline constexpr std::uint64_t kFilesStudioId = 1002;
inline constexpr const char* kFilesStudioUrl = "northwind";
inline constexpr std::uint64_t kTwinNamesStudioId = 1101;
inline constexpr const char* kTwinNamesStudioUrl = "twinnames";
inline constexpr std::uint64_t kTwinFilesStudioId = 1102;
inline constexpr const char* kTwinFilesStudioUrl = "twinfiles";
inline constexpr std::uint64_t kHostileStudioId = 1666;
inline constexpr const char* kHostileStudioUrl = "hostile";
inline constexpr std::uint64_t kHostileFilesStudioId = 1667;
inline constexpr std::uint64_t kBrokenStudioId = 1668;
inline constexpr std::uint64_t kSyntheticStudioId = 1999;
inline constexpr const char* kSyntheticStudioUrl = "synthetic";
inline constexpr std::uint64_t kSyntheticFilesStudioId = 1998;
inline constexpr const char* kSyntheticFilesStudioUrl = "synthetic-files";

}  // namespace orv::standin::sample
