// The context of objects that carry one.
#include "core/values/with_context.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// Adds nothing of its own, so all behaviour seen in these tests comes from TWithContextImpl.
class TWithContext final : public TWithContextImpl {};

IntfPtr<IWithContext> NewObject() { return IntfPtr<IWithContext>(new TWithContext); }

TEST(WithContext, ContextIsMadeOnFirstRequestOnly)
{
    IntfPtr<IWithContext> obj = NewObject();
    EXPECT_TRUE(obj->ContextIsEmpty());
    EXPECT_FALSE(obj->CtxHas("a"));
    EXPECT_TRUE(obj->CtxGet("a").IsEmpty());
    // The second argument is the fallback: 5 comes back here because "a" is absent, but loses to
    // the stored 1 further down.
    EXPECT_EQ(obj->CtxGet("a", Variant(5)).IntValue(), 5);
    IntfPtr<IPropList> context = obj->Context();
    ASSERT_TRUE(context);
    EXPECT_EQ(obj->Context().Get(), context.Get()) << "later requests return the same list";
    EXPECT_TRUE(obj->ContextIsEmpty()) << "a context without entries is empty";
    // Stored as "A" and then looked up as "a", which shows that names match regardless of case.
    obj->CtxPut("A", Variant(1));
    EXPECT_TRUE(obj->CtxHas("a"));
    EXPECT_EQ(obj->CtxGet("a", Variant(5)).IntValue(), 1);
    obj->RemoveContext();
    EXPECT_TRUE(obj->ContextIsEmpty());
    obj->CtxPut("b", Variant(2));
    // The local variable still holds the removed list, so a new list cannot reuse its address and
    // the comparison means something.
    EXPECT_NE(obj->Context().Get(), context.Get()) << "CtxPut made a new context";
}

TEST(WithContext, SetContextShares)
{
    IntfPtr<IWithContext> obj = NewObject();
    IntfPtr<IPropList> list = NewPropList();
    obj->SetContext(list);
    // The entry is added after SetContext, so finding it through the object proves that the list
    // itself is held and not a copy.
    list->Put("x", Variant(1));
    EXPECT_TRUE(obj->CtxHas("x"));
    obj->SetContext(nullptr);
    EXPECT_TRUE(obj->ContextIsEmpty());
}

TEST(WithContext, ContextAssign)
{
    struct Case {
        const char* name;
        bool ownList;               // assign the object's own context list
        std::int32_t assignedCount;  // entries of the list assigned; -1 for none
        std::int32_t expected;       // entries afterwards
    };
    const Case cases[] = {
        {"an empty list empties the context in place", false, 0, 0},
        {"no list empties the context in place", false, -1, 0},
        {"the object's own list changes nothing", true, 0, 3},
        {"another list replaces the entries", false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntfPtr<IWithContext> obj = NewObject();
        IntfPtr<IPropList> context = obj->Context();
        context->PutAll({"a", 1, "b", 2, "c", 3});
        IntfPtr<IPropList> assigned;
        // ownList is tested first, so that case ignores its assignedCount of 0. Clearing the list
        // before copying from it would leave 0 entries instead of the expected 3.
        if (c.ownList) {
            assigned = context;
        } else if (c.assignedCount >= 0) {
            assigned = NewPropList();
            // The names n0 and n1 do not overlap a, b and c, so a merge would give 5 entries and
            // only a replacement gives 2.
            for (std::int32_t i = 0; i < c.assignedCount; ++i) assigned->Put("n" + std::to_string(i), Variant(i));
        }
        obj->ContextAssign(assigned);
        EXPECT_EQ(obj->Context().Get(), context.Get()) << "the context list stays in place";
        EXPECT_EQ(context->Count(), c.expected);
        if (assigned && !c.ownList) { EXPECT_NE(context.Get(), assigned.Get()) << "entries are copied, not shared"; }
    }
}

TEST(WithContext, ContextAssignMakesTheContextWhenAbsent)
{
    IntfPtr<IWithContext> obj = NewObject();
    // An empty list and no list must both be accepted by an object that has no context yet.
    obj->ContextAssign(NewPropList());
    obj->ContextAssign(nullptr);
    EXPECT_TRUE(obj->ContextIsEmpty());
    obj->ContextAssign(NewPropListWith({"k", 1}));
    EXPECT_EQ(obj->CtxGet("k").IntValue(), 1);
}

TEST(WithContext, ReplicateContext)
{
    IntfPtr<IWithContext> source = NewObject();
    IntfPtr<IWithContext> target = NewObject();
    // Gives the target an entry to lose, so the check below shows that replicating an empty
    // context clears the old one.
    target->CtxPut("old", Variant(1));
    target->ReplicateContext(source);
    EXPECT_TRUE(target->ContextIsEmpty()) << "an empty context replicates as nothing";
    EXPECT_TRUE(source->ContextIsEmpty());
    source->CtxPut("new", Variant(2));
    target->ReplicateContext(source);
    EXPECT_FALSE(target->CtxHas("old"));
    EXPECT_EQ(target->CtxGet("new").IntValue(), 2);
    EXPECT_NE(target->Context().Get(), source->Context().Get());
    target->ReplicateContext(nullptr);
    EXPECT_TRUE(target->ContextIsEmpty());
}

TEST(WithContext, IsADescribedObject)
{
    TWithContext obj;
    const rtl::TObject& asObject = obj;
    // The reported name is that of the base, since TWithContext declares no class information of
    // its own.
    EXPECT_EQ(asObject.ClassName(), "TWithContextImpl");
    EXPECT_TRUE(asObject.InheritsFrom(rtl::TObject::StaticClassInfo()));
    EXPECT_FALSE(TWithContextImpl::StaticClassInfo().CanCreate());
}

}  // namespace
}  // namespace core
