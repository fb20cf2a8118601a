// Text forms of parameter descriptions, for the debug log and the golden table test.
#pragma once

#include <cstdint>
#include <string>

#include "ParamDescription.h"

namespace tavrin {

/// One line: position, type, ID, name, the values of the type, UI size and flags, e.g.
/// `18 FLOAT_SLIDER id=5 name="Size" valid=1..1000 ... ui=0x0 ui_flags=STD_CONTROL_ONLY flags=-`.
/// `position` is the index after the input layer. Thread-safe.
std::string FormatParamDescription(int32_t position, const ParamDescription& description);

/// Host-style names: "FLOAT_SLIDER"; flag sets joined by '+' in declaration order, "-" for none.
const char* ParamTypeName(ParamType type);
std::string UiFlagNames(UiFlag flags);
std::string ParamFlagNames(ParamFlag flags);

}  // namespace tavrin
