// TpsDBGrid, the data grid of the operator windows: a table view over the
// shared data-set model with a fixed title height, alternating row colours
// that stay with the screen rows, check boxes for Boolean fields (and for
// integer fields named in a list) toggled by Space or a click, posting on
// Enter when asked, mouse-wheel record moves and a column lookup by field
// name. Its rules are in db_grid_logic.
//
// Below the rows it may show one footer row: per column nothing, a static
// text, a text the window sets, or the sum of the column's field over all
// records (recalculated when the rows change, unless the window switched
// sums off for a bulk fill). Titles may carry sort markers (up or down, on
// any number of columns); a title click is the window's to handle. A
// cell-colour hook decides each cell's colours and font while the data set
// stands on the cell's record.
//
// TShellWindow is the sizeable frame that hosts another form and keeps its
// own placement under a name.
#pragma once

#include <QTableView>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/db_grid_logic.h"

namespace db {
class TDataSet;
class TDataSource;
class TField;
}  // namespace db

namespace ui {

class TDataSetModel;
struct TCellParams;

enum class TFooterValueType { fvtNon, fvtStaticText, fvtSum, fvtValue };
enum class TSortMarker { smNone, smUp, smDown };

struct TFooterCell {
    TFooterValueType valueType = TFooterValueType::fvtNon;
    std::string text;           // the static text, or the value a window set
    std::string displayFormat;  // FormatFloat pattern of a sum ("0.##" when empty)
    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter;
    QColor color;               // background; invalid keeps the window's
    bool bold = false;
};

class TpsDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TpsDBGrid(QWidget* parent = nullptr);
    ~TpsDBGrid() override;

    void SetDataSource(db::TDataSource* source);
    TDataSetModel& Model() const { return *model_; }

    // The least title height; multi-level titles (levels separated by "|",
    // see db_grid_logic.h) make it as high as their levels need.
    void SetTitleHeight(int h);
    int TitleHeight() const { return titleHeight_; }
    // The most levels among the column titles.
    int TitleLevels() const;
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

    // The footer row: 0 hides it, 1 shows it.
    void SetFooterRowCount(int rows);
    int FooterRowCount() const { return footerRows_; }
    // The footer of the column showing fieldName (kept by name, so it
    // survives the columns being taken again).
    void SetFooter(const std::string& fieldName, TFooterCell cell);
    // A text for a fvtValue footer (a window's own total).
    void SetFooterValue(const std::string& fieldName, const std::string& text);
    QString FooterText(int column) const;
    const TFooterCell* FooterOf(int column) const;
    // Off while a window fills the data set row by row; on again takes the
    // rows with their sums. Sums follow each taking of the rows (opened,
    // posted, deleted), not the keystrokes of an edited record.
    void SetSumsActive(bool active);
    bool SumsActive() const { return sumsActive_; }
    // Shows the sums of the last taking of the rows, then runs
    // OnSumListRecalcAll (a window's own totals).
    void RecalcFooterSums();
    std::function<void()> OnSumListRecalcAll;

    void SetSortMarker(int column, TSortMarker marker);
    TSortMarker SortMarker(int column) const;
    void ClearSortMarkers();
    std::function<void(int column)> OnTitleClick;

    // The cell-colour hook (see TDataSetModel::SetCellParamsHook).
    void SetOnGetCellParams(std::function<void(db::TDataSet& ds, int column, db::TField* field, TCellParams& params)> hook);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;

private:
    class Delegate;
    class Header;
    class Footer;
    void PlaceFooter();
    void FitTitleHeight();
    void TakeSumFields();
    TDataSetModel* model_;
    TDBGridLogic logic_;
    int titleHeight_ = 19;
    QColor oddRowColor_;
    Footer* footer_ = nullptr;
    int footerRows_ = 0;
    bool sumsActive_ = true;
    std::map<std::string, TFooterCell> footers_;  // by upper-cased field name
    std::map<std::string, double> sums_;
    std::vector<TSortMarker> markers_;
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
