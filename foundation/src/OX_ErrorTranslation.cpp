/*
 * Turns the exception being handled into a PF_Err by rethrowing it: ints pass through,
 * OX_EXCEPTION and bad_alloc become out-of-memory, and anything else becomes struct-damaged. Call
 * these only inside a catch block.
 */
#include "foundation/OX_ErrorTranslation.h"

#include <new>

#include "foundation/OX_Exception.h"

PF_Err ErrorFromCurrentException() noexcept {
    try {
        throw;
    } catch (int err) {
        return err;
    } catch (...) {
        return SetupErrorFromCurrentException();
    }
}

PF_Err SetupErrorFromCurrentException() noexcept {
    try {
        throw;
    } catch (OX_EXCEPTION) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
