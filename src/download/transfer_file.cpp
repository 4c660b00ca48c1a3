#include "download/transfer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orv {
namespace {

constexpr const char* kValidatorAttribute = "user.orvelle.validator";
// Longer values are not read: no validator worth sending is this long.
constexpr std::size_t kMaxValidatorRead = 1024;

std::string errno_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

Result<PartFile> fail_with_errno() {
  return fail(errno_text(errno));
}

}  // namespace

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

void remove_quietly(const std::string& path) {
  (void)::unlink(path.c_str());
}

std::optional<std::string> read_validator(const std::string& path) {
  std::string value(kMaxValidatorRead, '\0');
  const ssize_t length = ::getxattr(path.c_str(), kValidatorAttribute, value.data(), value.size());
  if (length <= 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(length));
  return value;
}

void remove_validator(const std::string& path) {
  (void)::removexattr(path.c_str(), kValidatorAttribute);
}

Result<PartFile> PartFile::open_for_append(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return fail_with_errno();
  return PartFile(fd);
}

Result<PartFile> PartFile::create_truncated(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail_with_errno();
  return PartFile(fd);
}

PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), unsynced_(std::exchange(other.unsynced_, 0)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    unsynced_ = std::exchange(other.unsynced_, 0);
  }
  return *this;
}

PartFile::~PartFile() {
  close();
}

void PartFile::keep_validator(const std::optional<std::string>& validator) {
  if (validator &&
      ::fsetxattr(fd_, kValidatorAttribute, validator->data(), validator->size(), 0) == 0) {
    return;
  }
  (void)::fremovexattr(fd_, kValidatorAttribute);
}

Status PartFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (written == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
    unsynced_ += static_cast<std::uint64_t>(written);
  }
  if (unsynced_ >= kWritebackBytes) start_writeback();
  return ok_status();
}

// The disk starts on what was written while more arrives, so the flush
// before the rename finds little left. Only starts the writing: nothing
// waits here, and the flush still guarantees the data is on the disk.
void PartFile::start_writeback() {
  unsynced_ = 0;
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status PartFile::sync_and_close() {
  Status synced = ::fsync(fd_) == 0 ? ok_status() : Status(fail(errno_text(errno)));
  const int closed = ::close(std::exchange(fd_, -1));
  if (synced && closed != 0) return fail(errno_text(errno));
  return synced;
}

void PartFile::close() {
  if (fd_ >= 0) (void)::close(std::exchange(fd_, -1));
}

}  // namespace orv
