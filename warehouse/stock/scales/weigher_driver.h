// The label scales' drivers as the warehouse program sees them: one scale
// position (TWareParams), the label set-up (TLabelParams) and the abstract
// driver both kinds of scales stand on. The serial VP-6F driver is in
// vp6f_driver.h, the network Shtrih-M driver in shtrih_print_driver.h.
//
// Callers catch three kinds of failure: core::EDriverError (a driver's own
// error code and text), EVPInvalidArgument (a value out of the scale's
// range) and rtl::EAbort, which follows every error box a driver has shown
// itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/datetime.h"
#include "warehouse/shell/scales_driver.h"

namespace warehouse {

NR_DECLARE_EXCEPTION(EVPInvalidArgument, rtl::Exception);

// One position of the scale's memory; the names are the scale makers'.
struct TWareParams {
    std::int32_t PLUNumber = 0;   // from 1
    std::uint8_t GoodsType = 0;   // 0 weighed, 1 piece
    std::int32_t GroupCode = 0;   // VP-6F: the frame's group byte
    std::int32_t ItemCode = 0;    // the ware code
    double Price = 0;             // of one kilogram or one piece
    double Tare = 0;              // kg
    rtl::TDateTime ExpiryDate{};  // 0: none
    std::string NameFirst;
    std::string NameSecond;
};

struct TLabelParams {
    std::int32_t WeightPrefix = 0;
    std::int32_t PiecePrefix = 0;
    std::int32_t BarcodeFormat = 0;
    bool PrintBits01 = false;
    bool PrintBit6 = false;
    std::uint8_t VPOptionByte = 0;
    std::int32_t VPOptionValue = 0;
    bool PrintBit5 = false;
    std::string AdvLine1;
    std::string AdvLine2;
    std::string TitleLine1;
    std::string TitleLine2;
};

// The nine values in field order.
TWareParams MakeWare(std::int32_t pluNumber, std::uint8_t goodsType, std::int32_t groupCode, std::int32_t itemCode,
                     double price, double tare, rtl::TDateTime expiryDate, std::string nameFirst,
                     std::string nameSecond);

// Feature bit: the driver has a position limit of its own (PositionLimit).
inline constexpr std::uint8_t kWeigherOwnPositionLimit = 2;

class TWeigherDriver : public core::TNirtDriver, public IScaleDriverObject {
public:
    TWeigherDriver() = default;

    virtual void Open() = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() = 0;
    virtual void SetWareParams(const TWareParams& ware) = 0;
    virtual void SetWaresParams(const std::vector<TWareParams>& wares) = 0;
    virtual void GetWareParams(std::int32_t position, TWareParams& ware) = 0;
    virtual void SetLabelFormat(std::string_view params) = 0;
    virtual void SetLabelParams(const TLabelParams& label) = 0;
    virtual void GetLabelFormat() = 0;
    virtual void GetLabelParams(TLabelParams& label) = 0;
    virtual void ClearWaresDB() = 0;
    virtual void ClearWare(std::int32_t position) = 0;

    std::uint8_t Features() const { return features_; }
    std::uint8_t LabelType() const { return labelType_; }
    std::uint8_t LabelLength() const { return labelLength_; }
    std::int32_t PositionLimit() const { return positionLimit_; }

protected:
    std::uint8_t features_ = 0;
    std::uint8_t labelType_ = 0;
    std::uint8_t labelLength_ = 0;
    std::int32_t positionLimit_ = 0;
};

}  // namespace warehouse
