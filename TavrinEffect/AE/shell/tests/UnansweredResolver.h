// A resolver the test controls, interposed on the C library's getaddrinfo for the whole process (the
// test program exports it, so that libcurl inside a loaded plug-in reaches it too): one name never gets
// an answer until the test lets its lookups go, as behind a DNS server that has gone silent. Every other
// name is looked up as usual.
#pragma once

#include <chrono>
#include <string_view>

inline constexpr std::string_view kUnansweredHost = "update.unanswered.invalid";

/// Waits until a lookup of the name has started; false when none did within `limit`.
bool WaitForUnansweredLookup(std::chrono::seconds limit);
/// Lets every lookup of the name, held now or later, fail at once.
void ReleaseUnansweredLookups();
