// A pool for very many small records of one or two sizes that are freed all at once: requests are
// served from large blocks (magazines) by advancing a fill mark; nothing is freed one by one, and
// the whole pool goes with the dispenser.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/OX_MagazineMemory.h"

/// One magazine: its block, capacity and fill mark.
struct OX_MemMagazine {
    std::unique_ptr<OX_MagazineMemory> memory;
    char* address = nullptr;
    int32_t capacity = 0;  ///< the magazine size, or 0 when the block has no address
    int32_t used = 0;
};

/// Pool of fixed-size magazines. Not thread-safe: its owner serialises its use (one dispenser
/// per render line call; the sample repository's dispenser is replaced as a whole).
class OX_MemDispenser {
  public:
    /// An empty dispenser: no magazine yet. `magazineSize` is fixed for its life (800,000 bytes
    /// for 10,000 glimmet samples, 80,000 for the render stages' per-line dispensers).
    OX_MemDispenser(SPBasicSuite* basicSuite, int32_t magazineSize);

    OX_MemDispenser(const OX_MemDispenser&) = delete;
    OX_MemDispenser& operator=(const OX_MemDispenser&) = delete;
    OX_MemDispenser(OX_MemDispenser&&) = default;
    OX_MemDispenser& operator=(OX_MemDispenser&&) = default;

    /// `size` bytes from the last magazine in use when they fit, else from a new magazine (the
    /// rest of the old one stays unused). Consecutive requests from one magazine are contiguous,
    /// so with a magazine size that is a multiple of the record size, record i of a run of equal
    /// requests lies in magazine i / n at offset (i mod n) x size. Returns null for a request
    /// larger than the magazine size (the magazine opened for it stays empty and serves the next
    /// request that fits) and for a negative size.
    /// Throws OX_EXCEPTION 1 when a new magazine cannot be obtained; the dispenser is then
    /// unchanged. The memory lives until the dispenser is destroyed.
    void* GetMem(int32_t size) {
        // Inline, as most requests fit in the magazine in use.
        if (size >= 0 && m_inUse > 0) {
            if (void* address = TakeFrom(*m_magazines[m_inUse - 1], size)) return address;
        }
        return GetMemFromNextMagazine(size);
    }

    /// Gives up every record handed out: the magazines are kept and serve the next requests from the
    /// first one on, so a pool emptied and refilled again and again takes its memory only once.
    void Rewind();

    int32_t MagazineSize() const { return m_magazineSize; }
    /// Magazines made so far.
    int32_t MagazineCount() const { return int32_t(m_magazines.size()); }
    int32_t MagazinesInUse() const { return m_inUse; }
    /// The block of magazine `index` (in order of creation), or null when there is none.
    char* MagazineAddress(int32_t index) const;

  private:
    static void* TakeFrom(OX_MemMagazine& magazine, int32_t size) {
        // In 64 bits: used + size must not wrap for a request near the int32 limit.
        if (magazine.address == nullptr || int64_t(magazine.used) + size > magazine.capacity) return nullptr;
        void* address = magazine.address + magazine.used;
        magazine.used += size;
        return address;
    }
    void* GetMemFromNextMagazine(int32_t size);
    std::unique_ptr<OX_MemMagazine> MakeMagazine() const;

    SPBasicSuite* m_basicSuite;
    int32_t m_magazineSize;
    std::vector<std::unique_ptr<OX_MemMagazine>> m_magazines;
    int32_t m_inUse = 0;
};
