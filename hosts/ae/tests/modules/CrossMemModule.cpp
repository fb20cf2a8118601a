// A small module built twice (A and B), each with its own copy of the foundation library, so that tests
// can pass memory blocks from one loaded module to another as the effect and the monitor do.
#include <cstring>

#include "foundation/OXLD_Memory_Handler.h"
#include "foundation/OX_ErrorTranslation.h"
#include "foundation/OX_Export.h"

OX_EXPORT PF_Err CrossMemAllocate(SPBasicSuite* basic, std::size_t size, unsigned char fill,
                                  OXLD_CrossMem* mem) {
    try {
        OXLD_CrossMemHandler handler(basic);
        *mem = handler.Allocate(size);
        std::memset(mem->data, fill, size);
        return PF_Err_NONE;
    } catch (...) {
        return ErrorFromCurrentException();
    }
}

OX_EXPORT PF_Err CrossMemReallocate(SPBasicSuite* basic, std::size_t size, OXLD_CrossMem* mem) {
    try {
        OXLD_CrossMemHandler handler(basic);
        *mem = handler.Reallocate(*mem, size);
        return PF_Err_NONE;
    } catch (...) {
        return ErrorFromCurrentException();
    }
}

OX_EXPORT PF_Err CrossMemDispose(SPBasicSuite* basic, OXLD_CrossMem* mem) {
    try {
        OXLD_CrossMemHandler handler(basic);
        handler.Dispose(*mem);
        return PF_Err_NONE;
    } catch (...) {
        return ErrorFromCurrentException();
    }
}
