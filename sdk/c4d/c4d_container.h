// Parameter values and containers of the 3D host: GeData holds one value, BaseContainer maps IDs to
// values in insertion order. Copying a container copies everything in it.
#pragma once

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "c4d/c4d_math.h"

class BaseContainer;

/// One entry of a list-view value: an ID and a name.
struct ListViewEntry {
    Int32 id = 0;
    String name;
};

/// The list-view custom data (type 1018397): entries in order and the ID of the selected one.
struct ListViewData {
    static constexpr Int32 kType = 1018397;
    static constexpr Int32 kNoSelection = -1;
    std::vector<ListViewEntry> entries;
    Int32 selected = kNoSelection;
    bool operator==(const ListViewData& o) const;
};

/// A value: nothing, Int32 (also Bool), Float, Vector, String, a sub-container or a list view.
class GeData {
  public:
    GeData() = default;
    GeData(Int32 v) : m_value(v) {}
    GeData(Bool v) : m_value(Int32(v ? 1 : 0)) {}
    GeData(Float v) : m_value(v) {}
    GeData(const Vector& v) : m_value(v) {}
    GeData(const String& v) : m_value(v) {}
    GeData(const char* v) : m_value(String(v)) {}
    GeData(const BaseContainer& v);
    GeData(const ListViewData& v) : m_value(std::make_shared<ListViewData>(v)) {}
    GeData(const GeData& o);
    GeData& operator=(const GeData& o);
    GeData(GeData&&) = default;
    GeData& operator=(GeData&&) = default;

    bool IsNone() const { return m_value.index() == 0; }
    bool IsInt32() const { return std::holds_alternative<Int32>(m_value); }
    bool IsFloat() const { return std::holds_alternative<Float>(m_value); }
    bool IsVector() const { return std::holds_alternative<Vector>(m_value); }
    bool IsString() const { return std::holds_alternative<String>(m_value); }
    bool IsContainer() const { return std::holds_alternative<std::shared_ptr<BaseContainer>>(m_value); }
    bool IsListView() const { return std::holds_alternative<std::shared_ptr<ListViewData>>(m_value); }

    /// Numbers convert between Int32 and Float; anything else reads as the default.
    Int32 GetInt32(Int32 def = 0) const;
    Bool GetBool(Bool def = false) const { return GetInt32(def ? 1 : 0) != 0; }
    Float GetFloat(Float def = 0) const;
    Vector GetVector(const Vector& def = Vector()) const {
        return IsVector() ? std::get<Vector>(m_value) : def;
    }
    String GetString(const String& def = String()) const {
        return IsString() ? std::get<String>(m_value) : def;
    }
    /// The held container, or null.
    BaseContainer* GetContainer() const;
    /// The held list view, or null.
    ListViewData* GetListView() const;

  private:
    std::variant<std::monostate, Int32, Float, Vector, String, std::shared_ptr<BaseContainer>,
                 std::shared_ptr<ListViewData>>
        m_value;
};

class BaseContainer {
  public:
    BaseContainer() = default;
    explicit BaseContainer(Int32 id) : m_id(id) {}
    Int32 GetId() const { return m_id; }

    /// The value stored under `id`, or null.
    const GeData* GetDataPointer(Int32 id) const;
    GeData GetData(Int32 id) const;
    void SetData(Int32 id, const GeData& value);
    bool RemoveData(Int32 id);
    bool Has(Int32 id) const { return GetDataPointer(id) != nullptr; }
    Int32 GetCount() const { return Int32(m_entries.size()); }
    void FlushAll() { m_entries.clear(); }
    /// The n-th entry's ID and value, in insertion order.
    const std::pair<Int32, GeData>& GetEntry(Int32 n) const { return m_entries[size_t(n)]; }

    Int32 GetInt32(Int32 id, Int32 def = 0) const;
    Bool GetBool(Int32 id, Bool def = false) const { return GetInt32(id, def ? 1 : 0) != 0; }
    Float GetFloat(Int32 id, Float def = 0) const;
    Vector GetVector(Int32 id, const Vector& def = Vector()) const;
    String GetString(Int32 id, const String& def = String()) const;
    /// A copy of the sub-container under `id`, or an empty one.
    BaseContainer GetContainer(Int32 id) const;
    /// The sub-container under `id` itself, or null.
    BaseContainer* GetContainerInstance(Int32 id);
    const BaseContainer* GetContainerInstance(Int32 id) const;

    void SetInt32(Int32 id, Int32 v) { SetData(id, GeData(v)); }
    void SetBool(Int32 id, Bool v) { SetData(id, GeData(v)); }
    void SetFloat(Int32 id, Float v) { SetData(id, GeData(v)); }
    void SetVector(Int32 id, const Vector& v) { SetData(id, GeData(v)); }
    void SetString(Int32 id, const String& v) { SetData(id, GeData(v)); }
    void SetContainer(Int32 id, const BaseContainer& v) { SetData(id, GeData(v)); }

  private:
    Int32 m_id = 0;
    std::vector<std::pair<Int32, GeData>> m_entries;
};
