// The checker's own main: its mounts (the download folder without extended
// attributes) are made in a mount namespace of its own, entered before any
// thread starts, so they vanish with the process however it ends.
#include <gtest/gtest.h>

#include "checker/private_mounts.h"

int main(int argc, char** argv) {
  (void)orv::test::enter_private_mount_namespace();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
