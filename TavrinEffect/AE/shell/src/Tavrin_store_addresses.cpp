// The stores live in the monitor for the whole host session; the effect only borrows their addresses.
#include "shell/Tavrin_store_addresses.h"

#include <algorithm>
#include <iterator>

#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"

namespace {

// The suite hands every store out as its base; each slot holds the store of its own kind.
template <class Store>
Store* StoreOf(void* address) {
    return static_cast<Store*>(static_cast<TavrinEntityStore*>(address));
}

}  // namespace

void FetchStoreAddresses(const PF_InData* in_data, my_global_data& data) {
    void* stores[4] = {};
    WithTavrinSuite(in_data->pica_basicP, [&](const AEGP_TavrinSuite1& suite) {
        if (suite.GetFacilitiesPointers(&stores[0], &stores[1], &stores[2], &stores[3]) != PF_Err_NONE) {
            std::fill(std::begin(stores), std::end(stores), nullptr);
        }
    });
    data.frameStore = StoreOf<TavrinFrameStore>(stores[0]);
    data.fillStore = StoreOf<TavrinFillStore>(stores[1]);
    data.glimmetStore = StoreOf<TavrinGlimmetStore>(stores[2]);
    data.brushStore = StoreOf<TavrinBrushStore>(stores[3]);
}

bool StoresMissing(const my_global_data& data) {
    return data.frameStore == nullptr || data.fillStore == nullptr || data.glimmetStore == nullptr ||
           data.brushStore == nullptr;
}
