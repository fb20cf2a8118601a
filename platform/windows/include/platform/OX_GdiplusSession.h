// GDI+ for the Windows bodies that draw or decode pictures.
#pragma once

#include <memory>

/// Keeps GDI+ started while any holder lives: every GDI+ object of ours holds one, so none outlives GDI+
/// whatever order the effect's setdown releases them in. Null when GDI+ cannot start.
std::shared_ptr<const void> OX_AcquireGdiplus();
