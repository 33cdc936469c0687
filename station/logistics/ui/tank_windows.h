// The tanks window ("Резервуары") and the level gauge window ("Уровнемер")
// over station/logistics/tank_views.h: a painted bar chart a page of tanks
// with the alarm line under it, and a read-only table of the gauges'
// latest readings. Each keeps its placement (and the gauge window its
// column widths) in the workstation's settings.
#pragma once

#include <QWidget>
#include <functional>

#include "station/logistics/tank_views.h"

class QCheckBox;
class QLabel;
class QScrollBar;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace station::ui {

// The four bar series of a page of tanks, with the legend and the left
// axis; no chart library.
class TTankChartView : public QWidget {
    Q_OBJECT
public:
    TTankChartView(const logistics::TTanksChart& chart, QWidget* parent = nullptr);
    void SetFirst(int first);
    int First() const { return first_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const logistics::TTanksChart& chart_;
    int first_ = 0;
};

class TTanksForm : public QWidget {
    Q_OBJECT
public:
    // storedTanksOnPage: the stored "TanksOnPage" value, when there is one.
    TTanksForm(pumps::TForecourt& forecourt, std::optional<int> storedTanksOnPage, std::int32_t workplaceType,
               QWidget* parent = nullptr);
    logistics::TTanksChart& Logic() { return chart_; }
    TTankChartView* Chart() const { return view_; }
    QSpinBox* TanksOnPageEdit() const { return perPage_; }
    QCheckBox* DataTableCheck() const { return showTable_; }
    QTableWidget* DataTable() const { return table_; }
    QLabel* PageCounter() const { return pages_; }
    QScrollBar* ScrollBar() const { return scroll_; }
    QLabel* StateDisplay() const { return state_; }
    QTimer* UpdateTimer() const { return timer_; }
    // One timer tick: new values, repainted when any changed.
    void RefreshChart();
    // Runs when the window shows (the main window acknowledges its tank
    // alarm), when tanks a page change (stored), and after closing.
    std::function<void()> onShown;
    std::function<void(int)> onTanksOnPage;
    std::function<void()> onClosed;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetTanksOnPage(int value);
    void UpdatePaging();
    void ShowPage(int page);
    void FillTable();

    logistics::TTanksChart chart_;
    TTankChartView* view_;
    QSpinBox* perPage_;
    QCheckBox* showTable_;
    QTableWidget* table_;
    QLabel* pages_;
    QScrollBar* scroll_;
    QLabel* state_;
    QTimer* timer_;
};

class TLmStatForm : public QWidget {
    Q_OBJECT
public:
    TLmStatForm(pumps::TForecourt& forecourt, QWidget* parent = nullptr);
    logistics::TLmStatTable& Logic() { return table_; }
    QTableWidget* Grid() const { return grid_; }
    QTimer* PollTimer() const { return timer_; }
    void RefreshTable();
    std::function<void()> onClosed;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Fill();

    logistics::TLmStatTable table_;
    QTableWidget* grid_;
    QTimer* timer_;
};

}  // namespace station::ui
