/*
 * Builds and copies serializing objects through a table of class entries that are looked up by
 * name. _GetClassData picks its action from mode. Create finds an entry by its exact name and
 * calls that entry's factory. Copy finds an entry by the name with its leading digits stripped,
 * then copies source into target. kSerializingClassEntry registers the base class itself.
 */
#include "foundation/OXLD_SerializingClass.h"

namespace {

std::unique_ptr<OXLD_SerializingClass> CreateBareObject(OX_UIGlobalData*) {
    return std::make_unique<OXLD_SerializingClass>();
}

const OXLD_ClassEntry* FindClass(std::span<const OXLD_ClassEntry> classes, std::string_view name) {
    for (const OXLD_ClassEntry& entry : classes) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

const OXLD_ClassEntry kSerializingClassEntry = {OXLD_SerializingClass::kClassName, CreateBareObject,
                                                OXLD_CopyClass<OXLD_SerializingClass>};

// Skips the run of leading ASCII digits: "12Foo" gives "Foo", and a name made only of digits gives
// an empty view.
std::string_view DecryptClassName(std::string_view typeName) {
    std::size_t digits = 0;
    while (digits < typeName.size() && typeName[digits] >= '0' && typeName[digits] <= '9') {
        ++digits;
    }
    return typeName.substr(digits);
}

std::unique_ptr<OXLD_SerializingClass> _GetClassData(std::span<const OXLD_ClassEntry> classes,
                                                     OX_UIGlobalData* globalData, std::string_view name,
                                                     int mode, OXLD_SerializingClass* target,
                                                     const OXLD_SerializingClass* source) {
    if (mode == static_cast<int>(OXLD_ClassDataMode::Create)) {
        const OXLD_ClassEntry* entry = FindClass(classes, name);
        return entry != nullptr ? entry->create(globalData) : nullptr;
    }
    if (mode == static_cast<int>(OXLD_ClassDataMode::Copy) && target != nullptr && source != nullptr) {
        if (const OXLD_ClassEntry* entry = FindClass(classes, DecryptClassName(name))) {
            entry->copy(*target, *source);
        }
    }
    // Copy, an unknown mode, and Create with no matching entry all return null.
    return nullptr;
}
