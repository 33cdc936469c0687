// The level meter emulator's window ("Демо Уровнемер"): the grid over the
// emulator's display table, the mode menu, edits of the current row and the
// 2-second timer. It only shows TLevelMeterEmulatorData and forwards input;
// the window closes only when a driver closes it.
#pragma once

#include <QWidget>

#include <memory>

#include "platform/db/data_source.h"

class QLineEdit;
class QMenu;
class QTableView;
class QTimer;

namespace ui {
class TDataSetModel;
}

namespace devices {

class TLevelMeterEmulatorData;

class TStringDataForm : public QWidget {
    Q_OBJECT
public:
    explicit TStringDataForm(TLevelMeterEmulatorData& data, QWidget* parent = nullptr);
    ~TStringDataForm() override;

    QTableView* Grid() const { return grid_; }
    QMenu* ModeMenu() const { return menu_; }
    QTimer* Timer() const { return timer_; }
    // The editor of a value field of the current row ("Level", ...).
    QLineEdit* Editor(const char* field) const;
    // Posts the editors into the current row (Enter does the same).
    void PostEditors();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowCurrent();

    TLevelMeterEmulatorData* data_;
    db::TDataSource source_;
    ui::TDataSetModel* model_;
    QTableView* grid_;
    QMenu* menu_;
    QTimer* timer_;
    QLineEdit* editors_[4];
};

// Start-up of a program with windows: the emulator's shared window opens
// with its drivers.
void InstallLevelMeterEmulatorWindow();

}  // namespace devices
