#include "foundation/OX_MagazineMemory.h"

OX_MagazineMemory::OX_MagazineMemory(SPBasicSuite* basicSuite, int32_t size) : m_handler(basicSuite) {
    // A size that is not positive would ask for nothing or, converted, for almost everything.
    if (size <= 0) throw OX_EXCEPTION_OUT_OF_MEMORY;
    m_mem = m_handler.Allocate(static_cast<std::size_t>(size));
}

OX_MagazineMemory::~OX_MagazineMemory() {
    try {
        m_handler.Dispose(m_mem);
    } catch (...) {
        // A destructor cannot report a host that will not take its block back.
    }
}
