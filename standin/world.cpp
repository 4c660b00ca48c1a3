#include "standin/world.h"

#include <algorithm>
#include <cctype>

#include "standin/catalog_json.h"
#include "standin/hmac.h"
#include "standin/paths.h"
#include "standin/synthetic.h"

namespace orv::standin {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold in UTF-8 text.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

World::World(Options options) : options_(std::move(options)) {
  // Must come first: the catalogs and sample accounts below are built from the lowercased domain.
  options_.public_domain = lower(options_.public_domain);
  studios_ = {harbor_light_studio(), northwind_studio(), twin_names_studio(),
              twin_files_studio(),   hostile_studio(),   hostile_files_studio(),
              broken_studio()};
  if (options_.synthetic_postings > 0) studios_.push_back(synthetic_studio());
  if (options_.synthetic_keyed_files > 0) {
    studios_.push_back(synthetic_files_studio(options_.synthetic_keyed_files));
  }
  // One entry is pushed for each studio, an empty one included, so that indexes stay aligned. A
  // verbatim catalog is served as written instead of being generated.
  for (const Studio& s : studios_) {
    catalogs_.push_back(s.synthetic ? std::string()
                        : !s.verbatim_catalog.empty()
                            ? s.verbatim_catalog
                            : catalog_text(s, options_.public_domain, options_.media_scale));
  }
  accounts_ = sample_accounts(options_.public_domain);
}

std::string World::host(std::string_view label) const {
  return std::string(label) + "." + options_.public_domain;
}

const World::PutStudio* World::newest_put(std::uint64_t id) const {
  for (auto it = put_.rbegin(); it != put_.rend(); ++it) {
    if (it->studio.id == id) return &*it;
  }
  return nullptr;
}

std::vector<const Studio*> World::studios() const {
  std::vector<const Studio*> held;
  std::lock_guard lock(put_mutex_);
  for (const PutStudio& p : put_) {
    if (newest_put(p.studio.id) == &p) held.push_back(&p.studio);
  }
  for (const Studio& s : studios_) {
    if (newest_put(s.id) == nullptr) held.push_back(&s);
  }
  return held;
}

const Studio* World::studio_by_id(std::uint64_t id) const {
  {
    std::lock_guard lock(put_mutex_);
    if (const PutStudio* p = newest_put(id)) return &p->studio;
  }
  for (const Studio& s : studios_) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

const Studio* World::studio_by_url(std::string_view url) const {
  for (const Studio* s : studios()) {
    if (lower(s->url) == url) return s;
  }
  return nullptr;
}

void World::put_studio(Studio studio) {
  std::string text = !studio.verbatim_catalog.empty()
                         ? studio.verbatim_catalog
                         : catalog_text(studio, options_.public_domain, options_.media_scale);
  std::lock_guard lock(put_mutex_);
  put_.push_back(PutStudio{std::move(studio), std::move(text)});
}

const std::string& World::catalog(const Studio& studio) const {
  if (studio.synthetic) {
    std::call_once(synthetic_once_, [this] {
      synthetic_catalog_ =
          synthetic_catalog_text(options_.synthetic_postings, options_.synthetic_media_bytes,
                                 options_.public_domain, options_.synthetic_max_bytes);
    });
    return synthetic_catalog_;
  }
  if (&studio >= studios_.data() && &studio < studios_.data() + studios_.size()) {
    return catalogs_[static_cast<std::size_t>(&studio - studios_.data())];
  }
  std::lock_guard lock(put_mutex_);
  for (const PutStudio& p : put_) {
    if (&p.studio == &studio) return p.catalog;
  }
  static const std::string kNone;
  return kNone;
}

std::optional<Posting> World::posting(const Studio& studio, std::uint64_t posting_id) const {
  if (studio.synthetic) return synthetic_posting(posting_id, options_.synthetic_postings);
  auto it = studio.postings.find(posting_id);
  if (it == studio.postings.end()) return std::nullopt;
  return it->second;
}

bool World::has_artwork(const Studio& studio, std::string_view artwork_path) const {
  if (studio.synthetic) {
    std::string_view rest = artwork_path;
    // The shortest valid path has 15 characters: 10 for the prefix, one digit and 4 for ".jpg".
    if (rest.substr(0, 10) != "synthetic/" || rest.size() < 15) return false;
    if (rest.substr(rest.size() - 4) != ".jpg") return false;
    std::string digits(rest.substr(10, rest.size() - 14));
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
    // Nineteen digits always fit in 64 bits, so stoull cannot overflow. A longer number is cut
    // here, and the comparison with the posting's real path then rejects it.
    auto p = posting(studio, std::stoull(digits.substr(0, 19)));
    return p && p->artwork_path == artwork_path;
  }
  return std::any_of(studio.postings.begin(), studio.postings.end(),
                     [&](const auto& entry) { return entry.second.artwork_path == artwork_path; });
}

bool World::has_stored_file(const Studio& studio, std::string_view key) const {
  if (studio.synthetic) {
    if (key.substr(0, 10) != "synthetic/") return false;
    auto n = parse_u64(key.substr(10));
    // Valid numbers start at 0: with 5 stored files, "synthetic/4" exists and "synthetic/5" does
    // not.
    return n && *n < options_.synthetic_stored_files;
  }
  if (!studio.files) return false;
  return std::any_of(studio.files->begin(), studio.files->end(),
                     [&](const StoredFileEntry& f) { return f.key == key; });
}

const Account* World::sign_in(std::string_view email, std::string_view password,
                              bool legacy) const {
  const Account* account = account_by_email(email);
  if (account == nullptr || account->legacy != legacy || account->password != password) {
    return nullptr;
  }
  return account;
}

// There is no session table: each account's id is derived again and compared.
const Account* World::account_for_session(std::string_view session_id) const {
  for (const Account& a : accounts_) {
    if (session_of(a) == session_id) return &a;
  }
  return nullptr;
}

const Account* World::account_by_email(std::string_view email) const {
  std::string wanted = lower(email);
  for (const Account& a : accounts_) {
    if (lower(a.email) == wanted) return &a;
  }
  return nullptr;
}

// Derived from the account, so a saved session survives a restart of the
// stand-in (the demo keeps its sign-in).
std::string World::session_of(const Account& account) const {
  std::string tag = account.legacy ? "zend-" : "brx-";
  // The address is lowercased so its spelling does not change the id. 40 of the 64 hex digits are
  // kept, which makes 44 characters with "brx-" and 45 with "zend-".
  return tag + hmac_sha256_hex("orvelle-standin-sessions", lower(account.email)).substr(0, 40);
}

}  // namespace orv::standin
