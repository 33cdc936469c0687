#include "configurator/app/ui/dictionary_pages.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "configurator/app/config_dm.h"
#include "configurator/app/dictionary_rules.h"
#include "configurator/app/rule_handlers.h"
#include "configurator/app/station_params_logic.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/db/bonus_params.h"
#include "data/db/db_adapter.h"
#include "data/shop/ui/ware_pick_form.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/ui/db_tree_view.h"

namespace configurator {

namespace dbx = data::dbx;

// ---- TDictionaryPage ----

TDictionaryPage::TDictionaryPage(TDM& dm, const char* component, const std::vector<TGridColumn>& columns,
                                 QWidget* parent)
    : TTablePage(dm, component, columns, parent)
{
    grids_.push_back(grid_);
    grid_->setObjectName(QString::fromUtf8(component) + "Grid");
    extra_ = new QWidget;
    auto* l = new QVBoxLayout(extra_);
    l->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, extra_, 1);
}

TConfigGrid* TDictionaryPage::AddGrid(const char* component, const char* name, const QString& title,
                                      const std::vector<TGridColumn>& columns)
{
    TConfigTable* table = dm_.Table(component);
    if (!table)
        return nullptr;
    auto* grid = new TConfigGrid(*table, columns);
    grid->setObjectName(name);
    grid->ChoicesFor = [this, component](const std::string& column, TCellChoices& choices) {
        return NameColumnChoices(dm_, component, column, choices);
    };
    BindNavigator(grid);
    auto* l = static_cast<QVBoxLayout*>(extra_->layout());
    if (!title.isEmpty())
        l->addWidget(new QLabel(title));
    l->addWidget(grid, 1);
    grids_.push_back(grid);
    return grid;
}

void TDictionaryPage::SetGridTitle(const QString& title)
{
    auto* l = static_cast<QVBoxLayout*>(layout());
    const int at = l->indexOf(grid_);
    if (at >= 0)
        l->insertWidget(at, new QLabel(title));
}

TConfigGrid* TDictionaryPage::GridOf(const std::string& component) const
{
    for (TConfigGrid* g : grids_)
        if (&g->Table() == dm_.Table(component))
            return g;
    return nullptr;
}

void TDictionaryPage::PostAll()
{
    for (TConfigGrid* g : grids_)
        if (rules::Editing(g->Table()))
            g->Table().Post();
}

// ---- Personnel ----

TPersonnelPage::TPersonnelPage(TDM& dm, QWidget* parent) : QWidget(parent)
{
    pages_ = new QTabWidget(this);
    pages_->setToolTip("Конфигурирование списка сотрудников");
    operators_ = new TDictionaryPage(dm, "tblOperators",
                                     {{"OperatorID", "Код"},
                                      {"OperatorName", "Ф.И.О. Сотрудника"},
                                      {"TableNumber", "Табельный номер"},
                                      {"BirthDate", "Дата рождения"},
                                      {"JobTitle", "Должность"},
                                      {"INN", "ИНН"}},
                                     pages_);
    // The code is the new row's rule's, never typed.
    jobTypes_ = new TDictionaryPage(dm, "tblJobTypes", {{"JobID", "Код", true}, {"JobTitle", "Должность"}}, pages_);
    pages_->addTab(operators_, "Сотрудники");
    pages_->addTab(jobTypes_, "Должности");
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        TTablePage::Guarded([this] {
            for (TDictionaryPage* p : {operators_, jobTypes_}) {
                p->PostAll();
                p->Grid()->Table().Refresh();
            }
        });
    });
    auto* l = new QVBoxLayout(this);
    l->addWidget(pages_);
}

// ---- Coupons ----

TCouponsPage::TCouponsPage(TDM& dm, QWidget* parent)
    : TDictionaryPage(dm, "tblCoupons",
                      {{"ID", "Код"},
                       {"IsHidden", "Выкл"},
                       {"Name", "Наименование"},
                       {"InLiters", "В литрах"},
                       {"EcrSection", "Секция ККМ"},
                       {"DontPrintChecks", "Не печатать чеки"},
                       {"UseCreditRPT", "Закрывать чеки типом оплаты \"Кредит\""},
                       {"IsCard", "Плат. карта"},
                       {"Nominals", "Номиналы"}},
                      parent)
{
    if (db::TField* f = dm.Table("tblCoupons")->FindField("InLiters"))
        f->OnGetText = [](db::TField& field, std::string& text, bool display) {
            if (display && !field.IsNull())
                text = field.AsBoolean() ? "Литровый" : "Рублевый";
        };
    // A change goes into the current coupon's row, which the grid posts.
    auto store = [this, &dm](const char* field, auto set) {
        TTablePage::Guarded([&] {
            TConfigTable& t = *dm.Table("tblCoupons");
            if (t.IsEmpty())
                return;
            if (!rules::Editing(t))
                t.Edit();
            set(t.FieldByName(field));
        });
    };
    // The coupon's own advertising text, printed on its receipts under the
    // station's.
    static_cast<QVBoxLayout*>(Extra()->layout())->addWidget(new QLabel("Рекламный текст"));
    advText_ = new QPlainTextEdit;
    advText_->setObjectName("AdvText");
    advText_->setReadOnly(dm.ViewOnly());
    advText_->setMaximumHeight(advText_->fontMetrics().lineSpacing() * 5);
    static_cast<QVBoxLayout*>(Extra()->layout())->addWidget(advText_);
    connect(advText_, &QPlainTextEdit::textChanged, this, [this, store] {
        if (loadingAdvText_)
            return;
        const QString text = advText_->toPlainText();
        // The column holds kCouponAdvTextLength characters, a line end two
        // of them (kept as CR LF): what goes past it is not taken.
        if (text.size() + text.count(QLatin1Char('\n')) > kCouponAdvTextLength) {
            const int at = std::min<int>(advText_->textCursor().position(), static_cast<int>(advTextShown_.size()));
            const QSignalBlocker block(advText_);
            advText_->setPlainText(advTextShown_);
            QTextCursor cursor = advText_->textCursor();
            cursor.setPosition(at);
            advText_->setTextCursor(cursor);
            return;
        }
        advTextShown_ = text;
        const std::string stored = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
        store("AdvText", [&stored](db::TField& f) { f.SetAsString(stored); });
    });
    checkNumbers_ = new QCheckBox("Проверка номеров талонов");
    checkNumbers_->setObjectName("bdcbCheckCouponNumbers");
    checkNumbers_->setEnabled(!dm.ViewOnly());
    static_cast<QVBoxLayout*>(Extra()->layout())->addWidget(checkNumbers_);
    numbering_ = new QWidget;
    auto* nl = new QVBoxLayout(numbering_);
    nl->setContentsMargins(0, 0, 0, 0);
    // A check box of the numbering pane over a boolean field of the coupon.
    auto addBox = [this, &dm, nl, store](const char* field, const char* caption) {
        auto* box = new QCheckBox(QString::fromUtf8(caption));
        box->setObjectName(field);
        box->setEnabled(!dm.ViewOnly());
        nl->addWidget(box);
        numberingBoxes_.emplace_back(field, box);
        connect(box, &QCheckBox::clicked, this, [store, field](bool on) {
            store(field, [on](db::TField& f) { f.SetAsBoolean(on); });
        });
    };
    addBox("ImManualInput", "Разрешить ручной ввод номеров");
    addBox("NumberingBySeries", "Нумерация по сериям");
    nl->addWidget(new QLabel("Маска ввода"));
    inputMask_ = new QLineEdit;
    inputMask_->setObjectName("InputMask");
    inputMask_->setReadOnly(dm.ViewOnly());
    nl->addWidget(inputMask_);
    connect(inputMask_, &QLineEdit::textEdited, this, [store](const QString& text) {
        const std::string mask = text.toStdString();
        store("InputMask", [&mask](db::TField& f) { f.SetAsString(mask); });
    });
    nl->addWidget(new QLabel("(* - любой символ, $ - серия, # - номер)"));
    addBox("DontSearchInGivenCoupons", "Не проверять выдачу");
    static_cast<QVBoxLayout*>(Extra()->layout())->addWidget(numbering_);
    if (TConfigGrid* series =
            AddGrid("tblCouponSeries", "couponSeriesGrid", "", {{"Series", "Серия"}, {"ProductName", "НП"}, {"Nominal", "Номинал"}})) {
        // The series grid belongs to the numbering pane.
        series->setParent(numbering_);
        nl->addWidget(series);
    }
    AddGrid("tblCouponDiscounts", "couponDiscountsGrid", "Скидки",
            {{"ProductName", "НП"}, {"DiscountTypeName", "Тип скидки"}, {"DiscountValue", "Скидка"}});
    connect(checkNumbers_, &QCheckBox::clicked, this, [this, store](bool on) {
        store("InputByMask", [on](db::TField& f) { f.SetAsBoolean(on); });
        CouponChanged();
    });
    TConfigTable& coupons = *dm.Table("tblCoupons");
    previousScroll_ = coupons.AfterScroll;
    coupons.AfterScroll = [this](db::TDataSet& t) {
        if (previousScroll_)
            previousScroll_(t);
        CouponChanged();
    };
    CouponChanged();
}

TCouponsPage::~TCouponsPage() { Grid()->Table().AfterScroll = previousScroll_; }

void TCouponsPage::CouponChanged()
{
    TConfigTable& t = Grid()->Table();
    const bool on = t.Active() && !t.IsEmpty() && rules::BoolOf(t.FieldByName("InputByMask"));
    checkNumbers_->setChecked(on);
    numbering_->setVisible(on);
    const bool row = t.Active() && !t.IsEmpty();
    for (auto& [field, box] : numberingBoxes_) {
        db::TField* f = row ? t.FindField(field) : nullptr;
        box->setChecked(f && rules::BoolOf(*f));
    }
    if (inputMask_) {
        db::TField* f = row ? t.FindField("InputMask") : nullptr;
        inputMask_->setText(f && !f->IsNull() ? QString::fromStdString(f->AsString()) : QString());
    }
    if (advText_) {
        db::TField* f = row ? t.FindField("AdvText") : nullptr;
        advTextShown_ = f && !f->IsNull() ? QString::fromStdString(f->AsString()).remove(QLatin1Char('\r')) : QString();
        loadingAdvText_ = true;
        advText_->setPlainText(advTextShown_);
        loadingAdvText_ = false;
    }
}

QCheckBox* TCouponsPage::NumberingBox(const std::string& field) const
{
    for (const auto& [name, box] : numberingBoxes_)
        if (name == field)
            return box;
    return nullptr;
}

// ---- Lists ----

void TListsPage::LoadLitreRounding()
{
    TConfigTable* cfg = dm_.Table("tblRudConfig");
    if (!litreRounding_ || !cfg)
        return;
    const db::TField* f = cfg->Active() && !cfg->IsEmpty() ? cfg->FindField("DozeRoundTypeByLitrCalc") : nullptr;
    litreRounding_->setCurrentIndex(!f || f->IsNull() ? -1 : litreRounding_->findData(f->AsInteger()));
}

void TListsPage::showEvent(QShowEvent* event)
{
    TDictionaryPage::showEvent(event);
    LoadLitreRounding();
}

TListsPage::TListsPage(TDM& dm, QWidget* parent)
    : TDictionaryPage(dm, "tblClients",
                      {{"ClientCode", "Код"},
                       {"ClientName", "Наименование"},
                       {"INN", "ИНН"},
                       {"InStopList", "Заблокирован"},
                       {"UseCreditRPT", "Закрывать чеки типом оплаты \"Кредит\""}},
                      parent)
{
    setToolTip("Конфигурирование ведомостей");
    AddGrid("tblAccounts", "accountsGrid", "  Счета",
            {{"AccountNumber", "Счет|№"},
             {"AccountName", "Счет|Наименование счета"},
             {"OwnerName", "Счет|ФИО владельца"},
             {"AccountTypeName", "Тип счета"},
             {"ProductName", "НП"},
             {"CarName", "Авто|Марка"},
             {"CarNumber", "Авто|Госномер"},
             {"IsVehicleAccount", "Счет АМ"},
             {"MonthlyLimit", "Лимит на месяц"},
             {"DailyLimit", "Лимит на сутки"},
             {"Discount", "Скидка"},
             {"Rest", "Остаток"},
             {"IsBlocked", "Забло- кирован"},
             {"ExternalID", "Внешний идентификатор"}});
    AddGrid("tblDiscounts", "clientDiscountsGrid", "  Скидки клиента",
            {{"ProductName", "НП"},
             {"DiscountTypeName", "Тип"},
             {"Discount", "Величина"},
             {"StartDate", "Срок действия|c"},
             {"EndDate", "Срок действия|по"}});
    // The begun litre's rounding is the station's: the choice goes into
    // the configuration row, saved with the station parameters.
    if (TConfigTable* cfg = dm.Table("tblRudConfig"); cfg && cfg->FindField("DozeRoundTypeByLitrCalc")) {
        auto* rounding = new QHBoxLayout;
        rounding->addWidget(new QLabel("Округление начатого литра:"));
        litreRounding_ = new QComboBox;
        litreRounding_->setObjectName("DozeRoundTypeByLitrCalc");
        for (const TStationChoice& c : DozeRoundByLitreChoices())
            litreRounding_->addItem(QString::fromStdString(c.Text), c.Value);
        LoadLitreRounding();
        litreRounding_->setEnabled(!cfg->ReadOnly);
        rounding->addWidget(litreRounding_);
        rounding->addStretch();
        static_cast<QVBoxLayout*>(Extra()->layout())->addLayout(rounding);
        connect(litreRounding_, qOverload<int>(&QComboBox::activated), this, [this, cfg](int index) {
            if (index < 0)
                return;
            const int value = litreRounding_->itemData(index).toInt();
            TTablePage::Guarded([&] {
                if (cfg->IsEmpty())
                    return;
                if (!rules::Editing(*cfg))
                    cfg->Edit();
                cfg->FieldByName("DozeRoundTypeByLitrCalc").SetAsInteger(value);
            });
        });
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Код или наименование клиента:"));
    searchText_ = new QLineEdit;
    searchText_->setObjectName("edClientSearch");
    row->addWidget(searchText_);
    static_cast<QVBoxLayout*>(Extra()->layout())->insertLayout(0, row);
    find_ = Button("BitBtn1", "Найти", [this] {
        search_.FindNext(Grid()->Table(), searchText_->text().toStdString());
    });
    row->addWidget(find_);
    rest_ = Button("btnChangeAccountRest", "Изменить остаток счета", [&dm] { ChangeAccountRest(dm); });
    rest_->setToolTip("Изменить текущий остаток выделенного счета");
    rest_->setVisible(!dm.ViewOnly() && AccountRestChangeAllowed());
    resetPassword_ = Button("btnResetAuPassword", "Сброс пароля", [this, &dm] {
        if (!core::WConfirm("Сбросить пароль управления ведомостями?", "Подтвердите", false))
            return;
        TConfigTable& cfg = *dm.Table("tblRudConfig");
        if (!rules::Editing(cfg))
            cfg.Edit();
        cfg.FieldByName("AccAdmPwHash").Clear();
        cfg.Post();
        resetPassword_->hide();
    });
    const TConfigTable* cfg = dm.Table("tblRudConfig");
    const db::TField* hash = cfg ? cfg->FindField("AccAdmPwHash") : nullptr;
    resetPassword_->setVisible(!dm.ViewOnly() && hash && !rules::Blank(*hash));
}

void TListsPage::Left()
{
    PostAll();
    search_.Reset();
}

// ---- Shop ----

TShopPage::TShopPage(TDM& dm, QWidget* parent) : QWidget(parent), dm_(dm)
{
    pages_ = new QTabWidget(this);
    pages_->setToolTip("Конфигурирование магазина");
    catalogue_ = new TDictionaryPage(dm, "tblWareGroups",
                                     {{"GroupName", "Группы товаров и услуг"},
                                      {"EcrSection", "Секция ККМ"},
                                      {"GroupCode", "Код"},
                                      {"CashlessEcrSection", "Б/Н секция ККМ"},
                                      {"TaxSystemName", "СНО"},
                                      {"AllowSmartCardPayment", "Продажа по С/К"},
                                      {"HotKeyOnSale", "Быстрая клавиша"},
                                      {"MarkTypeCode", "Код маркировки"}},
                                     pages_);
    catalogue_->AddGrid("tblWareUnits", "unitsGrid", "Базовые единицы измерения",
                        {{"Name", "Наименование"}, {"Description", "Описание"}});
    catalogue_->AddGrid("tblWares", "waresGrid", "Товары и услуги в группе",
                        {{"Code", "Код"},
                         {"Name", "Наименование"},
                         {"IsService", "Услуга"},
                         {"Price", "Цена"},
                         {"UnitsName", "Ед. изм."},
                         {"HotKey", "Быстр. клав."},
                         {"NDS", "НДС"},
                         {"EcrItemTypeName", "Тип товара для кассы"}});
    catalogue_->Button("miAddSubGroup", "Добавить подгруппу", [this] {
        TConfigTable& groups = catalogue_->Grid()->Table();
        TDictionaryRules* dictRules = dm_.DictionaryRules();
        if (!dictRules)
            return;
        // The parent holds for this one insert.
        dictRules->NewGroupParent = groups.IsEmpty() ? 0 : rules::IntOf(groups.FieldByName("GroupCode"));
        struct TReset {
            TDictionaryRules* r;
            ~TReset() { r->NewGroupParent = 0; }
        } reset{dictRules};
        groups.Append();
    });
    // The tree follows the groups' table the grid edits: group 0 is its
    // own parent and the root of every other group.
    groupSource_ = std::make_unique<db::TDataSource>(&catalogue_->Grid()->Table());
    groupTree_ = new ui::TDBTreeView;
    groupTree_->setObjectName("wareGroupTree");
    groupTree_->setHeaderLabel("Группы товаров и услуг");
    groupTree_->SetRootID(0);
    groupTree_->IncludeRoot = true;
    groupTree_->SetIDField("GroupCode");
    groupTree_->SetParentIDField("ParentGroupCode");
    groupTree_->SetDisplayField("GroupName");
    // Names, sections and the rest are edited in the grid, under its rules.
    groupTree_->ReadOnly = true;
    // An open folder for an expanded node, a closed one else; siblings at an
    // odd place are painted in the tip colour so the rows read apart.
    auto nodeLook = [this](QTreeWidgetItem* i) {
        i->setIcon(0, style()->standardIcon(i->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
        QTreeWidgetItem* up = i->parent();
        const int place = up ? up->indexOfChild(i) : groupTree_->indexOfTopLevelItem(i);
        i->setBackground(0, place % 2 ? palette().color(QPalette::ToolTipBase) : QColor(Qt::white));
    };
    groupTree_->OnRebuildTree = [this, nodeLook] {
        for (QTreeWidgetItemIterator it(groupTree_); *it; ++it)
            nodeLook(*it);
    };
    groupTree_->SetDataSource(groupSource_.get());
    connect(groupTree_, &QTreeWidget::itemExpanded, this, nodeLook);
    connect(groupTree_, &QTreeWidget::itemCollapsed, this, nodeLook);
    groupTree_->setDragDropMode(QAbstractItemView::DragDrop);
    groupTree_->setDragEnabled(false);
    groupTree_->setAcceptDrops(false);
    groupTree_->viewport()->setAcceptDrops(false);
    groupTree_->viewport()->installEventFilter(this);
    static_cast<QVBoxLayout*>(catalogue_->Extra()->layout())->insertWidget(0, groupTree_, 1);
    changeGroup_ = catalogue_->Button("btnChangeWareGroup", "Изменить группу товара", [this] { ChangeWareGroup(); });
    catalogue_->Button("btnFindWare", "Поиск", [this] { FindWare(); });
    pages_->addTab(catalogue_, "Товары и услуги");
    if (dm.Table("tblTradeObjs")) {
        tradeObjects_ = new TDictionaryPage(dm, "tblTradeObjs",
                                            {{"Code", "Код"}, {"ObjTypeName", "Тип"}, {"Name", "Наименование"}}, pages_);
        pages_->addTab(tradeObjects_, "Торговые объекты");
    }
    connect(pages_, &QTabWidget::currentChanged, this, [this] { TTablePage::Guarded([this] { catalogue_->PostAll(); }); });
    auto* l = new QVBoxLayout(this);
    l->addWidget(pages_);
    UpdateWareEditability();
}

void TShopPage::UpdateWareEditability()
{
    if (dm_.ViewOnly())
        return;
    const bool editable = dm_.Marks().WaresEditable();
    auto apply = [&](const char* component, bool (*rule)(const std::string&, bool)) {
        if (TConfigTable* t = dm_.Table(component))
            for (int i = 0; i < t->FieldCount(); ++i)
                t->Fields(i).ReadOnly = !rule(t->Fields(i).FieldName, editable);
    };
    apply("tblWares", &WareColumnEditable);
    apply("tblWareGroups", &WareGroupColumnEditable);
    if (TConfigGrid* units = catalogue_->GridOf("tblWareUnits"))
        units->ReadOnly = !editable;
    if (changeGroup_)
        changeGroup_->setEnabled(editable);
    if (groupTree_) {
        // The viewport is where a drop lands and where the page catches it,
        // so it takes drops with the view.
        groupTree_->setDragEnabled(editable);
        groupTree_->setAcceptDrops(editable);
        groupTree_->viewport()->setAcceptDrops(editable);
    }
}

TShopPage::~TShopPage()
{
    // The tree lets go of its source before the source goes.
    if (groupTree_)
        groupTree_->SetDataSource(nullptr);
}

bool TShopPage::DropGroup(std::int32_t code, std::int32_t target)
{
    bool moved = false;
    TTablePage::Guarded([&] { moved = MoveWareGroupUnder(dm_, code, target); });
    if (moved && groupTree_)
        if (QTreeWidgetItem* node = groupTree_->FindNodeById(code)) {
            groupTree_->EnsureVisible(node);
            groupTree_->setCurrentItem(node);
        }
    return moved;
}

bool TShopPage::eventFilter(QObject* watched, QEvent* event)
{
    // The tree never moves its own items: the drop becomes a new parent
    // written to the table, and the table's change rebuilds the tree.
    if (groupTree_ && watched == groupTree_->viewport() && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        QTreeWidgetItem* dragged = groupTree_->currentItem();
        QTreeWidgetItem* target = groupTree_->itemAt(drop->position().toPoint());
        if (dragged && target) {
            const auto code = static_cast<std::int32_t>(ui::TDBTreeView::NodeId(dragged));
            const auto onto = static_cast<std::int32_t>(ui::TDBTreeView::NodeId(target));
            QTimer::singleShot(0, this, [this, code, onto] { DropGroup(code, onto); });
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TShopPage::ChangeWareGroup()
{
    TConfigTable* wares = dm_.Table("tblWares");
    if (!wares || wares->IsEmpty())
        return;
    const std::int32_t current = rules::IntOf(wares->FieldByName("GroupCode"));
    std::int32_t group = -1;
    if (AskGroup) {
        group = AskGroup(current);
    } else {
        data::ui::TWareGroupSelector selector(current, this);
        if (selector.exec() == QDialog::Accepted)
            group = selector.SelectedGroup();
        else if (rules::Editing(*wares))
            wares->Cancel();
    }
    if (group >= 0)
        MoveWareToGroup(dm_, group);
}

void TShopPage::FindWare()
{
    catalogue_->PostAll();
    std::int32_t code = -1, group = -1;
    if (PickWare) {
        code = PickWare();
        group = PickedGroup ? PickedGroup() : -1;
    } else {
        data::ui::TWarePickOptions options;
        options.Kind = 6;
        code = data::ui::PickWare(options, "", 0, -1, this);
        group = data::ui::PickedWareGroup();
    }
    if (code >= 0)
        LocatePickedWare(dm_, group, code);
}

// ---- Bonuses ----

TBonusPage::TBonusPage(TDM& dm, QWidget* parent) : QWidget(parent)
{
    (void)dm;
    auto* l = new QVBoxLayout(this);
    const char* texts[7] = {
        "При наличии карты начислять бонусы",
        "Разрешить оплату бонусами",
        "При отсутствии карты запрашивать подтверждение на отказ от использования бонусной карты",
        "При наличии карты начислять бонусы",
        "Разрешить оплату бонусами",
        "При отсутствии карты запрашивать подтверждение на отказ от использования бонусной карты",
        "Переводить ТРК в режим \"Пауза\" после получения скидки",
    };
    for (int bit = 0; bit < 7; ++bit) {
        boxes_[static_cast<std::size_t>(bit)] = new QCheckBox(QString::fromUtf8(texts[bit]));
        boxes_[static_cast<std::size_t>(bit)]->setObjectName(QString("chkBonus%1").arg(bit));
    }
    auto* fuel =
        new QGroupBox("Параметры продажи топлива по другим видам оплаты (наличные, плат.карты и т.д.):");
    auto* fl = new QVBoxLayout(fuel);
    for (int bit : {0, 1, 2, 6})
        fl->addWidget(boxes_[static_cast<std::size_t>(bit)]);
    auto* wares =
        new QGroupBox("Параметры продажи товаров/услуг по другим видам оплаты (наличные, плат.карты и т.д.):");
    auto* wl = new QVBoxLayout(wares);
    for (int bit : {3, 4, 5})
        wl->addWidget(boxes_[static_cast<std::size_t>(bit)]);
    auto* general = new QGroupBox("Общие параметры");
    auto* gl = new QVBoxLayout(general);
    auto* sectionRow = new QHBoxLayout;
    sectionRow->addWidget(new QLabel("Секция ККМ для полной оплаты бонусами:"));
    fullBonusSection_ = new QSpinBox;
    fullBonusSection_->setObjectName("dbedFullBonusSaleEcrSection");
    fullBonusSection_->setRange(0, 99);
    sectionRow->addWidget(fullBonusSection_);
    sectionRow->addStretch();
    gl->addLayout(sectionRow);
    disallowPartial_ = new QCheckBox("Запретить частичную оплату бонусами");
    disallowPartial_->setObjectName("dbchkDisallowPartialBonusSale");
    askPaidAmount_ = new QCheckBox("Запрашивать количество бонусов при списании");
    askPaidAmount_->setObjectName("dbchkAskBonusesPaidAmount");
    gl->addWidget(disallowPartial_);
    gl->addWidget(askPaidAmount_);
    // Asking how many bonuses to pay makes sense only where a part may be paid.
    connect(disallowPartial_, &QCheckBox::toggled, askPaidAmount_, [this](bool on) { askPaidAmount_->setEnabled(!on); });
    const bool editable = !dm.ViewOnly();
    for (QWidget* w : std::initializer_list<QWidget*>{fullBonusSection_, disallowPartial_})
        w->setEnabled(editable);
    if (!editable)
        askPaidAmount_->setEnabled(false);
    l->addWidget(general);
    l->addWidget(fuel);
    l->addWidget(wares);
    l->addStretch();
    LoadBonusCheckBoxes();
}

void TBonusPage::LoadBonusCheckBoxes()
{
    const std::int32_t word = data::ReadBonusParams().Word();
    for (int bit = 0; bit < 7; ++bit)
        boxes_[static_cast<std::size_t>(bit)]->setChecked(word & (1 << bit));
    fullBonusSection_->setValue(dbx::SelectInt("select FullBonusSaleEcrSection from afscfg", 0));
    disallowPartial_->setChecked(dbx::SelectBool("select DisallowPartialBonusSale from afscfg", false));
    askPaidAmount_->setChecked(dbx::SelectBool("select AskBonusesPaidAmount from afscfg", false));
    if (disallowPartial_->isEnabled())
        askPaidAmount_->setEnabled(!disallowPartial_->isChecked());
}

void TBonusPage::SaveBonusCheckBoxes()
{
    std::int32_t word = 0;
    for (int bit = 0; bit < 7; ++bit)
        if (boxes_[static_cast<std::size_t>(bit)]->isChecked())
            word |= 1 << bit;
    data::WriteBonusParams(data::TBonusParams::FromWord(word));
    dbx::ExecSQL(data::FormatSQL(
        "update afscfg set FullBonusSaleEcrSection = %d, DisallowPartialBonusSale = %d, AskBonusesPaidAmount = %d",
        {fullBonusSection_->value(), disallowPartial_->isChecked() ? 1 : 0, askPaidAmount_->isChecked() ? 1 : 0}));
}

}  // namespace configurator
