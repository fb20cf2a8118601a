/*
 * Reads JSON text into a Json tree by recursive descent, more strictly than many readers. It
 * rejects duplicate member names, trailing commas, NaN and Infinity, lone surrogate halves, raw
 * control characters and numbers too large for a double. true and false become the numbers 1 and
 * 0, and null becomes JsonType::None. Every fault throws FieldError with the field set to "line N,
 * column M". For a duplicate or an overflowing number, the problem text also names the field path,
 * built from the stack of values being read.
 */
#include "hostjson/JsonDocument.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>

#include "hostjson/JsonFields.h"

namespace hostjson {

const Json* Json::operator[](int index) const {
    // Returns null rather than failing for a negative index or one past the last child.
    return index >= 0 && index < Count() ? &m_children[size_t(index)] : nullptr;
}

namespace {

// Deeper nesting than any host file needs; it bounds the reader's recursion (and the tree's destruction).
constexpr int kMaxDepth = 64;

// from_chars reports an overflow and an underflow alike; an underflow reads as 0, as in every JSON
// reader. The number's order of magnitude tells them apart: the token is valid JSON here.
bool Overflows(std::string_view token) {
    // Finds the decimal exponent of the first nonzero digit and adds the written exponent. For
    // "1e400", lead is 0 and the sum is 400, which overflows. For "0.001e-400", lead is -3 and the
    // sum is -403, which underflows. A mantissa with no nonzero digit is zero and never overflows.
    const size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
        // An exponent beyond long long is far beyond either limit; its sign decides.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
            return digits[0] != '-';
    }
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const long long lead = first < point ? (long long)(point - first) - 1 : -(long long)(first - point);
    return lead + exponent > 0;
}

// Encodes a code point as 1 to 4 UTF-8 bytes; for example, 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

}  // namespace

class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    Json Run() {
        Json root;
        // The root sits first in m_open, so OpenPath names fields starting from its children.
        m_open.push_back(&root);
        Value(root, 0);
        SkipBlanks();
        if (m_pos < m_text.size()) Fail("text after the end of the value");
        return root;
    }

  private:
    [[noreturn]] void Fail(const std::string& problem) const {
        size_t line = 1, lineStart = 0;
        for (size_t i = 0; i < m_pos && i < m_text.size(); ++i)
            if (m_text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        throw FieldError("line " + std::to_string(line) + ", column " + std::to_string(m_pos - lineStart + 1),
                         problem);
    }

    // The field being read, as the hosts' readers name it: "layers[0].position[1]".
    std::string OpenPath() const {
        std::string path;
        // The child being read is always the last one appended to its parent, so an array index is
        // Count()-1. Pointers in m_open stay valid because a child is popped before its parent's
        // vector grows again.
        for (size_t i = 1; i < m_open.size(); ++i) {
            const Json& parent = *m_open[i - 1];
            path = parent.Type() == JsonType::Object ? Join(path, m_open[i]->Key())
                                                     : Indexed(path, parent.Count() - 1);
        }
        return path;
    }

    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool AtEnd() const { return m_pos >= m_text.size(); }

    void SkipBlanks() {
        while (!AtEnd() && std::strchr(" \t\r\n", m_text[m_pos]) != nullptr) ++m_pos;
    }

    void Expect(char c, const char* what) {
        SkipBlanks();
        if (Peek() != c) Fail(std::string("expected ") + what);
        ++m_pos;
    }

    void Value(Json& into, int depth) {
        SkipBlanks();
        // The root is depth 0, so a value at depth 65 fails; the check also bounds the recursion.
        if (depth > kMaxDepth) Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (AtEnd()) Fail("the text ends where a value should be");
        const char c = Peek();
        if (c == '{') return Container(into, depth, '}', JsonType::Object);
        if (c == '[') return Container(into, depth, ']', JsonType::Array);
        if (c == '"') {
            into.m_type = JsonType::String;
            into.m_string = String();
            return;
        }
        // A leading '-' comes here rather than to Literal, so Number itself rejects "-Infinity".
        if (c == '-' || (c >= '0' && c <= '9')) return Number(into);
        Literal(into);
    }

    void Literal(Json& into) {
        struct Word {
            const char* text;
            JsonType type;
            double number;
        };
        // Only the prefix is matched: "trueX" reads true, and the X then fails in the caller.
        for (const Word& word : {Word{"true", JsonType::Number, 1}, Word{"false", JsonType::Number, 0},
                                 Word{"null", JsonType::None, 0}})
            if (m_text.substr(m_pos, std::strlen(word.text)) == word.text) {
                m_pos += std::strlen(word.text);
                into.m_type = word.type;
                into.m_number = word.number;
                return;
            }
        for (const char* word : {"NaN", "Infinity", "nan", "inf"})
            if (m_text.substr(m_pos, std::strlen(word)) == word)
                Fail(std::string(word) + " is no JSON number");
        Fail(std::string("unexpected '") + Peek() + "'");
    }

    void Container(Json& into, int depth, char close, JsonType type) {
        into.m_type = type;
        ++m_pos;
        SkipBlanks();
        if (Peek() == close) {
            ++m_pos;
            return;
        }
        // Used only for objects; in arrays it stays empty.
        std::unordered_set<std::string> keys;
        for (;;) {
            // The child is appended before it is read, so OpenPath can name it during its own
            // faults.
            Json& child = into.m_children.emplace_back();
            if (type == JsonType::Object) Key(child, keys);
            m_open.push_back(&child);
            Value(child, depth + 1);
            m_open.pop_back();
            SkipBlanks();
            if (Peek() == close) {
                ++m_pos;
                return;
            }
            if (Peek() != ',') Fail(std::string("expected ',' or '") + close + "'");
            ++m_pos;
            SkipBlanks();
            // After a comma, a value must follow, so "[1,]" fails here.
            if (Peek() == close) Fail(std::string("a trailing comma before '") + close + "'");
        }
    }

    void Key(Json& member, std::unordered_set<std::string>& keys) {
        SkipBlanks();
        if (Peek() != '"') Fail("expected a member name in double quotes");
        const size_t start = m_pos;
        member.m_key = String();
        if (!keys.insert(member.m_key).second) {
            // Moving back to the name's opening quote makes the line and column point at the
            // repeated name.
            m_pos = start;
            Fail(Join(OpenPath(), member.m_key) + " is given twice");
        }
        Expect(':', "':' after the member name");
    }

    std::string String() {
        ++m_pos;
        std::string value;
        while (!AtEnd() && Peek() != '"') {
            const auto c = static_cast<unsigned char>(Peek());
            // Bytes from 0x20 up pass through unchecked, UTF-8 included. A newline inside a string
            // fails here, which is how an unclosed quote is usually caught.
            if (c < 0x20) Fail("a control character inside a text (a missing closing quote?)");
            ++m_pos;
            if (c == '\\')
                Escape(value);
            else
                value += char(c);
        }
        if (AtEnd()) Fail("a text without its closing quote");
        ++m_pos;
        return value;
    }

    void Escape(std::string& value) {
        static constexpr char kEscapes[] = "\"\\/bfnrt";
        static constexpr char kMeanings[] = "\"\\/\b\f\n\r\t";
        const char* known = AtEnd() ? nullptr : std::strchr(kEscapes, Peek());
        // Peek() returns '\0' at a NUL byte, and strchr matches the string's terminator, so the
        // second test keeps that from counting as an escape.
        if (known != nullptr && *known != '\0') {
            value += kMeanings[known - kEscapes];
            ++m_pos;
            return;
        }
        if (Peek() != 'u') Fail("an unknown escape");
        unsigned code = HexQuad();
        if (code >= 0xD800 && code < 0xDC00) {
            // A character beyond the first 65536 is written as two escapes, high then low half.
            if (m_text.substr(m_pos, 2) != "\\u") Fail("a lone half of a surrogate pair");
            ++m_pos;
            const unsigned low = HexQuad();
            if (low < 0xDC00 || low >= 0xE000) Fail("a lone half of a surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code < 0xE000) {
            Fail("a lone half of a surrogate pair");
        }
        AppendUtf8(value, code);
    }

    // At the "u" of "\uXXXX"; returns the code and leaves the position after it.
    unsigned HexQuad() {
        ++m_pos;
        unsigned code = 0;
        const std::string_view digits = m_text.substr(m_pos, 4);
        // The parse must consume all four characters, so "12G4" or a text ending early fails.
        if (digits.size() != 4 ||
            std::from_chars(digits.data(), digits.data() + 4, code, 16).ptr != digits.data() + 4)
            Fail("\\u needs four hexadecimal digits");
        m_pos += 4;
        return code;
    }

    void Digits() {
        if (!(Peek() >= '0' && Peek() <= '9')) Fail("expected a digit");
        while (Peek() >= '0' && Peek() <= '9') ++m_pos;
    }

    void Number(Json& into) {
        const size_t start = m_pos;
        if (Peek() == '-') ++m_pos;
        // The check comes after the minus, so it catches only "-Infinity"; a bare "Infinity" goes
        // to Literal.
        if (m_text.substr(m_pos, 8) == "Infinity") Fail("-Infinity is no JSON number");
        // A leading 0 stands alone: in "01", the 0 is read and the 1 then fails in the caller.
        if (Peek() == '0')
            ++m_pos;
        else
            Digits();
        if (Peek() == '.') {
            ++m_pos;
            Digits();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_pos;
            if (Peek() == '+' || Peek() == '-') ++m_pos;
            Digits();
        }
        const std::string_view token = m_text.substr(start, m_pos - start);
        into.m_type = JsonType::Number;
        const auto read = std::from_chars(token.data(), token.data() + token.size(), into.m_number);
        // On result_out_of_range, from_chars leaves the value unchanged, so an underflow is set to
        // 0 explicitly.
        if (read.ec == std::errc::result_out_of_range) {
            if (Overflows(token)) {
                m_pos = start;
                const std::string field = OpenPath();
                Fail((field.empty() ? "" : field + ": ") + std::string(token) + " is out of range");
            }
            into.m_number = 0;
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    // The values being read, the root first: they name the field of a fault.
    std::vector<const Json*> m_open;
};

Json ParseJson(std::string_view text) {
    return JsonReader(text).Run();
}

}  // namespace hostjson
