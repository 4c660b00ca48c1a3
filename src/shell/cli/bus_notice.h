// A desktop notification sent straight to the notification service on the
// session bus: no display and no GApplication are needed.
#pragma once

#include "context/shell.h"

namespace orv::cli {

// False when there is no session bus or no notification service on it.
bool send_bus_notice(const UserNotice& notice);

}  // namespace orv::cli
