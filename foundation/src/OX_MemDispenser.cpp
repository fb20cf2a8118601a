/*
 * Hands out memory from a growing list of fixed-size magazines, each allocated through the basic
 * suite when first needed. Each call to GetMemFromNextMagazine moves on to the next magazine,
 * adding one when every existing magazine is in use; Rewind marks them all unused again and keeps
 * their memory for reuse.
 */
#include "foundation/OX_MemDispenser.h"

OX_MemDispenser::OX_MemDispenser(SPBasicSuite* basicSuite, int32_t magazineSize)
    : m_basicSuite(basicSuite), m_magazineSize(magazineSize) {}

void* OX_MemDispenser::GetMemFromNextMagazine(int32_t size) {
    // A negative size would move the fill mark back over records already handed out.
    if (size < 0) return nullptr;
    // Creates a magazine only when all are in use, so after Rewind the existing ones are reused
    // before any new allocation.
    if (m_inUse == MagazineCount()) {
        std::unique_ptr<OX_MemMagazine> magazine = MakeMagazine();  // may throw: nothing changed yet
        m_magazines.push_back(std::move(magazine));
    }
    ++m_inUse;
    return TakeFrom(*m_magazines[m_inUse - 1], size);
}

void OX_MemDispenser::Rewind() {
    for (const std::unique_ptr<OX_MemMagazine>& magazine : m_magazines) magazine->used = 0;
    m_inUse = 0;
}

char* OX_MemDispenser::MagazineAddress(int32_t index) const {
    if (index < 0 || index >= MagazineCount()) return nullptr;
    return m_magazines[index]->address;
}

std::unique_ptr<OX_MemMagazine> OX_MemDispenser::MakeMagazine() const {
    auto magazine = std::make_unique<OX_MemMagazine>();
    magazine->memory = std::make_unique<OX_MagazineMemory>(m_basicSuite, m_magazineSize);
    magazine->address = magazine->memory->Data();
    // A failed allocation leaves a magazine with zero capacity rather than none at all.
    magazine->capacity = magazine->address != nullptr ? m_magazineSize : 0;
    return magazine;
}
