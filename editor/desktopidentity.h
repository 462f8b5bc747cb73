#pragma once

// How the editor presents itself to the desktop: "Tarsin Editor" in the title of every window, the
// generated icon on every window, and the name of its desktop entry, by which Wayland desktops match the
// windows to the entry's name and icon.
namespace DesktopIdentity {

constexpr const char* kTitle = "Tarsin Editor";
// The installed entry is "<kDesktopFileName>.desktop".
constexpr const char* kDesktopFileName = "tarsin-editor";

// After the application object exists, before any window shows.
void apply();

} // namespace DesktopIdentity
