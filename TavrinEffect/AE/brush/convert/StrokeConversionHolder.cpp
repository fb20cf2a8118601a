#include "StrokeConversionHolder.h"

#include "StrokeConversion.h"

namespace tavrin {

void StrokeConversionDataDeleter::operator()(StrokeConversionData* data) const {
    delete data;
}

StrokeConversionDataPtr MakeStrokeConversionData(std::shared_mutex& lock) {
    return StrokeConversionDataPtr(new StrokeConversionData(lock));
}

std::shared_mutex& StrokeConversionLock(StrokeConversionData& data) {
    return data.lock;
}

}  // namespace tavrin
