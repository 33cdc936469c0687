#include "drivers/vimo/vimo_setup.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "drivers/vimo/vimo_pages.h"
#include "devices/terminals/vimo/vimo_texts.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace vimo {

namespace {

bool IsNumber(const std::string& text, std::int32_t& value) { return rtl::TryStrToInt(rtl::text::Trim(text), value); }

bool IsIpv4(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

void Pause(const std::function<void(std::int32_t)>& sleep, std::int32_t ms)
{
    if (sleep)
        sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double FloatOrZero(const std::string& text)
{
    try {
        return SettingsStrToFloat(rtl::text::Trim(text));
    } catch (...) {
        return 0;
    }
}

}  // namespace

TVimoSetupLink::~TVimoSetupLink()
{
    try {
        if (Port) Port->Close();
    } catch (...) {
    }
}

std::unique_ptr<core::TComPort> DefaultVimoPort(const std::string& portText, std::int32_t channel)
{
    std::int32_t number = 0;
    const bool com = IsNumber(portText, number);
    auto port = com ? serial::CreateComPort("COM" + std::to_string(number), channel)
                    : serial::CreateComPort(rtl::text::Trim(portText) + ":3000", channel);
    TVimoConnection::SetupComPort(*port);
    port->SetChannelNumber(channel);
    port->Open(com ? number - 1 : 0);
    return port;
}

TVimoTermConfigModel::TVimoTermConfigModel(const terminals::TProductList& products)
{
    items_.push_back({"<Нет>", kNoProduct});
    std::vector<TItem> named;
    for (std::int32_t i = 0; i < products.GetCount(); ++i) {
        const terminals::TProduct* p = products.GetByIndex(i);
        named.push_back({p->Name, p->Code});
    }
    std::stable_sort(named.begin(), named.end(), [](const TItem& a, const TItem& b) { return a.Name < b.Name; });
    items_.insert(items_.end(), named.begin(), named.end());
}

const std::vector<std::string>& TVimoTermConfigModel::ChannelNames()
{
    static const std::vector<std::string> names = {"Выделенный", "C3-1", "C3-2", "C3-3", "C4-4",  "C4-5",
                                                   "C4-6",       "C4-7", "C4-8", "C4-9", "C4-10", "C4-11"};
    return names;
}

const std::vector<std::string>& TVimoTermConfigModel::PresetNames()
{
    static const std::vector<std::string> names = {"Выбор: литры, сумма", "Ввод литров", "Ввод суммы",
                                                   "На остаток карты (полный бак)", "Оплата с чеком по факту"};
    return names;
}

std::string TVimoTermConfigModel::NameOf(std::int32_t code) const
{
    for (const TItem& item : items_)
        if (item.Code == code) return item.Name;
    return {};
}

void TVimoTermConfigModel::LoadFromConfig(const TVimoTermConfig& config)
{
    PortText = config.Port == -1 ? config.IP : std::to_string(config.Port);
    const auto channels = static_cast<std::int32_t>(ChannelNames().size());
    ChannelIndex = config.Channel >= 0 && config.Channel < channels ? config.Channel : -1;
    // A terminal without an address of its own (a new one) starts at 1,
    // the address a terminal has from its maker.
    AddressText = config.Address >= 1 && config.Address <= 250 ? std::to_string(config.Address) : "1";
    const TVimoConfig& s = config.Settings;
    PumpsText = s.AvailPumps.SaveToString();
    PresetType = s.PresetType;
    MaxVolumeText = SettingsFloatToStr(static_cast<double>(s.MaxVolumePreset) / 1000.0);
    MaxAmountText = SettingsFloatToStr(s.MaxAmountPreset.ToDouble());
    SilentRefund = s.SilentRefund;
    PrintCardCheck = s.PrintCardCheckWhenOrderFinished;
    PrintDelayedChecks = s.PrintDelayedAddChecks;
    ByDigitKeys = s.SelectProdsByNumKeys;
    KeyProducts.fill(kNoProduct);
    DigitRows = {};
    for (std::int32_t i = 0; i < s.KeyMap.GetCount(); ++i) {
        const TVimoKeyMapRecord& r = s.KeyMap.GetRecord(i);
        // A product the host no longer sells stays unchosen.
        const std::int32_t product = NameOf(r.ProductCode).empty() ? kNoProduct : r.ProductCode;
        if (r.KeyCode >= 49 && r.KeyCode <= 57) {
            DigitRows[static_cast<std::size_t>(r.KeyCode - 49)] = {product, r.KeyText.value_or(std::string())};
        } else if (r.KeyCode >= 1 && r.KeyCode <= 4) {
            KeyProducts[static_cast<std::size_t>(r.KeyCode - 1)] = product;
        }
    }
}

void TVimoTermConfigModel::Validate() const
{
    const std::string port = rtl::text::Trim(PortText);
    std::int32_t number = 0;
    if (!port.empty()) {
        if (IsNumber(port, number)) {
            if (number < 1 || number > 255)
                throw EVimoSetupInput(rtl::Format("\"%s\" не является правильным номером СОМ-порта", {port}),
                                      TVimoSetupField::Port);
        } else if (!IsIpv4(port)) {
            throw EVimoSetupInput(rtl::Format("\"%s\" не является правильным IP-адресом", {port}),
                                  TVimoSetupField::Port);
        }
    }
    // A terminal without its node address does not start: none is saved.
    const std::string address = rtl::text::Trim(AddressText);
    if (address.empty())
        throw EVimoSetupInput("Не задан адрес", TVimoSetupField::Address);
    if (!IsNumber(address, number) || number < 1 || number > 250)
        throw EVimoSetupInput(rtl::Format("\"%s\" не является правильным адресом терминала (от 1 до 250)", {address}),
                              TVimoSetupField::Address);
    if (!ByDigitKeys) return;
    for (std::size_t row = 0; row < DigitRows.size(); ++row) {
        const TDigitRow& r = DigitRows[row];
        if (r.Product != kNoProduct && rtl::text::Trim(r.Text).empty())
            throw EVimoSetupInput(rtl::Format("Для \"%s\" не задан текст на дисплее", {NameOf(r.Product)}),
                                  TVimoSetupField::DigitText, static_cast<std::int32_t>(row));
    }
}

void TVimoTermConfigModel::SaveToConfig(TVimoTermConfig& config) const
{
    Validate();
    config.Clear();
    const std::string port = rtl::text::Trim(PortText);
    std::int32_t number = 0;
    if (IsNumber(port, number)) {
        config.Port = number;
    } else {
        config.Port = -1;
        config.IP = port;
    }
    config.Channel = ChannelIndex;
    std::int32_t address = 0;
    IsNumber(rtl::text::Trim(AddressText), address);
    config.Address = address;
    TVimoConfig& s = config.Settings;
    s.AvailPumps.LoadFromString(PumpsText);
    s.PresetType = PresetType;
    // An unreadable or non-positive ceiling is the default one, as the file
    // would read it back.
    const double litres = FloatOrZero(MaxVolumeText);
    s.MaxVolumePreset = litres > 0 ? std::llround(litres * 1000) : kDefaultMaxVolumePreset;
    const double money = FloatOrZero(MaxAmountText);
    s.MaxAmountPreset = money > 0 ? rtl::Currency::FromDouble(money) : kDefaultMaxAmountPreset;
    s.SilentRefund = SilentRefund;
    s.PrintCardCheckWhenOrderFinished = PrintCardCheck;
    s.PrintDelayedAddChecks = PrintDelayedChecks;
    s.SelectProdsByNumKeys = ByDigitKeys;
    s.KeyMap.Clear();
    if (ByDigitKeys) {
        for (std::size_t row = 0; row < DigitRows.size(); ++row) {
            const TDigitRow& r = DigitRows[row];
            if (r.Product == kNoProduct) continue;
            s.KeyMap.AddRecord(49 + static_cast<std::int32_t>(row), r.Product, r.Text, NameOf(r.Product));
        }
    } else {
        for (std::size_t key = 0; key < KeyProducts.size(); ++key) {
            if (KeyProducts[key] == kNoProduct) continue;
            s.KeyMap.AddRecord(static_cast<std::int32_t>(key) + 1, KeyProducts[key], NameOf(KeyProducts[key]));
        }
    }
}

void TVimoTermConfigModel::CopyProductNameToRow(std::int32_t row)
{
    if (row < 0 || row >= static_cast<std::int32_t>(DigitRows.size())) return;
    TDigitRow& r = DigitRows[static_cast<std::size_t>(row)];
    if (r.Product != kNoProduct) r.Text = NameOf(r.Product);
}

bool TVimoTermConfigModel::CanShowUid() const { return !rtl::text::Trim(PortText).empty() && ChannelIndex >= 0; }

bool TVimoTermConfigModel::CanGetStatus() const { return CanShowUid() && !rtl::text::Trim(AddressText).empty(); }

bool TVimoTermConfigModel::CanUseUid() const { return CanShowUid() && StrToUID(rtl::text::Trim(UidText)) != 0; }

std::uint32_t TVimoTermConfigModel::CheckedUid() const
{
    const std::string text = rtl::text::Trim(UidText);
    if (text.empty() || text == "00.00.00.00") throw EVimoSetupInput("UID не указан", TVimoSetupField::Uid);
    const std::uint32_t uid = StrToUID(text);
    if (uid == 0) throw EVimoSetupInput("Неверный формат UID", TVimoSetupField::Uid);
    return uid;
}

std::unique_ptr<TVimoSetupLink> TVimoTermConfigModel::OpenConnection(bool withAddress) const
{
    if (rtl::text::Trim(PortText).empty()) throw EVimoSetupInput("Не задан СОМ-порт", TVimoSetupField::Port);
    if (ChannelIndex < 0) throw EVimoSetupInput("Не задан СОМ-канал", TVimoSetupField::Port);
    std::int32_t address = 1;
    if (withAddress && !IsNumber(AddressText, address))
        throw EVimoSetupInput("Не задан адрес", TVimoSetupField::Address);
    auto link = std::make_unique<TVimoSetupLink>();
    link->Port = PortFactory(PortText, ChannelIndex);
    link->Connection.Port = link->Port.get();
    link->Connection.Address = static_cast<std::uint8_t>(address);
    if (ChannelIndex > 3) Pause(Sleep, 300);
    return link;
}

void TVimoTermConfigModel::ShowUid() { OpenConnection(false)->Connection.ShowUID(); }

void TVimoTermConfigModel::GetStatus(IVimoSetupUi& ui)
{
    std::vector<std::string> lines;
    {
        auto link = OpenConnection(true);
        link->Connection.ReadFullInfo(lines);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    ui.ShowInfo(text);
}

void TVimoTermConfigModel::GetAddress(IVimoSetupUi& ui)
{
    const std::uint32_t uid = CheckedUid();
    std::uint8_t address = 0;
    {
        auto link = OpenConnection(false);
        address = link->Connection.GetAddress(uid);
    }
    if (ui.Ask(rtl::Format("Адрес = %d\r\nСохранить?", {static_cast<int>(address)})))
        AddressText = std::to_string(address);
}

void TVimoTermConfigModel::SetAddress(IVimoSetupUi& ui)
{
    const std::uint32_t uid = CheckedUid();
    if (!ui.Ask("Вы уверены, что хотите изменить адрес устройства?")) return;
    std::int32_t address = 0;
    if (!IsNumber(AddressText, address) || address < 1 || address > 250)
        throw EVimoSetupInput("Не задан адрес", TVimoSetupField::Address);
    {
        auto link = OpenConnection(false);
        link->Connection.SetAddress(uid, static_cast<std::uint8_t>(address));
    }
    ui.Inform("Адрес успешно записан");
}

void TVimoTermConfigModel::ReadMenuVersion()
{
    auto link = OpenConnection(true);
    const std::uint32_t v = link->Menu.ReadVersion();
    MenuVersionText = rtl::Format("%d.%.2d", {static_cast<int>(v / 256), static_cast<int>(v % 256)});
}

void TVimoTermConfigModel::UpgradeMenu(IVimoSetupUi& ui)
{
    ui.Warn("Предупреждение", "Убедитесь, что терминал подключен в соответсвии с текущими настройками");
    ui.RunMenuUpgrade();
    try {
        ReadMenuVersion();
    } catch (...) {
        // the version field keeps what it showed
    }
}

TVimoMenuUpgrade::TVimoMenuUpgrade(std::function<std::unique_ptr<TVimoSetupLink>()> open) : open_(std::move(open)) {}

bool TVimoMenuUpgrade::Run()
{
    std::unique_ptr<TVimoSetupLink> link = open_();
    try {
        TVimoPageDescrCollection pages;
        LoadBuiltInPageSet(pages);
        busy_ = true;
        link->Menu.ShowPage(28, 255, nullptr, 0, 0, 0, "   ОБНОВЛЕНИЕ ПО       НЕ ВЫКЛЮЧАТЬ!    ");
        link->Menu.StartStore(kBuiltInMenuVersion);
        const std::int32_t total = pages.GetCount();
        for (std::int32_t i = 0; i < total; ++i) {
            link->Menu.StorePageDescr(pages.GetPageDescr(i));
            Progress = static_cast<std::int32_t>(std::lround((i + 1) * 100.0 / total));
            if (OnProgress) OnProgress(Progress);
            Pause(Sleep, 200);
        }
        link->Menu.EndStore();
        link->Menu.ShowPage(28, 255, nullptr, 0, 0, 0, "ОБНОВЛЕНИЕ ВЫПОЛНЕНО                    ");
        Prompt = "\r\nОбновление успешно выполнено";
        PromptColour = kGreen;
        busy_ = false;
        return true;
    } catch (const std::exception& e) {
        ErrorText = e.what();
        Prompt = "\r\nОШИБКА ОБНОВЛЕНИЯ";
        PromptColour = kMaroon;
        busy_ = false;
        return false;
    }
}

}  // namespace vimo
