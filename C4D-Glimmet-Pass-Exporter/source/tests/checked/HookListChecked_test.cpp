// The buffer list's remove button, built with the standard library's checked iterators: a use of an
// iterator that erase invalidated stops the test instead of reading what happens to lie there.
#include <gtest/gtest.h>

#include "DbkHook.h"

namespace dbk {
namespace {

ListViewData ListOf(const BaseSceneHook& hook) {
    return *hook.GetData().GetData(1002).GetListView();
}

TEST(HookListChecked, RemovingTheSelectedEntrySelectsTheOneBefore) {
    BaseSceneHook hook(1037021);
    ListViewData list;
    list.entries = {{0, "Default"}, {1, "A"}, {2, "B"}, {3, "C"}};
    for (const auto& [selected, after] : {std::pair{2, 1}, std::pair{3, 1}, std::pair{1, 0}}) {
        list.selected = selected;
        hook.GetDataInstance()->SetData(1002, GeData(list));
        const DescriptionCommand remove{1005};
        EXPECT_FALSE(DbkHook::Command(&hook, &remove)) << selected;
        list = ListOf(hook);
        EXPECT_EQ(list.selected, after) << selected;
    }
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].id, 0);
}

}  // namespace
}  // namespace dbk
