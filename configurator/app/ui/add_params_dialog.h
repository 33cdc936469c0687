// The device parameter dialogs "Доп. параметры" (a pump) and "Параметры
// уровнемера" (a level gauge), the serial line form "Параметр СОМ-порта"
// and the frame widget that lays out a frame's key table. Thin widgets over
// configurator/app's device_params.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "configurator/app/device_params.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace configurator {

// The frame's keys: a check box for each box kind, a labelled field for
// each value; hidden keys keep their values.
class TParamsFrameWidget : public QWidget {
public:
    TParamsFrameWidget(TParamsFrameLogic& logic, QWidget* parent = nullptr);
    // The controls show the logic's values.
    void Refresh();
    QCheckBox* Box(const std::string& key) const;
    QLineEdit* Field(const std::string& key) const;
    // A field picked from its key's list.
    QComboBox* Choice(const std::string& key) const;

private:
    TParamsFrameLogic& logic_;
    std::map<std::string, QCheckBox*> boxes_;
    std::map<std::string, QLineEdit*> fields_;
    std::map<std::string, QComboBox*> choices_;
    bool filling_ = false;
};

class TComParamsForm : public QDialog {
public:
    explicit TComParamsForm(const serial::TLineParams& params, QWidget* parent = nullptr);
    // The edited settings; an unreadable speed keeps the old one.
    serial::TLineParams Params() const;
    QComboBox* BaudRate() const { return baud_; }
    QCheckBox* Mirror() const { return mirror_; }

private:
    serial::TLineParams old_;
    QComboBox *baud_ = nullptr, *parity_ = nullptr, *stops_ = nullptr;
    QSpinBox* dataBits_ = nullptr;
    QCheckBox* mirror_ = nullptr;
};

class TAddParamsDialog : public QDialog {
public:
    TAddParamsDialog(TAddParamsLogic logic, QWidget* parent = nullptr);
    // Runs the dialog: true and the new string on "Сохранить"; a frame that
    // refuses raises and the caller keeps its stored string.
    bool Execute(std::string& params);
    TAddParamsLogic& Logic() { return logic_; }
    QLineEdit* LineText() const { return lineText_; }
    QLineEdit* FreeText() const { return freeText_; }
    TParamsFrameWidget* Frame() const { return frame_; }
    QPushButton* TestButton() const { return test_; }
    // Replaced by tests.
    std::function<int(QDialog&)> runDialog;
    // "Изменить..." of the line settings.
    std::function<bool(serial::TLineParams&)> editLine;
    // "Тест соединения..." with the string the dialog would save; absent:
    // the button is hidden.
    std::function<void(const std::string& params)> linkTest;
    QPlainTextEdit* Hint() const { return hint_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAddParamsLogic logic_;
    QWidget* linePanel_ = nullptr;
    QLineEdit *lineText_ = nullptr, *freeText_ = nullptr;
    QLabel* caption_ = nullptr;
    TParamsFrameWidget* frame_ = nullptr;
    QPlainTextEdit* hint_ = nullptr;
    QPushButton* test_ = nullptr;
};

// The pump's and the gauge's editors as the grids call them: true and the
// new string when saved.
// linkTest runs "Тест соединения..." with the string composed so far.
bool EditPumpParams(const TPumpContext& context, std::string& params, QWidget* parent = nullptr,
                    std::function<void(const std::string&)> linkTest = {});
bool EditLmParams(std::int32_t gaugeType, std::string& params, QWidget* parent = nullptr);

// Puts the parameter editors and the price display editor into the device
// setup (DeviceSetup()), before the main window is made.
void RegisterDeviceParamEditors();

}  // namespace configurator
