/*
 * Registers the serializable tree classes and uses them to build, write and read element trees.
 * Each table row pairs a class name with create and copy functions, and GetClassData looks names
 * up in that table. Reading peeks the root's class name, creates that node, deserializes it, then
 * runs DeserializePostOps so links between nodes can be resolved. Writing runs SerializePostOps,
 * sizes the buffer from SerializeGetSize, serializes into it and checks that the written length
 * matches.
 */
#include "ui/UIClassFactory.h"

#include <array>
#include <string>

#include "ui/DataContainer.h"
#include "ui/IndexedPointer.h"
#include "ui/SimpleBox.h"

namespace {

template <class T>
constexpr OXLD_ClassEntry Row() {
    return {T::kClassName, OXLD_CreateClass<T>, OXLD_CopyClass<T>};
}

// Reading can create only the classes listed in this table.
const std::array<OXLD_ClassEntry, 5> kTreeClasses = {
    kSerializingClassEntry, Row<IndexedPointer>(), Row<BasicDataFacilities>(),
    Row<DataContainer>(),   Row<SimpleBox>(),
};

}  // namespace

std::span<const OXLD_ClassEntry> UITreeClasses() {
    return kTreeClasses;
}

std::unique_ptr<OXLD_SerializingClass> GetClassData(OX_UIGlobalData* globalData, std::string_view name,
                                                    int mode, OXLD_SerializingClass* target,
                                                    const OXLD_SerializingClass* source) {
    return _GetClassData(kTreeClasses, globalData, name, mode, target, source);
}

std::unique_ptr<OXLD_SerializingClass> GetClassData(OX_UIGlobalData* globalData, std::string_view name,
                                                    int mode) {
    return GetClassData(globalData, name, mode, nullptr, nullptr);
}

std::unique_ptr<BasicDataFacilities> CreateStoredNode(OX_UIGlobalData* globalData,
                                                      const OXLD_SerialReader& reader) {
    // The reader is const here, so the name is only peeked; Deserialize then starts from the same
    // position.
    const std::string_view name = reader.PeekText();
    std::unique_ptr<OXLD_SerializingClass> object =
        GetClassData(globalData, name, static_cast<int>(OXLD_ClassDataMode::Create));
    if (object == nullptr) {
        reader.Fail("unknown class \"" + OXLD_PrintableText(name) + "\"");
    }
    auto* node = dynamic_cast<BasicDataFacilities*>(object.get());
    if (node == nullptr) {
        reader.Fail("class \"" + OXLD_PrintableText(name) + "\" is not a tree node");
    }
    // Released only after the cast has succeeded, so exactly one smart pointer owns the object at
    // any moment.
    object.release();
    return std::unique_ptr<BasicDataFacilities>(node);
}

std::vector<std::uint8_t> WriteElementTree(BasicDataFacilities& root) {
    // Post-ops run before sizing so that anything they change is counted in the buffer size.
    root.SerializePostOps();
    std::vector<std::uint8_t> bytes(root.SerializeGetSize());
    OXLD_SerialWriter writer(bytes);
    root.Serialize(writer);
    // A mismatch means some class's SerializeGetSize disagrees with what its Serialize writes.
    if (writer.Position() != bytes.size()) {
        throw OXLD_SerializeError("element tree wrote " + std::to_string(writer.Position()) +
                                  " bytes but sized " + std::to_string(bytes.size()));
    }
    return bytes;
}

UITreeReadResult ReadElementTree(OX_UIGlobalData* globalData, std::span<const std::uint8_t> bytes) {
    UITreeReadResult result;
    // Only OXLD_SerializeError is caught and turned into result.error, leaving root unset; other
    // exceptions propagate.
    try {
        OXLD_SerialReader reader(bytes);
        std::unique_ptr<BasicDataFacilities> root = CreateStoredNode(globalData, reader);
        root->Deserialize(reader);
        root->DeserializePostOps();
        result.bytesRead = reader.Position();
        result.root = std::move(root);
    } catch (const OXLD_SerializeError& error) {
        result.error = error.what();
    }
    return result;
}
