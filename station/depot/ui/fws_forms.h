// The loading point's windows over depot::TFwsData: the orders list
// "Наряды", the sections list "Секции", and the dialogs "Пуск налива" and
// "Ввод результатов замера". Each list window is one instance, shown again
// when open; it keeps its placement and column widths and frees itself on
// close.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "station/depot/fws_dialogs.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QLabel;

namespace depot {
class TFwsData;
}

namespace pumppanel {
class TPumpViewLoading;
}

namespace db {
class IDeskConnection;
}

namespace station::ui {

// What the windows reach beyond the orders: the dispensers, the printing
// of a closed order's waybill (none: "Печать ТТН" stays off), and the
// station database with the station's number for the order editor (none:
// "Создать наряд" stays off).
struct TFwsWindowParts {
    depot::TFwsData* data = nullptr;
    pumppanel::TPumpViewLoading* pumps = nullptr;
    std::function<void(std::int32_t orderId)> printWaybill;
    db::IDeskConnection* db = nullptr;
    std::int32_t stationNo = 0;
};

class TFwsForm : public QWidget {
    Q_OBJECT
public:
    TFwsForm(const TFwsWindowParts& parts, QWidget* parent = nullptr);
    ~TFwsForm() override;
    QTableWidget* Grid() const { return grid_; }
    QPushButton* RejectButton() const { return reject_; }
    QPushButton* CloseOrderButton() const { return close_; }
    QPushButton* PrintButton() const { return print_; }
    QPushButton* CreateButton() const { return create_; }
    void ShowRows();
    // The actions, as their buttons run them: a new order through its
    // kind and the editor, a stored one shown (a double click).
    void CreateOrder();
    void ViewOrder(std::int32_t id);
    void Reject();
    void CloseOrder();
    void Print();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFwsWindowParts parts_;
    QTableWidget* grid_;
    QPushButton *create_, *reject_, *close_, *print_;
    bool filling_ = false;
    std::int32_t follower_ = 0;
};

class TFwsDetailsForm : public QWidget {
    Q_OBJECT
public:
    TFwsDetailsForm(const TFwsWindowParts& parts, QWidget* parent = nullptr);
    ~TFwsDetailsForm() override;
    QTableWidget* Grid() const { return grid_; }
    QPushButton* StartButton() const { return start_; }
    void ShowRows();
    // "Начать налив": the start dialog, then the dispenser's job.
    void StartLoading();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFwsWindowParts parts_;
    QTableWidget* grid_;
    QPushButton* start_;
    bool filling_ = false;
    std::int32_t follower_ = 0;
};

class TFwsStartDialog : public QDialog {
    Q_OBJECT
public:
    TFwsStartDialog(depot::TFwsStartChoice& choice, QWidget* parent = nullptr);
    QComboBox* Pumps() const { return pumps_; }
    QSpinBox* Volume() const { return volume_; }
    QPushButton* Ok() const { return ok_; }
    void accept() override;

private:
    void Follow();
    depot::TFwsStartChoice& choice_;
    QComboBox* pumps_;
    QSpinBox* volume_;
    QPushButton* ok_;
};

class TFwsMeasureResultsDialog : public QDialog {
    Q_OBJECT
public:
    TFwsMeasureResultsDialog(depot::TFwsMeasureSheet& sheet, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    void accept() override;
    void reject() override;
    // The measures accepted with OK.
    const std::vector<depot::TSectionMeasure>& Measures() const { return measures_; }

private:
    depot::TFwsMeasureSheet& sheet_;
    QTableWidget* grid_;
    std::vector<depot::TSectionMeasure> measures_;
    bool filling_ = false;
};

// The one orders window and the one sections window: made on the first
// call, shown again afterwards until closed.
TFwsForm* ShowFwsForm(const TFwsWindowParts& parts, QWidget* parent);
TFwsDetailsForm* ShowFwsDetailsForm(const TFwsWindowParts& parts, QWidget* parent);

}  // namespace station::ui
