// Receipt objects. The two lists share one template: a growing array of
// references with the iteration and search rules both lists follow.
#include "devices/terminals/shared/receipt_objects.h"

#include <vector>

namespace terminals {

namespace {

using rtl::IntfPtr;
using PropsPtr = IntfPtr<core::IPropList>;

// The list rules shared by position and receipt lists.
template <class Item>
class ItemArray {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    IntfPtr<Item> Get(std::int32_t index) const
    {
        return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    void Add(const IntfPtr<Item>& item) { items_.push_back(item); }
    std::int32_t IndexOf(const IntfPtr<Item>& item) const
    {
        for (std::int32_t i = Count() - 1; i >= 0; --i)
            if (items_[static_cast<std::size_t>(i)].Get() == item.Get()) return i;
        return -1;
    }
    std::int32_t Next(IntfPtr<Item>& item) const
    {
        if (!item) {
            item = Get(0);
        } else {
            const std::int32_t at = IndexOf(item);
            item = at < 0 ? nullptr : Get(at + 1);
        }
        return item ? -1 : 0;
    }
    const std::vector<IntfPtr<Item>>& Items() const { return items_; }

private:
    std::vector<IntfPtr<Item>> items_;
};

class TReceiptPosition final : public rtl::TInterfacedObject<IReceiptPosition> {
public:
    TReceiptPosition(bool isWare, std::int32_t code, double quantity, double price, double sum, double extra,
                     std::int32_t attr1, std::int32_t attr2, PropsPtr props)
        : isWare_(isWare ? -1 : 0), code_(code), quantity_(quantity), price_(price), sum_(sum), extra_(extra),
          attr1_(attr1), attr2_(attr2), props_(std::move(props))
    {
    }
    PropsPtr GetProps() override { return props_; }
    std::int32_t IsWareCode() override { return isWare_; }
    std::int32_t Code() override { return code_; }
    double Quantity() override { return quantity_; }
    double Price() override { return price_; }
    double Sum() override { return sum_; }
    double ExtraValue() override { return extra_; }
    std::int32_t Attr1() override { return attr1_; }
    std::int32_t Attr2() override { return attr2_; }

private:
    std::int32_t isWare_, code_;
    double quantity_, price_, sum_, extra_;
    std::int32_t attr1_, attr2_;
    PropsPtr props_;
};

class TReceiptPositionList final : public rtl::TInterfacedObject<IReceiptPositionList> {
public:
    explicit TReceiptPositionList(PropsPtr props) : props_(std::move(props)) {}
    PropsPtr GetProps() override { return props_; }
    std::int32_t Count() override { return items_.Count(); }
    IntfPtr<IReceiptPosition> Get(std::int32_t index) override { return items_.Get(index); }
    void Add(const IntfPtr<IReceiptPosition>& position) override { items_.Add(position); }
    IntfPtr<IReceiptPosition> FindWareCode(std::int32_t code) override { return Find(code, true); }
    IntfPtr<IReceiptPosition> FindOtherCode(std::int32_t code) override { return Find(code, false); }
    std::int32_t IndexOf(const IntfPtr<IReceiptPosition>& position) override { return items_.IndexOf(position); }
    std::int32_t Next(IntfPtr<IReceiptPosition>& position) override { return items_.Next(position); }

private:
    IntfPtr<IReceiptPosition> Find(std::int32_t code, bool ware)
    {
        for (const auto& p : items_.Items())
            if (p && (p->IsWareCode() != 0) == ware && p->Code() == code) return p;
        return nullptr;
    }
    PropsPtr props_;
    ItemArray<IReceiptPosition> items_;
};

class TReceiptData final : public rtl::TInterfacedObject<IReceiptData> {
public:
    TReceiptData(std::int32_t kind, std::int32_t docType, rtl::TDateTime time, double total, std::int32_t docAttr,
                 IntfPtr<IReceiptPositionList> positions, std::int64_t v1, std::int64_t v2, std::int64_t v3,
                 std::int32_t number, PropsPtr props)
        : kind_(kind), docType_(docType), time_(time), total_(total), docAttr_(docAttr),
          positions_(std::move(positions)), v1_(v1), v2_(v2), v3_(v3), number_(number), props_(std::move(props))
    {
    }
    PropsPtr GetProps() override { return props_; }
    std::int32_t Kind() override { return kind_; }
    rtl::TDateTime Time() override { return time_; }
    double Total() override { return total_; }
    std::int32_t DocType() override { return docType_; }
    std::int32_t DocAttr() override { return docAttr_; }
    IntfPtr<IReceiptPositionList> Positions() override { return positions_; }
    std::int64_t Value1() override { return v1_; }
    std::int64_t Value2() override { return v2_; }
    std::int64_t Value3() override { return v3_; }
    std::int32_t Number() override { return number_; }

private:
    std::int32_t kind_, docType_;
    rtl::TDateTime time_;
    double total_;
    std::int32_t docAttr_;
    IntfPtr<IReceiptPositionList> positions_;
    std::int64_t v1_, v2_, v3_;
    std::int32_t number_;
    PropsPtr props_;
};

class TReceiptList final : public rtl::TInterfacedObject<IReceiptList> {
public:
    explicit TReceiptList(PropsPtr props) : props_(std::move(props)) {}
    PropsPtr GetProps() override { return props_; }
    std::int32_t Count() override { return items_.Count(); }
    void Add(const IntfPtr<IReceiptData>& receipt) override { items_.Add(receipt); }
    IntfPtr<IReceiptData> Get(std::int32_t index) override { return items_.Get(index); }
    std::int32_t Next(IntfPtr<IReceiptData>& receipt) override { return items_.Next(receipt); }
    std::int32_t IndexOf(const IntfPtr<IReceiptData>& receipt) override { return items_.IndexOf(receipt); }

private:
    PropsPtr props_;
    ItemArray<IReceiptData> items_;
};

}  // namespace

rtl::IntfPtr<IReceiptPosition> TReceiptFactory::NewReceiptPosition(bool isWare, std::int32_t code, double quantity,
                                                                   double price, double sum, double extraValue,
                                                                   std::int32_t attr1, std::int32_t attr2,
                                                                   rtl::IntfPtr<core::IPropList> props)
{
    return rtl::IntfPtr<IReceiptPosition>(
        new TReceiptPosition(isWare, code, quantity, price, sum, extraValue, attr1, attr2, std::move(props)));
}

rtl::IntfPtr<IReceiptPositionList> TReceiptFactory::NewReceiptPositionList(rtl::IntfPtr<core::IPropList> props)
{
    return rtl::IntfPtr<IReceiptPositionList>(new TReceiptPositionList(std::move(props)));
}

rtl::IntfPtr<IReceiptList> TReceiptFactory::NewReceiptList(rtl::IntfPtr<core::IPropList> props)
{
    return rtl::IntfPtr<IReceiptList>(new TReceiptList(std::move(props)));
}

rtl::IntfPtr<IReceiptData> TReceiptFactory::NewReceiptData(std::int32_t kind, std::int32_t docType,
                                                           rtl::TDateTime time, double total, std::int32_t docAttr,
                                                           rtl::IntfPtr<IReceiptPositionList> positions,
                                                           std::int64_t value1, std::int64_t value2,
                                                           std::int64_t value3, std::int32_t number,
                                                           rtl::IntfPtr<core::IPropList> props)
{
    return rtl::IntfPtr<IReceiptData>(new TReceiptData(kind, docType, time, total, docAttr, std::move(positions),
                                                       value1, value2, value3, number, std::move(props)));
}

}  // namespace terminals
