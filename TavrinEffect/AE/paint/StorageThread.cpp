#include "StorageThread.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <thread>

#include "TavrinHostScripts.h"
#include "TavrinSuiteHandler.h"
#include "foundation/OX_DurableFile.h"

namespace {

// Said after the alert's text, so that the user learns which file was lost and why.
constexpr char kFailedFileHead[] = " The data file ";
constexpr char kFailedFileTail[] = " was not written";
// How every alert script of a failed write ends: the text's closing quote and the call's end.
constexpr std::string_view kAlertScriptEnd = "');";

// The alert script of a failed write of `path`, with the file and, when known, its cause in words.
std::string FailedWriteAlert(tavrin::DataFileWriteResult result, const std::string& path, int cause) {
    std::string script = tavrin::DataFileWriteAlert(result);
    std::string detail = kFailedFileHead + path + kFailedFileTail;
    detail += cause != 0 ? ": " + SystemErrorWords(cause) + "." : ".";
    if (script.ends_with(kAlertScriptEnd))
        script.insert(script.size() - kAlertScriptEnd.size(), ScriptStringBody(detail));
    // A path the script cannot hold (long, its characters escaped) leaves the alert without it.
    if (script.size() >= size_t(kTavrinScriptBufferSize)) return tavrin::DataFileWriteAlert(result);
    return script;
}

}  // namespace

StorageThread::~StorageThread() {
    // The body uses this object's members: join before they go.
    Kill();
    if (m_readPayload.data != nullptr) OXLD_CrossMemHandler(m_basic).Dispose(m_readPayload);
}

void StorageThread::Store(const char* path, const uint8_t* payload, int32_t payloadSize,
                          std::atomic<uint8_t>* storedFlag, std::atomic<uint8_t>* succeededFlag) {
    m_mode = path != nullptr ? kWrite : kNothing;
    m_path = path != nullptr ? path : "";
    m_payload = payload;
    m_payloadSize = payloadSize;
    m_firstFlag = storedFlag;
    m_secondFlag = succeededFlag;
    Launch();
}

void StorageThread::Fetch(const char* path, tavrin::TavrinEntityTypes kind,
                          std::atomic<uint8_t>* loadedFlag) {
    m_mode = path != nullptr ? kRead : kFetchWithoutFile;
    m_path = path != nullptr ? path : "";
    m_kind = kind;
    m_firstFlag = loadedFlag;
    m_secondFlag = nullptr;
    Launch();
}

OXLD_CrossMem StorageThread::TakePayload(int32_t& size) {
    OXLD_CrossMem block = m_readPayload;
    size = m_readSize;
    m_readPayload = OXLD_CrossMem{};
    m_readSize = 0;
    return block;
}

void StorageThread::AwaitBody() const {
    // Polled rather than signalled: a condition variable would also live in one plug-in's runtime.
    // Storage bodies take milliseconds, so a 1 ms poll costs little.
    while (busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StorageThread::Bind() {
    finished = false;
    busy = true;
    try {
        StartBody([this] { StorageFunction(); });
    } catch (...) {
        // No thread to be had (the process is out of threads or memory): do the work here, so that the
        // caller waits as it would have and nobody waits on a busy flag that no thread will clear.
        StorageFunction();
    }
}

void StorageThread::StartBody(std::function<void()> body) {
    StartThread(std::move(body));
}

void StorageThread::StorageFunction() {
    try {
        if (m_mode == kWrite) CompressFunction();
        if (m_mode == kRead) DecompressFunction();
    } catch (...) {
        // An exception must not end the process from a thread of its own: a write counts as failed.
        if (m_mode == kWrite) FinishWrite(tavrin::DataFileWriteResult::kNotWritten, 0);
    }
    busy = false;
    finished = true;
}

void StorageThread::CompressFunction() {
    using tavrin::DataFileWriteResult;
    // No payload (its buffer could not be had) is a failed write: an empty file must never count as
    // the paint stored.
    if (m_payload == nullptr || m_payloadSize <= 0) return FinishWrite(DataFileWriteResult::kNotWritten, 0);
    if (m_path.size() > kStoragePathMax) return FinishWrite(DataFileWriteResult::kCannotCreate, ENAMETOOLONG);
    int cause = 0;
    const DataFileWriteResult result =
        tavrin::WriteDataFile(m_path, std::span<const uint8_t>(m_payload, size_t(m_payloadSize)), &cause);
    FinishWrite(result, cause);
}

void StorageThread::FinishWrite(tavrin::DataFileWriteResult result, int cause) {
    m_writeResult = result;
    const uint8_t ok = result == tavrin::DataFileWriteResult::kWritten ? 1 : 0;
    if (m_firstFlag != nullptr) *m_firstFlag = ok;
    if (m_secondFlag != nullptr) *m_secondFlag = ok;
    if (!ok) PostAlert(FailedWriteAlert(result, m_path, cause).c_str());
}

void StorageThread::DecompressFunction() {
    if (m_path.size() > kStoragePathMax) return;
    // One handler for this thread: the handler itself is not shared between threads.
    OXLD_CrossMemHandler memory(m_basic);
    OXLD_CrossMem block{};
    size_t blockSize = 0;
    const tavrin::ByteAllocator allocate = [&](size_t size) -> std::span<uint8_t> {
        if (block.data != nullptr) memory.Dispose(block);
        if (size > size_t(std::numeric_limits<int32_t>::max())) return {};
        try {
            block = memory.Allocate(size == 0 ? 1 : size);
        } catch (...) {
            return {};
        }
        blockSize = size;
        return {static_cast<uint8_t*>(block.data), size};
    };
    const tavrin::DataFileReadResult result = tavrin::ReadDataFile(m_path, m_kind, allocate);
    if (!result.info) {
        if (block.data != nullptr) memory.Dispose(block);
        return;
    }
    m_readPayload = block;
    m_readSize = int32_t(blockSize);
    if (m_firstFlag != nullptr) *m_firstFlag = 1;
}

void StorageThread::PostAlert(const char* script) const {
    try {
        TavrinSuiteHandler suite(m_basic);
        suite.With([script](const AEGP_TavrinSuite1& table) {
            table.RunScriptOnIdle(script, nullptr, nullptr, true);
        });
    } catch (...) {
        // The flags already tell the failure; an alert that cannot be posted must not end the thread.
    }
}
