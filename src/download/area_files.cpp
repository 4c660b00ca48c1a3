/*
 * Holds the one process-wide lock, created on the first call.
 */
#include "download/area_files.h"

namespace orv {

std::shared_mutex& area_files_lock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace orv
