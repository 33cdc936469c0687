// The window "Проверка и восстановление базы данных" of tablemender over
// TTableMender: the log, the boxes "База АЗС ->", "Перестроить всё" and
// "База магазина", "Пуск" and "Закрыть" (shown once a run has ended).
// Each run's lines are appended to tablemender.log once, at its end.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "tools/tablemender/table_mender.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace tools::tablemender {

// The shop step of the installation the command line names (-AppDir, as
// every program finds it) when it keeps its shop in Firebird: its settings
// file, with every database of this computer reached through the
// station's local server. Nothing (the box disabled) without that file; an
// unusable file is shown ("Ошибка") and gives nothing.
std::function<void(const TTableMender::TLogLine& log)> InstallationShopStep();

class TTableMenderForm : public QDialog {
    Q_OBJECT
public:
    using TShopStep = std::function<void(const TTableMender::TLogLine& log)>;
    // args gives -copy and -fixlang to every run; shopStep re-creates the
    // shop database (nothing: its box is disabled).
    TTableMenderForm(TMenderSettings settings, TMenderArgs args, std::string logFolder, TShopStep shopStep = {},
                     QWidget* parent = nullptr);

    QPlainTextEdit* LogMemo() const { return memo_; }
    QCheckBox* StationBox() const { return station_; }
    QCheckBox* RebuildAllBox() const { return rebuildAll_; }
    QCheckBox* ShopBox() const { return shop_; }
    QPushButton* GoButton() const { return go_; }
    QPushButton* CloseButton() const { return close_; }

private:
    void GoClicked();
    void Log(const std::string& line);

    TMenderSettings settings_;
    TMenderArgs args_;
    std::string logFolder_;
    TShopStep shopStep_;
    std::vector<std::string> runLines_;
    QPlainTextEdit* memo_ = nullptr;
    QCheckBox* station_ = nullptr;
    QCheckBox* rebuildAll_ = nullptr;
    QCheckBox* shop_ = nullptr;
    QPushButton* go_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace tools::tablemender
