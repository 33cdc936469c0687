// The wholesale order window over depot::TFwsEditor: TCommonFwsForm shows
// an order (read-only for a stored one, its cancel button captioned
// "Закрыть"), TFwsEditForm adds "Сохранить" for a new one, and
// TFwsStorageTypeDialog asks the kind of a new order. Every check and
// figure is the editor's; the window writes its fields into the order,
// repaints the two grids and says the errors.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "station/depot/fws_dialogs.h"
#include "station/depot/fws_editor.h"

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;

namespace station::ui {

// The columns of the sections grid, in order.
enum TFwsSectionColumn : int {
    fcSectionName,
    fcSectionVolume,
    fcProduct,
    fcMaxVolume,
    fcRoughMaxQty,
    fcAvgDensity,
    fcVolume,
    fcQty,
    fcDensity,
    fcTemperature,
    fcSectionColumnCount
};

// The columns of the summary grid, in order.
enum TFwsSummaryColumn : int {
    fsProductName,
    fsMaxVolume,
    fsRoughMaxQty,
    fsAvgDensity,
    fsVolume,
    fsQty,
    fsClientRemainder,
    fsOurRemainder,
    fsSummaryColumnCount
};

// The truck or trailer chooser behind the choose buttons: mode 0 trucks,
// 1 trailers; the code chosen or -1.
using TTruckChooserCall = std::function<std::int32_t(int mode, std::int32_t current)>;

class TCommonFwsForm : public QDialog {
    Q_OBJECT
public:
    TCommonFwsForm(depot::TFwsEditor& editor, QWidget* parent = nullptr);

    QComboBox* Combo(const char* field) const;
    QTableWidget* SectionsGrid() const { return sections_; }
    QTableWidget* SummaryGrid() const { return summary_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* BuyerLabel() const { return buyerLabel_; }
    QWidget* TransferPanel() const { return transferPanel_; }
    void SetTruckChooser(TTruckChooserCall chooser) { chooser_ = std::move(chooser); }
    // The choose buttons of "Бензовоз" (trailer false) and "Прицеп".
    void ChooseVehicle(bool trailer);
    // The window's fields into the order row.
    void ReadOrder();
    void ShowSections();
    // Closing without OK: asks after changes.
    void reject() override;

protected:
    // Enter on the product column opens its list.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Says the error and moves the focus to its field or section row.
    void Fail(const std::exception& e);
    depot::TFwsEditor& editor_;
    QPushButton* cancel_;

private:
    void FillCombos();
    void FillPoints();
    void ShowSummary();
    void SectionEdited(int row, int column);

    std::map<std::string, QComboBox*> combos_;
    std::map<std::string, QLineEdit*> texts_;
    std::map<std::string, QDateEdit*> dates_;
    QDateTimeEdit* completedAt_ = nullptr;
    QLineEdit* startedAt_ = nullptr;
    QLabel* buyerLabel_;
    QWidget* transferPanel_;
    QTableWidget *sections_, *summary_;
    TTruckChooserCall chooser_;
    bool filling_ = false;
};

class TFwsEditForm : public TCommonFwsForm {
    Q_OBJECT
public:
    TFwsEditForm(depot::TFwsEditor& editor, QWidget* parent = nullptr);
    QPushButton* SaveButton() const { return save_; }
    // "Сохранить": the save, then the window closes with OK.
    bool Save();

private:
    QPushButton* save_;
};

// "Создание наряда": the kind of the new order, the first preselected.
class TFwsStorageTypeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFwsStorageTypeDialog(QWidget* parent = nullptr);
    QListWidget* Kinds() const { return kinds_; }
    depot::TFwsOrderKind Kind() const;

private:
    QListWidget* kinds_;
};

}  // namespace station::ui
