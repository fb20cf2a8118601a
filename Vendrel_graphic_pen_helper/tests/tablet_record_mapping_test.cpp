// Opening and creating the record's shared memory, and refusing what is not a record of ours.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/interprocess/shared_memory_object.hpp>

#include "PenHelperTestKit.h"
#include "TabletRecordMapping.h"

namespace {

namespace bip = boost::interprocess;

TEST(TabletRecordMapping, OpeningAMissingRecordIsAnError) {
    // The session is held for the whole test, so whatever it sets up lasts until the test returns.
    pentest::PenTestSession session;
    // No object of this name has been made here, so Open has nothing to map and must throw rather
    // than create one.
    EXPECT_THROW(TabletRecordMapping::Open(TabletSharedMemoryName()), TabletRecordError);
}

// Guards reads past the end: an object shorter than the record would fault the reader.
TEST(TabletRecordMapping, ShortObjectIsRefused) {
    pentest::PenTestSession session;
    const std::string name = TabletSharedMemoryName();
    {
        bip::shared_memory_object shortObject(bip::create_only, name.c_str(), bip::read_write);
        // 8 bytes is far shorter than the 64 bytes that Create gives a record (checked in the next
        // test), so Open must refuse it.
        shortObject.truncate(8);
    }
    EXPECT_THROW(TabletRecordMapping::Open(name), TabletRecordError);
    // Open threw, so no mapping holds the object; the test removes it itself to free the name.
    bip::shared_memory_object::remove(name.c_str());
}

TEST(TabletRecordMapping, CreateReplacesAStaleObjectAndRemovesItAtTheEnd) {
    pentest::PenTestSession session;
    const std::string name = TabletSharedMemoryName();
    {
        bip::shared_memory_object stale(bip::create_only, name.c_str(), bip::read_write);
        // A leftover object of 4096 bytes; Create must replace it, since the size checked below is
        // 64.
        stale.truncate(4096);
    }
    {
        auto created = TabletRecordMapping::Create(name);
        // A second mapping of the same object, as a reader holds it; what is written through
        // `created` must be read here.
        auto opened = TabletRecordMapping::Open(name);
        TabletRecordWriter writer(created->Record());
        writer.State().x = 3;
        writer.Publish();
        OXLD_TabletServerData read;
        ASSERT_TRUE(ReadTabletRecord(opened->Record(), read));
        EXPECT_EQ(read.x, 3.0f);
        bip::shared_memory_object object(bip::open_only, name.c_str(), bip::read_only);
        bip::offset_t size = 0;
        ASSERT_TRUE(object.get_size(size));
        // The object now has exactly the record's 64 bytes, not the stale 4096.
        EXPECT_EQ(size, 64);
        struct stat info {};
        ASSERT_EQ(fstat(object.get_mapping_handle().handle, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "no other user reads the pen";
    }
    // Both mappings went out of scope at the end of the block and the object's name went with
    // them, so Open fails again.
    EXPECT_THROW(TabletRecordMapping::Open(name), TabletRecordError);
}

}  // namespace
