// A strict check of a scenario's JSON text before it is read: the system's reader takes what it can and
// stops, which would hide a typing slip (a trailing comma, NaN, a missing quote) behind a later, vaguer
// complaint. The check names the first fault by line and column.
#pragma once

#include <string_view>

namespace aehost {

/// Throws ScenarioError "scenario: line L, column C: <problem>" at the first place where `text` is not
/// JSON (RFC 8259: one value, no comments, no trailing commas, no NaN or Infinity). Columns count bytes
/// from 1.
void CheckJsonSyntax(std::string_view text);

}  // namespace aehost
