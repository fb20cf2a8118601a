#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small, forgiving reader and writer of JSON-like text. The reader is a scanner: it skips what it does
// not recognise, never reports an error, and keeps what it read before text it cannot follow. Text ends at
// the end of the view or at its first NUL byte, whichever comes first; nothing is read beyond either.

/// Kind of a tree item. Booleans and null are stored as numbers.
enum class OXLD_JsonType : int32_t { None = 0, Object = 1, Array = 3, String = 4, Number = 5 };

/// Kind of text position reported by the scanning functions.
enum class OXLD_JsonScan : int32_t {
    End = 0,          ///< at the end of the text
    ObjectBegin = 1,  ///< after "{"
    ObjectEnd = 2,    ///< after "}"
    Member = 3,       ///< at the quote or letter that starts a member
    ArrayBegin = 5,   ///< after "["
    ArrayEnd = 6,     ///< after "]"
    String = 7,       ///< at the double quote
    Number = 8,       ///< at the "-", "." or digit
    Boolean = 9,      ///< at the "t", "f", "T" or "F"
    Null = 10,        ///< at the "n" or "N"
};

/// Nesting deeper than this ends the parse there (the tree keeps what was read): the reader recurses
/// per level, and a hostile file of brackets must not exhaust the host's stack.
inline constexpr int kJsonMaxDepth = 256;

/// Skips bytes from `pos` until one that starts a value, a bracket or a brace, or the end of text.
/// Returns the position the table of `OXLD_JsonScan` gives and sets `code`.
size_t FindUnknownBlockStart(std::string_view text, size_t pos, OXLD_JsonScan& code);

/// Skips bytes from `pos` until a double quote or ASCII letter (Member, at it), a "}" (ObjectEnd, after
/// it) or the end of text (End, at text.size()).
size_t FindPairStart(std::string_view text, size_t pos, OXLD_JsonScan& code);

/// Reads the member key that starts at `pos` (quoted: read with the string rules; bare: a run of ASCII
/// letters, digits, "_" and "-") into `key`; returns the position after the next colon, or the end.
size_t GrabKey(std::string& key, std::string_view text, size_t pos);

/// Compares `keyword` with the text at `pos` for as long as both have characters; returns the number of
/// bytes compared when all were equal, 0 at the first difference.
size_t CompByShortStr(std::string_view keyword, std::string_view text, size_t pos);

/// One node of a JSON tree. A tree belongs to its root: destroying an item destroys the children it
/// holds. Not thread-safe; a finished tree may be read from several threads.
class OXLD_JsonItem {
  public:
    OXLD_JsonItem() = default;
    virtual ~OXLD_JsonItem();
    OXLD_JsonItem(const OXLD_JsonItem&) = delete;
    OXLD_JsonItem& operator=(const OXLD_JsonItem&) = delete;

    // Reading and looking up.

    /// Fills this item (normally a new root) from the text; returns the position where it stopped.
    size_t Parse(std::string_view text);
    /// Fills this item with the value of kind `code` that the scanner reported at `pos`; returns the
    /// position after it. End, ObjectEnd and ArrayEnd leave the item unchanged.
    size_t BlockHandler(std::string_view text, size_t pos, OXLD_JsonScan code);
    /// Readers of one scalar value at `pos`; each returns the position after it.
    size_t ParseString(std::string_view text, size_t pos);
    size_t ParseNumber(std::string_view text, size_t pos);
    size_t ParseBoolean(std::string_view text, size_t pos);
    size_t ParseNull(std::string_view text, size_t pos);

    /// Look-up: on an object the member named `key`, a dotted key walking nested objects; on an array the
    /// first string child equal to `key`; otherwise null. The result belongs to the tree.
    OXLD_JsonItem* operator()(std::string_view key) const;
    /// Child at `index` of an object or array, or null when out of range.
    OXLD_JsonItem* operator[](int index) const;
    /// True when this is an array holding a string child equal to `text`.
    bool InArrStr(std::string_view text) const;
    /// Index among the parent's children; -1 without a parent or when not found there.
    int GetSelfIndexInParent() const;

    // Building and changing.

    /// Appends a new empty child (type None); returns 0.
    int AddItem();
    /// Appends `item` (may be null); a non-null item gets this item as parent.
    void AddItem(std::shared_ptr<OXLD_JsonItem> item);
    /// Appends a string, number, empty array or keyed wrapper of `item`; returns the new child.
    OXLD_JsonItem* AddPairString(std::optional<std::string_view> key, std::optional<std::string_view> text);
    OXLD_JsonItem* AddPairNumber(std::optional<std::string_view> key, double number);
    OXLD_JsonItem* AddPairArray(std::optional<std::string_view> key);
    OXLD_JsonItem* AddPairItem(std::optional<std::string_view> key, std::shared_ptr<OXLD_JsonItem> item);
    /// Removes and destroys the child `item`; a null argument removes all null entries.
    void RemoveItem(const OXLD_JsonItem* item);
    /// Takes the child at `index` out and hands it to the caller (parent cleared); null when out of range.
    std::shared_ptr<OXLD_JsonItem> RemoveItem(int index);

    /// Copies type, count, key, string value and number; the children are then shared by both items
    /// (each keeps them alive; their parent stays the item they were read into).
    virtual void CopyShallow(const OXLD_JsonItem& item);

    // Writing.

    /// Appends this item's text to `out`; the text reads back through `Parse` to the same values.
    virtual void Stringify(std::string& out) const;
    /// Replaces `out` by `text` escaped so that both this reader and standard JSON readers read it back
    /// unchanged: the double quote as \", the backslash and control bytes as \u00XX.
    static void EscapeString(std::string_view text, std::string& out);

    // Accessors.

    OXLD_JsonItem* Parent() const { return m_parent; }
    OXLD_JsonType Type() const { return m_type; }
    /// Children of an object or array; byte length of a parsed string; text length of a parsed number.
    int32_t Count() const { return m_count; }
    bool HasKey() const { return m_key.has_value(); }
    std::string_view Key() const { return m_key ? std::string_view(*m_key) : std::string_view(); }
    bool HasString() const { return m_string.has_value(); }
    std::string_view String() const { return m_string ? std::string_view(*m_string) : std::string_view(); }
    double Number() const { return m_number; }

  private:
    size_t Block(std::string_view text, size_t pos, OXLD_JsonScan code, int depth);
    size_t ParseArray(std::string_view text, size_t pos, int depth);
    size_t ParseObject(std::string_view text, size_t pos, int depth);
    size_t ParseMember(std::string_view text, size_t pos, int depth, bool& objectEnded);
    // The readers proper, on text already cut at its NUL (the public ones cut it first).
    size_t StringAt(std::string_view text, size_t pos);
    size_t NumberAt(std::string_view text, size_t pos);
    size_t LiteralAt(std::string_view text, size_t pos, bool nullLiteral);
    OXLD_JsonItem* AppendChild(std::shared_ptr<OXLD_JsonItem> child);
    /// Replaces the text field by a copy of `text`; a missing text leaves the field as it is.
    static void AllocateAndCopyStr(std::optional<std::string>& field, std::optional<std::string_view> text);
    OXLD_JsonItem* AddKeyed(std::optional<std::string_view> key, OXLD_JsonType type);
    void StringifyValue(std::string& out) const;
    void StringifyChildren(std::string& out) const;
    bool IsKeyedWrapper() const;

    OXLD_JsonItem* m_parent = nullptr;
    OXLD_JsonType m_type = OXLD_JsonType::None;
    int32_t m_count = 0;
    std::vector<std::shared_ptr<OXLD_JsonItem>> m_children;
    std::optional<std::string> m_key;
    std::optional<std::string> m_string;
    double m_number = 0.0;
};
