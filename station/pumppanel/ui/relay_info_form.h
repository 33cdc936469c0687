// TRelayInfoForm: the shift information pane ("Информационная панель")
// over station/pumppanel/relay_info.h. It refreshes itself every 5 s (not
// while a shift is being opened or closed) and at once when the prices,
// the shift's state or its sales change; ShowRelayInfoPane keeps one pane,
// made again after it was closed.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "station/pumppanel/relay_info.h"

class QTableWidget;
class QTimer;

namespace core {
class TDependent;
}

namespace station::ui {

class TRelayInfoForm : public QWidget {
    Q_OBJECT
public:
    TRelayInfoForm(station::TData& data, QWidget* parent = nullptr);
    ~TRelayInfoForm() override;
    // Re-calculates every row (the main window's status line refresh and
    // the shift state changes call it).
    void Refresh();
    // Stores the placement and the column widths (when it closes, and when
    // the program stops with the pane open).
    void SaveLayout();
    QTableWidget* Grid() const { return grid_; }
    QTimer* Timer() const { return timer_; }

protected:
    // Keeps the pane's placement and column widths for the next one.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowRows();

    pumppanel::TRelayInfo info_;
    QTableWidget* grid_;
    QTimer* timer_;
    std::vector<std::unique_ptr<core::TDependent>> listeners_;
};

// Creates the pane on the first call (a child window of parent) and shows
// it; the same pane afterwards until it is closed.
TRelayInfoForm* ShowRelayInfoPane(station::TData& data, QWidget* parent);
// The pane while it exists, else null.
TRelayInfoForm* RelayInfoPane();

}  // namespace station::ui
