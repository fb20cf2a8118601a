/*
 * Exercises the host's memory broker through the AEGP memory suite and the PF handle suite that
 * the host serves, then reads the broker's own bookkeeping back to check the results. Each test
 * allocates, locks, resizes and frees handles through suite calls, then compares outstanding block
 * and byte counts, lock counts and recorded violations. Injected failures are armed on the broker:
 * the nth allocation, lock or resize, or sizes at or above a limit. They stay armed until
 * ClearFailures. Each test gets its own fixture and so its own host.
 */
#include "aehost/MemoryBroker.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"

namespace {

// m_broker refers into m_host, and m_suites is built from m_host.Basic(), so m_host must stay
// declared before both for member initialisation to see a constructed host.
class MemoryBrokerTest : public ::testing::Test {
  protected:
    const AEGP_MemorySuite1& Memory() { return m_suites.Get<AEGP_MemorySuite1>(); }
    const PF_HandleSuite2& Handles() { return m_suites.Get<PF_HandleSuite2>(); }
    // The suite's error is ignored, so a refused allocation shows only as a null handle, which the
    // failure tests rely on.
    AEGP_MemHandle New(AEGP_MemSize size, AEGP_MemFlag flags = AEGP_MemFlag_NONE) {
        AEGP_MemHandle handle = nullptr;
        Memory().AEGP_NewMemHandle(0, "test", size, flags, &handle);
        return handle;
    }
    // Lock and unlock come in a pair, so the call reports the address a lock sees while leaving
    // the handle's lock count as it was.
    unsigned char* Bytes(AEGP_MemHandle handle) {
        void* address = nullptr;
        Memory().AEGP_LockMemHandle(handle, &address);
        Memory().AEGP_UnlockMemHandle(handle);
        return static_cast<unsigned char*>(address);
    }
    aehost::AeHost m_host;
    aehost::MemoryBroker& m_broker = m_host.Memory();
    AEGP_SuiteHandler m_suites{m_host.Basic()};
};

TEST_F(MemoryBrokerTest, FreshBlocksAreFilledUnlessClearedIsAsked) {
    AEGP_MemHandle raw = New(32);
    AEGP_MemHandle cleared = New(32, AEGP_MemFlag_CLEAR);
    for (int i = 0; i < 32; ++i) {
        // Without AEGP_MemFlag_CLEAR every byte reads 0xCD; with it every byte reads 0.
        EXPECT_EQ(Bytes(raw)[i], 0xCD);
        EXPECT_EQ(Bytes(cleared)[i], 0);
    }
    EXPECT_EQ(m_broker.OutstandingBlocks(), 2);
    // Two 32-byte blocks give 64 outstanding bytes.
    EXPECT_EQ(m_broker.OutstandingBytes(), 64u);
    Memory().AEGP_FreeMemHandle(raw);
    Memory().AEGP_FreeMemHandle(cleared);
    EXPECT_EQ(m_broker.OutstandingBlocks(), 0);
}

// Reads this process's minor page fault count, so the test can tell from two readings whether a
// block's pages were touched.
long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The effect probes for 100 MB on every smart render and never locks the block: the host's fresh fill
// waits for a lock, so such a block costs no pages, and what a lock shows is unchanged.
TEST_F(MemoryBrokerTest, AFreshBlockIsFilledAtItsFirstLock) {
    // 64 << 20 is 64 MiB, or 16384 pages of 4096 bytes.
    constexpr AEGP_MemSize kProbe = 64u << 20;
    // maybe_unused because the only other reading is compiled out under the sanitizers.
    [[maybe_unused]] const long faultsBefore = MinorPageFaults();
    AEGP_MemHandle probe = New(kProbe, AEGP_MemFlag_QUIET);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(m_broker.OutstandingBytes(), kProbe);
    Memory().AEGP_FreeMemHandle(probe);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // both write a shadow of every block
    // The budget is one fault per eight pages: 16384 / 8 = 2048 faults. Filling the block would
    // touch all 16384 pages.
    EXPECT_LT(MinorPageFaults() - faultsBefore, long(kProbe / 4096 / 8)) << "an unlocked block was filled";
#endif

    AEGP_MemHandle resized = New(16);
    // The 16-byte block grows to 4096 without ever being locked. Bytes from its old part (0, 15)
    // and from its new part (16, 4095) both read the fill at the first lock.
    ASSERT_EQ(Memory().AEGP_ResizeMemHandle("test", 4096, resized), PF_Err_NONE);
    AEGP_MemHandle cleared = New(kProbe, AEGP_MemFlag_CLEAR);
    for (size_t i : {size_t(0), size_t(15), size_t(16), size_t(4095)})
        EXPECT_EQ(Bytes(resized)[i], 0xCD) << i;
    // The cleared 64 MiB block reads zero at its first, middle and last byte.
    for (size_t i : {size_t(0), size_t(kProbe / 2), size_t(kProbe - 1)}) EXPECT_EQ(Bytes(cleared)[i], 0) << i;
    Memory().AEGP_FreeMemHandle(resized);
    Memory().AEGP_FreeMemHandle(cleared);
    EXPECT_TRUE(m_broker.Violations().empty());
}

TEST_F(MemoryBrokerTest, InjectedFailuresRefuseTheNthOrLargeAllocations) {
    // Only the third allocation counted from here is refused; later ones are served again, as the
    // expected vector true, true, false, true, true shows.
    m_broker.FailNthAllocation(3);
    std::vector<bool> given;
    for (int i = 0; i < 5; ++i) {
        AEGP_MemHandle handle = New(8);
        given.push_back(handle != nullptr);
        if (handle != nullptr) Memory().AEGP_FreeMemHandle(handle);
    }
    EXPECT_EQ(given, (std::vector<bool>{true, true, false, true, true}));

    // From here any size of 100 or more is refused, and 99 is the largest size served.
    m_broker.FailSizesAtOrAbove(100);
    EXPECT_NE(New(99, AEGP_MemFlag_QUIET), nullptr);
    EXPECT_EQ(New(100, AEGP_MemFlag_QUIET), nullptr);
    // host_new_handle draws on the same broker, so the size limit refuses it too. It has no quiet
    // flag, so it raises an alert.
    EXPECT_EQ(Handles().host_new_handle(100), nullptr) << "PF handles draw on the same memory";
    // AEGP_MemFlag_QUIET kept the refused 100-byte allocation above from alerting.
    EXPECT_EQ(m_host.Alerts().size(), 1u) << "only the PF handle refusal was not quiet";
    EXPECT_EQ(New(100), nullptr);
    EXPECT_EQ(m_host.Alerts().size(), 2u);
    m_broker.ClearFailures();
    // Every 8-byte block was freed, so only the 99-byte block allocated above is still
    // outstanding.
    for (const auto& block : m_broker.Outstanding()) EXPECT_EQ(block.size, 99u);
}

TEST_F(MemoryBrokerTest, AnInjectedLockFailureRefusesTheNthLockOnly) {
    AEGP_MemHandle handle = New(16);
    // Only the second lock counted from here is refused.
    m_broker.FailNthLock(2);
    std::vector<bool> locked;
    for (int i = 0; i < 3; ++i) {
        // A non-null seed lets the check below show that a refused lock writes null to the out
        // pointer.
        void* address = reinterpret_cast<void*>(1);
        const PF_Err err = Memory().AEGP_LockMemHandle(handle, &address);
        locked.push_back(err == PF_Err_NONE && address != nullptr);
        if (err != PF_Err_NONE) {
            EXPECT_EQ(address, nullptr);
        }
    }
    EXPECT_EQ(locked, (std::vector<bool>{true, false, true}));
    // Three attempts with one refused leave two counted locks, and both are released before the
    // free.
    EXPECT_EQ(m_broker.LockCount(handle), 2) << "a refused lock is not counted";
    Memory().AEGP_UnlockMemHandle(handle);
    Memory().AEGP_UnlockMemHandle(handle);
    Memory().AEGP_FreeMemHandle(handle);
    EXPECT_TRUE(m_broker.Violations().empty());
}

// A refused resize leaves the block where it was, with its size and bytes; the next resize is served.
TEST_F(MemoryBrokerTest, AnInjectedResizeFailureRefusesTheNthResizeOnly) {
    AEGP_MemHandle handle = New(16);
    void* address = nullptr;
    Memory().AEGP_LockMemHandle(handle, &address);
    std::memset(address, 0x22, 16);
    Memory().AEGP_UnlockMemHandle(handle);
    // Arms refusal of the second resize from here: the resize to 32 is served and the one to 64 is
    // refused.
    m_broker.FailNthResize(2);
    EXPECT_EQ(Memory().AEGP_ResizeMemHandle("test", 32, handle), PF_Err_NONE);
    void* before = nullptr;
    Memory().AEGP_LockMemHandle(handle, &before);
    Memory().AEGP_UnlockMemHandle(handle);
    EXPECT_EQ(Memory().AEGP_ResizeMemHandle("test", 64, handle), PF_Err_OUT_OF_MEMORY);
    void* after = nullptr;
    Memory().AEGP_LockMemHandle(handle, &after);
    EXPECT_EQ(after, before) << "the refused block did not move";
    // The size stays 32 from the served resize, and the 0x22 written before both resizes survives
    // at byte 15.
    EXPECT_EQ(m_broker.Outstanding()[0].size, 32u);
    EXPECT_EQ(Bytes(handle)[15], 0x22);
    Memory().AEGP_UnlockMemHandle(handle);
    // After the one refusal, the next resize is served again.
    EXPECT_EQ(Memory().AEGP_ResizeMemHandle("test", 64, handle), PF_Err_NONE);
    Memory().AEGP_FreeMemHandle(handle);
    EXPECT_TRUE(m_broker.Violations().empty());
}

TEST_F(MemoryBrokerTest, LocksAreCountedAndLockedBlocksDoNotMove) {
    AEGP_MemHandle handle = New(16);
    void* address = nullptr;
    Memory().AEGP_LockMemHandle(handle, &address);
    Memory().AEGP_LockMemHandle(handle, &address);
    EXPECT_EQ(m_broker.LockCount(handle), 2);
    // The resize is refused while the lock count is 2.
    EXPECT_NE(Memory().AEGP_ResizeMemHandle("test", 64, handle), PF_Err_NONE);
    Memory().AEGP_UnlockMemHandle(handle);
    Memory().AEGP_UnlockMemHandle(handle);
    std::memset(address, 0x11, 16);
    ASSERT_EQ(Memory().AEGP_ResizeMemHandle("test", 64, handle), PF_Err_NONE);
    // After growing to 64, the old 16 bytes keep 0x11, and byte 16 onward reads the fresh fill
    // 0xCD.
    EXPECT_EQ(Bytes(handle)[15], 0x11);
    EXPECT_EQ(Bytes(handle)[16], 0xCD);
    EXPECT_NE(Memory().AEGP_UnlockMemHandle(handle), PF_Err_NONE) << "unlock of an unlocked handle";
    ASSERT_EQ(Memory().AEGP_FreeMemHandle(handle), PF_Err_NONE);
    EXPECT_NE(Memory().AEGP_FreeMemHandle(handle), PF_Err_NONE) << "double free";
    // Three violations are expected, as many as the refused calls in this test.
    EXPECT_EQ(m_broker.Violations().size(), 3u);
}

TEST_F(MemoryBrokerTest, PFHandlesHaveSizesAndLockCounts) {
    PF_Handle handle = Handles().host_new_handle(24);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Handles().host_get_handle_size(handle), 24u);
    void* address = Handles().host_lock_handle(handle);
    // A PF_Handle dereferences to its block, so the address a lock returns equals *handle.
    EXPECT_EQ(address, *handle);
    EXPECT_EQ(m_broker.LockCount(handle), 1);
    Handles().host_unlock_handle(handle);
    // The handle is passed by address, so the call can write back a new handle.
    ASSERT_EQ(Handles().host_resize_handle(48, &handle), PF_Err_NONE);
    EXPECT_EQ(Handles().host_get_handle_size(handle), 48u);
    Handles().host_dispose_handle(handle);
    // Disposing the PF handle returns its block to the broker, leaving none outstanding.
    EXPECT_EQ(m_broker.OutstandingBlocks(), 0);
    EXPECT_TRUE(m_broker.Violations().empty());
}

}  // namespace
