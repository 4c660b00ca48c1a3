// Light or dark as the desktop asks: the desktop's colour-scheme setting
// (from the settings portal) becomes GTK's dark-theme preference, which the
// web view passes to the page as prefers-color-scheme.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>

namespace orv::gtk {

// The portal's "color-scheme": 1 asks for dark, 2 for light; 0 (no
// preference) and anything else leave the GTK theme to decide (nullopt).
std::optional<bool> prefer_dark_for_scheme(std::uint32_t scheme);

// Reads the setting once and follows its changes, over `app`'s session bus.
// Main thread, after GTK is initialised and `app` registered; without a bus
// or a portal nothing changes.
void follow_desktop_color_scheme(GApplication* app);

}  // namespace orv::gtk
