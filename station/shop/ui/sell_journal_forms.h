// The fuel and ware sale journals' windows, each hosted in a shell window
// that keeps its placement ("EventJournal.2", "WareSellJournal.2") and its
// grid's column widths ("EventJournalCols", "WareSellJournalCols"). They
// show what TFuelSellJournalLogic and TWareSellJournalLogic decide and
// reload on the hub's RelayStateChanged, WareTableChanged and
// ConfigInstalled.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "station/shop/fuel_sell_journal.h"
#include "station/shop/ware_sell_journal.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace core {
class TDependent;
}
namespace ui {
class TShellWindow;
}

namespace station::ui {

struct TFuelSellJournalParts {
    std::function<std::unique_ptr<TFuelSellJournalLogic>()> makeLogic;
    TFuelCheckPrinter* printer = nullptr;
    // The goods receipt of the row as the register's non-fiscal document.
    std::function<void(const TFuelJournalRow& row)> printOnEcr;
};

class TFuelSellJournalForm : public QWidget {
public:
    TFuelSellJournalForm(TFuelSellJournalParts parts, QWidget* parent = nullptr);
    ~TFuelSellJournalForm() override;

    void RefreshData();
    void GoToLast();
    TFuelSellJournalLogic& Logic() { return *logic_; }
    QTableWidget* Grid() const { return grid_; }
    QPushButton* PaymentButton() const { return payment_; }
    QComboBox* FilterBox() const { return filter_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Fill();
    void Payment();

    TFuelSellJournalParts parts_;
    std::unique_ptr<TFuelSellJournalLogic> logic_;
    QTableWidget* grid_ = nullptr;
    QComboBox* filter_ = nullptr;
    QWidget* filterPane_ = nullptr;
    QWidget* buttons_ = nullptr;
    QPushButton* payment_ = nullptr;
    QPushButton* checkCopy_ = nullptr;
    QPushButton* cassCopy_ = nullptr;
    std::vector<std::unique_ptr<core::TDependent>> listeners_;
};

struct TWareSellJournalParts {
    std::function<std::unique_ptr<TWareSellJournalLogic>()> makeLogic;
    // The goods receipt on paper (the shop reports' preview).
    std::function<void(const devices::TCheckCopy& copy, rtl::TDateTime time)> printCopy;
    // The same on the register.
    std::function<void(const devices::TCheckCopy& copy)> printCopyOnEcr;
    // The ware picker: -1 when cancelled.
    std::function<std::int32_t()> pickWare;
    // The journal's print: shop name, shift order and the template files.
    std::function<std::string()> shopName;
    std::function<std::int32_t()> relayOrder;
    std::function<std::vector<std::string>()> templateFiles;
};

class TPersistentWareSellJournalForm : public QWidget {
public:
    TPersistentWareSellJournalForm(TWareSellJournalParts parts, QWidget* parent = nullptr);
    ~TPersistentWareSellJournalForm() override;

    void RefreshData();
    void BeginUpdate() {}
    void AppendNewSales();
    TWareSellJournalLogic& Logic() { return *logic_; }
    QTableWidget* Grid() const { return grid_; }
    QPushButton* PaymentButton() const { return payment_; }
    QLabel* WareFilterLabel() const { return staticWareFilter_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Fill();
    void Moved();
    void PrintJournal();
    void CheckCopy(bool onEcr);

    TWareSellJournalParts parts_;
    std::unique_ptr<TWareSellJournalLogic> logic_;
    QTableWidget* grid_ = nullptr;
    QLabel* staticWareFilter_ = nullptr;
    QPushButton* payment_ = nullptr;
    std::vector<std::unique_ptr<core::TDependent>> listeners_;
};

// Open or bring forward; the window is made on first use (the parent an
// MDI host when given). The current window, or null.
TFuelSellJournalForm* ShowFuelSellJournal(const TFuelSellJournalParts& parts, QWidget* parent);
TPersistentWareSellJournalForm* ShowWareSellJournal(const TWareSellJournalParts& parts, QWidget* parent);
TFuelSellJournalForm* FuelSellJournal();
TPersistentWareSellJournalForm* WareSellJournal();

}  // namespace station::ui
