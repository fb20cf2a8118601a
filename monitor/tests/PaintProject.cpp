#include "PaintProject.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AeHostTest.h"
#include "TavrinSuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OXLDSerializedData.h"

namespace monitortest {

namespace {
// A paint keyframe value: the arbitrary-data header and 16 payload bytes.
constexpr std::size_t kKeyframeValueSize = 64;
}  // namespace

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
    EXPECT_EQ(host.Call(effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
    EXPECT_EQ(host.Call(effect, PF_Cmd_PARAMS_SETUP, call), PF_Err_NONE);
    return effect;
}

aehost::EffectInstance* ApplyOnNewLayer(aehost::AeHost& host, aehost::EffectModule& effect,
                                        aehost::Comp& comp, A_long objectType) {
    aehost::Project& project = host.GetProject();
    aehost::Item* source = objectType == 0 ? &project.AddFootage("plate") : nullptr;
    aehost::Layer& layer = project.AddLayer(comp, source);
    layer.objectType = objectType;
    aehost::EffectInstance* instance = nullptr;
    EXPECT_EQ(aehost::ApplyEffect(host, effect, layer, &instance), PF_Err_NONE);
    return instance;
}

void KeyPaint(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
              A_long paramIndex, uint64_t uid) {
    std::vector<uint8_t> value(kKeyframeValueSize, 0);
    WriteDefaultArbHeader(value, false);
    WriteU64(value, kArbContentUIDOffset, uid);
    WriteI32(value, kArbPayloadSizeOffset, int32_t(kKeyframeValueSize - kArbHeaderSize));
    aehost::ParamStream& stream = instance.params[static_cast<std::size_t>(paramIndex)];
    PF_Handle loaded = nullptr;
    ASSERT_EQ(aehost::ArbUnflatten(host, effect, stream.def, value, &loaded), PF_Err_NONE);
    if (stream.def.u.arb_d.value != nullptr)
        aehost::ArbDispose(host, effect, stream.def, stream.def.u.arb_d.value);
    stream.def.u.arb_d.value = loaded;
}

std::vector<uint8_t> FramePayload(int32_t count) {
    std::vector<uint8_t> bytes(std::size_t(count) * 40 + 32, 0);
    const auto put = [&bytes](std::size_t at, const void* value, std::size_t size) {
        std::memcpy(bytes.data() + at, value, size);
    };
    const int32_t header[] = {64, 48, count};
    put(8, header, sizeof header);
    for (int32_t i = 0; i < count; ++i) {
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

TavrinEntityData* MakeFramePaint(TavrinEntityStore& store, SPBasicSuite* basic, int32_t count) {
    const std::vector<uint8_t> payload = FramePayload(count);
    TavrinEntityData* entity = store.NewItem();
    if (entity == nullptr) return nullptr;
    TavrinRasterEntityDataAllocateStorage(entity, basic, int32_t(payload.size()) - 8);
    std::memcpy(entity->Buffer(), payload.data(), payload.size());
    entity->DeserializeEntity(entity->Buffer());
    entity->keepFile = 0;
    entity->loaded = 1;
    store.Add(entity);
    return entity;
}

TavrinEntityStore* MonitorStore(SPBasicSuite* basic, int kind) {
    TavrinSuiteHandler suite(basic);
    void* stores[4] = {};
    if (!suite.Held() || suite.Suite()->GetFacilitiesPointers(&stores[0], &stores[1], &stores[2], &stores[3]))
        return nullptr;
    return kind >= 1 && kind <= 4 ? static_cast<TavrinEntityStore*>(stores[kind - 1]) : nullptr;
}

std::vector<aehost::Item*> FootageIn(aehost::Project& project, const std::string& folderName) {
    std::vector<aehost::Item*> found;
    for (const auto& item : project.Items()) {
        if (item->type != AEGP_ItemType_FOOTAGE || !item->source) continue;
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
