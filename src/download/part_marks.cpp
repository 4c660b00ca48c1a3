#include "download/part_marks.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "json/json_codec.h"
#include "json/json_fields.h"
#include "json/json_reader.h"
#include "runtime/file_io.h"

namespace orv {
namespace {

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

// Marks are a few hundred bytes; anything larger is not one.
constexpr std::uintmax_t kMaxMarkBytes = 4096;

}  // namespace

void describe_json(JsonFields<PartMark>& f) {
  f.required("part", &PartMark::part);
  f.required("device", &PartMark::device);
  f.required("inode", &PartMark::inode);
  f.optional("born_ns", &PartMark::born_ns);
  f.optional("validator", &PartMark::validator);
}

std::filesystem::path part_mark_path(const CorePaths& paths, const std::string& part) {
  return paths.state_folder / "parts" / (sha256_hex(part) + ".json");
}

std::optional<PartMark> read_part_mark(const CorePaths& paths, const std::string& part,
                                       const FileIdentity& identity) {
  const std::filesystem::path file = part_mark_path(paths, part);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kMaxMarkBytes) return std::nullopt;
  Result<std::string> text = read_whole_file(file);
  if (!text) return std::nullopt;
  Result<PartMark> mark = parse_json<PartMark>(*text);
  if (!mark || mark->part != part || mark->file() != identity) {
    return std::nullopt;
  }
  return std::move(*mark);
}

bool write_part_mark(const CorePaths& paths, const PartMark& mark) {
  const std::filesystem::path file = part_mark_path(paths, mark.part);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // One writer per part file (its owner), so the temporary's name is free.
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  const std::string text = json_detail::dump_compact(json_detail::write_value(mark));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) == 0 && written && ::rename(temporary.c_str(), file.c_str()) == 0) return true;
  (void)::unlink(temporary.c_str());
  return false;
}

void remove_part_mark(const CorePaths& paths, const std::string& part) {
  (void)::unlink(part_mark_path(paths, part).c_str());
}

bool is_marked_part(const CorePaths& paths, const std::string& path) {
  std::optional<FileIdentity> identity = identity_of(path);
  return identity && read_part_mark(paths, path, *identity).has_value();
}

}  // namespace orv
