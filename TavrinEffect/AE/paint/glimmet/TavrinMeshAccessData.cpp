/*
 * Finds a kept candidate list by mesh and path in bucket chains of list indices, else files a new
 * one, reusing lists in the order they were made once all kLists exist; Slot is the entry point,
 * and Replace always unlinks a reused list before linking it again.
 */
#include "glimmet/TavrinMeshAccessData.h"

std::size_t TavrinCandidateLists::BucketOf(const TavrinMesh* mesh, const TavrinPolygonPath& path) {
    const auto bits = [](const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); };
    const uint64_t key =
        bits(mesh) ^ (bits(path.own) * 0x9E3779B97F4A7C15ull) ^ (bits(path.material) * 0xC2B2AE3D27D4EB4Full);
    // The top kBucketBits bits of the product pick the bucket: with 11 bits, one in [0, 2048).
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kBucketBits));
}

TavrinCandidateCache& TavrinCandidateLists::Slot(const TavrinMesh* mesh, const TavrinPolygonPath& path) {
    // The heads are made empty at the first call.
    if (m_heads.empty()) {
        m_heads.assign(std::size_t(1) << kBucketBits, kNone);
        m_lists.reserve(kLists), m_next.reserve(kLists), m_bucket.reserve(kLists);
    }
    const std::size_t bucket = BucketOf(mesh, path);
    for (int32_t list = m_heads[bucket]; list != kNone; list = m_next[std::size_t(list)]) {
        TavrinCandidateCache& cache = *m_lists[std::size_t(list)];
        if (cache.mesh == mesh && cache.path == path) return cache;
    }
    return Replace(bucket);
}

TavrinCandidateCache& TavrinCandidateLists::Replace(std::size_t bucket) {
    int32_t list = int32_t(m_lists.size());
    if (m_lists.size() < kLists) {
        m_lists.push_back(std::make_unique<TavrinCandidateCache>());
        m_next.push_back(kNone), m_bucket.push_back(0);
    } else {
        // Once full, lists are reused in turn: 0, 1, …, 1023, then 0 again.
        list = int32_t(m_oldest);
        m_oldest = (m_oldest + 1) % kLists;
        Unfile(list);
    }
    const std::size_t at = std::size_t(list);
    m_next[at] = m_heads[bucket], m_bucket[at] = bucket;
    m_heads[bucket] = list;
    TavrinCandidateCache& cache = *m_lists[at];
    // Cleared mesh: nothing kept until the caller fills it.
    cache.mesh = nullptr;
    return cache;
}

// Out of its chain before it is filed anew: a link left to it would lead a later walk into another chain,
// and round again.
void TavrinCandidateLists::Unfile(int32_t list) {
    // Replace filed every list under m_bucket, so its chain holds it and the walk ends.
    int32_t* link = &m_heads[m_bucket[std::size_t(list)]];
    while (*link != list) link = &m_next[std::size_t(*link)];
    *link = m_next[std::size_t(list)];
}
