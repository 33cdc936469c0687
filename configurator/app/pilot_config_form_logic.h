// The bank card terminal's settings window without a display: the values
// its controls show, what is saved from them, the checks before saving, and
// the diagnostics of the bank library and of the business-card server.
//
// Boxes and input prompts go through core's dialog service. Two things the
// window does on its own are fenced here: a refund without a card pays
// money out with nothing to show for it, so it asks the configurator's
// administrator password and a confirmation naming sum and reference, and
// is written to the station's event log, whatever its result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/bank/pilot_setup.h"

namespace terminals {
class TPilotPcxConfig;
class TPilotNTWrapper;
class TPcxControl;
}

namespace configurator {

// The controls' values, texts as typed.
struct TPilotFormFields {
    // "Банковские карты"
    std::string department = "0";
    std::string interCallDelay = "1000";
    int printMethod = 0;
    std::string cutSequence;
    std::string libraryPath;
    bool dontUseSetGuiHandles = false;
    // hidden switches and the extended log
    bool hang = false;
    bool emulator = false;
    bool emulatedDiscounts = false;
    bool extLog = false;
    // "Спасибо от Сбербанка"
    bool supportsBonuses = false;
    int dscDistribution = 0;
    std::string minBonus;
    bool dontAddBonuses = false;
    std::string connectionString, certSubjectName;
    // The loyalty control's library file (the workstation loads it).
    std::string pcxLibrary;
    std::string connectTimeout, sendRecvTimeout, backgroundPeriod;
    std::string terminalId, locationId, partnerId;
    bool useProxy = false;
    std::string proxyUser, proxyPassword, proxyHost, proxyPort;
    // "Скидки"
    bool prodDiscounts = false;
    // "Топливное решение для бизнес-карт"
    bool dnbSupport = false;
    std::string dnbPrimary, dnbSecondary, dnbMaxResponse, dnbHostId, dnbCurrency, dnbJournal;
    bool dnbDisableOtherDiscounts = false;
};

struct TProdDscRow {
    std::int32_t code = 0;
    std::string name;
    std::int32_t discountType = 0;
    double discountValue = 0;
};

enum class TPilotPage { Pilot, Bonuses, Discounts, Dnb };

// What the window asks of the program.
struct TPilotFormHooks {
    // The configurator's administrator password; true when given (or none
    // is set).
    std::function<bool()> checkAdminPassword;
    // One line for the station's event log.
    std::function<void(const std::string&)> logEvent;
    // The text put on the clipboard.
    std::function<void(const std::string&)> toClipboard;
};

class TPilotConfigFormLogic {
public:
    static constexpr const char* kCaption = "Настройки драйвера СБЕРБАНК";
    explicit TPilotConfigFormLogic(TPilotFormHooks hooks = {});
    ~TPilotConfigFormLogic();

    // "Процентная на цену", ... by code 0..3.
    static const std::vector<std::string>& DiscountTypeNames();

    void LoadProducts(const std::vector<terminals::TPilotProduct>& products);
    void DataToForm(const terminals::TPilotPcxConfig& settings);
    void FormToData(terminals::TPilotPcxConfig& settings) const;

    TPilotFormFields fields;
    std::vector<TProdDscRow> products;

    // The cut mark's label and edit.
    bool CutSequenceEnabled() const { return fields.printMethod == 1; }

    struct TCheck {
        bool ok = true;
        std::string message;
        TPilotPage page = TPilotPage::Pilot;
        bool showPage = false;   // the page of the faulty control is shown and it gets the focus
        std::string control;     // its name
    };
    TCheck Validate() const;

    // The library buttons: load only without a library, the others only with one.
    bool LibraryLoaded() const { return wrapper_ != nullptr; }
    std::string versionLabel = "???";
    void LoadLibrary();
    void FreeLibrary();
    void TestPinPad();
    void ReadCard();
    void RefundWithoutCard();
    void CheckDnbLink();
    // The loyalty control: made and initialised with the page's settings,
    // kept until the window closes; the card information asks it about the
    // card the library reads.
    bool PcxReady() const { return pcx_ != nullptr; }
    void PcxInit();
    // The component's echo request: "Успешно", or the component's message.
    void PcxEcho();
    void PcxCardInfo();

private:
    void CheckPcx() const;
    TPilotFormHooks hooks_;
    std::unique_ptr<terminals::TPilotNTWrapper> wrapper_;
    std::unique_ptr<terminals::TPcxControl> pcx_;
};

// The settings window the bank driver's set-up shows, over a display the
// ui registers: it runs the window modally on the logic and answers OK.
class TPilotSetupWindow : public terminals::IPilotSetupForm {
public:
    using TShow = std::function<bool(TPilotConfigFormLogic&)>;
    TPilotSetupWindow(TShow show, TPilotFormHooks hooks) : show_(std::move(show)), hooks_(std::move(hooks)) {}
    bool Edit(std::int32_t terminalId, const std::vector<terminals::TPilotProduct>& products,
              terminals::TPilotPcxConfig& settings) override;

private:
    TShow show_;
    TPilotFormHooks hooks_;
};

}  // namespace configurator
