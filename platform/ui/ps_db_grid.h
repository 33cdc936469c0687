// TpsDBGrid, the data grid of the operator windows: a table view over the
// shared data-set model with a fixed title height, alternating row colours
// that stay with the screen rows, check boxes for Boolean fields (and for
// integer fields named in a list) toggled by Space or a click, posting on
// Enter when asked, mouse-wheel record moves and a column lookup by field
// name. Its rules are in db_grid_logic.
//
// TShellWindow is the sizeable frame that hosts another form and keeps its
// own placement under a name.
#pragma once

#include <QTableView>
#include <QWidget>

#include <string>

#include "platform/ui/db_grid_logic.h"

namespace db {
class TDataSource;
class TField;
}  // namespace db

namespace ui {

class TDataSetModel;

class TpsDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TpsDBGrid(QWidget* parent = nullptr);
    ~TpsDBGrid() override;

    void SetDataSource(db::TDataSource* source);
    TDataSetModel& Model() const { return *model_; }

    void SetTitleHeight(int h);
    int TitleHeight() const { return titleHeight_; }
    bool TwoColor = true;
    bool DisplayCheckBoxes = true;
    bool EnterPosts = false;
    bool ReadOnly = false;
    void SetOddRowColor(const QColor& c);
    QColor OddRowColor() const { return oddRowColor_; }
    void SetIntAsBooleanFieldNames(const std::string& names) { logic_.SetIntAsBooleanFieldNames(names); }
    const TDBGridLogic& Logic() const { return logic_; }

    // The column of the field; raises "Поле <name> не найдено".
    int GetFieldColumn(const std::string& fieldName) const;
    db::TField* ColumnField(int column) const;
    bool IsBoolField(const db::TField* field) const { return logic_.IsBoolField(field); }
    // The current column's check box field flipped; true when it is one.
    bool ToggleBoolField();
    bool CanEdit() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Delegate;
    TDataSetModel* model_;
    TDBGridLogic logic_;
    int titleHeight_ = 19;
    QColor oddRowColor_;
};

class TShellWindow : public QWidget {
    Q_OBJECT
public:
    explicit TShellWindow(QWidget* parent = nullptr);

    // Empty: no placement kept.
    std::string PlacementName;
    QWidget* HostedForm() const { return hosted_; }
    // Takes the form in, with its caption and icon; restores the placement.
    void Host(QWidget* form);
    // The hosted forms call it when they close.
    void SavePlacement();

protected:
    // Keys need no forwarding: the hosted form is the child with the focus.
    void closeEvent(QCloseEvent* e) override;

private:
    QWidget* hosted_ = nullptr;
};

}  // namespace ui
