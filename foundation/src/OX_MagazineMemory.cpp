#include "foundation/OX_MagazineMemory.h"

#include <cstdlib>

OX_MagazineMemory::OX_MagazineMemory(SPBasicSuite* /*basicSuite*/, int32_t size) {
    // A size that is not positive would ask malloc for nothing or, converted, for almost everything.
    if (size > 0) m_data = static_cast<char*>(std::malloc(size_t(size)));
    if (m_data == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
}

OX_MagazineMemory::~OX_MagazineMemory() {
    std::free(m_data);
}
