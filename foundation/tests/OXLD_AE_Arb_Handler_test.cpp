/*
 * Tests the arbitrary-parameter handler through HandleArbitrary, calling it with each selector the
 * host uses: new, dispose, flat size, flatten, unflatten, compare, copy and interpolate. The
 * fixture wraps each selector in a helper that fills PF_ArbParamsExtra with the fixture's handler
 * as refcon and runs it against the host's memory handles. The tests check the 56-byte default
 * value, and a shared form whose payload lives outside the handle yet flattens back inline. They
 * also check that damaged stored bytes are refused, and that failed calls leave no handle and no
 * allocated block.
 */
#include "foundation/OXLD_AE_Arb_Handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AeHostTest.h"
#include "foundation/OXLDSerializedData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These are the compare results the handler writes: 0 for equal content identifiers, 3 otherwise.
constexpr A_long kEqual = 0;
constexpr A_long kNotEqual = 3;

// Drives a handler through the callbacks the host makes, with the host's handles.
class ArbHandlerTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        m_in.utils = m_host.Utils();
        m_in.pica_basicP = m_host.Basic();
    }

    // Builds a zeroed call block for one selector. The fixture's handler goes in as the refcon
    // through new_func_params, whichever selector is asked.
    PF_ArbParamsExtra Extra(PF_FunctionSelector which) {
        PF_ArbParamsExtra extra{};
        extra.which_function = which;
        extra.u.new_func_params.refconPV = &m_handler;
        return extra;
    }
    PF_Err Run(PF_ArbParamsExtra& extra) { return HandleArbitrary(&m_in, &m_out, nullptr, nullptr, &extra); }

    // Asks the handler for a default value. The returned handle is the caller's to Dispose.
    PF_Handle NewValue() {
        PF_Handle h = nullptr;
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_NEW_FUNC);
        extra.u.new_func_params.arbPH = &h;
        EXPECT_EQ(Run(extra), PF_Err_NONE);
        return h;
    }
    void Dispose(PF_Handle h) {
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_DISPOSE_FUNC);
        extra.u.dispose_func_params.arbH = h;
        EXPECT_EQ(Run(extra), PF_Err_NONE);
    }
    // Copies the handle's bytes under a lock, with the size taken from the host, so tests can
    // compare stored bytes by value.
    Bytes Contents(PF_Handle h) {
        const auto& calls = m_host.Utils()->handles;
        auto* data = static_cast<uint8_t*>(calls.host_lock_handle(h));
        Bytes bytes(data, data + calls.host_get_handle_size(h));
        calls.host_unlock_handle(h);
        return bytes;
    }
    // Overwrites the content identifier in place. Only the first kArbMinValueSize bytes are
    // addressed.
    void SetContentUID(PF_Handle h, uint64_t uid) {
        const auto& calls = m_host.Utils()->handles;
        auto* data = static_cast<uint8_t*>(calls.host_lock_handle(h));
        WriteU64({data, kArbMinValueSize}, kArbContentUIDOffset, uid);
        calls.host_unlock_handle(h);
    }
    A_u_long FlatSize(PF_Handle h) {
        A_u_long size = 0;
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_FLAT_SIZE_FUNC);
        extra.u.flat_size_func_params.arbH = h;
        extra.u.flat_size_func_params.flat_data_sizePLu = &size;
        EXPECT_EQ(Run(extra), PF_Err_NONE);
        return size;
    }
    Bytes Flatten(PF_Handle h) {
        // The buffer is pre-filled with 0xEE, so any byte the handler leaves unwritten shows up in
        // the comparison.
        Bytes flat(FlatSize(h), 0xEE);
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_FLATTEN_FUNC);
        extra.u.flatten_func_params.arbH = h;
        extra.u.flatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
        extra.u.flatten_func_params.flat_dataPV = flat.data();
        EXPECT_EQ(Run(extra), PF_Err_NONE);
        return flat;
    }
    PF_Err Unflatten(const Bytes& flat, PF_Handle* out) {
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_UNFLATTEN_FUNC);
        extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
        extra.u.unflatten_func_params.flat_dataPV = flat.data();
        extra.u.unflatten_func_params.arbPH = out;
        return Run(extra);
    }
    A_long Compare(PF_Handle a, PF_Handle b) {
        // -1 marks a result the handler never wrote.
        A_long result = -1;
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_COMPARE_FUNC);
        extra.u.compare_func_params.a_arbH = a;
        extra.u.compare_func_params.b_arbH = b;
        extra.u.compare_func_params.compareP = &result;
        EXPECT_EQ(Run(extra), PF_Err_NONE);
        return result;
    }
    PF_Handle Copy(PF_Handle source) {
        PF_Handle copy = nullptr;
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_COPY_FUNC);
        extra.u.copy_func_params.src_arbH = source;
        extra.u.copy_func_params.dst_arbPH = &copy;
        EXPECT_EQ(Run(extra), PF_Err_NONE);
        return copy;
    }

    OXLD_AE_Arb_Handler m_handler;
    PF_InData m_in{};
    PF_OutData m_out{};
};

// A flat value with a payload: shareOnLoad 1, inline, `payload` bytes from 48, 8 spare bytes.
Bytes SharedFlatValue(const Bytes& payload, uint64_t uid) {
    // The payload follows the header at kArbHeaderSize, so a 12-byte payload gives 56 + 12 = 68
    // bytes in all.
    Bytes flat(kArbMinValueSize + payload.size(), 0);
    WriteDefaultArbHeader(flat, true);
    WriteU64(flat, kArbContentUIDOffset, uid);
    WriteI32(flat, kArbPayloadSizeOffset, static_cast<int32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), flat.begin() + kArbHeaderSize);
    return flat;
}

TEST_F(ArbHandlerTest, DefaultValueIs56BytesAndFlattensToItself) {
    PF_Handle value = NewValue();
    Bytes expected(kArbMinValueSize, 0);
    // Bytes 0 and 4 hold 1 in the default. The kind tag, the inline flag and the shareOnLoad flag
    // are its only other non-zero fields.
    expected[0] = 1;
    expected[4] = 1;
    WriteI32(expected, kArbKindTagOffset, kArbKindTag);
    expected[kArbIsInlineOffset] = 1;
    expected[kArbShareOnLoadOffset] = 1;
    EXPECT_EQ(Contents(value), expected);
    EXPECT_EQ(FlatSize(value), 56u);
    EXPECT_EQ(Flatten(value), expected);
    Dispose(value);
}

// A shared value keeps its payload outside the handle and flattens back to the inline form.
TEST_F(ArbHandlerTest, SharedValueRoundTripsThroughFlatten) {
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes flat = SharedFlatValue(payload, 77);
    PF_Handle value = nullptr;
    // Unflattening a shared value moves the payload out: the handle keeps only the 56 fixed bytes,
    // with the inline flag cleared. The flat size still counts the payload, 56 + 12 = 68.
    ASSERT_EQ(Unflatten(flat, &value), PF_Err_NONE);
    EXPECT_EQ(Contents(value).size(), 56u);
    EXPECT_EQ(Contents(value)[kArbIsInlineOffset], 0);
    EXPECT_EQ(FlatSize(value), 56u + payload.size());
    const Bytes again = Flatten(value);
    // Flattening puts the payload back at offset 48, sets the inline flag again and zeroes the
    // pointer field.
    EXPECT_EQ(Bytes(again.begin() + 48, again.begin() + 48 + payload.size()), payload);
    EXPECT_EQ(again[kArbIsInlineOffset], 1);
    EXPECT_EQ(ReadU64(again, kArbSharedPayloadOffset), 0u) << "no address goes into stored bytes";
    EXPECT_EQ(ReadU64(again, kArbContentUIDOffset), 77u);
    // Copies share the payload; every holder disposes its own, the last frees it (ASan checks).
    PF_Handle copy = Copy(value);
    Dispose(value);
    EXPECT_EQ(Flatten(copy), again);
    Dispose(copy);
}

TEST_F(ArbHandlerTest, PlainValueStaysAPlainCopy) {
    Bytes flat = SharedFlatValue({9, 9, 9}, 5);
    // With shareOnLoad cleared, the stored bytes, payload included, become the handle unchanged.
    flat[kArbShareOnLoadOffset] = 0;
    PF_Handle value = nullptr;
    ASSERT_EQ(Unflatten(flat, &value), PF_Err_NONE);
    EXPECT_EQ(Contents(value), flat);
    Dispose(value);
}

TEST_F(ArbHandlerTest, CompareLooksAtTheContentIdentifierOnly) {
    PF_Handle a = NewValue();
    PF_Handle b = nullptr;
    // Both values carry content identifier 0: the default's, and the one written here.
    ASSERT_EQ(Unflatten(SharedFlatValue({1, 2, 3}, 0), &b), PF_Err_NONE);
    EXPECT_EQ(Compare(a, b), kEqual) << "same identifier, different payloads";
    SetContentUID(a, 1);
    EXPECT_EQ(Compare(a, b), kNotEqual);
    // A null handle cannot be locked, yet compare still succeeds and reports not equal.
    EXPECT_EQ(Compare(a, nullptr), kNotEqual) << "a value that cannot be locked";
    Dispose(a);
    Dispose(b);
}

TEST_F(ArbHandlerTest, InterpolationGivesTheEarlierValue) {
    PF_Handle left = NewValue();
    PF_Handle right = NewValue();
    SetContentUID(left, 11);
    SetContentUID(right, 22);
    // At t 0, 0.5 and 1 alike the result is a copy of the left value, so interpolation never
    // blends.
    for (double amount : {0.0, 0.5, 1.0}) {
        PF_Handle out = nullptr;
        PF_ArbParamsExtra extra = Extra(PF_Arbitrary_INTERP_FUNC);
        extra.u.interp_func_params.left_arbH = left;
        extra.u.interp_func_params.right_arbH = right;
        extra.u.interp_func_params.tF = amount;
        extra.u.interp_func_params.interpPH = &out;
        ASSERT_EQ(Run(extra), PF_Err_NONE);
        EXPECT_EQ(Contents(out), Contents(left)) << amount;
        Dispose(out);
    }
    Dispose(left);
    Dispose(right);
}

// Stored values come from project files: each damaged form is refused and nothing is made.
TEST_F(ArbHandlerTest, DamagedStoredValuesAreRefused) {
    struct Case {
        const char* fault;
        Bytes flat;
    };
    // Each damaged copy starts from a valid shared value with a 2-byte payload, 58 bytes in all,
    // and changes one field.
    Bytes negative = SharedFlatValue({1, 2}, 1);
    WriteI32(negative, kArbPayloadSizeOffset, -8);
    Bytes huge = SharedFlatValue({1, 2}, 1);
    // This is a positive size far beyond the buffer.
    WriteI32(huge, kArbPayloadSizeOffset, 0x7FFFFFF0);
    Bytes pastEnd = SharedFlatValue({1, 2}, 1);
    WriteI32(pastEnd, kArbPayloadSizeOffset, 11);  // 48 + 11 > 58
    Bytes pointer = SharedFlatValue({1, 2}, 1);
    pointer[kArbIsInlineOffset] = 0;
    // Clearing the inline flag leaves the value resting on an address taken from the stored bytes.
    // The shared and plain forms must both refuse it.
    WriteU64(pointer, kArbSharedPayloadOffset, 0xDEADBEEFCAFEull);
    Bytes plainPointer = pointer;
    plainPointer[kArbShareOnLoadOffset] = 0;
    const Case cases[] = {
        {"shorter than a value", Bytes(55, 0)},
        {"negative payload size", negative},
        {"huge payload size", huge},
        {"payload past the end", pastEnd},
        {"payload held by a stored pointer", pointer},
        {"plain copy with a stored pointer", plainPointer},
    };
    for (const Case& c : cases) {
        PF_Handle value = nullptr;
        EXPECT_EQ(Unflatten(c.flat, &value), PF_Err_INTERNAL_STRUCT_DAMAGED) << c.fault;
        EXPECT_EQ(value, nullptr) << c.fault;
    }
    // No refusal leaks: every block allocated while checking has been freed.
    EXPECT_EQ(m_host.Memory().OutstandingBlocks(), 0);
}

TEST_F(ArbHandlerTest, FlattenRefusesAValueWithoutTheKindTag) {
    PF_Handle value = NewValue();
    const auto& calls = m_host.Utils()->handles;
    auto* data = static_cast<uint8_t*>(calls.host_lock_handle(value));
    // Flipping the low bit of the tag's first byte is enough for flatten to refuse the value.
    data[kArbKindTagOffset] ^= 1;
    calls.host_unlock_handle(value);
    Bytes out(56, 0xEE);
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_FLATTEN_FUNC);
    extra.u.flatten_func_params.arbH = value;
    extra.u.flatten_func_params.buf_sizeLu = 56;
    extra.u.flatten_func_params.flat_dataPV = out.data();
    EXPECT_EQ(Run(extra), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(out, Bytes(56, 0xEE)) << "nothing written";
    Dispose(value);
}

TEST_F(ArbHandlerTest, NoMemoryForADefaultIsOutOfMemory) {
    // The first allocation is the default's handle, so NEW fails before any value exists.
    m_host.Memory().FailNthAllocation(1);
    PF_Handle h = nullptr;
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_NEW_FUNC);
    extra.u.new_func_params.arbPH = &h;
    EXPECT_EQ(Run(extra), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(h, nullptr);
    m_host.Memory().ClearFailures();
}

// A copy or interpolation whose source cannot be read fails with no value, and the default it made for
// the result goes back: the host disposes only the values of calls that succeeded.
TEST_F(ArbHandlerTest, AFailedCopyOrInterpolationKeepsNoValue) {
    PF_Handle source = NewValue();
    // These are the blocks held before the failing calls. Each failed call must end with this same
    // count.
    const long before = m_host.Memory().OutstandingBlocks();
    for (PF_FunctionSelector which : {PF_Arbitrary_COPY_FUNC, PF_Arbitrary_INTERP_FUNC}) {
        SCOPED_TRACE(which);
        PF_Handle made = nullptr;
        PF_ArbParamsExtra extra = Extra(which);
        if (which == PF_Arbitrary_COPY_FUNC) {
            extra.u.copy_func_params.src_arbH = source;
            extra.u.copy_func_params.dst_arbPH = &made;
        } else {
            // Both sides are the same source, so the lock that fails is the source's whichever
            // side is read first.
            extra.u.interp_func_params.left_arbH = extra.u.interp_func_params.right_arbH = source;
            extra.u.interp_func_params.interpPH = &made;
        }
        m_host.Memory().FailNthLock(2);  // the first lock is the new default's, the second the source's
        EXPECT_EQ(Run(extra), PF_Err_OUT_OF_MEMORY);
        m_host.Memory().ClearFailures();
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(m_host.Memory().OutstandingBlocks(), before) << "the made default went back";
    }
    Dispose(source);
}

}  // namespace
