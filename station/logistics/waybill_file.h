// The electronic waybill ("ТТН"): one truckload of fuel sent to the
// station, an XML file "*.ftn" whose root element FTN carries every value
// as an attribute. The office link drops waybills into the inbound
// application folder; a fuel delivery picks the one that belongs to its
// tank and deletes it once the delivery is finished. We only read them.
//
// What a reader must know before changing this:
//  1. Decimal values are read with "," or "." as the separator alike: the
//     maker writes them with its own locale's separator, and reading them
//     only with ours would refuse (or, with a thousands reading, misread)
//     every waybill made under another locale.
//  2. Every fault raises (rtl::Exception and its kin); the choice of a
//     waybill only leaves an unreadable file out, it never stops on it.
//  3. The identifier is checked as a 64-bit hexadecimal text, as the
//     station-unique identifiers are written; its station is not checked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace core {
class TXMLNode;
}

namespace logistics {

// The chooser of a list: caption, items, prompt -> the chosen index, or -1.
using TListChooser =
    std::function<int(const std::string& caption, const std::vector<std::string>& items, const std::string& prompt)>;

class TTtnFile {
public:
    // Raises on any fault (file, XML, format, numbers, dates).
    explicit TTtnFile(const std::string& fileName);
    explicit TTtnFile(rtl::TStream& stream);
    static TTtnFile FromText(std::string_view text);

    std::uint64_t Guid = 0;
    rtl::TDateTime CreationDate;
    std::optional<rtl::TDateTime> DocDate;
    std::string DocNumber;
    std::optional<std::int32_t> TankNo, FuelCode, ProviderCode, DriverCode, TruckCode;
    std::string FuelName, ProviderName, DriverName, TruckNumber;
    std::optional<double> Volume, Weight, Density, Temperature;
    bool IsInput = true;

private:
    TTtnFile() = default;
    void Read(const core::TXMLNode& root);
};

// "d.m.yyyy h:n:s.z" as seven unsigned numbers; EConvertError with the
// reader's own text when fewer than seven are found, the date functions'
// error when one is out of range.
rtl::TDateTime ParseWaybillDateTime(std::string_view text);
// A decimal number with "," or "." as its separator; EConvertError.
double ParseWaybillDecimal(std::string_view text);

// What the choice of a waybill needs of one file.
struct TWaybillSummary {
    bool isInput = true;
    rtl::TDateTime creationDate;
    std::optional<rtl::TDateTime> docDate;
    std::string docNumber;
    std::optional<std::int32_t> tankNo;
    std::int32_t fuelCode = 0;
    double volume = 0;
};
// False with the error text when the file cannot be read or lacks the
// fuel code or the volume.
bool ReadWaybillSummary(const std::string& fileName, TWaybillSummary& summary, std::string& error);

// The full names of the "*.ftn" entries of the folder, in listing order;
// none for an empty or missing folder.
std::vector<std::string> WaitingWaybills(const std::string& folder);
bool HasWaybillFiles(const std::string& folder);

// The entry shown for an offered waybill: number, " от " and the date when
// there is one, then "(" volume "л)".
std::string WaybillEntry(const TWaybillSummary& summary);

// The waybill of the folder that the operator picks for the tank (its
// number and product), or empty when none is offered or none chosen.
std::string SelectWaybill(const std::string& folder, std::int32_t tankNo, std::int32_t productCode, bool isInput,
                          const TListChooser& chooser);

}  // namespace logistics
