// The one translation of exceptions into host error codes, used by every entry point of the project.
#pragma once

#include "ae/AE_Errors.h"

/// Call only inside a catch block. A thrown int gives its own value; OX_EXCEPTION and std::bad_alloc
/// give PF_Err_OUT_OF_MEMORY (4); anything else PF_Err_INTERNAL_STRUCT_DAMAGED (512).
PF_Err ErrorFromCurrentException() noexcept;

/// The same ladder for set-up steps that run before the command's own handling: OX_EXCEPTION and
/// std::bad_alloc give 4, everything else (a thrown int included) gives 512. Call only inside a catch.
PF_Err SetupErrorFromCurrentException() noexcept;
