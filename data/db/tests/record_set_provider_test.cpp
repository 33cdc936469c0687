/*
 * Exercises a record set handed out through the reference-counted IRecordSetProvider interface:
 * first its lifetime, then the status codes its methods return, and last the same provider read
 * through TOleRecordSet and copied into an array set. The second test is one running sequence, so
 * the rows added and the cursor left by one step feed the next.
 */
#include "data/db/record_set_provider.h"

#include <gtest/gtest.h>

namespace data {
namespace {

using rtl::Variant;

TEST(RecordSetProvider, LifetimeFollowsReferences)
{
    bool destroyed = false;
    // The flag belongs to the test's frame, so it can still be read after the object is gone.
    struct Watch : TRecordSetProviderImpl {
        explicit Watch(bool& flag) : flag_(flag) {}
        ~Watch() override { flag_ = true; }
        bool& flag_;
    };
    auto* obj = new Watch(destroyed);
    EXPECT_EQ(obj->RefCount(), 0);
    {
        // The count starts at 0, and nothing here deletes obj by hand; releasing the last
        // reference at the end of this block destroys it.
        rtl::IntfPtr<IRecordSetProvider> p(obj->Provider());
        EXPECT_EQ(obj->RefCount(), 1);
        void* other = nullptr;
        EXPECT_FALSE(p->QueryInterface(rtl::Guid::Parse("{00000000-1111-2222-3333-444444444444}"), &other));
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(obj->RefCount(), 1);
        auto base = rtl::Supports<IRecordSetProvider>(static_cast<rtl::IInterface*>(p.Get()));
        EXPECT_EQ(obj->RefCount(), 2);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(RecordSetProvider, MethodsReturnStatuses)
{
    TRecordSetProviderImpl* obj = TRecordSetProviderImpl::Create();
    rtl::IntfPtr<IRecordSetProvider> p(obj->Provider());
    obj->SetFieldNames(std::string_view("a;b"));
    // Neither call below yields 7, so an output left unwritten would show. False comes back as 0
    // and true as -1.
    std::int32_t b = 7;
    EXPECT_EQ(p->FetchNext(b), kRsOk);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(p->IsEmpty(b), kRsOk);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(p->SetCurPosition(5), kRsUnexpected);  // fails instead of raising
    std::string name = "stale";
    EXPECT_EQ(p->GetFieldName(9, name), kRsUnexpected);
    EXPECT_EQ(name, "");
    obj->AddRecord(std::vector<Variant>{Variant(1), Variant("x")});
    obj->AddRecord(std::vector<Variant>{Variant(2), Variant("y")});
    EXPECT_EQ(p->Rewind(), kRsOk);

    // Read through the consumer, as another module would.
    TOleRecordSet ole(p);
    EXPECT_EQ(ole.GetFieldCount(), 2);
    EXPECT_EQ(ole.GetRowCount(), 2);
    ASSERT_TRUE(ole.FetchNext());
    EXPECT_EQ(ole.GetStr("b", ""), "x");
    EXPECT_EQ(ole.GetFieldValue(Variant("b")).VType(), rtl::varOleStr);
    EXPECT_TRUE(ole.Locate(Variant("a"), Variant(2), false));
    EXPECT_TRUE(ole.AtEnd());
    EXPECT_THROW(ole.GetFieldValue(Variant("zz")), rtl::Exception);
    ole.SetCurPosition(0);  // the generic positioning over the provider
    EXPECT_EQ(ole.GetCurPosition(), 0);

    ole.Rewind();
    auto copy = TRecordSet::CloneAsArray(*p);
    EXPECT_EQ(copy->GetRowCount(), 2);
    EXPECT_EQ(copy->GetCurPosition(), -1);
    // "B" finds the field "b", since names match without regard to case.
    EXPECT_EQ(copy->GetRowFieldByIndexOrName(1, Variant("B")).VType(), rtl::varOleStr);
}

}  // namespace
}  // namespace data
