/*
 * Shared checks on a parsed Json tree. Each failure throws FieldError with a path built by Join
 * and Indexed, such as "layers[1].fps", and a problem text. RequireKind is the base of NumberIn,
 * which IntegerIn builds on; NumberText formats the numbers in their messages.
 */
#include "hostjson/JsonFields.h"

#include <charconv>
#include <cmath>

namespace hostjson {

namespace {

const char* KindName(JsonType type) {
    switch (type) {
        case JsonType::Object:
            return "an object";
        case JsonType::Array:
            return "an array";
        case JsonType::String:
            return "a text";
        case JsonType::Number:
            return "a number";
        // JsonType::None is reported as "nothing"; true and false are stored as numbers, so they
        // report as "a number".
        default:
            return "nothing";
    }
}

}  // namespace

// what() is "field: problem", or just the problem when the field is empty, as at the root.
FieldError::FieldError(const std::string& field, const std::string& problem)
    : std::runtime_error(field.empty() ? problem : field + ": " + problem),
      m_field(field),
      m_problem(problem) {}

std::string Join(const std::string& field, std::string_view key) {
    // Join("", "fps") gives "fps"; Join("layers[0]", "fps") gives "layers[0].fps".
    return field.empty() ? std::string(key) : field + "." + std::string(key);
}

std::string Indexed(const std::string& field, int index) {
    // There is no root case: Indexed("", 1) gives "[1]".
    return field + "[" + std::to_string(index) + "]";
}

void RequireKind(const Json& item, JsonType type, const std::string& field) {
    if (item.Type() != type)
        throw FieldError(field, std::string("must be ") + KindName(type) + ", not " + KindName(item.Type()));
}

const Json* Member(const Json& object, std::string_view key) {
    // A linear scan that returns the first match; a dotted key is matched as a single literal
    // name.
    for (int i = 0; i < object.Count(); ++i)
        if (const Json* child = object[i]; child != nullptr && child->Key() == key) return child;
    return nullptr;
}

const Json& Required(const Json& object, std::string_view key, const std::string& field) {
    const Json* member = Member(object, key);
    if (member == nullptr) throw FieldError(Join(field, key), "missing");
    return *member;
}

void OnlyKeys(const Json& object, const std::string& field, std::span<const std::string_view> keys) {
    for (int i = 0; i < object.Count(); ++i) {
        const std::string_view key = object[i]->Key();
        bool known = false;
        // Each member is checked against every allowed key; the first unknown one, in document
        // order, is reported.
        for (std::string_view k : keys) known = known || k == key;
        if (!known) throw FieldError(Join(field, key), "unknown field");
    }
}

void OnlyKeys(const Json& object, const std::string& field, std::initializer_list<std::string_view> keys) {
    OnlyKeys(object, field, std::span<const std::string_view>(keys.begin(), keys.size()));
}

std::string NumberText(double value) {
    // The shortest digits that read back as the value, without an exponent where it fits in 15 places.
    const double size = std::fabs(value);
    // Fixed notation covers 0 and magnitudes from 1e-15 up to but not including 1e15, so 29.97
    // gives "29.97" and 1e-6 gives "0.000001". Larger or smaller values use general notation, as
    // in "1e+20". NaN fails every comparison and so also takes general notation.
    const bool plain = value == 0 || (size >= 1e-15 && size < 1e15);
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value,
                                       plain ? std::chars_format::fixed : std::chars_format::general);
    return std::string(text, written.ptr);
}

double NumberIn(const Json& item, const std::string& field, double low, double high) {
    RequireKind(item, JsonType::Number, field);
    const double v = item.Number();
    // The message gives the value and bounds in NumberText form, for example "0.5 is outside 1 to
    // 120".
    if (!std::isfinite(v) || v < low || v > high)
        throw FieldError(field, NumberText(v) + " is outside " + NumberText(low) + " to " + NumberText(high));
    return v;
}

int IntegerIn(const Json& item, const std::string& field, int low, int high) {
    // The range is checked as a double first, so the conversion to int cannot overflow. 2.5 fails
    // as not whole, while -0.0 passes and becomes 0.
    const double v = NumberIn(item, field, low, high);
    if (v != std::floor(v)) throw FieldError(field, "must be a whole number");
    return int(v);
}

}  // namespace hostjson
