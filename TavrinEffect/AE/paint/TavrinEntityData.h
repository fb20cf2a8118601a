// Paint entities: one stored datum each (the frame paint or fill of one keyframe, the glimmet paint of an
// instance, a brush), named by a 64-bit identifier. The payload lives in one host-memory buffer laid out
// exactly like the decoded data file, so the brush engine writes samples in place and a file is the buffer
// compressed.
//
// Operations come in pairs: the effect-side one (Store, Fetch, ...) forwards through the shared suite, the
// monitor-side one (with a leading underscore) does the work; so an entity's storage always runs in the
// monitor's code, whichever plug-in asks. The classes have no virtual destructor: each store deletes its
// own kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "DataFilePath.h"
#include "TavrinEntityTypes.h"
#include "TavrinSamples.h"
#include "ae/SPBasic.h"
#include "brush/TextureInfo.h"
#include "foundation/OXLD_Memory_Handler.h"

class StorageThread;
class TavrinEntityStore;

/// One-byte state flags. Atomic: the storage thread sets them while users poll them.
using TavrinFlag = std::atomic<uint8_t>;

class TavrinEntityData {
  public:
    TavrinEntityData(SPBasicSuite* basic, tavrin::TavrinEntityTypes kind);
    ~TavrinEntityData();
    TavrinEntityData(const TavrinEntityData&) = delete;
    TavrinEntityData& operator=(const TavrinEntityData&) = delete;

    /// Writes the payload (when it is not stored yet), then drops it from memory. Skipped while a reader
    /// holds the access mutex; the payload also stays while no write of it has succeeded, so paint whose
    /// file could not be written is never lost. Monitor side.
    virtual void Purge();
    /// Raises or lowers the use count (the base does nothing).
    virtual void SetUse(bool use);
    /// Bytes of the payload without the 8 trailing bytes of the buffer; -1 when the payload would not fit
    /// the format's 32-bit sizes (no buffer can hold it).
    virtual int32_t GetEntityDataSize() const;
    /// Writes what is not already in the buffer (a brush's pixels); returns the position after the data.
    virtual uint8_t* SerializeEntity(uint8_t* buffer);
    /// Takes the payload's header fields from the buffer; returns the position after the data.
    virtual uint8_t* DeserializeEntity(uint8_t* buffer);
    virtual void PostScheduledImportOperation() {}

    // --- effect side (through the shared suite; nothing happens without the monitor)
    /// Starts the write of the data file; returns at once.
    void Store();
    /// Reads the data file; returns when the read has ended.
    void Fetch();

    // --- monitor side
    /// Replaces the buffer by one of dataSize + 8 bytes (int32 0 at byte 0, the old bytes copied); the old
    /// block is kept until DeallocateTempMem, since the effect may still read it. On a failed allocation the
    /// entity has no buffer.
    void AllocateStorage(int32_t dataSize);
    /// Frees the block that the last AllocateStorage replaced.
    void DeallocateTempMem();
    /// The write request: once per entity unless a write failed. Does not wait.
    void _Store();
    /// The read request; returns when the data are in memory or known to be missing.
    void _Fetch();
    /// The kept path while its file exists, else <data folder>/<identifier><extension>.
    std::string GetSelfFilePath();
    /// Waits until the running storage thread, if any, has done its work. Callable from any plug-in (the
    /// effect calls it on entities whose threads the monitor started).
    void WaitForStorage();

    tavrin::TavrinEntityTypes Kind() const { return m_kind; }
    uint8_t* Buffer() const { return m_buffer; }
    int32_t BufferSize() const { return m_bufferSize; }
    void SetFilePath(const std::string& path);
    std::string FilePath() const;

    uint64_t identifier;
    SPBasicSuite* basicSuite;
    std::atomic<int32_t> useCount{0};
    TavrinFlag keepFile{1};
    TavrinFlag missing{0};
    TavrinFlag writeSucceeded{0};
    TavrinFlag imported{0};
    TavrinFlag stored{0};
    TavrinFlag loaded{0};
    TavrinFlag storeRequested{0};
    TavrinFlag transient{0};
    TavrinFlag noImport{0};
    tavrin::TavrinCacheData cacheData;
    TavrinEntityStore* owner = nullptr;
    std::mutex useMutex;
    std::shared_mutex accessMutex;

    /// Lowers the use count by one, never below 0.
    void LowerUseCount();

  protected:
    /// Frees the buffer (the loaded flag drops with it, and the fields that pointed into it).
    void FreeBuffer();
    /// Clears what a kind keeps pointing into the buffer; called when the buffer goes.
    virtual void ForgetPayloadFields() {}
    /// Makes the buffer the decoded payload of the last read (called by _Fetch only).
    void AdoptPayload(OXLD_CrossMem block, int32_t size);

  private:
    friend class StorageThread;
    void StartStorageThread(bool write);
    void StoreLocked();

    tavrin::TavrinEntityTypes m_kind;
    // Atomic: a lookup on one thread may read the entity back while a reader on another polls the buffer.
    std::atomic<uint8_t*> m_buffer{nullptr};
    std::atomic<int32_t> m_bufferSize{0};
    OXLD_CrossMem m_bufferBlock{};
    // The block a reallocation replaced: readers giving their use back release it on their own threads.
    std::mutex m_previousBlockMutex;
    uint8_t* m_previousBuffer = nullptr;
    OXLD_CrossMem m_previousBlock{};
    mutable std::mutex m_pathMutex;
    std::string m_filePath;
    // Serializes the requests that start, wait for or end the storage thread.
    std::recursive_mutex m_storageMutex;
    std::unique_ptr<StorageThread> m_storageThread;
};

/// Frame paint and fill: header flag, size of the layer, samples from payload byte 20.
template <class Sample>
class TavrinRasterEntityData : public TavrinEntityData {
  public:
    TavrinRasterEntityData(SPBasicSuite* basic, tavrin::TavrinEntityTypes kind)
        : TavrinEntityData(basic, kind) {}
    void SetUse(bool use) override;
    int32_t GetEntityDataSize() const override;
    uint8_t* DeserializeEntity(uint8_t* buffer) override;

    uint8_t headerFlag = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sampleCount = 0;
    Sample* samples = nullptr;

  protected:
    void ForgetPayloadFields() override {
        samples = nullptr;
        sampleCount = 0;
    }
};

class TavrinFramePaintData final : public TavrinRasterEntityData<tavrin::TavrinFrameSampleData> {
  public:
    explicit TavrinFramePaintData(SPBasicSuite* basic);
};

class TavrinFillPaintData final : public TavrinRasterEntityData<tavrin::TavrinFillSampleData> {
  public:
    explicit TavrinFillPaintData(SPBasicSuite* basic);
};

class TavrinGlimmetPaintData final : public TavrinEntityData {
  public:
    explicit TavrinGlimmetPaintData(SPBasicSuite* basic);
    void SetUse(bool use) override;
    int32_t GetEntityDataSize() const override;
    uint8_t* DeserializeEntity(uint8_t* buffer) override;
    /// Effect side: sizes the buffer for `count` samples and writes the header; the caller writes samples.
    void SerializePreOps(int32_t count);
    tavrin::TavrinGlimmetSampleData* GetSample(int32_t i) const { return samples + i; }

    uint8_t headerFlag = 0;
    int32_t sampleCount = 0;
    tavrin::TavrinGlimmetSampleData* samples = nullptr;

  protected:
    void ForgetPayloadFields() override {
        samples = nullptr;
        sampleCount = 0;
    }
};

class TavrinBrushData final : public TavrinEntityData {
  public:
    explicit TavrinBrushData(SPBasicSuite* basic);
    ~TavrinBrushData();
    void Purge() override;
    int32_t GetEntityDataSize() const override;
    uint8_t* SerializeEntity(uint8_t* buffer) override;
    uint8_t* DeserializeEntity(uint8_t* buffer) override;

    /// The tip: a float world of the host (alpha, red, green, blue), so any plug-in may read and free it.
    /// In a file its rows follow each other unpadded.
    TextureInfo texture;
};

/// Effect side: AllocateEntityStorage and DeallocateEntityTempMem through the suite.
void TavrinRasterEntityDataAllocateStorage(TavrinEntityData* entity, SPBasicSuite* basic, int32_t dataSize);
void TavrinRasterEntityDataDeallocateTempMem(TavrinEntityData* entity, SPBasicSuite* basic);
/// Effect side: NotifyOfEntityUsage with the store's basic suite.
void TavrinRasterEntityDataNotify(TavrinEntityData* entity, TavrinEntityStore* store);
