// Everything the stand-in knows: its options, studios, accounts and
// sessions, and the catalogs written from them. Immutable once built, so
// every worker thread reads it without locking (the synthetic catalog is
// written once, on first use), but for studios put while it runs: those are
// found under a lock of their own.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/model.h"
#include "standin/standin.h"

namespace orv::standin {

class World {
 public:
  explicit World(Options options);

  const Options& options() const { return options_; }
  std::string host(std::string_view label) const;  // "<label>.<domain>"

  // The studios now held: the newest version of each put one, then the
  // built-in ones it does not replace.
  std::vector<const Studio*> studios() const;
  const Studio* studio_by_id(std::uint64_t id) const;
  const Studio* studio_by_url(std::string_view url) const;
  const std::string& catalog(const Studio& studio) const;

  std::optional<Posting> posting(const Studio& studio, std::uint64_t posting_id) const;
  bool has_artwork(const Studio& studio, std::string_view artwork_path) const;
  bool has_stored_file(const Studio& studio, std::string_view key) const;

  // Adds the studio, or replaces the one with its id (a built-in one too).
  // Every version stays for the world's life, so a request that found one
  // reads it to its end while later requests see the new one.
  void put_studio(Studio studio);

  const Account* sign_in(std::string_view email, std::string_view password, bool legacy) const;
  const Account* account_for_session(std::string_view session_id) const;
  const Account* account_by_email(std::string_view email) const;
  std::string session_of(const Account& account) const;
  const std::vector<Account>& accounts() const { return accounts_; }

 private:
  Options options_;
  std::vector<Studio> studios_;
  std::vector<std::string> catalogs_;  // by studio index; empty for the synthetic one
  std::vector<Account> accounts_;
  mutable std::once_flag synthetic_once_;
  mutable std::string synthetic_catalog_;

  struct PutStudio {
    Studio studio;
    std::string catalog;
  };
  const PutStudio* newest_put(std::uint64_t id) const;  // under put_mutex_
  mutable std::mutex put_mutex_;
  std::deque<PutStudio> put_;  // oldest first; a deque keeps their addresses
};

}  // namespace orv::standin
