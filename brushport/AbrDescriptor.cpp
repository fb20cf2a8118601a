/*
 * Reads descriptor items from a byte cursor one at a time and turns each value into text.
 * parseParam first checks for an "Objc" object element and reads its header with p_objc. Otherwise
 * it steps back, reads a key and a four-byte type, and picks the value reader from a fixed table.
 * A short read or a type outside the table returns kItemsEnd, which stops ReadSettingsLists; that
 * function gathers the items into lists, opening a new list at each object element.
 */
#include "AbrDescriptor.h"

#include <array>
#include <string_view>

#include "AbrText.h"

namespace abraxa {
namespace {

constexpr std::string_view kObjectElement = "Objc";
constexpr std::string_view kListType = "VlLs";

/// A code or key: int32 n (0 means 4), then n bytes with 0 bytes dropped; nothing read when n < 0.
std::optional<std::string> ReadCode(ByteCursor& file) {
    // With n = 0 it reads a four-byte code, and with n = 6 a six-byte key. A negative n gives an
    // empty code and leaves the cursor just after the count.
    auto n = file.I32();
    if (!n) return std::nullopt;
    if (*n < 0) return std::string();
    auto bytes = file.Bytes(*n == 0 ? 4 : *n);
    if (!bytes) return std::nullopt;
    return DropZeros(*bytes);
}

std::optional<std::string> ReadUtf16Text(ByteCursor& file) {
    auto n = file.I32();
    if (!n) return std::nullopt;
    if (*n <= 0) return std::string();
    // Checked against the bytes left before anything is allocated.
    auto bytes = file.Bytes(int64_t{*n} * 2);
    if (!bytes) return std::nullopt;
    std::u16string units(static_cast<size_t>(*n), u'\0');
    // Big-endian units: the bytes 0x00 0x41 give the unit 0x0041.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(((*bytes)[2 * i] << 8) | (*bytes)[2 * i + 1]);
    return OX_WideCharToUTF8String(units);
}

std::optional<std::string> ReadRawText(ByteCursor& file) {
    auto n = file.I32();
    if (!n) return std::nullopt;
    if (*n <= 0) return std::string();
    auto bytes = file.Bytes(*n);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> ReadLong(ByteCursor& file) {
    auto v = file.I32();
    if (!v) return std::nullopt;
    return intToString(*v);
}

std::optional<std::string> ReadDouble(ByteCursor& file) {
    auto v = file.F64();
    if (!v) return std::nullopt;
    return floatToString(*v);
}

std::optional<std::string> ReadUnitFloat(ByteCursor& file) {
    if (!file.Skip(4)) return std::nullopt;  // the unit code is not kept
    return ReadDouble(file);
}

std::optional<std::string> ReadBool(ByteCursor& file) {
    auto v = file.U8();
    if (!v) return std::nullopt;
    return std::string(*v != 0 ? "1" : "0");
}

// Two codes in turn, type id then value id, joined by one space; a failure in either gives
// nothing.
std::optional<std::string> ReadEnum(ByteCursor& file) {
    auto typeId = ReadCode(file);
    if (!typeId) return std::nullopt;
    auto valueId = ReadCode(file);
    if (!valueId) return std::nullopt;
    return *typeId + " " + *valueId;
}

// A four-character item type and the function that reads its value at the cursor.
struct ValueReader {
    std::string_view type;
    std::optional<std::string> (*read)(ByteCursor&);
};

// One row per item type we read; any other type ends the item reading.
constexpr std::array<ValueReader, 9> kValueReaders{{
    {"VlLs", ReadLong},
    {"long", ReadLong},
    {"Objc", p_objc},
    {"UntF", ReadUnitFloat},
    {"bool", ReadBool},
    {"doub", ReadDouble},
    {"enum", ReadEnum},
    {"TEXT", ReadUtf16Text},
    {"tdta", ReadRawText},
}};

// Linear search of the table. An unknown type gives nothing, which parseParam turns into the end
// of the items.
std::optional<std::string> ReadValue(ByteCursor& file, std::string_view type) {
    for (const auto& row : kValueReaders)
        if (row.type == type) return row.read(file);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> p_objc(ByteCursor& file) {
    auto nameUnits = file.I32();
    if (!nameUnits) return std::nullopt;
    // The object's name is a count of UTF-16 units, skipped at 2 bytes per unit. Only the class id
    // and the item count are kept, as "<class id> 3".
    if (*nameUnits > 0 && !file.Skip(int64_t{*nameUnits} * 2)) return std::nullopt;
    auto classId = ReadCode(file);
    if (!classId) return std::nullopt;
    auto count = file.I32();
    if (!count) return std::nullopt;
    return *classId + " " + intToString(*count);
}

int parseParam(ByteCursor& file, BrushParam& item) {
    const size_t start = file.Position();
    auto head = file.Bytes(4);
    if (!head) return kItemsEnd;
    // Object elements carry no key: they are recognised by their first four bytes, and key, type
    // and value are filled all at once.
    if (std::string_view(reinterpret_cast<const char*>(head->data()), 4) == kObjectElement) {
        auto header = p_objc(file);
        if (!header) return kItemsEnd;
        item = {std::string(kObjectElement), std::string(kObjectElement), *header};
        return kItemRead;
    }
    // Not an object element: back to the item's start, so those four bytes are read again as part
    // of the key.
    file.Seek(start);
    auto key = ReadCode(file);
    if (!key) return kItemsEnd;
    auto type = file.Bytes(4);
    if (!type) return kItemsEnd;
    item.key = *key;
    item.type = DropZeros(*type);
    auto value = ReadValue(file, item.type);
    if (!value) return kItemsEnd;
    item.value = std::move(*value);
    return kItemRead;
}

void ReadSettingsLists(ByteCursor& file, std::vector<SettingsList>& lists) {
    SettingsList current;
    BrushParam item;
    while (parseParam(file, item) == kItemRead) {
        // Items VlLs, Objc, a, Objc, b give the lists [Objc, a] and [Objc, b]; the lone VlLs list
        // is dropped at the first Objc. If the items open with Objc, an empty list is appended
        // first.
        if (item.key == kObjectElement) {
            // A list holding only the opening "VlLs" item is the list header, not a brush.
            bool onlyListHeader = current.size() == 1 && current.front().type == kListType;
            if (!onlyListHeader) lists.push_back(std::move(current));
            current.clear();
        }
        current.push_back(item);
    }
    // The last list is appended when the items end, even when it is empty.
    lists.push_back(std::move(current));
}

}  // namespace abraxa
