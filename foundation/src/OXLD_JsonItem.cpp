/*
 * Reads loosely formed JSON text into a tree of OXLD_JsonItem nodes and writes such a tree back as
 * JSON. Parse cuts the text at its first NUL, finds the first token with FindUnknownBlockStart,
 * and hands it to Block. Block sends each token kind to its reader, and ParseArray, ParseObject
 * and ParseMember call Block again for every nested value, up to kJsonMaxDepth levels. Children
 * are owned through shared_ptr in m_children, and each child keeps a raw m_parent pointer back to
 * its container. m_count holds the child count for containers, and the decoded byte length or
 * numeric run length for scalars. Stringify walks the same tree, writing keys, values and nested
 * containers.
 */
#include "foundation/OXLD_JsonItem.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "foundation/OXLD_TextEncoding.h"
#include "foundation/OX_NumberText.h"

namespace {

// Written for non-finite numbers, for members or elements without a value, and for null array
// entries.
constexpr std::string_view kNullText = "null";
// Numbers are written as "%f" writes them: six decimals.
constexpr int kJsonDecimals = 6;

// Booleans and null are both stored as numbers, so a parsed null cannot be told from a parsed
// false.
struct Literal {
    std::string_view text;
    double value;
};
// The first entry with a nonzero match wins. The match stops early at the end of the text, so a
// trailing "tr" counts as true. A spelling such as "True" matches no entry.
constexpr std::array<Literal, 4> kBooleanLiterals = {
    {{"true", 1.0}, {"TRUE", 1.0}, {"false", 0.0}, {"FALSE", 0.0}}};
constexpr std::array<Literal, 3> kNullLiterals = {{{"null", 0.0}, {"Null", 0.0}, {"NULL", 0.0}}};

// When there is no NUL, find gives npos and substr keeps the whole view.
std::string_view BeforeNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// There is no 'e' or '+' here, so an exponent is not part of a number's run.
bool IsNumberRunByte(char c) {
    return IsDigit(c) || c == '-' || c == '.';
}
// Bytes allowed in an unquoted key; a bare key must still begin with a letter, because
// FindPairStart only stops at letters or a quote.
bool IsBareKeyByte(char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-';
}

// A result of -1 tells ReadHex to stop.
int HexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads hexadecimal digits from `pos`, at most `maxDigits` characters; a value past U+10FFFF saturates
// (it is written as U+FFFD). Returns the value; `digits` receives the number of hex digits read.
char32_t ReadHex(std::string_view text, size_t pos, size_t maxDigits, size_t& digits) {
    char32_t value = 0;
    digits = 0;
    while (pos + digits < text.size() && digits < maxDigits) {
        const int digit = HexDigitValue(text[pos + digits]);
        if (digit < 0) break;
        // Once the value passes 0x10FFFF, later digits are still consumed but no longer shifted
        // in, so char32_t cannot overflow. For example, "1100000" stays 0x110000.
        value = value > 0x10FFFF ? value : (value << 4) | static_cast<char32_t>(digit);
        ++digits;
    }
    return value;
}

// Reads one string value from after its opening quote; returns the position after the closing quote,
// or the end of text when none closes it.
size_t ReadStringBody(std::string_view text, size_t pos, std::string& out) {
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"') return pos + 1;
        // At the last byte, next is '\0', so a lone trailing backslash is copied as is.
        const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        if (c == '\\' && next == 'u') {
            // Exactly four characters are the code point, but never more than the text has left.
            const size_t width = std::min<size_t>(4, text.size() - (pos + 2));
            size_t digits = 0;
            AppendUTF8(ReadHex(text, pos + 2, width, digits), out);
            pos += 2 + width;
        } else if (c == '\\' && next == 'U') {
            size_t digits = 0;
            // \U takes every hex digit that follows. With no digits, the value 0 is appended and
            // only "\U" is skipped.
            AppendUTF8(ReadHex(text, pos + 2, text.size(), digits), out);
            pos += 2 + digits;
        } else if (c == '\\' && next == '"') {
            out.push_back('"');
            pos += 2;
        } else {
            out.push_back(c);
            ++pos;
        }
    }
    // An unclosed string yields text.size(), which makes every later scan report End.
    return pos;
}

// The C library's atof reads an exponent and is bound to the text's NUL; from_chars reads the same
// numbers within the view, whatever the process locale. An out-of-range value falls back to strtod on
// the matched bytes only, which gives the signed infinity or zero atof would.
double ReadDouble(std::string_view text, size_t pos) {
    double value = 0.0;
    const char* first = text.data() + pos;
    // from_chars reads from pos to the end of the view, not just the run that NumberAt measured.
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return std::strtod(std::string(first, result.ptr).c_str(), nullptr);
    }
    // A run with no number in it, such as "-" alone, gives ec invalid_argument and reads as 0.
    return result.ec == std::errc() ? value : 0.0;
}

void AppendNumber(double number, std::string& out) {
    if (!std::isfinite(number)) {
        // "%f" would write nan or inf, which no JSON reader takes.
        out += kNullText;
        return;
    }
    out += OX_FixedNumberText(number, kJsonDecimals);
}

}  // namespace

// Skips any byte that cannot start a value, such as spaces, commas, colons and other letters. It
// returns past a bracket, but at the first byte of a scalar so that its reader sees it.
size_t FindUnknownBlockStart(std::string_view text, size_t pos, OXLD_JsonScan& code) {
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        switch (c) {
            case '{':
                code = OXLD_JsonScan::ObjectBegin;
                return pos + 1;
            case '}':
                code = OXLD_JsonScan::ObjectEnd;
                return pos + 1;
            case '[':
                code = OXLD_JsonScan::ArrayBegin;
                return pos + 1;
            case ']':
                code = OXLD_JsonScan::ArrayEnd;
                return pos + 1;
            case '"':
                code = OXLD_JsonScan::String;
                return pos;
            case 't':
            case 'f':
            case 'T':
            case 'F':
                code = OXLD_JsonScan::Boolean;
                return pos;
            case 'n':
            case 'N':
                code = OXLD_JsonScan::Null;
                return pos;
            default:
                if (IsNumberRunByte(c)) {
                    code = OXLD_JsonScan::Number;
                    return pos;
                }
        }
    }
    code = OXLD_JsonScan::End;
    return text.size();
}

// A member begins at a quote or an ASCII letter. Digits and other bytes before it are skipped, and
// ']' does not end the scan.
size_t FindPairStart(std::string_view text, size_t pos, OXLD_JsonScan& code) {
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"' || IsAsciiLetter(c)) {
            code = OXLD_JsonScan::Member;
            return pos;
        }
        if (c == '}') {
            code = OXLD_JsonScan::ObjectEnd;
            return pos + 1;
        }
    }
    code = OXLD_JsonScan::End;
    return text.size();
}

// Returns the position after the next colon, skipping whatever lies between key and colon. With no
// colon it returns text.size(), so the member gets no value and the parse ends.
size_t GrabKey(std::string& key, std::string_view text, size_t pos) {
    key.clear();
    if (pos < text.size() && text[pos] == '"') {
        // Keys follow the string rules, so a key written with an escaped quote reads back whole.
        pos = ReadStringBody(text, pos + 1, key);
    } else {
        const size_t start = pos;
        while (pos < text.size() && IsBareKeyByte(text[pos])) ++pos;
        key.assign(text.substr(start, pos - start));
    }
    const size_t colon = text.find(':', pos);
    return colon == std::string_view::npos ? text.size() : colon + 1;
}

// Returns 0 on the first mismatch, when pos is at or past the end, or for an empty keyword.
// Otherwise it returns the number of bytes matched, which is less than the keyword's length when
// the text ends first.
size_t CompByShortStr(std::string_view keyword, std::string_view text, size_t pos) {
    size_t compared = 0;
    while (compared < keyword.size() && pos + compared < text.size()) {
        if (keyword[compared] != text[pos + compared]) return 0;
        ++compared;
    }
    return compared;
}

OXLD_JsonItem::~OXLD_JsonItem() {
    // Children shared through CopyShallow may outlive this item; they must not point back at it.
    for (const auto& child : m_children) {
        if (child && child->m_parent == this) child->m_parent = nullptr;
    }
}

// On empty or token-free text, code stays End and Block returns text.size(), leaving this item
// untouched.
size_t OXLD_JsonItem::Parse(std::string_view text) {
    text = BeforeNul(text);
    OXLD_JsonScan code = OXLD_JsonScan::End;
    const size_t pos = FindUnknownBlockStart(text, 0, code);
    return Block(text, pos, code, 0);
}

// The caller supplies a position and code from its own scan, and nesting depth starts again at 0.
size_t OXLD_JsonItem::BlockHandler(std::string_view text, size_t pos, OXLD_JsonScan code) {
    return Block(BeforeNul(text), pos, code, 0);
}

size_t OXLD_JsonItem::Block(std::string_view text, size_t pos, OXLD_JsonScan code, int depth) {
    // The position may come from untrimmed text and lie past the trimmed end.
    if (pos > text.size()) return text.size();
    switch (code) {
        case OXLD_JsonScan::String:
            return StringAt(text, pos);
        case OXLD_JsonScan::Number:
            return NumberAt(text, pos);
        case OXLD_JsonScan::Boolean:
            return LiteralAt(text, pos, false);
        case OXLD_JsonScan::Null:
            return LiteralAt(text, pos, true);
        case OXLD_JsonScan::ArrayBegin:
            return ParseArray(text, pos, depth);
        case OXLD_JsonScan::ObjectBegin:
            return ParseObject(text, pos, depth);
        // ObjectEnd, ArrayEnd, Member and End read nothing and leave the position as it was.
        default:
            return pos;
    }
}

size_t OXLD_JsonItem::ParseString(std::string_view text, size_t pos) {
    return StringAt(BeforeNul(text), pos);
}

size_t OXLD_JsonItem::ParseNumber(std::string_view text, size_t pos) {
    return NumberAt(BeforeNul(text), pos);
}

size_t OXLD_JsonItem::ParseBoolean(std::string_view text, size_t pos) {
    return LiteralAt(BeforeNul(text), pos, false);
}

size_t OXLD_JsonItem::ParseNull(std::string_view text, size_t pos) {
    return LiteralAt(BeforeNul(text), pos, true);
}

size_t OXLD_JsonItem::StringAt(std::string_view text, size_t pos) {
    m_type = OXLD_JsonType::String;
    // Accepts a position at the opening quote or just after it.
    if (pos < text.size() && text[pos] == '"') ++pos;
    std::string value;
    pos = ReadStringBody(text, pos, value);
    // Counts decoded bytes, clamped to int32_t.
    m_count = static_cast<int32_t>(std::min<size_t>(value.size(), std::numeric_limits<int32_t>::max()));
    m_string = std::move(value);
    return pos;
}

size_t OXLD_JsonItem::NumberAt(std::string_view text, size_t pos) {
    m_type = OXLD_JsonType::Number;
    size_t end = pos;
    while (end < text.size() && IsNumberRunByte(text[end])) ++end;
    m_count = static_cast<int32_t>(std::min<size_t>(end - pos, std::numeric_limits<int32_t>::max()));
    // m_count is the run length, while the value may extend past the run. For example, "1e5" has a
    // run of 1 but reads as 100000.
    m_number = pos < text.size() ? ReadDouble(text, pos) : 0.0;
    // The scan resumes after the run, so "1e5" reads as 100000 followed by the number 5.
    return end;
}

size_t OXLD_JsonItem::LiteralAt(std::string_view text, size_t pos, bool nullLiteral) {
    // m_count is not set here.
    m_type = OXLD_JsonType::Number;
    m_number = 0.0;
    const auto match = [&](const auto& literals) -> size_t {
        for (const Literal& literal : literals) {
            const size_t compared = CompByShortStr(literal.text, text, pos);
            if (compared > 0) {
                m_number = literal.value;
                return pos + compared;
            }
        }
        // An unknown literal ends the parse; the tree keeps what was read so far.
        return text.size();
    };
    return nullLiteral ? match(kNullLiterals) : match(kBooleanLiterals);
}

size_t OXLD_JsonItem::ParseArray(std::string_view text, size_t pos, int depth) {
    m_type = OXLD_JsonType::Array;
    // At the depth limit, the container stays empty and the returned text.size() stops every
    // enclosing loop.
    if (depth >= kJsonMaxDepth) return text.size();
    for (;;) {
        OXLD_JsonScan code = OXLD_JsonScan::End;
        // Each pass moves forward, since every scalar reader consumes at least one byte and
        // brackets are skipped past. A stray '}' here gives an empty child.
        pos = FindUnknownBlockStart(text, pos, code);
        if (code == OXLD_JsonScan::ArrayEnd || code == OXLD_JsonScan::End) return pos;
        auto child = std::make_shared<OXLD_JsonItem>();
        // The child is appended before it is read, so a parse that stops partway leaves it in the
        // tree.
        pos = AppendChild(child)->Block(text, pos, code, depth + 1);
    }
}

size_t OXLD_JsonItem::ParseObject(std::string_view text, size_t pos, int depth) {
    m_type = OXLD_JsonType::Object;
    if (depth >= kJsonMaxDepth) return text.size();
    for (;;) {
        OXLD_JsonScan code = OXLD_JsonScan::End;
        pos = FindPairStart(text, pos, code);
        // Returns past a '}' or at the end of the text.
        if (code != OXLD_JsonScan::Member) return pos;
        bool objectEnded = false;
        pos = ParseMember(text, pos, depth, objectEnded);
        if (objectEnded) return pos;
    }
}

size_t OXLD_JsonItem::ParseMember(std::string_view text, size_t pos, int depth, bool& objectEnded) {
    auto member = std::make_shared<OXLD_JsonItem>();
    // The member is added before its key and value are read.
    OXLD_JsonItem* child = AppendChild(member);
    std::string key;
    pos = GrabKey(key, text, pos);
    child->m_key = std::move(key);
    OXLD_JsonScan code = OXLD_JsonScan::End;
    pos = FindUnknownBlockStart(text, pos, code);
    // A member without a value stays empty; the brace that took its place closes this object.
    objectEnded = code == OXLD_JsonScan::ObjectEnd || code == OXLD_JsonScan::End;
    // A ']' in the value's place leaves the member empty, and the object keeps reading members.
    return objectEnded ? pos : child->Block(text, pos, code, depth + 1);
}

// On an array, finds the first string element equal to key and returns that element. On an object,
// it splits key at the first dot and follows the path. For example, "a.b" finds member "a", then
// asks it for "b". The first member with a matching key wins, and a key that itself contains a dot
// cannot be reached.
OXLD_JsonItem* OXLD_JsonItem::operator()(std::string_view key) const {
    if (m_type == OXLD_JsonType::Array) {
        for (const auto& child : m_children) {
            if (child && child->m_type == OXLD_JsonType::String && child->m_string == key) return child.get();
        }
        return nullptr;
    }
    if (m_type != OXLD_JsonType::Object) return nullptr;
    const size_t dot = key.find('.');
    const std::string_view head = key.substr(0, dot);
    for (const auto& child : m_children) {
        if (child && child->m_key && *child->m_key == head) {
            return dot == std::string_view::npos ? child.get() : (*child)(key.substr(dot + 1));
        }
    }
    return nullptr;
}

// Null for scalars and for an index outside 0 to size minus one.
OXLD_JsonItem* OXLD_JsonItem::operator[](int index) const {
    const bool container = m_type == OXLD_JsonType::Object || m_type == OXLD_JsonType::Array;
    if (!container || index < 0 || static_cast<size_t>(index) >= m_children.size()) return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

bool OXLD_JsonItem::InArrStr(std::string_view text) const {
    if (m_type != OXLD_JsonType::Array) return false;
    return std::any_of(m_children.begin(), m_children.end(), [&](const auto& child) {
        // Tests m_string whatever the child's type.
        return child && child->m_string && *child->m_string == text;
    });
}

// Linear search through the parent's children. Gives -1 when there is no parent or the parent does
// not list this item.
int OXLD_JsonItem::GetSelfIndexInParent() const {
    if (!m_parent) return -1;
    const auto& siblings = m_parent->m_children;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [this](const auto& child) { return child.get() == this; });
    return found == siblings.end() ? -1 : static_cast<int>(found - siblings.begin());
}

// A null child is stored as a null entry and counted. The returned pointer is owned by m_children.
OXLD_JsonItem* OXLD_JsonItem::AppendChild(std::shared_ptr<OXLD_JsonItem> child) {
    if (child) child->m_parent = this;
    m_children.push_back(std::move(child));
    m_count = static_cast<int32_t>(m_children.size());
    return m_children.back().get();
}

// Appends an empty valueless child and always returns 0.
int OXLD_JsonItem::AddItem() {
    AppendChild(std::make_shared<OXLD_JsonItem>());
    return 0;
}

void OXLD_JsonItem::AddItem(std::shared_ptr<OXLD_JsonItem> item) {
    AppendChild(std::move(item));
}

void OXLD_JsonItem::AllocateAndCopyStr(std::optional<std::string>& field,
                                       std::optional<std::string_view> text) {
    // An empty text leaves the field as it was, rather than clearing it.
    if (text) field = std::string(*text);
}

// Without a key, the child is written with no key.
OXLD_JsonItem* OXLD_JsonItem::AddKeyed(std::optional<std::string_view> key, OXLD_JsonType type) {
    OXLD_JsonItem* child = AppendChild(std::make_shared<OXLD_JsonItem>());
    child->m_type = type;
    AllocateAndCopyStr(child->m_key, key);
    return child;
}

OXLD_JsonItem* OXLD_JsonItem::AddPairString(std::optional<std::string_view> key,
                                            std::optional<std::string_view> text) {
    OXLD_JsonItem* child = AddKeyed(key, OXLD_JsonType::String);
    AllocateAndCopyStr(child->m_string, text);
    return child;
}

OXLD_JsonItem* OXLD_JsonItem::AddPairNumber(std::optional<std::string_view> key, double number) {
    OXLD_JsonItem* child = AddKeyed(key, OXLD_JsonType::Number);
    child->m_number = number;
    return child;
}

OXLD_JsonItem* OXLD_JsonItem::AddPairArray(std::optional<std::string_view> key) {
    return AddKeyed(key, OXLD_JsonType::Array);
}

OXLD_JsonItem* OXLD_JsonItem::AddPairItem(std::optional<std::string_view> key,
                                          std::shared_ptr<OXLD_JsonItem> item) {
    // The wrapper is an Object keyed by key with item as its only child. If item has no key,
    // IsKeyedWrapper makes it print as "key":value.
    OXLD_JsonItem* child = AddKeyed(key, OXLD_JsonType::Object);
    child->AddItem(std::move(item));
    return child;
}

void OXLD_JsonItem::RemoveItem(const OXLD_JsonItem* item) {
    // Removes every entry holding item, duplicates included. A null item removes all null entries.
    // m_parent of a removed child is left unchanged.
    std::erase_if(m_children, [item](const auto& child) { return child.get() == item; });
    m_count = static_cast<int32_t>(m_children.size());
}

std::shared_ptr<OXLD_JsonItem> OXLD_JsonItem::RemoveItem(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_children.size()) return nullptr;
    auto child = std::move(m_children[static_cast<size_t>(index)]);
    m_children.erase(m_children.begin() + index);
    m_count = static_cast<int32_t>(m_children.size());
    // The returned child is detached, so GetSelfIndexInParent gives -1 for it.
    if (child && child->m_parent == this) child->m_parent = nullptr;
    return child;
}

void OXLD_JsonItem::CopyShallow(const OXLD_JsonItem& item) {
    m_type = item.m_type;
    m_count = item.m_count;
    // The shared_ptr copies share each child with item, and the children's m_parent still points
    // at item. This item's own m_parent is unchanged.
    m_children = item.m_children;
    AllocateAndCopyStr(m_key, item.m_key);
    AllocateAndCopyStr(m_string, item.m_string);
    m_number = item.m_number;
}

void OXLD_JsonItem::EscapeString(std::string_view text, std::string& out) {
    out.clear();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\' || byte < 0x20) {
            // The reader keeps "\n" as two bytes and would take a backslash before the closing quote
            // as an escaped quote; the \u form reads back as the byte itself everywhere.
            std::array<char, 7> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
            out += escaped.data();
        } else {
            out.push_back(c);
        }
    }
}

bool OXLD_JsonItem::IsKeyedWrapper() const {
    // AddPairItem's form: a keyed object whose one child has no key prints as the key and that child.
    return m_key && m_children.size() == 1 && m_children[0] && !m_children[0]->m_key;
}

void OXLD_JsonItem::Stringify(std::string& out) const {
    if (m_key) {
        std::string escaped;
        EscapeString(*m_key, escaped);
        out += '"';
        out += escaped;
        out += "\":";
    }
    StringifyValue(out);
}

void OXLD_JsonItem::StringifyValue(std::string& out) const {
    switch (m_type) {
        case OXLD_JsonType::Object:
            if (IsKeyedWrapper()) {
                // The child has no key, so its Stringify writes only its value after this item's
                // key.
                m_children[0]->Stringify(out);
                return;
            }
            out += "{\n";
            StringifyChildren(out);
            // Every container ends with a newline, and elements are separated by ",\n".
            out += "}\n";
            return;
        case OXLD_JsonType::Array:
            out += "[\n";
            StringifyChildren(out);
            out += "]\n";
            return;
        case OXLD_JsonType::String: {
            std::string escaped;
            EscapeString(String(), escaped);
            out += '"';
            out += escaped;
            out += '"';
            return;
        }
        case OXLD_JsonType::Number:
            AppendNumber(m_number, out);
            return;
        case OXLD_JsonType::None:
            // An empty member or element still needs a value, or the reader would take the next one.
            if (m_key || m_parent) out += kNullText;
            return;
    }
}

void OXLD_JsonItem::StringifyChildren(std::string& out) const {
    const bool inObject = m_type == OXLD_JsonType::Object;
    bool first = true;
    for (const auto& child : m_children) {
        // A bare word inside braces would read as a member key, so objects skip null entries.
        if (!child && inObject) continue;
        if (!first) out += ",\n";
        first = false;
        if (child) {
            child->Stringify(out);
        } else {
            out += kNullText;
        }
    }
}
