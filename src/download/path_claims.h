// Keeps two transfers of the same final path (the same file queued by two
// jobs) apart, so they never write one ".part" file at the same time.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orv {

class FinalPathClaim {
 public:
  // Waits until no other transfer in this process holds `path`, then holds it.
  // While waiting, `give_up` is asked every 100 ms; nullopt once it says yes.
  static std::optional<FinalPathClaim> acquire(const std::string& path,
                                               const std::function<bool()>& give_up);

  FinalPathClaim(FinalPathClaim&& other) noexcept;
  FinalPathClaim& operator=(FinalPathClaim&&) = delete;
  FinalPathClaim(const FinalPathClaim&) = delete;
  FinalPathClaim& operator=(const FinalPathClaim&) = delete;
  ~FinalPathClaim();

 private:
  explicit FinalPathClaim(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> path_;
};

}  // namespace orv
