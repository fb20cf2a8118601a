/*
 * Keeps a table of suite records keyed by name and version, counting every successful acquisition
 * and release so a run can report suites still held or released too often. The basic suite's
 * static AcquireSuite and ReleaseSuite reach the one live registry through a file-level pointer
 * that the constructor sets and the destructor clears. Withdraw and Restore hide an entry from
 * Acquire without dropping its record or counts. Every table access holds one mutex.
 */
#include "aehost/SuiteRegistry.h"

#include <cstring>
#include <stdexcept>

namespace aehost {

namespace {
SuiteRegistry* activeRegistry = nullptr;
}

SuiteRegistry::SuiteRegistry()
    : m_basic{&SuiteRegistry::AcquireSuite, &SuiteRegistry::ReleaseSuite, &SuiteRegistry::IsEqual} {
    // A second registry while one is active throws, because the static callbacks can reach only
    // the single registry stored in activeRegistry.
    if (activeRegistry != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeRegistry = this;
}

SuiteRegistry::~SuiteRegistry() {
    activeRegistry = nullptr;
}

void SuiteRegistry::Register(const std::string& name, A_long version, const void* record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Registering an existing name and version replaces the record but keeps its counts and
    // withdrawn flag.
    m_entries[{name, version}].record = record;
}

void SuiteRegistry::Withdraw(const std::string& name, A_long version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // at() throws std::out_of_range for a suite never registered; Restore below does the same.
    m_entries.at({name, version}).withdrawn = true;
}

void SuiteRegistry::Restore(const std::string& name, A_long version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.at({name, version}).withdrawn = false;
}

SuiteRegistry::Counts SuiteRegistry::CountsOf(const std::string& name, A_long version) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find({name, version});
    return found == m_entries.end() ? Counts{} : found->second.counts;
}

long SuiteRegistry::Outstanding() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    long outstanding = 0;
    // Stray releases add nothing here, since Release refuses them; e.g. 3 acquired and 1 released
    // leaves 2 outstanding.
    for (const auto& [key, entry] : m_entries) outstanding += entry.counts.acquired - entry.counts.released;
    return outstanding;
}

std::vector<std::string> SuiteRegistry::Imbalances() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    for (const auto& [key, entry] : m_entries) {
        // An entry is reported when its counts differ or it ever saw a release with nothing held.
        if (entry.counts.acquired == entry.counts.released && entry.strayReleases == 0) continue;
        lines.push_back("\"" + key.first + "\" v" + std::to_string(key.second) + ": acquired " +
                        std::to_string(entry.counts.acquired) + ", released " +
                        std::to_string(entry.counts.released) + ", released without acquisition " +
                        std::to_string(entry.strayReleases));
    }
    return lines;
}

SPErr SuiteRegistry::Acquire(const char* name, A_long version, const void** suite) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *suite = nullptr;
    const auto found = m_entries.find({name, version});
    // A withdrawn suite answers exactly as an absent one, and the caller is left with a null
    // suite.
    if (found == m_entries.end() || found->second.withdrawn) return kSPSuiteNotFoundError;
    ++found->second.counts.acquired;
    *suite = found->second.record;
    return kSPNoError;
}

SPErr SuiteRegistry::Release(const char* name, A_long version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find({name, version});
    if (found == m_entries.end()) return kSPSuiteNotFoundError;
    Entry& entry = found->second;
    // A release beyond the acquisitions counts as stray and is refused, so released never exceeds
    // acquired: after 1 acquire and 1 release, a third call only raises strayReleases to 1.
    if (entry.counts.released >= entry.counts.acquired) {
        ++entry.strayReleases;
        return kSPSuiteNotFoundError;
    }
    ++entry.counts.released;
    return kSPNoError;
}

SPErr SuiteRegistry::AcquireSuite(const char* name, A_long version, const void** suite) {
    return activeRegistry == nullptr ? kSPSuiteNotFoundError : activeRegistry->Acquire(name, version, suite);
}

SPErr SuiteRegistry::ReleaseSuite(const char* name, A_long version) {
    return activeRegistry == nullptr ? kSPSuiteNotFoundError : activeRegistry->Release(name, version);
}

SPBoolean SuiteRegistry::IsEqual(const char* token1, const char* token2) {
    return std::strcmp(token1, token2) == 0;
}

}  // namespace aehost
