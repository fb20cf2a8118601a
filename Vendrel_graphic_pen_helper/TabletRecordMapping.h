#pragma once
// The shared memory object that holds the record, mapped into this process.

#include <memory>
#include <stdexcept>
#include <string>

#include "TabletRecordSync.h"

/// The record's shared memory could not be created, opened or mapped.
class TabletRecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The name of the record's shared memory object of this user in this session: the record's name, "_" and
/// the user id.
std::string TabletSharedMemoryName();

class TabletRecordMapping {
  public:
    /// Server side: removes a stale object of `name` (errors ignored), creates it with permissions
    /// 0600 (this user only), sizes it to 64 bytes, maps it for reading and writing and zeroes it. The object
    /// is removed again when the mapping ends. Throws TabletRecordError.
    static std::unique_ptr<TabletRecordMapping> Create(const std::string& name);

    /// Client side: opens the existing object `name` read-only and maps it. Throws TabletRecordError
    /// when it is missing, belongs to another user, or holds fewer than 64 bytes.
    static std::shared_ptr<TabletRecordMapping> Open(const std::string& name);

    ~TabletRecordMapping();
    TabletRecordMapping(const TabletRecordMapping&) = delete;
    TabletRecordMapping& operator=(const TabletRecordMapping&) = delete;

    /// The mapped record; writable only in a mapping made by Create.
    TabletSharedRecord& Record() { return *m_record; }
    const TabletSharedRecord& Record() const { return *m_record; }

  private:
    struct Parts;
    explicit TabletRecordMapping(std::unique_ptr<Parts> parts, bool removeOnEnd);

    std::unique_ptr<Parts> m_parts;
    TabletSharedRecord* m_record;
    bool m_removeOnEnd;
};
