// TRelayFrm: the shift window "Выбор даты и времени" in which an editor's
// user picks a document's date and time while seeing the shifts around
// it. Every decision (texts, colours, the list, what the buttons do) is
// TRelayFrmLogic's; this widget shows its state and forwards input.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

#include "warehouse/stock/relay_frm_logic.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace warehouse::stock {

class TRelayFrm : public QDialog {
    Q_OBJECT
public:
    TRelayFrm(TShiftSource source, rtl::TDateTime now, std::optional<rtl::TDateTime> closePeriodDate,
              QWidget* parent = nullptr);

    // Shows modally from the start moment; the chosen moment, or the start
    // value when closed without "Выбрать".
    rtl::TDateTime Select(rtl::TDateTime start);
    // Prepares the window as showing does, without running it.
    void Prepare(rtl::TDateTime start);

    TRelayFrmLogic& Logic() { return logic_; }

    QLabel* hintLabel = nullptr;
    QLabel* infoLabel = nullptr;
    QDateTimeEdit* dtEdit = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QTableWidget* detailsGrid = nullptr;
    QCheckBox* cbFullList = nullptr;
    QCheckBox* cbClosedPeriod = nullptr;

private:
    void EditorChanged();
    void Refresh();
    void GridDoubleClicked(int row, int column);
    void OkClicked();

    TRelayFrmLogic logic_;
    bool filling_ = false;
};

// The editors' SelectDT opens this window from now on; source and the
// period closing date are read at each opening.
void InstallRelayFrmWindow(std::function<TShiftSource()> source,
                           std::function<std::optional<rtl::TDateTime>()> closePeriodDate);

}  // namespace warehouse::stock
