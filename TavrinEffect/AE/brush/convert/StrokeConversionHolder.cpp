#include "StrokeConversionHolder.h"

#include <cstdlib>

#include "StrokeConversion.h"
#include "StrokeHandlerSource.h"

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

StrokeSampleGrid& StrokeGridOf(StrokeConversionData& data) {
    return data.strokeGrid;
}

StrokeRecordState ReadStrokeRecord(StrokeRasterizationHandler& handler,
                                   const TavrinStrokeRenderData& record) {
    std::lock_guard<std::mutex> lock(handler.Mutex());
    return StrokeRecordState{record.open, record.startTimeValue, record.startTimeScale};
}

HandlerConversion ConvertHandlerStroke(StrokeConversionData& data, StrokeRasterizationHandler& handler,
                                       const HandlerConversionArgs& args) {
    StrokeHandlerConversionSource source(handler);
    StrokeConversionRequest request;
    request.geometry = args.geometry;
    request.stroke = args.stroke;
    request.inPassing = args.inPassing;
    request.operation = args.operation;
    request.brushKind = args.brushKind;
    request.rows = args.rows;
    request.random = [] { return std::rand(); };
    const StrokeConversionResult result = StrokeRasterize(data, source, request);
    return HandlerConversion{result.error, result.rect};
}

}  // namespace tavrin
