/*
 * Reads the brush panel's JSON reply into a key map and turns it into an ordered list of parameter
 * writes. Read keeps only string and number members, and it also stores each number as text. Has,
 * Text and Number then look keys up. PlanPanelReply reads the brush file and the parametric marks.
 * It then emits the main keys that are present and, unless the reply is partial, one write per
 * brush value, each truncated or kept and clamped to its parameter's range.
 */
#include "PanelReply.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/OXLD_JsonItem.h"

namespace tavrin {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The leading decimal number of a text, fraction and exponent included; letters (also "inf" and "nan",
// which the number reader would take) give 0.
double LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // A plus sign is skipped before start because from_chars rejects it, while a minus stays
    // inside the parsed range, so " +45.9" gives 45.9 and "-3" gives -3.
    if (i < text.size() && text[i] == '+') ++i;
    const size_t start = i;
    if (i < text.size() && text[i] == '-') ++i;
    if (i >= text.size() || !(IsDigit(text[i]) || text[i] == '.')) return 0;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), number);
    // from_chars stops at the first character that is not part of the number, so "12px" gives 12;
    // an out-of-range result sets an error and gives 0.
    if (error != std::errc() || !std::isfinite(number)) return 0;
    return number;
}

std::string NumberText(double number) {
    char text[32];
    // to_chars writes the shortest text that reads back as the same double. On failure the text is
    // empty, which Has then treats as an absent key.
    const auto [end, error] = std::to_chars(text, text + sizeof text, number);
    return error == std::errc() ? std::string(text, end) : std::string();
}

bool IsFloatParam(int32_t position) {
    return FindParamRow(position)->type == ParamType::FLOAT_SLIDER;
}

// The number a parameter (and, when given, its brush value) takes: whole numbers for everything but
// float sliders backed by float fields, then the parameter's valid range.
double ParamNumber(int32_t position, const BrushValueRow* row, double number) {
    const bool keepsFraction =
        IsFloatParam(position) && (row == nullptr || row->type == BrushValueType::FLOAT);
    // For example, 45.9 for an integer slider becomes 45 and -3.7 becomes -3; the clamp then pulls
    // 150 in a 0..100 range down to 100.
    if (!keepsFraction) number = std::trunc(number);
    const ValueRange range = ParamValueRange(position);
    return std::clamp(number, range.min, range.max);
}

double BrushValueNumber(const PanelReply& reply, const BrushValueRow& row) {
    // An absent or empty key takes the row's reply default. INT rows take the number directly;
    // other conversions work from the text, such as popup words.
    if (!reply.Has(row.key)) return row.replyDefault;
    if (row.conversion == BrushKeyConversion::INT) return reply.Number(row.key);
    return ConvertBrushKeyText(row.conversion, reply.Text(row.key));
}

// "1" (as text or number) marks a parametric brush, which has no file to load.
bool IsOne(const PanelReply& reply, std::string_view key) {
    return reply.Has(key) && reply.Number(key) == 1;
}

}  // namespace

bool PanelReply::Read(std::string_view text) {
    // The map is cleared first, so a reply that is not an object leaves no values behind.
    m_values.clear();
    OXLD_JsonItem root;
    root.Parse(text);
    if (root.Type() != OXLD_JsonType::Object) return false;
    for (int index = 0; index < root.Count(); ++index) {
        const OXLD_JsonItem* item = root[index];
        if (item == nullptr || !item->HasKey()) continue;
        Value value;
        if (item->Type() == OXLD_JsonType::String) {
            value.text = std::string(item->String());
        } else if (item->Type() == OXLD_JsonType::Number) {
            value.isNumber = true;
            value.number = item->Number();
            // Numbers are kept as text too, so Has and Text work the same for numbers and strings.
            value.text = NumberText(value.number);
        } else {
            // Booleans and null land here as well, so Has reports them as absent.
            continue;  // objects and arrays carry no brush value
        }
        // A key that appears twice keeps its last value.
        m_values.insert_or_assign(std::string(item->Key()), std::move(value));
    }
    return true;
}

const PanelReply::Value* PanelReply::Find(std::string_view key) const {
    const auto found = m_values.find(key);
    return found != m_values.end() ? &found->second : nullptr;
}

bool PanelReply::Has(std::string_view key) const {
    const Value* value = Find(key);
    // An empty string counts as absent; this is how a blank panel field falls back to its reply
    // default.
    return value != nullptr && !value->text.empty();
}

std::string PanelReply::Text(std::string_view key) const {
    const Value* value = Find(key);
    return value != nullptr ? value->text : std::string();
}

double PanelReply::Number(std::string_view key) const {
    const Value* value = Find(key);
    if (value == nullptr) return 0;
    return value->isNumber ? value->number : LeadingNumber(value->text);
}

PanelReplyPlan PlanPanelReply(const PanelReply& reply) {
    PanelReplyPlan plan;
    plan.brushFile = reply.Text(kPanelKeyFilename);
    const bool parametric = IsOne(reply, kPanelKeyHiddenParametric) || IsOne(reply, kPanelKeyTipParametric);
    // The default mark may sit anywhere in the file name.
    plan.loadBrushFile = !plan.brushFile.empty() && !parametric &&
                         plan.brushFile.find(kPanelDefaultBrushMark) == std::string::npos;
    for (const PanelMainKey& main : kPanelMainKeys) {
        if (reply.Has(main.key))
            plan.writes.push_back(
                {main.position, ParamNumber(main.position, nullptr, reply.Number(main.key))});
    }
    const BrushValueRow& size = BrushValueRowOf(BrushValue::size);
    plan.partial = reply.Has(kPanelKeyOpacity) && !reply.Has(size.key);
    // A partial reply stops after the main keys, so the brush values keep what they had.
    if (plan.partial) return plan;
    for (BrushValue value : kBrushReplyOrder) {
        const BrushValueRow& row = BrushValueRowOf(value);
        // Every row in reply order is written, even when its key is absent.
        plan.writes.push_back(
            {row.position, ParamNumber(row.position, &row, BrushValueNumber(reply, row)), &row});
    }
    return plan;
}

}  // namespace tavrin
