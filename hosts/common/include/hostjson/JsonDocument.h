// The strict JSON reader of the headless hosts' own files (scenarios, scene files, panel replies) and
// the tree it builds. Every number JSON allows is read (exponents too); what JSON does not allow (NaN,
// Infinity, comments, trailing commas, text after the value) and a key given twice in one object are
// refused at their line and column, so that a typing slip never hides behind a later, vaguer complaint.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostjson {

/// Kind of a tree item. `true` and `false` read as the numbers 1 and 0 (the hosts' switches are 0 or 1);
/// `null` is None.
enum class JsonType { None, Object, Array, String, Number };

/// One value of a document; an object's or array's children in file order, each member with its key.
class Json {
  public:
    JsonType Type() const { return m_type; }
    /// Children of an object or array; 0 for other kinds.
    int Count() const { return int(m_children.size()); }
    /// Child at `index`, or null when out of range.
    const Json* operator[](int index) const;
    /// The member's key; empty for an array element or the root.
    std::string_view Key() const { return m_key; }
    /// A text's value, escapes decoded (UTF-8).
    std::string_view String() const { return m_string; }
    double Number() const { return m_number; }

  private:
    friend class JsonReader;
    JsonType m_type = JsonType::None;
    std::string m_key;
    std::string m_string;
    double m_number = 0;
    std::vector<Json> m_children;
};

/// Reads `text` as one JSON value (RFC 8259). Throws FieldError whose field is "line L, column C" (columns
/// count bytes from 1) at the first fault; a number too large for a double and a key given twice are
/// named with the path of their field ("layers[0].position[1]").
Json ParseJson(std::string_view text);

}  // namespace hostjson
