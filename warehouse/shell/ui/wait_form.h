// TWaitForm "Подождите...": the window a long job runs under, over
// warehouse/shell/wait_window_logic.h. A top panel with the first info line
// (markup) and the second, the detail memo on a back panel, the progress
// bar with the overall bar below it (hidden until used) and "Отмена". It
// stays on top, centred on the screen.
//
//   TWaitForm wait;
//   wait.Attach("<b>Обработка документов</b>", "Остатки", [h = wait.Handle()] {
//       start a worker that calls PostNotify(h, ...) and at the end
//       PostNotify(h, "", kWaitTextFinished)
//   });
//   if (wait.ShowModal() != kWaitResultOk) ...
#pragma once

#include <functional>
#include <string>

#include "warehouse/shell/ui/basic_form.h"
#include "warehouse/shell/wait_window_logic.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace warehouse {

class TWaitForm : public TBasicForm, private IWaitWindowView {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* parent = nullptr, rtl::UiDispatcher* dispatcher = nullptr);
    ~TWaitForm() override;

    void Attach(const std::string& info1, const std::string& info2, std::function<void()> job);
    TWaitWindowHandle Handle() const { return logic_.Handle(); }
    void SetShowOnlyProgress(bool onlyProgress) { logic_.SetShowOnlyProgress(onlyProgress); }
    // Runs the window modally: kWaitResultOk or kWaitResultCancel.
    int ShowModal();
    bool UnmanagedModeAware() const override { return true; }

    TWaitWindowLogic& Logic() { return logic_; }
    QLabel* Info1Label() const { return info1_; }
    QLabel* Info2Label() const { return info2_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QProgressBar* ProgressBar() const { return progress_; }
    QProgressBar* OverallBar() const { return overall_; }
    QPushButton* CancelButton() const { return cancel_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Changed() override;
    void MemoCleared() override;
    void MemoAdded(const std::string& line) override;
    void CloseWith(int result) override;

    TWaitWindowLogic logic_;
    QWidget* topPanel_;
    QWidget* backPanel_;
    QLabel* info1_;
    QLabel* info2_;
    QPlainTextEdit* memo_;
    QProgressBar* progress_;
    QProgressBar* overall_;
    QPushButton* cancel_;
    bool activated_ = false;
};

}  // namespace warehouse
