#include "Tavrin_UIStrokeData.h"

#include <algorithm>
#include <utility>

namespace tavrin {

void Tavrin_UIStrokeData::MouseDown(const StrokeSnapshot& snapshot) {
    if (snapshot.alpha == 0 || snapshot.opacity == 0) return;
    const double pressTime = m_host.Now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pointerDown = true;
        m_pressTime = pressTime;
    }
    m_snapshot = snapshot;
    // A stroke kept unstored is stored (tried again) before a new one opens.
    if (Unstored()) End();
    if (Unstored()) return;
    if (!Open()) BrushStrokeStart();
    m_handler.RasterizeNow();
    Convert();
}

void Tavrin_UIStrokeData::BrushStrokeStart() {
    m_record = std::make_unique<TavrinStrokeRenderData>();
    TavrinStrokeRenderData& r = *m_record;
    r.size = m_snapshot.size;
    r.hardness = m_snapshot.hardness;
    std::copy(std::begin(m_snapshot.color), std::end(m_snapshot.color), r.color);
    const StrokeTime now = m_host.CurrentTime();
    r.startTimeValue = now.value;
    r.startTimeScale = now.scale;
    m_handler.BeginStroke(m_record.get());
    m_host.StoreStrokeValues();
    m_strokeIdentity = m_host.MarkStrokeUndoStep();
    m_host.UndoDetection(true);
    m_host.StrokeInProgress(true);
}

void Tavrin_UIStrokeData::MouseUp() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pointerDown = false;
        // A release the sampler has not seen (a machine too busy to run it during the press) counts from
        // the host's release event, not from the sampler's last release before the press.
        const double seen = m_host.LastButtonUpTime();
        lastReleaseTime = seen >= m_pressTime ? seen : m_host.Now();
    }
    if (Open() && HandlerFlag(&StrokeRasterizationHandler::RasterDirty)) Convert();
    if (EndLogic()) End();
}

void Tavrin_UIStrokeData::Convert() {
    // A kept stroke is closed: only End stores it again.
    if (!Open() || Unstored() || m_host.InsideRender()) return;
    if (!HandlerFlag(&StrokeRasterizationHandler::RasterChangedSinceFinal)) return;
    // The record's open flag is read under the handler's mutex: only a closed stroke converts for good.
    const bool final = !m_handler.StrokeOpen();
    m_host.ConvertStroke(m_handler, *m_record, final);
}

bool Tavrin_UIStrokeData::EndLogic() {
    // A stroke that could not be stored waits for the user: trying again at every idle call and draw
    // would tell the user at each of them.
    if (!Open() || Unstored()) return false;
    if (HandlerFlag(&StrokeRasterizationHandler::IntakeFailed)) return true;
    if (HandlerFlag(&StrokeRasterizationHandler::EraserChanged)) {
        m_restartAfterEnd = true;
        return true;
    }
    if (!PointerDown()) {
        const double merge = m_host.MergeTimeSeconds();
        if (merge <= 0 || m_host.Now() - LastReleaseTime() > merge || !m_host.PointerInsideWindow())
            return true;
    }
    const StrokeTime started{m_record->startTimeValue, m_record->startTimeScale};
    if (!(started == m_host.CurrentTime())) return true;
    const StrokeRasterizeBrushParams now = m_host.ReadBrushParams();
    std::lock_guard<std::mutex> lock(m_handler.Mutex());
    return now != m_handler.Params();
}

// The rasterization thread writes the handler's flags under its mutex.
bool Tavrin_UIStrokeData::HandlerFlag(bool (StrokeRasterizationHandler::*flag)() const) {
    std::lock_guard<std::mutex> lock(m_handler.Mutex());
    return (m_handler.*flag)();
}

void Tavrin_UIStrokeData::End() {
    if (!Open() || m_host.InsideRender()) return;
    m_host.UndoDetection(false);
    m_host.StrokeInProgress(false);
    StrokeIntakeFailure failure = StrokeIntakeFailure::kNone;
    {
        std::lock_guard<std::mutex> lock(m_handler.Mutex());
        failure = m_handler.IntakeFailure();
    }
    // Stamps what is still held back and clears the record's open flag under the handler's mutex.
    m_handler.EndStroke();
    // Nothing stamped: no conversion, so no paint entity and no keyframe for an empty stroke.
    if (Unstored() || HandlerFlag(&StrokeRasterizationHandler::RasterChangedSinceFinal)) {
        if (const int err = m_host.ConvertStroke(m_handler, *m_record, true)) {
            // The record, the raster and the stroke memory are kept for another try.
            m_reportedError = err;
            return;
        }
    }
    m_record.reset();
    m_handler.ClearAfterStroke();
    if (failure != StrokeIntakeFailure::kNone) m_host.StrokeCutShort(failure);
    if (m_restartAfterEnd) {
        m_restartAfterEnd = false;
        BrushStrokeStart();
    }
}

int Tavrin_UIStrokeData::TakeStoreError() {
    return std::exchange(m_reportedError, 0);
}

void Tavrin_UIStrokeData::Drop() {
    m_handler.BeginStroke(nullptr);
    m_record.reset();
    m_strokeIdentity = 0;
    m_restartAfterEnd = false;
    m_host.StrokeInProgress(false);
}

bool Tavrin_UIStrokeData::DropIfUndone() {
    // A stroke whose identity the host refused to take has none to watch: its undo cannot be told, and
    // dropping it would lose paint the user was shown.
    if (!Open() || m_strokeIdentity == 0) return false;
    if (m_host.CurrentStrokeIdentity() == m_strokeIdentity) return false;
    Drop();
    return true;
}

bool Tavrin_UIStrokeData::Idle() {
    if (!Open()) {
        m_host.StrokeInProgress(false);
        return false;
    }
    if (DropIfUndone()) return true;
    if (EndLogic()) End();
    return false;
}

bool Tavrin_UIStrokeData::PointerDown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pointerDown;
}

double Tavrin_UIStrokeData::LastReleaseTime() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return lastReleaseTime;
}

}  // namespace tavrin
