/*
 * Checks JSON text strictly with a single forward scan: a cursor advances through one value and
 * its nested containers by recursive descent, and nothing is kept. The first fault stops the scan
 * through FailScenario, with the cursor's line and column as the place. Run must find nothing but
 * blanks after the value.
 */
#include "ScenarioJsonSyntax.h"

#include <cstring>
#include <string>

#include "Scenario.h"

namespace aehost {

namespace {

// Deeper nesting than any scenario needs; it bounds the checker's recursion.
constexpr int kMaxDepth = 64;

class SyntaxCheck {
  public:
    explicit SyntaxCheck(std::string_view text) : m_text(text) {}

    void Run() {
        Value(0);
        SkipBlanks();
        if (m_pos < m_text.size()) Fail("text after the end of the scenario's object");
    }

  private:
    [[noreturn]] void Fail(const std::string& problem) const {
        size_t line = 1, lineStart = 0;
        for (size_t i = 0; i < m_pos && i < m_text.size(); ++i)
            if (m_text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        FailScenario("line " + std::to_string(line) + ", column " + std::to_string(m_pos - lineStart + 1),
                     problem);
    }

    // Returns '\0' at the end, so every character test there fails without reading past the text.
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

    void Value(int depth) {
        SkipBlanks();
        // The depth grows by one at each container member, so the limit bounds the recursion in
        // Value and Container.
        if (depth > kMaxDepth) Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (AtEnd()) Fail("the text ends where a value should be");
        const char c = Peek();
        if (c == '{') return Container(depth, '}', true);
        if (c == '[') return Container(depth, ']', false);
        if (c == '"') return String();
        if (c == '-' || (c >= '0' && c <= '9')) return Number();
        for (const char* word : {"true", "false", "null"})
            if (m_text.substr(m_pos, std::strlen(word)) == word) {
                m_pos += std::strlen(word);
                return;
            }
        for (const char* word : {"NaN", "Infinity", "-Infinity", "nan", "inf"})
            if (m_text.substr(m_pos, std::strlen(word)) == word)
                Fail(std::string(word) + " is no JSON number");
        Fail(std::string("unexpected '") + c + "'");
    }

    void Container(int depth, char close, bool object) {
        ++m_pos;
        SkipBlanks();
        // An empty container closes at once, while a close right after a comma is refused below as
        // a trailing comma.
        if (Peek() == close) {
            ++m_pos;
            return;
        }
        for (;;) {
            if (object) {
                SkipBlanks();
                if (Peek() != '"') Fail("expected a member name in double quotes");
                String();
                Expect(':', "':' after the member name");
            }
            Value(depth + 1);
            SkipBlanks();
            if (Peek() == close) {
                ++m_pos;
                return;
            }
            if (Peek() != ',') Fail(std::string("expected ',' or '") + close + "'");
            ++m_pos;
            SkipBlanks();
            if (Peek() == close) Fail(std::string("a trailing comma before '") + close + "'");
        }
    }

    void String() {
        // Skips the opening quote. An escape moves the cursor two places, so an escaped quote does
        // not end the text.
        ++m_pos;
        while (!AtEnd() && Peek() != '"') {
            const auto c = static_cast<unsigned char>(Peek());
            if (c < 0x20) Fail("a control character inside a text (a missing closing quote?)");
            if (c == '\\') {
                ++m_pos;
                if (AtEnd() || std::strchr("\"\\/bfnrtu", Peek()) == nullptr) Fail("an unknown escape");
            }
            ++m_pos;
        }
        if (AtEnd()) Fail("a text without its closing quote");
        ++m_pos;
    }

    void Digits() {
        if (!(Peek() >= '0' && Peek() <= '9')) Fail("expected a digit");
        while (Peek() >= '0' && Peek() <= '9') ++m_pos;
    }

    void Number() {
        if (Peek() == '-') ++m_pos;
        if (m_text.substr(m_pos, 8) == "Infinity") Fail("-Infinity is no JSON number");
        // A leading zero takes only its one digit, so in "01" the "1" is left over and refused by
        // the caller.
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
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

void CheckJsonSyntax(std::string_view text) {
    SyntaxCheck(text).Run();
}

}  // namespace aehost
