#include "support/random_faults.h"

#include <chrono>

namespace orv::test {
namespace {

using Kind = standin::Fault::Kind;

standin::Fault fault_of(Kind kind) {
  standin::Fault fault;
  fault.kind = kind;
  return fault;
}

standin::Fault transport_fault(std::mt19937_64& random) {
  standin::Fault fault;
  switch (random() % 7) {
    case 0:
      fault.kind = Kind::status;
      fault.times = 1 + static_cast<int>(random() % 2);
      break;
    case 1:
      fault.kind = Kind::drop_after;
      break;
    case 2:
      fault.kind = Kind::short_body;
      break;
    case 3:
      fault.kind = Kind::stall;  // well inside the read time-out
      fault.delay = std::chrono::milliseconds(50 + random() % 350);
      break;
    case 4:
      fault.kind = Kind::ignore_range;
      break;
    case 5:
      fault.kind = Kind::range_416;
      break;
    default:
      fault.kind = Kind::no_length;
      break;
  }
  return fault;
}

// Faults that change what the next request finds, each with the cut body
// that leaves a part file behind: the file replaced (the server honouring
// "If-Range" or not), a weak entity tag, a 206 from an earlier byte, a
// server that sends no validator at all. Or a slow drip, which fails nothing.
std::vector<standin::Fault> change_faults(std::mt19937_64& random, std::uint64_t size) {
  standin::Fault cut = fault_of(Kind::drop_after);
  cut.bytes = size > 1 ? random() % size : 0;
  switch (random() % 6) {
    case 0:
      return {cut, fault_of(Kind::revise)};
    case 1: {
      standin::Fault every = fault_of(Kind::ignore_if_range);
      every.times = 0;
      return {cut, fault_of(Kind::revise), every};
    }
    case 2: {
      standin::Fault weak = fault_of(Kind::weak_etag);
      weak.times = 0;
      return {cut, weak};
    }
    case 3: {
      standin::Fault early = fault_of(Kind::misplaced_range);
      early.bytes = 1 + random() % 4096;
      return {cut, early};
    }
    case 4: {
      standin::Fault bare = fault_of(Kind::no_validators);
      bare.times = 0;
      return {cut, bare};
    }
    default: {
      standin::Fault drip = fault_of(Kind::drip);
      drip.bytes = 16 * 1024 + random() % (64 * 1024);
      drip.delay = std::chrono::milliseconds(5 + random() % 20);
      return {drip};
    }
  }
}

}  // namespace

std::vector<std::string> script_faults(standin::Server& server,
                                       const std::vector<ServedFile>& files,
                                       std::mt19937_64& random, FaultMix mix, int* scripted) {
  std::vector<std::string> replaced;
  for (const ServedFile& file : files) {
    if (random() % 3 != 0) continue;
    // The size is the served length: a cut somewhere in the body.
    const std::uint64_t size = server.expected_bytes(file.host, file.path).size();
    std::vector<standin::Fault> faults;
    if (mix == FaultMix::transport_and_changes && random() % 2 == 0) {
      faults = change_faults(random, size);
    } else {
      faults = {transport_fault(random)};
      faults[0].bytes = size > 1 ? random() % size : 0;
    }
    for (standin::Fault& fault : faults) {
      if (fault.kind == Kind::revise) replaced.push_back(file.path);
      fault.path_prefix = file.path;
      server.add_fault(std::move(fault));
    }
    if (scripted != nullptr) ++*scripted;
  }
  return replaced;
}

}  // namespace orv::test
