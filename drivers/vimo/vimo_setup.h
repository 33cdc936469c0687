// What the terminal setup dialog and the menu upgrade dialog do, without
// their windows: the setup's fields loaded from and saved into a terminal's
// configuration with their checks, which sheet and actions the fields
// allow, the actions on the terminal over a link of their own, and the
// menu upgrade's progress, busy state and outcome. The Qt windows show
// these fields and forward their buttons; questions and messages go
// through IVimoSetupUi.
//
// What a reader must know before changing this:
//  1. Every action opens its own link (port, channel, connection) and
//     closes it when it ends, also on failure: the configurator must not
//     keep a line that the workstation's driver may need.
//  2. A refused save names the field to focus (EVimoSetupInput) and leaves
//     the configuration as it was.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/terminals/shared/product_list.h"
#include "drivers/vimo/vimo_connection.h"
#include "drivers/vimo/vimo_term_config.h"
#include "platform/rtl/exceptions.h"

namespace vimo {

// The dialog's questions and messages.
class IVimoSetupUi {
public:
    virtual ~IVimoSetupUi() = default;
    // Yes or No.
    virtual bool Ask(const std::string& text) = 0;
    virtual void Inform(const std::string& text) = 0;
    virtual void Warn(const std::string& title, const std::string& text) = 0;
    // The window "Информация" with the terminal's full report, modal.
    virtual void ShowInfo(const std::string& text) = 0;
    // The menu upgrade dialog, modal.
    virtual void RunMenuUpgrade() = 0;
};

enum class TVimoSetupField : std::uint8_t { Port, Address, Uid, DigitText };

class EVimoSetupInput : public rtl::Exception {
public:
    EVimoSetupInput(std::string message, TVimoSetupField field, std::int32_t row = -1)
        : rtl::Exception(std::move(message)), Field(field), Row(row)
    {
    }
    TVimoSetupField Field;
    std::int32_t Row;  // the digit row for DigitText
};

// One action's line to the terminal; closed when freed.
struct TVimoSetupLink {
    std::unique_ptr<core::TComPort> Port;
    TVimoConnection Connection;
    TVimoMenuConnection Menu{Connection};
    ~TVimoSetupLink();
};

// A port for the port field's text ("3" a COM number, else a network
// address) and the channel, not yet open.
using TVimoPortFactory = std::function<std::unique_ptr<core::TComPort>(const std::string& portText,
                                                                      std::int32_t channel)>;
std::unique_ptr<core::TComPort> DefaultVimoPort(const std::string& portText, std::int32_t channel);

constexpr std::int32_t kNoProduct = -1;

class TVimoTermConfigModel {
public:
    struct TItem {
        std::string Name;
        std::int32_t Code;
    };
    struct TDigitRow {
        std::int32_t Product = kNoProduct;
        std::string Text;
    };

    explicit TVimoTermConfigModel(const terminals::TProductList& products);

    static const std::vector<std::string>& ChannelNames();
    static const std::vector<std::string>& PresetNames();
    static const char* Caption() { return "Конфигурация терминала \"ВИМО-1\""; }
    // "<Нет>" first, then the host's products by name.
    const std::vector<TItem>& ProductItems() const { return items_; }

    void LoadFromConfig(const TVimoTermConfig& config);
    // Raises EVimoSetupInput, the configuration untouched, when a field is
    // refused; else clears the configuration and writes every field.
    void SaveToConfig(TVimoTermConfig& config) const;
    void Validate() const;

    bool KeySheetVisible() const { return !ByDigitKeys; }
    bool DigitSheetVisible() const { return ByDigitKeys; }
    std::string AdvancedCaption() const { return AdvancedShown ? "<< Скрыть" : "Дополнительно >>"; }
    // ">>": the chosen product's name into the row's text.
    void CopyProductNameToRow(std::int32_t row);

    bool CanShowUid() const;
    bool CanGetStatus() const;
    bool CanUseUid() const;

    // The actions; each raises its link's or terminal's failure.
    void ShowUid();
    void GetStatus(IVimoSetupUi& ui);
    void GetAddress(IVimoSetupUi& ui);
    void SetAddress(IVimoSetupUi& ui);
    void ReadMenuVersion();
    void UpgradeMenu(IVimoSetupUi& ui);
    // "Не задан СОМ-порт", "Не задан СОМ-канал", "Не задан адрес".
    std::unique_ptr<TVimoSetupLink> OpenConnection(bool withAddress) const;

    std::string PortText;
    std::int32_t ChannelIndex = 0;  // -1: none chosen
    std::string AddressText = "1";
    std::string UidText = "00.00.00.00";
    std::string PumpsText;
    std::int32_t PresetType = 0;
    std::string MaxVolumeText, MaxAmountText;
    bool SilentRefund = false;
    bool PrintCardCheck = false;
    bool PrintDelayedChecks = false;
    bool ByDigitKeys = false;
    std::array<std::int32_t, 4> KeyProducts{kNoProduct, kNoProduct, kNoProduct, kNoProduct};
    std::array<TDigitRow, 9> DigitRows{};
    std::string MenuVersionText;
    bool AdvancedShown = false;
    std::int32_t Tab = 0;

    TVimoPortFactory PortFactory = DefaultVimoPort;
    // The pause after opening a channel of the second multiplexer kind.
    std::function<void(std::int32_t ms)> Sleep;

private:
    std::string NameOf(std::int32_t code) const;
    std::uint32_t CheckedUid() const;

    std::vector<TItem> items_;
};

// The menu upgrade: the built-in page set written into the terminal the
// setup's fields describe.
class TVimoMenuUpgrade {
public:
    enum TPromptColour : std::uint8_t { kMaroon, kGreen };

    explicit TVimoMenuUpgrade(std::function<std::unique_ptr<TVimoSetupLink>()> open);

    // Runs it all. A link that does not open raises (a plain message, the
    // prompt unchanged); a failure later ends it with ErrorText set and
    // false.
    bool Run();
    bool Busy() const { return busy_; }
    bool CanClose() const { return !busy_; }

    static constexpr const char* kCaption = "Ообновление версии меню";
    static constexpr const char* kErrorTitle = "Ошибка обновления";
    std::string Prompt = "ВНИМАНИЕ!\r\nИдет обновление ПО терминала\r\nНе выключайте терминал!";
    TPromptColour PromptColour = kMaroon;
    std::int32_t Progress = 0;
    std::string ErrorText;

    // After each page: the progress shown and the window's messages let run.
    std::function<void(std::int32_t progress)> OnProgress;
    std::function<void(std::int32_t ms)> Sleep;

private:
    std::function<std::unique_ptr<TVimoSetupLink>()> open_;
    bool busy_ = false;
};

}  // namespace vimo
