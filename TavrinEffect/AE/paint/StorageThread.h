// The thread that writes or reads one entity's data file in the background. One runs per request; every
// request on an entity first waits for the previous one, so an entity never has two at work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DataFileIO.h"
#include "TavrinEntityTypes.h"
#include "ae/SPBasic.h"
#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/OX_Thread.h"

/// Paths longer than this are refused: a write fails as "cannot create", a read finds nothing.
inline constexpr size_t kStoragePathMax = 2047;

class StorageThread : public OX_Thread {
  public:
    enum Mode : int32_t { kNothing = 0, kFetchWithoutFile = 1, kWrite = 2, kRead = 3 };

    explicit StorageThread(SPBasicSuite* basic) : m_basic(basic) {}
    ~StorageThread() override;

    /// Writes `payload` (read only, owned by the entity, unchanged until the thread ends) to `path`; sets
    /// both flags to 1 on success and 0 on failure, when the failure also posts the host alert, which
    /// names the file and why it was not written. A null path does nothing.
    void Store(const char* path, const uint8_t* payload, int32_t payloadSize,
               std::atomic<uint8_t>* storedFlag, std::atomic<uint8_t>* succeededFlag);
    /// Reads and decodes the data file of a `kind` entity into host memory (see TakePayload); sets the flag
    /// to 1 when a checked payload came. A null path reads nothing.
    void Fetch(const char* path, tavrin::TavrinEntityTypes kind, std::atomic<uint8_t>* loadedFlag);

    /// Returns once the body has done its work (at once when none runs): its flags, payload and write
    /// result are then visible. It does not join, so any plug-in may call it. On Windows each plug-in
    /// carries its own thread runtime, which cannot join a thread that another plug-in started; the owner
    /// joins it when it relaunches or destroys the thread.
    void AwaitBody() const;

    /// After the thread ended: the payload of a read (the caller owns it from now), empty when none.
    OXLD_CrossMem TakePayload(int32_t& size);
    /// After the thread ended: what the last write did.
    tavrin::DataFileWriteResult LastWriteResult() const { return m_writeResult; }
    Mode CurrentMode() const { return m_mode; }

  protected:
    void Bind() override;
    /// Starts the thread that runs `body`; throws when no thread can be started, when Bind runs the body
    /// on the caller's thread instead.
    virtual void StartBody(std::function<void()> body);

  private:
    void StorageFunction();
    void CompressFunction();
    void FinishWrite(tavrin::DataFileWriteResult result, int cause);
    void DecompressFunction();
    void PostAlert(const char* script) const;

    SPBasicSuite* m_basic;
    Mode m_mode = kNothing;
    std::string m_path;
    const uint8_t* m_payload = nullptr;
    int32_t m_payloadSize = 0;
    tavrin::TavrinEntityTypes m_kind = tavrin::kTavrinFramePaint;
    std::atomic<uint8_t>* m_firstFlag = nullptr;
    std::atomic<uint8_t>* m_secondFlag = nullptr;
    tavrin::DataFileWriteResult m_writeResult = tavrin::DataFileWriteResult::kWritten;
    OXLD_CrossMem m_readPayload{};
    int32_t m_readSize = 0;
};
