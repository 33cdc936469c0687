// "Тест соединения с ТРК": the pump link test's window over configurator/
// app's pump_link_test.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "configurator/app/pump_link_test.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace configurator {

class TPumpTestDialog : public QDialog {
public:
    TPumpTestDialog(const TPumpContext& context, const std::string& params, QWidget* parent = nullptr);
    ~TPumpTestDialog() override;
    TPumpLinkTest& Test() { return *test_; }
    QPushButton* StartStopButton() const { return startStop_; }
    QPushButton* ReadCounterButton() const { return readCounter_; }
    QLineEdit* StateField() const { return state_; }
    QPlainTextEdit* LogView() const { return log_; }
    QPushButton* SaveLogButton() const { return save_; }
    // Boxes; tests replace them.
    std::function<void(const std::string& text, const std::string& caption)> showInfo, showError;
    // The file the log is saved to; empty: cancelled. Tests replace it.
    std::function<std::string()> chooseLogFile;

protected:
    void reject() override;

private:
    void UpdateActions();
    void UpdateState();

    std::unique_ptr<TPumpLinkTest> test_;
    QLineEdit *price_ = nullptr, *state_ = nullptr;
    QFrame* nozzle_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton *startStop_ = nullptr, *reset_ = nullptr, *setPrice_ = nullptr, *readCounter_ = nullptr;
    QCheckBox* autoscroll_ = nullptr;
    QComboBox* level_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace configurator
