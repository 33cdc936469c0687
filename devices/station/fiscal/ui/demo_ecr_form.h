// The demo register's tape window ("ККМ"): the printed tape, the three
// switches and "Очистить". It only shows the tape logic's state and forwards
// clicks; what they mean lives in TDemoEcrTape (devices/station/fiscal),
// which the register worker reads from its own thread.
#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace devices {

class TDemoEcrTape;

class TDemoEcrForm : public QWidget {
    Q_OBJECT
public:
    explicit TDemoEcrForm(std::shared_ptr<TDemoEcrTape> tape, QWidget* parent = nullptr);
    ~TDemoEcrForm() override;

    // Closing only hides the window until this is set.
    void SetClosable(bool closable) { closable_ = closable; }
    const TDemoEcrTape* Tape() const { return tape_.get(); }

    QPlainTextEdit* Display() const { return dsp_; }
    QCheckBox* MalfunctionBox() const { return cbMalfunction_; }
    QCheckBox* HangUpBox() const { return cbHangUp_; }
    QCheckBox* ValidMarksBox() const { return cbValidMarks_; }
    QPushButton* ClearButton() const { return clrDspBtn_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AppendLines(const std::vector<std::string>& lines);

    std::shared_ptr<TDemoEcrTape> tape_;
    QPlainTextEdit* dsp_;
    QCheckBox* cbMalfunction_;
    QCheckBox* cbHangUp_;
    QCheckBox* cbValidMarks_;
    QPushButton* clrDspBtn_;
    bool closable_ = false;
};

// Start-up of a program with windows: every demo register made from now on
// gets its window.
void InstallDemoEcrWindow();
// The newest open window, nullptr when none (tests).
TDemoEcrForm* DemoEcrWindow();

}  // namespace devices
