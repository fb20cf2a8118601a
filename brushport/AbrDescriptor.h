#pragma once
// Descriptor items of brush and preset settings, read flat: nested objects and lists are not trees,
// their items follow the item that opens them, in file order.

#include <optional>
#include <string>
#include <vector>

#include "ByteCursor.h"
#include "abraxa.h"

namespace abraxa {

constexpr int kItemRead = 0;
constexpr int kItemsEnd = -1;

/// Reads one item at the cursor into `item`: kItemRead, or kItemsEnd when the bytes left do not hold
/// a whole item or its type is not one we read. Never reads past the cursor's end.
int parseParam(ByteCursor& file, BrushParam& item);

/// An object header: "<class id> <item count>", or nothing when it does not fit.
std::optional<std::string> p_objc(ByteCursor& file);

/// Reads items until one ends the reading and groups them into settings lists: an "Objc" item (an
/// object element of a list) closes the current list and opens the next. Appends the lists to `lists`.
void ReadSettingsLists(ByteCursor& file, std::vector<SettingsList>& lists);

}  // namespace abraxa
