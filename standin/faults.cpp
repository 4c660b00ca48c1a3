/*
 * Keeps the scripted faults and folds those that match a request into one FaultPlan, which
 * deliver() then acts out. Faults are merged in the order they were added, so that order matters
 * wherever only one of them can win. Revision counts per path live beside the faults but are
 * separate from them: using up or clearing scripted faults leaves them alone. One non-recursive
 * mutex guards both, and each public method locks it itself, so none of them may call another
 * while holding it.
 */
#include "standin/faults.h"

#include <algorithm>

namespace orv::standin {
namespace {

// On a request without a range, take() passes over these kinds without using them up, so one with
// a single use waits for the first ranged request.
bool needs_range(Fault::Kind kind) {
  return kind == Fault::Kind::ignore_range || kind == Fault::Kind::range_416 ||
         kind == Fault::Kind::misplaced_range || kind == Fault::Kind::ignore_if_range;
}

Reply replacement_for(const Fault& f) {
  switch (f.kind) {
    case Fault::Kind::redirect: {
      // A status outside 300 to 399 becomes 302: 307 is kept, 200 is not.
      Reply reply =
          text_reply(f.status >= 300 && f.status < 400 ? f.status : 302, "", "text/plain");
      reply.headers.emplace_back("Location", f.location);
      return reply;
    }
    case Fault::Kind::body:
    case Fault::Kind::endless:
      return text_reply(f.status, f.body, f.content_type);
    case Fault::Kind::retry_after: {
      Reply reply = json_reply(f.status, {{"error", "Busy, injected " + std::to_string(f.status)}});
      // The cast drops fractions: 1500 ms is sent as "1" and 900 ms as "0". A non-empty body is
      // sent verbatim instead, so the header can hold text that is not a number.
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(f.delay).count();
      reply.headers.emplace_back("Retry-After", f.body.empty() ? std::to_string(seconds) : f.body);
      return reply;
    }
    default:
      return json_reply(f.status, {{"error", "Injected failure " + std::to_string(f.status)}});
  }
}

void merge(FaultPlan& plan, const Fault& f) {
  switch (f.kind) {
    case Fault::Kind::status:
    case Fault::Kind::retry_after:
    case Fault::Kind::redirect:
    case Fault::Kind::body:
      // The first replacement wins; a later one has no effect here, yet take() still counts it as
      // used.
      if (!plan.replacement) plan.replacement = replacement_for(f);
      break;
    case Fault::Kind::endless:
      // Set only together with its own reply, so that an earlier status or redirect is not turned
      // into an endless body.
      if (!plan.replacement) {
        plan.replacement = replacement_for(f);
        plan.endless = true;
      }
      break;
    case Fault::Kind::giant_header:
      plan.giant_header_bytes = std::max(plan.giant_header_bytes, f.bytes);
      break;
    case Fault::Kind::many_headers:
      plan.many_headers_bytes = std::max(plan.many_headers_bytes, f.bytes);
      break;
    case Fault::Kind::drop_after:
    case Fault::Kind::short_body:
      // The earliest cut wins: 500 and then 200 gives 200. With no cut so far, value_or yields the
      // fault's own count.
      plan.cut_after = std::min(plan.cut_after.value_or(f.bytes), f.bytes);
      break;
    case Fault::Kind::stall:
      plan.stall += f.delay;
      break;
    case Fault::Kind::ignore_range:
      plan.ignore_range = true;
      break;
    case Fault::Kind::range_416:
      plan.range_416 = true;
      break;
    case Fault::Kind::no_length:
      plan.no_length = true;
      break;
    case Fault::Kind::drip:
      // At least 1, because 0 in the plan means no drip. A later drip replaces both the size and
      // the delay of an earlier one.
      plan.drip_bytes = std::max<std::uint64_t>(f.bytes, 1);
      plan.drip_delay = f.delay;
      break;
    case Fault::Kind::revise:
      plan.revise = true;
      break;
    case Fault::Kind::misplaced_range:
      plan.misplace_by = std::max(plan.misplace_by.value_or(0), f.bytes);
      break;
    case Fault::Kind::weak_etag:
      plan.weak_etag = true;
      break;
    case Fault::Kind::ignore_if_range:
      plan.ignore_if_range = true;
      break;
    case Fault::Kind::no_validators:
      plan.no_validators = true;
      break;
  }
}

}  // namespace

void FaultBook::add(Fault fault) {
  std::lock_guard lock(mutex_);
  // Read before the next line moves the fault away.
  int times = fault.times;
  entries_.push_back(Entry{std::move(fault), times});
}

void FaultBook::clear_scripted() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void FaultBook::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  revisions_.clear();
}

std::uint64_t FaultBook::revision(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto found = revisions_.find(path);
  return found == revisions_.end() ? 0 : found->second;
}

void FaultBook::revise(const std::string& path) {
  std::lock_guard lock(mutex_);
  revisions_[path] += 1;
}

FaultPlan FaultBook::take(std::string_view path, bool ranged) {
  FaultPlan plan;
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_) {
    // An empty prefix matches every path; a path shorter than the prefix never matches.
    if (path.substr(0, e.fault.path_prefix.size()) != e.fault.path_prefix) continue;
    if (needs_range(e.fault.kind) && !ranged) continue;
    merge(plan, e.fault);
    if (e.fault.times > 0) e.remaining -= 1;
  }
  // Spent entries go only after the loop, since erasing inside it would invalidate its iterators.
  // With times = 2, remaining falls to 1, then 0, and the second request drops the entry.
  std::erase_if(entries_, [](const Entry& e) { return e.fault.times > 0 && e.remaining <= 0; });
  return plan;
}

}  // namespace orv::standin
