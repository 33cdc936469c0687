// The demo controller window ("Демо контроллер"): the operator's panel for
// the emulated pumps. It only draws the panel's rows and forwards edits;
// what the choices mean lives in DemoControllerPanel (devices/pumps), which
// the demo pumps read from their poller threads.
#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QPushButton;
class QTableWidget;
class QTimer;

namespace pumps {

class DemoControllerPanel;

class TDemoControllerForm : public QWidget {
    Q_OBJECT
public:
    // Column order of the grid.
    enum Column { colPump, colNozzle, colDoze, colSum, colPrice, colState, colReqState, colNozzleUp, colNozzleState,
                  colCount };

    explicit TDemoControllerForm(DemoControllerPanel& panel, QWidget* parent = nullptr);

    // Closing hides the window until this is set.
    void SetClosable(bool closable) { closable_ = closable; }
    // Rebuilds the rows from the panel (the timer does it too).
    void Refresh();

    QComboBox* StateBox() const { return stateBox_; }
    QPushButton* OrderButton() const { return orderButton_; }
    QTableWidget* Grid() const { return grid_; }
    // The controller number of the current row, 0 when none.
    int CurrentNozzleId() const;
    // The popup menu's "Стоп" on the current row.
    void StopCurrent();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnStateBoxChanged(int index);
    void OnRowConditionChanged(int nozzleId, int index);
    void OnCellChanged(int row, int column);
    void OnOrder();

    DemoControllerPanel& panel_;
    QComboBox* stateBox_;
    QPushButton* orderButton_;
    QTableWidget* grid_;
    QTimer* timer_;
    bool closable_ = false;
    bool filling_ = false;
};

// Makes the window the program's demo controller view (start-up of a
// program with windows); the window is created on first show.
void InstallDemoControllerWindow();
// The window when it exists (tests).
TDemoControllerForm* DemoControllerWindow();

}  // namespace pumps
