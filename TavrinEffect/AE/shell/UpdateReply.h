// The version-check service's reply and the proxy setting of the update check: host-free readers.
#pragma once

#include <string>
#include <string_view>

#include "TavrinParamsUi.h"

namespace tavrin {

/// The most of a reply the update check keeps; a longer reply ends the transfer as failed.
inline constexpr size_t kUpdateReplyLimit = 64 * 1024;

/// Reads the newest version from the service's reply: after "downloads", after `key`, before the next
/// "}", the text after `version":"` up to the next double quote, split at its dots (empty fields
/// dropped), each field read with C atoi. False when one of the three marks is missing; a version
/// text without digits reads as 0.0.0. Thread-safe.
bool ReadVersionReply(std::string_view reply, std::string_view key, VersionInfo& version);

/// The system proxy as the HTTP library takes it: "host:port" when switched on (port 1080 when the
/// setting has none), empty otherwise.
std::string ProxyText(int enabled, std::string_view host, int port);

}  // namespace tavrin
