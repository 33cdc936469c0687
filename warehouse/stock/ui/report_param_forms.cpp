/*
 * Builds four parameter dialogs over their logic or settings and runs two of them against the
 * program's data module. Input goes from a control's signal into the logic; in the period and best
 * wares windows the logic answers through its Changed callback, which redraws the window from the
 * logic's state. These two put the callback in place in the constructor and take it away in the
 * destructor. The workstation window fills its table once, and the remainders window has no logic
 * object: it loads and stores registry settings directly. The functions at the end set up what a
 * dialog needs, run it and hand back the result.
 */
#include "warehouse/stock/ui/report_param_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/system/base_paths.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/registry.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/period_prompter.h"

namespace warehouse::stock {

namespace {

// Strings from the logic are read as UTF-8, the same as the literals in this file, and only up to
// the first zero byte because the text goes through c_str().
QString QtText(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The low byte is red and the third byte blue, the reverse of the usual RRGGBB order: 0xFF8000
// gives red 0, green 128 and blue 255, so the colour is blue and not orange.
QColor QtColour(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QTableWidget* PeriodGrid(QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels(
        {QString::fromUtf8("ID смены"), QString::fromUtf8("Начало"), QString::fromUtf8("Конец")});
    grid->setColumnWidth(0, 50);
    grid->setColumnWidth(1, 130);
    grid->setColumnWidth(2, 130);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    return grid;
}

}  // namespace

// ---- TfrmRelayPeriodPromt ----

TfrmRelayPeriodPromt::TfrmRelayPeriodPromt(TRelayPeriodPromptLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setObjectName("frmRelayPeriodPromt");
    const TPeriodTexts& t = logic_.Texts();
    setWindowTitle(QtText(t.Caption));
    auto* top = new QVBoxLayout(this);
    lblTitle = new QLabel(QtText(t.Title), this);
    lblPeriod = new QLabel(this);
    top->addWidget(lblTitle);
    top->addWidget(lblPeriod);
    auto* lists = new QGridLayout;
    lblStart = new QLabel(QtText(t.StartListLabel), this);
    lblEnd = new QLabel(QtText(t.EndListLabel), this);
    grdStartRelays = PeriodGrid(this);
    grdEndRelays = PeriodGrid(this);
    lists->addWidget(lblStart, 0, 0);
    lists->addWidget(lblEnd, 0, 1);
    lists->addWidget(grdStartRelays, 1, 0);
    lists->addWidget(grdEndRelays, 1, 1);
    top->addLayout(lists, 1);
    // The index ties text and colour together: panel 1 has red text, panel 2 keeps the default
    // palette and panel 3 is white on silver. Moving an entry of this array without the branches
    // below would pair a colour with the wrong text.
    const std::string legendTexts[3] = {t.LegendPartly, t.LegendFully, t.LegendOutside};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        auto* panel = new QLabel(QString::number(i + 1), this);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedSize(20, 18);
        // A QLabel does not paint its Window colour by itself; without this the silver of the
        // third panel would not show and its white digit would be hard to see.
        panel->setAutoFillBackground(true);
        QPalette p = panel->palette();
        if (i == 0) {
            p.setColor(QPalette::WindowText, QtColour(kPeriodRed));
        } else if (i == 2) {
            p.setColor(QPalette::WindowText, QtColour(kPeriodWhite));
            p.setColor(QPalette::Window, QtColour(kPeriodSilver));
        }
        panel->setPalette(p);
        legend[i] = new QLabel(QtText(legendTexts[i]), this);
        row->addWidget(panel);
        row->addWidget(legend[i], 1);
        top->addLayout(row);
    }
    btnOk = new QPushButton(QString::fromUtf8("&Выбрать"), this);
    btnCancel = new QPushButton(QString::fromUtf8("&Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    resize(720, 440);

    connect(btnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // The grid row is passed on as an index into the logic's start rows. This holds because
    // FillGrid puts row r of the list in grid row r and the grids are not sorted; enabling sorting
    // would pick the wrong period.
    connect(grdStartRelays, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { logic_.StartListDoubleClick(static_cast<std::size_t>(row)); });
    connect(grdEndRelays, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { logic_.EndListDoubleClick(static_cast<std::size_t>(row)); });
    logic_.Changed = [this] { Refresh(); };
    Refresh();
}

// The callback captures this window; if it stayed in the logic, the next change after closing
// would call into a destroyed object.
TfrmRelayPeriodPromt::~TfrmRelayPeriodPromt() { logic_.Changed = nullptr; }

void TfrmRelayPeriodPromt::FillGrid(QTableWidget* grid, const std::vector<TPeriodRow>& rows, bool startList)
{
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TPeriodRow& row = rows[static_cast<std::size_t>(r)];
        const TPeriodRowStyle style = logic_.Style(row, startList);
        const QString texts[] = {row.relay_order ? QString::number(*row.relay_order) : QString(),
                                 QtText(logic_.StartText(row)), QtText(logic_.EndText(row))};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Items are new on each fill and setItem deletes the ones they replace, so a row that
            // returns to the Default style carries no colour or bold from before and needs no
            // reset.
            if (style.Kind != TPeriodRowStyle::TKind::Default) {
                item->setForeground(QtColour(style.Text));
                if (style.Background)
                    item->setBackground(QtColour(*style.Background));
                QFont f = item->font();
                f.setBold(style.Bold);
                item->setFont(f);
            }
            grid->setItem(r, c, item);
        }
    }
}

void TfrmRelayPeriodPromt::Refresh()
{
    lblPeriod->setText(QtText(logic_.PeriodLabel()));
    FillGrid(grdStartRelays, logic_.StartRows(), true);
    FillGrid(grdEndRelays, logic_.EndRows(), false);
}

// ---- TBestWaresStatForm ----

TBestWaresStatForm::TBestWaresStatForm(TBestWaresStatLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("BestWaresStatForm");
    setWindowTitle(QString::fromUtf8(kBestWaresCaption));
    auto* top = new QGridLayout(this);
    btnPeriod = new QPushButton(this);
    top->addWidget(new QLabel(QString::fromUtf8("Период"), this), 0, 0);
    top->addWidget(btnPeriod, 0, 1, 1, 3);
    WareOptionComboBox = new QComboBox(this);
    // The position of an entry is the option number passed to SetWareOption. Filling happens
    // before the signals are connected, because adding the first entry makes it current and would
    // otherwise overwrite the stored option.
    for (const std::string& item : logic_.RankingItems())
        WareOptionComboBox->addItem(QtText(item));
    top->addWidget(WareOptionComboBox, 1, 0, 1, 4);
    seCount = new QSpinBox(this);
    seCount->setRange(TBestWaresStatLogic::kMinCount, TBestWaresStatLogic::kMaxCount);
    seCount->setSingleStep(TBestWaresStatLogic::kCountStep);
    lblCount = new QLabel(this);
    top->addWidget(seCount, 2, 0);
    top->addWidget(lblCount, 2, 1);
    lblGroup = new QLabel(this);
    btnSelectGroup = new QPushButton(QString::fromUtf8("Выбрать..."), this);
    btnReset = new QPushButton(QString::fromUtf8("Сброс"), this);
    top->addWidget(lblGroup, 3, 0, 1, 2);
    top->addWidget(btnSelectGroup, 3, 2);
    top->addWidget(btnReset, 3, 3);
    cbIncludeSubGroups = new QCheckBox(QString::fromUtf8("включая подгруппы"), this);
    cbUseOriginalCost = new QCheckBox(QString::fromUtf8("Без скидки"), this);
    top->addWidget(cbIncludeSubGroups, 4, 0, 1, 2);
    top->addWidget(cbUseOriginalCost, 4, 2, 1, 2);
    btnOk = new QPushButton(QString::fromUtf8("ОК"), this);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    top->addWidget(btnOk, 5, 2);
    top->addWidget(btnCancel, 5, 3);

    connect(btnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnSelectGroup, &QPushButton::clicked, this, [this] { logic_.SelectGroup(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { logic_.Reset(); });
    connect(btnPeriod, &QPushButton::clicked, this, [this] { logic_.ChoosePeriod(); });
    // valueChanged is also raised by setValue, so Refresh raises filling_ to keep its own writes
    // from going back to the logic. The three guarded handlers below need the same test for the
    // same reason.
    connect(seCount, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (!filling_)
            logic_.SetCount(v);
    });
    connect(WareOptionComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (!filling_)
            logic_.SetWareOption(i);
    });
    connect(cbIncludeSubGroups, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            logic_.SetIncludeSubgroups(on);
    });
    connect(cbUseOriginalCost, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            logic_.SetUseOriginalCost(on);
    });
    // Changed is in place before Show, so that a change reported by Show already reaches the
    // window; the Refresh after it draws the state even when Show reports nothing.
    logic_.Changed = [this] { Refresh(); };
    logic_.Show();
    Refresh();
}

TBestWaresStatForm::~TBestWaresStatForm() { logic_.Changed = nullptr; }

void TBestWaresStatForm::Refresh()
{
    filling_ = true;
    btnPeriod->setText(QtText(logic_.PeriodButtonText()));
    WareOptionComboBox->setCurrentIndex(logic_.WareOption());
    seCount->setValue(logic_.Count());
    lblCount->setText(QtText(logic_.CountLabel()));
    lblGroup->setText(QtText(logic_.GroupLine()));
    // Hiding the box does not clear it: the check mark is set in either case, and the value stays
    // in the logic for when the box is shown again.
    cbIncludeSubGroups->setVisible(logic_.SubgroupsVisible());
    cbIncludeSubGroups->setChecked(logic_.IncludeSubgroups());
    cbUseOriginalCost->setChecked(logic_.UseOriginalCost());
    filling_ = false;
}

// ---- TSelectWSFrm ----

TSelectWSFrm::TSelectWSFrm(TSelectWSLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("SelectWSFrm");
    setWindowTitle(QString::fromUtf8(kSelectWSCaption));
    auto* top = new QVBoxLayout(this);
    lblPrompt = new QLabel(QString::fromUtf8(kSelectWSPrompt), this);
    top->addWidget(lblPrompt);
    grid = new QTableWidget(this);
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels(
        {QString::fromUtf8("Код"), QString::fromUtf8("Имя компьютера"), QString::fromUtf8("Тип")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    const auto& rows = logic_.Rows();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TWorkstationRow& row = rows[static_cast<std::size_t>(r)];
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(row.Code)));
        grid->setItem(r, 1, new QTableWidgetItem(QtText(row.ComputerName)));
        grid->setItem(r, 2, new QTableWidgetItem(QtText(row.Type)));
    }
    // Selected before currentCellChanged is connected, so showing the logic's current row does not
    // send it back.
    grid->selectRow(static_cast<int>(logic_.Current()));
    top->addWidget(grid, 1);
    btnOk = new QPushButton(QString::fromUtf8("Ок"), this);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    resize(480, 320);
    connect(grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) {
                // Qt reports row -1 when no cell is current; the last real choice is then kept,
                // and the cast below never sees a negative number.
                if (row >= 0)
                    logic_.SetCurrent(static_cast<std::size_t>(row));
            });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { btnOk->click(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// ---- TRemReportForm ----

TRemReportForm::TRemReportForm(os::TRegistry* key, std::function<void(const TRemReportSettings&)> print,
                               QWidget* parent)
    : QDialog(parent), key_(key), print_(std::move(print))
{
    setObjectName("RemReportForm");
    setWindowTitle(QString::fromUtf8(kRemReportCaption));
    auto* top = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        // Radio buttons with one parent exclude each other, so at most one is checked, and the
        // index of the button is the stored SortItemIndex.
        rgSort[i] = new QRadioButton(QtText(RemReportSortItems()[static_cast<std::size_t>(i)]), this);
        top->addWidget(rgSort[i]);
    }
    cbShowZeroRems = new QCheckBox(QString::fromUtf8("Показывать нулевые остатки"), this);
    cbShowGroupQty = new QCheckBox(QString::fromUtf8("Показывать общее количество товаров в группе"), this);
    top->addWidget(cbShowZeroRems);
    top->addWidget(cbShowGroupQty);
    btnPrint = new QPushButton(QString::fromUtf8("Печать"), this);
    btnClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    top->addLayout(buttons);
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintClicked(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    Start();
}

void TRemReportForm::Start()
{
    const TRemReportSettings s = LoadRemReportSettings(key_);
    rgSort[s.SortItemIndex]->setChecked(true);
    cbShowZeroRems->setChecked(s.ShowZeroRems);
    cbShowGroupQty->setChecked(s.ShowGroupQty);
}

TRemReportSettings TRemReportForm::Settings() const
{
    TRemReportSettings s;
    for (int i = 0; i < 3; ++i)
        if (rgSort[i]->isChecked())
            s.SortItemIndex = i;
    s.ShowZeroRems = cbShowZeroRems->isChecked();
    s.ShowGroupQty = cbShowGroupQty->isChecked();
    return s;
}

void TRemReportForm::PrintClicked()
{
    // The settings are taken once, so the values stored and the values printed are the same. With
    // no print callback they are still stored and the window closes as accepted. The close button
    // goes to reject and stores nothing.
    const TRemReportSettings s = Settings();
    StoreRemReportSettings(key_, s);
    if (print_)
        print_(s);
    accept();
}

// ---- the program's entry points ----

os::TRegistry* ReportsRegistry()
{
    // One key serves the whole program. Since the open state is tested on each call, an opening
    // that failed is tried again the next time; until one succeeds callers get null and have to
    // allow for it.
    static os::TRegistry key;
    if (!key.HasOpenKey())
        key.OpenKey(kReportsRegistryKey, true);
    return key.HasOpenKey() ? &key : nullptr;
}

bool GetParamsForBestWaresReport(const std::vector<std::string>& items, TBestWaresAnswer& answer)
{
    // Without the data module or its storage no window appears, and the false looks the same to
    // the caller as a cancel.
    TData* data = TData::Instance();
    if (!data || !data->ShopStorage())
        return false;
    // GroupPath captures db by reference, so db is declared before logic, which is given the
    // ports, and is destroyed after it.
    data::tradedb::TShopStorageStatements db(*data->ShopStorage());
    TBestWaresPorts ports;
    // The braces fill the members by position, so their order has to follow TBestWaresValues:
    // option, count, group, subgroups.
    ports.Load = [data] {
        return TBestWaresValues{data->BestWaresReportWareOption, data->BestWaresReportWareCount,
                                data->BestWaresReportGroupCode, data->BestWaresReportIncludeSubGroups};
    };
    ports.Store = [data](const TBestWaresValues& v) {
        data->BestWaresReportWareOption = v.WareOption;
        data->BestWaresReportWareCount = v.WareCount;
        data->BestWaresReportGroupCode = v.GroupCode;
        data->BestWaresReportIncludeSubGroups = v.IncludeSubGroups;
        data->WriteIniFile();
    };
    ports.GroupPath = [&db](std::int32_t g) { return BestWaresGroupPath(db, g); };
    ports.SelectGroup = [data](std::int32_t start) {
        return SelectGroupCode(data->Dbm(), start, std::string(), QApplication::activeWindow());
    };
    ports.ExecutePeriod = [] { return PeriodPrompter().Execute("", true, false); };
    ports.PeriodText = [] { return PeriodPrompter().PeriodStr(); };
    TBestWaresStatLogic logic(std::move(ports), items);
    bool ok = false;
    {
        // The inner block destroys the form before Hide is called. Its destructor clears
        // logic.Changed, so nothing Hide does can reach a window that is gone. Hide runs after OK
        // and after a cancel alike, and before Answer is read.
        TBestWaresStatForm form(logic, QApplication::activeWindow());
        ok = form.exec() == QDialog::Accepted;
    }
    logic.Hide();
    if (ok)
        answer = logic.Answer();
    return ok;
}

std::int32_t ShowSelectWSForm()
{
    TData* data = TData::Instance();
    std::vector<TWkstRecord> wkst;
    if (data) {
        // The columns are read by position, so the SELECT list and the members of TWkstRecord must
        // keep one order.
        for (const auto& r : data->Dbm().AFSDB().Query("SELECT WSID, ComputerName, TradeObjType FROM wkst").Rows)
            wkst.push_back({r[0], r[1], r[2]});
    }
    TSelectWSLogic logic(core::ThisComputerName(), wkst, ReportsRegistry());
    // The form exists only while this callback runs. Its result tells ShowSelectWS whether OK was
    // pressed, and the chosen row stays in the logic object, which outlives the form.
    return ShowSelectWS(logic, [](TSelectWSLogic& l) {
        TSelectWSFrm form(l, QApplication::activeWindow());
        return form.exec() == QDialog::Accepted;
    });
}

}  // namespace warehouse::stock
