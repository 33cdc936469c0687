#include "devices/terminals/shared/discount.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/values/json_encoder.h"
#include "devices/terminals/shared/tests/terminals_test_util.h"

namespace terminals {
namespace {

using namespace terminals::testing;
namespace seq = core::seqstream;

struct D {
    std::uint8_t type;
    double value;
    std::uint8_t kind = 0;
};

IntfPtr<IDiscountList> ListOf(const std::vector<D>& ds)
{
    IntfPtr<IDiscountList> list = NewDiscountList(nullptr);
    for (const D& d : ds) list->AddNew(d.type, d.kind, d.value, nullptr);
    return list;
}

TEST(DiscountTest, PriceThroughList)
{
    const struct {
        const char* name;
        std::vector<D> discounts;
        rtl::Currency price;
        rtl::Currency expected;
    } rows[] = {
        {"empty list only rounds", {}, rtl::Currency::FromRaw(100049), M(1000)},
        {"one zero discount rounds the price", {{1, 0}}, rtl::Currency::FromRaw(100049), M(1000)},
        {"fixed, then percent, then maximum", {{5, 40}, {0, 10}, {2, 50}}, M(10000), M(4000)},
        {"maximum comes last whatever its place", {{5, 46}, {0, 10}, {2, 50}}, M(10000), M(4500)},
        {"fixed price comes first whatever its place", {{1, 5}, {2, 50}}, M(10000), M(4500)},
        {"money off beyond the price gives 0", {{1, 60}}, M(5000), M(0)},
        {"negative percent is a markup", {{0, -10}}, M(10000), M(11000)},
        {"maximum above the price keeps the price", {{5, 60}}, M(5000), M(5000)},
        {"amount discounts leave the price", {{3, 10}, {4, 5}}, M(10000), M(10000)},
    };
    for (const auto& row : rows) {
        IntfPtr<IDiscountList> list = ListOf(row.discounts);
        EXPECT_EQ(list->CalcPriceBeforeAmountDiscount(row.price), row.expected) << row.name;
        if (row.discounts.size() == 1) {
            IntfPtr<IDiscount> single = list->First();
            EXPECT_EQ(single->CalcPriceBeforeAmountDiscount(row.price), row.expected) << row.name << " (alone)";
        }
    }
}

TEST(DiscountTest, ZeroDiscounts)
{
    const struct {
        const char* name;
        std::uint8_t type;
        double value;
        bool zero;
    } rows[] = {
        {"fixed price 0 is not zero", 2, 0, false},
        {"maximum price 0 is not zero", 5, 0, false},
        {"percent below a millionth is zero", 0, 0.0000004, true},
        {"a millionth is not zero", 1, 0.000001, false},
        {"negative below a millionth is zero", 4, -0.0000009, true},
        {"neutral discount", 1, 0, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IsZeroDiscount(row.type, row.value), row.zero) << row.name;
        EXPECT_EQ(NewDiscount(0, row.type, nullptr, row.value)->IsZero(), row.zero) << row.name;
    }
    IntfPtr<IDiscountList> list = ListOf({{0, 0}, {4, 0.0000001}});
    EXPECT_TRUE(list->IsZero());
    EXPECT_TRUE(NewDiscountList(nullptr)->IsZero()) << "an empty list is zero";
    list->AddNew(5, 0, 0, nullptr);
    EXPECT_TRUE(list->NotZero());
    list->Zeroize();
    EXPECT_TRUE(list->IsZero()) << "zeroize makes every item neutral, type 5 included";
}

TEST(DiscountTest, Equality)
{
    const struct {
        const char* name;
        D a;
        D b;
        bool equal;
    } rows[] = {
        {"two zero discounts of other kinds and types", {0, 0, 3}, {4, 0, 9}, true},
        {"zero against non-zero", {1, 0}, {1, 0.5}, false},
        {"values equal to a millionth", {0, 10}, {0, 10.0000001}, true},
        {"values a millionth apart", {0, 10}, {0, 10.000002}, false},
        {"same value, other type", {0, 10}, {1, 10}, false},
        {"fixed price 0 is not the neutral discount", {2, 0}, {1, 0}, false},
    };
    for (const auto& row : rows) {
        IntfPtr<IDiscount> a = NewDiscount(row.a.kind, row.a.type, nullptr, row.a.value);
        IntfPtr<IDiscount> b = NewDiscount(row.b.kind, row.b.type, nullptr, row.b.value);
        EXPECT_EQ(a->Equals(b), row.equal) << row.name;
        EXPECT_EQ(a->Equals(row.b.type, row.b.value), row.equal) << row.name;
    }
    EXPECT_TRUE(ListOf({}).Get()->Equals(nullptr)) << "a nil list equals an empty one";
    EXPECT_FALSE(ListOf({{0, 1}})->Equals(ListOf({{0, 1}, {1, 0}})));
}

TEST(DiscountTest, CalcByQuantity)
{
    const struct {
        const char* name;
        std::vector<D> discounts;
        rtl::Currency price;
        Quantas quantity;
        rtl::Currency amountDiscount;
        rtl::Currency discountedPrice;
        rtl::Currency amount;
        rtl::Currency applied;
    } rows[] = {
        {"10 percent of the amount on 3 x 3.33 follows the rounded unit price",
         {{3, 10}},
         M(333),
         3000,
         M(0),
         M(300),
         M(900),
         M(0)},
        {"the same refunded", {{3, 10}}, M(333), -3000, M(0), M(300), M(-900), M(0)},
        {"quantity 0 costs nothing", {{3, 10}}, M(333), 0, M(0), M(333), M(0), M(0)},
        {"explicit amount discount lowers the unit price", {}, M(333), 3000, M(100), M(300), M(900), M(99)},
        {"amount discount above the cost takes it all", {}, M(1000), 1000, M(1500), M(0), M(0), M(1000)},
        {"money off the amount", {{4, 1}}, M(1000), 2000, M(0), M(950), M(1900), M(0)},
    };
    for (const auto& row : rows) {
        TDiscountCalcResult r;
        ListOf(row.discounts)->CalcByQuantity(r, row.price, row.quantity, row.amountDiscount);
        EXPECT_EQ(r.Price, row.price) << row.name;
        EXPECT_EQ(r.DiscountedPrice, row.discountedPrice) << row.name;
        EXPECT_EQ(r.PriceDiscount, row.price - row.discountedPrice) << row.name;
        EXPECT_EQ(r.Amount, row.amount) << row.name;
        EXPECT_EQ(r.AppliedAmountDiscount, row.applied) << row.name;
        EXPECT_EQ(r.Quantity, row.quantity) << row.name;
    }
}

TEST(DiscountTest, CalcByAmount)
{
    TDiscountCalcResult r;
    IntfPtr<IDiscountList> list = ListOf({{3, 10}});
    // 90.00 paid with 10 % off the amount buys what 100.00 buys at 50.00.
    list->CalcByAmount(2, r, M(5000), M(9000), 1, rtl::Currency());
    EXPECT_EQ(r.Quantity, 2000);
    EXPECT_EQ(r.Amount, M(9000)) << "the caller's amount is kept";
    list->CalcByAmount(2, r, M(5000), M(-9000), 1, rtl::Currency());
    EXPECT_EQ(r.Quantity, -2000) << "a negative amount buys a negative quantity";
    list->CalcByAmount(2, r, M(5000), M(0), 1, rtl::Currency());
    EXPECT_EQ(r.Quantity, 0);
    EXPECT_EQ(ErrorOf([&] { ListOf({})->CalcByAmount(2, r, M(0), M(0), 1, rtl::Currency()); }),
              "Невозможно рассчитать количество по стоимости: нулевая цена")
        << "a zero price is refused whatever the amount";
    EXPECT_EQ(ListOf({{2, 40}})->CalcQuantity(2, M(5000), M(10000), 1000), 2000) << "fixed price 40 with whole units";
    EXPECT_EQ(ListOf({{0, 10}})->CalcAmount(M(5000), 2000), M(9000));
}

TEST(DiscountTest, UndoingAmountDiscounts)
{
    const struct {
        const char* name;
        D discount;
        rtl::Currency amount;
        rtl::Currency expected;
        const char* error;
    } rows[] = {
        {"10 percent off 100 came from 111.11", {3, 10}, M(10000), M(11111), ""},
        {"money off is added back", {4, 5}, M(9500), M(10000), ""},
        {"price types leave the amount", {0, 10}, M(9000), M(9000), ""},
        {"more than 100 percent gives 0", {3, 150}, M(9000), M(0), ""},
        {"regression: 100 percent is refused, not divided by zero", {3, 100}, M(9000), M(0), kUnapplyFullPercentError},
    };
    for (const auto& row : rows) {
        rtl::Currency got;
        EXPECT_EQ(
            ErrorOf([&] { got = UnapplyDiscountFromAbsAmount(row.discount.type, row.discount.value, row.amount); }),
            row.error)
            << row.name;
        if (!*row.error) {
            EXPECT_EQ(got, row.expected) << row.name;
        }
    }
    // Through a sale by money the refusal reaches the caller as the same text.
    TDiscountCalcResult r;
    EXPECT_EQ(ErrorOf([&] {
                  ListOf({{3, 100}})->CalcByAmount(2, r, M(5000), M(1000), 1, rtl::Currency());
              }),
              kUnapplyFullPercentError);
}

TEST(DiscountTest, Folding)
{
    const struct {
        const char* name;
        std::vector<D> discounts;
        std::uint8_t type;
        double value;
        std::uint8_t amountType;
        double amountValue;
    } rows[] = {
        {"nothing folds to the neutral discount", {}, 1, 0, 4, 0},
        {"zero items are ignored", {{0, 0}, {4, 0}}, 1, 0, 4, 0},
        {"one price discount stays itself", {{0, 10}}, 0, 10, 4, 10},
        {"one amount discount stays itself", {{3, 10}}, 3, 10, 3, 10},
        {"two price discounts fold to money off the price", {{0, 10}, {1, 5}}, 1, 15, 4, 15},
        {"percent and money off the amount", {{3, 10}, {4, 5}}, 1, 15, 4, 15},
    };
    for (const auto& row : rows) {
        IntfPtr<IDiscountList> list = ListOf(row.discounts);
        std::uint8_t type = 99;
        double value = -1;
        list->Fold(type, value, M(10000), 1000);
        EXPECT_EQ(type, row.type) << row.name;
        EXPECT_DOUBLE_EQ(value, row.value) << row.name;
        list->FoldForAmount(type, value, M(10000));
        EXPECT_EQ(type, row.amountType) << row.name;
        EXPECT_DOUBLE_EQ(value, row.amountValue) << row.name;
    }
}

TEST(DiscountTest, DisplayText)
{
    const struct {
        const char* name;
        D discount;
        const char* text;
    } rows[] = {
        {"percent off the price", {0, 10}, "-10%"},
        {"percent markup", {0, -5.5}, "+5,5%"},
        {"money off the price", {1, 2.5}, "-2,50 р."},
        {"fixed price", {2, 45}, "=45,00 р."},
        {"regression: percent off the amount shows a percent", {3, 10}, "С-10%"},
        {"money off the amount", {4, 15}, "С-15,00 р."},
        {"maximum price", {5, 40}, "=40,00 р."},
        {"zero percent has no minus", {0, 0}, "0%"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NewDiscount(0, row.discount.type, nullptr, row.discount.value)->DisplayString(), row.text)
            << row.name;
    EXPECT_EQ(ListOf({{0, 10}, {1, 0}, {4, 15}})->DisplayString(), "-10%, С-15,00 р.") << "zero items are left out";
    EXPECT_EQ(ListOf({{1, 0}})->DisplayString(), "");
}

class TKindMatcher final : public IDiscountMatcher {
public:
    explicit TKindMatcher(std::uint8_t kind) : kind_(kind) {}
    bool Matches(const IntfPtr<IDiscount>& d) override { return d->Kind() == kind_; }

private:
    std::uint8_t kind_;
};

std::string Kinds(const IntfPtr<IDiscountList>& list)
{
    std::string out;
    if (!list) return "nil";
    for (std::int32_t i = 0; i < list->Count(); ++i) out += std::to_string(list->Get(i)->Kind());
    return out;
}

TEST(DiscountTest, ListEditing)
{
    IntfPtr<IDiscountList> list = NewDiscountList(nullptr);
    IntfPtr<IDiscount> a = list->AddNew(0, 1, 10, nullptr);
    IntfPtr<IDiscount> b = list->AddNew(1, 2, 5, nullptr);
    list->AddNew(1, 3, 1, a);
    EXPECT_EQ(Kinds(list), "312") << "AddNew in front of a";
    list->Add(NewZeroDiscount(4), NewZeroDiscount(9));
    EXPECT_EQ(Kinds(list), "3124") << "a 'before' not in the list appends";
    EXPECT_EQ(list->FindByKind(1, nullptr), a);
    EXPECT_FALSE(list->FindByKind(1, a)) << "search starts behind 'after'";
    EXPECT_EQ(list->FindByKind(2, a), b);
    EXPECT_EQ(list->FindOrAddByKind(7)->Kind(), 7);
    EXPECT_EQ(Kinds(list), "31247");
    EXPECT_TRUE(list->Last()->IsZero()) << "a found-or-added discount starts neutral";

    EXPECT_EQ(ErrorOf([&] { list->Get(5); }), "invalid discount index 5");
    EXPECT_EQ(ErrorOf([&] { list->Get(-1); }), "invalid discount index -1");
    EXPECT_EQ(ErrorOf([&] { list->Put(5, a); }), "invalid discount index 5") << "regression: Put checks its index";
    list->Put(4, b);
    EXPECT_EQ(Kinds(list), "31242");

    TKindMatcher two(2);
    EXPECT_EQ(Kinds(list->FindAllMatching(&two)), "22");
    EXPECT_EQ(Kinds(list->FindAllMatching(nullptr)), "nil") << "a nil matcher selects nothing";
    EXPECT_EQ(list->RemoveAllMatching(nullptr), 0);
    EXPECT_EQ(Kinds(list->ExtractAllMatching(&two)), "22");
    EXPECT_EQ(Kinds(list), "314");
    EXPECT_EQ(Kinds(list->ExtractAllByKind(8)), "nil");
    EXPECT_TRUE(list->Remove(a));
    EXPECT_FALSE(list->Remove(a));
    EXPECT_EQ(Kinds(list), "34");
}

TEST(DiscountTest, KindAndTagOperations)
{
    IntfPtr<IDiscountList> list = NewDiscountList(nullptr);
    IntfPtr<IDiscount> tagged = list->AddNew(0, 5, 10, nullptr);
    tagged->SetTag(Variant("t"));
    IntfPtr<IDiscount> other = list->AddNew(0, 5, 20, nullptr);
    other->SetTag(Variant("u"));
    IntfPtr<IDiscount> untagged = list->AddNew(0, 5, 30, nullptr);
    list->AddNew(0, 6, 40, nullptr);

    EXPECT_EQ(list->FindByKindAndTag(5, Variant("u"), nullptr), other);
    EXPECT_EQ(list->FindOrAddByKindAndTag(5, Variant("v"))->Tag().StrValue(), "v");
    EXPECT_EQ(list->ZeroizeAllByKindAndTag(5, Variant("t")), 1);
    EXPECT_TRUE(tagged->IsZero());
    EXPECT_FALSE(other->IsZero());
    // Removes the kind's items that do NOT carry the tag.
    EXPECT_EQ(list->RemoveAllByKindAndTag(5, Variant("t")), 3);
    EXPECT_EQ(Kinds(list), "56");
    EXPECT_EQ(list->First(), tagged);
    EXPECT_EQ(list->ZeroizeAllByKind(6), 1);
    EXPECT_EQ(list->RemoveAllByKind(6), 1);
    EXPECT_TRUE(list->HasKind(5));
    EXPECT_FALSE(list->HasKind(6));
}

TEST(DiscountTest, CopyAssignSnapshot)
{
    IntfPtr<IDiscountList> first = ListOf({{0, 10, 1}, {1, 5, 2}});
    first->CtxPut("Shift", Variant(3));
    IntfPtr<IDiscountList> shared = first->Copy();
    EXPECT_EQ(shared->CtxGet("Shift").IntValue(), 3);
    shared->Get(0)->Zeroize();
    EXPECT_TRUE(first->Get(0)->IsZero()) << "a copy shares the discount objects";

    IntfPtr<IDiscountList> assigned = NewDiscountList(nullptr);
    assigned->Assign(first);
    assigned->Get(1)->Zeroize();
    EXPECT_FALSE(first->Get(1)->IsZero()) << "Assign makes new discount objects";
    EXPECT_TRUE(assigned->Equals(first) == false);
    assigned->Assign(nullptr);
    EXPECT_EQ(assigned->Count(), 0);

    IntfPtr<IDiscountList> diff = first->DifferenceWith(shared);
    EXPECT_FALSE(diff) << "no item of the copy is new";
    shared->AddNew(4, 9, 1, nullptr);
    EXPECT_EQ(Kinds(first->DifferenceWith(shared)), "9");

    IntfPtr<IDiscountListSnapshot> snap = first->Snapshot();
    IntfPtr<IDiscount> second = first->Get(1);
    second->Setup(2, 99);
    second->SetKind(7);
    first->Remove(second);
    first->AddNew(0, 8, 1, nullptr);
    first->RestoreFromSnapshot(snap);
    EXPECT_EQ(Kinds(first), "12");
    EXPECT_EQ(first->Get(1), second) << "the recorded object comes back";
    EXPECT_EQ(second->DiscountType(), 1);
    EXPECT_DOUBLE_EQ(second->DiscountValue(), 5);
}

// Golden bytes of the stored forms.
TEST(DiscountTest, StoredForm)
{
    RegisterDiscountLoaders();
    IntfPtr<IDiscount> plain = NewDiscount(4, 0, nullptr, 10.0);
    Wire w;
    seq::StoreSeqStreamable(w.S(), plain.Get());
    // no context, kind 4, type 0, 10.0 as a double, empty tag
    EXPECT_EQ(w.Written(),
              "00"
              "04"
              "00"
              "0000000000002440"
              "00");

    IntfPtr<IDiscount> rich = NewDiscount(5, 1, nullptr, -2.5);
    rich->CtxPut("CardNumber", Variant("12"));
    rich->SetTag(Variant(7));
    Wire r;
    seq::StoreSeqStreamable(r.S(), rich.Get());
    EXPECT_EQ(r.Written(),
              "02"
              "14"
              "43006100720064004e0075006d00620065007200"
              "08"
              "04"
              "31003200"  // context
              "05"
              "01"
              "00000000000004c0"  // kind, type, -2.5
              "03"
              "07000000");  // tag 7

    IntfPtr<IDiscountList> list = NewDiscountList(nullptr);
    list->Add(plain, nullptr);
    list->Add(rich, nullptr);
    Wire l;
    seq::WriteInterface(l.S(), list.Get());
    const std::string listBody =
        "00"
        "04" +
        w.Written() + r.Written();
    EXPECT_EQ(l.Written(),
              "f4"
              "67a074fa"
              "a68d"
              "ca40"
              "b5b08021d095f6f8" +
                  listBody)
        << "tagged form: type 244, the list's class id, its own form";

    // Through the loader registry: new objects, equal in every field.
    l.Rewind();
    const Variant back = seq::ReadVariant(l.S());
    IntfPtr<IDiscountList> read = rtl::Supports<IDiscountList>(back.IntfValue());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_NE(read->Get(0), plain);
    EXPECT_TRUE(read->Equals(list));
    EXPECT_EQ(read->Get(1)->Kind(), 5);
    EXPECT_EQ(read->Get(1)->Tag().IntValue(), 7);
    EXPECT_EQ(read->Get(1)->CtxGet("CardNumber").StrValue(), "12");
    EXPECT_TRUE(read->Get(0)->ContextIsEmpty());
    Wire again;
    seq::StoreSeqStreamable(again.S(), read.Get());
    EXPECT_EQ(again.Written(), listBody);
}

TEST(DiscountTest, JsonForm)
{
    IntfPtr<IDiscount> d = NewDiscount(4, 0, nullptr, 10.5);
    EXPECT_EQ(core::JsonEncodeValue(Variant(d)), R"({"Tag":null,"Kind":4,"Type":0,"Value":10.5})")
        << "no Context member while the context is empty";
    d->CtxPut("CardNumber", Variant("12"));
    d->SetTag(Variant(3));
    EXPECT_EQ(core::JsonEncodeValue(Variant(d)),
              R"({"Context":{"CardNumber":"12"},"Tag":3,"Kind":4,"Type":0,"Value":10.5})");
    IntfPtr<IDiscountList> list = NewDiscountList(nullptr);
    EXPECT_EQ(core::JsonEncodeValue(Variant(list)), "{}") << "no Discounts array while empty";
    list->AddNew(1, 0, 2, nullptr);
    EXPECT_EQ(core::JsonEncodeValue(Variant(list)), R"({"Discounts":[{"Tag":null,"Kind":0,"Type":1,"Value":2}]})");
}

}  // namespace
}  // namespace terminals
