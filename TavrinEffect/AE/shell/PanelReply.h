// The brush palette panel's reply to "dbx_data_callback();": a JSON object of the panel's brush state
// ("Main_…", "BrushTipShape_…", "ShapeDynamics_…", "Scattering_…", "Transfer_…", "ColorDynamics_…").
// Reading it and deciding which parameter gets which number is host-free; the effect's glue writes the
// numbers into the parameters and the brush record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "BrushValues.h"

namespace tavrin {

inline constexpr char kPanelKeyFilename[] = "Main_Filename";
inline constexpr char kPanelKeyHiddenParametric[] = "Hidden_Parametric";
inline constexpr char kPanelKeyTipParametric[] = "BrushTipShape_Parametric";
/// A file name holding this is the panel's built-in round brush: never loaded from disk.
inline constexpr char kPanelDefaultBrushMark[] = "00default";

/// One reply, read as JSON. Values keep the form the panel gave them: a JSON number as its number, a
/// string as its text (quotes, commas and parentheses inside it included).
class PanelReply {
  public:
    /// Reads the reply text; false (and no values) unless it is a JSON object. The panels' stub callbacks
    /// answer "undefined" or nothing, which are no replies.
    bool Read(std::string_view text);

    /// True when the key is there with a value that is not an empty string or null.
    bool Has(std::string_view key) const;
    /// The key's text: a string as it stands, a number in shortest form; empty when absent.
    std::string Text(std::string_view key) const;
    /// The key's number: a JSON number as it is, a string's leading decimal number with its fraction
    /// ("45.9" 45.9, "-3" -3, "12px" 12); 0 for letters, an empty value or an absent key.
    double Number(std::string_view key) const;

  private:
    struct Value {
        bool isNumber = false;
        double number = 0;
        std::string text;
    };
    const Value* Find(std::string_view key) const;

    std::map<std::string, Value, std::less<>> m_values;
};

/// One parameter write of a reply, in the order the reply applies them.
struct PanelParamWrite {
    int32_t position = 0;
    double value = 0;
    /// The brush record's value that takes the same number; null for the "Main_" keys.
    const BrushValueRow* brushValue = nullptr;
};

/// What a reply asks for.
struct PanelReplyPlan {
    /// "Main_Filename" (empty when the reply names no brush file).
    std::string brushFile;
    /// The named brush is to be made from its file: not parametric and not the built-in default brush.
    bool loadBrushFile = false;
    /// The reply carried "Main_Opacity" but no tip size: only the main keys are applied.
    bool partial = false;
    std::vector<PanelParamWrite> writes;
};

/// The writes of a reply: the three "Main_" keys that are present, then, unless the reply is partial,
/// every brush value in reply order, an empty key taking its reply default. Each number is converted
/// as its parameter takes it (words of the dynamics and tint popups; integers truncated toward zero,
/// float sliders keeping their fraction) and clamped to the parameter's valid range. Thread-safe.
PanelReplyPlan PlanPanelReply(const PanelReply& reply);

}  // namespace tavrin
