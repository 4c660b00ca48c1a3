// Random faults scripted on files the stand-in serves, for the soaks and the
// whole-job checker.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "standin/standin.h"

namespace orv::test {

// A file as the stand-in serves it.
struct ServedFile {
  std::string host;
  std::string path;
};

enum class FaultMix {
  // Failures of the transport: 500s, dropped connections, short bodies,
  // stalls well inside the read time-out, ignored ranges, 416s, bodies
  // without length.
  transport,
  // Those, and the file changing on the server after a cut body (with and
  // without "If-Range" honoured), weak entity tags, 206s from another byte,
  // files sent without validators and slow drips.
  transport_and_changes,
};

// Scripts random faults on about a third of `files`. Each file gets at most
// one fault that fails an attempt, failing at most two, so no file runs out
// of its three. Returns the paths given a fault that replaces the file.
std::vector<std::string> script_faults(standin::Server& server,
                                       const std::vector<ServedFile>& files,
                                       std::mt19937_64& random, FaultMix mix, int* scripted);

}  // namespace orv::test
