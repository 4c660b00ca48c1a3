// The checker's mounts (its download folder without extended attributes,
// see support/ramfs.h) are made in a mount namespace of its own, so they never
// show outside the test and go with its process however it ends.
#pragma once

namespace orv::test {

// Makes the process's mounts private to it; called once, before any thread
// starts. False when that is not allowed (not root).
bool enter_private_mount_namespace();

}  // namespace orv::test
