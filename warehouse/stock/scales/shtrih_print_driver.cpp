/*
 * Drives a Shtrih-M label scale through a driver object that is controlled by named properties and
 * calls, and supplies an emulator of that object. A command sets its input properties, makes the
 * call, then reads ResultCode or the output properties before another call replaces them. The
 * constructor checks the object's version, configures the logical device and leaves it
 * disconnected, so Open comes before work with wares. ReadLastError keeps the error text in
 * lastError_ for the messages the other methods raise. The emulator holds its state in a shared
 * structure, so whoever created it can script results and inspect what was written.
 */
#include "warehouse/stock/scales/shtrih_print_driver.h"

#include <utility>

#include "core/base/runtime/message_dialogs.h"
#include "core/drivers/parameters_string.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

TDrvLPFactory& RegisteredDrvLPFactory()
{
    // Built on first use, so a factory can be registered during static initialisation of another
    // unit without depending on the order.
    static TDrvLPFactory factory;
    return factory;
}

std::int32_t IntOr(const core::TParametersString& p, std::string_view key, std::int32_t fallback)
{
    return p.GetIntParam(key, fallback);
}

// Disconnects the object when creation ends, normally or not.
class TShtrihDisconnectAtEnd {
public:
    explicit TShtrihDisconnectAtEnd(IDrvLPObject& object) : object_(object) {}
    ~TShtrihDisconnectAtEnd()
    {
        // An exception leaving a destructor while another is unwinding would end the program.
        try {
            object_.Call("Disconnect");
        } catch (...) {
            // The creation's own failure, if any, is the one to report.
        }
    }
    // A copy would call Disconnect a second time.
    TShtrihDisconnectAtEnd(const TShtrihDisconnectAtEnd&) = delete;
    TShtrihDisconnectAtEnd& operator=(const TShtrihDisconnectAtEnd&) = delete;

private:
    IDrvLPObject& object_;
};

// A property that cannot be read counts as 0, so an object without version information is refused
// as too old instead of failing with an unrelated error.
std::uint32_t VersionPart(IDrvLPObject& object, std::string_view name)
{
    try {
        return static_cast<std::uint32_t>(rtl::VarToInt64(object.GetProperty(name)));
    } catch (...) {
        return 0;
    }
}

}  // namespace

// Hands back the factory it replaces, so a caller can put the earlier one back afterwards.
TDrvLPFactory SetDrvLPFactory(TDrvLPFactory factory)
{
    TDrvLPFactory previous = std::move(RegisteredDrvLPFactory());
    RegisteredDrvLPFactory() = std::move(factory);
    return previous;
}

TWeigherShtrihPrintDriver::TWeigherShtrihPrintDriver(std::string_view params)
{
    features_ = 7;
    const core::TParametersString p{std::string(params)};
    // An unregistered factory and a factory that returns nothing end the same way: a warning, then
    // a silent abort.
    if (RegisteredDrvLPFactory())
        object_ = RegisteredDrvLPFactory()();
    if (!object_) {
        core::ShowWarning(kShtrihNotInstalled, "Внимание");
        throw rtl::EAbort();
    }
    const std::uint32_t ms = VersionPart(*object_, "FileVersionMS");
    const std::uint32_t ls = VersionPart(*object_, "FileVersionLS");
    const std::uint64_t version = (static_cast<std::uint64_t>(ms) << 32) | ls;
    if (version < ((1ull << 48) | (1ull << 32) | (3ull << 16)))
        core::ErrAbort("Установлена старая версия драйвера\r\nУстановите драйвер версии A.1.3 или выше", "Ошибка");

    // Declared after the version checks and before the first setting, so every exit from here on,
    // including an exception, disconnects. Locals are destroyed before members, so object_ is
    // still alive when the guard runs.
    TShtrihDisconnectAtEnd disconnect(*object_);
    object_->SetProperty("LDNumber", 1);
    object_->SetProperty("LDName", "Активное ЛУ1");
    object_->SetProperty("LDInterface", 1);
    object_->SetProperty("LDBroadcast", p.GetParam("Broadcastingmode", "0") == "1");
    object_->SetProperty("LDRemotePort", IntOr(p, "UDPReceiverport", 1111));
    object_->SetProperty("LDRemoteHost", p.GetParam("Ipaddress", kShtrihDefaultAddress));
    object_->SetProperty("LDTimeout", 250);
    object_->SetProperty("LDLocalPort", IntOr(p, "UDPTransmitterport", 2000));
    object_->SetProperty("LDTimeoutUDP", IntOr(p, "UDPTimeout", 500));
    object_->SetProperty("LDBroadcastPause", IntOr(p, "Broadcastingtimeout", 500));
    object_->SetProperty("LDSynchronize", p.GetParam("Synchronizemode", "0") == "1");
    object_->Call("SetParamLD");
    // When the device cannot be made active, it is added and activation is tried once more.
    if (object_->Call("SetActiveLD") != 0) {
        if (object_->Call("AddLD") == 0)
            object_->Call("SetActiveLD");
    }
    // ResultCode belongs to the latest call, so this one test covers a first success, a failed
    // AddLD and a failed second activation.
    if (ResultCode() != 0)
        core::ErrAbort("Не удалось установить активное \"Логическое устройство\".\n\r" +
                           rtl::VarToStr(object_->GetProperty("ResultCodeDescription")),
                       "Ошибка");
    // The result is not tested here, so a scale that is switched off does not by itself prevent
    // creation; Open is the method that raises when connecting fails.
    object_->Call("Connect");
    // Has to be set before SetLabelParams below, which passes it to the object.
    password_ = IntOr(p, "Password", std::stoi(kShtrihDefaultPassword));
    positionLimit_ = IntOr(p, "MaxPLUCount", kShtrihMaxPosition);
    // A string without IBCWPrefix leaves the label settings already in the scale untouched.
    if (p.HasParam("IBCWPrefix")) {
        TLabelParams label;
        label.WeightPrefix = IntOr(p, "IBCWPrefix", 22);
        label.PiecePrefix = IntOr(p, "IBCPPrefix", 28);
        label.BarcodeFormat = 30;
        label.PrintBits01 = true;
        label.PrintBit6 = true;
        label.PrintBit5 = false;
        SetLabelParams(label);
    }
}

TWeigherShtrihPrintDriver::~TWeigherShtrihPrintDriver() = default;

void TWeigherShtrihPrintDriver::SetPassword() { object_->SetProperty("Password", password_); }

std::int32_t TWeigherShtrihPrintDriver::ResultCode() { return rtl::VarToInt(object_->GetProperty("ResultCode")); }

// Returns the latest call's code and stores it as "code: description", also for 0. The lockout
// code raises instead of returning, so it stops even a caller that ignores the result, such as
// SetLabelParams.
std::int32_t TWeigherShtrihPrintDriver::ReadLastError()
{
    const std::int32_t code = ResultCode();
    lastError_ = std::to_string(code) + ": " + rtl::VarToStr(object_->GetProperty("ResultCodeDescription"));
    if (code == kShtrihPasswordLockout)
        core::ErrAbort("Исчерпан лимит подключений с неверным паролем.\n\rПерезапустите весы. Установите правильный "
                       "пароль доступа к весам.",
                       "Ошибка");
    return code;
}

void TWeigherShtrihPrintDriver::Open()
{
    object_->Call("Connect");
    if (ReadLastError() != 0)
        core::ErrAbort("Не удалось подключиться к весам.\n\r" + lastError_, "Ошибка");
}

void TWeigherShtrihPrintDriver::Disconnect() { object_->Call("Disconnect"); }

// Tells whether the latest call succeeded and makes no call of its own: after a failed ware write
// it is false until some call returns 0.
bool TWeigherShtrihPrintDriver::Connected() { return ResultCode() == 0; }

void TWeigherShtrihPrintDriver::GetWareParams(std::int32_t position, TWareParams& ware)
{
    // Reset first, so a position that cannot be read leaves the ware at its defaults rather than
    // with a mix of old and new fields.
    ware = TWareParams{};
    SetPassword();
    object_->SetProperty("PLUNumber", position);
    object_->Call("GetPLUDataEx");
    if (ReadLastError() != 0)
        return;
    ware.PLUNumber = position;
    ware.GoodsType = static_cast<std::uint8_t>(rtl::VarToInt(object_->GetProperty("GoodsType")));
    ware.GroupCode = rtl::VarToInt(object_->GetProperty("GroupCode"));
    ware.ItemCode = rtl::VarToInt(object_->GetProperty("ItemCode"));
    ware.Price = rtl::VarToDouble(object_->GetProperty("Price"));
    ware.Tare = rtl::VarToDouble(object_->GetProperty("Tare"));
    ware.ExpiryDate = rtl::VarToDateTime(object_->GetProperty("ExpiryDate"));
    ware.NameFirst = rtl::VarToStr(object_->GetProperty("NameFirst"));
    ware.NameSecond = rtl::VarToStr(object_->GetProperty("NameSecond"));
}

// Writes one ware or, when both names are empty, deletes its position. A failed write raises with
// the text that ReadLastError stored.
void TWeigherShtrihPrintDriver::SetWareParams(const TWareParams& ware)
{
    if (ware.NameFirst.empty() && ware.NameSecond.empty()) {
        object_->SetProperty("PLUNumber", ware.PLUNumber);
        object_->Call("DeletePLUData");
        return;
    }
    // Tested before any property is set, so a refused position leaves the object as it was.
    if (ware.PLUNumber > kShtrihMaxPosition)
        core::ErrAbort("Номер позиции товара в весах выходит за допустимые пределы", "Ошибка");
    SetPassword();
    object_->SetProperty("PLUNumber", ware.PLUNumber);
    object_->SetProperty("ItemCode", ware.ItemCode);
    object_->SetProperty("NameFirst", ware.NameFirst);
    object_->SetProperty("NameSecond", ware.NameSecond);
    object_->SetProperty("Price", ware.Price);
    const rtl::TDateTime today = rtl::Today();
    // A date value of 0 means no expiry. Otherwise the shelf life is the difference in days, since
    // TDateTime counts days: an expiry of 45010 on day 45000 gives 10.
    if (ware.ExpiryDate.Value() != 0) {
        object_->SetProperty("ShelfLife", ware.ExpiryDate.Value() - today.Value());
        object_->SetProperty("ExpiryDate", ware.ExpiryDate);
    } else {
        // The object keeps properties between calls, so both are overwritten here; otherwise the
        // previous ware's dates would go out with this one.
        object_->SetProperty("ShelfLife", 0.0);
        object_->SetProperty("ExpiryDate", today);
    }
    // The same fixed values go out for every ware, so nothing that an earlier GetWareParams left
    // in the object is written back.
    object_->SetProperty("Tare", 0.0);
    object_->SetProperty("GroupCode", 0);
    object_->SetProperty("MessageNumber", 1);
    object_->SetProperty("PictureNumber", 1);
    object_->SetProperty("ROSTEST", "");
    object_->SetProperty("GoodsType", static_cast<int>(ware.GoodsType));
    // Sends what the properties hold at this moment, so it must follow all the assignments above.
    object_->Call("SetPLUDataEx");
    if (ReadLastError() != 0)
        core::ErrAbort("Не удалось записать товар в весы.\n\r" + lastError_, "Ошибка");
}

// Writes in list order and stops at the first failure; the wares written before it stay in the
// scale.
void TWeigherShtrihPrintDriver::SetWaresParams(const std::vector<TWareParams>& wares)
{
    for (const TWareParams& ware : wares) {
        // SetWareParams deletes a nameless ware before it reaches its own limit test, so this one
        // also covers such entries.
        if (ware.PLUNumber > kShtrihMaxPosition)
            core::ErrAbort("Номер позиции товара в весах выходит за допустимые пределы", "Ошибка");
        SetWareParams(ware);
    }
}

void TWeigherShtrihPrintDriver::ClearWaresDB()
{
    SetPassword();
    object_->Call("ClearGoodsDB");
    if (ReadLastError() != 0)
        core::ErrAbort("Операция вызвала ошибку.\n\r" + lastError_, "Ошибка");
}

// The result code is not turned into an exception here, unlike in ClearWaresDB.
void TWeigherShtrihPrintDriver::ClearWare(std::int32_t position)
{
    SetPassword();
    object_->SetProperty("PLUNumber", position);
    object_->Call("DeletePLUData");
}

void TWeigherShtrihPrintDriver::GetLabelFormat()
{
    SetPassword();
    object_->Call("GetLabelFormat");
    if (ReadLastError() != 0)
        core::ErrAbort("Не удалось определить формат этикетки.\n\r" + lastError_, "Ошибка");
    labelType_ = static_cast<std::uint8_t>(rtl::VarToInt(object_->GetProperty("LabelFormat")));
    // The call above supplies the format only, so a length from earlier is not kept beside it.
    labelLength_ = 0;
}

// Uses only LabelType from the string and falls back to 1 when the key is absent.
void TWeigherShtrihPrintDriver::SetLabelFormat(std::string_view params)
{
    const core::TParametersString p{std::string(params)};
    SetPassword();
    object_->SetProperty("LabelFormat", IntOr(p, "LabelType", 1));
    object_->Call("SetLabelFormat");
    if (ReadLastError() != 0)
        core::ErrAbort("Не удалось установить формат этикетки.\n\r" + lastError_, "Ошибка");
}

// Sends each setting with its own call. An ordinary error is only noted in lastError_ and the next
// setting still goes out, so afterwards lastError_ describes the last call; a password lockout
// raises at once.
void TWeigherShtrihPrintDriver::SetLabelParams(const TLabelParams& label)
{
    SetPassword();
    // Flags 0 and 1 travel together as 3. The constructor's choice, bits 0, 1 and 6 without 5,
    // gives 3 + 0x40 = 0x43.
    const int fields = (label.PrintBits01 ? 3 : 0) | (label.PrintBit5 ? 0x20 : 0) | (label.PrintBit6 ? 0x40 : 0);
    const auto set = [this](std::string_view call) {
        object_->Call(call);
        ReadLastError();
    };
    object_->SetProperty("PrintableFields", fields);
    set("SetPrintableFields");
    object_->SetProperty("BCFormat", label.BarcodeFormat);
    set("SetBCFormat");
    object_->SetProperty("PrefixBCWeightGoods", label.WeightPrefix);
    set("SetWeightPrefixBC");
    object_->SetProperty("PrefixBCPieceGoods", label.PiecePrefix);
    set("SetPiecePrefixBC");
    object_->SetProperty("PrefixBCTotalLabel", 0);
    set("SetTotalPrefixBC");
    object_->SetProperty("ReclameString", label.AdvLine1 + label.AdvLine2);
    set("SetReclameMessage");
    object_->SetProperty("LabelTitle", label.TitleLine1 + label.TitleLine2);
    set("SetLabelTitle");
}

void TWeigherShtrihPrintDriver::GetLabelParams(TLabelParams& label)
{
    SetPassword();
    object_->Call("GetPrintableFields");
    const int fields = rtl::VarToInt(object_->GetProperty("PrintableFields"));
    // Bit 0 alone answers for the pair that SetLabelParams writes together: 0x43 reads back as
    // true, false for bit 5 and true for bit 6.
    label.PrintBits01 = (fields & 1) != 0;
    label.PrintBit5 = (fields & 0x20) != 0;
    label.PrintBit6 = (fields & 0x40) != 0;
    // Gathers the codes of the calls below, so that reading runs to the end and a failure raises
    // one message. By then label has already been overwritten.
    std::int64_t codes = 0;
    object_->Call("GetBCFormat");
    // Taken right after its call, because the next call replaces ResultCode.
    codes += ResultCode();
    label.BarcodeFormat = rtl::VarToInt(object_->GetProperty("BCFormat"));
    object_->SetProperty("StringNumber", 1);
    object_->Call("GetReclameMessage");
    codes += ResultCode();
    label.AdvLine1 = rtl::VarToStr(object_->GetProperty("ReclameString"));
    object_->SetProperty("StringNumber", 2);
    object_->Call("GetReclameMessage");
    codes += ResultCode();
    label.AdvLine2 = rtl::VarToStr(object_->GetProperty("ReclameString"));
    object_->SetProperty("StringNumber", 1);
    object_->Call("GetLabelTitle");
    codes += ResultCode();
    label.TitleLine1 = rtl::VarToStr(object_->GetProperty("LabelTitle"));
    object_->SetProperty("StringNumber", 2);
    object_->Call("GetLabelTitle");
    codes += ResultCode();
    label.TitleLine2 = rtl::VarToStr(object_->GetProperty("LabelTitle"));
    object_->Call("GetPrefixBC");
    codes += ResultCode();
    label.WeightPrefix = rtl::VarToInt(object_->GetProperty("PrefixBCWeightGoods"));
    label.PiecePrefix = rtl::VarToInt(object_->GetProperty("PrefixBCPieceGoods"));
    if (codes != 0)
        core::ErrAbort("Не удалось считать параметры этикетки.", "Ошибка");
}

// ---- The emulator ----

TDrvLPEmulator::TDrvLPEmulator(std::shared_ptr<State> state) : state_(std::move(state))
{
    // try_emplace keeps whatever the creator has already put into the state, so an older
    // FileVersionLS set beforehand survives and makes the driver refuse the object. The default
    // version is exactly the lowest one accepted.
    auto& p = state_->properties;
    p.try_emplace("FileVersionMS", (1 << 16) | 1);
    p.try_emplace("FileVersionLS", 3 << 16);
    p.try_emplace("ResultCode", 0);
    p.try_emplace("ResultCodeDescription", "Ошибок нет");
    p.try_emplace("LabelFormat", 1);
    p.try_emplace("PrintableFields", 0);
    p.try_emplace("BCFormat", 0);
    p.try_emplace("PrefixBCWeightGoods", 0);
    p.try_emplace("PrefixBCPieceGoods", 0);
    p.try_emplace("ReclameString", "");
    p.try_emplace("LabelTitle", "");
}

rtl::Variant TDrvLPEmulator::GetProperty(std::string_view name)
{
    auto it = state_->properties.find(std::string(name));
    // A misspelt or never assigned property raises instead of reading as empty.
    if (it == state_->properties.end())
        throw rtl::Exception("Нет свойства " + std::string(name));
    return it->second;
}

void TDrvLPEmulator::SetProperty(std::string_view name, const rtl::Variant& value)
{
    // Logged as "name=value" in the same list as the calls, which preserves the order of
    // assignments and calls.
    state_->log.push_back(std::string(name) + "=" + rtl::VarToStr(value));
    state_->properties[std::string(name)] = value;
}

std::int32_t TDrvLPEmulator::Call(std::string_view name)
{
    const std::string call(name);
    state_->log.push_back(call + "()");
    std::int32_t result = 0;
    // Scripted results are used up one per call of that name: with 5 and 0 queued for "Connect",
    // the first call returns 5, the second 0, and later ones 0 by default.
    auto scripted = state_->scripted.find(call);
    if (scripted != state_->scripted.end() && !scripted->second.empty()) {
        result = scripted->second.front();
        scripted->second.erase(scripted->second.begin());
    }
    auto& p = state_->properties;
    p["ResultCode"] = result;
    p["ResultCodeDescription"] = result == 0 ? std::string("Ошибок нет") : "Ошибка " + std::to_string(result);
    // A scripted failure is logged and sets ResultCode, but leaves the connection and the stored
    // positions unchanged.
    if (result != 0)
        return result;
    const auto plu = [&p] { return rtl::VarToInt(p["PLUNumber"]); };
    if (call == "Connect")
        state_->connected = true;
    else if (call == "Disconnect")
        state_->connected = false;
    else if (call == "SetPLUDataEx") {
        // Stores a copy of all current properties under the position, so later assignments do not
        // alter it. Writing the position again replaces the copy but adds another entry to
        // writeOrder.
        state_->plu[plu()] = p;
        state_->writeOrder.push_back(plu());
    } else if (call == "DeletePLUData")
        state_->plu.erase(plu());
    else if (call == "ClearGoodsDB")
        state_->plu.clear();
    else if (call == "GetPLUDataEx") {
        auto it = state_->plu.find(plu());
        // For a position never written, the properties keep their current values and the call
        // still returns 0.
        if (it != state_->plu.end())
            for (const char* key : {"GoodsType", "GroupCode", "ItemCode", "Price", "Tare", "ExpiryDate", "NameFirst",
                                    "NameSecond"})
                p[key] = it->second[key];
    }
    return result;
}

}  // namespace warehouse
