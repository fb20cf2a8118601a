// The checks that every reader of the headless hosts' JSON files (scenarios, scene files) shares: kinds,
// ranges, known keys and field names. A fault throws FieldError naming the field; each reader turns it
// into its own error where reading starts.
#pragma once

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hostjson/JsonDocument.h"

namespace hostjson {

/// A faulty field: `Field()` names it ("layers[1].footage"), `Problem()` says what is wrong.
class FieldError : public std::runtime_error {
  public:
    FieldError(const std::string& field, const std::string& problem);
    const std::string& Field() const { return m_field; }
    const std::string& Problem() const { return m_problem; }

  private:
    std::string m_field;
    std::string m_problem;
};

/// "field.key", or "key" at the root.
std::string Join(const std::string& field, std::string_view key);
/// "field[index]".
std::string Indexed(const std::string& field, int index);
/// Fails naming the field unless the item is of the kind.
void RequireKind(const Json& item, JsonType type, const std::string& field);
/// The member of the exact key, or null (the reader's own look-up walks dotted keys).
const Json* Member(const Json& object, std::string_view key);
/// The member of the key; fails "missing" without it.
const Json& Required(const Json& object, std::string_view key, const std::string& field);
/// Fails on the first member whose key is not among `keys`.
void OnlyKeys(const Json& object, const std::string& field, std::span<const std::string_view> keys);
void OnlyKeys(const Json& object, const std::string& field, std::initializer_list<std::string_view> keys);
/// A number as a person writes it: 1000000, 0.000001, 29.97; the exponent form only for numbers that take
/// more than 15 digits before or after the point.
std::string NumberText(double value);
/// A finite number in [low, high].
double NumberIn(const Json& item, const std::string& field, double low, double high);
/// A whole number in [low, high].
int IntegerIn(const Json& item, const std::string& field, int low, int high);

}  // namespace hostjson
