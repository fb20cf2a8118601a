// The system's key, button and modifier state on macOS, for the event-data layer.
#pragma once

#include "macos/Pointer.h"
#include "ui/UIeventData.h"

/// Reads the pointer's buttons and modifier flags from a pointer source (the system's by default) and
/// keys from the system key map. Thread-safe as its source is.
class MacPlatformInput final : public UIPlatformInput {
  public:
    explicit MacPlatformInput(const macos::PointerSource& source = macos::SystemPointer())
        : m_source(source) {}

    A_long ModifierWord() const override;
    int ButtonMask() const override;
    bool IsKeyPressed(int keyCode) const override;
    bool IsSpaceBarDown() const override;

  private:
    const macos::PointerSource& m_source;
};
