/*
 * Builds, recognises and orders the stems that a run's receipt files share. A stem is a
 * fixed-width UTC time, optionally followed by a run number. The form check guards the number
 * parsing: order_of assumes stems of the form that receipt_stem_of accepts.
 */
#include "backup/receipt_naming.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "backup/utc_text.h"

namespace orv {
namespace {

// A 'd' stands for one digit; any other character must match itself.
constexpr std::string_view kStemForm = "dddd-dd-dd dd-dd-dd";

bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool stem_of_form(std::string_view stem) {
  if (stem.size() < kStemForm.size()) return false;
  for (std::size_t i = 0; i < kStemForm.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(stem[i])) != 0;
    if (kStemForm[i] == 'd' ? !digit : stem[i] != kStemForm[i]) return false;
  }
  std::string_view rest = stem.substr(kStemForm.size());
  if (rest.empty()) return true;
  constexpr std::size_t kMostDigits = 6;
  // With at most six digits, std::stoul in order_of cannot overflow. The prefix and suffix need
  // three characters together, so the subtraction cannot wrap: " (12)" has size 5 and yields the 2
  // characters "12".
  return rest.size() <= kMostDigits + 3 && rest.starts_with(" (") && rest.ends_with(")") &&
         digits(rest.substr(2, rest.size() - 3));
}

// Time first, then the number of the run within its second.
std::tuple<std::string_view, unsigned long> order_of(std::string_view stem) {
  const std::string_view time = stem.substr(0, kStemForm.size());
  if (stem.size() == kStemForm.size()) return {time, 1};
  const std::string_view number = stem.substr(kStemForm.size() + 2);
  // Compared as a number, so run 10 sorts after run 2, which text order would reverse.
  return {time, std::stoul(std::string(number.substr(0, number.size() - 1)))};
}

}  // namespace

std::string receipt_stem(std::uint64_t wall_ms, unsigned number) {
  std::string stem = utc_date_time(wall_ms);
  if (number > 1) stem += " (" + std::to_string(number) + ")";
  return stem;
}

std::optional<std::string> receipt_stem_of(std::string_view file_name) {
  for (std::string_view extension : {".json", ".html"}) {
    if (!file_name.ends_with(extension)) continue;
    const std::string_view stem = file_name.substr(0, file_name.size() - extension.size());
    if (stem_of_form(stem)) return std::string(stem);
  }
  return std::nullopt;
}

std::vector<std::string> stems_to_prune(std::vector<std::string> stems, std::size_t keep) {
  std::sort(stems.begin(), stems.end(),
            [](const std::string& a, const std::string& b) { return order_of(a) < order_of(b); });
  // A run's .json and .html give the same stem, which must count once towards `keep`.
  stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
  if (stems.size() <= keep) return {};
  // The oldest are in front, so 23 stems with 20 to keep leave the first 3.
  stems.resize(stems.size() - keep);
  return stems;
}

}  // namespace orv
