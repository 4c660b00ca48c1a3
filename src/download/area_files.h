// Keeps changes to the download folders apart from clear_files' deletion.
// A transfer creates its folder, opens its part file and renames it only
// while holding this lock shared, after checking that its area is still the
// current one; clear_files clears the area and deletes the studio folder
// holding it exclusively. So a transfer of a cleared area never re-creates or
// fills a folder that clear_files has just deleted.
#pragma once

#include <shared_mutex>

namespace orv {

std::shared_mutex& area_files_lock();

}  // namespace orv
