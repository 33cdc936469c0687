// TBarCodesForm, the barcodes of one ware: a grid of the rows of
// data/shop/barcodes.h ("Единица измерения", "Коэффициент",
// "Штрих-код/GTIN", "Локальный"), a navigator and "OK" / "Отмена". The
// window only forwards what the user types and shows the stops the logic
// returns; scanned codes come in through Scan.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/shop/barcodes.h"

namespace db {
class IDeskConnection;
}

class QLabel;
class QPushButton;
class QTableWidget;

namespace data::ui {

class TBarCodesForm : public QDialog {
public:
    // units: the unit dictionary (code, name) for the unit column.
    TBarCodesForm(TBarCodesContext context, std::vector<std::pair<std::int32_t, std::string>> units,
                  QWidget* parent = nullptr);

    // The existing ware's barcodes; true when closed with "OK".
    bool Exec(const std::string& wareName, std::int32_t wareCode, const std::string& scannedCode,
              std::int32_t unitCode, std::int32_t markTypeCode);
    // A new ware's list, rebuilt on "OK".
    bool ExecForNewWare(const std::string& wareName, std::int32_t markTypeCode, std::vector<TWareBarCode>& list,
                        std::int32_t unitCode);

    // A scanned code (the program's barcode input while the window shows).
    void Scan(const std::string& scanned);

    TBarCodesLogic& Logic() { return logic_; }
    QTableWidget* Grid() const { return grid_; }
    QLabel* TitleLabel() const { return title_; }
    QPushButton* InsertButton() const { return insert_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    // Shows a stop (tests replace it).
    std::function<void(const std::string& text, const std::string& caption)> showStop;

    // Row actions, as the navigator's buttons run them.
    void InsertRow();
    void EditRow();
    void DeleteRow();
    bool PostRow();
    void CancelRow();

protected:
    void accept() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Prepare();
    void Fill();
    void ReadPendingRow();
    bool Stopped(const std::optional<TBarCodeStop>& stop);

    TBarCodesLogic logic_;
    std::vector<std::pair<std::int32_t, std::string>> units_;
    QLabel* title_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QPushButton *insert_ = nullptr, *delete_ = nullptr, *edit_ = nullptr, *post_ = nullptr, *cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool filling_ = false;
};

// The workstation's barcodes window of one ware on the station database:
// every right granted, the events to the station's event log.
void EditStationBarcodes(db::IDeskConnection& connection, TShopEventLog* eventLog, bool mainStore,
                         const std::string& wareName, std::int32_t wareCode, QWidget* parent = nullptr);

}  // namespace data::ui
