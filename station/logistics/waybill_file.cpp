#include "station/logistics/waybill_file.h"

#include <limits>

#include "core/office/rud_guid.h"
#include "core/text/deformat.h"
#include "core/xml/xml_document.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace logistics {

namespace {

const char* const kBadFormat = "Направильный формат накладной";

// The identifier text as the station-unique identifiers are written: a
// 64-bit hexadecimal number; false for anything else.
bool ParseGuidText(std::string_view text, std::uint64_t& value)
{
    const std::string s = rtl::text::Trim(text);
    return !s.empty() && core::StringToRudGuid(s, value);
}

const core::TXMLAttribute* Attr(const core::TXMLNode& root, std::string_view name)
{
    return root.GetAttributeByName(name);
}

// An attribute with a non-empty value, or nullptr.
const std::string* Present(const core::TXMLNode& root, std::string_view name)
{
    const core::TXMLAttribute* a = Attr(root, name);
    if (!a || a->GetValue().empty())
        return nullptr;
    return &a->GetValue();
}

std::string Text(const core::TXMLNode& root, std::string_view name)
{
    const core::TXMLAttribute* a = Attr(root, name);
    return a ? a->GetValue() : std::string();
}

std::optional<std::int32_t> Whole(const core::TXMLNode& root, std::string_view name)
{
    const std::string* v = Present(root, name);
    if (!v)
        return std::nullopt;
    return rtl::StrToInt(*v);
}

std::optional<double> Decimal(const core::TXMLNode& root, std::string_view name)
{
    const std::string* v = Present(root, name);
    if (!v)
        return std::nullopt;
    return ParseWaybillDecimal(*v);
}

}  // namespace

rtl::TDateTime ParseWaybillDateTime(std::string_view text)
{
    unsigned values[7] = {};
    const core::TScanArg args[] = {core::TScanArg::Ref(&values[0]), core::TScanArg::Ref(&values[1]),
                                   core::TScanArg::Ref(&values[2]), core::TScanArg::Ref(&values[3]),
                                   core::TScanArg::Ref(&values[4]), core::TScanArg::Ref(&values[5]),
                                   core::TScanArg::Ref(&values[6])};
    const int parsed = core::DeFormat(text, "%u.%u.%u %u:%u:%u.%u", args);
    if (parsed < 7)
        throw rtl::EConvertError("Failed to parse XML datetime from " + std::string(text) + ": only " +
                                 std::to_string(parsed) + " elements(s) parsed instead of 7");
    const auto narrow = [](unsigned v) { return v > 100000u ? 100000 : static_cast<int>(v); };
    const rtl::TDateTime date = rtl::EncodeDate(narrow(values[2]), narrow(values[1]), narrow(values[0]));
    const rtl::TDateTime time = rtl::EncodeTime(narrow(values[3]), narrow(values[4]), narrow(values[5]), narrow(values[6]));
    return rtl::TDateTime(date.Value() + time.Value());
}

double ParseWaybillDecimal(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    rtl::FormatSettings point;
    point.decimalSeparator = ".";
    double value = 0;
    if (!rtl::TryStrToFloat(s, value, point))
        throw rtl::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

TTtnFile::TTtnFile(const std::string& fileName)
{
    if (!os::FileExists(fileName))
        throw rtl::EFOpenError("Cannot open file \"" + fileName + "\"");
    core::TXMLDocument doc;
    if (!doc.LoadFromFile(fileName) || !doc.GetRoot())
        throw core::EXMLError("Ошибка разбора XML в файле " + fileName);
    Read(*doc.GetRoot());
}

TTtnFile::TTtnFile(rtl::TStream& stream)
{
    core::TXMLDocument doc;
    if (!doc.LoadFromStream(stream) || !doc.GetRoot())
        throw core::EXMLError("Ошибка разбора XML");
    Read(*doc.GetRoot());
}

TTtnFile TTtnFile::FromText(std::string_view text)
{
    core::TXMLDocument doc;
    if (!doc.LoadFromString(text) || !doc.GetRoot())
        throw core::EXMLError("Ошибка разбора XML");
    TTtnFile f;
    f.Read(*doc.GetRoot());
    return f;
}

void TTtnFile::Read(const core::TXMLNode& root)
{
    if (root.GetName() != "FTN")
        throw rtl::Exception(kBadFormat);
    const core::TXMLAttribute* guid = Attr(root, "GUID");
    const core::TXMLAttribute* created = Attr(root, "CreationDate");
    if (!guid || !created || !ParseGuidText(guid->GetValue(), Guid))
        throw rtl::Exception(kBadFormat);
    CreationDate = ParseWaybillDateTime(created->GetValue());
    if (const core::TXMLAttribute* d = Attr(root, "DocDate"))
        DocDate = ParseWaybillDateTime(d->GetValue());
    DocNumber = rtl::text::Trim(Text(root, "DocNumber"));
    TankNo = Whole(root, "TankNo");
    FuelCode = Whole(root, "FuelCode");
    ProviderCode = Whole(root, "ProviderCode");
    DriverCode = Whole(root, "DriverCode");
    TruckCode = Whole(root, "TruckCode");
    FuelName = Text(root, "FuelName");
    ProviderName = Text(root, "ProviderName");
    DriverName = Text(root, "DriverName");
    TruckNumber = Text(root, "TruckNumber");
    Volume = Decimal(root, "Volume");
    Weight = Decimal(root, "Weight");
    Density = Decimal(root, "Density");
    Temperature = Decimal(root, "Temperature");
    IsInput = !rtl::text::SameText(Text(root, "IsReturn"), "yes");
}

bool ReadWaybillSummary(const std::string& fileName, TWaybillSummary& summary, std::string& error)
{
    try {
        const TTtnFile f(fileName);
        if (!f.FuelCode || !f.Volume) {
            error = "В накладной не заданы код или объем нефтепродукта";
            return false;
        }
        summary.isInput = f.IsInput;
        summary.creationDate = f.CreationDate;
        summary.docDate = f.DocDate;
        summary.docNumber = f.DocNumber;
        summary.tankNo = f.TankNo;
        summary.fuelCode = *f.FuelCode;
        summary.volume = *f.Volume;
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::vector<std::string> WaitingWaybills(const std::string& folder)
{
    std::vector<std::string> out;
    if (folder.empty())
        return out;
    for (const os::FileInfo& f : os::ListFolder(folder, "*.ftn"))
        if (!f.isDir)
            out.push_back(os::JoinPath(folder, f.name));
    return out;
}

bool HasWaybillFiles(const std::string& folder) { return !WaitingWaybills(folder).empty(); }

std::string WaybillEntry(const TWaybillSummary& summary)
{
    std::string s = summary.docNumber;
    if (summary.docDate)
        s += " от " + rtl::DateTimeToStr(*summary.docDate);
    return s + "(" + rtl::FormatFloat("0.##", summary.volume) + "л)";
}

std::string SelectWaybill(const std::string& folder, std::int32_t tankNo, std::int32_t productCode, bool isInput,
                          const TListChooser& chooser)
{
    const std::vector<std::string> files = WaitingWaybills(folder);
    if (files.empty())
        return {};
    std::vector<std::string> offered, entries;
    for (const std::string& file : files) {
        TWaybillSummary s;
        std::string error;
        if (!ReadWaybillSummary(file, s, error) || s.isInput != isInput)
            continue;
        if (s.tankNo ? *s.tankNo != tankNo : s.fuelCode != productCode)
            continue;
        offered.push_back(file);
        entries.push_back(WaybillEntry(s));
    }
    if (offered.empty() || !chooser)
        return {};
    const int chosen = chooser("Выбор накладной", entries, "Выберите накладную из списка:");
    if (chosen < 0 || chosen >= static_cast<int>(offered.size()))
        return {};
    return offered[static_cast<std::size_t>(chosen)];
}

}  // namespace logistics
