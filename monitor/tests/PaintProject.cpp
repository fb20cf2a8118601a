/*
 * Test helpers that set up a paint session on the simulated host. They load the import plug-ins
 * and the effect, apply the effect to new layers, and set or key paint values on an instance's
 * parameters. They also build raw paint payloads and look up the monitor's stores and footage.
 * Keyframe values are built by the effect's own unflatten callback, so their layout follows the
 * effect. KeyPaint and ShowGlimmetPaint swap a stream's current value directly, while KeyPaintAt
 * and DeleteKeyAt go through the host's AEGP suites inside WithParamStream, which takes and
 * releases the effect and stream refs around the callback.
 */
#include "PaintProject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "AeHostTest.h"
#include "TavrinInstanceUIDs.h"
#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OXLDSerializedData.h"
#include "paint/TavrinValueLayout.h"

namespace monitortest {

namespace {
// A paint keyframe value: the arbitrary-data header and 16 payload bytes.
constexpr std::size_t kKeyframeValueSize = 64;
}  // namespace

// Every plug-in is tried even after one fails, and only the first error is kept: results NONE, 5,
// 7 return 5.
PF_Err LoadParsers(aehost::AeHost& host) {
    PF_Err first = PF_Err_NONE;
    for (const char* name : kParserPluginNames) {
        const PF_Err err = host.General().Load(aehost::PluginPath(name));
        if (first == PF_Err_NONE) first = err;
    }
    return first;
}

aehost::EffectModule& LoadDaubrixEffect(aehost::AeHost& host) {
    aehost::EffectModule& effect = host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName));
    aehost::EffectCall call;
    // Global setup runs before parameter setup, both on one empty call. A failure is only
    // recorded, and the module is still returned.
    EXPECT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
    EXPECT_EQ(host.Call(effect, PF_Cmd_PARAMS_SETUP, call), PF_Err_NONE);
    return effect;
}

aehost::EffectInstance* ApplyOnNewLayer(aehost::AeHost& host, aehost::EffectModule& effect,
                                        aehost::Comp& comp, A_long objectType) {
    aehost::Project& project = host.GetProject();
    // Only object type 0 gets a new footage source; any other type makes a layer with no source.
    aehost::Item* source = objectType == 0 ? &project.AddFootage("plate") : nullptr;
    aehost::Layer& layer = project.AddLayer(comp, source);
    layer.objectType = objectType;
    aehost::EffectInstance* instance = nullptr;
    EXPECT_EQ(aehost::ApplyEffect(host, effect, layer, &instance), PF_Err_NONE);
    // This is null when ApplyEffect fails, because EXPECT_EQ records the failure without stopping.
    return instance;
}

namespace {

// A keyframe value naming uid, made by the effect's own unflatten callback; the caller disposes it.
PF_Handle NewKeyValue(aehost::AeHost& host, aehost::EffectModule& effect, const PF_ParamDef& def,
                      uint64_t uid) {
    // Bytes not written below stay zero. The header goes first, then the uid at the content
    // offset, then the payload size, which is the part of the 64 bytes after the header.
    std::vector<uint8_t> value(kKeyframeValueSize, 0);
    WriteDefaultArbHeader(value, false);
    WriteU64(value, kArbContentUIDOffset, uid);
    WriteI32(value, kArbPayloadSizeOffset, int32_t(kKeyframeValueSize - kArbHeaderSize));
    PF_Handle loaded = nullptr;
    EXPECT_EQ(aehost::ArbUnflatten(host, effect, def, value, &loaded), PF_Err_NONE);
    return loaded;
}

using StreamUse = std::function<void(AEGP_SuiteHandler&, AEGP_StreamRefH)>;

// Runs `use` on the instance's stream at paramIndex, taken and given back as a plug-in does.
void WithParamStream(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
                     A_long paramIndex, const StreamUse& use) {
    PF_InData in = host.MakeInData(effect, &instance);
    AEGP_SuiteHandler suites(host.Basic());
    AEGP_EffectRefH effectRef = nullptr;
    // ASSERT_EQ returns from this function on failure, so `use` never runs and nothing needs
    // disposing.
    ASSERT_EQ(suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetNewEffectForEffect(0, in.effect_ref, &effectRef),
              PF_Err_NONE);
    const AEGP_StreamSuite9& streams = suites.Get<AEGP_StreamSuite9>();
    AEGP_StreamRefH stream = nullptr;
    EXPECT_EQ(streams.AEGP_GetNewEffectStreamByIndex(0, effectRef, paramIndex, &stream), PF_Err_NONE);
    // Without a stream, `use` is skipped, but the effect ref taken above is still disposed below.
    if (stream != nullptr) {
        use(suites, stream);
        EXPECT_EQ(streams.AEGP_DisposeStream(stream), PF_Err_NONE);
    }
    // The effect ref is disposed last, after the stream taken from it.
    EXPECT_EQ(suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effectRef), PF_Err_NONE);
}

}  // namespace

namespace {

// Makes the loaded value the stream's current value, disposing the one it replaces.
void SetCurrentValue(aehost::AeHost& host, aehost::EffectModule& effect, aehost::ParamStream& stream,
                     PF_Handle loaded) {
    // On a null value this returns before the stream is touched, so the old value stays in place.
    ASSERT_NE(loaded, nullptr);
    // The replaced value is disposed through the effect's callback, because the stream holds the
    // only reference to it.
    if (stream.def.u.arb_d.value != nullptr)
        aehost::ArbDispose(host, effect, stream.def, stream.def.u.arb_d.value);
    stream.def.u.arb_d.value = loaded;
}

}  // namespace

void KeyPaint(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
              A_long paramIndex, uint64_t uid) {
    aehost::ParamStream& stream = instance.params[static_cast<std::size_t>(paramIndex)];
    SetCurrentValue(host, effect, stream, NewKeyValue(host, effect, stream.def, uid));
}

void ShowGlimmetPaint(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
                      uint64_t uid) {
    aehost::ParamStream& stream = instance.params[static_cast<std::size_t>(kEffectDataStateIndex)];
    // The state value names the same uid twice: as the state's own uid and as its glimmet uid.
    std::vector<uint8_t> value(kStateValueSize, 0);
    WriteDefaultArbHeader(value, false);
    WriteU64(value, kStateUIDOffset, uid);
    WriteU64(value, kStateGlimmetUIDOffset, uid);
    PF_Handle loaded = nullptr;
    EXPECT_EQ(aehost::ArbUnflatten(host, effect, stream.def, value, &loaded), PF_Err_NONE);
    SetCurrentValue(host, effect, stream, loaded);
}

void KeyPaintAt(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
                A_long paramIndex, uint64_t uid, A_long frame) {
    const PF_ParamDef& def = instance.params[static_cast<std::size_t>(paramIndex)].def;
    WithParamStream(
        host, effect, instance, paramIndex, [&](AEGP_SuiteHandler& suites, AEGP_StreamRefH stream) {
            const AEGP_KeyframeSuite4& keys = suites.Get<AEGP_KeyframeSuite4>();
            // The time is frame over 24, so frame 48 is two seconds of layer time.
            const A_Time time{frame, kKeyTimeScale};
            AEGP_KeyframeIndex index = 0;
            // `index` receives the new key's position, which the value is then set at.
            ASSERT_EQ(keys.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_LayerTime, &time, &index), PF_Err_NONE);
            AEGP_StreamValue2 value{};
            value.streamH = stream;
            value.val.arbH = NewKeyValue(host, effect, def, uid);
            ASSERT_NE(value.val.arbH, nullptr);
            // The host keeps a copy: the value made here stays ours to dispose.
            EXPECT_EQ(keys.AEGP_SetKeyframeValue(stream, index, &value), PF_Err_NONE);
            EXPECT_EQ(aehost::ArbDispose(host, effect, def, value.val.arbH), PF_Err_NONE);
        });
}

void DeleteKeyAt(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
                 A_long paramIndex, A_long frame) {
    WithParamStream(
        host, effect, instance, paramIndex, [&](AEGP_SuiteHandler& suites, AEGP_StreamRefH stream) {
            const AEGP_KeyframeSuite4& keys = suites.Get<AEGP_KeyframeSuite4>();
            A_long count = 0;
            ASSERT_EQ(keys.AEGP_GetStreamNumKFs(stream, &count), PF_Err_NONE);
            // The scan is linear and matches value and scale exactly, so a key stored as 96/48 is
            // not found for frame 48. Only the first match is deleted, and the return leaves the
            // lambda.
            for (AEGP_KeyframeIndex index = 0; index < count; ++index) {
                A_Time time{};
                ASSERT_EQ(keys.AEGP_GetKeyframeTime(stream, index, AEGP_LTimeMode_LayerTime, &time),
                          PF_Err_NONE);
                if (time.value == frame && time.scale == kKeyTimeScale) {
                    EXPECT_EQ(keys.AEGP_DeleteKeyframe(stream, index), PF_Err_NONE);
                    return;
                }
            }
            // Reached only when no key matched, including a stream with no keys.
            ADD_FAILURE() << "no keyframe at frame " << frame;
        });
}

// The buffer is 32 bytes plus 40 per sample. The header at offset 8 holds width, height and count,
// and samples start at offset 20. For count 2 the size is 112, and sample 1 sits at offset 60 with
// colour 0.25 and xy (1, 2).
std::vector<uint8_t> FramePayload(int32_t count) {
    std::vector<uint8_t> bytes(std::size_t(count) * 40 + 32, 0);
    const auto put = [&bytes](std::size_t at, const void* value, std::size_t size) {
        std::memcpy(bytes.data() + at, value, size);
    };
    const int32_t header[] = {64, 48, count};
    put(8, header, sizeof header);
    for (int32_t i = 0; i < count; ++i) {
        // Each sample's colour is at +0, weight at +12 and its int16 x, y pair at +16. The rest of
        // the sample stays zero.
        const std::size_t at = 20 + std::size_t(i) * 40;
        const float colour = 0.125f * float(i + 1);
        const float weight = 1.0f;
        const int16_t xy[] = {int16_t(i), int16_t(2 * i)};
        put(at, &colour, 4);
        put(at + 12, &weight, 4);
        put(at + 16, xy, sizeof xy);
    }
    return bytes;
}

std::vector<uint8_t> GlimmetPayload() {
    std::vector<uint8_t> bytes(24, 0);
    bytes[4] = 3;
    return bytes;
}

std::vector<uint8_t> FillPayload(int32_t count) {
    // This uses the same header placement as FramePayload but 48 bytes per sample. For count 1 the
    // size is 80, x is at 36, alpha 0.75 at 48 and weight 1.0 at 64.
    std::vector<uint8_t> bytes(std::size_t(count) * 48 + 32, 0);
    const int32_t header[] = {16, 16, count};
    std::memcpy(bytes.data() + 8, header, sizeof header);
    for (int32_t i = 0; i < count; ++i) {
        const std::size_t at = 20 + std::size_t(i) * 48;
        const int16_t x = int16_t(i);
        const float alpha = 0.75f;
        const float weight = 1.0f;
        std::memcpy(bytes.data() + at + 16, &x, sizeof x);
        std::memcpy(bytes.data() + at + 28, &alpha, sizeof alpha);
        std::memcpy(bytes.data() + at + 44, &weight, sizeof weight);
    }
    return bytes;
}

TavrinEntityData* MakePaint(TavrinEntityStore& store, SPBasicSuite* basic,
                            const std::vector<uint8_t>& payload) {
    TavrinEntityData* entity = store.NewItem();
    // An empty store item means nothing is allocated, copied or listed.
    if (entity == nullptr) return nullptr;
    TavrinRasterEntityDataAllocateStorage(entity, basic, int32_t(payload.size()) - 8);
    std::memcpy(entity->Buffer(), payload.data(), payload.size());
    // The entity parses its own copy of the payload, so the caller's vector is not kept.
    entity->DeserializeEntity(entity->Buffer());
    entity->keepFile = 0;
    entity->loaded = 1;
    // Flags are set before the entity is listed, so the store never holds it half-initialised.
    store.Add(entity);
    return entity;
}

TavrinEntityData* MakeFramePaint(TavrinEntityStore& store, SPBasicSuite* basic, int32_t count) {
    return MakePaint(store, basic, FramePayload(count));
}

TavrinEntityStore* MonitorStore(SPBasicSuite* basic, int kind) {
    TavrinSuiteHandler suite(basic);
    void* stores[4] = {};
    // A suite that is not held, or a nonzero result from filling the four slots, gives null.
    if (!suite.Held() || suite.Suite()->GetFacilitiesPointers(&stores[0], &stores[1], &stores[2], &stores[3]))
        return nullptr;
    // Kind 1 to 4 selects slot kind minus 1, so kind 2 gives stores[1]. Any other kind gives null.
    return kind >= 1 && kind <= 4 ? static_cast<TavrinEntityStore*>(stores[kind - 1]) : nullptr;
}

std::vector<aehost::Item*> FootageIn(aehost::Project& project, const std::string& folderName) {
    std::vector<aehost::Item*> found;
    for (const auto& item : project.Items()) {
        // Items that are not footage, or have no source, are skipped.
        if (item->type != AEGP_ItemType_FOOTAGE || !item->source) continue;
        // Each item's ancestors are walked up to the root. The break adds an item once even when
        // two enclosing folders match, and results keep the order of Items().
        for (const aehost::Item* folder = item->parent; folder != nullptr; folder = folder->parent) {
            if (folder->name == folderName) {
                found.push_back(item.get());
                break;
            }
        }
    }
    return found;
}

}  // namespace monitortest
