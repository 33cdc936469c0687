// What the two IFSF-over-LON pump drivers share: the identifiers they use,
// the fuelling point states, the parameter readers and the formatted log
// line, and the steps of the dispenser's initialisation that both run
// alike (the communication database, the fuelling points' controller and
// modes, the product numbers, opening and closing the fuelling points).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/pumps/ifsf_pump.h"

namespace pumps::lon {

// COMM DB
constexpr int kHeartbeatInterval = 4;
constexpr int kMaxBlockLength = 5;
constexpr int kAddRecipientAddr = 11;
// CALC DB
constexpr int kNbProducts = 2;
constexpr int kNbFuellingModes = 3;
constexpr int kNbFp = 5;
constexpr int kCountryCode = 6;
constexpr int kAuthStateMode = 11;
constexpr int kUnitPriceMultFact = 43;
constexpr int kManufacturerId = 50;
constexpr int kDispenserModel = 51;
constexpr int kApplSoftwareVer = 54;
constexpr int kProtocolVer = 58;
constexpr int kSwChangeDate = 59;
// PRODUCT DB, PRODUCT PER FM DB
constexpr int kProdNb = 2;
constexpr int kProdPrice = 2;
// FUELLING POINT DB
constexpr int kDefaultFuellingMode = 7;
constexpr int kFpState = 20;
constexpr int kLogNozState = 21;
constexpr int kAssignContrId = 22;
constexpr int kZeroTrMode = 24;
constexpr int kLogNozMask = 25;
constexpr int kRemoteAmountPrepay = 27;
constexpr int kRemoteVolumePreset = 28;
constexpr int kCurrentTrSeqNb = 29;
constexpr int kFuellingMode = 33;
constexpr int kCurrentVolume = 35;
constexpr int kTransactionSeqNb = 41;
constexpr int kOpenFp = 60;
constexpr int kCloseFp = 61;
constexpr int kReleaseFp = 62;
constexpr int kTerminateFp = 63;
constexpr int kSuspendFp = 64;
constexpr int kResumeFp = 65;
// LOGICAL NOZZLE DB
constexpr int kProdId = 1;
constexpr int kLogNozVolTotal = 20;
// FUELLING TRANSACTION DB
constexpr int kTrSeqNb = 1;
constexpr int kTrVolume = 6;
constexpr int kTransState = 21;
constexpr int kClearTransaction = 30;

// FP_State values.
enum : int {
    kFpInoperative = 1,
    kFpClosed = 2,
    kFpIdle = 3,
    kFpCalling = 4,
    kFpAuthorized = 5,
    kFpStarted = 6,
    kFpSuspendedStarted = 7,
    kFpFuelling = 8,
    kFpSuspendedFuelling = 9,
};
constexpr int kTransPayable = 2;
constexpr int kTransLocked = 3;
// The station on the LON network.
constexpr int kStationSubnet = 2;
constexpr int kStationNode = 1;

// printf-style text for the log lines of the drivers.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTo(const std::string& tag, const std::string& text);

// A decimal number with "." or "," before its decimals, whole text; none
// otherwise.
std::optional<double> ParseDecimal(const std::string& text);
// A whole number, whole text; none otherwise.
std::optional<std::int64_t> ParseWhole(const std::string& text);
std::optional<std::int64_t> ParseHex(const std::string& text);

// A value of the wire in litres as millilitres.
std::int32_t Millilitres(double litres);

// The controller states in which the dispenser is busy with this nozzle's
// output.
bool BusyState(std::uint8_t state);
// The states in which a volume from the dispenser is taken.
bool VolumeState(std::uint8_t state);

// Several controllers may share a fuelling point (one a logical nozzle):
// the fuelling is the lowest lifted nozzle's, and only its controller
// suspends or terminates it.
bool OwnsFuelling(const TIfsfPumpController& c, std::int64_t nozzleMask);
// Another controller of the same fuelling point is busy with an output:
// an idle one leaves the transactions to it, so the volume of the output
// is read by the controller whose output it is.
bool SiblingBusy(const TIfsfPumpController& c);

// The initialisation steps both drivers run the same way; each answers
// done, its reads and writes queued when not. The dispenser's log lines
// go to the dispenser driver's channel.
class TIfsfInit {
public:
    // ident: the controller's identity for the line of a terminated
    // fuelling point; empty: no such line.
    TIfsfInit(TDspDriver& dsp, std::string ident) : dsp_(dsp), ident_(std::move(ident)) {}

    bool CommDb();
    // The dispenser's identity as log lines (the country code last when
    // asked), once every value of it is read.
    std::optional<std::vector<std::string>> Info(bool countryCode);
    // Nb_Products, Nb_Fuelling_Modes, Nb_FP and Unit_Price_Mult_Fact once
    // the authorisation mode is known; the mode is set only with every
    // fuelling point closed.
    bool CalcDb();
    bool FuellingPoints();
    bool Products();
    bool OpenAll();
    bool CloseAll();
    void DspLog(const std::string& text);

private:
    // A count of the calculator database, its read queued when unknown.
    std::optional<int> Count(int id);

    TDspDriver& dsp_;
    std::string ident_;
};

}  // namespace pumps::lon
