#include "download/transfer_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/errno_text.h"
#include "download/folder_rescue.h"
#include "runtime/file_io.h"

namespace orv {
namespace {

constexpr const char* kLegacyValidatorAttribute = "user.orvelle.validator";
// Longer values are not read: no validator worth sending is this long.
constexpr std::size_t kMaxValidatorRead = 1024;
constexpr int kMaxReopens = 100;

Status fail_with_errno() {
  return fail(errno_text(errno));
}

// Whether another holder has the file locked. A file system without locks
// (ENOLCK, EINVAL, ENOTSUP) leaves the file unguarded rather than unusable.
Result<bool> lock_or_busy(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return true;
    if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP) return false;
    return fail(errno_text(errno));
  }
  return false;
}

std::optional<FileIdentity> identity_at(int folder, const char* path, int flags) {
  struct statx info {};
  if (::statx(folder, path, flags, STATX_INO | STATX_BTIME, &info) != 0) return std::nullopt;
  FileIdentity identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino,
                        std::nullopt};
  if (info.stx_mask & STATX_BTIME) {
    identity.born_ns =
        static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1'000'000'000u + info.stx_btime.tv_nsec;
  }
  return identity;
}

// Whether `path` still names the file `identity`.
bool still_named(const std::string& path, const FileIdentity& identity) {
  return identity_of(path) == identity;
}

}  // namespace

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  return identity_at(AT_FDCWD, path.c_str(), 0);
}

void remove_quietly(const std::string& path) {
  (void)::unlink(path.c_str());
}

Result<std::optional<PartFile>> PartFile::try_claim(const std::string& path) {
  // A file renamed or removed by its last holder between the open and the
  // lock is not the part file any more: the path is opened again.
  for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
    // Never O_TRUNC: the file may be another holder's until the lock says not.
    bool created = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // gone between the two opens
    }
    if (fd < 0) return fail(errno_text(errno));
    Result<bool> busy = lock_or_busy(fd);
    std::optional<FileIdentity> identity;
    if (busy) identity = identity_at(fd, "", AT_EMPTY_PATH);
    if (busy && !identity) busy = fail(errno_text(errno));
    if (!busy || *busy) {
      ::close(fd);
      if (!busy) return fail(busy.error());
      return std::optional<PartFile>();
    }
    if (still_named(path, *identity)) {
      return std::optional<PartFile>(PartFile(path, fd, *identity, created));
    }
    ::close(fd);
  }
  return fail("the file keeps being replaced");
}

PartFile::PartFile(PartFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      identity_(other.identity_),
      created_(other.created_),
      unsynced_(std::exchange(other.unsynced_, 0)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = other.identity_;
    created_ = other.created_;
    unsynced_ = std::exchange(other.unsynced_, 0);
  }
  return *this;
}

PartFile::~PartFile() {
  close();
}

std::uint64_t PartFile::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> PartFile::legacy_validator() const {
  std::string value(kMaxValidatorRead, '\0');
  const ssize_t length = ::fgetxattr(fd_, kLegacyValidatorAttribute, value.data(), value.size());
  if (length <= 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(length));
  return value;
}

Status PartFile::start_over() {
  if (size() != 0 && ::ftruncate(fd_, 0) != 0) return fail_with_errno();
  (void)::fremovexattr(fd_, kLegacyValidatorAttribute);
  unsynced_ = 0;
  return ok_status();
}

Status PartFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail_with_errno();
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

Status PartFile::sync() {
  if (::fsync(fd_) != 0) return fail_with_errno();
  return ok_status();
}

Status PartFile::rename_to(const std::string& final_path) {
  // A finished file carries nothing of the transfer.
  (void)::fremovexattr(fd_, kLegacyValidatorAttribute);
  std::error_code error;
  std::filesystem::rename(path_, final_path, error);
  if (error) return fail(error.message());
  sync_folder(std::filesystem::path(final_path).parent_path());
  close();
  return ok_status();
}

bool PartFile::same_bytes_as(const std::string& path) const {
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (other < 0) return false;
  struct stat info {};
  bool same = ::fstat(other, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::uint64_t>(info.st_size) == size();
  std::string mine(64 * 1024, '\0');
  std::string theirs(mine.size(), '\0');
  for (off_t at = 0; same;) {
    const ssize_t got = ::pread(fd_, mine.data(), mine.size(), at);
    if (got <= 0) {
      same = got == 0;
      break;
    }
    same = ::pread(other, theirs.data(), static_cast<std::size_t>(got), at) == got &&
           std::memcmp(mine.data(), theirs.data(), static_cast<std::size_t>(got)) == 0;
    at += got;
  }
  ::close(other);
  return same;
}

Result<std::string> PartFile::move_aside_file() {
  Result<std::string> moved = move_aside(path_);
  close();
  return moved;
}

void PartFile::remove() {
  if (fd_ >= 0 && still_named(path_, identity_)) remove_quietly(path_);
  close();
}

void PartFile::close() {
  if (fd_ >= 0) (void)::close(std::exchange(fd_, -1));
}

}  // namespace orv
