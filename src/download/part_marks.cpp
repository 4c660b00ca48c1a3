#include "download/part_marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "catalog/naming.h"
#include "json/json_codec.h"
#include "json/json_fields.h"
#include "json/json_reader.h"
#include "runtime/file_io.h"

namespace orv {
namespace {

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

std::filesystem::path part_mark_path(const std::string& part) {
  const std::filesystem::path path(part);
  return path.parent_path() / part_mark_name(path.filename().string());
}

std::optional<PartMark> read_part_mark(const std::string& part, const FileIdentity& identity) {
  const std::filesystem::path file = part_mark_path(part);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kMaxMarkBytes) return std::nullopt;
  Result<std::string> text = read_whole_file(file);
  if (!text) return std::nullopt;
  Result<PartMark> mark = parse_json<PartMark>(*text);
  if (!mark || mark->part != std::filesystem::path(part).filename() || mark->file() != identity) {
    return std::nullopt;
  }
  return std::move(*mark);
}

// Written in place: a crash part-way leaves a cut mark, which reads as none,
// and it is only ever written while its part file is empty (before the first
// byte of a start or a start over), so nothing is lost with it.
bool write_part_mark(const std::string& part, const PartMark& mark) {
  const std::filesystem::path file = part_mark_path(part);
  const std::string text = dump_compact(json_detail::write_value(mark));
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

void remove_part_mark(const std::string& part, const FileIdentity& identity) {
  if (read_part_mark(part, identity)) (void)::unlink(part_mark_path(part).c_str());
}

bool is_marked_part(const std::string& path) {
  std::optional<FileIdentity> identity = identity_of(path);
  return identity && read_part_mark(path, *identity).has_value();
}

}  // namespace orv
