// The bank library wrapper; see pilot_wrapper.h.
#include "devices/terminals/bank/pilot_wrapper.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "devices/terminals/bank/locked_value_p.h"
#include "devices/terminals/bank/pilot_emulator.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace terminals {

namespace {

constexpr int kCallLog = core::kLogLevelLog;

TLockedValue<TPilotSleeper>& Sleeper()
{
    static TLockedValue<TPilotSleeper> sleeper;
    return sleeper;
}

std::string Hidden(const std::string& value) { return value.empty() ? value : "***"; }

}  // namespace

TPilotSleeper SetPilotSleeper(TPilotSleeper sleeper) { return Sleeper().Exchange(std::move(sleeper)); }

void PilotSleep(std::int64_t ms)
{
    const TPilotSleeper sleeper = Sleeper().Get();
    if (sleeper)
        sleeper(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TPilotNTWrapper::TPilotNTWrapper(std::string name, bool emulator, std::int32_t interCallDelay, bool loyaltyDefault)
    : name_(std::move(name)), emulator_(emulator), interCallDelay_(std::clamp(interCallDelay, 0, 5000))
{
    SetPilotEmulatorLoyalty(loyaltyDefault);
}

TPilotNTWrapper::~TPilotNTWrapper()
{
    try {
        FreePilotNtLibrary(entries_);
    } catch (const std::exception& e) {
        Log(core::kLogLevelDefault, e.what());
    }
}

void TPilotNTWrapper::LoadLibrary(const std::string& path, NrPilotGuiCallback guiCallback)
{
    if (emulator_) {
        FillPilotEmulatorEntries(entries_);
        SetPilotEmulatorGuiCallback(guiCallback);
        return;
    }
    LoadPilotNtLibrary(path, entries_, guiCallback);
}

void TPilotNTWrapper::Log(int level, const std::string& text) const
{
    if (core::GetLogLevel() >= level) core::Log(level, "PNW", name_ + ": " + text);
}

void TPilotNTWrapper::BeforeCall(const char* name)
{
    const std::int64_t remaining = interCallDelay_ - core::monotime::MillisSince(lastCallEnd_);
    if (remaining > 10) PilotSleep(remaining);
    Log(kCallLog, std::string("calling ") + name + "...");
}

void TPilotNTWrapper::AfterCall(std::optional<std::int32_t> result)
{
    lastCallEnd_ = core::monotime::Current();
    if (result) Log(kCallLog, "result: " + std::to_string(*result));
}

template <class Call>
std::int32_t TPilotNTWrapper::Paced(const char* name, Call call)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    BeforeCall(name);
    std::int32_t result = 0;
    try {
        result = call();
    } catch (...) {
        AfterCall(result);
        throw;
    }
    AfterCall(result);
    return result;
}

std::int32_t TPilotNTWrapper::GetVer()
{
    if (!entries_.GetVer) throw EPilotNtError("pilot_nt.dll не загружена");
    return Paced("GetVer", [&] { return entries_.GetVer(); });
}

std::string TPilotNTWrapper::GetVersionText()
{
    const std::uint32_t v = static_cast<std::uint32_t>(GetVer());
    return rtl::Format("%d.%d.%d", {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                                    static_cast<int>(v & 0xFF)});
}

std::int32_t TPilotNTWrapper::TestPinpad()
{
    if (!entries_.TestPinpad) throw EPilotNtError("pilot_nt.dll не предоставила функцию \"_TestPinpad\"");
    return Paced("TestPinpad", [&] { return entries_.TestPinpad(); });
}

std::int32_t TPilotNTWrapper::ReadCard(std::string& cardText, std::string& hash)
{
    cardText.clear();
    hash.clear();
    if (!entries_.ReadCardSB) throw EPilotNtError("pilot_nt.dll не предоставила функцию \"_ReadCardSB\"");
    char card[NR_PILOT_CARD_BUFFER] = {};
    char cardHash[NR_PILOT_CARD_BUFFER] = {};
    const std::int32_t result = Paced("ReadCardSB", [&] { return entries_.ReadCardSB(card, cardHash); });
    if (result == 0 || result == 4180) {
        cardText = PilotField(card, sizeof card);
        hash = PilotField(cardHash, sizeof cardHash);
        if (!hash.empty() && hash[0] == 'H') hash.erase(0, 1);
        Log(kCallLog, "  Card: " + Hidden(cardText));
        Log(kCallLog, "  Hash: " + Hidden(hash));
    }
    return result;
}

std::int32_t TPilotNTWrapper::CardAuthorize(const std::optional<std::string>& track, NrPilotAuthRecord12& r)
{
    if (!entries_.CardAuthorize12) throw EPilotNtError("pilot_nt.dll не загружена");
    std::lock_guard<std::recursive_mutex> guard(lock_);
    BeforeCall("card_authorize12");
    if (track) Log(kCallLog, "  Track2: " + (*track == "QSELECT" ? *track : Hidden(*track)));
    Log(kCallLog, rtl::Format("  TType:    %d (%s)", {r.base.TType, PilotOperationName(r.base.TType)}));
    Log(kCallLog, rtl::Format("  Amount:   %d", {static_cast<std::int64_t>(r.base.Amount)}));
    if (r.RRN[0]) Log(kCallLog, "  RRN: ***");
    if (r.Hash[0]) Log(kCallLog, "  Hash: ***");
    std::int32_t result = 0;
    const std::string trackBytes = track ? rtl::codec::FromUtf8(*track) : std::string();
    try {
        result = entries_.CardAuthorize12(track ? trackBytes.c_str() : nullptr, &r);
    } catch (...) {
        AfterCall(result);
        throw;
    }
    Log(kCallLog, "  RCode:    " + PilotField(r.base.RCode, sizeof r.base.RCode));
    Log(kCallLog, "  AMessage: " + PilotField(r.base.AMessage, sizeof r.base.AMessage));
    Log(kCallLog, rtl::Format("  CType:    %d (%s)", {r.base.CType, PilotCardTypeName(r.base.CType)}));
    Log(kCallLog, "  AuthCode: " + PilotField(r.AuthCode, sizeof r.AuthCode));
    Log(kCallLog, "  CardID:   " + Hidden(PilotField(r.CardID, sizeof r.CardID)));
    Log(kCallLog, rtl::Format("  SberOwn:  %d", {r.SberOwn}));
    Log(kCallLog, "  Hash:     " + Hidden(PilotField(r.Hash, sizeof r.Hash)));
    Log(kCallLog, "  RNN:      " + Hidden(PilotField(r.RRN, sizeof r.RRN)));
    AfterCall(result);
    return result;
}

std::int32_t TPilotNTWrapper::CloseDay(NrPilotAuthRecord& r)
{
    if (!entries_.CloseDay) throw EPilotNtError("pilot_nt.dll не загружена");
    const std::int32_t result = Paced("close_day", [&] {
        const std::int32_t code = entries_.CloseDay(&r);
        Log(kCallLog, "  RCode:    " + PilotField(r.RCode, sizeof r.RCode));
        Log(kCallLog, "  AMessage: " + PilotField(r.AMessage, sizeof r.AMessage));
        Log(kCallLog, rtl::Format("  CType:    %d (%s)", {r.CType, PilotCardTypeName(r.CType)}));
        return code;
    });
    return result;
}

std::int32_t TPilotNTWrapper::GetStatistics(NrPilotAuthRecord& r)
{
    if (!entries_.GetStatistics) throw EPilotNtError("pilot_nt.dll не предоставила функцию \"_get_statistics\"");
    return Paced("get_statistics", [&] {
        const std::int32_t code = entries_.GetStatistics(&r);
        Log(kCallLog, "  RCode:    " + PilotField(r.RCode, sizeof r.RCode));
        Log(kCallLog, "  AMessage: " + PilotField(r.AMessage, sizeof r.AMessage));
        Log(kCallLog, rtl::Format("  CType:    %d (%s)", {r.CType, PilotCardTypeName(r.CType)}));
        return code;
    });
}

std::string TPilotNTWrapper::GetTerminalID()
{
    if (!entries_.GetTerminalID) throw EPilotNtError("pilot_nt.dll не загружена");
    char buffer[NR_PILOT_TERMINAL_ID + 1] = {};
    std::lock_guard<std::recursive_mutex> guard(lock_);
    BeforeCall("GetTerminalID");
    try {
        entries_.GetTerminalID(buffer);
    } catch (...) {
        AfterCall(std::nullopt);
        throw;
    }
    AfterCall(std::nullopt);
    return PilotField(buffer, NR_PILOT_TERMINAL_ID);
}

}  // namespace terminals
