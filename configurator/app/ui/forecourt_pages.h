// The forecourt's pages of the main window: products ("&НП"), tanks and
// pipelines, the tanks' calibration tables and the pumps. Each is a grid
// over one of the data module's tables with the page's buttons; the rules
// of the rows are the data module's handlers (TForecourtRules) and what the
// buttons decide lives in configurator/app/forecourt_pages_logic.
//
// A cell is edited in place (F2, Enter, a double click or a typed
// character); Enter in the editor puts the text into the field and posts
// the row. A post the rules refuse has shown its message already and
// leaves the row in edit; any other fault is shown with caption "Ошибка".
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/app/forecourt_pages_logic.h"
#include "configurator/app/station_params_logic.h"
#include "platform/db/data_source.h"
#include "platform/ui/ps_db_grid.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace configurator {

class TDM;
class TConfigTable;

// One grid column: the field and its title (empty: the field's label). A
// read-only column is not typed into, while the table's rules may still
// write its field (a new row's code).
struct TGridColumn {
    const char* Field;
    const char* Title;
    bool ReadOnly = false;
};

// What a cell offers to pick: each item's text and the text it writes
// into Field (a name column writes its code). A pick list also takes a
// typed text; a name column takes only its items.
struct TCellChoice {
    QString Shown;
    std::string Value;
};
struct TCellChoices {
    std::string Field;
    std::vector<TCellChoice> Items;
    bool FreeText = false;
};

// A grid over a station table whose cells are edited in place.
class TConfigGrid : public ui::TpsDBGrid {
    Q_OBJECT
public:
    TConfigGrid(TConfigTable& table, const std::vector<TGridColumn>& columns, QWidget* parent = nullptr);
    ~TConfigGrid() override;

    TConfigTable& Table() const { return table_; }
    // Puts the text into the current row's field (editing it first); false
    // when the field refused it (the fault is shown).
    bool SetCellText(const std::string& field, const std::string& text);
    // Posts an edited row, with what the open cell editor holds; false when
    // refused (the row stays in edit).
    bool PostRow();
    // Puts the open cell editor's text into its field and closes it, the
    // row still in edit; false when the field refused the text (the editor
    // stays open).
    bool CommitEditor() { return CloseEditor(true, false); }
    // Closes the open cell editor, dropping what it holds.
    void DropEditor() { CloseEditor(false); }
    // Drops the cell's editor and what the row holds unposted (a new row
    // goes).
    void CancelEdit();
    // Opens the in-place editor on the current cell; nullptr when the cell
    // cannot be edited.
    // A cell with choices opens a list instead: for a pick list its line
    // editor is returned, for a name column nullptr (see ChoiceEditor).
    QLineEdit* OpenEditor(const QString& initial = QString(), bool replace = false);
    QLineEdit* Editor() const;
    QComboBox* ChoiceEditor() const;
    // The choices of a column when it has any (asked each time a list
    // opens, so that it shows the rows as they stand).
    std::function<bool(const std::string& column, TCellChoices& choices)> ChoicesFor;
    // A column edited through its own editor (its ellipsis button): opening
    // the cell's editor calls this instead; true when it took the cell.
    std::function<bool(const std::string& column)> EditButton;
    // Picks the item shown so in the current cell's list and posts the
    // row; false when the cell has no such item or the post was refused.
    bool PickChoice(const QString& shown);
    // A row posted with Enter moves on to the next one.
    bool EnterMovesDown = false;
    // Paints a cell grey when it answers true for the row and field.
    std::function<bool(int row, const std::string& field)> GreyCell;
    // The text shown in a row's cell.
    QString CellText(int row, const std::string& field) const;
    // Moves to the row whose key field holds the value and focuses the
    // field's column there (the key's column when the grid has no such
    // column); false when no row holds it.
    bool FocusCell(const std::string& keyField, int key, const std::string& field);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class GreyDelegate;
    // A move to another row selects the row from its first column; the
    // cell's column comes back.
    void KeepColumn(int column);
    // Closes the cell's editor; with commit its text goes into the field
    // first, and with post the row is posted then. False when the field
    // refused the text (the editor stays open to be mended).
    bool CloseEditor(bool commit, bool post = true);
    // Makes the row the data set's current one (the edited row stays
    // where it is); false when posting the row left was refused (shown).
    bool MoveToRow(int row);
    // The typed text's item chosen in the list editor (kept when none begins so).
    void ChooseTyped(QComboBox& combo, const QString& typed);
    // The page's column order (the model keeps the table's field order),
    // each column at least as wide as its title.
    void ApplyColumnOrder();

    TConfigTable& table_;
    db::TDataSource source_;
    QWidget* editor_ = nullptr;
    std::string editedField_;
    TCellChoices choices_;
    // What was typed into a list that takes only its items, from the key
    // that opened it: the first item it begins is the list's choice.
    QString choiceTyped_;
    std::vector<std::string> order_;
    std::vector<std::string> readOnlyColumns_;
};

// An edit of one field of the station configuration row shown under a
// page's grid. Leaving it puts its text into the field (the row in edit
// until the station parameters are saved); a text the field refuses is
// shown and stays in the edit.
class TConfigFieldEdit : public QLineEdit {
    Q_OBJECT
public:
    TConfigFieldEdit(TConfigTable& table, std::string field, QWidget* parent = nullptr);
    // The field's stored text.
    void Load();
    // Puts the text into the field; false when refused (shown).
    bool Store();

private:
    TConfigTable& table_;
    std::string field_;
};

// A page's navigator: "Добавить", "Удалить", "Сохранить" and "Отменить"
// on the grid last entered among those bound to it (the first bound until
// another is entered). A read-only grid is shown, not changed: the
// navigator leaves its rows alone. Each action shows what it refuses.
class TGridNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TGridNavigator(bool viewOnly, QWidget* parent = nullptr);
    void Bind(TConfigGrid* grid);
    TConfigGrid* Grid() const { return grid_; }
    bool AppendRow();
    bool DeleteRow();
    bool PostRow();
    void CancelRow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Changes() const;
    TConfigGrid* grid_ = nullptr;
};

// Puts a value into a field of the station row, which stays in edit until
// the station parameters are saved; false when refused (shown).
bool StoreInRow(TConfigTable& row, const std::function<void(db::TField&)>& set, const char* field);
// The integer a field of the row holds; none for null or no row.
std::optional<std::int32_t> StoredInt(TConfigTable& row, const char* field);

// A list over one integer field of the station row: picking an item puts
// its value into the field (the row in edit until saved); a refusal is
// shown and the list shows the stored value again.
class TRowChoiceBox : public QComboBox {
    Q_OBJECT
public:
    TRowChoiceBox(TConfigTable& row, const char* field, std::vector<TStationChoice> choices, bool viewOnly);
    void SetChoices(std::vector<TStationChoice> choices);
    // Shows the stored value.
    void Load();

private:
    void Fill();
    TConfigTable& row_;
    const char* field_;
    std::vector<TStationChoice> choices_;
};

// The page's frame: a grid, its navigator and a row of buttons below.
class TTablePage : public QWidget {
    Q_OBJECT
public:
    TTablePage(TDM& dm, const char* component, const std::vector<TGridColumn>& columns, QWidget* parent);
    // The grid's name columns pick from the data module's lists; a page's
    // pick lists come first.
    static bool NameColumnChoices(TDM& dm, const char* component, const std::string& column, TCellChoices& choices);
    // A pick list of the numbers from..to.
    static TCellChoices NumberChoices(const std::string& field, int from, int to);

    TConfigGrid* Grid() const { return grid_; }
    // The grid the navigator works on: the last one entered.
    TConfigGrid* NavigatorGrid() const { return navigator_->Grid(); }
    // The navigator's actions, each showing what it refuses.
    bool AppendRow();
    bool DeleteRow();
    void CancelRow();
    // Runs a button's work: a fault is shown, the silent abort ends it.
    static void Guarded(const std::function<void()>& work);

protected:
    QPushButton* AddButton(const char* name, const QString& caption, std::function<void()> click);
    // The navigator serves the grid while it has the focus.
    void BindNavigator(TConfigGrid* grid);

    TDM& dm_;
    TConfigGrid* grid_ = nullptr;
    TGridNavigator* navigator_ = nullptr;
    QWidget* buttons_ = nullptr;
    // Pick lists of the page's own columns.
    std::map<std::string, TCellChoices> pickLists_;
    // A row of the station configuration's edits under the grid: a label,
    // the edit and, when given, a text after it; nullptr without the field.
    TConfigFieldEdit* AddConfigField(const char* field, const QString& label, const QString& after = QString());
};

class TProductsPage : public TTablePage {
    Q_OBJECT
public:
    TProductsPage(TDM& dm, QWidget* parent);
    ~TProductsPage() override;

    // The selected product's quantity and group discounts.
    TConfigGrid* PropDiscountGrid() const { return propDiscountGrid_; }
    TConfigGrid* GroupDiscountGrid() const { return groupDiscountGrid_; }
    QLabel* PropDiscountTitle() const { return propDiscountTitle_; }
    QLabel* GroupDiscountTitle() const { return groupDiscountTitle_; }
    // "Признак агента": the panel over the current cell with the agent
    // kinds, the product's own selected; leaving it stores the choice.
    void ShowAgentPanel();
    void LeaveAgentPanel();
    QWidget* AgentPanel() const { return pnlAgentAttribute_; }
    QComboBox* AgentList() const { return cbAgentAttribute_; }
    // The week days of the current quantity discount (absent hook: the
    // "Дни недели" dialog); OK stores the new mask.
    std::function<bool(int& mask)> AskDaysOfWeek;
    void EditWeekDays();

    QListWidget* SortBox() const { return prodSortBox_; }
    // Ctrl+Up or Ctrl+Down on the sort list.
    void MoveSelected(bool up);
    // The product codes in the list's order.
    std::vector<std::int32_t> SortedCodes() const;
    // Writes the list's order into the products' SortOrder.
    void SaveSortOrder();
    QPushButton* FuelInvSchedButton() const { return btnFuelInvSched_; }
    // "График инвентаризации": the schedule of all stations in its frame;
    // OK replaces the stored one (not in view-only mode).
    void EditFuelInventorySchedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillProductSortList();
    void UpdateDiscountTitles();
    std::vector<TProductSortItem> sortList_;
    TConfigGrid* propDiscountGrid_ = nullptr;
    TConfigGrid* groupDiscountGrid_ = nullptr;
    QLabel* propDiscountTitle_ = nullptr;
    QLabel* groupDiscountTitle_ = nullptr;
    QWidget* pnlAgentAttribute_ = nullptr;
    QComboBox* cbAgentAttribute_ = nullptr;
    QMetaObject::Connection focusWatch_, titleWatch_;
    QListWidget* prodSortBox_ = nullptr;
    QPushButton* btnFuelInvSched_ = nullptr;
};

class TTanksPage : public TTablePage {
    Q_OBJECT
public:
    TTanksPage(TDM& dm, QWidget* parent);
    QPushButton* PropagateButton() const { return btPropagate_; }
    QPushButton* CollectGradDataButton() const { return btnCollectGradDataParams_; }
    // "Установить единые параметры драйвера уровнемера для всех резервуаров".
    void PropagateLmDriverParams();
    // The measuring schedule and the gauge data interval of RudCfg.
    TConfigFieldEdit* MeasureTimesEdit() const { return tankMeasureTimes_; }
    TConfigFieldEdit* LmDataPeriodEdit() const { return lmDataPeriodSeconds_; }

private:
    TConfigFieldEdit* tankMeasureTimes_ = nullptr;
    TConfigFieldEdit* lmDataPeriodSeconds_ = nullptr;
    QPushButton* btPropagate_ = nullptr;
    QPushButton* btnCollectGradDataParams_ = nullptr;
};

class TCalTablesPage : public QWidget {
    Q_OBJECT
public:
    TCalTablesPage(TDM& dm, QWidget* parent);

    TConfigGrid* TankGrid() const { return ctblGrid_; }
    TConfigGrid* PointsGrid() const { return ctblTabValuesGrid_; }
    // One navigator for both grids: the points of the selected tank are
    // added, changed and deleted by hand; the tank list only selects.
    TGridNavigator* Navigator() const { return gtDataNav_; }
    QPushButton* ImportButton() const { return btnImport_; }
    QPushButton* ExportButton() const { return btnExport_; }
    // The file of an import or export: (title, proposed name, save?) →
    // the chosen file, empty when cancelled. Absent: a file dialog.
    std::function<std::string(const QString& title, const QString& proposed, bool save)> AskFile;
    void ImportTable();
    void ExportTable();

private:
    TDM& dm_;
    TConfigGrid* ctblGrid_ = nullptr;
    TConfigGrid* ctblTabValuesGrid_ = nullptr;
    TGridNavigator* gtDataNav_ = nullptr;
    QPushButton* btnImport_ = nullptr;
    QPushButton* btnExport_ = nullptr;
};

class TPumpsPage : public TTablePage {
    Q_OBJECT
public:
    TPumpsPage(TDM& dm, QWidget* parent);
    QPushButton* PropagateButton() const { return btPropagate_; }
    QPushButton* CancelBlockButton() const { return btnCancelBlock_; }
    // "Установить единые параметры драйвера для всех ТРК".
    void PropagateDriverParams();
    // "Снять блокировку".
    void CancelBlock();
    // Entering the page with the shift closed: the tank columns pick from
    // the tanks' numbers.
    void Entered();
    // RudCfg's time-out after which a pump is not restarted for a cashless
    // payment.
    TConfigFieldEdit* RestartTimeoutEdit() const { return disableRestartTimeout_; }

private:
    TConfigFieldEdit* disableRestartTimeout_ = nullptr;
    QPushButton* btPropagate_ = nullptr;
    QPushButton* btnCancelBlock_ = nullptr;
};

}  // namespace configurator
