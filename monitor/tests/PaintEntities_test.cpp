// Entities stored for real: made, written, purged, read back and refused through the monitor's stores, with
// every file checked against zlib itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "DataFileIO.h"
#include "EntityReadLock.h"
#include "FileSizeLimit.h"
#include "FlushWatch.h"
#include "MonitorTest.h"
#include "StorageThread.h"

namespace monitortest {
namespace {

using Bytes = std::vector<uint8_t>;

void PutInt32(Bytes& bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

void PutFloat(Bytes& bytes, size_t at, float value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

void PutInt16(Bytes& bytes, size_t at, int16_t value) {
    std::memcpy(bytes.data() + at, &value, 2);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The payload inside a data file, decoded by zlib itself; empty when zlib refuses it.
Bytes ZlibPayload(const Bytes& file) {
    if (file.size() < 8) return {};
    int32_t size;
    std::memcpy(&size, file.data() + 4, 4);
    Bytes payload(size_t(std::max(size, 0)));
    uLongf length = payload.size();
    if (uncompress(payload.data(), &length, file.data() + 8, uLong(file.size() - 8)) != Z_OK) return {};
    payload.resize(length);
    return payload;
}

// A data file written by zlib at level 1 around a payload.
Bytes ZlibFile(const Bytes& payload) {
    uLongf bound = compressBound(uLong(payload.size()));
    Bytes file(8 + bound);
    PutInt32(file, 0, 0);
    PutInt32(file, 4, int32_t(payload.size()));
    EXPECT_EQ(compress2(file.data() + 8, &bound, payload.data(), uLong(payload.size()), 1), Z_OK);
    file.resize(8 + bound);
    return file;
}

// Golden payloads, laid out by hand from the file format (not by our writer).
Bytes GoldenFramePayload(int32_t count) {
    Bytes bytes(size_t(count) * 40 + 32, 0);
    bytes[4] = 1;
    PutInt32(bytes, 8, 64);
    PutInt32(bytes, 12, 48);
    PutInt32(bytes, 16, count);
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = 20 + size_t(i) * 40;
        PutFloat(bytes, at, 0.25f * float(i + 1));
        PutFloat(bytes, at + 12, 1.0f);
        PutInt16(bytes, at + 16, int16_t(i));
        PutInt16(bytes, at + 18, int16_t(2 * i));
        PutFloat(bytes, at + 32, 0.5f);
    }
    return bytes;
}

Bytes GoldenFillPayload(int32_t count) {
    Bytes bytes(size_t(count) * 48 + 32, 0);
    PutInt32(bytes, 8, 16);
    PutInt32(bytes, 12, 16);
    PutInt32(bytes, 16, count);
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = 20 + size_t(i) * 48;
        PutInt16(bytes, at + 16, int16_t(i));
        PutFloat(bytes, at + 28, 0.75f);
        PutFloat(bytes, at + 44, 1.0f);
    }
    return bytes;
}

Bytes GoldenGlimmetPayload(int32_t count) {
    Bytes bytes(size_t(count) * 80 + 24, 0);
    bytes[4] = 3;
    PutInt32(bytes, 8, count);
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = 12 + size_t(i) * 80;
        PutFloat(bytes, at + 28, 0.1f * float(i));
        PutInt32(bytes, at + 72, i % 2);
    }
    return bytes;
}

Bytes GoldenBrushPayload(int32_t side) {
    Bytes bytes(size_t(side) * side * 16 + 24, 0);
    PutInt32(bytes, 4, side);
    PutInt32(bytes, 8, side);
    for (int32_t p = 0; p < side * side; ++p) PutFloat(bytes, 12 + size_t(p) * 16, float(p) / 10.0f);
    return bytes;
}

class EntityTest : public MonitorTest {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        ASSERT_EQ(LoadMonitor(), PF_Err_NONE);
        FetchStores();
    }

    // Makes a listed entity of the kind holding `payload` in memory, as the brush engine does.
    TavrinEntityData* Make(int kind, const Bytes& payload) {
        TavrinEntityStore* store = StoreOf(kind);
        TavrinEntityData* entity = store->NewItem();
        if (kind == tavrin::kTavrinBrush) {
            auto* brush = static_cast<TavrinBrushData*>(entity);
            int32_t side;
            std::memcpy(&side, payload.data() + 4, 4);
            EXPECT_EQ(brush->texture.Create(side, side), PF_Err_NONE);
            for (int32_t y = 0; y < side; ++y)
                std::memcpy(brush->texture.Row(y), payload.data() + 12 + size_t(y) * side * 16,
                            size_t(side) * 16);
        } else {
            TavrinRasterEntityDataAllocateStorage(entity, m_host.Basic(), int32_t(payload.size()) - 8);
            std::memcpy(entity->Buffer(), payload.data(), payload.size());
            entity->DeserializeEntity(entity->Buffer());
        }
        entity->keepFile = 0;
        entity->loaded = 1;
        store->Add(entity);
        return entity;
    }

    std::string PathOf(uint64_t uid, int kind) const {
        return (DataFolder() / tavrin::DataFileName(uid, kind)).string();
    }

    // Payload bytes that an entity holds in memory now (a brush from its texture).
    static Bytes InMemory(TavrinEntityData* entity) {
        if (entity->Kind() == tavrin::kTavrinBrush) {
            auto* brush = static_cast<TavrinBrushData*>(entity);
            Bytes bytes(size_t(brush->GetEntityDataSize()) + 8, 0);
            brush->SerializeEntity(bytes.data());
            return bytes;
        }
        return Bytes(entity->Buffer(), entity->Buffer() + entity->BufferSize());
    }
};

struct KindRow {
    const char* name;
    int kind;
    Bytes payload;
};

TEST_F(EntityTest, EveryKindRoundTripsThroughItsDataFile) {
    const KindRow rows[] = {
        {"frame paint, 3 samples", 1, GoldenFramePayload(3)},
        {"frame paint, no samples", 1, GoldenFramePayload(0)},
        {"fill, 2 samples", 2, GoldenFillPayload(2)},
        {"fill, no samples", 2, GoldenFillPayload(0)},
        {"glimmet, 4 samples", 3, GoldenGlimmetPayload(4)},
        {"glimmet, no samples", 3, GoldenGlimmetPayload(0)},
        {"brush 3 x 3", 4, GoldenBrushPayload(3)},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        TavrinEntityData* entity = Make(row.kind, row.payload);
        const uint64_t uid = entity->identifier;
        entity->Store();
        entity->WaitForStorage();
        ASSERT_EQ(entity->stored, 1);
        EXPECT_EQ(entity->writeSucceeded, 1);
        EXPECT_EQ(entity->FilePath(), PathOf(uid, row.kind));
        EXPECT_EQ(ZlibPayload(ReadFile(entity->FilePath())), row.payload) << "zlib reads back our file";

        entity->Purge();
        EXPECT_EQ(entity->loaded, 0);
        EXPECT_EQ(entity->Buffer(), nullptr);
        TavrinEntityData* found = StoreOf(row.kind)->FindByUID(uid);
        ASSERT_EQ(found, entity);
        EXPECT_EQ(InMemory(found), row.payload);
    }
}

TEST_F(EntityTest, FileWrittenByZlibIsReadIntoANewEntity) {
    const Bytes payload = GoldenFramePayload(5);
    WriteFile(PathOf(777, 1), ZlibFile(payload));
    auto* entity = static_cast<TavrinFramePaintData*>(m_frame->FindByUID(777));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->width, 64);
    EXPECT_EQ(entity->height, 48);
    EXPECT_EQ(entity->sampleCount, 5);
    EXPECT_EQ(entity->headerFlag, 1);
    EXPECT_EQ(entity->samples[4].x, 4);
    EXPECT_EQ(entity->samples[4].y, 8);
    EXPECT_EQ(m_frame->FindInStoreByUID(777), entity);
}

// A brush file as earlier versions wrote it (rows unpadded; here written by zlib) reads into a float
// world of the host, whose rows are padded; the payload it gives back is the file's byte for byte, and
// a purge gives the world back.
TEST_F(EntityTest, AStoredBrushFileReadsIntoAHostWorldAndGivesBackItsBytes) {
    constexpr int32_t kSide = 5;
    const Bytes payload = GoldenBrushPayload(kSide);
    aehost::Worlds& worlds = m_host.GetWorlds();
    const long before = worlds.OutstandingWorlds();
    WriteFile(PathOf(888, tavrin::kTavrinBrush), ZlibFile(payload));
    auto* brush = static_cast<TavrinBrushData*>(m_brush->FindByUID(888));
    ASSERT_NE(brush, nullptr);
    const TextureInfo& tip = brush->texture;
    ASSERT_NE(tip.World(), nullptr) << "a world of the host";
    EXPECT_EQ(worlds.OutstandingWorlds(), before + 1);
    ASSERT_EQ(tip.Width(), kSide);
    ASSERT_EQ(tip.Height(), kSide);
    ASSERT_GT(tip.RowPixels(), kSide) << "the host pads the rows";
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) ASSERT_FLOAT_EQ(tip.At(x, y).alpha, float(y * kSide + x) / 10.0f);
    EXPECT_EQ(InMemory(brush), payload);
    brush->Purge();
    EXPECT_EQ(tip.World(), nullptr);
    EXPECT_EQ(worlds.OutstandingWorlds(), before) << "a file holds the pixels: the world went";
}

// A file that holds a pixel twice is read as the last sample of each pixel, in the file's order, for
// frame paint and fill alike; the count in the entity's payload follows.
TEST_F(EntityTest, DuplicatePixelsOfAFileKeepTheLastSample) {
    const int16_t places[][2] = {{0, 0}, {1, 0}, {0, 0}, {2, 0}, {1, 0}, {0, 1}};
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        const size_t size = kind == 1 ? 40 : 48;
        Bytes payload = kind == 1 ? GoldenFramePayload(6) : GoldenFillPayload(6);
        for (size_t k = 0; k < 6; ++k) {
            PutInt16(payload, 20 + k * size + 16, places[k][0]);
            PutInt16(payload, 20 + k * size + 18, places[k][1]);
            PutFloat(payload, 20 + k * size + (kind == 1 ? 0 : 32), float(k));  // red tells the sample
        }
        const uint64_t uid = 900 + uint64_t(kind);
        WriteFile(PathOf(uid, kind), ZlibFile(payload));
        TavrinEntityData* entity = StoreOf(kind)->FindByUID(uid);
        ASSERT_NE(entity, nullptr);
        std::vector<std::array<float, 3>> kept;  // x, y, red
        if (kind == 1) {
            auto* frame = static_cast<TavrinFramePaintData*>(entity);
            for (int32_t k = 0; k < frame->sampleCount; ++k)
                kept.push_back(
                    {float(frame->samples[k].x), float(frame->samples[k].y), frame->samples[k].red});
        } else {
            auto* fill = static_cast<TavrinFillPaintData*>(entity);
            for (int32_t k = 0; k < fill->sampleCount; ++k)
                kept.push_back({float(fill->samples[k].x), float(fill->samples[k].y), fill->samples[k].red});
        }
        const std::vector<std::array<float, 3>> want{{0, 0, 2}, {2, 0, 3}, {1, 0, 4}, {0, 1, 5}};
        EXPECT_EQ(kept, want);
        int32_t count;
        std::memcpy(&count, entity->Buffer() + 16, 4);
        EXPECT_EQ(count, 4);
    }
}

struct CorruptRow {
    const char* fault;
    int kind;
    Bytes file;
};

Bytes WithHeaderSize(int32_t size) {
    Bytes file = ZlibFile(GoldenFramePayload(1));
    PutInt32(file, 4, size);
    return file;
}

Bytes Cut(Bytes file, size_t bytes) {
    file.resize(file.size() - bytes);
    return file;
}

Bytes FrameWithCount(int32_t count, size_t samplesPresent) {
    Bytes payload = GoldenFramePayload(int32_t(samplesPresent));
    PutInt32(payload, 16, count);
    return ZlibFile(payload);
}

TEST_F(EntityTest, DamagedFilesReadAsMissingAndAreNotListed) {
    Bytes hugeBrush(24, 0);
    PutInt32(hugeBrush, 4, 70000);
    PutInt32(hugeBrush, 8, 70000);
    const CorruptRow rows[] = {
        {"empty file", 1, {}},
        {"7 bytes", 1, Bytes(7, 0)},
        {"header size 0x7FFFFFFF", 1, WithHeaderSize(0x7FFFFFFF)},
        {"header size -1", 1, WithHeaderSize(-1)},
        {"stream cut by one byte", 1, Cut(ZlibFile(GoldenFramePayload(3)), 1)},
        {"more samples than payload", 1, FrameWithCount(9, 2)},
        {"negative sample count", 1, FrameWithCount(-3, 0)},
        {"negative glimmet count", 3,
         [] {
             Bytes p = GoldenGlimmetPayload(0);
             PutInt32(p, 8, -1);
             return ZlibFile(p);
         }()},
        {"brush of 70000 x 70000", 4, ZlibFile(hugeBrush)},
    };
    uint64_t uid = 5000;
    for (const CorruptRow& row : rows) {
        SCOPED_TRACE(row.fault);
        ++uid;
        WriteFile(PathOf(uid, row.kind), row.file);
        const long blocks = m_host.Memory().OutstandingBlocks();
        EXPECT_EQ(StoreOf(row.kind)->FindByUID(uid), nullptr);
        EXPECT_EQ(StoreOf(row.kind)->FindInStoreByUID(uid), nullptr);
        EXPECT_EQ(m_host.Memory().OutstandingBlocks(), blocks) << "nothing kept from a refused file";
    }
}

// Opening a FIFO for reading waits for a writer: a FIFO where a data file is read held the monitor for
// ever. It reads as no file, at once (a hang is what the bound here catches, however loaded the machine).
TEST_F(EntityTest, AFifoWhereADataFileIsReadIsNoFile) {
    std::filesystem::create_directories(DataFolder());
    ASSERT_EQ(mkfifo(PathOf(7002, 1).c_str(), 0600), 0);
    auto found = std::make_shared<std::promise<TavrinEntityData*>>();
    std::future<TavrinEntityData*> result = found->get_future();
    std::thread([this, found] { found->set_value(m_frame->FindByUID(7002)); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "held by the FIFO";
    EXPECT_EQ(result.get(), nullptr);
}

TEST_F(EntityTest, AListedEntityWhoseFileIsDamagedIsMarkedMissing) {
    WriteFile(PathOf(6001, 1), Cut(ZlibFile(GoldenFramePayload(2)), 1));
    m_frame->ReportFileImported(PathOf(6001, 1).c_str());
    EXPECT_EQ(m_frame->FindByUID(6001), nullptr);
    TavrinEntityData* listed = m_frame->FindInStoreByUID(6001);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->missing, 1);
    EXPECT_EQ(ReadFile(PathOf(6001, 1)).size(), ZlibFile(GoldenFramePayload(2)).size() - 1)
        << "an entity never read is never written over its file";
}

// --- write failures

class WriteFailureTest : public EntityTest {
  protected:
    // Runs the idle hook and returns what the host showed.
    std::vector<std::string> AlertsAfterIdle() {
        m_host.General().IdleWhileRequested();
        return m_host.Alerts();
    }
};

constexpr char kMissingFolderText[] =
    "Daubrix could not write to disk, probably because the frame location folder does not exist. Please "
    "check "
    "the permissions and available disk space.";
constexpr char kNotWrittenText[] =
    "Daubrix could not write to disk, probably because the frame location folder is not writeable or disk is "
    "full. Please check the permissions and available disk space.";

// The alert of a failed write: its text, then the file lost and the cause in the system's words (none
// when the failure had no cause of the system's).
std::vector<std::string> AlertOfLost(const char* text, const std::string& path, const std::string& cause) {
    return {std::string(text) + " The data file " + path + " was not written" +
            (cause.empty() ? "" : ": " + cause) + "."};
}

void ExpectKeptAfterFailure(TavrinEntityData* entity, const Bytes& payload) {
    EXPECT_EQ(entity->stored, 0);
    EXPECT_EQ(entity->writeSucceeded, 0);
    entity->Purge();
    ASSERT_NE(entity->Buffer(), nullptr) << "the paint stays in memory";
    EXPECT_EQ(Bytes(entity->Buffer(), entity->Buffer() + entity->BufferSize()), payload);
}

TEST_F(WriteFailureTest, MissingFolderRaisesTheFirstAlertAndAFixedFolderIsWrittenLater) {
    const Bytes payload = GoldenFramePayload(2);
    TavrinEntityData* entity = Make(1, payload);
    const std::filesystem::path folder = m_dataHome / "not" / "there";
    std::strcpy(entity->cacheData.path, folder.c_str());
    entity->Store();
    entity->WaitForStorage();
    EXPECT_EQ(AlertsAfterIdle(),
              AlertOfLost(kMissingFolderText, entity->FilePath(), "no such file or directory"));
    ExpectKeptAfterFailure(entity, payload);

    std::filesystem::create_directories(folder);
    entity->Purge();
    EXPECT_EQ(entity->stored, 1) << "the write is tried again";
    EXPECT_EQ(entity->Buffer(), nullptr);
    EXPECT_EQ(ZlibPayload(ReadFile(entity->FilePath())), payload);
}

TEST_F(WriteFailureTest, FullDiskRaisesTheSecondAlert) {
    const Bytes payload = GoldenFillPayload(3);
    TavrinEntityData* entity = Make(2, payload);
    // The write goes to its temporary name first: a disk that refuses to flush it for want of room is full.
    const std::string path = PathOf(entity->identifier, 2);
    std::filesystem::create_directories(DataFolder());
    {
        const FlushWatch fullDisk(path, tavrin::DataFileTempPath(path), {}, ENOSPC);
        entity->Store();
        entity->WaitForStorage();
    }
    EXPECT_EQ(AlertsAfterIdle(), AlertOfLost(kNotWrittenText, path, "no space left on device"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(tavrin::DataFileTempPath(path)));
    ExpectKeptAfterFailure(entity, payload);
}

// A rewrite of a file (its kept path) that fails half way leaves the file that was there. That file is not
// this session's (another session's paint, which a project saved there may name): the teardown, which
// deletes the files of paint never saved, leaves it too.
TEST_F(WriteFailureTest, AFailedRewriteKeepsThePreviousFile) {
    const Bytes previous = GoldenGlimmetPayload(2);
    TavrinEntityData* entity = Make(3, GoldenGlimmetPayload(300));
    const std::string path = PathOf(entity->identifier, 3);
    WriteFile(path, ZlibFile(previous));
    entity->SetFilePath(path);
    {
        ScopedFileSizeLimit limit(64);
        entity->Store();
        entity->WaitForStorage();
    }
    EXPECT_EQ(AlertsAfterIdle(), AlertOfLost(kNotWrittenText, path, "file too large"));
    EXPECT_EQ(ZlibPayload(ReadFile(path)), previous);
    EXPECT_FALSE(std::filesystem::exists(tavrin::DataFileTempPath(path)));
    ASSERT_EQ(entity->keepFile, 0) << "paint never saved";
    m_host.General().Shutdown();
    EXPECT_EQ(ZlibPayload(ReadFile(path)), previous);
}

TEST_F(WriteFailureTest, ShortWriteRaisesTheSecondAlertAndKeepsThePaint) {
    const Bytes payload = GoldenGlimmetPayload(200);
    TavrinEntityData* entity = Make(3, payload);
    {
        ScopedFileSizeLimit limit(16);
        entity->Store();
        entity->WaitForStorage();
    }
    EXPECT_EQ(AlertsAfterIdle(), AlertOfLost(kNotWrittenText, entity->FilePath(), "file too large"));
    ExpectKeptAfterFailure(entity, payload);
}

// --- writes that survive a power cut or a killed process

// The new file's bytes reach the disk under the temporary name, before the rename makes the data file
// visible; the folder is flushed after the rename, so that its new entry is on the disk too.
TEST_F(EntityTest, AWriteReachesTheDiskBeforeItsNameAndTheFolderAfter) {
    const Bytes payload = GoldenFramePayload(3);
    TavrinEntityData* entity = Make(1, payload);
    const std::string path = PathOf(entity->identifier, 1);
    std::filesystem::create_directories(DataFolder());
    const FlushWatch watch(path);
    entity->Store();
    entity->WaitForStorage();
    ASSERT_EQ(ZlibPayload(ReadFile(path)), payload);
    const std::vector<FlushSeen> seen = watch.Seen();
    const auto flushOf = [&](const std::string& target) {
        return std::find_if(seen.begin(), seen.end(), [&](const FlushSeen& s) { return s.target == target; });
    };
    const auto file = flushOf(tavrin::DataFileTempPath(path));
    ASSERT_NE(file, seen.end()) << "the temporary file is flushed";
    EXPECT_FALSE(file->watchedThere) << "before the rename";
    const auto folder = flushOf(std::filesystem::canonical(DataFolder()).string());
    ASSERT_NE(folder, seen.end()) << "the folder is flushed";
    EXPECT_TRUE(folder->watchedThere) << "after the rename";
    EXPECT_LT(file - seen.begin(), folder - seen.begin());
}

// A live writer's hold on its temporary file, as the monitor's writer takes it.
class HeldFile {
  public:
    explicit HeldFile(const std::string& path) : m_fd(open(path.c_str(), O_WRONLY | O_CREAT, 0644)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(flock(m_fd, LOCK_EX), 0);
    }
    ~HeldFile() { close(m_fd); }

  private:
    int m_fd;
};

// The temporary file of a write that was killed goes when the folder is next written to; one that a live
// writer holds stays, and so do names that are not a data file's.
TEST_F(EntityTest, TemporaryFilesOfKilledWritesGoWhenTheFolderIsNextUsed) {
    std::filesystem::create_directories(DataFolder());
    const std::string killed = tavrin::DataFileTempPath(PathOf(900001, 1));
    const std::string killedBrush = tavrin::DataFileTempPath(PathOf(900002, 4));
    const std::string live = tavrin::DataFileTempPath(PathOf(900003, 2));
    const std::string notOurs = (DataFolder() / "notes.part").string();
    for (const std::string& leftover : {killed, killedBrush, live, notOurs}) WriteFile(leftover, {1, 2, 3});
    const HeldFile writer(live);
    TavrinEntityData* entity = Make(1, GoldenFramePayload(2));
    entity->Store();
    entity->WaitForStorage();
    ASSERT_EQ(entity->stored, 1);
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_FALSE(std::filesystem::exists(killedBrush));
    EXPECT_TRUE(std::filesystem::exists(live)) << "a live writer holds it";
    EXPECT_TRUE(std::filesystem::exists(notOurs));
}

// --- payload sizes

// The brush engine sizes an entity's buffer by its data size before it writes the samples. A count whose
// payload does not fit the format's 32-bit sizes must ask for no buffer at all: a size wrapped round to a
// small positive value would give a buffer far shorter than the samples written into it.
TEST_F(EntityTest, ADataSizeBeyondThe32BitFormatAsksForNoBuffer) {
    struct Row {
        const char* name;
        int kind;
        int32_t count;
        int64_t dataSize;  // -1: the payload does not fit
    };
    const Row rows[] = {
        {"frame paint, largest that fits", 1, 53687090, 53687090LL * 40 + 24},
        {"frame paint, one more", 1, 53687091, -1},
        {"frame paint of an 11000 x 10000 layer", 1, 110000000, -1},
        {"fill, largest that fits", 2, 44739241, 44739241LL * 48 + 24},
        {"fill of a 10000 x 10000 layer", 2, 100000000, -1},
        {"glimmet paint, largest that fits", 3, 26843545, 26843545LL * 80 + 16},
        {"glimmet paint, 60 million samples", 3, 60000000, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TavrinEntityData* entity = StoreOf(row.kind)->NewItem();
        ASSERT_NE(entity, nullptr);
        if (row.kind == 1) static_cast<TavrinFramePaintData*>(entity)->sampleCount = row.count;
        if (row.kind == 2) static_cast<TavrinFillPaintData*>(entity)->sampleCount = row.count;
        if (row.kind == 3) static_cast<TavrinGlimmetPaintData*>(entity)->sampleCount = row.count;
        const int32_t dataSize = entity->GetEntityDataSize();
        if (row.dataSize >= 0) {
            EXPECT_EQ(dataSize, row.dataSize);
        } else {
            EXPECT_LT(dataSize, 0);
            TavrinRasterEntityDataAllocateStorage(entity, m_host.Basic(), dataSize);
            EXPECT_EQ(entity->Buffer(), nullptr);
            EXPECT_EQ(entity->BufferSize(), 0);
        }
        StoreOf(row.kind)->DeleteItem(entity);
    }
}

// Glimmet paint sizes its own buffer for the samples the grab hands it; too many for the format leave it
// without samples (the grab then gives up) rather than with a buffer shorter than the samples.
TEST_F(EntityTest, GlimmetPaintTooLargeForTheFormatGetsNoSampleBuffer) {
    auto* entity = static_cast<TavrinGlimmetPaintData*>(m_glimmet->NewItem());
    ASSERT_NE(entity, nullptr);
    entity->SerializePreOps(60000000);
    EXPECT_EQ(entity->samples, nullptr);
    EXPECT_EQ(entity->sampleCount, 0);
    EXPECT_EQ(entity->Buffer(), nullptr);
    m_glimmet->DeleteItem(entity);
}

// --- RAM supervision

TEST_F(EntityTest, UsageNoticesPurgeTheUnusedFromTheOldestEnd) {
    struct Row {
        const char* name;
        std::vector<int> inUse;          // entities A, B, C marked in use
        std::vector<bool> purgedAfterC;  // A, B, C after the notice for C
    };
    const Row rows[] = {
        {"none in use", {}, {true, true, false}},
        {"B in use", {1}, {true, false, false}},
        {"A in use", {0}, {false, false, false}},
        {"C in use", {2}, {true, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<TavrinEntityData*> entities;
        for (int i = 0; i < 3; ++i) entities.push_back(Make(1, GoldenFramePayload(i + 1)));
        for (int i : row.inUse) entities[i]->useCount = 1;
        for (TavrinEntityData* entity : entities) m_frame->NotifyOfUsage(entity);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(entities[i]->Buffer() == nullptr, row.purgedAfterC[i]) << "entity " << i;
        for (int i = 0; i < 3; ++i) {
            if (entities[i]->Buffer() == nullptr) {
                EXPECT_EQ(entities[i]->stored, 1) << "written before it left memory";
            }
        }
        for (TavrinEntityData* entity : entities) entity->useCount = 0;
        m_frame->DeleteOthersFromStore(Make(1, GoldenFramePayload(0)));
    }
}

TEST_F(EntityTest, ASingleEntityIsNeverPurgedAndRepeatedNoticesListItOnce) {
    TavrinEntityData* entity = Make(2, GoldenFillPayload(1));
    m_fill->NotifyOfUsage(entity);
    m_fill->NotifyOfUsage(entity);
    EXPECT_NE(entity->Buffer(), nullptr);
    EXPECT_EQ(static_cast<TavrinStoreRamSupervised*>(m_fill)->UsageOrder(),
              std::vector<TavrinEntityData*>{entity});
}

TEST_F(EntityTest, APurgeWhileAReaderHoldsTheEntityLeavesTheSamples) {
    TavrinEntityData* entity = Make(1, GoldenFramePayload(4));
    {
        std::shared_lock<std::shared_mutex> reader(entity->accessMutex);
        entity->Purge();
        EXPECT_NE(entity->Buffer(), nullptr);
    }
    entity->Purge();
    EXPECT_EQ(entity->Buffer(), nullptr);
}

TEST_F(EntityTest, TwoWriteRequestsWriteTheFileOnce) {
    TavrinEntityData* entity = Make(1, GoldenFramePayload(1));
    entity->Store();
    entity->WaitForStorage();
    const auto firstWrite = std::filesystem::last_write_time(entity->FilePath());
    std::filesystem::remove(entity->FilePath());
    entity->Store();
    entity->WaitForStorage();
    EXPECT_FALSE(std::filesystem::exists(entity->FilePath()));
    (void)firstWrite;
}

TEST_F(EntityTest, StoreDeletesUnkeptFilesAtShutDownAndKeepsSavedOnes) {
    TavrinEntityData* unkept = Make(1, GoldenFramePayload(1));
    TavrinEntityData* saved = Make(1, GoldenFramePayload(2));
    for (TavrinEntityData* entity : {unkept, saved}) {
        entity->Store();
        entity->WaitForStorage();
    }
    TavrinSuiteHandler suite(m_host.Basic());
    suite.Suite()->SetFileSaved(saved->identifier, tavrin::kTavrinFramePaint);
    const std::string unkeptPath = unkept->FilePath();
    const std::string savedPath = saved->FilePath();
    m_host.General().Shutdown();
    EXPECT_FALSE(std::filesystem::exists(unkeptPath));
    EXPECT_TRUE(std::filesystem::exists(savedPath));
}

TEST_F(EntityTest, NewItemDrawsAnotherIdentifierOnACollision) {
    TavrinEntityData* listed = Make(1, GoldenFramePayload(0));
    TavrinEntityData* fresh = m_frame->NewItem();
    fresh->identifier = listed->identifier;
    m_frame->Add(fresh);
    EXPECT_EQ(m_frame->Entities().size(), 1u) << "an identifier is listed once";
    m_frame->DeleteItem(fresh);
    EXPECT_EQ(m_frame->FindByUID(0), nullptr);
}

// --- threads

TEST_F(EntityTest, ConcurrentLookupsAndStoresKeepEveryEntity) {
    std::vector<uint64_t> written;
    for (int i = 0; i < 6; ++i) {
        TavrinEntityData* entity = Make(1, GoldenFramePayload(i));
        entity->Store();
        entity->WaitForStorage();
        entity->Purge();
        written.push_back(entity->identifier);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                TavrinEntityData* found = m_frame->FindByUID(written[size_t(round + t) % written.size()]);
                if (found == nullptr) {
                    ++failures;
                    continue;
                }
                std::shared_lock<std::shared_mutex> reader(found->accessMutex);
                if (found->Buffer() == nullptr) continue;  // purged by another notice meanwhile
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < 10; ++i) {
            TavrinEntityData* entity = Make(1, GoldenFramePayload(i % 3));
            entity->Store();
            m_frame->NotifyOfUsage(entity);
        }
    });
    for (std::thread& reader : readers) reader.join();
    writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(m_frame->Entities().size(), 16u);
}

// --- holds, purges and deletion

TEST_F(EntityTest, APurgeForgetsTheSamplesWithTheBuffer) {
    TavrinEntityData* frame = Make(1, GoldenFramePayload(3));
    TavrinEntityData* glimmet = Make(3, GoldenGlimmetPayload(4));
    frame->Purge();
    glimmet->Purge();
    auto* framePaint = static_cast<TavrinFramePaintData*>(frame);
    auto* glimmetPaint = static_cast<TavrinGlimmetPaintData*>(glimmet);
    EXPECT_EQ(framePaint->samples, nullptr);
    EXPECT_EQ(framePaint->sampleCount, 0);
    EXPECT_EQ(glimmetPaint->samples, nullptr);
    EXPECT_EQ(glimmetPaint->sampleCount, 0);
    // A lookup brings them back from the file.
    ASSERT_EQ(m_frame->FindByUID(frame->identifier), frame);
    EXPECT_EQ(framePaint->sampleCount, 3);
    EXPECT_EQ(InMemory(frame), GoldenFramePayload(3));
}

// Glimmet paint counts its uses under its own use mutex; a hold must not hold that mutex while it gives
// the use back.
TEST_F(EntityTest, AGlimmetHoldIsTakenAndGivenBack) {
    auto* entity = static_cast<TavrinGlimmetPaintData*>(Make(3, GoldenGlimmetPayload(2)));
    {
        TavrinPaintEntityScopedReadLock<TavrinGlimmetPaintData> hold;
        ASSERT_EQ(hold.Hold(entity, {}), entity);
        EXPECT_EQ(entity->useCount, 1);
        EXPECT_EQ(entity->sampleCount, 2);
    }
    EXPECT_EQ(entity->useCount, 0);
    entity->WaitForStorage();
    EXPECT_EQ(entity->stored, 1) << "the last hold stores paint that was never stored";
}

// A reader's hold ends while the stroke that made the entity still holds it: the reader must not write
// the entity half done (the stroke's own store would then do nothing).
TEST_F(EntityTest, AReaderLeavesPaintThatAnotherUserHoldsUnstored) {
    auto* entity = static_cast<TavrinFramePaintData*>(Make(1, GoldenFramePayload(2)));
    entity->SetUse(true);
    {
        TavrinPaintEntityScopedReadLock<TavrinFramePaintData> hold;
        hold.Hold(entity, {});
    }
    EXPECT_EQ(entity->storeRequested, 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf(entity->identifier, 1)));
    entity->Store();
    entity->WaitForStorage();
    entity->SetUse(false);
    EXPECT_EQ(ZlibPayload(ReadFile(entity->FilePath())), GoldenFramePayload(2));
}

TEST_F(EntityTest, DeletingOthersSparesHeldInUseAndUnwrittenPaint) {
    TavrinEntityData* keep = Make(1, GoldenFramePayload(1));
    TavrinEntityData* held = Make(1, GoldenFramePayload(2));
    TavrinEntityData* inUse = Make(1, GoldenFramePayload(3));
    TavrinEntityData* unwritten = Make(1, GoldenFramePayload(4));
    TavrinEntityData* plain = Make(1, GoldenFramePayload(5));
    const uint64_t plainUid = plain->identifier;
    inUse->useCount = 1;
    std::strcpy(unwritten->cacheData.path, (m_dataHome / "not" / "there").c_str());
    {
        std::shared_lock<std::shared_mutex> reader(held->accessMutex);
        m_frame->DeleteOthersFromStore(keep);
        EXPECT_EQ(InMemory(held), GoldenFramePayload(2)) << "the reader's samples stay";
    }
    EXPECT_EQ(InMemory(unwritten), GoldenFramePayload(4)) << "paint no file holds stays";
    const std::vector<TavrinEntityData*> listed = m_frame->Entities();
    EXPECT_EQ(listed, (std::vector<TavrinEntityData*>{keep, held, inUse, unwritten}));
    EXPECT_EQ(m_frame->FindInStoreByUID(plainUid), nullptr);
    EXPECT_TRUE(std::filesystem::exists(PathOf(plainUid, 1))) << "written before it was deleted";
    inUse->useCount = 0;
}

// The store's teardown deletes the files of paint never saved; a write still running when it starts
// must not bring such a file back afterwards.
TEST_F(EntityTest, TeardownWaitsForRunningWritesBeforeDeletingUnkeptFiles) {
    std::vector<TavrinEntityData*> entities;
    for (int i = 0; i < 4; ++i) entities.push_back(Make(1, GoldenFramePayload(200000 + i)));
    std::vector<std::string> paths;
    for (TavrinEntityData* entity : entities) {
        entity->Store();
        paths.push_back(entity->FilePath());
    }
    m_host.General().Shutdown();
    for (const std::string& path : paths) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        EXPECT_FALSE(std::filesystem::exists(tavrin::DataFileTempPath(path))) << path;
    }
}

// Lookups and purges of the same entities on several threads: every lookup reads whole samples (run it
// under `make tsan`).
TEST_F(EntityTest, ConcurrentLookupsAndPurgesReadWholeSamples) {
    std::vector<uint64_t> uids;
    for (int i = 1; i <= 3; ++i) {
        TavrinEntityData* entity = Make(1, GoldenFramePayload(i * 10));
        entity->Store();
        entity->WaitForStorage();
        uids.push_back(entity->identifier);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const size_t which = size_t(round + t) % uids.size();
                auto* found = static_cast<TavrinFramePaintData*>(m_frame->FindByUID(uids[which]));
                TavrinPaintEntityScopedReadLock<TavrinFramePaintData> hold;
                if (hold.Hold(found, {}) == nullptr || found->sampleCount != int32_t(which + 1) * 10 ||
                    found->samples[found->sampleCount - 1].y != int16_t(2 * (found->sampleCount - 1)))
                    ++wrong;
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 60; ++round) m_frame->FindInStoreByUID(uids[size_t(round) % 3])->Purge();
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// --- the storage thread itself

// A thread that cannot be started: the work is done on the caller's thread, and no busy flag is left
// for anyone to wait on.
class NoThreadStorage : public StorageThread {
  public:
    using StorageThread::StorageThread;

  protected:
    void StartBody(std::function<void()>) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

TEST_F(WriteFailureTest, AStorageThreadThatCannotStartStillWritesAndReads) {
    std::filesystem::create_directories(DataFolder());
    const std::string path = PathOf(77, 1);
    const Bytes payload = GoldenFramePayload(3);
    std::atomic<uint8_t> stored{0};
    std::atomic<uint8_t> succeeded{0};
    NoThreadStorage thread(m_host.Basic());
    thread.Store(path.c_str(), payload.data(), int32_t(payload.size()), &stored, &succeeded);
    EXPECT_FALSE(thread.busy);
    EXPECT_TRUE(thread.finished);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(ZlibPayload(ReadFile(path)), payload);

    std::atomic<uint8_t> loaded{0};
    thread.Fetch(path.c_str(), tavrin::kTavrinFramePaint, &loaded);
    EXPECT_FALSE(thread.busy);
    EXPECT_EQ(loaded, 1);
    int32_t size = 0;
    OXLD_CrossMem block = thread.TakePayload(size);
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(block.data), static_cast<uint8_t*>(block.data) + size), payload);
    OXLD_CrossMemHandler(m_host.Basic()).Dispose(block);
}

// A write with no payload (its buffer could not be had) is a failed write with its alert: never an empty
// file reported as the paint stored.
TEST_F(WriteFailureTest, AWriteWithoutPayloadFailsAndWritesNothing) {
    std::filesystem::create_directories(DataFolder());
    const std::string path = PathOf(78, 4);
    std::atomic<uint8_t> stored{1};
    std::atomic<uint8_t> succeeded{1};
    StorageThread thread(m_host.Basic());
    thread.Store(path.c_str(), nullptr, 0, &stored, &succeeded);
    thread.AwaitBody();
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(succeeded, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(AlertsAfterIdle(), AlertOfLost(kNotWrittenText, path, ""));
}

}  // namespace
}  // namespace monitortest
