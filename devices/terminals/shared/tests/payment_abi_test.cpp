#include "devices/terminals/shared/payment_abi.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/rtl/codec.h"
#include "platform/os/tests/build_paths.h"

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
    ASSERT_EQ(
        rec.Tag.value.intf->vtbl->QueryInterface(rec.Tag.value.intf, &discountIid, reinterpret_cast<void**>(&tag)),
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

// A byte stream as a library would implement one: bytes in memory, read
// from the front; `limit` cuts reads short to play a broken medium.
struct TMemoryCStream {
    NrSequentialStream base{&kVtbl};
    std::string bytes;
    std::size_t at = 0;
    std::size_t limit = SIZE_MAX;

    static std::int32_t Read(NrSequentialStream* self, void* buffer, std::uint32_t count, std::uint32_t* done)
    {
        auto* s = reinterpret_cast<TMemoryCStream*>(self);
        const std::size_t n =
            std::min<std::size_t>({count, s->bytes.size() - s->at, s->limit - std::min(s->limit, s->at)});
        std::memcpy(buffer, s->bytes.data() + s->at, n);
        s->at += n;
        *done = static_cast<std::uint32_t>(n);
        return NR_OK;
    }
    static std::int32_t Write(NrSequentialStream* self, const void* buffer, std::uint32_t count, std::uint32_t* done)
    {
        reinterpret_cast<TMemoryCStream*>(self)->bytes.append(static_cast<const char*>(buffer), count);
        *done = count;
        return NR_OK;
    }
    static std::int32_t QueryInterface(NrSequentialStream*, const NrGuid*, void** out)
    {
        *out = nullptr;
        return NR_E_NOINTERFACE;
    }
    static std::uint32_t Count(NrSequentialStream*) { return 1; }
    static constexpr NrSequentialStreamVtbl kVtbl = {
        {sizeof(NrSequentialStreamVtbl), NR_PAYMENT_ABI_LEVEL}, QueryInterface, Count, Count, Read, Write};
};

TEST(PaymentAbiTest, StoredFormThroughTheTables)
{
    RegisterPaymentLoaders();
    IntfPtr<IPaymentList> list = NewPaymentList();
    IntfPtr<IPaymentItem> item = list->AddItem(2, nullptr, M(4500), 1000);
    item->SetItemName("АИ-95");
    item->SetQuantity(3000);
    item->AddDiscount(4, 0, 10);
    list->SetPaymentTypeCode(5);
    const std::int32_t listRefs = Refs(list);

    NrPaymentList* c = ExportPaymentList(list);
    const NrGuid streamIid = NR_IID_ISEQSTREAMABLE;
    NrSeqStreamable* streamable = nullptr;
    ASSERT_EQ(c->vtbl->QueryInterface(c, &streamIid, reinterpret_cast<void**>(&streamable)), NR_OK);
    NrGuid classId{};
    ASSERT_EQ(streamable->vtbl->GetClassID(streamable, &classId), NR_OK);
    const NrGuid listIid = NR_IID_IPAYMENTLIST;
    EXPECT_EQ(std::memcmp(&classId, &listIid, sizeof classId), 0) << "a payment list names itself by its interface";

    TMemoryCStream out;
    ASSERT_EQ(streamable->vtbl->Store(streamable, &out.base), NR_OK);
    terminals::testing::Wire host;
    core::seqstream::StoreSeqStreamable(host.S(), list.Get());
    EXPECT_EQ(out.bytes, host.memory.Data()) << "the same bytes as the host writes";

    // Into a fresh list through the tables.
    IntfPtr<IPaymentList> copy = NewPaymentList();
    NrPaymentList* cc = ExportPaymentList(copy);
    NrSeqStreamable* into = nullptr;
    ASSERT_EQ(cc->vtbl->QueryInterface(cc, &streamIid, reinterpret_cast<void**>(&into)), NR_OK);
    TMemoryCStream in;
    in.bytes = out.bytes;
    ASSERT_EQ(into->vtbl->Load(into, &in.base), NR_OK);
    EXPECT_TRUE(copy->Equals(list));
    EXPECT_EQ(copy->Get(0)->GetItemName(), "АИ-95");

    // Back from the stream table to the tables with context slots.
    const NrGuid contextIid = NR_IID_IWITHCONTEXT;
    const NrGuid baseIid = NR_IID_IDISCOUNTBASE;
    NrPaymentList* again = nullptr;
    ASSERT_EQ(into->vtbl->QueryInterface(into, &contextIid, reinterpret_cast<void**>(&again)), NR_OK);
    std::int32_t count = 0;
    EXPECT_EQ(again->vtbl->Count(again, &count), NR_OK) << "the context request gives the list's own table";
    EXPECT_EQ(count, 1);
    void* none = nullptr;
    EXPECT_EQ(into->vtbl->QueryInterface(into, &baseIid, &none), NR_E_NOINTERFACE) << "a payment list has no prices";
    again->vtbl->Release(again);
    NrDiscount* discount = nullptr;
    ASSERT_EQ(copy->Get(0)->DiscountList()->Count(), 1);
    NrDiscountList* discounts = ExportDiscountList(copy->Get(0)->DiscountList());
    ASSERT_EQ(discounts->vtbl->First(discounts, &discount), NR_OK);
    NrSeqStreamable* discountForm = nullptr;
    ASSERT_EQ(discount->vtbl->QueryInterface(discount, &streamIid, reinterpret_cast<void**>(&discountForm)), NR_OK);
    NrDiscount* asBase = nullptr;
    ASSERT_EQ(discountForm->vtbl->QueryInterface(discountForm, &baseIid, reinterpret_cast<void**>(&asBase)), NR_OK);
    std::int32_t zero = 1;
    EXPECT_EQ(asBase->vtbl->IsZero(asBase, &zero), NR_OK);
    EXPECT_EQ(zero, 0);
    asBase->vtbl->Release(asBase);
    discountForm->vtbl->Release(discountForm);
    discount->vtbl->Release(discount);
    discounts->vtbl->Release(discounts);

    // A medium that breaks off mid-way reports it.
    TMemoryCStream cut;
    cut.bytes = out.bytes;
    cut.limit = 20;
    EXPECT_EQ(into->vtbl->Load(into, &cut.base), NR_E_FAIL);
    char message[64];
    std::uint32_t length = 0;
    into->vtbl->LastErrorText(into, message, sizeof message, &length);
    EXPECT_STREQ(message, "unable to read from stream");

    into->vtbl->Release(into);
    cc->vtbl->Release(cc);
    streamable->vtbl->Release(streamable);
    c->vtbl->Release(c);
    EXPECT_EQ(Refs(list), listRefs);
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
