#include "glimmet/TavrinMeshAccessData.h"

#include <cstring>
#include <new>

#include "foundation/OX_Exception.h"

using tavrin::TavrinGlimmetSampleData;

TavrinGlimmetSampleData* TavrinSampleDispenserHolder::NewSample(const TavrinGlimmetSampleData* model) {
    void* place = dispenser.GetMem(int32_t(sizeof(TavrinGlimmetSampleData)));
    if (place == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    auto* sample = new (place) TavrinGlimmetSampleData();
    if (model != nullptr) std::memcpy(sample, model, sizeof *sample);
    ++sampleCount;
    return sample;
}

void AppendOutputSample(TavrinMeshAccessData& access, const TavrinGlimmetSampleData* sample) {
    access.outputSamples.Append(sample);
}
