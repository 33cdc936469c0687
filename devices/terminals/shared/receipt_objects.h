// Printed fiscal receipts as a card terminal driver receives them with the
// fiscal-receipt registration transaction: reference-counted receipt,
// position and list objects behind interfaces with fixed identifiers, built
// by the shop sale and the pump from what the fiscal register printed.
//
// Every interface extends IFutureExtensible, whose property list lets later
// versions pass further named values without changing the interfaces.
// Lists hold a reference to each element; IndexOf compares references.
#pragma once

#include <cstdint>

#include "core/values/prop_list.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/interface.h"

namespace terminals {

class IFutureExtensible : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{2CA0016D-C648-4F40-89B7-659B9191F3AD}");
    // The property list given at creation, or nullptr.
    virtual rtl::IntfPtr<core::IPropList> GetProps() = 0;

protected:
    ~IFutureExtensible() = default;
};

class IReceiptPosition : public IFutureExtensible {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{E0533A0B-B323-484E-8B41-8D8083294324}");
    using Parent = IFutureExtensible;
    // -1 when Code is a ware code, 0 for the register's other line code.
    virtual std::int32_t IsWareCode() = 0;
    virtual std::int32_t Code() = 0;
    virtual double Quantity() = 0;
    virtual double Price() = 0;
    virtual double Sum() = 0;
    // -1.0 when the register gave none.
    virtual double ExtraValue() = 0;
    virtual std::int32_t Attr1() = 0;
    virtual std::int32_t Attr2() = 0;

protected:
    ~IReceiptPosition() = default;
};

class IReceiptPositionList : public IFutureExtensible {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{E9A5D845-F59C-4BCC-9D5E-DB820E9FE51D}");
    using Parent = IFutureExtensible;
    virtual std::int32_t Count() = 0;
    virtual rtl::IntfPtr<IReceiptPosition> Get(std::int32_t index) = 0;
    virtual void Add(const rtl::IntfPtr<IReceiptPosition>& position) = 0;
    virtual rtl::IntfPtr<IReceiptPosition> FindWareCode(std::int32_t code) = 0;
    virtual rtl::IntfPtr<IReceiptPosition> FindOtherCode(std::int32_t code) = 0;
    // Of that very object, searched from the end; -1 when absent.
    virtual std::int32_t IndexOf(const rtl::IntfPtr<IReceiptPosition>& position) = 0;
    // nullptr: the first element; an element: the next one; nullptr after
    // the last or for an element not in the list. -1 when the result is set.
    virtual std::int32_t Next(rtl::IntfPtr<IReceiptPosition>& position) = 0;

protected:
    ~IReceiptPositionList() = default;
};

class IReceiptData : public IFutureExtensible {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{F182FB1F-134D-409A-B03D-0D85DCE4212B}");
    using Parent = IFutureExtensible;
    virtual std::int32_t Kind() = 0;
    virtual rtl::TDateTime Time() = 0;
    virtual double Total() = 0;
    virtual std::int32_t DocType() = 0;
    virtual std::int32_t DocAttr() = 0;
    virtual rtl::IntfPtr<IReceiptPositionList> Positions() = 0;
    virtual std::int64_t Value1() = 0;
    virtual std::int64_t Value2() = 0;
    virtual std::int64_t Value3() = 0;
    virtual std::int32_t Number() = 0;

protected:
    ~IReceiptData() = default;
};

class IReceiptList : public IFutureExtensible {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{B5053CCA-445A-49D1-A2CC-0D34E04616D2}");
    using Parent = IFutureExtensible;
    virtual std::int32_t Count() = 0;
    virtual void Add(const rtl::IntfPtr<IReceiptData>& receipt) = 0;
    virtual rtl::IntfPtr<IReceiptData> Get(std::int32_t index) = 0;
    virtual std::int32_t Next(rtl::IntfPtr<IReceiptData>& receipt) = 0;
    virtual std::int32_t IndexOf(const rtl::IntfPtr<IReceiptData>& receipt) = 0;

protected:
    ~IReceiptList() = default;
};

struct TReceiptFactory {
    static rtl::IntfPtr<IReceiptPosition> NewReceiptPosition(bool isWare, std::int32_t code, double quantity,
                                                             double price, double sum, double extraValue,
                                                             std::int32_t attr1, std::int32_t attr2,
                                                             rtl::IntfPtr<core::IPropList> props = nullptr);
    static rtl::IntfPtr<IReceiptPositionList> NewReceiptPositionList(rtl::IntfPtr<core::IPropList> props = nullptr);
    static rtl::IntfPtr<IReceiptList> NewReceiptList(rtl::IntfPtr<core::IPropList> props = nullptr);
    static rtl::IntfPtr<IReceiptData> NewReceiptData(std::int32_t kind, std::int32_t docType, rtl::TDateTime time,
                                                     double total, std::int32_t docAttr,
                                                     rtl::IntfPtr<IReceiptPositionList> positions,
                                                     std::int64_t value1, std::int64_t value2, std::int64_t value3,
                                                     std::int32_t number,
                                                     rtl::IntfPtr<core::IPropList> props = nullptr);
};

}  // namespace terminals
