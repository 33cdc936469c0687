/*
 * Runs the station check and the shop step one after the other on the window's own thread, behind
 * a single button. Both get the same log callback, which shows a line in the memo and also keeps
 * it in runLines_ until the end of the run, when the kept lines go to the log file. The shop step
 * is a plain function that may be empty, and the shop box is enabled only when there is one.
 */
#include "tools/tablemender/ui/table_mender_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>
#include <exception>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/install_folders.h"
#include "data/firebird/installation_firebird.h"
#include "tools/tablemender/shop_recreation.h"
#include "core/ui/stop_signal_exit.h"
#include "platform/os/paths.h"

namespace tools::tablemender {

std::function<void(const TTableMender::TLogLine& log)> InstallationShopStep()
{
    // A station folder on a share that is not mounted has no shop step
    // rather than a wait for the network.
    core::SetNetworkWaiter([](const std::string&, const std::function<bool()>&, std::int64_t) {});
    try {
        core::InitRudPath(false, true);
        if (!core::FirebirdParamsIniExists() || !data::ShareInstallationFirebird())
            return {};
    } catch (const std::exception& e) {
        core::CustomDlg(core::TMsgDlgKind::Error, e.what(), "Ошибка", {"OK"}, 0);
        return {};
    }
    // The file name is settled here and captured by value, so the step can outlive this call; the
    // computer name is read when the step runs.
    const std::string settingsFile = core::FirebirdParamsIniFileName();
    return [settingsFile](const TTableMender::TLogLine& log) {
        const std::string error = RecreateShopDatabase(settingsFile, core::ThisComputerName(), log);
        // An empty string means success. An error is shown but not passed on, so the caller still
        // goes on to save its log.
        if (!error.empty())
            core::CustomDlg(core::TMsgDlgKind::Error, error, "Ошибка", {"OK"}, 0);
    };
}

TTableMenderForm::TTableMenderForm(TMenderSettings settings, TMenderArgs args, std::string logFolder,
                                   TShopStep shopStep, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), args_(std::move(args)), logFolder_(std::move(logFolder)),
      shopStep_(std::move(shopStep))
{
    setObjectName("TTableMenderForm");
    setWindowTitle(kMenderCaption);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    station_ = new QCheckBox("База АЗС ->", this);
    station_->setChecked(true);
    rebuildAll_ = new QCheckBox("Перестроить всё", this);
    shop_ = new QCheckBox("База магазина", this);
    // Tests the member, because the parameter of nearly the same name has already been moved from.
    shop_->setEnabled(static_cast<bool>(shopStep_));
    go_ = new QPushButton("Пуск", this);
    close_ = new QPushButton("Закрыть", this);
    close_->hide();

    auto* row = new QHBoxLayout;
    row->addWidget(station_);
    row->addWidget(rebuildAll_);
    row->addWidget(shop_);
    row->addStretch(1);
    row->addWidget(go_);
    row->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addLayout(row);
    resize(640, 480);

    connect(go_, &QPushButton::clicked, this, &TTableMenderForm::GoClicked);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

void TTableMenderForm::Log(const std::string& line)
{
    // Kept before the event loop turns below, so runLines_ holds the lines in the order they came.
    runLines_.push_back(line);
    memo_->appendPlainText(QString::fromStdString(line));
    // The log stays readable during a long run.
    QApplication::processEvents();
}

void TTableMenderForm::GoClicked()
{
    // A stop signal waits for the run: the station file is being rebuilt,
    // the shop database set aside under another name.
    const core::ui::TStopSignalHold wholeRun;
    // The memo is not cleared: it goes on showing earlier runs, while the file gets this run's
    // lines.
    runLines_.clear();
    // Log turns the event loop in the middle of a run, so a second click could otherwise enter
    // this method again and clear runLines_ under the first run.
    go_->setEnabled(false);
    const auto log = [this](const std::string& line) { Log(line); };
    if (station_->isChecked()) {
        bool run = true;
        // Answer 1 is the first button, "Да". Any other answer skips the whole station check, not
        // just the rebuilding, and the shop step still follows.
        if (rebuildAll_->isChecked())
            run = core::CustomDlg(core::TMsgDlgKind::Warning, "Вы действительно хотите перестроить все таблицы?",
                                  "Подтвердите", {"Да", "Нет"}, 1) == 1;
        if (run) {
            TTableMender mender(settings_, log);
            mender.Work(rebuildAll_->isChecked(), args_.CopyTable, args_.FixLang);
        }
    }
    // Calling an empty std::function throws, so the step is tested here as well as the box.
    if (shop_->isChecked() && shopStep_)
        shopStep_(log);
    const std::string file = os::JoinPath(logFolder_, kMenderLogName);
    // Logged before AppendLog so that the file holds this line too; a failure to write can then go
    // to the memo alone.
    Log("saving log to " + file);
    if (!AppendLog(logFolder_, runLines_))
        memo_->appendPlainText(QString::fromStdString("Не удалось записать журнал " + file));
    go_->setEnabled(true);
    close_->show();
}

}  // namespace tools::tablemender
