#include "TabletRecordSync.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kWordCount = kTabletRecordSize / 4;
// Spins before the reader starts yielding and watching the clock: the writer holds the record for a
// few stores, so a reader nearly always gets through on its first or second attempt.
constexpr int kSpinsBeforeYield = 16;

// Readers map the record read-only; loading through a const-cast reference never writes.
std::atomic_ref<uint32_t> Word(const TabletSharedRecord& shared, size_t index) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(shared.words[index]));
}

// One attempt: true with the words copied when the sequence was even and unchanged around the copy.
// Acquire loads keep the closing sequence read after the data reads; the writer's release stores keep
// its odd sequence ahead of its data.
bool TryCopy(const TabletSharedRecord& shared, TabletRecordBytes& bytes) {
    const uint32_t before = Word(shared, 0).load(std::memory_order_acquire);
    if ((before & 1) != 0) return false;
    uint32_t words[kWordCount];
    words[0] = before;
    for (size_t i = 1; i < kWordCount; ++i) words[i] = Word(shared, i).load(std::memory_order_acquire);
    if (Word(shared, 0).load(std::memory_order_relaxed) != before) return false;
    std::memcpy(bytes.data(), words, sizeof(words));
    return true;
}

}  // namespace

void TabletRecordWriter::Publish() {
    uint32_t words[kWordCount];
    const TabletRecordBytes bytes = EncodeTabletRecord(m_state);
    std::memcpy(words, bytes.data(), sizeof(words));
    auto sequence = std::atomic_ref<uint32_t>(m_shared.words[0]);
    const uint32_t writing =
        sequence.load(std::memory_order_relaxed) | 1;  // odd, even over a stale odd value
    sequence.store(writing, std::memory_order_relaxed);
    for (size_t i = 1; i < kWordCount; ++i) {
        std::atomic_ref<uint32_t>(m_shared.words[i]).store(words[i], std::memory_order_release);
    }
    sequence.store(writing + 1, std::memory_order_release);
    m_state.sequence = writing + 1;
}

bool ReadTabletRecord(const TabletSharedRecord& shared, OXLD_TabletServerData& record) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(kTabletReadBoundSeconds);
    TabletRecordBytes bytes;
    for (int attempt = 1;; ++attempt) {
        if (TryCopy(shared, bytes)) {
            record = DecodeTabletRecord(bytes);
            return true;
        }
        if (attempt <= kSpinsBeforeYield) continue;
        // Every attempt checks the clock: under load a single yield can cost a whole time slice.
        if (Clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}
