#include "devices/terminals/shared/payment_abi.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/rtl/codec.h"

#include "devices/terminals/shared/tests/terminals_test_util.h"

namespace terminals::abi {
namespace {

using namespace terminals::testing;

// References held on a host object now.
template <class I>
std::int32_t Refs(const IntfPtr<I>& p)
{
    p.Get()->AddRef();
    return p.Get()->Release();
}

class TDriverLibrary {
public:
    TDriverLibrary() : handle_(dlopen(NR_TEST_PAYMENT_DRIVER, RTLD_NOW | RTLD_LOCAL)) {}
    ~TDriverLibrary()
    {
        if (handle_) dlclose(handle_);
    }
    void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    const char* Error() const { return handle_ ? "" : dlerror(); }

private:
    void* handle_;
};

TEST(PaymentAbiTest, DriverLibraryChangesAListThroughTheTables)
{
    TDriverLibrary library;
    using TakeLoyalty = std::int32_t (*)(NrPaymentList*, NrCurrency, char*, std::uint32_t);
    auto take = reinterpret_cast<TakeLoyalty>(library.Symbol("TestDriverTakeLoyalty"));
    ASSERT_TRUE(take) << library.Error();

    IntfPtr<IPaymentList> list = NewPaymentList();
    IntfPtr<IPaymentItem> fuel = list->AddItem(2, nullptr, M(5000), 1);
    fuel->SetItemName("АИ-95");
    fuel->SetQuantity(10000);
    fuel->AddDiscount(9, 1, 1.0);  // an old discount the driver drops
    IntfPtr<IPaymentItem> coffee = list->AddItem(2, nullptr, M(10000), 1000);
    coffee->SetQuantity(1000);
    const std::int32_t listRefs = Refs(list);
    const std::int32_t fuelRefs = Refs(fuel);
    const std::int64_t liveBefore = LiveWrapperCount();

    NrPaymentList* exported = ExportPaymentList(list);
    char note[64] = {};
    const std::int32_t step = take(exported, M(5000).Raw(), note, sizeof note);
    exported->vtbl->Release(exported);
    ASSERT_EQ(step, 0) << "the driver failed at step " << step;

    // What the host sees afterwards.
    EXPECT_EQ(fuel->PriceDiscount(), M(1000)) << "10 % off 50.00, then 50.00 of bonus over 10 litres";
    EXPECT_EQ(fuel->Price(), M(4000));
    EXPECT_EQ(fuel->AmountDue(), M(40000));
    EXPECT_EQ(fuel->AmountDiscount(), M(5000));
    EXPECT_FALSE(fuel->HasDiscount(9)) << "the driver's matcher removed kind 9";
    std::uint8_t type = 0;
    double value = 0;
    ASSERT_TRUE(fuel->GetDiscount(5, type, value));
    EXPECT_EQ(type, 0);
    EXPECT_DOUBLE_EQ(value, 10);
    EXPECT_EQ(fuel->CtxGet("CardNumber").StrValue(), "7788");
    EXPECT_EQ(coffee->AmountDiscount(), M(0)) << "the bonus fitted into the first position";
    EXPECT_EQ(list->AmountDiscount(), M(5000));
    EXPECT_EQ(list->GetPaymentTypeDetail().StrValue(), "бонус") << "1251 text arrives as UTF-8";
    EXPECT_STREQ(note, "invalid payment item index 99");

    // Every reference the driver took was given back.
    EXPECT_EQ(LiveWrapperCount(), liveBefore);
    EXPECT_EQ(Refs(list), listRefs);
    EXPECT_EQ(Refs(fuel), fuelRefs);
}

TEST(PaymentAbiTest, ValuesAcrossTheBoundary)
{
    IntfPtr<IPaymentItem> item = NewPaymentItem(0, nullptr, M(100), 1);
    NrPaymentItem* c = ExportPaymentItem(item);
    const struct {
        const char* name;
        Variant value;
        std::uint16_t kind;
        std::int64_t integer;
    } rows[] = {
        {"32-bit integer", Variant(95), 3, 95},
        {"64-bit integer", Variant(static_cast<long long>(-5000000000)), 20, -5000000000},
        {"boolean", Variant(true), 11, 1},
        {"currency", Variant(M(1234)), 6, 123400},
        {"empty", Variant(), 0, 0},
        {"null", Variant::Null(), 1, 0},
    };
    for (const auto& row : rows) {
        item->SetItemCode(row.value);
        NrVariant out = NR_VARIANT_INIT;
        ASSERT_EQ(c->vtbl->GetItemCode(c, &out), NR_OK) << row.name;
        EXPECT_EQ(out.kind, row.kind) << row.name;
        EXPECT_EQ(out.value.i, row.integer) << row.name;
        // And back in: the host keeps the same value.
        ASSERT_EQ(c->vtbl->SetItemCode(c, &out), NR_OK) << row.name;
        EXPECT_EQ(item->GetItemCode().VType(), row.value.VType()) << row.name;
    }

    // Texts: 1251 out, with the length even when the buffer is short.
    item->SetItemVAT(Variant("НДС 20%"));
    char small[4];
    NrVariant text = NR_VARIANT_INIT;
    text.value.text = small;
    text.capacity = sizeof small;
    EXPECT_EQ(c->vtbl->GetItemVAT(c, &text), NR_E_BUFFER);
    EXPECT_EQ(text.length, 7u);
    EXPECT_STREQ(small, "\xcd\xc4\xd1") << "cut to the buffer, zero-terminated";
    char big[16];
    text.value.text = big;
    text.capacity = sizeof big;
    EXPECT_EQ(c->vtbl->GetItemVAT(c, &text), NR_OK);
    EXPECT_STREQ(big, "\xcd\xc4\xd1 20%");

    // Failures report themselves and never throw.
    NrVariant unsupported = NR_VARIANT_INIT;
    unsupported.kind = 0x2011;  // an array of bytes does not cross
    EXPECT_EQ(c->vtbl->SetTag(c, &unsupported), NR_E_INVALIDARG);
    char message[64];
    std::uint32_t length = 0;
    EXPECT_EQ(c->vtbl->LastErrorText(c, message, sizeof message, &length), NR_OK);
    EXPECT_STREQ(message, "unsupported value kind 8209");
    EXPECT_EQ(c->vtbl->SetQuantityFractionQuantum(c, 0), NR_E_FAIL);
    c->vtbl->LastErrorText(c, message, sizeof message, &length);
    EXPECT_EQ(rtl::codec::ToUtf8(std::string_view(message, length)), kBadQuantumError);
    EXPECT_EQ(c->vtbl->GetTag(c, nullptr), NR_E_POINTER);

    // An object of another origin is refused, not trusted.
    struct {
        const void* vtbl;
    } stranger{&stranger};
    EXPECT_EQ(c->vtbl->RemoveDiscount(c, reinterpret_cast<NrDiscount*>(&stranger)), NR_E_INVALIDARG);
    EXPECT_FALSE(ImportDiscount(reinterpret_cast<NrDiscount*>(&stranger)));

    // Tables of one object answer for each other, and the identity holds.
    const NrGuid listIid = NR_IID_IPAYMENTLIST;
    const NrGuid contextIid = NR_IID_IWITHCONTEXT;
    void* out = nullptr;
    EXPECT_EQ(c->vtbl->QueryInterface(c, &listIid, &out), NR_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(c->vtbl->QueryInterface(c, &contextIid, &out), NR_OK);
    EXPECT_EQ(out, c) << "the item's own table begins with the context slots";
    c->vtbl->Release(c);
    EXPECT_EQ(ImportPaymentItem(c), item);
    c->vtbl->Release(c);
    EXPECT_EQ(Refs(item), 1);
}

TEST(PaymentAbiTest, ItemRecordThroughTheTable)
{
    IntfPtr<IPaymentItem> item = NewPaymentItem(2, nullptr, M(5000), 1000);
    item->SetItemName("АИ-92");
    item->SetItemCode(Variant(92));
    item->SetItemVAT(Variant("20%"));
    item->SetTag(Variant(IntfPtr<IDiscount>(NewZeroDiscount(3))));
    item->SetQuantity(2000);
    item->AddDiscount(1, 1, 1.5);
    const std::int32_t itemRefs = Refs(item);
    NrPaymentItem* c = ExportPaymentItem(item);

    NrPaymentItemRecord rec{};
    rec.header = {sizeof rec, NR_PAYMENT_ABI_LEVEL};
    char name[16];
    char vat[8];
    rec.ItemName = name;
    rec.ItemNameCapacity = sizeof name;
    rec.ItemVAT.value.text = vat;
    rec.ItemVAT.capacity = sizeof vat;
    ASSERT_EQ(c->vtbl->GetItemRecord(c, &rec), NR_OK);
    EXPECT_STREQ(name, "\xc0\xc8-92");
    EXPECT_EQ(rec.ItemNameLength, 5u);
    EXPECT_EQ(rec.ItemCode.kind, 3);
    EXPECT_EQ(rec.ItemCode.value.i, 92);
    EXPECT_STREQ(vat, "20%");
    EXPECT_EQ(rec.Quantity, 2000);
    EXPECT_EQ(rec.BaseAmount, M(9700).Raw());
    EXPECT_EQ(rec.PriceDiscount, M(150).Raw());
    EXPECT_EQ(rec.QuantityFractionQuantum, 1000);
    EXPECT_EQ(rec.QuantityRoundMethod, 2);
    ASSERT_TRUE(rec.DiscountList);
    std::int32_t count = 0;
    EXPECT_EQ(rec.DiscountList->vtbl->Count(rec.DiscountList, &count), NR_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(rec.Tag.kind, 13) << "an interface value crosses as one of the tables' objects";
    NrDiscount* tag = nullptr;
    const NrGuid discountIid = NR_IID_IDISCOUNT;
    ASSERT_EQ(rec.Tag.value.intf->vtbl->QueryInterface(rec.Tag.value.intf, &discountIid, reinterpret_cast<void**>(&tag)),
              NR_OK);
    std::uint8_t kind = 0;
    EXPECT_EQ(tag->vtbl->Kind(tag, &kind), NR_OK);
    EXPECT_EQ(kind, 3);
    tag->vtbl->Release(tag);
    rec.Tag.value.intf->vtbl->Release(rec.Tag.value.intf);
    rec.DiscountList->vtbl->Release(rec.DiscountList);

    // Without a buffer only the length is asked for.
    std::uint32_t length = 0;
    EXPECT_EQ(c->vtbl->GetItemName(c, nullptr, 0, &length), NR_OK);
    EXPECT_EQ(length, 5u);
    c->vtbl->Release(c);
    EXPECT_EQ(Refs(item), itemRefs);
    EXPECT_EQ(LiveWrapperCount(), 0);
}

TEST(PaymentAbiTest, TableLayout)
{
    // The agreed slot order: the count of slots before each interface's own
    // ones, and the first and last of them.
    constexpr std::size_t slot = sizeof(void*);
    EXPECT_EQ(offsetof(NrDiscountVtbl, QueryInterface), sizeof(NrAbiHeader));
    EXPECT_EQ(offsetof(NrDiscountVtbl, Context), sizeof(NrAbiHeader) + 3 * slot);
    EXPECT_EQ(offsetof(NrDiscountVtbl, IsZero), sizeof(NrAbiHeader) + 13 * slot);
    EXPECT_EQ(offsetof(NrDiscountVtbl, Copy), sizeof(NrAbiHeader) + 22 * slot);
    EXPECT_EQ(offsetof(NrDiscountVtbl, DiscountValue), sizeof(NrAbiHeader) + 32 * slot);
    EXPECT_EQ(offsetof(NrDiscountListVtbl, Clear), sizeof(NrAbiHeader) + 22 * slot);
    EXPECT_EQ(offsetof(NrDiscountListVtbl, DifferenceWith), sizeof(NrAbiHeader) + 54 * slot) << "33 list slots";
    EXPECT_EQ(offsetof(NrPaymentItemVtbl, Copy), sizeof(NrAbiHeader) + 13 * slot);
    EXPECT_EQ(offsetof(NrPaymentItemVtbl, CalcPartialCost), sizeof(NrAbiHeader) + 74 * slot) << "62 item slots";
    EXPECT_EQ(offsetof(NrPaymentListVtbl, IncAmountDiscount), sizeof(NrAbiHeader) + 39 * slot) << "27 list slots";
    EXPECT_EQ(sizeof(NrVariant), 32u);
    NrPaymentList* c = ExportPaymentList(NewPaymentList());
    EXPECT_EQ(c->vtbl->header.size, sizeof(NrPaymentListVtbl));
    EXPECT_EQ(c->vtbl->header.level, NR_PAYMENT_ABI_LEVEL);
    c->vtbl->Release(c);
}

}  // namespace
}  // namespace terminals::abi
