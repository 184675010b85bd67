#pragma once

#include <string_view>

// The names both ends of the command channel use: the user interface calls and listens by
// them, the host registers and emits them.
namespace tavrin::channel {

inline constexpr std::string_view kStartupFiles = "startup_files";
// Sent with no payload after a later launch has added drawings to the pending files.
inline constexpr std::string_view kFilesOpenedEvent = "files-opened";
// The document command group's own event; the desktop host never emits it.
inline constexpr std::string_view kCadhostOpenedEvent = "plugin:cadhost|opened";
inline constexpr std::string_view kCadhostPrefix = "plugin:cadhost|";

}  // namespace tavrin::channel
