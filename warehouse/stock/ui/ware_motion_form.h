// "Движения товара": TSKWareMotionForm with the frame TframeWareMotion.
// The frame shows TframeWareMotionLogic's tables in its grids (the motion
// grid with multi-level titles, colours and footers, the totals panel, the
// four problem tabs) and forwards double clicks, the pop-up commands and
// "Скрыть продажи"; the window shows the ware's header and the period and
// prints the motion grid through the grid report. Every decision is in
// warehouse/stock/ware_motion_logic.h.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/db/data_source.h"
#include "warehouse/shell/ui/basic_form.h"
#include "warehouse/stock/ware_motion_logic.h"

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace ui {
class TpsDBGrid;
}

namespace warehouse {

class TframeWareMotion : public TabstractFrmBaseFrame {
    Q_OBJECT
public:
    // CreateMotionFrame; the second form (with the analysis period) sets
    // the analysis mode.
    static TframeWareMotion* CreateMotionFrame(QWidget* ownerForm, TMotionSequenceFactory sequenceClass,
                                               QWidget* hostPanel);
    static TframeWareMotion* CreateMotionFrame(QWidget* ownerForm, rtl::TDateTime analysisBegin,
                                               rtl::TDateTime analysisEnd, TMotionSequenceFactory sequenceClass,
                                               QWidget* hostPanel);

    TframeWareMotionLogic& Logic() { return logic_; }
    bool LoadDocs(const TMotionWare& ware, const std::string& wareName, int& rowCount, rtl::TDateTime start,
                  rtl::TDateTime end, std::int32_t tradeObject);

    ui::TpsDBGrid* grdMotions = nullptr;
    ui::TpsDBGrid* grdTotal = nullptr;
    QCheckBox* chkHideSell = nullptr;
    QTabWidget* tabs = nullptr;
    ui::TpsDBGrid* grdInvalidInventory = nullptr;
    ui::TpsDBGrid* grdInvalidRetPrices = nullptr;
    ui::TpsDBGrid* grdInvalidRevaluation = nullptr;
    ui::TpsDBGrid* grdMinusRemainders = nullptr;
    QMenu* pmOpenDoc = nullptr;
    QMenu* pmTroubleGrid = nullptr;

    // The frame fills the host panel and lives as long as it.
    TframeWareMotion(QWidget* ownerForm, QWidget* hostPanel, TMotionSequenceFactory sequenceClass);

private:
    void BuildWidgets();
    ui::TpsDBGrid* TroubleGrid(const char* tab, const char* label, db::TDataSource& source);
    void ShowFooters();
    db::TDataSet& TableOf(ui::TpsDBGrid* grid);
    void PopupOn(ui::TpsDBGrid* grid, QMenu* menu);

    TframeWareMotionLogic logic_;
    db::TDataSource dsMotions_, dsTotal_, dsInvalidInventory_, dsInvalidRetPrices_, dsInvalidRevaluation_,
        dsMinusRemainders_;
    ui::TpsDBGrid* menuGrid_ = nullptr;  // the grid whose pop-up menu runs
};

// The warehouse's frame; it adds nothing.
class TframeSKWareMotion final : public TframeWareMotion {
    Q_OBJECT
public:
    using TframeWareMotion::TframeWareMotion;
};

// What the window reads and opens through; the program fills it from its
// data module, a test from doubles.
struct TWareMotionServices {
    IWareMotionData* data = nullptr;
    TMotionSequenceFactory sequenceClass;
    TMotionDocOpeners openers;
    // A load's failure, once the wait window has closed.
    std::function<void(const std::string& text)> showError;
    TPeriodPrompterLogic* period = nullptr;  // the shared one when null
};

class TSKWareMotionForm : public QDialog {
    Q_OBJECT
public:
    explicit TSKWareMotionForm(TWareMotionServices services, QWidget* parent = nullptr);
    // CreateWareSellPeriodAnalise: the analysis mode's window.
    static std::unique_ptr<TSKWareMotionForm> CreateWareSellPeriodAnalise(TWareMotionServices services,
                                                                          rtl::TDateTime analysisBegin,
                                                                          rtl::TDateTime analysisEnd,
                                                                          QWidget* parent = nullptr);
    ~TSKWareMotionForm() override;

    void SetWareCode(std::int32_t code) { logic_->WareCode = code; }
    TWareMotionFormLogic& Logic() { return *logic_; }
    TframeWareMotion& Frame() { return *frame_; }
    void SetAnalisePeriod(rtl::TDateTime analysisBegin, rtl::TDateTime analysisEnd);
    void OpenDoc(int kind, std::int32_t code);
    // "&Печать": the motion grid's report; false when nothing was printed.
    bool PrintMotion();
    // The report the print shows (tests).
    std::string ReportTitle() const;

    QLineEdit* editWareName = nullptr;
    QLineEdit* editWareMeasure = nullptr;
    QLineEdit* editWareCode = nullptr;
    QLabel* lblWareInfo = nullptr;
    QLabel* lblPeriod = nullptr;
    QGroupBox* gbAnalisePeriod = nullptr;
    QDateTimeEdit* dtBeginAnaliseData = nullptr;
    QDateTimeEdit* dtEndAnaliseData = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnClose = nullptr;
    QWidget* pnlMotion = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TSKWareMotionForm(TWareMotionServices services, bool analysis, rtl::TDateTime analysisBegin,
                      rtl::TDateTime analysisEnd, QWidget* parent);
    void BuildWidgets();
    void ShowHeader();

    TWareMotionServices services_;
    TframeWareMotion* frame_ = nullptr;
    std::unique_ptr<TWareMotionFormLogic> logic_;
};

// ShowWareMotion: the period dialog, then the window modally.
void RunWareMotion(TWareMotionServices services, std::int32_t wareCode, QWidget* parent = nullptr);
// ShowWareMotionWithoutPeriodSelect: the analysis mode's window.
void RunWareMotionAnalysis(TWareMotionServices services, std::int32_t wareCode,
                                       rtl::TDateTime analysisBegin, rtl::TDateTime analysisEnd,
                                       QWidget* parent = nullptr);

// The wait window's runner of the motion: the sequence's notices reach the
// window through its handle, and it handles its events between documents.
TMotionWaitRunner QtMotionWaitRunner(std::function<QWidget*()> owner);

}  // namespace warehouse
