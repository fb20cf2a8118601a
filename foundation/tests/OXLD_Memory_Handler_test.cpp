/*
 * Checks OXLD_CrossMemHandler and its handle helpers against a headless host whose MemoryBroker
 * records every block, lock and name, and can be told to refuse sizes, locks, resizes or
 * allocations. Each test builds a handler over the host's basic suite, or over none for a
 * heap-only handler. It allocates an OXLD_CrossMem record and checks which of hostHandle or
 * heapPointer is set and that data is usable. It then disposes the record and checks that the
 * broker holds nothing. Injected refusals stay in force until ClearFailures.
 */
#include "foundation/OXLD_Memory_Handler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AeHostTest.h"

namespace {

using aehost::AeHostTest;
using aehost::MemoryBroker;

class CrossMemTest : public AeHostTest {
  protected:
    SPBasicSuite* Basic() { return m_host.Basic(); }
    MemoryBroker& Memory() { return m_host.Memory(); }
    // Counts acquisitions of the memory suite so that a test can show how many were made across a
    // run of operations.
    long MemorySuiteAcquisitions() { return m_host.Suites().CountsOf<AEGP_MemorySuite1>().acquired; }
};

TEST_F(CrossMemTest, HostBlockIsALockedNamedHandleFreedThroughTheHost) {
    OXLD_CrossMemHandler handler(Basic());
    OXLD_CrossMem mem = handler.Allocate(64);
    ASSERT_NE(mem.hostHandle, nullptr);
    EXPECT_EQ(mem.heapPointer, nullptr);
    // The lock count stays at 1 after Lock, so Allocate hands back a block already locked and Lock
    // only returns its address.
    EXPECT_EQ(handler.Lock(mem), mem.data);
    EXPECT_EQ(Memory().LockCount(mem.hostHandle), 1);
    const auto blocks = Memory().Outstanding();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].name, "OXLD_CrossMemHandler");
    // Byte 63 is the last of the 64; finding the broker's fresh fill there shows the handler does
    // not clear host blocks.
    EXPECT_EQ(static_cast<unsigned char*>(mem.data)[63], MemoryBroker::kFreshFill)
        << "host memory is not cleared";
    // Dispose takes the record by reference and nulls data and hostHandle, so a second Dispose
    // sees an empty record.
    handler.Dispose(mem);
    EXPECT_EQ(mem.data, nullptr);
    EXPECT_EQ(mem.hostHandle, nullptr);
    EXPECT_EQ(Memory().OutstandingBlocks(), 0);
}

TEST_F(CrossMemTest, HeapFallbackDecidesWhatARefusalGives) {
    struct Case {
        const char* what;
        bool hostAccess;
        bool heapFallback;
        bool hostRefuses;
        bool expectHost;
        bool expectThrow;
    };
    const Case cases[] = {
        {"host gives", true, true, false, true, false},
        {"host refuses, heap allowed", true, true, true, false, false},
        {"host refuses, no heap", true, false, true, false, true},
        {"no host access", false, true, false, false, false},
        {"no host access, no heap", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        // A null basic suite gives a handler with no host access, so only the heap setting decides
        // between a heap block and a throw.
        OXLD_CrossMemHandler handler = OXLD_CrossMemHandler(c.hostAccess ? Basic() : nullptr);
        handler.SetHeapFallbackAllowed(c.heapFallback);
        // A limit of 1 refuses every host request. The "host gives" case passes 0 and expects a
        // host block, so 0 refuses nothing.
        Memory().FailSizesAtOrAbove(c.hostRefuses ? 1 : 0);
        // A throw is expected only where the host gives nothing and the heap is not allowed.
        if (c.expectThrow) {
            EXPECT_THROW(handler.Allocate(100), OX_EXCEPTION) << c.what;
            continue;
        }
        OXLD_CrossMem mem = handler.Allocate(100);
        EXPECT_EQ(mem.hostHandle != nullptr, c.expectHost) << c.what;
        // Exactly one of the two pointers is set, never both.
        EXPECT_EQ(mem.heapPointer != nullptr, !c.expectHost) << c.what;
        EXPECT_NE(mem.data, nullptr) << c.what;
        handler.Dispose(mem);
    }
    Memory().ClearFailures();
    EXPECT_EQ(Memory().OutstandingBlocks(), 0);
}

// A host handle that cannot be locked is of no use: it goes back to the host at once, and the heap
// serves where it may.
TEST_F(CrossMemTest, AHandleThatCannotBeLockedIsGivenBack) {
    for (const bool heapFallback : {true, false}) {
        OXLD_CrossMemHandler handler(Basic());
        handler.SetHeapFallbackAllowed(heapFallback);
        // The first lock is the one Allocate makes on its fresh handle.
        Memory().FailNthLock(1);
        if (!heapFallback) {
            EXPECT_THROW(handler.Allocate(48), OX_EXCEPTION);
        } else {
            OXLD_CrossMem mem = handler.Allocate(48);
            EXPECT_EQ(mem.hostHandle, nullptr);
            EXPECT_NE(mem.heapPointer, nullptr);
            handler.Dispose(mem);
        }
        // No block remains in either branch, so the handle that could not be locked went back to
        // the host even when Allocate threw.
        EXPECT_EQ(Memory().OutstandingBlocks(), 0) << "heap fallback " << heapFallback;
    }
    Memory().ClearFailures();
}

TEST_F(CrossMemTest, ReallocateKeepsTheKindAndTheContents) {
    for (bool hostAccess : {true, false}) {
        OXLD_CrossMemHandler handler(hostAccess ? Basic() : nullptr);
        OXLD_CrossMem mem = handler.Allocate(16);
        // The 0x5A pattern fills all 16 bytes and is checked again after the block grows to 4096.
        std::memset(mem.data, 0x5A, 16);
        // The returned record replaces the old one; the old fields are not used again.
        mem = handler.Reallocate(mem, 4096);
        EXPECT_EQ(mem.hostHandle != nullptr, hostAccess);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(static_cast<unsigned char*>(mem.data)[i], 0x5A) << i;
        if (hostAccess) {
            EXPECT_EQ(Memory().LockCount(mem.hostHandle), 1) << "resized host blocks stay locked";
        }
        handler.Dispose(mem);
    }
}

TEST_F(CrossMemTest, EmptyRecordsAreLeftAloneAndReallocateToHeap) {
    OXLD_CrossMemHandler handler(Basic());
    OXLD_CrossMem empty{};
    EXPECT_EQ(handler.Lock(empty), nullptr);
    handler.Dispose(empty);
    // An empty record has no kind to keep, so growing it gives a heap block even though this
    // handler has host access.
    OXLD_CrossMem grown = handler.Reallocate(empty, 32);
    EXPECT_EQ(grown.hostHandle, nullptr);
    EXPECT_NE(grown.heapPointer, nullptr);
    handler.Dispose(grown);
}

// A failed resize throws and keeps the old block for its holders: locked again at its address with its
// bytes, or, when the host will not lock it again, unusable (no address, no further resize) until it is
// freed, which never unlocks it twice.
TEST_F(CrossMemTest, FailedHostResizeThrowsAndKeepsTheOldBlock) {
    struct Case {
        const char* name;
        bool refuseResize, refuseLock, usable;
    };
    // Only the case where the resize alone is refused leaves the block locked and readable. A
    // refused lock after the resize leaves it unlocked either way.
    for (const Case& c :
         {Case{"resize refused", true, false, true}, Case{"resize and lock refused", true, true, false},
          Case{"lock after the resize refused", false, true, false}}) {
        OXLD_CrossMemHandler handler(Basic());
        OXLD_CrossMem mem = handler.Allocate(8);
        std::memset(mem.data, 0x5A, 8);
        if (c.refuseResize) Memory().FailNthResize(1);
        if (c.refuseLock) Memory().FailNthLock(1);
        EXPECT_THROW(handler.Reallocate(mem, 2000), OX_EXCEPTION) << c.name;
        // Cleared before the checks so that the Lock and Dispose below are not refused as well.
        Memory().ClearFailures();
        EXPECT_EQ(Memory().OutstandingBlocks(), 1) << c.name;
        EXPECT_EQ(Memory().LockCount(mem.hostHandle), c.usable ? 1 : 0) << c.name;
        EXPECT_EQ(handler.Lock(mem), c.usable ? mem.data : nullptr) << c.name;
        if (c.usable) {
            EXPECT_EQ(static_cast<unsigned char*>(mem.data)[7], 0x5A) << c.name;
        } else {
            // A block left unlocked refuses a further resize rather than resizing without an
            // address.
            EXPECT_THROW(handler.Reallocate(mem, 16), OX_EXCEPTION) << c.name;
        }
        handler.Dispose(mem);
        EXPECT_EQ(Memory().OutstandingBlocks(), 0) << c.name;
        // Each rule break the broker logged, such as a second unlock, becomes its own failure
        // tagged with the case.
        for (const std::string& v : Memory().Violations()) ADD_FAILURE() << c.name << ": " << v;
    }
}

TEST_F(CrossMemTest, HandlerWithoutHostAccessNeverDropsAHostBlock) {
    OXLD_CrossMemHandler host(Basic());
    OXLD_CrossMem mem = host.Allocate(8);
    OXLD_CrossMemHandler heapOnly;
    EXPECT_THROW(heapOnly.Reallocate(mem, 16), OX_EXCEPTION);
    // Both calls throw and leave the record untouched, so the handler that made the block can
    // still free it.
    EXPECT_THROW(heapOnly.Dispose(mem), OX_EXCEPTION);
    EXPECT_NE(mem.data, nullptr);
    host.Dispose(mem);
}

TEST_F(CrossMemTest, BatchKeepsOneAcquisitionAcrossOperations) {
    OXLD_CrossMemHandler handler(Basic());
    const long before = MemorySuiteAcquisitions();
    handler.StartBatchHost();
    OXLD_CrossMem blocks[5];
    for (OXLD_CrossMem& mem : blocks) mem = handler.Allocate(10);
    for (OXLD_CrossMem& mem : blocks) handler.Dispose(mem);
    // All five blocks are already disposed, yet the suite is still held until EndBatchHost.
    EXPECT_EQ(m_host.Suites().Outstanding(), 1) << "the memory suite stays acquired during the batch";
    handler.EndBatchHost();
    // Ten operations, five allocations and five disposals, cost one acquisition in all.
    EXPECT_EQ(MemorySuiteAcquisitions() - before, 1);
    EXPECT_EQ(m_host.Suites().Outstanding(), 0);
}

TEST_F(CrossMemTest, MissingMemorySuiteThrows516AndHoldsNothing) {
    m_host.Suites().Withdraw<AEGP_MemorySuite1>();
    OXLD_CrossMemHandler handler(Basic());
    try {
        handler.Allocate(10);
        ADD_FAILURE() << "no exception";
    } catch (int err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_FALSE(handler.HasHostAccess());
}

TEST_F(CrossMemTest, ScopedMemFreesWithItsScopeAndOnReplacement) {
    {
        OXLD_ScopedMem scoped(128, Basic());
        ASSERT_NE(scoped.GetMem(), nullptr);
        // A scoped block of 128 takes a new block of 256, and only one block is outstanding, so
        // the first was freed on replacement.
        scoped.Allocate(256);  // the first block must not be lost
        EXPECT_EQ(Memory().OutstandingBlocks(), 1);
    }
    EXPECT_EQ(Memory().OutstandingBlocks(), 0);
}

TEST_F(CrossMemTest, HandleHelpersReportWhatTheHostGave) {
    OX_MemoryAccessInfo info{Basic()};
    PF_Handle handle = nullptr;
    ASSERT_TRUE(OXLD_AllocateHandle(info, 40, &handle));
    EXPECT_EQ(OXLD_GetHandleSize(info, handle), 40u);
    // A fresh handle is unlocked; only OXLD_LockHandle raises the count, and it returns the
    // handle's current address.
    EXPECT_EQ(Memory().LockCount(handle), 0) << "new handles are not locked";
    void* address = OXLD_LockHandle(info, handle);
    EXPECT_EQ(address, *handle);
    EXPECT_EQ(Memory().LockCount(handle), 1);
    EXPECT_TRUE(OXLD_UnlockHandle(info, handle));
    EXPECT_TRUE(OXLD_DisposeHandle(info, &handle));
    EXPECT_EQ(handle, nullptr);

    // A refused handle is reported as a failure, not as success with a null handle.
    Memory().FailNthAllocation(1);
    // Preloaded with a non-null value, so the test proves the failed call writes null rather than
    // leaving the old value.
    PF_Handle refused = reinterpret_cast<PF_Handle>(&info);
    EXPECT_FALSE(OXLD_AllocateHandle(info, 40, &refused));
    EXPECT_EQ(refused, nullptr);

    // The acquisition count taken before the call lets the test show that a null handle returns 0
    // without touching the handle suite.
    const long acquisitions = m_host.Suites().CountsOf<PF_HandleSuite2>().acquired;
    EXPECT_EQ(OXLD_GetHandleSize(info, nullptr), 0u);
    EXPECT_EQ(m_host.Suites().CountsOf<PF_HandleSuite2>().acquired, acquisitions)
        << "a null handle needs no host";
}

// Blocks travel between plug-ins: one module allocates, another resizes and frees.
TEST_F(CrossMemTest, BlockMadeInOneModuleIsFreedByAnother) {
    using Allocate = PF_Err (*)(SPBasicSuite*, std::size_t, unsigned char, OXLD_CrossMem*);
    using Reallocate = PF_Err (*)(SPBasicSuite*, std::size_t, OXLD_CrossMem*);
    using Dispose = PF_Err (*)(SPBasicSuite*, OXLD_CrossMem*);
    auto& moduleA = m_host.LoadModule(aehost::TestModulePath("aehost_crossmem_module_A"));
    auto& moduleB = m_host.LoadModule(aehost::TestModulePath("aehost_crossmem_module_B"));
    // Different addresses for the same symbol prove two loaded copies, so the record really
    // crosses from one module's code to the other's.
    ASSERT_NE(moduleA.Symbol("CrossMemAllocate"), moduleB.Symbol("CrossMemAllocate"))
        << "two separate modules";

    OXLD_CrossMem mem{};
    // Module A fills the 1000 bytes with 0x42, and byte 999 is checked after module B grows the
    // block to 3000.
    ASSERT_EQ(moduleA.Function<Allocate>("CrossMemAllocate")(Basic(), 1000, 0x42, &mem), PF_Err_NONE);
    ASSERT_NE(mem.hostHandle, nullptr);
    ASSERT_EQ(moduleB.Function<Reallocate>("CrossMemReallocate")(Basic(), 3000, &mem), PF_Err_NONE);
    EXPECT_EQ(static_cast<unsigned char*>(mem.data)[999], 0x42);
    // Exactly 3000 bytes remain, so the 1000-byte block was not left behind by the resize.
    EXPECT_EQ(Memory().OutstandingBytes(), 3000u);
    ASSERT_EQ(moduleB.Function<Dispose>("CrossMemDispose")(Basic(), &mem), PF_Err_NONE);
    EXPECT_EQ(Memory().OutstandingBlocks(), 0);
    EXPECT_EQ(m_host.Suites().Outstanding(), 0);

    Memory().FailNthAllocation(1);
    // The clear drops the allocation refusal set just before, leaving only the size limit that
    // refuses every host request.
    Memory().ClearFailures();
    Memory().FailSizesAtOrAbove(1);
    EXPECT_EQ(moduleA.Function<Allocate>("CrossMemAllocate")(Basic(), 10, 0, &mem), PF_Err_NONE)
        << "falls back to the heap";
    EXPECT_EQ(mem.hostHandle, nullptr);
    // Module B frees a heap block that module A made, with no host handle involved.
    EXPECT_EQ(moduleB.Function<Dispose>("CrossMemDispose")(Basic(), &mem), PF_Err_NONE);
}

}  // namespace
