// The error check: which objects are listed in which category, and Fix All.
#include <gtest/gtest.h>

#include "DbkErrorDialog.h"

namespace dbk {
namespace {

BaseObject* Add(BaseDocument& doc, Int32 type, const String& name, BaseObject* parent = nullptr) {
    auto op = std::make_unique<BaseObject>(type);
    op->SetName(name);
    return doc.InsertObject(std::move(op), parent);
}

TEST(ErrorCheck, ListsRenderInstancesDeformersAndAnimatedBooles) {
    BaseDocument doc;
    BaseObject* linked = Add(doc, Oinstance, "Linked");
    linked->GetDataInstance()->SetBool(1002, true);
    linked->GetDataInstance()->SetString(1001, "Target");
    BaseObject* empty = Add(doc, Oinstance, "EmptyLink");
    empty->GetDataInstance()->SetBool(1002, true);
    BaseObject* cloner = Add(doc, Ocloner, "Cloner");
    cloner->GetDataInstance()->SetBool(1025, true);
    cloner->SetDeformMode(false);
    BaseObject* inner = Add(doc, Oarray, "Inner", cloner);
    inner->GetDataInstance()->SetInt32(1005, 3);
    Add(doc, 1002603, "Deformer");
    BaseObject* boole = Add(doc, Oboole, "Boole");
    boole->Tracks().push_back({ID_BASEOBJECT_REL_POSITION});
    Add(doc, Oboole, "StillBoole");

    DbkErrorDialog dialog;
    dialog.FindAllErrors(&doc, nullptr, 0);
    ASSERT_TRUE(dialog.HasErrors());
    const auto instances = dialog.Objects(DbkErrorDialog::kRenderInstances, &doc);
    ASSERT_EQ(instances.size(), 2u);  // not the empty link, not the disabled cloner
    EXPECT_EQ(instances[0], linked);
    EXPECT_EQ(instances[1], inner);
    EXPECT_EQ(dialog.Objects(DbkErrorDialog::kDeformers, &doc).size(), 1u);
    ASSERT_EQ(dialog.Objects(DbkErrorDialog::kBooleAnimation, &doc).size(), 1u);
    EXPECT_EQ(dialog.Objects(DbkErrorDialog::kBooleAnimation, &doc)[0], boole);
    EXPECT_EQ(DbkErrorDialog::CountTitle(instances.size()), "2 Objects");
    EXPECT_EQ(DbkErrorDialog::CountTitle(1), "1 Object");
    // Entries resolve only in their own document.
    BaseDocument other;
    EXPECT_TRUE(dialog.Objects(DbkErrorDialog::kRenderInstances, &other).empty());

    // Without a host there is no active document: the buttons do nothing.
    dialog.Command(DbkErrorDialog::kFixAll);
    dialog.Command(DbkErrorDialog::kSelectDeformers);
    EXPECT_TRUE(linked->GetData().GetBool(1002));
    EXPECT_FALSE(doc.SearchObject("Deformer")->GetBit(BIT_ACTIVE));
    EXPECT_TRUE(doc.UndoRecords().empty());
}

}  // namespace
}  // namespace dbk
