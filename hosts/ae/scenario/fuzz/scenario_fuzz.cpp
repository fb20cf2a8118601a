// Fuzz target of the scenario reader: any text is read into a scenario or refused with a ScenarioError
// naming the field; no other exception, crash or hang. Paths in the text are only joined, never opened.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const aehost::Scenario scenario = aehost::ParseScenario({reinterpret_cast<const char*>(data), size},
                                                                "/nonexistent-scenario-folder");
        if (scenario.composition.width <= 0 || scenario.composition.height <= 0) std::abort();
    } catch (const aehost::ScenarioError& error) {
        if (std::string_view(error.what()).empty()) std::abort();
    }
    return 0;
}
