/*
 * Checks how a caught exception becomes a host error code, with each ladder function inspecting
 * the exception in flight inside a catch block. The command ladder passes an int through
 * unchanged, while the set-up ladder replaces it with 512. Out-of-memory of either kind gives 4,
 * and anything else gives 512.
 */
#include "foundation/OX_ErrorTranslation.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/OX_Exception.h"

namespace {

struct Row {
    const char* what;
    std::function<void()> thrower;
    PF_Err command;  // the ladder of a command's own handling
    PF_Err setup;    // the ladder of the set-up step before it
};

// Calls the ladder only inside the catch, where the current exception is available; -1 marks a
// thrower that did not throw.
PF_Err Translate(const std::function<void()>& thrower, PF_Err (*ladder)() noexcept) {
    try {
        thrower();
    } catch (...) {
        return ladder();
    }
    return -1;
}

TEST(ErrorTranslation, MapsEveryKindOfExceptionToItsHostCode) {
    const Row rows[] = {
        {"int 7", [] { throw 7; }, 7, 512},
        {"int 516", [] { throw 516; }, 516, 512},
        {"OX_EXCEPTION", [] { throw OX_EXCEPTION_OUT_OF_MEMORY; }, 4, 4},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 4, 4},
        {"runtime_error", [] { throw std::runtime_error("x"); }, 512, 512},
        {"out_of_range", [] { throw std::out_of_range("x"); }, 512, 512},
        {"string", [] { throw std::string("x"); }, 512, 512},
        {"double", [] { throw 1.5; }, 512, 512},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Translate(row.thrower, ErrorFromCurrentException), row.command) << row.what;
        EXPECT_EQ(Translate(row.thrower, SetupErrorFromCurrentException), row.setup) << row.what;
    }
}

}  // namespace
