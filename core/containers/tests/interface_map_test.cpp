/*
 * Checks TInterfaceMap, an integer-keyed map in key order that holds counted interface references.
 * Probe objects raise a counter in the test when built and lower it when destroyed, which shows
 * exactly when the map lets go of a reference.
 */
#include "core/containers/interface_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

class IProbe : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{8E3C1B7A-5D20-4F96-B1A4-3C7E9D0F2A58}");
    virtual int Id() = 0;

protected:
    // Protected, so code that holds only an IProbe pointer cannot delete the object; its lifetime
    // is left to reference counting.
    ~IProbe() = default;
};

class TProbe final : public rtl::TInterfacedObject<IProbe> {
public:
    TProbe(int id, int* alive) : id_(id), alive_(alive) { ++*alive_; }
    ~TProbe() override { --*alive_; }
    int Id() override { return id_; }

private:
    int id_;
    // Points at a counter in the test, which must outlive the probe; the tests therefore declare
    // it before the map.
    int* alive_;
};

// Only for objects that implement IProbe, since the result of the query is used at once.
int IdOf(const rtl::IntfPtr<rtl::IInterface>& p) { return rtl::Supports<IProbe>(p)->Id(); }

std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const rtl::Exception& e) {
        return e.what();
    }
    // Matches no expected message, so a call that fails to raise shows up as a plain text
    // mismatch.
    return "<no error>";
}

TEST(InterfaceMapTest, SortedPutReplaceAndRelease)
{
    int alive = 0;
    {
        TInterfaceMap map;
        EXPECT_EQ(map.Capacity(), 4);
        for (int key : {30, 10, 20, -5, 40}) map.Put(key, rtl::IntfPtr<rtl::IInterface>(new TProbe(key, &alive)));
        EXPECT_EQ(map.Count(), 5);
        EXPECT_EQ(map.Capacity(), 10);  // full at 4: 2 * 4 + 2
        const int expected[] = {-5, 10, 20, 30, 40};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(map.KeyAt(i), expected[i]);
        map.Put(20, rtl::IntfPtr<rtl::IInterface>(new TProbe(99, &alive)));
        EXPECT_EQ(alive, 5);  // the replaced one is released
        EXPECT_EQ(IdOf(map.ValueAt(map.IndexOf(20))), 99);
        map.DeleteAt(0);
        EXPECT_EQ(alive, 4);
        EXPECT_FALSE(map.Contains(-5));
        EXPECT_EQ(map.IndexOf(-5), -1);
    }
    // Leaving the scope destroyed the map, which released its remaining four probes.
    EXPECT_EQ(alive, 0);
}

TEST(InterfaceMapTest, ExtractAndIndexChecks)
{
    int alive = 0;
    TInterfaceMap map;
    map.Put(1, rtl::IntfPtr<rtl::IInterface>(new TProbe(1, &alive)));
    EXPECT_FALSE(map.Extract(2));
    EXPECT_EQ(map.Count(), 1);
    // The reference passes to the caller: the map is empty, yet the probe lives until taken is
    // reset.
    rtl::IntfPtr<rtl::IInterface> taken = map.Extract(1);
    ASSERT_TRUE(taken);
    EXPECT_EQ(IdOf(taken), 1);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(alive, 1);
    taken.Reset();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(ErrorOf([&] { map.KeyAt(0); }), "invalid index: 0");
    EXPECT_EQ(ErrorOf([&] { map.ValueAt(-1); }), "invalid index: -1");
    EXPECT_EQ(ErrorOf([&] { map.DeleteAt(3); }), "invalid index: 3");
}

TEST(InterfaceMapTest, Iterator)
{
    int alive = 0;
    TInterfaceMap map;
    auto empty = map.Iterator();
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_FALSE(empty->Next());
    for (int key : {3, 1, 2}) map.Put(key, rtl::IntfPtr<rtl::IInterface>(new TProbe(key * 10, &alive)));
    auto it = map.Iterator();
    EXPECT_FALSE(it->IsEmpty());
    // Before the first Next the position is -1, and that is the index the message reports.
    EXPECT_EQ(ErrorOf([&] { it->CurKey(); }), "invalid index: -1");
    std::string walked;
    while (it->Next()) walked += std::to_string(it->CurKey()) + "=" + std::to_string(IdOf(it->CurValue())) + " ";
    EXPECT_EQ(walked, "1=10 2=20 3=30 ");
    EXPECT_FALSE(it->Next());  // stays at the end
    it->Reset();
    EXPECT_TRUE(it->Next());
    EXPECT_EQ(it->CurKey(), 1);
}

}  // namespace
}  // namespace core
