// What the card terminal submenu's commands need of the workstation, with
// windows: the amount box (currency with 4 decimals), the information a
// terminal gives about a card or itself in its own window, and the
// products' prices from the forecourt. The program registers one while its
// main window exists (SetCardMenuStation).
#pragma once

#include <QPointer>
#include <QWidget>

#include "station/app/card_manager_menu.h"

namespace station {
class TData;
}

namespace station::ui {

class TCardInfoForm;

class TQtCardMenuStation final : public ICardMenuStation {
public:
    TQtCardMenuStation(TData& data, QWidget* parent = nullptr) : data_(data), parent_(parent) {}
    bool AskAmount(const std::string& caption, const std::string& prompt, rtl::Currency& amount) override;
    void ShowInformation(std::int32_t termId, const std::string& termName, bool withCard,
                         const terminals::TFormattedInfo& info) override;
    std::vector<TCardProductPrice> ProductPrices() override;
    // The last information window opened (tests).
    TCardInfoForm* LastInformation() const;

private:
    TData& data_;
    QWidget* parent_;
    QPointer<TCardInfoForm> last_;
};

}  // namespace station::ui
