/*
 * Keeps paint entities' payloads in host-memory buffers and drives their files through a
 * StorageThread. _Store and _Fetch run under m_storageMutex. Each waits for the previous thread,
 * then replaces it with a new one; the thread reports back through the stored, writeSucceeded and
 * loaded flags. Purge writes first and frees the buffer only once a file holds it. AllocateStorage
 * parks the replaced block until DeallocateTempMem releases it. Each kind reads its header fields
 * from fixed buffer offsets and points its sample fields into the buffer; FreeBuffer clears them
 * through ForgetPayloadFields.
 */
#include "TavrinEntityData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "DataFileIO.h"
#include "EntityDecode.h"
#include "PaintPayload.h"
#include "StorageThread.h"
#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"
#include "foundation/OXLD_Utilities.h"

using namespace tavrin;

namespace {

// memcpy avoids an unaligned int32 read at offsets such as 4, 8 or 12; the value keeps the host's
// byte order.
int32_t ReadInt32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteInt32(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}

// Host memory for payloads: any plug-in of the process may read and free it.
OXLD_CrossMem AllocateHostBlock(SPBasicSuite* basic, size_t size) {
    OXLD_CrossMemHandler memory(basic);
    return memory.Allocate(size);
}

void DisposeHostBlock(SPBasicSuite* basic, OXLD_CrossMem& block) {
    if (block.data == nullptr) return;
    OXLD_CrossMemHandler memory(basic);
    memory.Dispose(block);
}

// The data size of `count` elements, counted in 64 bits; -1 when the payload would not fit the format's
// 32-bit sizes, so that no buffer is asked for (a wrapped size could be a small positive one, and the
// samples written into that buffer would run past its end).
int32_t DataSizeOrNone(TavrinEntityTypes kind, int64_t count) {
    return PaintDataSize(kind, count).value_or(-1);
}

}  // namespace

// --- TavrinEntityData

TavrinEntityData::TavrinEntityData(SPBasicSuite* basic, TavrinEntityTypes kind)
    : identifier(OX_GenerateUID64()), basicSuite(basic), m_kind(kind) {}

TavrinEntityData::~TavrinEntityData() {
    m_storageThread.reset();  // joins a running read or write first
    FreeBuffer();
    // The parked block goes too, in case DeallocateTempMem never ran after the last reallocation.
    DisposeHostBlock(basicSuite, m_previousBlock);
}

void TavrinEntityData::SetUse(bool) {}

// When a compare-exchange fails it reloads count, and the loop stops at 0. So if two threads both
// see 1, one lowers it to 0 and the other reloads 0 and stops.
void TavrinEntityData::LowerUseCount() {
    int32_t count = useCount.load();
    while (count > 0 && !useCount.compare_exchange_weak(count, count - 1)) {
    }
}

int32_t TavrinEntityData::GetEntityDataSize() const {
    return 0;
}

uint8_t* TavrinEntityData::SerializeEntity(uint8_t* buffer) {
    return buffer;
}

uint8_t* TavrinEntityData::DeserializeEntity(uint8_t* buffer) {
    return buffer;
}

void TavrinEntityData::SetFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_pathMutex);
    m_filePath = path;
}

std::string TavrinEntityData::FilePath() const {
    std::lock_guard<std::mutex> lock(m_pathMutex);
    return m_filePath;
}

void TavrinEntityData::Store() {
    WithTavrinSuite(basicSuite, [this](const AEGP_TavrinSuite1& suite) { suite.StoreEntity(this); });
}

void TavrinEntityData::Fetch() {
    WithTavrinSuite(basicSuite, [this](const AEGP_TavrinSuite1& suite) { suite.FetchEntity(this); });
}

void TavrinEntityData::FreeBuffer() {
    // Fields are cleared before the block goes, so no kind keeps a pointer into freed memory;
    // loaded drops with the buffer.
    ForgetPayloadFields();
    DisposeHostBlock(basicSuite, m_bufferBlock);
    m_buffer = nullptr;
    m_bufferSize = 0;
    loaded = 0;
}

// Example: an old buffer of 28 bytes and dataSize 40 give a new buffer of 48. The first 28 bytes
// are copied and the remaining 20 zeroed; the int32 at byte 0 is then set to 0. The previous
// pointer stays valid for readers until DeallocateTempMem.
void TavrinEntityData::AllocateStorage(int32_t dataSize) {
    std::lock_guard<std::mutex> previous(m_previousBlockMutex);
    // The block replaced last time is still the effect's to release; one replaced before that is not.
    DisposeHostBlock(basicSuite, m_previousBlock);
    m_previousBlock = m_bufferBlock;
    m_previousBuffer = m_buffer;
    const int32_t oldSize = m_bufferSize;
    m_bufferBlock = OXLD_CrossMem{};
    m_buffer = nullptr;
    m_bufferSize = 0;
    // A size of 0, or -1 from DataSizeOrNone, leaves the entity with no buffer while the old block
    // stays parked.
    if (dataSize <= 0) return;
    try {
        m_bufferBlock = AllocateHostBlock(basicSuite, size_t(dataSize) + 8);
    } catch (...) {
        return;
    }
    m_buffer = static_cast<uint8_t*>(m_bufferBlock.data);
    m_bufferSize = dataSize + 8;
    // Bytes past the old payload are cleared: host memory comes uninitialised, and whatever the writer
    // leaves untouched (the spare bytes at the end) would otherwise reach the file.
    const size_t kept =
        m_previousBuffer != nullptr && oldSize > 0 ? size_t(std::min(m_bufferSize.load(), oldSize)) : 0;
    if (kept > 0) std::memcpy(m_buffer, m_previousBuffer, kept);
    std::memset(m_buffer.load() + kept, 0, size_t(m_bufferSize) - kept);
    WriteInt32(m_buffer, 0);
}

void TavrinEntityData::DeallocateTempMem() {
    std::lock_guard<std::mutex> previous(m_previousBlockMutex);
    DisposeHostBlock(basicSuite, m_previousBlock);
    // Cleared together with the block, so nothing keeps a pointer to freed memory.
    m_previousBuffer = nullptr;
}

void TavrinEntityData::AdoptPayload(OXLD_CrossMem block, int32_t size) {
    // FreeBuffer also drops loaded; _Fetch sets it again after adopting.
    FreeBuffer();
    m_bufferBlock = block;
    m_buffer = static_cast<uint8_t*>(block.data);
    m_bufferSize = size;
}

std::string TavrinEntityData::GetSelfFilePath() {
    std::lock_guard<std::mutex> lock(m_pathMutex);
    // A kept path whose file is unreadable is dropped, and a fresh one is built from the cache
    // data, identifier and kind.
    if (!m_filePath.empty() && !DataFileReadable(m_filePath)) m_filePath.clear();
    if (m_filePath.empty()) m_filePath = TavrinDataFilePath(&cacheData, identifier, m_kind);
    return m_filePath;
}

void TavrinEntityData::WaitForStorage() {
    std::lock_guard<std::recursive_mutex> lock(m_storageMutex);
    // AwaitBody polls instead of joining, so a plug-in that did not start the thread can still
    // wait on it.
    if (m_storageThread) m_storageThread->AwaitBody();
}

void TavrinEntityData::_Store() {
    // Recursive: Purge already holds this mutex when it calls _Store.
    std::lock_guard<std::recursive_mutex> lock(m_storageMutex);
    StoreLocked();
}

void TavrinEntityData::StoreLocked() {
    if (stored) return;
    if (m_storageThread) m_storageThread->Wait();
    // storeRequested allows one write per entity; only Purge clears it, and only after a failed
    // write.
    if (storeRequested || transient) return;
    // Only a payload that is in memory can be written: writing an entity whose data were never read
    // would replace its file with an empty payload.
    if (!loaded) return;
    storeRequested = 1;
    // No buffer yet: one is sized from the kind, the block it replaced is released at once, and
    // the kind's data are serialized into it. With a size of 0 or less, SerializeEntity gets null
    // and writes nothing.
    if (m_buffer == nullptr) {
        const int32_t n = GetEntityDataSize();
        if (n > 0) AllocateStorage(n);
        DeallocateTempMem();
        SerializeEntity(m_buffer);
    }
    // The call fixes m_filePath, which StartStorageThread then reads through FilePath.
    const std::string path = GetSelfFilePath();
    // Brushes set noImport, so they never join the import queue.
    if (!noImport) {
        WithTavrinSuite(basicSuite,
                        [this](const AEGP_TavrinSuite1& suite) { suite.AddEntityToImportQueue(this); });
    }
    StartStorageThread(true);
}

void TavrinEntityData::StartStorageThread(bool write) {
    // The old thread is destroyed before a new one is made, so an entity never has two threads at
    // work.
    m_storageThread.reset();
    m_storageThread = std::make_unique<StorageThread>(basicSuite);
    const std::string path = FilePath();
    if (write) {
        m_storageThread->Store(path.c_str(), m_buffer, m_bufferSize, &stored, &writeSucceeded);
    } else {
        // A read passes no flag: _Fetch collects the result through TakePayload.
        m_storageThread->Fetch(path.c_str(), m_kind, nullptr);
    }
}

void TavrinEntityData::_Fetch() {
    std::lock_guard<std::recursive_mutex> lock(m_storageMutex);
    if (loaded) return;
    if (m_storageThread) m_storageThread->Wait();
    GetSelfFilePath();
    StartStorageThread(false);
    // Fetch is synchronous: the caller blocks until the read has ended.
    m_storageThread->Wait();
    int32_t size = 0;
    const OXLD_CrossMem payload = m_storageThread->TakePayload(size);
    // With no payload the entity is marked missing and loaded stays 0.
    if (payload.data == nullptr) {
        missing = 1;
        return;
    }
    AdoptPayload(payload, size);
    loaded = 1;
    // The file already holds this payload, so no write is requested for it.
    stored = 1;
    missing = 0;
    DeserializeEntity(m_buffer);
}

void TavrinEntityData::Purge() {
    // try_to_lock: if a reader holds the access mutex, this purge is skipped rather than waiting.
    std::unique_lock<std::shared_mutex> access(accessMutex, std::try_to_lock);
    if (!access.owns_lock()) return;
    std::lock_guard<std::mutex> use(useMutex);
    // The storage mutex too: a lookup on another thread may be reading the payload back right now.
    std::lock_guard<std::recursive_mutex> storage(m_storageMutex);
    _Store();
    // Waiting lets stored show the outcome of the write just started.
    WaitForStorage();
    // A payload that no file holds stays: dropping it would lose the paint; the next purge retries.
    if (!stored) {
        // Clearing the request lets the next purge try the write again.
        if (loaded && !writeSucceeded) storeRequested = 0;
        return;
    }
    FreeBuffer();
}

// --- raster paint

template <class Sample>
void TavrinRasterEntityData<Sample>::SetUse(bool use) {
    if (use) {
        ++useCount;
        // Raising the count also reports the use to the owning store, through the suite.
        if (owner != nullptr) TavrinRasterEntityDataNotify(this, owner);
        return;
    }
    LowerUseCount();
    TavrinRasterEntityDataDeallocateTempMem(this, basicSuite);
}

template <class Sample>
int32_t TavrinRasterEntityData<Sample>::GetEntityDataSize() const {
    return DataSizeOrNone(Kind(), sampleCount);
}

template <class Sample>
uint8_t* TavrinRasterEntityData<Sample>::DeserializeEntity(uint8_t* buffer) {
    if (buffer == nullptr) return buffer;
    headerFlag = buffer[4];
    width = ReadInt32(buffer + 8);
    height = ReadInt32(buffer + 12);
    sampleCount = ReadInt32(buffer + 16);
    samples = reinterpret_cast<Sample*>(buffer + 20);
    // Taken before the samples are thinned, so it marks the end of the data as read.
    uint8_t* end = buffer + GetEntityDataSize() + 8;
    if (sampleCount > 1) {
        sampleCount = KeepLastSampleOfEachPixel(samples, sampleCount);
        // The reduced count is written back to byte 16, so a later write of the buffer matches the
        // field.
        WriteInt32(buffer + 16, sampleCount);
    }
    return end;
}

// Explicit instantiations let the template's members, defined here, link for both raster kinds.
template class TavrinRasterEntityData<TavrinFrameSampleData>;
template class TavrinRasterEntityData<TavrinFillSampleData>;

TavrinFramePaintData::TavrinFramePaintData(SPBasicSuite* basic)
    : TavrinRasterEntityData(basic, kTavrinFramePaint) {}

TavrinFillPaintData::TavrinFillPaintData(SPBasicSuite* basic)
    : TavrinRasterEntityData(basic, kTavrinFillPaint) {}

// --- glimmet paint

TavrinGlimmetPaintData::TavrinGlimmetPaintData(SPBasicSuite* basic)
    : TavrinEntityData(basic, kTavrinGlimmetPaint) {}

void TavrinGlimmetPaintData::SetUse(bool use) {
    {
        // The count changes under useMutex; the suite calls run after the lock is released.
        std::lock_guard<std::mutex> lock(useMutex);
        if (use) {
            ++useCount;
        } else {
            LowerUseCount();
        }
    }
    if (use) {
        if (owner != nullptr) TavrinRasterEntityDataNotify(this, owner);
    } else {
        TavrinRasterEntityDataDeallocateTempMem(this, basicSuite);
    }
}

int32_t TavrinGlimmetPaintData::GetEntityDataSize() const {
    return DataSizeOrNone(Kind(), sampleCount);
}

uint8_t* TavrinGlimmetPaintData::DeserializeEntity(uint8_t* buffer) {
    if (buffer == nullptr) return buffer;
    // Glimmet layout: flag at byte 4, sample count at 8, samples from 12.
    headerFlag = buffer[4];
    sampleCount = ReadInt32(buffer + 8);
    samples = reinterpret_cast<TavrinGlimmetSampleData*>(buffer + 12);
    return buffer + GetEntityDataSize() + 8;
}

void TavrinGlimmetPaintData::SerializePreOps(int32_t count) {
    // Set first, because GetEntityDataSize reads it to size the buffer.
    sampleCount = count;
    TavrinRasterEntityDataAllocateStorage(this, basicSuite, GetEntityDataSize());
    uint8_t* buffer = Buffer();
    // A failed or refused allocation leaves no samples, so callers write nothing.
    if (buffer == nullptr) {
        sampleCount = 0;
        samples = nullptr;
        return;
    }
    buffer[4] = headerFlag;
    WriteInt32(buffer + 8, count);
    samples = reinterpret_cast<TavrinGlimmetSampleData*>(buffer + 12);
}

// --- brushes

TavrinBrushData::TavrinBrushData(SPBasicSuite* basic)
    : TavrinEntityData(basic, kTavrinBrush), texture(TextureMemory::Host(basic)) {
    noImport = 1;
}

TavrinBrushData::~TavrinBrushData() = default;

void TavrinBrushData::Purge() {
    TavrinEntityData::Purge();
    // The pixels go only once a file holds them.
    if (stored && Buffer() == nullptr) texture.Dispose();
}

int32_t TavrinBrushData::GetEntityDataSize() const {
    // The product is taken in 64 bits: a 70000 × 70000 tip overflows int32 and yields -1.
    return DataSizeOrNone(Kind(), int64_t(texture.Width()) * int64_t(texture.Height()));
}

// The file holds the rows unpadded; the world may pad them.
uint8_t* TavrinBrushData::SerializeEntity(uint8_t* buffer) {
    if (buffer == nullptr) return buffer;
    WriteInt32(buffer + 4, texture.Width());
    WriteInt32(buffer + 8, texture.Height());
    // Each file row is width × 16 bytes (four floats); for a width of 3 that is 48 bytes, at
    // offset 12 + y × 48.
    const size_t rowBytes = size_t(texture.Width()) * sizeof(PF_PixelFloat);
    for (int32_t y = 0; y < texture.Height(); ++y)
        std::memcpy(buffer + 12 + size_t(y) * rowBytes, texture.Row(y), rowBytes);
    return buffer + GetEntityDataSize() + 8;
}

uint8_t* TavrinBrushData::DeserializeEntity(uint8_t* buffer) {
    if (buffer == nullptr) return buffer;
    DecodeBrushTexture(buffer, texture);
    // Computed after decoding, since the size depends on the texture's dimensions.
    uint8_t* end = buffer + GetEntityDataSize() + 8;
    // A brush keeps its pixels only in the texture; it stays loaded.
    FreeBuffer();
    loaded = 1;
    return end;
}

// --- effect-side forwarding

void TavrinRasterEntityDataAllocateStorage(TavrinEntityData* entity, SPBasicSuite* basic, int32_t dataSize) {
    WithTavrinSuite(basic,
                    [&](const AEGP_TavrinSuite1& suite) { suite.AllocateEntityStorage(entity, dataSize); });
}

void TavrinRasterEntityDataDeallocateTempMem(TavrinEntityData* entity, SPBasicSuite* basic) {
    WithTavrinSuite(basic, [&](const AEGP_TavrinSuite1& suite) { suite.DeallocateEntityTempMem(entity); });
}

void TavrinRasterEntityDataNotify(TavrinEntityData* entity, TavrinEntityStore* store) {
    WithTavrinSuite(store->BasicSuite(),
                    [&](const AEGP_TavrinSuite1& suite) { suite.NotifyOfEntityUsage(entity); });
}
