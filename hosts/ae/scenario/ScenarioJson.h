// The checks every reader of a scenario field shares: kinds, ranges, known keys and field names.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/OXLD_JsonItem.h"

namespace aehost {

using Json = OXLD_JsonItem;

/// Largest side of a composition, and the bound of coordinates in it.
inline constexpr int kMaxSide = 30000;

/// "field.key", or "key" at the root.
std::string Join(const std::string& field, std::string_view key);
/// "field[index]".
std::string Indexed(const std::string& field, int index);
/// Fails naming the field unless the item is of the kind.
void RequireKind(const Json& item, OXLD_JsonType type, const std::string& field);
/// The member of the exact key, or null.
const Json* Member(const Json& object, std::string_view key);
/// The member of the key; fails "missing" without it.
const Json& Required(const Json& object, std::string_view key, const std::string& field);
/// Fails on the first member whose key is not among `keys`.
void OnlyKeys(const Json& object, const std::string& field, std::initializer_list<std::string_view> keys);
/// A finite number in [low, high].
double NumberIn(const Json& item, const std::string& field, double low, double high);
/// A whole number in [low, high].
int IntegerIn(const Json& item, const std::string& field, int low, int high);

struct ScenarioParam;
/// The members of a parameter object: each a number, a colour ([r, g, b] or [r, g, b, a], 0 to 255), a
/// pop-up choice's name or a layer ({"layer": N}).
std::vector<ScenarioParam> ReadParamValues(const Json& object, const std::string& field);

}  // namespace aehost
