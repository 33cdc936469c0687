// The station page's first sheets as one widget: "Параметры" (the station
// configuration's limits, receipts, rounding, lottery and postpay hours,
// the cash income categories and the advertising text), "Идентификация"
// (the organisation and the station, the office link with its ports) and
// "Флаги" (the option tree). Its rules are configurator/app/station_params_logic.
#pragma once

#include <QWidget>
#include <functional>

#include "configurator/app/station_params_logic.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace configurator {

class TConfigTable;

class TStationParamsPage : public QWidget {
    Q_OBJECT
public:
    // portsFile: afsports.ini beside the program; row: the station
    // configuration whose fields the sheets edit (none: only the page's
    // own controls).
    TStationParamsPage(QTabWidget& sheets, bool viewOnly, std::string portsFile, TConfigTable* row = nullptr);

    // SaveStationParameters: the option chunks into Flags..Flags8, the
    // ports and the cash income categories. Raises on a bad port.
    void SaveStationParameters();

    QTreeWidget* OptTree() const { return optTree_; }
    QCheckBox* PostPaymentBox() const { return chbPostPayment_; }
    QLineEdit* OfficeLinkPortEdit() const { return officeLinkPortEdit_; }
    QLineEdit* OfficeServerLinkPortEdit() const { return officeServerLinkPortEdit_; }
    QLineEdit* CashIncomCats() const { return cashIncomCats_; }
    QPlainTextEdit* AdvertisingMemo() const { return mCheckAdvertisingText_; }
    QPushButton* InvPassButton() const { return btnChangeInvPass_; }
    QPushButton* TouchScreenButton() const { return configTouchScreenBtn_; }
    // The touch-screen settings window, shown modally by its button; the
    // button stays disabled until one is given.
    void SetTouchScreenSettings(std::function<void()> show);
    const TOptionsTree& Tree() const { return tree_; }
    // Every node of the option shows and keeps the state (the touch-screen
    // window sets the main workstation's touch option so).
    void SetOption(std::uint32_t id, bool checked);
    // optTreeClick on an option node.
    void ToggleNode(int node);
    // The rounding payment type list built again (the coupons changed),
    // showing the stored choice by its present name.
    void RefreshRoundingPaymentTypes();
    QComboBox* RoundingPaymentTypeBox() const { return roundingPaymentType_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildOptionsTree();
    // The memo's text into the station row (not in view-only mode).
    void StoreAdvertising();
    void ShowNode(int node);

    bool viewOnly_;
    std::string portsFile_;
    TOptionsTree tree_;
    core::TProgOptChunks stored_{};
    std::vector<QTreeWidgetItem*> items_;
    QTreeWidget* optTree_ = nullptr;
    QCheckBox* chbPostPayment_ = nullptr;
    QWidget* postPaymentPane_ = nullptr;
    QLineEdit* eSearch_ = nullptr;
    QLineEdit* officeLinkPortEdit_ = nullptr;
    QLineEdit* officeServerLinkPortEdit_ = nullptr;
    QLineEdit* cashIncomCats_ = nullptr;
    QPlainTextEdit* mCheckAdvertisingText_ = nullptr;
    QPushButton* btnChangeInvPass_ = nullptr;
    QPushButton* configTouchScreenBtn_ = nullptr;
    std::function<void()> touchScreenSettings_;
    QComboBox* roundingPaymentType_ = nullptr;
};

}  // namespace configurator
