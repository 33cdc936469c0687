/*
 * Shows the journal of warehouse documents in a sortable, filtered grid and lets the operator
 * view, edit, delete, reverse and print them. The inputs are kinds_, the period and the current
 * rows of the provider and trade object tables; LoadDocs hands them to docs_, sorts it and refills
 * the grid. Grid cells carry an index into docs_, so a load or a sort of docs_ must be followed by
 * FillDocsTable, and a TJDoc pointer must not be used after a reload. A modal dialog wraps the
 * frame, and two functions at the end open it with a preset filter.
 */
#include "warehouse/documents/ui/doc_journal_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/mem_table.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/db/data_source.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/db_view_combo.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ui/confirm_and_hint_form.h"

namespace warehouse {

namespace {

// fromStdString decodes UTF-8, so the Cyrillic literals here have to reach the program as UTF-8
// bytes.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The grid's columns: field, title.
struct TJournalColumn {
    // Doubles as the sort key: SortByColumn stores it in JournalSort().key and passes it to
    // docs_.Sort.
    const char* field;
    const char* title;
};
// The order is a contract. FillDocsTable builds its cells in the same order, ApplyFilterUi hides
// columns 8, 9 and 10 by number, and MinimizeColumns narrows 1, 3 and 5, so a column inserted in
// the middle means changing those three places as well.
const std::vector<TJournalColumn>& JournalColumns()
{
    static const std::vector<TJournalColumn> columns = {
        {"wasAt", "Дата/время"},
        {"kind", "Тип документа"},
        {"textualNumber", "№ Документа"},
        {"partner", "Отправитель / Получатель"},
        {"retailSum", "Сумма по рознице"},
        {"selfSum", "Сумма по себестоимости"},
        {"NDSSum", "Сумма НДС"},
        {"TotalIncSum", "Всего (по прих. ценам)"},
        {"SupplierName", "Поставщик товара"},
        {"reason", "Обоснование"},
        {"Notes", "Примечание"},
    };
    return columns;
}

// Enter or Return without shift keys, handed to the grid's view.
class TJournalEnterFilter final : public QObject {
public:
    // The parent owns the filter, so it lives as long as the frame whose this pointer the callback
    // captures.
    TJournalEnterFilter(std::function<void()> onEnter, QObject* parent) : QObject(parent), onEnter_(std::move(onEnter)) {}
    // Returning true consumes the key, so the grid does not handle Enter a second time. Other
    // events go on to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Enter on the numeric pad arrives with KeypadModifier set. The mask drops that bit,
            // so both Enter keys pass, while Ctrl+Enter or Shift+Enter still fails the test.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                onEnter_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onEnter_;
};

QColor JournalQColor(TColor c) { return QColor(R(c), G(c), B(c)); }

// The comma in the mask asks for grouped thousands, and two decimals are shown even for whole
// sums.
std::string JournalMoneyText(double v) { return rtl::FormatFloat(",0.00", v); }

// Runs an action: the silent abort ends it quietly.
template <class F>
void JournalAction(F&& f)
{
    // Just EAbort is swallowed; other exceptions pass through to the caller. Since the abort ends
    // f at the throw, steps after it in the same action, such as a reload, do not run.
    try {
        f();
    } catch (const rtl::EAbort&) {
    }
}

// Reads one text value by key in a short transaction of its own. An absent database, no matching
// row and a NULL field give the same empty string, so the caller cannot tell them apart.
std::string ReadWareOpText(data::TibcDatabase* db, const std::string& sql, const rtl::Variant& key)
{
    if (db == nullptr) return {};
    data::TibcTransaction tr;
    tr.SetDatabase(db);
    tr.SetReadOnly(true);
    tr.Start();
    std::string text;
    try {
        data::TibcStatement st;
        st.SetDatabase(db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open({key});
        if (st.FetchNext() && !st.FieldIsNull(0)) text = rtl::VarToStr(st.GetFieldValue(0));
        st.Close();
    } catch (...) {
        // The transaction is ended before the exception goes on, so a failed read does not leave
        // it open.
        tr.Rollback();
        throw;
    }
    // Nothing was written, so a rollback is enough to end the read.
    tr.Rollback();
    return text;
}

}  // namespace

// Works in three stages: the widgets, then the menus and signal handlers, then the tables and the
// filter boxes. The handlers must be connected before the minView ticks near the end, because
// those ticks act through them. There is no load step here; whoever opens the window calls
// ReloadDocs once the filter is set.
TDocJournalFrame::TDocJournalFrame(TJournalWindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context))
{
    RegisterJournalReportLayouts();
    auto* root = new QVBoxLayout(this);

    // The header: kind filters, providers, trade objects, the search.
    auto* header = new QHBoxLayout;
    auto* compound = new QGroupBox(Q("Составной фильтр по типам документов"), this);
    CompoundGroup = compound;
    auto* compoundLayout = new QVBoxLayout(compound);
    FilterBox1 = new QListWidget(compound);
    compoundLayout->addWidget(FilterBox1);
    header->addWidget(compound);
    auto* side = new QVBoxLayout;
    auto* kindGroup = new QGroupBox(Q("Тип документа"), this);
    auto* kindLayout = new QVBoxLayout(kindGroup);
    FilterComboBox = new QComboBox(kindGroup);
    kindLayout->addWidget(FilterComboBox);
    side->addWidget(kindGroup);
    auto* providerGroup = new QGroupBox(Q("Поставщик"), this);
    ProviderGroup = providerGroup;
    auto* providerLayout = new QVBoxLayout(providerGroup);
    ProviderCombo = new ::ui::TDBViewCombo(providerGroup);
    providerLayout->addWidget(ProviderCombo);
    side->addWidget(providerGroup);
    TradeObjectsGroup = new QGroupBox(Q("Торговые объекты"), this);
    auto* objectsLayout = new QVBoxLayout(TradeObjectsGroup);
    TradeObjectsCombo = new ::ui::TDBViewCombo(TradeObjectsGroup);
    objectsLayout->addWidget(TradeObjectsCombo);
    side->addWidget(TradeObjectsGroup);
    chkAggregate = new QCheckBox(Q("Объединять продажи в закрытых сменах"), this);
    // Set before its toggled signal is connected, so this initial tick does not start a load.
    chkAggregate->setChecked(true);
    side->addWidget(chkAggregate);
    PeriodLabel = new QLabel(Q("<период>"), this);
    QFont bold = PeriodLabel->font();
    bold.setBold(true);
    PeriodLabel->setFont(bold);
    side->addWidget(PeriodLabel);
    header->addLayout(side);
    SearchGroup = new QGroupBox(Q("Поиск по первичному документу "), this);
    auto* searchLayout = new QVBoxLayout(SearchGroup);
    searchLayout->addWidget(new QLabel(Q("Номер документа"), SearchGroup));
    edtDocNum = new QLineEdit(SearchGroup);
    searchLayout->addWidget(edtDocNum);
    searchLayout->addWidget(new QLabel(Q("Поставщик"), SearchGroup));
    dbvProvider = new ::ui::TDBViewCombo(SearchGroup);
    searchLayout->addWidget(dbvProvider);
    auto* findRow = new QHBoxLayout;
    auto* findButton = new QPushButton(Q("Найти"), SearchGroup);
    auto* findPrint = new QPushButton(Q("Печать"), SearchGroup);
    findRow->addWidget(findButton);
    findRow->addWidget(findPrint);
    searchLayout->addLayout(findRow);
    searchLayout->addWidget(new QLabel(Q("Найденные док-ты"), SearchGroup));
    dbcbFindDocs = new ::ui::TDBViewCombo(SearchGroup);
    searchLayout->addWidget(dbcbFindDocs);
    header->addWidget(SearchGroup);
    root->addLayout(header);

    // The toolbar.
    auto* toolbar = new QHBoxLayout;
    auto* btnPeriod = new QPushButton(Q("Выбрать период"), this);
    auto* btnRefresh = new QPushButton(Q("Обновить"), this);
    auto* btnPrint = new QToolButton(this);
    btnPrint->setText(Q("Печать"));
    // The button has two parts: a click on its face prints the journal through PrintDocs, and the
    // arrow opens the list of reports. The view button below uses InstantPopup because it has no
    // action apart from its menu.
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    printMenu = new QMenu(btnPrint);
    btnPrint->setMenu(printMenu);
    btnView = new QPushButton(Q("Смотреть"), this);
    btnView->setToolTip(Q("Смотреть документ"));
    btnEdit = new QPushButton(Q("Редактировать"), this);
    btnEdit->setToolTip(Q("Редактировать документа"));
    btnDelete = new QPushButton(Q("Удалить"), this);
    btnDelete->setToolTip(Q("Удалить документ"));
    auto* btnViewMenu = new QToolButton(this);
    btnViewMenu->setText(Q("Вид документа"));
    btnViewMenu->setPopupMode(QToolButton::InstantPopup);
    viewMenu = new QMenu(btnViewMenu);
    btnViewMenu->setMenu(viewMenu);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnPeriod, btnRefresh, btnPrint, btnView, btnEdit, btnDelete, btnViewMenu})
        toolbar->addWidget(w);
    toolbar->addStretch();
    root->addLayout(toolbar);

    docsGrid = new QTableWidget(this);
    docsGrid->setColumnCount(static_cast<int>(JournalColumns().size()));
    QStringList titles;
    for (const auto& c : JournalColumns()) titles << Q(c.title);
    docsGrid->setHorizontalHeaderLabels(titles);
    // Wide enough for each caption; the operator's own widths (Ctrl with
    // the arrows) stay through refreshes.
    docsGrid->resizeColumnsToContents();
    docsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    docsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // View, edit, delete and reverse work on one document, the one in the current row.
    docsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Makes the grid emit customContextMenuRequested, which the handler below answers with
    // gridMenu.
    docsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    root->addWidget(docsGrid, 1);
    auto* footer = new QHBoxLayout;
    footer->addWidget(new QLabel(Q("Всего"), this));
    retailFooter = new QLabel(this);
    selfFooter = new QLabel(this);
    footer->addWidget(retailFooter);
    footer->addWidget(selfFooter);
    footer->addStretch();
    root->addLayout(footer);

    // The menus.
    printMenu->addAction(Q("Товарный отчёт по розничным ценам "), this,
                         [this] { JournalAction([this] { PrintWareReport(true, false); }); });
    // Four entries share PrintWareReport: the first flag picks retail or accounting prices, the
    // second the ТОРГ 29 style.
    printMenu->addAction(Q("Товарный отчет по учетным ценам"), this,
                         [this] { JournalAction([this] { PrintWareReport(false, false); }); });
    printMenu->addAction(Q("Товарный отчет (ТОРГ 29) по розничным ценам"), this,
                         [this] { JournalAction([this] { PrintWareReport(true, true); }); });
    printMenu->addAction(Q("Товарный отчет (ТОРГ 29) по учетным ценам"), this,
                         [this] { JournalAction([this] { PrintWareReport(false, true); }); });
    printMenu->addAction(Q("Продажи за период"), this, [this] { JournalAction([this] { PrintSells(); }); });
    // EnableOrDisableActions finds this entry by its caption, so a new text has to be changed
    // there too.
    printMenu->addAction(Q("Реестр приходов"), this, [this] { JournalAction([this] { PrintProviderIncomes(); }); });
    printMenu->addAction(Q("Приходы по новым ценам"), this, [this] { JournalAction([this] { PrintExtIncome(); }); });
    QAction* hideCompound = viewMenu->addAction(Q("Скрыть составной фильтр"));
    QAction* hideProvider = viewMenu->addAction(Q("Скрыть фильтр по поставщикам"));
    QAction* minimize = viewMenu->addAction(Q("Минимизировать ширину колонок"));
    // toggled fires for checkable actions, and the three handlers below depend on it.
    for (QAction* a : {hideCompound, hideProvider, minimize}) a->setCheckable(true);
    connect(hideCompound, &QAction::toggled, this, [this](bool on) { HideCompoundFilter(on); });
    connect(hideProvider, &QAction::toggled, this, [this](bool on) { HideProviderFilter(on); });
    connect(minimize, &QAction::toggled, this, [this](bool on) { MinimizeColumns(on); });
    gridMenu = new QMenu(this);
    gridMenu->addAction(Q("Выбрать период"), this, [this] { JournalAction([this] { SelectPeriod(); }); });
    gridMenu->addAction(Q("Обновить"), this, [this] { JournalAction([this] { ReloadDocs(); }); });
    gridMenu->addAction(Q("Смотреть"), this, [this] { JournalAction([this] { ViewDoc(); }); });
    gridMenu->addAction(Q("Редактировать"), this, [this] { JournalAction([this] { EditDoc(); }); });
    gridMenu->addAction(Q("Удалить"), this, [this] { JournalAction([this] { DeleteDoc(); }); });
    QAction* reverse = gridMenu->addAction(Q("Сторнировать документ"), this,
                                           [this] { JournalAction([this] { ReverseDoc(1); }); });
    QAction* unReverse = gridMenu->addAction(Q("Отменить сторнирование"), this,
                                             [this] { JournalAction([this] { ReverseDoc(2); }); });
    // The two reversal entries are settled when the menu opens and not on each row change, because
    // CurrentReversal may query the database. The point comes in viewport coordinates, hence the
    // mapping through the viewport.
    connect(docsGrid, &QWidget::customContextMenuRequested, this, [this, reverse, unReverse](const QPoint& at) {
        const TReversalMenu m = CurrentReversal();
        reverse->setEnabled(m.reverse);
        unReverse->setEnabled(m.unReverse);
        gridMenu->popup(docsGrid->viewport()->mapToGlobal(at));
    });

    connect(btnPeriod, &QPushButton::clicked, this, [this] { JournalAction([this] { SelectPeriod(); }); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { JournalAction([this] { ReloadDocs(); }); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { JournalAction([this] { PrintDocs(); }); });
    connect(btnView, &QPushButton::clicked, this, [this] { JournalAction([this] { ViewDoc(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { JournalAction([this] { EditDoc(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { JournalAction([this] { DeleteDoc(); }); });
    connect(docsGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { JournalAction([this] { ViewDoc(); }); });
    // Enter in the grid without shift keys views the row, as a double click does.
    docsGrid->installEventFilter(new TJournalEnterFilter([this] { JournalAction([this] { ViewDoc(); }); }, this));
    connect(docsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
    connect(docsGrid, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { EnableOrDisableActions(); });
    connect(findButton, &QPushButton::clicked, this, [this] { JournalAction([this] { SearchByPrimaryDoc(false); }); });
    connect(edtDocNum, &QLineEdit::returnPressed, this, [this] { JournalAction([this] { SearchByPrimaryDoc(false); }); });
    connect(findPrint, &QPushButton::clicked, this, [this] { JournalAction([this] { PrintFindDocs(); }); });
    // A number chosen makes its receipt's row current.
    dbcbFindDocs->OnChange = [this] {
        const int index = dbcbFindDocs->SyncedIndex();
        // The index in the choice is also the index in found_, as SearchByPrimaryDoc fills both in
        // step. A null row marks a receipt that was not among the loaded documents, and then the
        // cursor stays where it is.
        if (index >= 0 && index < static_cast<int>(found_.size()) && found_[static_cast<std::size_t>(index)].row) {
            for (int r = 0; r < docsGrid->rowCount(); ++r) {
                if (docs_.Get(docsGrid->item(r, 0)->data(Qt::UserRole).toInt()) == found_[static_cast<std::size_t>(index)].row)
                    SetCurrentRow(r);
            }
        }
    };
    // itemChanged also fires when code sets a tick. filling_ is true during such changes, so just
    // the operator's own ticks reach FilterChanged.
    connect(FilterBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
        if (!filling_) FilterChanged();
    });
    // activated comes from the operator's choice and not from setCurrentIndex, so ApplyFilterUi
    // can move this box without a guard.
    connect(FilterComboBox, &QComboBox::activated, this, [this](int i) { FilterComboChanged(i); });
    // A choice moves its table's current row, then the journal reads again.
    ProviderCombo->OnChange = [this] { JournalAction([this] { ReloadDocs(); }); };
    TradeObjectsCombo->OnChange = [this] { JournalAction([this] { ReloadDocs(); }); };
    // The tick concerns sales of closed relays, so the journal is read again when that kind is in
    // the filter or when the filter is empty, which counts here as no restriction. With another
    // filter the new state is simply picked up by the next LoadDocs.
    connect(chkAggregate, &QCheckBox::toggled, this, [this](bool) {
        if (kinds_.none() || kinds_.test(jdClosedRelaySells)) JournalAction([this] { ReloadDocs(); });
    });

    // Creation: the period, the providers, the excluded kinds.
    if (context_.SharedPeriod) {
        const auto period = context_.SharedPeriod();
        start_ = period.first;
        end_ = period.second;
    }
    docs_.SetReadQuery(context_.trade);
    docs_.SetNamesSource(context_.Providers);
    docs_.LoadNames();
    providers_ = context_.Providers ? context_.Providers() : decltype(providers_){};
    // Must be known before FillFilterBoxes, which builds the list of kinds from it.
    excluded_ = ExcludedJournalKinds(context_.mainStore, context_.oneTradeObject);
    TradeObjectsGroup->setVisible(!context_.oneTradeObject);
    if (!context_.oneTradeObject)
        tradeObjects_ = context_.TradeObjects ? context_.TradeObjects() : decltype(tradeObjects_){};
    // Builds a two-column memory table for a choice. With "<все>" and one provider {7, "A"} the
    // rows are (-1, "<все>") and (7, "A"). First() then leaves the cursor on -1, the code that
    // stands for no filter, so the journal starts unrestricted.
    const auto table = [](const char* code, const char* name, const char* all,
                          const std::vector<std::pair<std::int32_t, std::string>>& rows) {
        // "all" empty: no row for every provider or object.
        auto t = std::make_unique<data::TMemTable>();
        t->FieldDefs().Add(code, db::TFieldType::ftInteger);
        t->FieldDefs().Add(name, db::TFieldType::ftString, 255);
        t->Open();
        const auto add = [&](std::int32_t c, const std::string& n) {
            t->Append();
            t->FieldByName(code).SetAsInteger(c);
            t->FieldByName(name).SetAsString(n);
            t->Post();
        };
        if (*all) add(-1, all);
        for (const auto& [c, n] : rows) add(c, n);
        t->First();
        return t;
    };
    mtProviders_ = table("code", "name", "<все>", providers_);
    mtTradeObjects_ = table("Code", "Name", "Все", tradeObjects_);
    providersSource_ = std::make_unique<db::TDataSource>(mtProviders_.get());
    tradeObjectsSource_ = std::make_unique<db::TDataSource>(mtTradeObjects_.get());
    ProviderCombo->SetDataField("name");
    ProviderCombo->SetDataSource(providersSource_.get());
    TradeObjectsCombo->SetDataField("Name");
    TradeObjectsCombo->SetDataSource(tradeObjectsSource_.get());
    // A separate table from mtProviders_, so choosing a provider for the search does not move the
    // row that filters the journal. It has no row for all providers, so the search starts on the
    // first one in the list.
    mtProvidersForFind_ = table("Code", "Name", "", providers_);
    findProvidersSource_ = std::make_unique<db::TDataSource>(mtProvidersForFind_.get());
    dbvProvider->SetDataField("Name");
    dbvProvider->SetDataSource(findProvidersSource_.get());
    // Starts without rows; SearchByPrimaryDoc empties and fills it on each search that has a
    // number.
    mtHatToFindRep_ = table("Code", "DocNo", "", {});
    foundSource_ = std::make_unique<db::TDataSource>(mtHatToFindRep_.get());
    dbcbFindDocs->SetDataField("DocNo");
    dbcbFindDocs->SetDataSource(foundSource_.get());
    // The ticks are set through the actions, so the toggled handlers do the hiding and narrowing
    // and the menu shows the matching state.
    if (context_.minView) {
        hideCompound->setChecked(true);
        hideProvider->setChecked(true);
        minimize->setChecked(true);
    }
    // Comes last among the filter steps because it needs excluded_, and ends by bringing ticks,
    // box and columns in line with kinds_.
    FillFilterBoxes();
    ShowPeriodLabel();
}

// Members are destroyed before the QWidget base deletes its child widgets, so without this loop
// the choices would outlive the sources they point to. A further TDBViewCombo bound to a member
// source belongs in this list.
TDocJournalFrame::~TDocJournalFrame()
{
    // The choices go with the window's children, after their tables.
    for (::ui::TDBViewCombo* combo : {ProviderCombo, TradeObjectsCombo, dbvProvider, dbcbFindDocs})
        combo->SetDataSource(nullptr);
}

// The filter is the table's current row, not a separate variable: moving the cursor by choice,
// Locate or First changes what the next LoadDocs reads. -1 means no provider filter, both from the
// "<все>" row and when the table is absent or empty.
std::int32_t TDocJournalFrame::ProviderCode() const
{
    if (!mtProviders_ || mtProviders_->IsEmpty()) return -1;
    return mtProviders_->FieldByName("code").AsInteger();
}

// Follows the same rule as ProviderCode, except that a setup with one trade object gives -1
// without looking at the table.
std::int32_t TDocJournalFrame::TradeObjectCode() const
{
    if (context_.oneTradeObject || !mtTradeObjects_ || mtTradeObjects_->IsEmpty()) return -1;
    return mtTradeObjects_->FieldByName("Code").AsInteger();
}

// Hiding affects the view alone. kinds_ stays in force while the group is out of sight, and so
// does the provider choice in HideProviderFilter, because ProviderCode reads the table and not the
// widget.
void TDocJournalFrame::HideCompoundFilter(bool hide) { CompoundGroup->setVisible(!hide); }

void TDocJournalFrame::HideProviderFilter(bool hide)
{
    ProviderGroup->setVisible(!hide);
    ProviderCombo->setVisible(!hide);
}

void TDocJournalFrame::MinimizeColumns(bool minimize)
{
    // The widths are shifted relative to their present value, so a repeated call with the same
    // state would narrow the columns again. The guard makes each change of state count once.
    if (minimize == minimized_) return;
    minimized_ = minimize;
    // The kind, partner and cost columns narrowed by 90, 30 and 50 pixels.
    const int sign = minimize ? -1 : 1;
    // The shift is added back when the tick is removed, which keeps widths the operator set: a
    // kind column of 200 goes to 110 and back to 200. The floor of 10 keeps a narrow column from
    // vanishing or going negative.
    for (const auto& [column, by] : {std::pair{1, 90}, std::pair{3, 30}, std::pair{5, 50}})
        docsGrid->setColumnWidth(column, std::max(10, docsGrid->columnWidth(column) + sign * by));
}

// items_ is the common key of both widgets: entry i in the tick list and entry i in the box stand
// for items_[i], and later lookups go by that position. The widgets must therefore be refilled
// whenever items_ changes.
void TDocJournalFrame::FillFilterBoxes()
{
    // Building the list sets flags and ticks, which emits itemChanged; without the flag a
    // half-filled list would be read as the operator's choice.
    filling_ = true;
    items_ = FillFilterBox(excluded_);
    FilterBox1->clear();
    FilterComboBox->clear();
    for (const auto& item : items_) {
        auto* li = new QListWidgetItem(Q(item.caption), FilterBox1);
        li->setFlags(li->flags() | Qt::ItemIsUserCheckable);
        li->setCheckState(Qt::Unchecked);
        FilterComboBox->addItem(Q(item.caption));
    }
    FilterComboBox->setMaxVisibleItems(static_cast<int>(items_.size()));
    filling_ = false;
    ApplyFilterUi();
}

// Brings the widgets and columns in line with kinds_ and reads no documents. Code that assigns
// kinds_ calls this afterwards, and reloads separately if the rows must follow.
void TDocJournalFrame::ApplyFilterUi()
{
    const TFilterUi ui = AdjustFiltersUI(kinds_, items_);
    filling_ = true;
    // Bounded by both the list and the computed ticks, so a difference in length cannot index past
    // either.
    for (int i = 0; i < FilterBox1->count() && i < static_cast<int>(ui.ticked.size()); ++i)
        FilterBox1->item(i)->setCheckState(ui.ticked[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    FilterComboBox->setCurrentIndex(ui.comboIndex);
    filling_ = false;
    SearchGroup->setVisible(ui.primarySearchVisible);
    // The numbers are positions in JournalColumns(): 9 is the reason, 8 the supplier and 10 the
    // notes. Supplier and notes share one flag because both are filled for requests alone.
    docsGrid->setColumnHidden(9, !ui.reasonVisible);
    docsGrid->setColumnHidden(8, !ui.supplierVisible);
    docsGrid->setColumnHidden(10, !ui.supplierVisible);
}

// Turns the ticks into a new set with the help of the old one, then redraws the ticks from the
// result, since the set may not match what was just clicked. The journal is read again only if the
// set really changed, which spares a query when the outcome is the same.
void TDocJournalFrame::FilterChanged()
{
    std::vector<bool> ticked;
    for (int i = 0; i < FilterBox1->count(); ++i) ticked.push_back(FilterBox1->item(i)->checkState() == Qt::Checked);
    const TJDocKindSet set = GatherCheckedItems(kinds_, items_, ticked);
    const bool changed = set != kinds_;
    kinds_ = set;
    ApplyFilterUi();
    if (changed) JournalAction([this] { ReloadDocs(); });
}

// The box replaces the whole set and does not look at the ticks; ApplyFilterUi then moves the
// ticks to match. Choosing the entry already in force costs no query.
void TDocJournalFrame::FilterComboChanged(int index)
{
    const TJDocKindSet set = ComboFilterSet(items_, index);
    const bool changed = set != kinds_;
    kinds_ = set;
    ApplyFilterUi();
    if (changed) JournalAction([this] { ReloadDocs(); });
}

// Does not load. The opening functions rely on this to set the filter first and read the journal
// once afterwards.
void TDocJournalFrame::SetDocTypeFilter(const TJDocKindSet& set)
{
    kinds_ = set;
    ApplyFilterUi();
}

void TDocJournalFrame::ShowPeriodLabel() { PeriodLabel->setText(Q(JournalPeriodText(start_, end_))); }

// Changes the period and its label without loading, so the grid shows the old period until the
// next ReloadDocs. The label holds dates alone, while SelectPeriod writes the times as well.
void TDocJournalFrame::SetDatePeriod(rtl::TDateTime start, rtl::TDateTime end)
{
    start_ = start;
    end_ = end;
    PeriodLabel->setText(Q(rtl::FormatDateTime("dd.mm.yyyy", start) + "-" + rtl::FormatDateTime("dd.mm.yyyy", end)));
}

void TDocJournalFrame::SelectProvider(std::int32_t code)
{
    // The table's row moves; the choice follows it.
    mtProviders_->Locate("code", rtl::Variant(code), {});
    ReloadDocs();
}

// The single path that reads the journal for the screen. It copies the filters from the widgets
// and tables into docs_, reads, sorts and refills the grid, in that order. It leaves the cursor on
// the last row; callers that care about the position restore it themselves.
void TDocJournalFrame::LoadDocs()
{
    // Qt keeps override cursors on a stack, so each set needs one restore on the normal path and
    // on the exception path. This also lets PrintWareReport call LoadDocs while its own wait
    // cursor is on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        docs_.tradeObjectFilter = TradeObjectCode();
        docs_.providerFilter = ProviderCode();
        docs_.aggregate = chkAggregate->isChecked();
        docs_.LoadDocs(false, kinds_, start_, end_, false);
        // The load does not keep the operator's order, so it is applied again from the sort key
        // held in JournalSort().
        docs_.Sort(JournalSort().key);
        FillDocsTable();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Reads the journal again and returns to the same document. That document is remembered by code
// and kind, as values, because docs_ is refilled in between and the old pointer cannot be relied
// on.
void TDocJournalFrame::ReloadDocs()
{
    std::optional<std::pair<std::int32_t, int>> remembered;
    if (const TJDoc* d = CurrentDoc()) remembered = std::make_pair(d->code, static_cast<int>(d->GetKind()));
    LoadDocs();
    // Three outcomes: a document found again gets the cursor; one that is gone sends it to row 0;
    // with no document before, or a code of zero or less, it stays on the last row where
    // FillDocsTable put it.
    if (remembered && remembered->first > 0) {
        int at = 0;
        for (int r = 0; r < docsGrid->rowCount(); ++r) {
            const TJDoc* d = docs_.Get(docsGrid->item(r, 0)->data(Qt::UserRole).toInt());
            if (d->code == remembered->first && d->GetKind() == remembered->second) at = r;
        }
        SetCurrentRow(at);
    }
    // Called directly because currentCellChanged is silent when the cell number stays the same,
    // although the document under it may be another one.
    EnableOrDisableActions();
}

// Rebuilds the grid from docs_ in its present order. It must run after each load or sort, since
// the indexes stored in the cells refer to that order.
void TDocJournalFrame::FillDocsTable()
{
    docsGrid->setUpdatesEnabled(false);
    docsGrid->setRowCount(docs_.Count());
    for (int i = 0; i < docs_.Count(); ++i) {
        const TJDoc& d = *docs_.Get(i);
        const int kind = d.GetKind();
        // One text per entry of JournalColumns(), in the same order. The casts to the income and
        // request types are valid because the kind is tested first, and sums or texts that do not
        // apply to a kind stay blank instead of showing zero.
        std::vector<std::string> cells = {
            rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", d.wasAt),
            JDocKindName(kind),
            d.textualNumber,
            d.partner,
            d.HasRetailSum() ? JournalMoneyText(d.retailSum) : "",
            d.HasSelfSum() ? JournalMoneyText(d.selfSum) : "",
            d.HasNDSSum() ? JournalMoneyText(d.NDSSum) : "",
            kind == jdExternalIncome ? rtl::FormatFloat("0.00", static_cast<const TExternalIncomeJDoc&>(d).incSum) : "",
            kind == jdRequest ? static_cast<const TRequestJDoc&>(d).SupplierName : "",
            (kind == jdReception || kind == jdWriteOff) ? d.reason : "",
            kind == jdRequest ? static_cast<const TRequestJDoc&>(d).Notes : "",
        };
        // The look takes the row number counted from one, so the first document passes 1, not 0.
        const TRowLook look = JournalRowLook(d, i + 1);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(Q(cells[c]));
            // The link from a grid row back to its document. The other methods read it from column
            // 0.
            item->setData(Qt::UserRole, i);
            item->setBackground(JournalQColor(look.background));
            if (look.greyText) item->setForeground(QColor(128, 128, 128));
            if (look.strikeOut) {
                QFont f = item->font();
                f.setStrikeOut(true);
                item->setFont(f);
            }
            // The table takes ownership of the item and deletes the one it replaces, so nothing
            // has to be freed here.
            docsGrid->setItem(i, static_cast<int>(c), item);
        }
    }
    // The cursor goes to the last row by default. An empty journal is skipped, as there is no cell
    // to select.
    if (docs_.Count() > 0) docsGrid->setCurrentCell(docs_.Count() - 1, 0);
    docsGrid->setUpdatesEnabled(true);
    // Has to come after the loop, because the footers collect their documents through the new
    // cells.
    RecalcFooters();
}

// Returns the documents as they stand on the screen, which is what the footers and the journal
// reports use. It expects a filled grid, as it reads the item in column 0 of each row without a
// null test. The pointers belong to docs_ and serve just until the next load.
std::vector<const TJDoc*> TDocJournalFrame::RowsInOrder() const
{
    std::vector<const TJDoc*> rows;
    for (int r = 0; r < docsGrid->rowCount(); ++r) rows.push_back(docs_.Get(docsGrid->item(r, 0)->data(Qt::UserRole).toInt()));
    return rows;
}

// The sums come from the rows shown, so they follow the filters. An empty grid hides both totals
// instead of showing zeros.
void TDocJournalFrame::RecalcFooters()
{
    const TFooterSums sums = JournalFooterSums(RowsInOrder());
    const bool any = docsGrid->rowCount() > 0;
    retailFooter->setVisible(any);
    selfFooter->setVisible(any);
    retailFooter->setText(Q(JournalMoneyText(sums.retail)));
    selfFooter->setText(Q(JournalMoneyText(sums.self)));
}

// Returns null when no row is current. The test for a missing item matters during a refill:
// setRowCount adds rows without items, and a cell change signalled at that moment must not read
// them. The pointer belongs to docs_, so fetch it anew after a reload.
TJDoc* TDocJournalFrame::CurrentDoc() const
{
    const int row = docsGrid->currentRow();
    if (row < 0 || row >= docsGrid->rowCount() || docsGrid->item(row, 0) == nullptr) return nullptr;
    return docs_.Get(docsGrid->item(row, 0)->data(Qt::UserRole).toInt());
}

// A number out of range is ignored, so callers may pass rowCount() - 1, which is -1 for an empty
// grid, without a check of their own.
void TDocJournalFrame::SetCurrentRow(int row)
{
    if (row >= 0 && row < docsGrid->rowCount()) docsGrid->setCurrentCell(row, 0);
}

// Works from the current document, which may be null, together with the kind filter. The button
// states it sets are more than looks: EditDoc and DeleteDoc refuse to run while their button is
// disabled.
void TDocJournalFrame::EnableOrDisableActions()
{
    const TActionsState a = JournalActions(CurrentDoc(), kinds_, context_.checks);
    btnView->setEnabled(a.view);
    btnEdit->setEnabled(a.edit);
    btnDelete->setEnabled(a.remove);
    for (QAction* act : printMenu->actions()) {
        // Matched by caption, which must stay identical to the text given to addAction in the
        // constructor.
        if (act->text() == Q("Реестр приходов")) act->setEnabled(a.providerIncomes);
    }
}

// Without a current document both entries stay at the defaults of TReversalMenu. The source
// document is looked up for receptions, write-offs and revaluations; other kinds skip the query
// and pass an empty text.
TReversalMenu TDocJournalFrame::CurrentReversal()
{
    TJDoc* d = CurrentDoc();
    if (d == nullptr) return {};
    std::string source;
    const int kind = d->GetKind();
    if (kind == jdReception || kind == jdWriteOff || kind == jdRevaluation)
        source = ReadWareOpText(context_.trade, "SELECT SourceDocId FROM WareOps WHERE Code = ?", rtl::Variant(d->code));
    // An unset callback counts as no relay in progress.
    const bool relay = context_.checks.RelayInProgress && context_.checks.RelayInProgress();
    return ReversalAvailability(*d, relay, source);
}

void TDocJournalFrame::ViewDoc()
{
    TJDoc* d = CurrentDoc();
    if (d == nullptr) return;
    // The dialog sets viewRoutine to its own method, which reloads the journal after viewing, so d
    // must not be touched after this call. A frame without the routine just views the document.
    if (viewRoutine)
        viewRoutine(*d);
    else
        d->View();
}

void TDocJournalFrame::EditDoc()
{
    TJDoc* d = CurrentDoc();
    // The context menu entry stays enabled even when the button is grey, so the button's state is
    // tested here as well.
    if (d == nullptr || !btnEdit->isEnabled()) return;
    // The verdict has three ways on: Refuse shows an error and stops, ViewInstead warns and opens
    // the document for viewing, and anything else goes on to the edit.
    const TJournalDecision decision = CheckEditDoc(*d, context_.checks);
    if (decision.verdict == TJournalVerdict::Refuse) {
        core::ShowError(decision.message, "Ошибка");
        return;
    }
    if (decision.verdict == TJournalVerdict::ViewInstead) {
        core::ShowWarning(decision.message, "Предупреждение");
        ViewDoc();
        return;
    }
    // An edit that reports false leaves the grid as it is. After a reload d is no longer to be
    // used.
    if (d->Edit()) ReloadDocs();
}

void TDocJournalFrame::DeleteDoc()
{
    TJDoc* d = CurrentDoc();
    if (d == nullptr || !btnDelete->isEnabled()) return;
    const TJournalDecision decision = CheckDeleteDoc(*d, context_.checks);
    // Unlike editing, there is no fallback to viewing: a verdict other than Go ends in the error
    // message. The question to the operator comes after this check, so it is not asked in vain.
    if (decision.verdict != TJournalVerdict::Go) {
        core::ShowError(decision.message, "Ошибка");
        return;
    }
    if (!core::Confirm(DeleteQuestion(*d), "Подтвердите")) return;
    if (d->Delete()) {
        ReloadDocs();
        // ReloadDocs cannot find the deleted document and would leave the cursor on row 0, so it
        // is moved to the end of the journal. If that was the last document, -1 is passed and
        // ignored.
        SetCurrentRow(docsGrid->rowCount() - 1);
    }
}

// tag 1 reverses the current document and 2 cancels a reversal, as the two menu entries pass them.
void TDocJournalFrame::ReverseDoc(int tag)
{
    TJDoc* d = CurrentDoc();
    if (d == nullptr) return;
    // Taken before the work, because LoadDocs puts the cursor on the last row.
    const int row = docsGrid->currentRow();
    if (!core::Confirm(tag == 1 ? kReverseQuestion : kUnReverseQuestion, "Подтвердите")) return;
    try {
        ReverseJournalDoc(*d, tag, rtl::Now());
    } catch (...) {
        // The journal is read again after a failure too, so the grid shows what the database
        // holds, and the exception then goes on to the caller.
        LoadDocs();
        // No limit is needed here. With 10 rows and the cursor on row 9, SetCurrentRow(10) is
        // ignored and the cursor stays on the last row, where LoadDocs left it.
        SetCurrentRow(row + 1);
        throw;
    }
    LoadDocs();
    // Moves one row below the old position, held to the last row: from row 3 of 10 to row 4, from
    // row 9 again to row 9.
    SetCurrentRow(std::min(row + 1, docsGrid->rowCount() - 1));
    EnableOrDisableActions();
}

// Finds receipts by the number of the primary document, within the journal's period and for the
// provider chosen in the search group. The results go to found_ and to the table behind the
// choice, and the grid moves to the first one. withSums adds the totals that PrintFindDocs needs.
void TDocJournalFrame::SearchByPrimaryDoc(bool withSums)
{
    const std::string number = edtDocNum->text().toStdString();
    if (number.empty()) {
        core::ShowError("не задан номер приходного документа", "Ошибка");
        return;
    }
    // Both lists are emptied together, so when nothing is found the choice and found_ are equally
    // empty.
    found_.clear();
    mtHatToFindRep_->EmptyTable();
    // -1 is passed when there are no providers to choose from.
    const std::int32_t provider =
        mtProvidersForFind_->IsEmpty() ? -1 : mtProvidersForFind_->FieldByName("Code").AsInteger();
    const std::vector<std::int32_t> codes = docs_.FindDocsByPrimary(number, provider, start_, end_);
    if (codes.empty()) {
        core::ShowInfo("В выбранном периоде не найдено документов удовлетворяющих запросу", "Информация");
        return;
    }
    for (std::int32_t code : codes) {
        // A code that is not among the loaded rows, for instance because the kind filter leaves
        // receipts out, still gets an entry, with a null row and an empty number.
        TFound f{code, {}, {}, nullptr};
        for (int i = 0; i < docs_.Count(); ++i) {
            TJDoc* d = docs_.Get(i);
            // The code is compared together with the kind, so a document of another kind with the
            // same code is not taken for the receipt.
            if (d->GetKind() == jdExternalIncome && d->code == code) {
                f.row = d;
                f.docNo = d->textualNumber;
                // The totals are worked out just for printing; a plain search skips that cost.
                if (withSums) f.totals = docs_.CalcSumToReport(code);
            }
        }
        // The entry and the table row are added in the same pass. The choice finds its entry in
        // found_ by position, so neither may be skipped or sorted alone.
        found_.push_back(f);
        mtHatToFindRep_->Append();
        mtHatToFindRep_->FieldByName("Code").SetAsInteger(f.code);
        mtHatToFindRep_->FieldByName("DocNo").SetAsString(f.docNo);
        mtHatToFindRep_->Post();
    }
    mtHatToFindRep_->First();
    // front() is valid here because an empty result has already returned.
    if (found_.front().row != nullptr) {
        for (int r = 0; r < docsGrid->rowCount(); ++r) {
            if (docs_.Get(docsGrid->item(r, 0)->data(Qt::UserRole).toInt()) == found_.front().row) SetCurrentRow(r);
        }
    }
    // With the focus in the grid, Enter opens the document that was found.
    docsGrid->setFocus();
}

// Runs the search again instead of using the last result, because a plain search leaves the totals
// out.
void TDocJournalFrame::PrintFindDocs()
{
    SearchByPrimaryDoc(true);
    if (found_.empty() || !context_.Template || !context_.ShowReport) return;
    // The values pushed below follow this field list by position, nine in each row, so a field is
    // added in both places at the same index.
    TReportTable t{"mtHatToFindRep",
                   {"Code", "DocNo", "CretedAt", "NDS", "IncludeNDS", "IncomeSum", "NDSSUM", "SelfPriceSum",
                    "RetailPriceSum"},
                   {}};
    for (const auto& f : found_) {
        // A receipt without a loaded row gets NULL for its date and for the accounting and retail
        // sums, while the tax figures come from f.totals.
        t.rows.push_back({rtl::Variant(f.code), rtl::Variant(f.docNo),
                          f.row ? rtl::Variant(f.row->wasAt) : rtl::Variant::Null(), rtl::Variant(f.totals.ndsRate),
                          rtl::Variant(f.totals.ndsIncluded ? 1 : 0), rtl::Variant(f.totals.sumWithNds),
                          rtl::Variant(f.totals.ndsSum), f.row ? rtl::Variant(f.row->selfSum) : rtl::Variant::Null(),
                          f.row ? rtl::Variant(f.row->retailSum) : rtl::Variant::Null()});
    }
    const std::string number = edtDocNum->text().toStdString();
    const rtl::TDateTime docDate = context_.PrimaryDocDate ? context_.PrimaryDocDate(number) : rtl::TDateTime(0.0);
    context_.ShowReport(PrepareJournalReport(
        context_.Template(kFindReportTemplate, kFindReportLayout), {t},
        {{"providerDocNo", rtl::Variant(number)},
         {"providerDocDT", rtl::Variant(rtl::FormatDateTime("dd.mm.yyyy", docDate))},
         {"providerName", rtl::Variant(dbvProvider->currentText().toStdString())},
         {"RudName", rtl::Variant(context_.TradeObjName ? context_.TradeObjName() : std::string())}}));
}

// Prints the journal as it stands on the screen, without reading it again: the rows in grid order,
// and the period and provider name as the widgets show them. The report therefore matches the
// filter and the sort in force.
void TDocJournalFrame::PrintDocs()
{
    if (!context_.Template || !context_.ShowReport) return;
    const std::int32_t provider = ProviderCode();
    context_.ShowReport(PrepareJournalReport(
        context_.Template(kJournalReportTemplate, kJournalReportLayout), {JournalDocsTable(RowsInOrder())},
        {{"period", rtl::Variant(PeriodLabel->text().toStdString())},
         {"docFilter", rtl::Variant(DocFilterText(kinds_))},
         {"providerFilter", rtl::Variant(ProviderFilterText(provider, ProviderCombo->currentText().toStdString()))},
         {"orgName", rtl::Variant(context_.OrgName ? context_.OrgName() : std::string())},
         {"TradeObjName", rtl::Variant(context_.TradeObjName ? context_.TradeObjName() : std::string())}}));
}

// Uses the journal's own docs_ to collect the report data, so the journal is replaced for a moment
// and then put back. The unrestricted set is loaded, copied into data, the journal restored, and
// the report is shown last.
void TDocJournalFrame::PrintWareReport(bool retailBasis, bool torg29)
{
    if (!chkAggregate->isChecked()) {
        const std::string message =
            "Внимание! Продажи в закрытых сменах не объединяются в один документ.\r\nПродолжить создание отчёта?";
        const std::string hint =
            "Подсказка: для объединения продаж включите галочку \"Объединять продажи в закрытых сменах\"";
        // A callback in the context takes the place of the built-in question form when it is set.
        const bool go = context_.ConfirmAndHint ? context_.ConfirmAndHint(message, hint)
                                                : ConfirmAndHint(message, hint, "Подтвердите");
        if (!go) return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The journal as it is, put back whatever happens.
    const TJDocKindSet kinds = kinds_;
    const std::int32_t provider = ProviderCode();
    const TJournalSort sort = JournalSort();
    std::optional<std::pair<std::int32_t, int>> current;
    if (const TJDoc* d = CurrentDoc()) current = std::make_pair(d->code, static_cast<int>(d->GetKind()));
    // Filled before the restore and used after it, so it has to hold copies and nothing that
    // points into docs_.
    TWareReportData data;
    // Puts the journal back in an order that matters: sort, kinds and provider row first, because
    // LoadDocs reads them, and then the cursor. A document that is not found leaves the cursor on
    // the last row. The final line takes off the wait cursor set above.
    auto restore = [&] {
        JournalSort() = sort;
        kinds_ = kinds;
        mtProviders_->Locate("code", rtl::Variant(provider), {});
        ApplyFilterUi();
        LoadDocs();
        int at = docsGrid->rowCount() - 1;
        for (int r = 0; current && r < docsGrid->rowCount(); ++r) {
            const TJDoc* d = docs_.Get(docsGrid->item(r, 0)->data(Qt::UserRole).toInt());
            if (d->code == current->first && d->GetKind() == current->second) at = r;
        }
        SetCurrentRow(at);
        EnableOrDisableActions();
        QApplication::restoreOverrideCursor();
    };
    try {
        // The operator's filters are cleared because the report needs documents of all kinds and
        // providers. The trade object filter is kept.
        kinds_.reset();
        mtProviders_->First();
        JournalSort().descending = false;
        // An empty key goes with the Sort("") below, so the operator's column order does not
        // affect the data.
        JournalSort().key.clear();
        docs_.providerFilter = -1;
        docs_.tradeObjectFilter = TradeObjectCode();
        docs_.aggregate = chkAggregate->isChecked();
        // Reads from date zero, not from start_, so documents before the period are available too.
        // CopyDataForReport receives start_ and end_ as well as the documents.
        docs_.LoadDocs(false, {}, rtl::TDateTime(0.0), end_, false);
        docs_.Sort("");
        data = CopyDataForReport(docs_, retailBasis, start_, end_, context_.OrgName ? context_.OrgName() : "",
                                 context_.TradeObjName ? context_.TradeObjName() : "");
    } catch (...) {
        restore();
        throw;
    }
    // Restored before the report opens, so the operator finds the journal unchanged behind it.
    restore();
    if (!context_.Template || !context_.ShowReport) return;
    data.variables["isTorg29ReportStyle"] = rtl::Variant(torg29 ? 1 : 0);
    data.variables["RP_PRICE_TYPE"] = rtl::Variant(WareReportPriceType(retailBasis));
    context_.ShowReport(PrepareJournalReport(context_.Template(kWareReportTemplate, kWareReportLayout),
                                             WareReportTables(data), data.variables));
}

// Does nothing when the kind filter leaves out external incomes. Otherwise it prints from the rows
// on the screen, so the provider filter applies as well.
void TDocJournalFrame::PrintProviderIncomes()
{
    if (!KindWanted(kinds_, jdExternalIncome) || !context_.Template || !context_.ShowReport) return;
    context_.ShowReport(PrepareJournalReport(context_.Template(kProviderIncomesTemplate, kProviderIncomesLayout),
                                             {ProviderIncomesTable(RowsInOrder())},
                                             {{"BeginPeriod", rtl::Variant(start_)}, {"EndPeriod", rtl::Variant(end_)}}));
}

// Reads the receipts straight from the database and not from docs_, so the journal's kind and
// provider filters have no effect; the period alone limits it.
void TDocJournalFrame::PrintExtIncome()
{
    if (context_.trade == nullptr || !context_.Template || !context_.ShowReport) return;
    TReportTable t{"ibcExtIncome",
                   {"wasAt", "ProviderCode", "docNo", "NDSSum", "retSumByNewPrice", "retSumByOldPrice", "selfSum",
                    "incSum", "TotalSum", "ProviderName"},
                   {}};
    data::TibcTransaction tr;
    tr.SetDatabase(context_.trade);
    tr.SetReadOnly(true);
    tr.Start();
    try {
        data::TibcStatement st;
        st.SetDatabase(context_.trade);
        st.SetTransaction(&tr);
        // Gives one row per receipt, with its lines summed. NDSSUMM is taken from the header and
        // grouped, not summed, because the join repeats it for each line: 3 lines with a header
        // tax of 20 would otherwise give 60. The period includes start_ and excludes end_, so a
        // receipt dated exactly end_ is left out.
        st.SetSQL("SELECT h.dateTime, h.ProviderCode, h.docNo, h.NDSSUMM, SUM(l.incAmount * l.retPrice), "
                  "SUM(l.incAmount * l.oldRetPrice), SUM(l.incAmount * l.selfPrice), SUM(l.incAmount * l.incPrice) "
                  "FROM wareComings h JOIN waresInComings l ON l.wareComingCode = h.code "
                  "WHERE h.isInternal = 0 AND h.flags = 0 AND h.isComplete = 1 AND h.dateTime >= ? AND h.dateTime < ? "
                  "GROUP BY h.code, h.dateTime, h.ProviderCode, h.docNo, h.NDSSUMM ORDER BY h.dateTime");
        st.Open({rtl::Variant(start_), rtl::Variant(end_)});
        // A NULL sum, as SUM gives when no line has both factors, is printed as zero.
        auto num = [&st](int i) { return st.FieldIsNull(i) ? 0.0 : rtl::VarToDouble(st.GetFieldValue(i)); };
        while (st.FetchNext()) {
            const std::int32_t provider = st.FieldIsNull(1) ? 0 : rtl::VarToInt(st.GetFieldValue(1));
            std::string name;
            // The name comes from the list loaded at creation. A code that is not in it, or 0 for
            // a NULL provider, leaves the name blank.
            for (const auto& [code, n] : providers_) {
                if (code == provider) name = n;
            }
            // The order follows the field list above. TotalSum is the accounting sum plus the tax:
            // 1000 in field 6 and 200 in field 3 give 1200.
            t.rows.push_back({st.GetFieldValue(0), rtl::Variant(provider), st.GetFieldValue(2), rtl::Variant(num(3)),
                              rtl::Variant(num(4)), rtl::Variant(num(5)), rtl::Variant(num(6)), rtl::Variant(num(7)),
                              rtl::Variant(num(6) + num(3)), rtl::Variant(name)});
        }
        st.Close();
    } catch (...) {
        tr.Rollback();
        throw;
    }
    // Ended before the report is shown, since the rows are already in t and the transaction need
    // not stay open while the operator reads.
    tr.Rollback();
    context_.ShowReport(PrepareJournalReport(context_.Template(kExtIncomeTemplate, kExtIncomeLayout), {t},
                                             {{"PeriodBegin", rtl::Variant(start_)}, {"PeriodEnd", rtl::Variant(end_)}}));
}

// Passes the period alone from the journal; the kind, provider and trade object filters do not
// reach this report.
void TDocJournalFrame::PrintSells() { StockWindows().ShowClosedRelaySellsReport(-1, -1, start_, end_); }

void TDocJournalFrame::SelectPeriod()
{
    // The dialog works on copies, so a cancelled choice leaves the period, the label and the grid
    // untouched.
    rtl::TDateTime start = start_;
    rtl::TDateTime end = end_;
    const bool chosen = context_.SelectPeriod ? context_.SelectPeriod(start, end)
                                              : StockWindows().SelectPeriodByRelay(start, end, false);
    if (!chosen) return;
    start_ = start;
    end_ = end;
    PeriodLabel->setText(Q(rtl::DateTimeToStr(start) + " - " + rtl::DateTimeToStr(end)));
    ReloadDocs();
}

// Sorts by the clicked column and keeps the cursor on its document. The order is stored in
// JournalSort(), so later loads come back in the same order.
void TDocJournalFrame::SortByColumn(int column)
{
    if (column < 0 || column >= static_cast<int>(JournalColumns().size())) return;
    QHeaderView* h = docsGrid->horizontalHeader();
    const std::string field = JournalColumns()[static_cast<std::size_t>(column)].field;
    // The marker starts from the order in force: a column that is not the present key has None,
    // the present one Up or Down. ClickSortMarker turns that into the next marker and updates
    // descending by reference.
    TSortMarker marker = TSortMarker::None;
    if (field == JournalSort().key) marker = JournalSort().descending ? TSortMarker::Down : TSortMarker::Up;
    bool descending = JournalSort().descending;
    marker = ClickSortMarker(marker, descending);
    // Direction and key are stored before docs_.Sort, which receives nothing but the field name.
    JournalSort().descending = descending;
    JournalSort().key = field;
    h->setSortIndicatorShown(true);
    // Draws the arrow; the rows themselves are ordered by docs_.Sort and the refill below.
    h->setSortIndicator(column, marker == TSortMarker::Down ? Qt::DescendingOrder : Qt::AscendingOrder);
    std::optional<std::pair<std::int32_t, int>> current;
    if (const TJDoc* d = CurrentDoc()) current = std::make_pair(d->code, static_cast<int>(d->GetKind()));
    docs_.Sort(field);
    FillDocsTable();
    // FillDocsTable has moved the cursor to the last row, so the document is looked up again by
    // code and kind.
    for (int r = 0; current && r < docsGrid->rowCount(); ++r) {
        const TJDoc* d = docs_.Get(docsGrid->item(r, 0)->data(Qt::UserRole).toInt());
        if (d->code == current->first && d->GetKind() == current->second) SetCurrentRow(r);
    }
}

// ---- the window ----

TDocsJornal::TDocsJornal(TJournalWindowContext context, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Q("Журнал документов"));
    auto* layout = new QVBoxLayout(this);
    // The frame is a child of the dialog and is deleted with it, so the routine set below may
    // capture this.
    frame_ = new TDocJournalFrame(std::move(context), this);
    frame_->viewRoutine = [this](TJDoc& doc) { ViewDocForm(doc); };
    layout->addWidget(frame_);
}

// Reloads after viewing, so changes made in the document's form appear in the grid. doc belongs to
// the frame's docs_ and must not be used after the reload.
void TDocsJornal::ViewDocForm(TJDoc& doc)
{
    doc.View();
    frame_->ReloadDocs();
}

// The filter is set before the load, so the journal is read once with the right kinds. A silent
// abort during the load does not stop the window from opening. exec blocks until the window
// closes, and the window then goes with the stack.
void ShowDocJournal(const TJournalWindowContext& context, const TJDocKindSet& kinds, QWidget* parent)
{
    TDocsJornal window(context, parent);
    window.Frame()->SetDocTypeFilter(kinds);
    JournalAction([&window] { window.Frame()->ReloadDocs(); });
    window.showMaximized();
    window.exec();
}

void ShowProviderWareComingsDocJournal(const TJournalWindowContext& context, std::int32_t providerCode,
                                       rtl::TDateTime start, rtl::TDateTime end, QWidget* parent)
{
    TDocsJornal window(context, parent);
    window.Frame()->SetDocTypeFilter(KindSetOf({jdExternalIncome}));
    JournalAction([&window] { window.Frame()->ReloadDocs(); });
    // Has to come before SelectProvider, which does the reload: the dates are then in place, and
    // one load applies both the period and the provider.
    window.Frame()->SetDatePeriod(start, end);
    JournalAction([&] { window.Frame()->SelectProvider(providerCode); });
    window.showMaximized();
    window.exec();
}

}  // namespace warehouse
