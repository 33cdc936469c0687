// The bank library emulator; see pilot_emulator.h.
#include "devices/terminals/bank/pilot_emulator.h"

#include <cstring>

#include "core/base/money/utils_money.h"
#include "devices/terminals/bank/locked_value_p.h"
#include "devices/terminals/bank/multi_input.h"
#include "devices/terminals/bank/pilot_wrapper.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {

namespace {

// Answers the bank card library's calls from operator dialogs. FillPilotEmulatorEntries hands out
// the extern "C" functions. Payments and refunds enter through EmuCardAuthorize12, which picks
// EmuPayment or EmuRefund by the record's TType; these write the result fields and a receipt into
// the caller's record. Payments and card reads prefill their dialogs from one process-wide set of
// defaults behind State(). They copy it once at the start, so a setter called while a dialog is
// open changes the next operation, not the current one.
TLockedValue<TPilotEmulatorDefaults>& State()
{
    static TLockedValue<TPilotEmulatorDefaults> state;
    return state;
}

std::string Money(std::uint32_t kopecks)
{
    // Currency's raw unit is a ten-thousandth, hence the factor: 12345 kopecks become raw 1234500,
    // that is 123.45. The widening comes before the multiplication, because 32 bits would overflow
    // above 42949672 kopecks.
    return core::utils::CurrStr(rtl::Currency::FromRaw(static_cast<std::int64_t>(kopecks) * 100), true);
}

std::string Rubles(std::uint32_t kopecks) { return rtl::Format("%.2f руб", {kopecks / 100.0}); }

std::string Stamp() { return rtl::FormatDateTime("dd.mm.yy hh:nn:ss", rtl::Now()); }

bool AsBool(const rtl::Variant& v) { return !v.IsEmpty() && rtl::VarToBool(v); }
std::int32_t AsInt(const rtl::Variant& v) { return v.IsEmpty() ? 0 : rtl::VarToInt(v); }
std::string AsText(const rtl::Variant& v) { return v.IsEmpty() ? std::string() : rtl::VarToStr(v); }

void Gui(NrPilotGuiCallback gui, std::int32_t kind, const char* text, std::int32_t value)
{
    if (!text) {
        gui(kind, nullptr, value);
        return;
    }
    // The converted text lives only until this function returns, so a callback that needs it later
    // has to copy it.
    const std::string bytes = rtl::codec::FromUtf8(text);
    gui(kind, bytes.c_str(), value);
}

// What a PIN pad shows during a payment: event, text, value, then a pause.
struct TPinPadStep {
    std::int32_t kind;
    const char* text;
    std::int32_t value;
    std::int64_t pauseMs;
};

// Played in array order before the payment dialog opens; the pauses add up to 7400 ms, which
// delays each payment made with a GUI callback set.
const TPinPadStep kPinPadSteps[] = {
    {4, nullptr, 0, 0},    {3, nullptr, 0, 200}, {1, "Вставьте/приложите карту", 0, 1000},
    {1, "Введите ПИН:", 0, 1000}, {4, nullptr, 1, 200}, {2, "*", 0, 1000},
    {2, "**", 0, 1000},    {2, "***", 0, 1000},  {4, nullptr, 0, 0},
    {1, "Заберите карту", 0, 2000},
};

void PlayPinPad(NrPilotGuiCallback gui)
{
    for (const TPinPadStep& step : kPinPadSteps) {
        Gui(gui, step.kind, step.text, step.value);
        if (step.pauseMs) PilotSleep(step.pauseMs);
    }
}

// Fills only the record's texts, which the refund flow shows to the operator; the numeric code the
// caller acts on is returned separately.
void Refused(NrPilotAuthRecord& r, const char* message)
{
    SetPilotField(r.RCode, sizeof r.RCode, "99");
    SetPilotField(r.AMessage, sizeof r.AMessage, message);
}

// A null track means the card is presented now, so the default hash is offered and the loyalty box
// is asked. A given track carries the hash itself, with one leading 'H' dropped: "H01AB" becomes
// "01AB".
std::int32_t EmuPayment(const char* track, NrPilotAuthRecord12& r)
{
    const TPilotEmulatorDefaults defaults = GetPilotEmulatorDefaults();
    if (defaults.guiCallback) PlayPinPad(defaults.guiCallback);
    std::string hash;
    const bool withLoyalty = track == nullptr;
    if (track) {
        hash = rtl::codec::ToUtf8(track);
        if (!hash.empty() && hash[0] == 'H') hash.erase(0, 1);
    } else {
        hash = defaults.cardHash;
    }
    TInputRecords inputs;
    inputs.push_back(NewBoolInput("Карта Сбербанка", true));
    inputs.push_back(NewTextInput("Последние 4 цифры номера карты", defaults.cardTail));
    inputs.push_back(NewTextInput("Хэш карты", hash));
    inputs.push_back(NewTextInput("РРН", "123456789012"));
    // The null entry keeps position 4 occupied, so the return code is read from v[5] with or
    // without the loyalty box. Inputs added or moved here must be matched by the indexes below.
    inputs.push_back(withLoyalty ? NewBoolInput("Флаг Системы лояльности", defaults.loyalty) : nullptr);
    inputs.push_back(NewIntInput("Код возврата", 0));
    const TMultiInputResult answer = InputDialog("Оплата по карте " + Money(r.base.Amount), std::move(inputs));
    if (!answer) {
        Refused(r.base, "Отмена");
        return 2000;
    }
    const auto& v = *answer;
    std::int32_t code = AsInt(v[5]);
    // 4353 replaces only a zero code: an error typed by the operator wins over the ticked loyalty
    // box. With a track given it cannot arise, so a second call that passes the hash can end in 0.
    if (withLoyalty && AsBool(v[4]) && code == 0) code = 4353;
    const std::string tail = AsText(v[1]);
    SetPilotField(r.CardID, sizeof r.CardID, "************" + tail);
    if (code != 0) Refused(r.base, "Ошибка сервера");
    // Hash, card number and RRN are filled for nonzero codes too, so a caller that gets 4353 can
    // take the hash from the record.
    SetPilotField(r.Hash, sizeof r.Hash, AsText(v[2]));
    r.SberOwn = AsBool(v[0]) ? 1 : 0;
    SetPilotField(r.RRN, sizeof r.RRN, AsText(v[3]));
    SetPilotCheckText(r.base, "ЭМУЛЯТОР ТЕРМИНАЛА \"СБЕРБАНК\"\r\n" + Stamp() + "\r\nОПЛАТА\r\nКарта №" + tail +
                                  "\r\nСумма: " + Money(r.base.Amount) + "\r\nРРН: " + PilotField(r.RRN, sizeof r.RRN));
    return code;
}

std::int32_t EmuRefund(const char* track, NrPilotAuthRecord12& r)
{
    // The track "QSELECT" asks for a refund by RRN without a card. It is compared only when a
    // track is given, since a null one means a refund with the card.
    const bool withoutCard = track && std::strcmp(track, "QSELECT") == 0;
    const std::string rrn = PilotField(r.RRN, sizeof r.RRN);
    // Answered before any dialog is shown, and without touching RCode or the message.
    if (withoutCard && rrn.empty()) return -1000;
    TInputRecords inputs;
    // As in the payment, a null entry holds the place, so the return code stays at index 1.
    inputs.push_back(withoutCard ? NewTextInput("РРН", rrn) : nullptr);
    inputs.push_back(NewIntInput("Код возврата", 0));
    const std::string title =
        std::string("Возврат") + (withoutCard ? " без карты" : "") + ". Сумма: " + Rubles(r.base.Amount);
    const TMultiInputResult answer = InputDialog(title, std::move(inputs));
    if (!answer) {
        Refused(r.base, "Отмена");
        return 99;
    }
    const std::int32_t code = AsInt((*answer)[1]);
    if (code != 0) Refused(r.base, "Ошибка сервера");
    SetPilotCheckText(r.base, "ЭМУЛЯТОР ТЕРМИНАЛА \"СБЕРБАНК\"\r\n" + Stamp() + "\r\nВОЗВРАТ" +
                                  (withoutCard ? " (БЕЗ КАРТЫ, РНН " + rrn + ")" : std::string()) +
                                  "\r\nСумма: " + Rubles(r.base.Amount));
    return code;
}

extern "C" {

static std::int32_t EmuGetVer() { return 0; }
static std::int32_t EmuTestPinpad() { return 0; }

static std::int32_t EmuGetTerminalID(char* buffer)
{
    std::memset(buffer, 0, NR_PILOT_TERMINAL_ID);
    std::strcpy(buffer, kPilotEmulatorTerminalId);
    return 0;
}

static std::int32_t EmuCloseDay(NrPilotAuthRecord* r)
{
    // The caller's size and level survive the clearing; everything else in the record starts from
    // zero.
    const NrAbiHeader header = r->header;
    std::memset(r, 0, sizeof *r);
    r->header = header;
    SetPilotCheckText(*r, "Эмулятор терминал \"Сбербанк\"\r\nСмена закрыта " +
                              rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", rtl::Now()));
    return 0;
}

static std::int32_t EmuGetStatistics(NrPilotAuthRecord* r)
{
    SetPilotCheckText(*r, "*** Запрос статистики не поддерживается эмулятором");
    return 0;
}

static std::int32_t EmuReadCardSB(char* cardNumber, char* hash)
{
    const TPilotEmulatorDefaults defaults = GetPilotEmulatorDefaults();
    TInputRecords inputs;
    inputs.push_back(NewBoolInput("Карта Сбербанка", true));
    inputs.push_back(NewTextInput("Последние 4 цифры номера карты", defaults.cardTail));
    inputs.push_back(NewTextInput("Хэш карты", defaults.cardHash));
    inputs.push_back(NewIntInput("Код возврата", 0));
    const TMultiInputResult answer = InputDialog("Чтение карты", std::move(inputs));
    // A cancelled dialog answers like the payment's cancel.
    if (!answer) return 2000;
    const auto& v = *answer;
    const std::int32_t code = AsInt(v[3]);
    if (code != 0) return code;
    // The buffers are written only when the typed code is 0. With the own-card box cleared they
    // are still filled although the answer is 4180, so the caller has the tail and hash of another
    // bank's card.
    SetPilotField(cardNumber, NR_PILOT_CARD_BUFFER, AsText(v[1]));
    SetPilotField(hash, NR_PILOT_CARD_BUFFER, AsText(v[2]));
    return AsBool(v[0]) ? 0 : 4180;
}

static std::int32_t EmuCardAuthorize12(const char* track, NrPilotAuthRecord12* r)
{
    // Also the answer for a TType that is neither payment nor refund.
    std::int32_t code = 4100;
    try {
        if (r->base.TType == NR_PILOT_PAYMENT)
            code = EmuPayment(track, *r);
        else if (r->base.TType == NR_PILOT_REFUND)
            code = EmuRefund(track, *r);
    } catch (...) {
        // The library never throws: an emulator fault is a refused call.
        code = 4100;
    }
    // The code is given twice, in the record and as the return value, and the two agree on each
    // path, the caught exception included.
    r->ErrorCode = code;
    return code;
}

}  // extern "C"

}  // namespace

TPilotEmulatorDefaults GetPilotEmulatorDefaults() { return State().Get(); }

void SetPilotEmulatorDefaults(const TPilotEmulatorDefaults& defaults) { State().Exchange(defaults); }

void SetPilotEmulatorLoyalty(bool loyalty)
{
    State().Update([loyalty](TPilotEmulatorDefaults& s) { s.loyalty = loyalty; });
}

void SetPilotEmulatorGuiCallback(NrPilotGuiCallback callback)
{
    State().Update([callback](TPilotEmulatorDefaults& s) { s.guiCallback = callback; });
}

void SetPilotEmulatorCard(const std::string& tail, const std::string& hash)
{
    State().Update([&](TPilotEmulatorDefaults& s) {
        // An empty argument keeps the current value, so the tail and the hash can be set
        // separately.
        if (!tail.empty()) s.cardTail = tail;
        if (!hash.empty()) s.cardHash = hash;
    });
}

void FillPilotEmulatorEntries(TPilotNtEntries& entries)
{
    // Clearing first leaves module null, which makes FreePilotNtLibrary return at once for these
    // entries.
    entries = TPilotNtEntries{};
    entries.GetVer = &EmuGetVer;
    entries.TestPinpad = &EmuTestPinpad;
    entries.ReadCardSB = &EmuReadCardSB;
    entries.CardAuthorize12 = &EmuCardAuthorize12;
    entries.CloseDay = &EmuCloseDay;
    entries.GetTerminalID = &EmuGetTerminalID;
    entries.GetStatistics = &EmuGetStatistics;
}

}  // namespace terminals
