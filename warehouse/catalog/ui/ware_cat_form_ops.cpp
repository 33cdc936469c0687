// The catalogue window's operations: the group and ware menus, the tool
// bar, the search edit and the list tab, the picking modes and the
// printouts. The decisions are the logic's; this file wires them to the
// window's tables and the program's windows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

#include "core/base/convert/utils_text.h"
#include "core/base/money/marking_codes.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/report/page_model.h"
#include "data/report/qt/report_preview.h"
#include "data/shop/barcodes.h"
#include "data/shop/shop_storage.h"
#include "devices/serial/app_utils.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_tree_view.h"
#include "platform/ui/input_box.h"
#include "platform/ui/message_dialog.h"
#include "platform/ui/ps_db_grid.h"
#include "warehouse/catalog/ui/ware_cat_form.h"
#include "warehouse/shell/cursor_stack.h"
#include "warehouse/catalog/ware_ops.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse {
namespace {

// Closes the program's open message box, if any (a scan answers it).
void CatOpsCloseMessageBox()
{
    // Both conditions are needed because a message form can be found while hidden. close() may be
    // turned down by the form's own close event, and hide() takes it off the screen in that case
    // too, so the scan's next step does not run behind it.
    if (ui::TMessageForm* box = ui::FindMessageForm(); box && box->isVisible()) {
        box->close();
        box->hide();
    }
}

}  // namespace

// ---- plumbing ----

void TWareCatForm::Tell(const std::string& text, const std::string& caption)
{
    // A tell service replaces the built-in dialogs. Without one the caption itself picks the
    // dialog: only the exact text "Информация" gives the information box, and any other caption,
    // such as "Ошибка" or "Предупреждение", goes to the error box. Changing a caption at a call
    // can therefore change the kind of dialog.
    if (context_.services.tell)
        context_.services.tell(text, caption);
    else if (caption == "Информация")
        core::ShowInfo(text, caption);
    else
        core::ShowError(text, caption);
}

// Returns true for consent. The confirm service gets only the question; the caption belongs to the
// built-in dialog.
bool TWareCatForm::Ask(const std::string& question)
{
    return context_.services.confirm ? context_.services.confirm(question) : core::Confirm(question, "Подтвердите");
}

// value works both ways: callers put the present value in as the starting text and use the result
// only when true comes back. Note the argument order: the service takes prompt then caption, while
// InputQuery takes caption then prompt.
bool TWareCatForm::Input(const std::string& prompt, const std::string& caption, std::string& value)
{
    if (context_.services.input)
        return context_.services.input(prompt, caption, value);
    return ui::InputQuery(caption, prompt, value, false);
}

// Takes ownership of the report. A null report is accepted and shows nothing, so the callers can
// pass on the result of a preparation without testing it. The service receives the pointer itself;
// the built-in preview receives the report moved out of it.
void TWareCatForm::ShowReport(std::unique_ptr<report::TPreparedReport> report)
{
    if (!report)
        return;
    if (context_.services.showReport)
        context_.services.showReport(std::move(report));
    else
        report::qt::ShowPreview(std::move(*report), {}, this);
}

// The boundary between the window's operations and Qt's signals: an exception must not travel
// through the event loop. EAbort ends an operation without a message, any other std::exception is
// shown by its text. Methods that hold a cursor, a disabled tree or a pair of calls undo that in
// their own catch blocks and rethrow to here.
void TWareCatForm::Guarded(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        Tell(e.what(), "Ошибка");
    }
}

// Builds a new object from the services on each call, so nothing is remembered in it between
// operations. A method that reads a group and then stores it keeps one object in a local for both
// steps.
TWareGroupOps TWareCatForm::GroupOps()
{
    return TWareGroupOps(TWareGroupOpsContext{context_.services.storage, context_.services.eventLog,
                                              context_.services.resetWaresVer});
}

// The two menu items exist only after BuildOperations, which creates them hidden; this method is
// what shows them, so an entry for a document picker has to be set after the build. The separator
// is created just before the action, which is why testing the action covers both.
void TWareCatForm::SetEntry(const TWareCatEntry& entry)
{
    entry_ = entry;
    wareCode_ = entry.wareCode;
    if (wholeGroupAction_) {
        wholeGroupAction_->setVisible(entry.docPicker);
        wholeGroupSeparator_->setVisible(entry.docPicker);
    }
}

// Chooses the first row when the window opens. The start barcode comes first; the ware code is
// tried only if the barcode is absent or did not lead to a ware. The -1 clears a whole-group
// choice left by an earlier showing. focusGrid is true so that landing on the already current ware
// does not open its barcodes window.
void TWareCatForm::PositionOnStart()
{
    wholeGroupCode_ = -1;
    bool found = false;
    if (!entry_.startBarCode.empty())
        found = InputBarCodeAndLocate(entry_.startBarCode, true, false);
    if (!found && wareCode_ != 0 && context_.services.storage) {
        // LocateWare needs the group as well as the ware, and the entry knows only the ware. A
        // ware that is not stored, or one with a null group, gives group 0.
        const db::TDeskRows rows = context_.services.storage->OpenRecordSet(
            "SELECT groupCode FROM wares WHERE code = ?", {rtl::Variant(wareCode_)});
        const std::int32_t group = rows.Rows.empty() || rows.Rows[0][0].IsNull() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
        LocateWare(group, wareCode_);
    }
}

// ---- the controls ----

void TWareCatForm::BuildOperations(QWidget* page, QWidget* left)
{
    // The group menu, in its order.
    groupMenu_ = new QMenu(this);
    groupMenu_->setObjectName("GroupPop");
    // Every action made here runs inside Guarded. The callable is copied into the connection, so a
    // temporary lambda may be passed and outlives this method.
    auto add = [this](QMenu* menu, const char* text, std::function<void()> run) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        connect(a, &QAction::triggered, this, [this, run] { Guarded(run); });
        return a;
    };
    add(groupMenu_, "Добавить группу", [this] { AddGroup(); });
    groupMenu_->addSeparator();
    add(groupMenu_, "Перенести в другую подгруппу", [this] { MoveGroupFromMenu(); });
    groupMenu_->addSeparator();
    add(groupMenu_, "Изменить наличную секцию ККМ", [this] { EditWareGroupEcrSection(false); });
    add(groupMenu_, "Изменить б/н секцию ККМ", [this] { EditWareGroupEcrSection(true); });
    add(groupMenu_, "Изменить локальную наценку группы", [this] { EditLocalExtra(); });
    // The lambda reads expiryAction_ through this at the moment of the click, not here, where the
    // member is still being assigned. Qt flips a checkable action before it emits triggered, so
    // isChecked() is already the state the user wants.
    expiryAction_ = add(groupMenu_, "Настроить контроль сроков годности",
                        [this] { ChangeExpiryDateControl(expiryAction_->isChecked()); });
    expiryAction_->setCheckable(true);
    expiryAction_->setVisible(columns_.expiryDateControl);
    groupMenu_->addSeparator();
    for (TGroupReport r : {TGroupReport::ScalesPositions, TGroupReport::PriceList})
        add(groupMenu_, GroupReportCaption(r), [this, r] { RunGroupReport(r); });
    add(groupMenu_, "Печать выбранной группы", [this] { PrintGroup(); });
    add(groupMenu_, GroupReportCaption(TGroupReport::MinRemainders), [this] { RunGroupReport(TGroupReport::MinRemainders); });
    groupMenu_->addSeparator();
    QMenu* balance = groupMenu_->addMenu("Оборотно-сальдовая ведомость по группе с подгруппами");
    for (TGroupReport r : {TGroupReport::BalanceSimple, TGroupReport::BalanceQuantities, TGroupReport::BalanceRetail,
                           TGroupReport::BalanceSelfCost})
        add(balance, GroupReportCaption(r), [this, r] { RunGroupReport(r); });
    for (TGroupReport r : {TGroupReport::WareSales, TGroupReport::RemaindersByPeriod})
        add(groupMenu_, GroupReportCaption(r), [this, r] { RunGroupReport(r); });
    groupMenu_->addSeparator();
    add(groupMenu_, "Установить значение для всей группы", [this] { SetGroupAttrs(); });
    wholeGroupSeparator_ = groupMenu_->addSeparator();
    wholeGroupAction_ = add(groupMenu_, "Добавить в документ все товары, включая подгруппы", [this] { TakeWholeGroup(); });
    wholeGroupAction_->setObjectName("miGroupAddAllWaresToDoc");
    wholeGroupSeparator_->setVisible(false);
    wholeGroupAction_->setVisible(false);
    // The tick is refreshed from the stored group each time the menu opens, because the current
    // group may have changed since. setChecked from code does not emit triggered, so the refresh
    // cannot write the value back.
    connect(groupMenu_, &QMenu::aboutToShow, this, [this] {
        if (!Writable())
            return;
        Guarded([this] {
            if (const auto g = GroupOps().Read(CurrentGroupCode()))
                expiryAction_->setChecked(g->expiryDateControl != 0);
        });
    });
    // With the create right groups are dragged onto their new parent; the
    // drop goes through the post's checks, the tree is built again after it.
    if (controls_.treeDragging && Writable()) {
        tree_->setDragEnabled(true);
        tree_->setAcceptDrops(true);
        tree_->setDragDropMode(QAbstractItemView::InternalMove);
        // Drag and drop events of an item view arrive at its viewport, so the filter is installed
        // there and not on the tree itself.
        tree_->viewport()->installEventFilter(this);
    }
    // The name column is left out, so a double click on it keeps the tree's ordinary behaviour.
    // The clicked item is not passed on: EditGroupColumn works on CurrentGroupCode().
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column > gcName)
            Guarded([this, column] { EditGroupColumn(column); });
    });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { groupMenu_->popup(tree_->viewport()->mapToGlobal(at)); });

    // Under the tree: labels of the group and its remainders.
    auto* groupButtons = new QHBoxLayout;
    auto* labels = new QPushButton("Ценники", left);
    labels->setObjectName("btnGroupLabels");
    connect(labels, &QPushButton::clicked, this, [this] { Guarded([this] { PrintGroupLabels(); }); });
    auto* remainders = new QPushButton(GroupReportCaption(TGroupReport::Remainders), left);
    connect(remainders, &QPushButton::clicked, this, [this] { Guarded([this] { RunGroupReport(TGroupReport::Remainders); }); });
    sortByName_ = new QCheckBox("Сортировать по наименованию", left);
    groupButtons->addWidget(labels);
    groupButtons->addWidget(remainders);
    // The cast is unchecked. The caller must hand over a panel whose layout is already a vertical
    // box; the same holds for page and for the window's own layout further down.
    static_cast<QVBoxLayout*>(left->layout())->addLayout(groupButtons);
    static_cast<QVBoxLayout*>(left->layout())->addWidget(sortByName_);

    // The ware menus.
    wareMenu_ = new QMenu(this);
    wareMenu_->setObjectName("WarePop");
    add(wareMenu_, "Карточка товара", [this] { ShowWareCardForm(false, {}, false); });
    add(wareMenu_, "Движение товара", [this] { ShowWareMotionForm(); });
    add(wareMenu_, "Печать ценников", [this] { PrintWareLabels(); });
    barcodeMenu_ = new QMenu(this);
    barcodeMenu_->setObjectName("BarcodePop");
    add(barcodeMenu_, "Повторяющие штрихкоды", [this] { JoinCurrentWare(); });
    QAction* check = add(barcodeMenu_, "Проверять товары на повторяющие штрихкоды", [this] { ReloadWares(); });
    check->setCheckable(true);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The column under the pointer decides which menu opens; the row plays no part. Where the
    // column has no field the ware menu is used.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const db::TField* f = grid_->ColumnField(grid_->columnAt(at.x()));
        const bool barcode = f && (f->FieldName == "BARCODE" || f->FieldName == "BCtype");
        (barcode ? barcodeMenu_ : wareMenu_)->popup(grid_->viewport()->mapToGlobal(at));
    });

    // The tool bar over the list.
    auto* tools = new QHBoxLayout;
    auto* barcodes = new QPushButton("Штрих-коды", page);
    connect(barcodes, &QPushButton::clicked, this, [this] { Guarded([this] { ShowWareBarcodes(); }); });
    auto* label = new QPushButton("Этикетка", page);
    connect(label, &QPushButton::clicked, this, [this] { Guarded([this] { PrintLabel(); }); });
    changeGroupButton_ = new QToolButton(page);
    changeGroupButton_->setText("Изменить группу");
    changeGroupButton_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* changeMenu = new QMenu(changeGroupButton_);
    QAction* one = changeMenu->addAction("Изменить группу товара");
    QAction* several = changeMenu->addAction("Изменить группу нескольких товаров");
    changeGroupButton_->setMenu(changeMenu);
    // The button remembers the last choice: the picked action becomes its default, so the next
    // plain click repeats it. setDefaultAction copies the action's text onto the button, hence the
    // short caption is set again after it.
    auto choose = [this](QAction* action, std::function<void()> run) {
        connect(action, &QAction::triggered, this, [this, action, run] {
            changeGroupButton_->setDefaultAction(action);
            changeGroupButton_->setText("Изменить группу");
            Guarded(run);
        });
    };
    choose(one, [this] { ChangeWareGroup(); });
    choose(several, [this] { ChangeWaresGroup(); });
    changeGroupButton_->setDefaultAction(one);
    changeGroupButton_->setText("Изменить группу");
    // This has to follow setDefaultAction, which also takes the enabled state from the action and
    // would switch the button on again.
    changeGroupButton_->setEnabled(controls_.changeGroupActions && Writable());
    tools->addWidget(barcodes);
    tools->addWidget(label);
    tools->addWidget(changeGroupButton_);
    tools->addStretch(1);
    static_cast<QVBoxLayout*>(page->layout())->insertLayout(1, tools);

    // The search edit over the tabs, the list tab beside the group's.
    auto* search = new QWidget(this);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(2, 2, 2, 2);
    searchRow->addWidget(new QLabel("Поиск товара по коду, ШК, доп. коду:", search));
    searchEdit_ = new QLineEdit(search);
    searchEdit_->setObjectName("iSearchEdit");
    searchEdit_->setToolTip("Для поиска введите наименование или код товара (услуги)");
    searchEdit_->installEventFilter(this);
    searchRow->addWidget(searchEdit_, 1);
    // textEdited is emitted for the user's typing only. Text put into the edit by code does not
    // start the incremental search.
    connect(searchEdit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { Guarded([this, t] { SearchChanged(t.toStdString()); }); });
    // Only its own height: the rest of the window is the splitter's.
    search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, search);

    // This page is appended after the group's page and is expected at index 1, with the group's
    // page at 0. SearchEnter, SearchChanged and InputBarCodeAndLocate test or set these numbers,
    // so a tab inserted before it means changing them too.
    auto* listPage = new QWidget(tabs_);
    listPage->setObjectName("tsWaresList");
    auto* listBox = new QVBoxLayout(listPage);
    listBox->addWidget(new QLabel("Поиск по  наименованию во всех группах. Введите часть наименования и нажмите  <ENTER>",
                                  listPage));
    listGrid_ = new ui::TpsDBGrid(listPage);
    listGrid_->setObjectName("grdWareList");
    listGrid_->ReadOnly = true;
    listGrid_->SetOddRowColor(QColor(0xFF, 0xFF, 0xE1));
    listGrid_->SetDataSource(&listSource_);
    listGrid_->Model().SetColumns({{"CODE", "Код"}, {"NAME", "Наименование"}});
    listGrid_->OnTitleClick = [this](int column) {
        if (const db::TField* f = listGrid_->ColumnField(column))
            Guarded([this, name = f->FieldName] { WareListTitleClicked(name); });
    };
    listGrid_->SetOnGetCellParams([](db::TDataSet& ds, int, db::TField*, ui::TCellParams& params) {
        params.foreground = ds.FieldByName("Is_Disabled").AsBoolean() ? QColor(0x8F, 0x87, 0x87) : QColor(Qt::black);
    });
    connect(listGrid_, &QAbstractItemView::doubleClicked, this, [this] { Guarded([this] { WareListDoubleClicked(); }); });
    listBox->addWidget(listGrid_, 1);
    tabs_->addTab(listPage, "Товары список");
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { Guarded([this] { TabChanged(); }); });
    // The order of the tests is the priority: a barcode cell opens the barcodes even with Alt
    // held, Alt elsewhere opens the ware's motion, and a plain double click selects the ware or
    // opens its card.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        Guarded([this, index] {
            const db::TField* f = grid_->ColumnField(index.column());
            if (f && (f->FieldName == "BARCODE" || f->FieldName == "BCtype"))
                ShowWareBarcodes();
            else if (QApplication::keyboardModifiers() & Qt::AltModifier)
                ShowWareMotionForm();
            else
                HandleWareSelection();
        });
    });
}

// ---- groups ----

void TWareCatForm::AddGroup()
{
    // The new group hangs under the current one and carries only its code, parent and name; the
    // other fields keep the record's defaults. The name is not checked here: a refusal by Post
    // comes back as text, is shown, and leaves the tree as it was.
    if (!Writable() || !context_.rights.create)
        return;
    TWareGroupOps ops = GroupOps();
    TWareGroupRecord g;
    g.code = ops.NextGroupCode();
    g.parentCode = CurrentGroupCode();
    std::string name;
    if (!Input("Наименование", "Добавить группу", name))
        return;
    g.name = name;
    if (auto stop = ops.Post(g, true, {})) {
        Tell(*stop);
        return;
    }
    OpenGroups();
    // OpenGroups loads the tree again, so the new group is found by its code. The -1 stands in
    // place of a ware because only the group is wanted.
    LocateWare(g.code, -1);
}

// Renaming needs the create right; there is no separate one for editing. The question is asked
// before the input, so a refusal costs the user no typing.
void TWareCatForm::RenameGroup()
{
    if (!Writable() || !context_.rights.create)
        return;
    TWareGroupOps ops = GroupOps();
    std::optional<TWareGroupRecord> g = ops.Read(CurrentGroupCode());
    if (!g || !Ask(TWareGroupOps::kEditQuestion))
        return;
    std::string name = g->name;
    if (!Input("Наименование", "Редактировать группу", name))
        return;
    // The state must be captured before the name changes: Post receives it as the picture of the
    // group before the edit.
    const TGroupEditState before = CaptureGroupEdit(*g);
    g->name = name;
    if (auto stop = ops.Post(*g, false, before)) {
        Tell(*stop);
        return;
    }
    OpenGroups();
}

void TWareCatForm::DeleteGroup()
{
    if (!Writable() || !context_.rights.remove)
        return;
    const std::int32_t code = CurrentGroupCode();
    TWareGroupOps ops = GroupOps();
    // Code 0 is the root of the tree. It is refused before the question, so the user is not asked
    // to confirm something that cannot happen.
    if (code == 0) {
        Tell(TWareGroupOps::kRootDeleteRefused);
        return;
    }
    if (!Ask(TWareGroupOps::kDeleteQuestion))
        return;
    if (auto stop = ops.Delete(code)) {
        Tell(*stop);
        return;
    }
    groups_.Close();
    OpenGroups();
}

// Moves the current group and reports it. Rights and consent are not tested here:
// MoveGroupFromMenu and DropGroupOn do that first, and a new caller must do the same. The code is
// taken once at the start, because after OpenGroups it is needed to find the group again. The
// record is read for its name in the closing message.
void TWareCatForm::MoveGroup(std::int32_t newParent)
{
    const std::int32_t code = CurrentGroupCode();
    TWareGroupOps ops = GroupOps();
    const std::optional<TWareGroupRecord> g = ops.Read(code);
    if (!g)
        return;
    if (auto stop = ops.Move(code, newParent)) {
        Tell(*stop);
        return;
    }
    OpenGroups();
    LocateWare(code, -1);
    Tell(GroupMovedText(g->name, data_.ParentsGroupNames(newParent)), "Информация");
}

void TWareCatForm::MoveGroupFromMenu()
{
    if (!Writable() || !context_.rights.create || !context_.services.selectGroup)
        return;
    const std::int32_t code = CurrentGroupCode();
    // The tree is locked while the picker is open, since MoveGroup asks for CurrentGroupCode()
    // again and has to get the group the picker was opened for. The catch block unlocks it if the
    // picker throws.
    tree_->setEnabled(false);
    std::int32_t chosen = -1;
    try {
        chosen = context_.services.selectGroup(code, "Перенести в другую группу: ");
    } catch (...) {
        tree_->setEnabled(true);
        throw;
    }
    tree_->setEnabled(true);
    // A negative answer means nothing was chosen. 0 is let through, so a group can be moved
    // directly under the root.
    if (chosen < 0 || chosen == code || !Ask(TWareGroupOps::kEditQuestion))
        return;
    MoveGroup(chosen);
}

// Writes the stored settings of the groups into the extra columns of the tree. It first reads the
// records into a map by group code, then walks the tree and fills each node that has a record, so
// the order of groupRows_ does not matter.
void TWareCatForm::FillGroupColumns()
{
    if (!Writable() || !tree_)
        return;
    // The headers are set up only when the column count differs. Later calls find the count right
    // and just refill the cells.
    if (tree_->columnCount() != gcCount) {
        tree_->setColumnCount(gcCount);
        tree_->setHeaderLabels({"Наименование", "Код", "Секция\nККМ", "Б/Н секция ККМ", "Оплата по С/К",
                                "Горячая клавиша", "СНО", "Код маркировки", "Признак агента", "Доп. касса",
                                "Локальная наценка, %", "Контроль сроков годности", "Запретить\nценообразование",
                                "Разрешить\nпродавать без\nмаркировки до..."});
        tree_->setHeaderHidden(false);
        tree_->setColumnHidden(gcExpiry, !columns_.expiryDateControl);
    }
    std::map<std::int32_t, TWareGroupRecord> records;
    // There is one read for each group row. If a read throws, the message is shown and the walk
    // below still runs with the records gathered so far; nodes without a record are left as they
    // are.
    Guarded([&] {
        TWareGroupOps ops = GroupOps();
        for (const TWareGroupRow& g : groupRows_)
            if (auto r = ops.Read(g.code))
                records.emplace(g.code, *r);
    });
    // The function calls itself for the subgroups, so it has to be a named std::function captured
    // by reference. It goes on into the children even when the node itself has no record.
    std::function<void(QTreeWidgetItem*)> fill = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* item = parent->child(i);
            const auto it = records.find(static_cast<std::int32_t>(ui::TDBTreeView::NodeId(item)));
            if (it != records.end()) {
                const TWareGroupRecord& g = it->second;
                auto number = [](const std::optional<std::int32_t>& v) {
                    return v ? QString::number(*v) : QString();
                };
                // The check boxes change only through the cell's double
                // click, which stores the value; a click would tick the box
                // and store nothing.
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
                item->setText(gcCode, QString::number(g.code));
                item->setText(gcEcrSection, number(g.ecrSection));
                item->setText(gcCashlessSection, number(g.cashlessEcrSection));
                // Three states are shown: no stored value is a half tick, 1 is a tick, any other
                // number is an empty box. The half tick tells "not set" from an explicit 0.
                item->setCheckState(gcSmartCard, !g.allowSmartCardPayment ? Qt::PartiallyChecked
                                                 : *g.allowSmartCardPayment == 1 ? Qt::Checked
                                                                                 : Qt::Unchecked);
                item->setText(gcHotKey, QString::fromStdString(g.hotKey.value_or("")));
                item->setText(gcTaxSystem, QString::fromStdString(TaxSystemText(g.taxSystem)));
                item->setText(gcMarkType, number(g.markTypeCode));
                item->setText(gcAgent, QString::fromStdString(AgentAttributeNames(g.agentAttribute)));
                item->setCheckState(gcAnotherEcr, g.anotherEcr == 1 ? Qt::Checked : Qt::Unchecked);
                item->setText(gcLocalExtra,
                              g.localExtra ? QString::fromStdString(rtl::FormatFloat("0.00##", *g.localExtra)) : QString());
                item->setCheckState(gcExpiry, g.expiryDateControl ? Qt::Checked : Qt::Unchecked);
                item->setCheckState(gcNotAutoPrice, g.notAutoChangePrice.value_or(0) == 1 ? Qt::Checked : Qt::Unchecked);
                // The date is held as a number. A missing value and anything below 1.0 leave the
                // cell empty: 0.0 and 0.5 show nothing, 1.0 is the first value written as a date.
                item->setText(gcWithoutMarkDate,
                              g.withoutEnteringMarkDate && *g.withoutEnteringMarkDate >= 1.0
                                  ? QString::fromStdString(
                                        rtl::FormatDateTime("dd.mm.yy", rtl::TDateTime(*g.withoutEnteringMarkDate)))
                                  : QString());
            }
            fill(item);
        }
    };
    fill(tree_->invisibleRootItem());
    // With the other columns beside it the names would be cut to their first
    // letters: the name column takes the width of the longest shown name.
    tree_->resizeColumnToContents(gcName);
}

// Edits one cell of the current group. The section, extra and expiry columns have their own
// methods; the others change one field of a freshly read record and store it through Post, so they
// share the question, the captured state and the refusal at the end. Leaving on a cancelled input
// or a bad value stores nothing.
void TWareCatForm::EditGroupColumn(int column)
{
    // The name and code columns fall out by the lower bound. The mark date and the agent attribute
    // are shown in the tree but not edited by a double click.
    if (!Writable() || column <= gcCode || column >= gcCount || column == gcWithoutMarkDate || column == gcAgent)
        return;
    // Without the create right only these cells change; the name never.
    const bool mayEdit = context_.rights.create || column == gcHotKey || column == gcEcrSection ||
                         column == gcCashlessSection || column == gcLocalExtra || column == gcExpiry;
    if (!mayEdit)
        return;
    // These columns leave before the question below, because their own input dialog already gives
    // the user a way to cancel.
    if (column == gcEcrSection || column == gcCashlessSection) {
        EditWareGroupEcrSection(column == gcCashlessSection);
        return;
    }
    if (column == gcLocalExtra) {
        EditLocalExtra();
        return;
    }
    TWareGroupOps ops = GroupOps();
    std::optional<TWareGroupRecord> g = ops.Read(CurrentGroupCode());
    if (!g || !Ask(TWareGroupOps::kEditQuestion))
        return;
    if (column == gcExpiry) {
        // The stored value is inverted: 0 switches the control on, anything else switches it off.
        // The method stores and reloads by itself, so Post is not reached.
        ChangeExpiryDateControl(g->expiryDateControl == 0);
        return;
    }
    const TGroupEditState before = CaptureGroupEdit(*g);
    if (column == gcHotKey) {
        std::string key = g->hotKey.value_or("");
        if (!Input("Горячая клавиша", "Горячая клавиша", key))
            return;
        const std::string typed = HotKeyFromText(key);
        // An empty result of HotKeyFromText removes the key: the field becomes unset instead of
        // holding an empty string.
        g->hotKey = typed.empty() ? std::nullopt : std::optional<std::string>(typed);
    } else if (column == gcSmartCard) {
        // A missing value counts as 0, so the first double click gives 1, the next 0, then 1
        // again. Once clicked, the cell does not return to "not set" by this way.
        g->allowSmartCardPayment = g->allowSmartCardPayment.value_or(0) == 1 ? 0 : 1;
    } else if (column == gcAnotherEcr) {
        g->anotherEcr = g->anotherEcr == 1 ? 0 : 1;
    } else if (column == gcNotAutoPrice) {
        g->notAutoChangePrice = g->notAutoChangePrice.value_or(0) == 1 ? 0 : 1;
    } else if (column == gcMarkType) {
        std::string text = g->markTypeCode ? std::to_string(*g->markTypeCode) : std::string();
        if (!Input("Код маркировки", "Код маркировки", text))
            return;
        // The parse result keeps validity apart from the value, so a valid entry can still carry
        // whatever the field accepts as unset. An invalid one is reported and the record in hand
        // is dropped unsaved.
        const TMarkTypeEntry e = ParseMarkTypeCode(text);
        if (!e.valid) {
            Tell(kMarkTypeCodeError);
            return;
        }
        g->markTypeCode = e.value;
    } else if (column == gcTaxSystem) {
        std::string name = TaxSystemText(g->taxSystem);
        if (!Input("СНО", "Система налогообложения", name))
            return;
        const TTaxSystemEntry e = ParseTaxSystem(name);
        if (!e.valid) {
            Tell(TaxSystemErrorText());
            return;
        }
        g->taxSystem = e.value;
    }
    if (auto stop = ops.Post(*g, false, before)) {
        Tell(*stop);
        return;
    }
    OpenGroups();
}

// The dragged group is the current one. Dropping it on itself or on its present parent changes
// nothing, so both end quietly before the question. Other refusals come from Move, by way of
// MoveGroup.
void TWareCatForm::DropGroupOn(std::int32_t target)
{
    if (!Writable() || !context_.rights.create || target == CurrentGroupCode())
        return;
    const std::optional<TWareGroupRecord> g = GroupOps().Read(CurrentGroupCode());
    if (!g || g->parentCode == target || !Ask(TWareGroupOps::kEditQuestion))
        return;
    MoveGroup(target);
}

// Changes one of the two till sections of the current group; cashless picks which. Only Writable()
// is required, in line with EditGroupColumn, which opens these cells without the create right.
void TWareCatForm::EditWareGroupEcrSection(bool cashless)
{
    if (!Writable())
        return;
    TWareGroupOps ops = GroupOps();
    const std::optional<TWareGroupRecord> g = ops.Read(CurrentGroupCode());
    if (!g)
        return;
    const std::optional<std::int32_t> current = cashless ? g->cashlessEcrSection : g->ecrSection;
    std::string answer = current ? std::to_string(*current) : std::string();
    if (!Input("Номер секции", std::string("Изменение ") + (cashless ? "б/н" : "наличной") + " секции ККМ", answer))
        return;
    const TSectionEntry e = ParseSectionAnswer(answer, current);
    // The unchanged test comes first, so an error is shown only when the parser also reports a
    // change. An unchanged answer ends without a write or a reload.
    if (!e.changed)
        return;
    if (e.error) {
        Tell(*e.error);
        return;
    }
    ops.SetSection(g->code, cashless, e.value);
    OpenGroups();
}

// Follows the same steps as the section edit: offer the present value, parse the answer against
// it, stop quietly if unchanged, then write this one field and reload the groups.
void TWareCatForm::EditLocalExtra()
{
    if (!Writable())
        return;
    TWareGroupOps ops = GroupOps();
    const std::optional<TWareGroupRecord> g = ops.Read(CurrentGroupCode());
    if (!g)
        return;
    std::string answer = LocalExtraOffer(g->localExtra);
    if (!Input("Локальная наценка для группы по умолчанию", "Изменение локальной наценки для группы", answer))
        return;
    const TExtraEntry e = ParseLocalExtraAnswer(answer, g->localExtra);
    if (!e.changed)
        return;
    if (e.error) {
        Tell(*e.error);
        return;
    }
    ops.SetLocalExtra(g->code, e.value);
    OpenGroups();
}

// Asks nothing itself. A double click on the cell has already asked in EditGroupColumn, while from
// the menu the click on the item is the decision.
void TWareCatForm::ChangeExpiryDateControl(bool on)
{
    if (!Writable())
        return;
    GroupOps().ChangeExpiryDateControl(CurrentGroupCode(), on);
    OpenGroups();
}

void TWareCatForm::SetGroupAttrs()
{
    if (!context_.services.setGroupAttrs)
        return;
    const TWareGroupRow* g = FocusedGroup();
    // There may be no focused row, in which case the name passed is empty. No result is read from
    // the service, so the wares are reloaded whatever the user did there.
    context_.services.setGroupAttrs(CurrentGroupCode(), g ? g->name : std::string());
    ReloadWares();
}

void TWareCatForm::RunGroupReport(TGroupReport report)
{
    StartGroupReport(StockWindows(), report, CurrentGroupCode(), sortByName_ && sortByName_->isChecked());
}

// Gives the marking type of the current group: its own or, failing that, one inherited through the
// parent. 0 stands for none and is also the answer when the catalogue is not writable;
// ShowWareCardForm relies on that 0.
std::int32_t TWareCatForm::MarkTypeOfFocusedGroup()
{
    if (!Writable())
        return 0;
    const TWareGroupRow* g = FocusedGroup();
    return GroupOps().OwnOrInheritedMarkTypeCode(CurrentGroupCode(), g ? g->parentCode : 0);
}

// ---- wares ----

void TWareCatForm::ShowWareCardForm(bool isNew, const std::string& barcode, bool barcodeGiven)
{
    if (!context_.services.showWareCard)
        return;
    // From here on -1 means a new ware. It selects the log text, an empty description and, after
    // saving, the search for the new row.
    std::int32_t code = isNew ? -1 : CurrentWareCode();
    core::Log(kWareCatLogTag, std::string("--- Открытие карточки товара ") +
                                  (code < 0 ? "(новый товар)" : "код:" + std::to_string(code)));
    const TWareGroupRow* g = FocusedGroup();
    // A barcode handed in, or any text for a new ware, is passed on as it is. For an existing ware
    // opened by hand the barcode comes from the current list row, and is empty when there is no
    // row.
    const std::string given = barcodeGiven || code < 0 ? barcode
                                                       : (wares_.Active() && !wares_.IsEmpty()
                                                              ? wares_.FieldByName("BARCODE").AsString()
                                                              : std::string());
    // It is read before the card opens because the test below needs it. That test takes a code
    // longer than 13 characters for a marking code: 13 digits of an ordinary barcode pass quietly,
    // 14 or more warn if the group has no marking type.
    const std::int32_t markType = MarkTypeOfFocusedGroup();
    // A scanned marking code: its group ought to say which marking it is.
    if (barcodeGiven && barcode.size() > 13 && markType == 0)
        Tell(data::kNoMarkTypeText, "Предупреждение");
    const std::string description = code < 0 ? std::string() : description_->text().toStdString();
    // The flag stays set for as long as the card is open, and DeleteWare passes it on. It must be
    // cleared on both ways out, otherwise the catalogue would go on as if a card were still open.
    cardShown_ = true;
    std::int32_t saved = -1;
    // The card listens to the scans itself; the catalogue's input waits.
    auto open = [&] {
        saved = context_.services.showWareCard(code, given, barcodeGiven, description, markType, CurrentGroupCode(),
                                               g ? g->name : std::string());
    };
    try {
        if (scanner_)
            scanner_->WithBarcodesWindow({}, open);
        else
            open();
    } catch (...) {
        cardShown_ = false;
        throw;
    }
    cardShown_ = false;
    // A negative result means no ware was saved, so the list is left alone.
    if (saved < 0)
        return;
    ReloadWares();
    // Only a new ware has to be looked up: its code is not known until the card returns it.
    if (code < 0)
        wares_.Locate("CODE", rtl::Variant(saved), {});
}

void TWareCatForm::ShowWareBarcodes()
{
    if (!wares_.Active() || wares_.IsEmpty() || !context_.services.showWareBarcodes)
        return;
    // The code is kept because the list is loaded again after the window closes, and the row has
    // to be found once more.
    const std::int32_t code = CurrentWareCode();
    // While the barcodes window is open its scans are its own: a scan that
    // reached the catalogue behind it would move the list under the window
    // (and a second scan of the ware would open its barcodes once more).
    const TWareCatServices::TScanningWindowRun around =
        [this](const std::function<void(const std::string&)>& windowScan, const std::function<void()>& run) {
            if (scanner_)
                scanner_->WithBarcodesWindow(windowScan, run);
            else
                run();
        };
    context_.services.showWareBarcodes(code, wares_.FieldByName("NAME").AsString(), MarkTypeOfFocusedGroup(), around);
    ReloadWares();
    wares_.Locate("CODE", rtl::Variant(code), {});
}

// Codes of 0 and below mean there is no current ware. The labels are updated after the motion
// window returns.
void TWareCatForm::ShowWareMotionForm()
{
    const std::int32_t code = CurrentWareCode();
    if (code <= 0)
        return;
    StockWindows().ShowWareMotion(code);
    LblsUpdate();
}

// The group and the ware are both read before the picker opens, so the move concerns the ware the
// user started from. A cancelled choice or the same group ends without a write. Afterwards the
// window follows the ware into its new group.
void TWareCatForm::ChangeWareGroup()
{
    if (!Writable() || !wares_.Active() || wares_.IsEmpty() || !context_.services.selectGroup)
        return;
    const std::int32_t focused = CurrentGroupCode();
    const std::int32_t ware = CurrentWareCode();
    const std::int32_t chosen = context_.services.selectGroup(focused, "Перенести в другую группу: ");
    if (chosen < 0 || chosen == focused)
        return;
    TWareOps ops(TWareOpsContext{context_.services.storage, context_.services.eventLog, {}, {}, {}});
    ops.PutWareInNewGroup(ware, chosen);
    LocateWare(chosen, ware);
}

// Moves several wares with two choices, first the wares and then the target group; giving up at
// either one changes nothing. The current ware and the list's ware and service filters are passed
// to the first picker.
void TWareCatForm::ChangeWaresGroup()
{
    if (!Writable() || !wares_.Active() || wares_.IsEmpty() || !context_.services.selectWares ||
        !context_.services.selectGroup)
        return;
    const std::int32_t focused = CurrentGroupCode();
    const std::vector<std::int32_t> chosenWares =
        context_.services.selectWares(focused, filter_.showWares, filter_.showServices, CurrentWareCode());
    if (chosenWares.empty())
        return;
    const std::int32_t chosen = context_.services.selectGroup(focused, "Перенести в другую подгруппу: ");
    if (chosen < 0 || chosen == focused)
        return;
    TWareOps ops(TWareOpsContext{context_.services.storage, context_.services.eventLog, {}, {}, {}});
    // BeginLocateWare and EndLocateWare must stay paired, so the catch block closes the pair
    // before rethrowing. The final LocateWare runs only after the pair is closed and lands on the
    // last ware of the selection.
    BeginLocateWare();
    try {
        for (std::int32_t w : chosenWares)
            ops.PutWareInNewGroup(w, chosen);
    } catch (...) {
        EndLocateWare();
        throw;
    }
    EndLocateWare();
    LocateWare(chosen, chosenWares.back());
}

// The deletion's rules are in TWareOps; this method supplies the services and shows the outcome.
// Its questions go through Ask, so they reach the same confirm service as the rest of the window.
void TWareCatForm::DeleteWare()
{
    if (!Writable() || !context_.rights.remove || !wares_.Active() || wares_.IsEmpty())
        return;
    TWareOpsContext c;
    c.Storage = context_.services.storage;
    c.EventLog = context_.services.eventLog;
    c.ResetWaresVer = context_.services.resetWaresVer;
    c.KeepsDeletedCodes = context_.services.keepsDeletedCodes;
    c.Confirm = [this](const std::string& q) { return Ask(q); };
    TWareOps ops(c);
    // There are three outcomes: no value means the ware was deleted, an empty text means it
    // stopped with nothing to tell, and any other text is the reason to show. Only the first one
    // reloads the list.
    const auto stop = ops.Delete(CurrentWareCode(), wares_.FieldByName("NAME").AsString(), cardShown_);
    if (stop) {
        if (!stop->empty())
            Tell(*stop);
        return;
    }
    ReloadWares();
}

void TWareCatForm::JoinCurrentWare()
{
    if (!context_.services.joinWares || !wares_.Active() || wares_.IsEmpty())
        return;
    context_.services.joinWares(CurrentWareCode());
    ReloadWares();
}

// The one place where a ware is taken as the window's answer. With no ware, or in browse mode, it
// opens a card instead: on an empty list with the create right that is a card for a new ware,
// without the right nothing happens. Otherwise the ware must pass the service and disabled tests
// before the window closes.
void TWareCatForm::HandleWareSelection()
{
    if (!wares_.Active())
        return;
    const std::int32_t code = wares_.IsEmpty() ? 0 : CurrentWareCode();
    if (code <= 0 || entry_.browseMode) {
        if (context_.rights.create || code > 0)
            ShowWareCardForm(code <= 0, {}, false);
        return;
    }
    if (!entry_.allowServices && wares_.FieldByName("ISSERVICE").AsBoolean())
        return;
    if (context_.services.storage) {
        // The flag is asked from the database, not from the loaded list, whose row may be older. A
        // null or absent value counts as not disabled.
        const rtl::Variant disabled =
            context_.services.storage->SelectValue("SELECT IS_DISABLED FROM WARES WHERE CODE = ?", {rtl::Variant(code)});
        if (!disabled.IsNull() && !disabled.IsEmpty() && rtl::VarToBool(disabled)) {
            Tell("Невозможно выбрать товар, т.к. он не используется");
            return;
        }
    }
    // The code must be stored before accept(), which closes the dialog.
    wareCode_ = code;
    accept();
}

// Closes the window with a group as the answer. PositionOnStart has set wholeGroupCode_ to -1, so
// a different value tells that a group was taken. The mode is tested here as well, not only by
// hiding the menu item.
void TWareCatForm::TakeWholeGroup()
{
    if (!entry_.docPicker || entry_.browseMode)
        return;
    wholeGroupCode_ = CurrentGroupCode();
    accept();
}

// ---- search ----

bool TWareCatForm::InputBarCodeAndLocate(const std::string& barcode, bool focusGrid, bool silent)
{
    // Switching the tab can run TabChanged, which moves to the ware of the list tab. Doing it
    // first lets the barcode's own result have the last word.
    tabs_->setCurrentIndex(0);
    std::string code;
    const bool recognised = core::GetBarCodeOrGTIN(barcode, code);
    TBarcodeLocateInput in;
    in.recognised = recognised;
    in.silent = silent;
    std::int32_t group = 0;
    // The service is asked for the code that GetBarCodeOrGTIN extracted, not for the raw scan. It
    // may fill group and the several flag as well; an unrecognised scan is not looked up.
    if (recognised && context_.services.findWareByBarcode)
        in.wareCode = context_.services.findWareByBarcode(code, group, in.several);
    const ui::TMessageForm* box = ui::FindMessageForm();
    in.messageOpen = box && box->isVisible();
    in.downloadInfoAboutNewWare = context_.services.downloadInfoAboutNewWare;
    // BarcodeLocateStep decides and this switch carries it out. True is returned only when the
    // search ends on a ware, so callers such as PositionOnStart can try something else after
    // false.
    switch (BarcodeLocateStep(in)) {
    case TBarcodeLocateStep::Unknown: Tell(kUnknownBarcode); return false;
    case TBarcodeLocateStep::Choose: {
        CatOpsCloseMessageBox();
        // Several wares share the code. With no picker available the answer is -1, the same as a
        // cancelled choice.
        const std::int32_t picked = context_.services.pickMultBarcodeWare ? context_.services.pickMultBarcodeWare(code) : -1;
        if (picked < 0)
            return false;
        in.wareCode = picked;
        // The group must be that of the picked ware, so it is read anew; the earlier lookup could
        // not know which of them would be chosen. With both set, the case continues as an ordinary
        // find.
        if (context_.services.storage) {
            const db::TDeskRows rows = context_.services.storage->OpenRecordSet(
                "SELECT GroupCode FROM Wares WHERE Code = ?", {rtl::Variant(picked)});
            group = rows.Rows.empty() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
        }
        [[fallthrough]];
    }
    case TBarcodeLocateStep::Found: {
        CatOpsCloseMessageBox();
        // This is taken before LocateWare moves the row. It lets a repeated scan be recognised: if
        // the ware was already current and focusGrid is false, the second scan opens its barcodes.
        const std::int32_t before = CurrentWareCode();
        LocateWare(group, in.wareCode);
        if (!focusGrid && in.wareCode == before && wares_.Active() && !wares_.IsEmpty())
            ShowWareBarcodes();
        grid_->setFocus();
        return true;
    }
    // The new ware's card gets the extracted code. False is returned even if the ware is then
    // saved, because the scan did not find an existing one.
    case TBarcodeLocateStep::NewWare: ShowWareCardForm(true, code, true); return false;
    case TBarcodeLocateStep::NotFound: Tell(kBarcodeNotFound, "Информация"); return false;
    case TBarcodeLocateStep::Silent: return false;
    }
    return false;
}

// Runs on each typed character, on the group's tab only; the list tab searches on Enter. It
// matches the text against the wares already loaded and makes no query.
void TWareCatForm::SearchChanged(const std::string& text)
{
    if (tabs_->currentIndex() != 0 || !wares_.Active())
        return;
    if (search_)
        search_->Entered();
    std::vector<TSearchListRow> rows;
    const db::TBookmark at = wares_.GetBookmark();
    // Collecting the rows walks the whole dataset, so the controls are disabled to keep the grid
    // from scrolling along. The bookmark puts the row back before they are enabled again, so
    // without a match the selection stays where it was.
    wares_.DisableControls();
    for (wares_.First(); !wares_.Eof(); wares_.Next())
        rows.push_back({wares_.FieldByName("CODE").AsInteger(), wares_.FieldByName("NAME").AsString()});
    if (wares_.BookmarkValid(at))
        wares_.GotoBookmark(at);
    wares_.EnableControls();
    if (const auto code = IncrementalMatch(text, rows))
        wares_.Locate("CODE", rtl::Variant(*code), {});
}

void TWareCatForm::SearchEnter()
{
    if (tabs_->currentIndex() == 1) {
        FindWareList();
        return;
    }
    if (!context_.services.storage)
        return;
    // The search object is made at the first Enter and then kept, so what it remembers lasts from
    // one Enter to the next. SearchChanged reports new typing to it through Entered().
    if (!search_)
        search_ = std::make_unique<TCatalogSearch>(*context_.services.storage);
    // The search moves the window only through these callbacks, so it needs no knowledge of the
    // form, the tree or the datasets.
    TCatalogSearchPort port;
    port.locateGroup = [this](std::int32_t g) {
        if (!groups_.Locate("GroupCode", rtl::Variant(g), {}))
            return false;
        if (QTreeWidgetItem* node = tree_->FindNodeById(g)) {
            tree_->EnsureVisible(node);
            tree_->setCurrentItem(node);
        }
        // Moving the dataset does not prove that the tree followed: the node may be missing. The
        // answer is therefore whether the group really became the current one.
        return CurrentGroupCode() == g;
    };
    port.locateWare = [this](std::int32_t w) { return wares_.Locate("CODE", rtl::Variant(w), {}); };
    // Silent is true, so a miss here does not interrupt the search with a message. focusGrid is
    // true, so meeting the current ware again does not open its barcodes.
    port.locateBarcode = [this](const std::string& b) { return InputBarCodeAndLocate(b, true, true); };
    port.bell = [] { serial::RingBell(); };
    TCatalogSearchOptions options;
    options.extIdentifiers = context_.options.extIdentifierUsage && context_.services.extIdentifierInWarePick;
    options.sortColumn = sort_.MarkedColumn();
    options.ascending = sort_.Ascending();
    // The search may move the group and the ware several times. The pair encloses all of it and is
    // closed on the exception path too, before any message is shown.
    BeginLocateWare();
    std::optional<std::string> error;
    try {
        error = search_->Enter(searchEdit_->text().toStdString(), options, port);
    } catch (...) {
        EndLocateWare();
        throw;
    }
    EndLocateWare();
    if (error)
        Tell(*error);
    else if (search_->FocusGrid())
        grid_->setFocus();
}

void TWareCatForm::FindWareList()
{
    if (!context_.services.storage)
        return;
    const TWareListQuery q =
        CrossGroupListQuery(searchEdit_->text().toStdString(), filter_.activity, filter_.onlyBundleComponents, listOrder_);
    if (q.error) {
        Tell(*q.error);
        return;
    }
    // The old list is closed before the test for an empty query, so a search that yields no query
    // clears the tab. A search refused with an error leaves the previous list in place.
    if (list_.Active())
        list_.Close();
    if (q.sql.empty())
        return;
    const db::TDeskRows rows = context_.services.storage->OpenRecordSet(q.sql, q.params);
    list_.DisableControls();
    list_.OpenEmpty();
    for (const auto& r : rows.Rows) {
        list_.Append();
        // The values are taken by position: name, code, group, disabled flag. The select list
        // built by CrossGroupListQuery has to keep this order. A null name becomes an empty text,
        // a null group 0 and a null flag false.
        list_.FieldByName("NAME").SetAsString(r[0].IsNull() ? "" : rtl::VarToStr(r[0]));
        list_.FieldByName("CODE").SetAsInteger(rtl::VarToInt(r[1]));
        list_.FieldByName("GROUPCODE").SetAsInteger(r[2].IsNull() ? 0 : rtl::VarToInt(r[2]));
        list_.FieldByName("Is_Disabled").SetAsBoolean(!r[3].IsNull() && rtl::VarToBool(r[3]));
        list_.Post();
    }
    list_.First();
    list_.EnableControls();
}

// The sorting is done by the query, so a click on a title runs the search again. It uses whatever
// the search edit holds now, which may differ from the text that produced the shown list.
void TWareCatForm::WareListTitleClicked(const std::string& column)
{
    listOrder_ = CrossGroupTitleClick(column, listOrder_, listAscending_);
    FindWareList();
}

// Makes the group's tree and ware list follow the ware selected in the list tab. It runs on a
// change in either direction and does nothing until a list has been found. Both codes must be
// nonzero.
void TWareCatForm::TabChanged()
{
    if (!list_.Active() || list_.IsEmpty())
        return;
    const std::int32_t group = list_.FieldByName("GROUPCODE").AsInteger();
    const std::int32_t ware = list_.FieldByName("CODE").AsInteger();
    if (group != 0 && ware != 0)
        LocateWare(group, ware);
}

void TWareCatForm::WareListDoubleClicked()
{
    if (!list_.Active() || list_.IsEmpty())
        return;
    const std::int32_t group = list_.FieldByName("GROUPCODE").AsInteger();
    const std::int32_t ware = list_.FieldByName("CODE").AsInteger();
    if (group == 0 && ware == 0)
        return;
    // The group is checked first so that a ware pointing to a group that does not exist gives a
    // message. HandleWareSelection acts on the current row of wares_, so it must not run unless
    // LocateWare has had a valid group to go to.
    if (!groups_.Locate("GroupCode", rtl::Variant(group), {})) {
        Tell("Товар привязан к несуществующей группе с кодом: " + std::to_string(group));
        return;
    }
    LocateWare(group, ware);
    HandleWareSelection();
}

// ---- labels and printouts ----

void TWareCatForm::PrintGroupLabels()
{
    if (!context_.services.storage)
        return;
    TLabelStyleChoice choice;
    int count = 1;
    if (context_.services.chooseLabelStyle) {
        if (!context_.services.chooseLabelStyle(false, choice, count))
            return;
    } else {
        TCatLabelsStyleForm form(this);
        if (form.exec() != QDialog::Accepted)
            return;
        choice = form.Choice();
    }
    // Lets the window redraw where the dialog stood before the rows are gathered. Processing
    // events can run other handlers, which is why the group dataset is tested after it and not
    // before.
    repaint();
    QApplication::processEvents();
    if (!groups_.Active() || groups_.IsEmpty())
        return;
    // The current group is always printed and comes first; the subgroups are added only if the
    // choice asks for them.
    std::vector<std::int32_t> codes{CurrentGroupCode()};
    if (choice.groupAndSubgroups)
        for (std::int32_t g : GroupOps().SubgroupCodes(CurrentGroupCode()))
            codes.push_back(g);
    std::vector<TLabelSourceRow> rows;
    {
        // The hourglass is on a stack, so the push needs exactly one pop: here on the exception
        // path or below on the normal one.
        PushCursor(crHourGlass);
        try {
            rows = GroupLabelRows(*context_.services.storage, codes, filter_.activity);
        } catch (...) {
            PopCursor();
            throw;
        }
        PopCursor();
    }
    // A copy, so the default show function set below lives for this print only and the services
    // stay unchanged.
    TLabelsPrintPorts ports = context_.services.labelPorts;
    if (!ports.show)
        ports.show = [this](std::unique_ptr<report::TPreparedReport> r) { ShowReport(std::move(r)); };
    PrintLabels(context_.services.labels, choice.labelStyle, choice.barcodes, std::move(rows), ports, this);
}

// Prints labels for the current ware alone. Unlike the group's printout, it needs the number of
// copies, so the style dialog is switched to show that field and the count is passed to the rows.
// Name and price come from the loaded list row.
void TWareCatForm::PrintWareLabels()
{
    if (!context_.services.storage || !wares_.Active() || wares_.IsEmpty())
        return;
    TLabelStyleChoice choice;
    int count = 0;
    if (context_.services.chooseLabelStyle) {
        if (!context_.services.chooseLabelStyle(true, choice, count))
            return;
    } else {
        TCatLabelsStyleForm form(this);
        form.SetLabelsCountView();
        if (form.exec() != QDialog::Accepted)
            return;
        choice = form.Choice();
        count = form.LabelsCount();
    }
    repaint();
    const auto rows = WareLabelRows(CurrentWareCode(), wares_.FieldByName("NAME").AsString(),
                                    rtl::Currency::FromDouble(wares_.FieldByName("PRICE").AsFloat()), count);
    TLabelsPrintPorts ports = context_.services.labelPorts;
    if (!ports.show)
        ports.show = [this](std::unique_ptr<report::TPreparedReport> r) { ShowReport(std::move(r)); };
    PrintLabels(context_.services.labels, choice.labelStyle, choice.barcodes, rows, ports, this);
}

void TWareCatForm::PrintLabel()
{
    if (!context_.services.storage || !wares_.Active() || wares_.IsEmpty())
        return;
    const std::int32_t code = CurrentWareCode();
    // The price is read from the database instead of the list. Only a missing price is refused; a
    // stored 0 passes this test and is printed.
    const rtl::Variant price =
        context_.services.storage->SelectValue("SELECT Price FROM Wares WHERE Code = ?", {rtl::Variant(code)});
    if (price.IsNull() || price.IsEmpty()) {
        Tell(kNoPriceRefusal);
        return;
    }
    TSingleLabelWare w;
    w.code = code;
    w.name = wares_.FieldByName("NAME").AsString();
    w.price = rtl::Currency::FromDouble(rtl::VarToDouble(price));
    w.listBarcode = wares_.FieldByName("BARCODE").AsString();
    w.showBarcodesChecked = showBarcodes_;
    ShowReport(PrepareSingleLabel(context_.services.labels, w));
}

// Prints the wares as the list holds them now, so the loaded rows decide what is on the page and
// no query is made for them.
void TWareCatForm::PrintGroup()
{
    const TWareGroupRow* g = FocusedGroup();
    if (!g || !wares_.Active())
        return;
    std::vector<TGroupListRow> rows;
    const db::TBookmark at = wares_.GetBookmark();
    // Both datasets are silenced while the rows are walked. Each way out restores the bookmark
    // first and then enables the controls, so the grid redraws once, on the row where the user
    // was.
    wares_.DisableControls();
    groups_.DisableControls();
    try {
        for (wares_.First(); !wares_.Eof(); wares_.Next())
            rows.push_back({wares_.FieldByName("CODE").AsInteger(), wares_.FieldByName("NAME").AsString(),
                            rtl::Currency::FromDouble(wares_.FieldByName("PRICE").AsFloat()),
                            wares_.FieldByName("Qty").AsFloat(), wares_.FieldByName("BCtype").AsInteger(),
                            wares_.FieldByName("BARCODE").AsString()});
    } catch (...) {
        if (wares_.BookmarkValid(at))
            wares_.GotoBookmark(at);
        wares_.EnableControls();
        groups_.EnableControls();
        throw;
    }
    if (wares_.BookmarkValid(at))
        wares_.GotoBookmark(at);
    wares_.EnableControls();
    groups_.EnableControls();
    // A group that is its own parent is the top of the tree and gets an empty path; for the others
    // the path is built from the parent upwards.
    const std::string parents = g->code == g->parentCode ? std::string() : data_.ParentsGroupNames(g->parentCode);
    ShowReport(PrepareGroupList(context_.services.labels, parents, g->name, rows));
}

}  // namespace warehouse
