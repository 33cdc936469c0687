#include "drivers/proccard/proccard_config_form.h"

#include <memory>

#include "core/drivers/parameters_string.h"
#include "devices/serial/port_address.h"
#include "drivers/proccard/proccard_driver.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

std::string Lower(std::string_view text)
{
    std::string s(text);
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

}  // namespace

const char* const TConfigForm::kAutoRecalcWarning = "ПРЕДУПРЕЖДЕНИЕ!\r\nДля того, чтобы данная опция работала должным образом необходимо, чтобы:\r\n  - На вкладке \"Общие параметры\" был установлен флаг \"Устанавилвать цены на терминале\"\r\n  - В настройках терминала в разделе \"Установки/Протоколы/UNIPOS/Установки флагов\" должен быть включен флаг \"Настройки извне\"\r\n  - На вкладке \"Общие параметры\" в таблице кошельков был настроен валютный кошелек с флагом \"Кошелек по умолч.\"";
const char* const TConfigForm::kDontReadCardInfoWarning = "ПРЕДУПРЕЖДЕНИЕ!\r\n1. Действие флага возможно только если:\r\n  - Для дебетуемого кошелька не задан альтернативный кошелек\r\n  - Не установлен флаг \"Поддержка скидок с валютных кошельков\"\r\n2. Если флаг установлен, то функция контроля дебетований не будет работать.";
const char* const TConfigForm::kPriceSettingWarning = "ПРЕДУПРЕЖДЕНИЕ!\r\nДля того, чтобы данная опция работала должным образом необходимо, чтобы:\r\n  - В настройках терминала в разделе \"Установки/Протоколы/UNIPOS/Установки флагов\" был включен флаг \"Настройки извне\"";
const char* const TConfigForm::kChannelWarning = "Внимание! При работе через блок коммутации флаг \"Не занимать СОМ-порт\" не поддерживается";

TConfigFlags ReadOptionString(const std::string& text)
{
    const core::TParametersString p(text);
    TConfigFlags f;
    f.refund = p.HasParam("rc");
    f.refundAccount = p.HasParam("ra");
    f.refundWithoutCard = !p.HasParam("norwc");
    f.refundWithoutCardFlag = p.GetIntParam("rwcf", 0);
    if (f.refundWithoutCardFlag < 0 || f.refundWithoutCardFlag > 3) f.refundWithoutCardFlag = 0;
    f.priceSetting = p.HasParam("ps") && !p.HasParam("nps");
    f.disableInfoCheck = p.HasParam("dic");
    f.readExCardInfo = p.HasParam("eci");
    f.printCardInfo = p.HasParam("pci");
    f.moneyPurseDiscount = p.HasParam("cmpd");
    f.autoRecalc = p.HasParam("ar");
    f.recalcIfNoPurse = p.HasParam("rnp");
    f.printCardNo = p.HasParam("pcn");
    f.discountFromSum = p.HasParam("dfs");
    f.acceptMtsLnr = p.HasParam("mts");
    f.enableDebitMps = p.HasParam("edm");
    f.autoSyncDateTime = p.HasParam("sdt");
    f.syncTimeout = p.GetIntParam("st", 300);
    f.dontReadCardInfoBeforeDebit = p.HasParam("fd");
    f.mpsRefundByCancel = p.HasParam("mrbc");
    f.allowManualPrices = p.HasParam("amp");
    f.differentLnrPurses = p.HasParam("dlp");
    f.dontOccupyPort = p.HasParam("nocp");
    return f;
}

std::string BuildOptionString(const TConfigFlags& f)
{
    std::vector<std::string> items;
    auto flag = [&items](bool on, const char* key) {
        if (on) items.emplace_back(key);
    };
    flag(f.refund, "rc");
    flag(f.refundAccount, "ra");
    flag(!f.refundWithoutCard, "norwc");
    if (f.refundWithoutCardFlag > 0) items.push_back("rwcf:" + std::to_string(f.refundWithoutCardFlag));
    items.emplace_back(f.priceSetting ? "ps" : "nps");
    flag(f.disableInfoCheck, "dic");
    flag(f.readExCardInfo, "eci");
    flag(f.printCardInfo, "pci");
    flag(f.moneyPurseDiscount, "cmpd");
    flag(f.autoRecalc, "ar");
    flag(f.recalcIfNoPurse, "rnp");
    flag(f.printCardNo, "pcn");
    flag(f.discountFromSum, "dfs");
    flag(f.acceptMtsLnr, "mts");
    flag(f.enableDebitMps, "edm");
    if (f.autoSyncDateTime) {
        items.emplace_back("sdt");
        items.push_back("st:" + std::to_string(f.syncTimeout));
    }
    flag(f.dontReadCardInfoBeforeDebit, "fd");
    flag(f.mpsRefundByCancel, "mrbc");
    flag(f.allowManualPrices, "amp");
    flag(f.differentLnrPurses, "dlp");
    flag(f.dontOccupyPort, "nocp");
    std::string text;
    for (const std::string& i : items) text += (text.empty() ? "" : ";") + i;
    return text;
}

int StrToParity(std::string_view text)
{
    const std::string s = Lower(text);
    if (s == "no") return 0;
    if (s == "mark") return 1;
    if (s == "space") return 2;
    if (s == "odd") return 3;
    if (s == "even") return 4;
    throw EConfigFieldError("Неправильное значение поля \"Четность\"");
}

int StrToStopBits(std::string_view text)
{
    const std::string s = Lower(text);
    if (s == "1") return 0;
    if (s == "2") return 1;
    if (s == "1.5" || s == "1,5" || s == "1/5") return 2;
    throw EConfigFieldError("Неправлиьное значение поля \"Стоп-биты\"");
}

std::string ParityToStr(int parity)
{
    switch (parity) {
    case 0: return "NO";
    case 1: return "MARK";
    case 2: return "SPACE";
    case 3: return "ODD";
    case 4: return "EVEN";
    default: return {};
    }
}

std::string StopBitsToStr(int stopBits)
{
    switch (stopBits) {
    case 0: return "1";
    case 1: return "2";
    case 2: return "1.5";
    default: return {};
    }
}

const std::vector<std::string>& TConfigForm::BaudRates()
{
    static const std::vector<std::string> v = {"50",   "75",   "110",   "300",   "600",   "1200",   "2400",  "4800",
                                               "9600", "19200", "38400", "57600", "93750", "115200", "187500"};
    return v;
}

const std::vector<std::string>& TConfigForm::DataBitsList()
{
    static const std::vector<std::string> v = {"5", "6", "7", "8"};
    return v;
}

const std::vector<std::string>& TConfigForm::Parities()
{
    static const std::vector<std::string> v = {"NO", "ODD", "EVEN"};
    return v;
}

const std::vector<std::string>& TConfigForm::StopBitsList()
{
    static const std::vector<std::string> v = {"1", "2"};
    return v;
}

std::vector<std::string> TConfigForm::Ports()
{
    std::vector<std::string> v;
    for (int i = 1; i <= 32; ++i) v.push_back("COM" + std::to_string(i));
    return v;
}

TConfigForm::TConfigForm(TDm& dm) : dm_(dm) {}

void TConfigForm::Show()
{
    showing_ = true;
    const TDm::TConfigRow& c = dm_.Config();
    flags = ReadOptionString(c.addParams);
    baudRate = std::to_string(c.baudRate);
    dataBits = std::to_string(c.dataBits);
    parity = ParityToStr(c.parity);
    stopBits = StopBitsToStr(c.stopBits);
    showing_ = false;
}

TConfigEnabling TConfigForm::Enabling() const
{
    TConfigEnabling e;
    e.allowManualPrices = flags.priceSetting;
    e.refundAccount = e.refundWithoutCard = e.refundFlag = flags.refund;
    e.refundFlagVisible = flags.refund && flags.refundWithoutCard;
    e.syncTimeout = flags.autoSyncDateTime;
    e.recalcIfNoPurse = flags.autoRecalc;
    e.useForLnrColumn = flags.differentLnrPurses;
    return e;
}

std::string TConfigForm::AutoRecalcClicked() { return !showing_ && flags.autoRecalc ? kAutoRecalcWarning : ""; }

std::string TConfigForm::DontReadCardInfoClicked()
{
    return !showing_ && flags.dontReadCardInfoBeforeDebit ? kDontReadCardInfoWarning : "";
}

std::string TConfigForm::PriceSettingClicked() { return !showing_ && flags.priceSetting ? kPriceSettingWarning : ""; }

std::string TConfigForm::ChannelChosen() const
{
    return dm_.Config().chnNumber >= 4 && flags.dontOccupyPort ? kChannelWarning : "";
}

bool TConfigForm::Save(const std::function<bool(const std::string&, const std::string&)>& confirm, TSaveError& error)
{
    error = TSaveError{};
    TDm::TConfigRow& c = dm_.Config();
    try {
        const int baud = rtl::StrToInt(baudRate);
        const int bits = rtl::StrToInt(dataBits);
        const int p = StrToParity(parity);
        const int s = StrToStopBits(stopBits);
        c.baudRate = baud;
        c.dataBits = bits;
        c.parity = p;
        c.stopBits = s;
        c.addParams = BuildOptionString(flags);
    } catch (const std::exception& e) {
        error.text = e.what();
        return false;
    }
    if (!flags.differentLnrPurses)
        for (TDm::TProductRow& row : dm_.Products()) row.useForLnr = false;
    try {
        return dm_.CheckProducts(confirm);
    } catch (const ECheckProductsError& e) {
        error.text = e.what();
        error.pursePage = true;
        error.field = e.Field;
        error.row = e.Row;
        return false;
    }
}

void TConfigForm::EquatePurseName(int row)
{
    auto& rows = dm_.Products();
    if (row >= 0 && row < static_cast<int>(rows.size()))
        rows[static_cast<std::size_t>(row)].proccardName = rows[static_cast<std::size_t>(row)].name;
}

void TConfigForm::Equate(int row, const std::string& column)
{
    auto& rows = dm_.Products();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    TDm::TProductRow& r = rows[static_cast<std::size_t>(row)];
    if (column == "ProccardName") {
        r.proccardName = r.name;
    } else if (column == "ProccardCode") {
        r.hasTermCode = r.hasPurse;
        r.proccardCode = r.proccardPurse;
    }
}

void TConfigForm::EquateAll(const std::string& column)
{
    if (column == "ProccardName") dm_.EquateNames();
    else if (column == "ProccardCode") dm_.EquateCodes();
}

namespace {

// The terminal on the stored connection settings, opened.
struct TLiveTerminal {
    std::unique_ptr<core::TComPort> port;
    TProccardCardReaderDriver driver;

    explicit TLiveTerminal(const TDm::TConfigRow& c)
    {
        if (c.comOrIp.empty()) throw rtl::Exception("Не задан СОМ-порт или IP-адрес");
        if (c.chnNumber < 0) throw rtl::Exception("Неверное значение СОМ-канала");
        port = serial::CreateComPort(c.comOrIp, c.chnNumber);
        const int com = ComIndexOfPortText(c.comOrIp);
        driver.Open(port.get(), com < 0 ? 0 : com, static_cast<std::uint8_t>(c.stopBits),
                    static_cast<std::uint8_t>(c.parity), c.dataBits, c.baudRate);
    }
    ~TLiveTerminal()
    {
        try {
            if (port) port->Close();
        } catch (...) {
            // the test's own result is what the operator sees
        }
    }
    TLiveTerminal(const TLiveTerminal&) = delete;
    TLiveTerminal& operator=(const TLiveTerminal&) = delete;
};

}  // namespace

std::string TConfigForm::ConnectionTest()
{
    TLiveTerminal t(dm_.Config());
    const TProccardCardReaderStatus st = t.driver.ReadStatus();
    return rtl::Format("Соединение с устройством прошло успешно.\r\nИнформация об устройстве:\r\nВерсия протокола: %s\r\nИдентификатор: %s", {st.version, st.identification});
}

std::string TConfigForm::SetDateTime(const std::tm& now)
{
    TLiveTerminal t(dm_.Config());
    t.driver.SetDateTime(now);
    return "Время в темринале успешно установлено";
}

}  // namespace proccard
