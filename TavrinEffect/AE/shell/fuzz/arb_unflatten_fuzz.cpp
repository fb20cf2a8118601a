// Fuzz target of the saved arbitrary-data values through the effect's own state and keyframe handlers:
// every input is unflattened as the host does on loading a project, with the smallest stand-in of the
// host's handle callbacks. A value the handler takes must flatten back to the bytes it came from,
// compare equal to itself and to its copy, and give every handle and payload back when disposed; a
// refused value must make nothing.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "foundation/OXLDSerializedData.h"
#include "shell/TavrinArbHandlers.h"

namespace {

// A handle of the stand-in: its bytes and how often it is locked.
struct StandInHandle {
    std::vector<uint8_t> bytes;
    int locks = 0;
};

int g_liveHandles = 0;

StandInHandle* Of(PF_Handle handle) {
    return static_cast<StandInHandle*>(static_cast<void*>(handle));
}

PF_Handle NewHandle(A_HandleSize size) {
    ++g_liveHandles;
    return reinterpret_cast<PF_Handle>(new StandInHandle{std::vector<uint8_t>(size), 0});
}

void* LockHandle(PF_Handle handle) {
    ++Of(handle)->locks;
    return Of(handle)->bytes.data();
}

void UnlockHandle(PF_Handle handle) {
    if (--Of(handle)->locks < 0) std::abort();
}

void DisposeHandle(PF_Handle handle) {
    if (Of(handle)->locks != 0) std::abort();  // disposed while a lock is still held
    --g_liveHandles;
    delete Of(handle);
}

A_HandleSize HandleSize(PF_Handle handle) {
    return Of(handle)->bytes.size();
}

PF_InData& StandInHost() {
    static PF_UtilCallbacks utils{{NewHandle, LockHandle, UnlockHandle, DisposeHandle, HandleSize, nullptr}};
    static PF_InData in_data{};
    in_data.utils = &utils;
    return in_data;
}

PF_Err Call(OXLD_AE_Arb_Handler& handler, PF_ArbParamsExtra& extra) {
    return handler.ProcessCall(&StandInHost(), nullptr, nullptr, nullptr, &extra);
}

std::vector<uint8_t> Flatten(OXLD_AE_Arb_Handler& handler, PF_Handle value) {
    A_u_long size = 0;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
    extra.u.flat_size_func_params = {&handler, value, &size};
    if (Call(handler, extra) != PF_Err_NONE) std::abort();
    std::vector<uint8_t> flat(size);
    extra = {};
    extra.which_function = PF_Arbitrary_FLATTEN_FUNC;
    extra.u.flatten_func_params = {&handler, value, size, flat.data()};
    if (Call(handler, extra) != PF_Err_NONE) std::abort();
    return flat;
}

// A value loaded with its payload shared flattens to its header (inline, no pointer) and its payload.
void CheckFlattensBack(OXLD_AE_Arb_Handler& handler, PF_Handle value, std::span<const uint8_t> saved) {
    const std::vector<uint8_t> flat = Flatten(handler, value);
    const OXLDSerializedHeader read = ReadArbHeader(saved);
    if (!read.shareOnLoad) {
        if (!std::equal(flat.begin(), flat.end(), saved.begin(), saved.end())) std::abort();
        return;
    }
    const size_t payload = size_t(read.payloadSize);
    if (flat.size() != kArbMinValueSize + payload) std::abort();
    std::vector<uint8_t> header(saved.begin(), saved.begin() + kArbSharedPayloadOffset);
    header[kArbIsInlineOffset] = 1;  // any non-zero byte read as inline is written back as 1
    if (std::memcmp(flat.data(), header.data(), header.size()) != 0) std::abort();
    for (size_t i = kArbSharedPayloadOffset; i < kArbHeaderSize; ++i)
        if (flat[i] != 0) std::abort();
    if (std::memcmp(flat.data() + kArbHeaderSize, saved.data() + kArbHeaderSize, payload) != 0) std::abort();
}

void CheckEqual(OXLD_AE_Arb_Handler& handler, PF_Handle a, PF_Handle b) {
    A_long result = -1;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_COMPARE_FUNC;
    extra.u.compare_func_params = {&handler, a, b, &result};
    if (Call(handler, extra) != PF_Err_NONE || result != 0) std::abort();
}

void Dispose(OXLD_AE_Arb_Handler& handler, PF_Handle value) {
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_DISPOSE_FUNC;
    extra.u.dispose_func_params = {&handler, value};
    if (Call(handler, extra) != PF_Err_NONE) std::abort();
}

void CheckCopyAndDispose(OXLD_AE_Arb_Handler& handler, PF_Handle value) {
    PF_Handle copy = nullptr;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_COPY_FUNC;
    extra.u.copy_func_params = {&handler, value, &copy};
    if (Call(handler, extra) != PF_Err_NONE || copy == nullptr) std::abort();
    CheckEqual(handler, copy, value);
    Dispose(handler, copy);
    Dispose(handler, value);
}

void Unflatten(OXLD_AE_Arb_Handler& handler, std::span<const uint8_t> saved) {
    PF_Handle value = nullptr;
    PF_ArbParamsExtra extra{};
    extra.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
    extra.u.unflatten_func_params = {&handler, A_u_long(saved.size()), saved.data(), &value};
    const PF_Err err = Call(handler, extra);
    if (err != PF_Err_NONE) {
        if (err != PF_Err_INTERNAL_STRUCT_DAMAGED || value != nullptr) std::abort();
    } else if (value != nullptr) {
        CheckFlattensBack(handler, value, saved);
        CheckEqual(handler, value, value);
        CheckCopyAndDispose(handler, value);
    } else if (!saved.empty()) {
        std::abort();  // taken, but nothing made
    }
    if (g_liveHandles != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TavrinStateArbHandler state;
    static TavrinPaintKeyframeArbHandler keyframe;
    Unflatten(state, {data, size});
    Unflatten(keyframe, {data, size});
    return 0;
}
