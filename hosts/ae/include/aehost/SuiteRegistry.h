// The host's suite registry: suite records by name and version, handed out through SPBasicSuite,
// with acquire and release counted per suite so that tests can assert every acquisition was released.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ae/SPBasic.h"

namespace aehost {

class SuiteRegistry {
  public:
    struct Counts {
        long acquired = 0;
        long released = 0;
    };

    /// Becomes the registry that the basic suite's functions serve (one registry at a time).
    SuiteRegistry();
    ~SuiteRegistry();
    SuiteRegistry(const SuiteRegistry&) = delete;
    SuiteRegistry& operator=(const SuiteRegistry&) = delete;

    /// Adds a suite record; the record must outlive the registry. Thread-safe.
    void Register(const std::string& name, A_long version, const void* record);
    template <class Suite>
    void Register(const Suite* record) {
        Register(Suite::kName, Suite::kVersion, record);
    }

    /// Makes a registered suite unavailable (acquiring it fails) until Restore.
    void Withdraw(const std::string& name, A_long version);
    void Restore(const std::string& name, A_long version);
    template <class Suite>
    void Withdraw() {
        Withdraw(Suite::kName, Suite::kVersion);
    }
    template <class Suite>
    void Restore() {
        Restore(Suite::kName, Suite::kVersion);
    }

    Counts CountsOf(const std::string& name, A_long version) const;
    template <class Suite>
    Counts CountsOf() const {
        return CountsOf(Suite::kName, Suite::kVersion);
    }
    /// Acquisitions not yet released, over all suites.
    long Outstanding() const;
    /// One line per suite whose acquisitions and releases differ, or that was released without being held.
    std::vector<std::string> Imbalances() const;

    /// The basic suite to hand to plug-ins.
    SPBasicSuite* Basic() { return &m_basic; }

  private:
    struct Entry {
        const void* record = nullptr;
        bool withdrawn = false;
        Counts counts;
        long strayReleases = 0;
    };
    using Key = std::pair<std::string, A_long>;

    static SPErr AcquireSuite(const char* name, A_long version, const void** suite);
    static SPErr ReleaseSuite(const char* name, A_long version);
    static SPBoolean IsEqual(const char* token1, const char* token2);
    SPErr Acquire(const char* name, A_long version, const void** suite);
    SPErr Release(const char* name, A_long version);

    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
    SPBasicSuite m_basic;
};

}  // namespace aehost
