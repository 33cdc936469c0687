// The shared part of the IFSF-over-LON pump drivers; see the header.
#include "devices/pumps/drivers/lon/lon_common.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/base/runtime/log.h"
#include "devices/pumps/pump_types.h"

namespace pumps::lon {

// Formats into a fixed buffer, so a result longer than 511 characters is cut there without notice.
std::string Printf(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void LogTo(const std::string& tag, const std::string& text)
{
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, tag, text);
}

// Takes a comma or a dot as the decimal sign, so "12,5" is 12.5 and "1,234" is 1.234, not a
// thousand. The character check keeps out what strtod would accept by itself: leading spaces,
// exponents, "inf" and "nan". The end check then refuses forms such as "1.2.3".
std::optional<double> ParseDecimal(const std::string& text)
{
    std::string t = text;
    for (char& c : t) {
        if (c == ',') c = '.';
    }
    if (t.empty() || t.find_first_not_of("+-0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno != 0 || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A sign is accepted only in front: "5-" or a lone "+" fails the end check, and a number beyond 64
// bits fails through errno.
std::optional<std::int64_t> ParseWhole(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno != 0) return std::nullopt;
    return v;
}

std::optional<std::int64_t> ParseHex(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
    // Eight digits give at most 4294967295, so the result is never negative and strtoll cannot
    // overflow.
    if (text.size() > 8) return std::nullopt;
    return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 16));
}

// Rounds instead of cutting off, so that a product like 1000.9999999 becomes 1001 ml and not 1000.
std::int32_t Millilitres(double litres) { return static_cast<std::int32_t>(std::llround(litres * 1000)); }

// Stopped and paused fuellings count as busy although nothing flows. SiblingBusy relies on this to
// see a fuelling point as taken until its fuelling is over.
bool BusyState(std::uint8_t s)
{
    switch (s) {
        case psOutput:
        case psStarting:
        case psStopping:
        case psStopped:
        case psPaused:
        case psPausing:
        case psResuming:
        case psPendingOverflow:
        case psOverflow:
            return true;
        default:
            return false;
    }
}

bool VolumeState(std::uint8_t s)
{
    return s == psOutput || s == psStopping || s == psPendingOverflow || s == psOverflow;
}

// Of several nozzle bits only the lowest counts, so that one fuelling never has two owners: for
// mask 0x06 the expression gives 0x02, and the controller with mask 0x04 is refused. Bits above
// the low eight are dropped, and an empty mask belongs to nobody.
bool OwnsFuelling(const TIfsfPumpController& c, std::int64_t nozzleMask)
{
    const std::int64_t mask = nozzleMask & 0xFF;
    return mask != 0 && (mask & -mask) == c.NozzleMask();
}

// Siblings are controllers of the same driver with the same fuelling point number. A controller
// without a driver has none.
bool SiblingBusy(const TIfsfPumpController& c)
{
    if (c.DspDriver == nullptr) return false;
    for (const TIfsfPumpController* other : c.DspDriver->Controllers) {
        if (other != &c && other->GetFpNumber() == c.GetFpNumber() && BusyState(other->State)) return true;
    }
    return false;
}

void TIfsfInit::DspLog(const std::string& text) { LogTo("DD" + std::to_string(dsp_.Node), text); }

// The steps below share this way of working: a value not yet valid is requested and the call
// returns at once without a result, so the caller has to call again until it is there.
std::optional<int> TIfsfInit::Count(int id)
{
    TDeviceDb* calc = dsp_.CalcDb();
    if (!calc->IsValid(id)) {
        calc->RequestRead(id);
        return std::nullopt;
    }
    return static_cast<int>(calc->GetInt(id));
}

// Requests one missing value per call and returns there, so several calls may pass before the
// lines are built.
std::optional<std::vector<std::string>> TIfsfInit::Info(bool countryCode)
{
    TDeviceDb* calc = dsp_.CalcDb();
    for (int id : {kProtocolVer, kApplSoftwareVer, kSwChangeDate, kManufacturerId, kDispenserModel}) {
        if (!calc->IsValid(id)) {
            calc->RequestRead(id);
            return std::nullopt;
        }
    }
    if (countryCode && !calc->IsValid(kCountryCode)) {
        calc->RequestRead(kCountryCode);
        return std::nullopt;
    }
    std::vector<std::string> lines{
        "Manufacturer: " + calc->GetString(kManufacturerId),
        "Disp. model:  " + calc->GetString(kDispenserModel),
        Printf("IFSF Version: %d", static_cast<int>(calc->GetInt(kProtocolVer))),
        "APP  Version: " + calc->GetString(kApplSoftwareVer),
        Printf("SW Date:      %d", static_cast<int>(calc->GetInt(kSwChangeDate))),
    };
    if (countryCode) lines.push_back(Printf("Country Code: %d", static_cast<int>(calc->GetInt(kCountryCode))));
    return lines;
}

bool TIfsfInit::CommDb()
{
    TDeviceDb* comm = dsp_.CommDb();
    if (!comm->IsValid(kMaxBlockLength)) {
        comm->RequestRead(kMaxBlockLength);
        return false;
    }
    dsp_.SetMaxBlock(static_cast<int>(comm->GetInt(kMaxBlockLength)));
    if (!comm->IsValid(kAddRecipientAddr)) {
        // The station's address is written without reading the old one first, and the heartbeat
        // step is reached only once this entry is valid.
        comm->SetAddress(kAddRecipientAddr, kStationSubnet, kStationNode);
        return false;
    }
    if (comm->IsValid(kHeartbeatInterval)) {
        // The device counts in seconds and the driver in milliseconds: 5 becomes 5000. An interval
        // that is already valid is adopted as it is.
        dsp_.SetHeartbeatInterval(static_cast<int>(comm->GetInt(kHeartbeatInterval)) * 1000);
        return true;
    }
    comm->SetInt(kHeartbeatInterval, 5);
    return false;
}

// Moves each fuelling point one step towards closed per call and returns true only when a pass
// finds all of them closed or inoperative. A fuelling one is suspended first, terminated on a
// later call, and closed once it is idle. With a count of zero it is true at once.
bool TIfsfInit::CloseAll()
{
    const std::optional<int> count = Count(kNbFp);
    if (!count) return false;
    bool all = true;
    for (int i = 1; i <= *count && i <= 4; ++i) {
        TDeviceDb* fp = dsp_.FpDb(i);
        if (!fp->IsValid(kFpState)) {
            fp->RequestRead(kFpState);
            all = false;
            continue;
        }
        const std::int64_t st = fp->GetInt(kFpState);
        if (st == kFpInoperative || st == kFpClosed) continue;
        all = false;
        // The known state is out of date once a command goes out. Dropping it makes the next call
        // read it again instead of repeating the command on an old value.
        fp->Invalidate(kFpState);
        if (st == kFpIdle) {
            fp->SetInt(kCloseFp, 0);
        } else if (st == kFpStarted || st == kFpFuelling) {
            fp->SetInt(kSuspendFp, 0);
        } else {
            if (!ident_.empty()) DspLog(ident_ + ": Terminate");
            fp->SetInt(kTerminateFp, 0);
        }
    }
    return all;
}

bool TIfsfInit::CalcDb()
{
    TDeviceDb* calc = dsp_.CalcDb();
    if (!calc->IsValid(kAuthStateMode)) {
        // The mode is written only after every fuelling point is shut, and the rest of the step
        // waits until it is valid.
        if (CloseAll()) calc->SetInt(kAuthStateMode, 1);
        return false;
    }
    bool done = true;
    for (int id : {kNbProducts, kNbFuellingModes, kNbFp, kUnitPriceMultFact}) {
        if (!calc->IsValid(id)) {
            calc->RequestRead(id);
            done = false;
        }
    }
    return done;
}

bool TIfsfInit::FuellingPoints()
{
    const std::optional<int> count = Count(kNbFp);
    if (!count) return false;
    bool done = true;
    for (int i = 1; i <= *count && i <= 4; ++i) {
        TDeviceDb* fp = dsp_.FpDb(i);
        if (!fp->IsValid(kAssignContrId)) {
            fp->RequestRead(kAssignContrId);
            done = false;
        } else {
            // The low byte is the subnet and the high byte the node, so 0x0501 is subnet 1, node
            // 5.
            const std::uint16_t owner = fp->GetWord(kAssignContrId);
            const int subnet = owner & 0xFF;
            const int node = owner >> 8;
            if (subnet != kStationSubnet || node != kStationNode) {
                fp->Invalidate(kAssignContrId);
                // A fuelling point another controller holds is first given
                // back to the dispenser, then claimed.
                if ((subnet == 0 && node == 0) || (subnet == 1 && node == dsp_.Node)) {
                    fp->SetAddress(kAssignContrId, kStationSubnet, kStationNode);
                } else {
                    fp->SetAddress(kAssignContrId, 1, dsp_.Node);
                }
                done = false;
            }
        }
        if (!fp->IsValid(kDefaultFuellingMode)) {
            fp->SetInt(kDefaultFuellingMode, 1);
            done = false;
        }
        if (!fp->IsValid(kZeroTrMode)) {
            fp->SetInt(kZeroTrMode, 0);
            done = false;
        }
    }
    return done;
}

// Product slot i must carry number i. A wrong number is first cleared and set on a later pass: a 7
// in slot 2 goes to 0, then to 2. Since this needs closed fuelling points, every change waits for
// CloseAll().
bool TIfsfInit::Products()
{
    const std::optional<int> count = Count(kNbProducts);
    if (!count) return false;
    bool done = true;
    for (int i = 1; i <= *count && i <= 8; ++i) {
        TDeviceDb* p = dsp_.ProductDb(i);
        if (!p->IsValid(kProdNb)) {
            p->RequestRead(kProdNb);
            done = false;
            continue;
        }
        const std::int64_t number = p->GetInt(kProdNb);
        if (number == i) continue;
        done = false;
        if (!CloseAll()) continue;
        p->Invalidate(kProdNb);
        p->SetInt(kProdNb, number != 0 ? 0 : i);
    }
    return done;
}

// Belongs after CalcDb() and Products(), which may close the fuelling points again. Only closed
// ones are opened; an inoperative one is passed over and does not hold up the result.
bool TIfsfInit::OpenAll()
{
    const std::optional<int> count = Count(kNbFp);
    if (!count) return false;
    bool done = true;
    for (int i = 1; i <= *count && i <= 4; ++i) {
        TDeviceDb* fp = dsp_.FpDb(i);
        if (!fp->IsValid(kFpState)) {
            fp->RequestRead(kFpState);
            done = false;
        } else if (fp->GetInt(kFpState) == kFpClosed) {
            fp->Invalidate(kFpState);
            fp->SetInt(kOpenFp, 0);
            done = false;
        }
    }
    return done;
}

}  // namespace pumps::lon
