/*
 * Backs the setup window for a bank card terminal: it turns a configuration into editable text and
 * flags, checks them, turns them back, and runs trial operations against the devices.
 * TPilotSetupWindow::Edit drives the round trip, and the product rows must be loaded before the
 * configuration is spread over the form. The trial operations share two lazily created members:
 * wrapper_, set by LoadLibrary, and pcx_, set by PcxInit. Operations that need one of them throw
 * while it is absent. The link check and PcxInit read the form as it stands, so unsaved edits can
 * be tried out.
 */
#include "configurator/app/pilot_config_form_logic.h"

#include <cmath>
#include <cstdio>

#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/bank/dnb_bridge.h"
#include "devices/terminals/bank/pcx_control.h"
#include "devices/terminals/bank/pilot_config.h"
#include "devices/terminals/bank/pilot_nt.h"
#include "devices/terminals/bank/pilot_wrapper.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"

namespace configurator {

namespace {

// Text made up only of blanks gives an empty string, so callers can test empty() to find a field
// left unfilled.
std::string Trimmed(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Blank or non-numeric text gives the fallback without an error, which is how FormToData gets a
// usable number from every integer field. The range is not looked at here; Validate does that for
// the department.
std::int32_t IntOr(const std::string& text, std::int32_t fallback)
{
    std::int32_t v = 0;
    return rtl::TryStrToInt(Trimmed(text), v) ? v : fallback;
}

// A number with "." or "," as its decimal separator; false for other text.
bool ParseAmount(const std::string& text, double& value)
{
    std::string s = Trimmed(text);
    for (char& c : s)
        if (c == ',') c = '.';
    // The character filter keeps out forms strtod would accept, such as "1e5", "0x10", "inf" and
    // "nan".
    if (s.empty() || s.find_first_not_of("0123456789.+-") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it can't use, so "1.2.3" ends at the second dot and
    // "1-2" at the minus, and both are refused. A digit string too long for a double becomes
    // infinity, which isfinite refuses. value may already be overwritten when the result is false.
    return *end == '\0' && std::isfinite(value);
}

const char* const kError = "Ошибка";
const char* const kInfo = "Информация";
const char* const kRefund = "Возврат без карты";

}  // namespace

TPilotConfigFormLogic::TPilotConfigFormLogic(TPilotFormHooks hooks) : hooks_(std::move(hooks)) {}

// An exception leaving a destructor would end the program, so both shutdown steps swallow theirs.
// Finish runs while the control still exists, and a failure there doesn't stop the library from
// being released.
TPilotConfigFormLogic::~TPilotConfigFormLogic()
{
    try {
        if (pcx_) pcx_->Finish();
    } catch (...) {
        // The window is closing; the control's end changes nothing here.
    }
    pcx_.reset();
    try {
        FreeLibrary();
    } catch (...) {
        // Closing the window never fails on the library.
    }
}

const std::vector<std::string>& TPilotConfigFormLogic::DiscountTypeNames()
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::string> names = {"Процентная на цену", "Фиксированная на цену", "Фиксированная цена",
                                                   "Процентная на сумму"};
    return names;
}

// Rows are appended with a zero discount and nothing is cleared, so a second call would list the
// products twice. DataToForm then fills in the discounts, and only for rows already present.
void TPilotConfigFormLogic::LoadProducts(const std::vector<terminals::TPilotProduct>& list)
{
    for (const auto& p : list) products.push_back({p.code, p.name, 0, 0});
}

void TPilotConfigFormLogic::DataToForm(const terminals::TPilotPcxConfig& c)
{
    TPilotFormFields& f = fields;
    f.department = std::to_string(c.Department);
    f.interCallDelay = std::to_string(c.InterCallDelay);
    f.printMethod = c.PrintCashCardChecskMethod;
    f.cutSequence = c.CutCashCardChecksSequence;
    f.libraryPath = c.Path;
    f.dontUseSetGuiHandles = c.DontUseSetGuiHandles;
    f.hang = c.ETH;
    f.emulator = c.EMU;
    f.emulatedDiscounts = c.EmulDscSys;
    f.extLog = c.ExtLog;
    f.supportsBonuses = c.SupportsBonusesSB;
    f.dscDistribution = c.DscDistributionType;
    // Shown with two decimals, so a finer stored value comes back rounded after a pass through the
    // form.
    f.minBonus = rtl::FormatFloat("#0.00", c.MinBonusPaymentSumm);
    f.dontAddBonuses = c.DontAddBonuses;
    f.connectionString = c.ConnectionString;
    f.certSubjectName = c.SertSubjectName;
    f.pcxLibrary = c.PcxLibrary;
    f.connectTimeout = std::to_string(c.ConnectTimeout);
    f.sendRecvTimeout = std::to_string(c.SensRecvTimeot);
    f.backgroundPeriod = std::to_string(c.BackgndPeriod);
    f.terminalId = c.TerminalID;
    f.locationId = c.LocateID;
    f.partnerId = c.PartnerID;
    f.useProxy = c.UseProxy;
    f.proxyUser = c.ProxyUserID;
    f.proxyPassword = c.ProxyUserPass;
    f.proxyHost = c.ProxyHost;
    f.proxyPort = std::to_string(c.ProxyPort);
    f.prodDiscounts = c.ProdDiscounts;
    for (TProdDscRow& row : products) {
        std::uint8_t type = 0;
        double value = 0;
        // A product without a stored discount is reset to type 0 and value 0, so a repeated call
        // leaves nothing from an earlier configuration in the row.
        if (!c.GetProdDiscount(row.code, type, value)) type = 0, value = 0;
        row.discountType = type;
        row.discountValue = value;
    }
    f.dnbSupport = c.Dnb.Supported;
    f.dnbPrimary = c.Dnb.PrimaryEndpoint;
    f.dnbSecondary = c.Dnb.SecondaryEndpoint;
    f.dnbMaxResponse = std::to_string(c.Dnb.MaxResponseSeconds);
    f.dnbHostId = c.Dnb.HostID;
    f.dnbCurrency = std::to_string(c.Dnb.CurrencyCode);
    f.dnbJournal = c.Dnb.JournalFile;
    f.dnbDisableOtherDiscounts = c.Dnb.DisableOtherDiscounts;
}

// The reverse of DataToForm, also used by CheckDnbLink and PcxInit to build a temporary
// configuration. It never refuses input: numbers that can't be read are replaced by the defaults
// given below, for example 1000 for the call delay.
void TPilotConfigFormLogic::FormToData(terminals::TPilotPcxConfig& c) const
{
    const TPilotFormFields& f = fields;
    c.Department = IntOr(f.department, 0);
    c.InterCallDelay = IntOr(f.interCallDelay, 1000);
    c.PrintCashCardChecskMethod = f.printMethod;
    c.CutCashCardChecksSequence = f.cutSequence;
    c.Path = f.libraryPath;
    c.DontUseSetGuiHandles = f.dontUseSetGuiHandles;
    c.ETH = f.hang;
    c.EMU = f.emulator;
    c.EmulDscSys = f.emulatedDiscounts;
    c.ExtLog = f.extLog;
    c.SupportsBonusesSB = f.supportsBonuses;
    c.DscDistributionType = f.dscDistribution;
    double sum = 0;
    // Both "300,50" and "300.50" are read as 300.5; empty or unreadable text becomes 300.
    c.MinBonusPaymentSumm = ParseAmount(f.minBonus, sum) ? sum : 300;
    c.DontAddBonuses = f.dontAddBonuses;
    c.ConnectionString = f.connectionString;
    c.SertSubjectName = f.certSubjectName;
    // Trimmed because PcxInit tests this name with empty(), and a name of blanks must count as not
    // set.
    c.PcxLibrary = rtl::text::Trim(f.pcxLibrary);
    c.ConnectTimeout = IntOr(f.connectTimeout, 5);
    c.SensRecvTimeot = IntOr(f.sendRecvTimeout, 30);
    c.BackgndPeriod = IntOr(f.backgroundPeriod, 300);
    c.TerminalID = f.terminalId;
    c.LocateID = f.locationId;
    c.PartnerID = f.partnerId;
    c.UseProxy = f.useProxy;
    c.ProxyUserID = f.proxyUser;
    c.ProxyUserPass = f.proxyPassword;
    c.ProxyHost = f.proxyHost;
    c.ProxyPort = IntOr(f.proxyPort, 0);
    c.ProdDiscounts = f.prodDiscounts;
    // Cleared first so that the stored list ends up holding exactly the form's rows. Discounts of
    // products absent from the loaded list are dropped, while rows with a zero discount are
    // written too.
    c.ClearProdDiscounts();
    for (const TProdDscRow& row : products)
        c.AddProdDiscount(row.code, static_cast<std::uint8_t>(row.discountType), row.discountValue);
    c.Dnb.Supported = f.dnbSupport;
    c.Dnb.PrimaryEndpoint = Trimmed(f.dnbPrimary);
    c.Dnb.SecondaryEndpoint = Trimmed(f.dnbSecondary);
    c.Dnb.MaxResponseSeconds = IntOr(f.dnbMaxResponse, 20);
    c.Dnb.HostID = Trimmed(f.dnbHostId);
    c.Dnb.CurrencyCode = IntOr(f.dnbCurrency, 643);
    c.Dnb.JournalFile = Trimmed(f.dnbJournal);
    c.Dnb.DisableOtherDiscounts = f.dnbDisableOtherDiscounts;
}

// Stops at the first problem and reports its message together with the page and the control it
// belongs to. A default TCheck comes back when nothing is wrong.
TPilotConfigFormLogic::TCheck TPilotConfigFormLogic::Validate() const
{
    const TPilotFormFields& f = fields;
    const std::string department = Trimmed(f.department);
    std::int32_t d = 0;
    // An empty department passes, and FormToData stores it as 0. Otherwise whole numbers from -1
    // to 14 inclusive are accepted, so "15" is refused.
    if (!department.empty() && (!rtl::TryStrToInt(department, d) || d < -1 || d > 14))
        return {false, "Неправильный номер отдела", TPilotPage::Pilot, false, "edtDepartment"};
    // The cut sequence is required for print method 1 only.
    if (f.printMethod == 1 && f.cutSequence.empty())
        return {false, "Не задан признак отрезки чека", TPilotPage::Pilot, true, "CutCashCardChecksSequenceEdit"};
    double sum = 0;
    if (!rtl::TryStrToFloat(Trimmed(f.minBonus), sum))
        return {false, "Значение поля \"Минимальная сумма списания бонусов\" не является числом",
                TPilotPage::Bonuses, true, "MinBonusPaymentEdit"};
    // These rules apply only while the support is switched on. The secondary endpoint may stay
    // empty, as it isn't checked.
    if (f.dnbSupport) {
        if (f.supportsBonuses)
            return {false, "\"Спасибо от Сбербанка\" не работает вместе с топливными бизнес-картами", TPilotPage::Dnb,
                    false, "SupportsBonusesSBCheck"};
        if (Trimmed(f.dnbPrimary).empty())
            return {false, "Не задан основной URL", TPilotPage::Dnb, true, "DnbPrimaryEndpoint"};
        if (Trimmed(f.dnbHostId).empty())
            return {false, "Не задан идентификатор торговой точки", TPilotPage::Dnb, true, "DnbHostID"};
    }
    return {};
}

void TPilotConfigFormLogic::LoadLibrary()
{
    // A loaded library is kept as it is, so a changed path or emulator flag takes effect only
    // after FreeLibrary and another load.
    if (wrapper_) return;
    try {
        auto w = std::make_unique<terminals::TPilotNTWrapper>("tst", fields.emulator, 1000, false);
        w->LoadLibrary(fields.libraryPath, nullptr);
        versionLabel = w->GetVersionText() + (w->Emulator() ? " (эмулятор)" : "") +
                       ", Идентификатор терминала: " + w->GetTerminalID();
        // Stored last: if loading or reading the version throws, wrapper_ stays null and the other
        // operations still see the library as not loaded.
        wrapper_ = std::move(w);
    } catch (const std::exception& e) {
        core::ShowError("Не удалось загрузить библиотеку " + fields.libraryPath + " (" + e.what() + ")", kError);
    }
}

// Leaves versionLabel untouched; operations on the library throw again until the next LoadLibrary.
// Calling it with nothing loaded does no harm.
void TPilotConfigFormLogic::FreeLibrary() { wrapper_.reset(); }

void TPilotConfigFormLogic::TestPinPad()
{
    if (!wrapper_) throw rtl::Exception("Библиоетка pilot_nt.dll не загружена");
    const std::int32_t code = wrapper_->TestPinpad();
    if (code != 0)
        core::ShowError(terminals::PilotErrorMessage(code), kError);
    else
        core::ShowInfo("Тест связи с ПИН-падом прошел успешно", kInfo);
}

// On success the same text goes to the clipboard, if that hook is set, and to the message. A
// failed read leaves the clipboard alone.
void TPilotConfigFormLogic::ReadCard()
{
    if (!wrapper_) throw rtl::Exception("Библиоетка pilot_nt.dll не загружена");
    std::string card, hash;
    const std::int32_t code = wrapper_->ReadCard(card, hash);
    if (code != 0) {
        core::ShowError(terminals::PilotErrorMessage(code), kError);
        return;
    }
    const std::string text = "Последние 4 цифры номера карты: " + card + "\r\nХэш карты: " + hash;
    if (hooks_.toClipboard) hooks_.toClipboard(text);
    core::ShowInfo(text, kInfo);
}

// Asks for the reference, the amount, the administrator's password and a final confirmation, in
// that order. Any refusal or bad entry returns before the library is called, so no refund is
// attempted.
void TPilotConfigFormLogic::RefundWithoutCard()
{
    if (!wrapper_) throw rtl::Exception("Библиоетка pilot_nt.dll не загружена");
    std::string reference;
    if (!core::DialogService().InputQuery(kRefund, "Введите номер ссылки с чека", reference, false)) return;
    // The reference is copied into the record's RRN field below and must be exactly 12 characters
    // long.
    if (rtl::text::Length(reference) != 12) {
        core::ShowError("Неправильный номер ссылки", kRefund);
        return;
    }
    std::string sumText = "0";
    if (!core::DialogService().InputQuery(kRefund, "Введите сумму", sumText, false)) return;
    double sum = 0;
    // The upper limit comes from the unsigned 32-bit amount in hundredths: 42949672.95 gives
    // 4294967295, the largest value that fits.
    if (!ParseAmount(sumText, sum) || sum <= 0 || sum > 42949672.95) {
        core::ShowError("Неправильная сумма", kRefund);
        return;
    }
    // Money goes out without a card: only the administrator may, knowingly.
    if (!hooks_.checkAdminPassword || !hooks_.checkAdminPassword()) return;
    const std::string sumShown = rtl::FormatFloat("0.00", sum);
    if (!core::Confirm("Провести возврат без карты на сумму " + sumShown + " по ссылке " + reference + "?", kRefund,
                       true))
        return;
    NrPilotAuthRecord12 record;
    // The amount is passed in hundredths and must be rounded, not cut: 0.29 has no exact binary
    // form, its product with 100 falls just under 29, and truncation would send 28.
    terminals::InitPilotAuthRecord12(
        record, 3, static_cast<std::uint32_t>(rtl::RoundToInt64(static_cast<long double>(sum) * 100,
                                                                rtl::Rounding::HalfAwayFromZero)));
    terminals::SetPilotField(record.RRN, sizeof record.RRN, reference);
    // The library may attach a receipt to the record; it is ours to free.
    struct TFreeCheck {
        NrPilotAuthRecord& r;
        ~TFreeCheck() { terminals::FreePilotCheck(r); }
    } freeCheck{record.base};
    std::int32_t code = 0;
    try {
        code = wrapper_->CardAuthorize(std::string("QSELECT"), record);
    } catch (const std::exception& e) {
        // The attempt is logged before the exception goes on to the caller, so a call that broke
        // off still leaves a trace with its amount and reference.
        if (hooks_.logEvent)
            hooks_.logEvent("Возврат без карты на сумму " + sumShown + " по ссылке " + reference + ": " + e.what());
        throw;
    }
    // Refused refunds are logged as well, with their code, and before the operator sees the
    // result.
    if (hooks_.logEvent)
        hooks_.logEvent("Возврат без карты на сумму " + sumShown + " по ссылке " + reference +
                        (code == 0 ? ": проведен" : ": не проведен, код " + std::to_string(code)));
    if (code != 0)
        core::ShowError("Не удалось провести вовзврат. Код: " + std::to_string(code), kRefund);
    else
        core::ShowInfo("Возврат произведен успешно", kRefund);
}

// Tries a connection with the form's current values through a temporary bridge that lives only for
// this check. A bridge that is built but isn't a client is reported as no connection; an exception
// is shown with its own text.
void TPilotConfigFormLogic::CheckDnbLink()
{
    terminals::TPilotPcxConfig settings;
    FormToData(settings);
    try {
        terminals::TDnbBridge bridge(0, nullptr, 0, settings, fields.terminalId);
        if (bridge.IsClient())
            core::ShowInfo("Соединение произведено успешно", kInfo);
        else
            core::ShowInfo("Не удалось соединиться с сервером", kInfo);
    } catch (const std::exception& e) {
        core::ShowError(std::string("Ошибка подключения: ") + e.what(), kError);
    }
}

namespace {

// The control's request and answer fields the card information uses.
enum : std::int32_t {
    // Numbers repeat because each group belongs to a different kind of object: 1 is the client id
    // on the request, the product on a cheque item and the type on an extension. A constant is
    // meaningful only on its own object.
    kClientId = 1,
    kClientIdType = 2,
    kAddCheque = 103,
    kAddExtension = 105,
    kAnswerCheque = 6,
    kCardInfoItems = 200,
    kItemProduct = 1,
    kItemQuantity = 2,
    kItemAmount = 3,
    kExtType = 1,
    kExtCritical = 2,
    kExtAddParam = 3,
    kCardValue = 2,
};
// Goes into kClientIdType to tell the control that the client id is a card hash.
constexpr std::int32_t kCardHashId = 6;

// A failed call of the control as its own message and description.
std::string PcxFailure(terminals::TPcxControl& pcx, std::int32_t code)
{
    return pcx.GetErrorText(code) + "\r\n" + pcx.GetErrorDetails(code);
}

}  // namespace

// Tests only that a control exists. One whose Init was refused passes too, since PcxInit keeps it.
void TPilotConfigFormLogic::CheckPcx() const
{
    if (!pcx_) throw rtl::Exception("Не проинициализирован объект PCX");
}

// Order matters: the library name is set before the control is created, the old control is
// finished and released before the new one appears, and all parameters are put in before Init.
void TPilotConfigFormLogic::PcxInit()
{
    terminals::TPilotPcxConfig c;
    FormToData(c);
    // With an empty name the call is skipped, and whatever library setting was in force stays.
    if (!c.PcxLibrary.empty()) terminals::SetPcxControlLibrary(c.PcxLibrary);
    if (pcx_) {
        try {
            pcx_->Finish();
        } catch (const std::exception&) {
            // A new control replaces it whatever the old one says.
        }
        pcx_.reset();
    }
    // Held locally until every parameter is set. If creation or a parameter throws, pcx_ stays
    // null and CheckPcx reports that there is no control.
    std::unique_ptr<terminals::TPcxControl> pcx = terminals::TPcxControl::Create();
    pcx->PutText(NR_PCX_CONNECTION_STRING, c.ConnectionString);
    pcx->PutText(NR_PCX_CERT_SUBJECT_NAME, c.SertSubjectName);
    pcx->PutInt(NR_PCX_CONNECT_TIMEOUT, c.ConnectTimeout);
    pcx->PutInt(NR_PCX_SEND_RECV_TIMEOUT, c.SensRecvTimeot);
    pcx->PutInt(NR_PCX_BACKGROUND_PERIOD, c.BackgndPeriod);
    pcx->PutText(NR_PCX_TERMINAL, c.TerminalID);
    pcx->PutText(NR_PCX_LOCATION, c.LocateID);
    pcx->PutText(NR_PCX_PARTNER_ID, c.PartnerID);
    // The control is kept even when its initialisation is refused: the
    // operator reads why and may try again.
    pcx_ = std::move(pcx);
    const std::int32_t code = pcx_->Init();
    if (code != 0) {
        core::ShowError(PcxFailure(*pcx_, code), kError);
        return;
    }
    core::ShowInfo("Инициализация прошла успешно\r\nВерсия PCX: " + pcx_->Version(), kInfo);
}

void TPilotConfigFormLogic::PcxEcho()
{
    CheckPcx();
    const std::int32_t code = pcx_->Echo();
    if (code != 0) {
        core::ShowError(PcxFailure(*pcx_, code), kError);
        return;
    }
    core::ShowInfo("Успешно", kInfo);
}

// Needs both the loaded library, which reads the card, and the control, which is asked about it.
// The card's hash identifies the client in the request.
void TPilotConfigFormLogic::PcxCardInfo()
{
    CheckPcx();
    if (!wrapper_) throw rtl::Exception("Библиоетка pilot_nt.dll не загружена");
    std::string card, hash;
    const std::int32_t read = wrapper_->ReadCard(card, hash);
    if (read != 0) {
        core::ShowError(terminals::PilotErrorMessage(read), kError);
        return;
    }
    terminals::TPcxControl& pcx = *pcx_;
    terminals::TPcxObject request = pcx.New(NR_PCX_NEW_INFO_REQUEST);
    terminals::TPcxObject answer = pcx.New(NR_PCX_NEW_AUTH_RESPONSE);
    request.SetText(kClientId, hash);
    request.SetInt(kClientIdType, kCardHashId);
    {
        terminals::TPcxObject ext = pcx.New(NR_PCX_NEW_EXTENSION);
        ext.SetText(kExtType, "CHEQUE_MSG_REQ");
        ext.SetInt(kExtCritical, 1);
        ext.Call(kExtAddParam, "MSG_REQ", "Y");
        request.Add(kAddExtension, ext);
    }
    {
        terminals::TPcxObject ext = pcx.New(NR_PCX_NEW_EXTENSION);
        ext.SetText(kExtType, "PURCHASE_EXT_PARAMS");
        ext.SetInt(kExtCritical, 1);
        // Only the last four characters are used, after twelve asterisks: "1234567890" gives
        // "************7890". A value of four characters or fewer is taken whole.
        const std::string tail = rtl::text::Length(card) > 4 ? rtl::text::Right(card, 4) : card;
        ext.Call(kExtAddParam, "PAN4", "************" + tail);
        ext.Call(kExtAddParam, "RECEIPT", "1");
        ext.Call(kExtAddParam, "CHEQUE_NUM", "1");
        request.Add(kAddExtension, ext);
    }
    {
        // The request carries one fixed cheque item, the same for every card, so the answer's
        // cheque text doesn't reflect a real sale.
        terminals::TPcxObject item = pcx.New(NR_PCX_NEW_CHEQUE_ITEM);
        item.SetText(kItemProduct, "1");
        item.SetFloat(kItemQuantity, 1000.00);
        item.SetText(kItemAmount, "3300");
        request.Add(kAddCheque, item);
    }
    const std::int32_t code = pcx.GetInfo(request, answer);
    if (code != 0) {
        core::ShowError(PcxFailure(pcx, code), kError);
        return;
    }
    terminals::TPcxObject items = answer.Object(kCardInfoItems);
    // The answer may come without card items, so the lookup is skipped then and an empty object
    // takes its place.
    terminals::TPcxObject status = items ? pcx.FindCardInfoItem(items, "CS", "S", "N") : terminals::TPcxObject();
    // Only the value "A" counts as active. A missing item or any other value is shown as not
    // active.
    const bool active = status && status.Text(kCardValue) == "A";
    core::ShowInfo(std::string(active ? "Карта активна" : "Карта НЕ АКТИВНА") + "\r\n" + answer.Text(kAnswerCheque),
                   kInfo);
}

// The caller's settings change only when the show_ hook returns true; on cancel, or with no hook
// set, they stay as they were. The logic object lives for this one call, and its destructor closes
// whatever control or library the operator opened.
bool TPilotSetupWindow::Edit(std::int32_t, const std::vector<terminals::TPilotProduct>& products,
                             terminals::TPilotPcxConfig& settings)
{
    TPilotConfigFormLogic logic(hooks_);
    logic.LoadProducts(products);
    logic.DataToForm(settings);
    if (!show_ || !show_(logic)) return false;
    logic.FormToData(settings);
    return true;
}

}  // namespace configurator
