/*
 * Creates the tablet record in shared memory (server side, read-write, zeroed) or opens it
 * read-only (client side) through Boost.Interprocess. Parts keeps the object and its mapped region
 * alive for as long as the mapping exists. Only a mapping made by Create removes the name when it
 * is destroyed.
 */
#include "TabletRecordMapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cstring>

#include "macos/Session.h"

namespace bip = boost::interprocess;

namespace {

// The pen is the user's own: no other user may read it, and a name of the user's own means no other user
// can take the record's name first and leave this one without a pen.
constexpr unsigned kRecordPermissions = 0600;
constexpr char kUserIdSeparator[] = "_";

// Compares the owner of the open object, read with fstat, to this process's effective user id; a
// failed fstat counts as not owned.
bool OwnedByThisUser(const bip::shared_memory_object& object) {
    struct stat info {};
    return fstat(object.get_mapping_handle().handle, &info) == 0 && info.st_uid == geteuid();
}

}  // namespace

struct TabletRecordMapping::Parts {
    std::string name;
    bip::shared_memory_object object;
    bip::mapped_region region;
};

// The name is the base name, "_" and the effective uid, made session-scoped; for uid 501 that is
// the base name followed by "_501".
std::string TabletSharedMemoryName() {
    return macos::SessionScopedName(kTabletSharedMemoryName + std::string(kUserIdSeparator) +
                                    std::to_string(geteuid()));
}

TabletRecordMapping::TabletRecordMapping(std::unique_ptr<Parts> parts, bool removeOnEnd)
    : m_parts(std::move(parts)),
      m_record(static_cast<TabletSharedRecord*>(m_parts->region.get_address())),
      m_removeOnEnd(removeOnEnd) {}

TabletRecordMapping::~TabletRecordMapping() {
    if (m_removeOnEnd) bip::shared_memory_object::remove(m_parts->name.c_str());
}

std::unique_ptr<TabletRecordMapping> TabletRecordMapping::Create(const std::string& name) {
    try {
        // Any leftover record under the name is removed first, so the exclusive create_only below
        // can succeed.
        bip::shared_memory_object::remove(name.c_str());
        auto parts = std::make_unique<Parts>();
        parts->name = name;
        bip::permissions permissions;
        permissions.set_permissions(kRecordPermissions);
        parts->object =
            bip::shared_memory_object(bip::create_only, name.c_str(), bip::read_write, permissions);
        parts->object.truncate(kTabletRecordSize);
        parts->region = bip::mapped_region(parts->object, bip::read_write, 0, kTabletRecordSize);
        // The record starts all zeroes.
        std::memset(parts->region.get_address(), 0, kTabletRecordSize);
        return std::unique_ptr<TabletRecordMapping>(new TabletRecordMapping(std::move(parts), true));
    } catch (const bip::interprocess_exception& error) {
        throw TabletRecordError("cannot create the tablet record: " + std::string(error.what()));
    }
}

std::shared_ptr<TabletRecordMapping> TabletRecordMapping::Open(const std::string& name) {
    try {
        auto parts = std::make_unique<Parts>();
        parts->name = name;
        parts->object = bip::shared_memory_object(bip::open_only, name.c_str(), bip::read_only);
        bip::offset_t size = 0;
        // Ownership is checked before the size, so a record owned by another user is rejected
        // whatever its size.
        if (!OwnedByThisUser(parts->object))
            throw TabletRecordError("the tablet record belongs to another user");
        // A record shorter than kTabletRecordSize is rejected, so the mapping never extends past
        // the object's end.
        if (!parts->object.get_size(size) || size < static_cast<bip::offset_t>(kTabletRecordSize)) {
            throw TabletRecordError("the tablet record is too short");
        }
        parts->region = bip::mapped_region(parts->object, bip::read_only, 0, kTabletRecordSize);
        return std::shared_ptr<TabletRecordMapping>(new TabletRecordMapping(std::move(parts), false));
    } catch (const bip::interprocess_exception& error) {
        throw TabletRecordError("cannot open the tablet record: " + std::string(error.what()));
    }
}
