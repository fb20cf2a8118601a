/*
 * Tests the base class of stored objects and its name-keyed factory. The base writes its class
 * name and a zero as its whole block and, when reading, skips that many bytes; the distributed
 * forms give the same bytes as the plain ones. _GetClassData looks a name up in a table of
 * OXLD_ClassEntry rows. In mode 0 it creates an object bound to the global data, and in mode 1 it
 * copies one object's data into another of the same class, first stripping leading digits from the
 * name as DecryptClassName does.
 */
#include "foundation/OXLD_SerializingClass.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A stored class with one value, to see that the factory makes the named class and copies only its data.
class ValueClass : public OXLD_SerializingClass {
  public:
    // Must match the table row's name exactly, because creation compares names unchanged.
    static constexpr std::string_view kClassName = "ValueClass";
    explicit ValueClass(OX_UIGlobalData* globalData) : m_globalData(globalData) {}
    std::string_view GetSelfName() const override { return kClassName; }
    // Copies only m_value, so a copy leaves the target's m_globalData as it was.
    void CopyClassData(const ValueClass& source) { m_value = source.m_value; }

    OX_UIGlobalData* m_globalData;
    int m_value = 0;
};

// The base entry comes first, then ValueClass with its create and copy functions; the factory
// searches these rows by name.
const std::array<OXLD_ClassEntry, 2> kClasses = {
    kSerializingClassEntry,
    OXLD_ClassEntry{ValueClass::kClassName, OXLD_CreateClass<ValueClass>, OXLD_CopyClass<ValueClass>},
};

// An address that is only stored and compared here, to see the pointer reach the constructor
// unchanged.
OX_UIGlobalData* FakeGlobalData() {
    return reinterpret_cast<OX_UIGlobalData*>(std::uintptr_t{0x1000});
}

TEST(SerializingClass, BaseWritesItsNameAndZero) {
    OXLD_SerializingClass object;
    const std::string name(OXLD_SerializingClass::kClassName);
    // The block is the name plus one terminating zero.
    ASSERT_EQ(object.SerializeGetSize(), name.size() + 1);
    // Three 0xEE guard bytes reveal any write past the block.
    std::vector<std::uint8_t> buffer(object.SerializeGetSize() + 3, 0xEE);
    OXLD_SerialWriter writer(buffer);
    object.Serialize(writer);
    EXPECT_EQ(writer.Position(), name.size() + 1);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + name.size()), name);
    EXPECT_EQ(buffer[name.size()], 0);
    EXPECT_EQ(buffer[name.size() + 1], 0xEE) << "wrote past its block";
}

TEST(SerializingClass, BaseDeserializeSkipsItsNameLengthWhateverTheBytes) {
    OXLD_SerializingClass object;
    // The bytes are all 'x' with no zero: Deserialize does not check them, it only steps over the
    // name's length.
    std::vector<std::uint8_t> bytes(object.SerializeGetSize() + 5, 'x');
    OXLD_SerialReader reader(bytes);
    object.Deserialize(reader);
    EXPECT_EQ(reader.Position(), object.SerializeGetSize());
}

TEST(SerializingClass, BaseDeserializeRefusesTruncatedName) {
    OXLD_SerializingClass object;
    // One byte short of the name's length, so the skip throws.
    std::vector<std::uint8_t> bytes(object.SerializeGetSize() - 1, 'x');
    OXLD_SerialReader reader(bytes);
    EXPECT_THROW(object.Deserialize(reader), OXLD_SerializeError);
}

TEST(SerializingClass, DistributedFormsForwardToThePlainOnes) {
    ValueClass object(nullptr);
    EXPECT_FALSE(object.IsDistributed());
    // Not distributed, so each distributed form gives the same size, bytes and read position as
    // the plain one.
    EXPECT_EQ(object.SerializeGetSizeDistributed(), object.SerializeGetSize());
    std::vector<std::uint8_t> plain(object.SerializeGetSize()), distributed(object.SerializeGetSize());
    OXLD_SerialWriter plainWriter(plain), distributedWriter(distributed);
    object.Serialize(plainWriter);
    object.SerializeDistributed(distributedWriter);
    EXPECT_EQ(plain, distributed);
    OXLD_SerialReader reader(plain);
    object.DeserializeDistributed(reader);
    EXPECT_EQ(reader.Position(), plain.size());
}

TEST(DecryptClassName, SkipsLeadingDigitsOnly) {
    struct Case {
        std::string_view in, out;
    };
    // Only digits at the start are removed: "123" leaves nothing, and "9Box2" keeps its trailing
    // digit.
    for (const Case& c : {Case{"13DataContainer", "DataContainer"}, Case{"SimpleBox", "SimpleBox"},
                          Case{"123", ""}, Case{"", ""}, Case{"9Box2", "Box2"}}) {
        EXPECT_EQ(DecryptClassName(c.in), c.out) << c.in;
    }
}

TEST(ClassFactory, CreateMakesTheNamedClassWithTheGlobalData) {
    // Mode 0 with no target or source creates the named class.
    auto object = _GetClassData(kClasses, FakeGlobalData(), "ValueClass", 0, nullptr, nullptr);
    auto* value = dynamic_cast<ValueClass*>(object.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->m_globalData, FakeGlobalData());
    EXPECT_EQ(value->GetSelfName(), "ValueClass");

    auto bare = _GetClassData(kClasses, nullptr, "OXLD_SerializingClass", 0, nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetSelfName(), OXLD_SerializingClass::kClassName);
    // A freshly created object has no parent.
    EXPECT_EQ(bare->Parent(), nullptr);
}

TEST(ClassFactory, CreateRefusesNamesNotInTheTable) {
    // Create compares the name unchanged: a digit prefix or another case is another name.
    for (std::string_view name : {"SimpleCircle", "10ValueClass", "valueclass", "", "ValueClassX"}) {
        EXPECT_EQ(_GetClassData(kClasses, nullptr, name, 0, nullptr, nullptr), nullptr) << name;
    }
}

TEST(ClassFactory, CopyTakesTheClassDataAfterSkippingDigits) {
    ValueClass source(nullptr), target(nullptr);
    source.m_value = 42;
    // Mode 1 copies and returns null, and the digit prefix is stripped before the lookup, unlike
    // in creation.
    EXPECT_EQ(_GetClassData(kClasses, nullptr, "10ValueClass", 1, &target, &source), nullptr);
    EXPECT_EQ(target.m_value, 42);

    OXLD_SerializingClass parent;
    source.SetParent(&parent);
    // Copying under the base name carries the source's parent link over to the target.
    _GetClassData(kClasses, nullptr, "OXLD_SerializingClass", 1, &target, &source);
    EXPECT_EQ(target.Parent(), &parent);
}

TEST(ClassFactory, CopyBetweenOtherClassesOrOtherModesDoesNothing) {
    ValueClass source(nullptr), target(nullptr);
    OXLD_SerializingClass bare;
    source.m_value = 7;
    // The source here is not a ValueClass, mode 2 copies nothing and a null target is skipped, so
    // all three calls leave the target's value at 0.
    _GetClassData(kClasses, nullptr, "ValueClass", 1, &target, &bare);
    _GetClassData(kClasses, nullptr, "ValueClass", 2, &target, &source);
    _GetClassData(kClasses, nullptr, "ValueClass", 1, nullptr, &source);
    EXPECT_EQ(target.m_value, 0);
}

}  // namespace
