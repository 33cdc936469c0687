// TPilotPcxConfigForm "Настройки драйвера СБЕРБАНК": the bank card
// terminal's settings and diagnostics, over
// configurator/app/pilot_config_form_logic. RegisterCardTerminalWindows
// makes it the window the bank driver's set-up shows.
#pragma once

#include <QDialog>

#include "configurator/app/pilot_config_form_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace configurator {

class TPilotPcxConfigForm : public QDialog {
    Q_OBJECT
public:
    TPilotPcxConfigForm(TPilotConfigFormLogic& logic, QWidget* parent = nullptr);

    QTabWidget* Pages() const { return pages_; }
    // A control by its name ("edtDepartment", "LoadPilotNtButton", ...).
    template <class T>
    T* Control(const char* name) const
    {
        return findChild<T*>(QString::fromUtf8(name));
    }

private:
    void FieldsToWidgets();
    void WidgetsToFields();
    void UpdateLibraryButtons();
    void Save();
    // Runs a diagnostic; its failure is shown, the window stays.
    void Diagnose(void (TPilotConfigFormLogic::*action)());

    TPilotConfigFormLogic& logic_;
    QTabWidget* pages_ = nullptr;
    QTableWidget* products_ = nullptr;
};

// Registers the bank terminal's settings window for the built-in driver's
// set-up (main thread, at start-up).
void RegisterCardTerminalWindows(TPilotFormHooks hooks);

}  // namespace configurator
