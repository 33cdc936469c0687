// The station page's sheets.
#include "configurator/app/ui/station_params_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "configurator/app/config_dm.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The option chunks as the station configuration row holds them.
core::TProgOptChunks StoredChunks()
{
    // Value-initialised, so when afscfg has no row every chunk stays 0 and all option bits read as
    // clear.
    core::TProgOptChunks chunks{};
    auto rs = data::dbx::OpenRecordSet("select Flags, Flags2, Flags3, Flags4, Flags5, Flags6, Flags7, Flags8 from afscfg");
    if (rs->GetRowCount() > 0)
        for (int i = 0; i < core::kProgOptChunkCount; ++i) {
            // Fields are taken by position, so the order of the select list decides which column
            // fills which chunk: index 0 is Flags and index 7 is Flags8. Reordering the columns
            // would move every option to another bit range without raising an error.
            const rtl::Variant v = rs->GetRowFieldByIndexOrName(0, rtl::Variant(i));
            // A null or empty column counts as 0. The database holds signed integers while the
            // chunks are bit masks, and the cast keeps the bits: a stored -1 becomes 0xFFFFFFFF,
            // all 32 bits set.
            chunks[static_cast<std::size_t>(i)] =
                v.IsNull() || v.IsEmpty() ? 0u : static_cast<std::uint32_t>(rtl::VarToInt(v));
        }
    return chunks;
}

// A check box over a Boolean field of the station row.
class TRowCheckBox : public QCheckBox {
public:
    // The box keeps a reference to the row and the bare pointer to the field name, so both must
    // outlive it.
    TRowCheckBox(TConfigTable& row, const TStationFieldEdit& def, bool viewOnly)
        : QCheckBox(Q(def.Label)), row_(row), field_(def.Field)
    {
        setObjectName(def.Field);
        setEnabled(!viewOnly && !row_.ReadOnly);
        // The field is looked up only in an open table that has a record. A missing field, like a
        // null one, shows as unchecked, so null and false look the same until the user clicks.
        db::TField* f = row_.Active() && !row_.IsEmpty() ? row_.FindField(field_) : nullptr;
        setChecked(f && !f->IsNull() && f->AsBoolean());
        // clicked comes from the user's action and not from setChecked, so showing the stored
        // value never writes it back to the row.
        connect(this, &QCheckBox::clicked, this, [this](bool on) {
            if (!StoreInRow(row_, [on](db::TField& f) { f.SetAsBoolean(on); }, field_)) {
                // When the row does not take the value, the box returns to its former state. The
                // blocker keeps this correction from reaching listeners as a change made by the
                // user.
                const QSignalBlocker block(this);
                setChecked(!on);
            }
        });
    }

private:
    TConfigTable& row_;
    const char* field_;
};

// The dose rounding kinds as a radio group over DozeRoundType.
QGroupBox* DozeRoundGroup(TConfigTable& row, bool viewOnly)
{
    auto* box = new QGroupBox(QStringLiteral("Тип округления при вычислении дозы по сумме"));
    box->setObjectName("rgDozeRoundType");
    auto* l = new QVBoxLayout(box);
    // An empty optional leaves every button unchecked, and so does a stored number that matches
    // none of the choices.
    const std::optional<std::int32_t> stored = StoredInt(row, "DozeRoundType");
    for (const TStationChoice& c : DozeRoundChoices()) {
        auto* b = new QRadioButton(Q(c.Text));
        b->setChecked(stored && *stored == c.Value);
        b->setEnabled(!viewOnly && !row.ReadOnly);
        // Copied by value because the handler runs long after the loop variable is gone. The row
        // is captured by reference and has to outlive the group.
        const std::int32_t value = c.Value;
        QObject::connect(b, &QRadioButton::clicked, box, [&row, value] {
            StoreInRow(row, [value](db::TField& f) { f.SetAsInteger(value); }, "DozeRoundType");
        });
        l->addWidget(b);
    }
    return box;
}

// An edit of the row's field beside its label (a refusal names the field
// by its label).
TConfigFieldEdit* RowEdit(TConfigTable& row, const TStationFieldEdit& def, bool viewOnly)
{
    // A row without this field yields nullptr. Callers test for it and then leave out the label
    // together with the edit.
    db::TField* f = row.FindField(def.Field);
    if (!f)
        return nullptr;
    // A display label equal to the field name means none has been given, so a label set elsewhere
    // is kept. One trailing colon is cut, since it belongs to the form and not to a message:
    // "Сумма:" becomes "Сумма".
    if (f->DisplayLabel() == f->FieldName)
        f->SetDisplayLabel(QString::fromUtf8(def.Label).remove(QRegularExpression(":$")).toStdString());
    // Created without a parent; it gets one when the caller puts it into a sheet's layout.
    auto* edit = new TConfigFieldEdit(row, def.Field);
    edit->setReadOnly(viewOnly || row.ReadOnly);
    return edit;
}

}  // namespace

// The page is a child of the tab widget but not a tab itself: it holds the state and the slots,
// while three plain widgets become the tabs. The row's controls keep references to the row, so a
// given row must live as long as the sheets.
TStationParamsPage::TStationParamsPage(QTabWidget& sheets, bool viewOnly, std::string portsFile, TConfigTable* row)
    : QWidget(&sheets), viewOnly_(viewOnly), portsFile_(std::move(portsFile))
{
    setObjectName("stationParamsPage");
    // "Параметры": the categories of cash income.
    auto* params = new QWidget;
    params->setObjectName("mainParamsSheet");
    // The row's edits on the left, its lists, groups and the page's own
    // controls on the right.
    auto* columns = new QHBoxLayout(params);
    auto* el = new QFormLayout;
    auto* pl = new QFormLayout;
    columns->addLayout(el);
    columns->addLayout(pl, 1);
    if (row) {
        for (const TStationFieldEdit& e : StationParamEdits())
            if (TConfigFieldEdit* edit = RowEdit(*row, e, viewOnly_))
                el->addRow(Q(e.Label), edit);
        pl->addRow(DozeRoundGroup(*row, viewOnly_));
        for (const TStationFieldList& list : StationParamLists())
            pl->addRow(Q(list.Label), new TRowChoiceBox(*row, list.Field, list.Choices, viewOnly_));
        roundingPaymentType_ = new TRowChoiceBox(*row, "RoundingPaymentType", RoundingPaymentTypes(), viewOnly_);
        pl->addRow(QStringLiteral("Тип оплаты для округления безналичного отпуска"), roundingPaymentType_);
        auto* lottery = new QGroupBox(QStringLiteral(" Лотерея "));
        lottery->setObjectName("grpLottery");
        auto* ll = new QFormLayout(lottery);
        const std::vector<TStationFieldEdit>& checks = StationParamChecks();
        // The first check stands above the ticket sum and the others below it, so the order of
        // StationParamChecks() shapes this group and the list must not be empty.
        ll->addRow(new TRowCheckBox(*row, checks[0], viewOnly_));
        if (TConfigFieldEdit* sum = RowEdit(*row, kLotteryTicketSum, viewOnly_))
            ll->addRow(Q(kLotteryTicketSum.Label), sum);
        for (std::size_t i = 1; i < checks.size(); ++i)
            ll->addRow(new TRowCheckBox(*row, checks[i], viewOnly_));
        pl->addRow(lottery);
        auto* credit = new QGroupBox(QStringLiteral("Чек кредитования карт"));
        credit->setObjectName("grpCardCredit");
        auto* cl = new QHBoxLayout(credit);
        for (const TStationFieldEdit* e : {&kCreditEcrSection, &kCardCreditVat})
            if (TConfigFieldEdit* edit = RowEdit(*row, *e, viewOnly_)) {
                cl->addWidget(new QLabel(Q(e->Label)));
                cl->addWidget(edit);
            }
        pl->addRow(credit);
    }
    chbPostPayment_ = new QCheckBox(QStringLiteral("Разрешить заказ с ТРК"));
    chbPostPayment_->setObjectName("chbPostPayment");
    postPaymentPane_ = new QWidget;
    postPaymentPane_->setObjectName("postPaymentPane");
    auto* ppl = new QHBoxLayout(postPaymentPane_);
    ppl->setContentsMargins(0, 0, 0, 0);
    if (row)
        for (const TStationFieldEdit* e : {&kPostpayStart, &kPostpayEnd})
            if (TConfigFieldEdit* edit = RowEdit(*row, *e, viewOnly_)) {
                ppl->addWidget(new QLabel(Q(e->Label)));
                ppl->addWidget(edit);
            }
    ppl->addStretch();
    pl->addRow(chbPostPayment_, postPaymentPane_);
    // toggled is used rather than clicked, so the pane also follows the setChecked call in
    // BuildOptionsTree.
    connect(chbPostPayment_, &QCheckBox::toggled, postPaymentPane_, &QWidget::setVisible);
    cashIncomCats_ = new QLineEdit(Q(LoadCashCategories()));
    cashIncomCats_->setObjectName("cashIncomCats");
    cashIncomCats_->setReadOnly(viewOnly_);
    cashIncomCats_->setToolTip(
        QStringLiteral("Статьи внесения денег через точку с запятой, напр. Магазин;Мойка;Автосервис"));
    pl->addRow(QStringLiteral("Статьи внесения денег:"), cashIncomCats_);
    mCheckAdvertisingText_ = new QPlainTextEdit(Q(LoadAdvertisingText()));
    mCheckAdvertisingText_->setObjectName("mCheckAdvertisingText");
    mCheckAdvertisingText_->setReadOnly(viewOnly_);
    // QPlainTextEdit has no editingFinished signal, so eventFilter watches for the loss of focus
    // to know when the text is to be stored.
    mCheckAdvertisingText_->installEventFilter(this);
    pl->addRow(QStringLiteral("Рекламный текст в чеке:"), mCheckAdvertisingText_);
    btnChangeInvPass_ = new QPushButton(QStringLiteral("Установить пароль на инвентаризацию в операторском режиме"));
    btnChangeInvPass_->setObjectName("btnChangeInvPass");
    btnChangeInvPass_->setEnabled(!viewOnly_);
    connect(btnChangeInvPass_, &QPushButton::clicked, this, [] { ChangeInventoryPassword(); });
    pl->addRow(btnChangeInvPass_);
    configTouchScreenBtn_ = new QPushButton(QStringLiteral("Настроить сенсорный экран"));
    configTouchScreenBtn_->setObjectName("ConfigTouchScreenBtn");
    configTouchScreenBtn_->setEnabled(false);
    // Calling an empty std::function throws, hence the test, although the button is enabled only
    // while a function is set.
    connect(configTouchScreenBtn_, &QPushButton::clicked, this, [this] {
        if (touchScreenSettings_)
            touchScreenSettings_();
    });
    pl->addRow(configTouchScreenBtn_);

    // "Идентификация": the office link ports.
    auto* ident = new QWidget;
    ident->setObjectName("TabSheet10");
    auto* il = new QFormLayout(ident);
    if (row)
        for (const TStationFieldEdit& e : IdentificationEdits())
            if (TConfigFieldEdit* edit = RowEdit(*row, e, viewOnly_))
                il->addRow(Q(e.Label), edit);
    std::vector<std::string> messages;
    const TOfficePorts ports = ReadOfficePortsFile(portsFile_, messages);
    // Messages from reading the file do not stop the page: they are shown one by one, and the
    // edits below take whatever ports were returned.
    for (const std::string& m : messages)
        core::ShowError(m, "Ошибка");
    officeLinkPortEdit_ = new QLineEdit(QString::number(ports.incoming));
    officeLinkPortEdit_->setObjectName("officeLinkPortEdit");
    officeServerLinkPortEdit_ = new QLineEdit(QString::number(ports.outgoing));
    officeServerLinkPortEdit_->setObjectName("officeServerLinkPortEdit");
    il->addRow(QStringLiteral("Входящий порт"), officeLinkPortEdit_);
    il->addRow(QStringLiteral("Исходящий порт"), officeServerLinkPortEdit_);

    // "Флаги": the option tree with its search.
    auto* flags = new QWidget;
    flags->setObjectName("flagsSheet");
    auto* fl = new QVBoxLayout(flags);
    auto* search = new QHBoxLayout;
    eSearch_ = new QLineEdit;
    eSearch_->setObjectName("eSearch");
    auto* btnSearch = new QPushButton(QStringLiteral("Найти"));
    btnSearch->setObjectName("btnSearch");
    search->addWidget(eSearch_);
    search->addWidget(btnSearch);
    fl->addLayout(search);
    optTree_ = new QTreeWidget;
    optTree_->setObjectName("optTree");
    optTree_->setHeaderHidden(true);
    optTree_->installEventFilter(this);
    fl->addWidget(optTree_);

    // addTab gives the sheets to the tab widget, which then owns them and the controls laid out on
    // them. The page's members are only plain pointers to these.
    sheets.addTab(params, QStringLiteral("Параметры"));
    sheets.addTab(ident, QStringLiteral("Идентификация"));
    sheets.addTab(flags, QStringLiteral("Флаги"));

    // Has to come after the tree widget, the postpay box and its pane are created, because it
    // fills or sets all three.
    BuildOptionsTree();
    connect(optTree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // Each item carries the index of its node in tree_.Nodes(), which is what ToggleNode
        // expects.
        const int node = item->data(0, Qt::UserRole).toInt();
        try {
            ToggleNode(node);
        } catch (const rtl::EAbort&) {
        }
    });
    auto find = [this] {
        const int node = tree_.Search(eSearch_->text().toStdString());
        optTree_->setFocus();
        // A negative result means nothing was found, and the current item then stays where it was.
        // The focus has already moved to the tree, so a hit is visible as the current line.
        if (node >= 0)
            optTree_->setCurrentItem(items_[static_cast<std::size_t>(node)]);
    };
    connect(btnSearch, &QPushButton::clicked, this, find);
    connect(eSearch_, &QLineEdit::returnPressed, this, find);
}

void TStationParamsPage::SetTouchScreenSettings(std::function<void()> show)
{
    touchScreenSettings_ = std::move(show);
    // The member is tested and not the parameter, which has been moved from. Passing an empty
    // function disables the button again.
    configTouchScreenBtn_->setEnabled(static_cast<bool>(touchScreenSettings_));
}

bool TStationParamsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed here and still goes on to the memo, which needs it for its own
    // focus handling.
    if (watched == mCheckAdvertisingText_ && event->type() == QEvent::FocusOut)
        StoreAdvertising();
    if (watched == optTree_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        // Ctrl+C and Ctrl+Insert put the node's path on the clipboard. The key is consumed even
        // with no current item, since the view's own copy would otherwise place just the item's
        // text there.
        if (ctrl && (key->key() == Qt::Key_C || key->key() == Qt::Key_Insert)) {
            if (QTreeWidgetItem* item = optTree_->currentItem())
                QApplication::clipboard()->setText(Q(tree_.NodePath(item->data(0, Qt::UserRole).toInt())));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Called on loss of focus and again from SaveStationParameters, because a save can be started
// while the memo still has the focus.
void TStationParamsPage::StoreAdvertising()
{
    if (!viewOnly_)
        StoreAdvertisingText(mCheckAdvertisingText_->toPlainText().toStdString());
}

void TStationParamsPage::BuildOptionsTree()
{
    // This snapshot is also the baseline that SaveStationParameters compares with to find the
    // changed chunks.
    stored_ = StoredChunks();
    // The configurator's other pages ask the program options (the office
    // link by network hides the modem's settings, the payment type order
    // puts the terminals first, the coupons' outputs, the import keeps the
    // station's own accounts): they are the station's, as the tree shows.
    core::ResetProgramOptions(stored_);
    tree_.Build(stored_);
    // clear() deletes the items, so the pointers in items_ are dead from here on and must be
    // dropped before the refill.
    optTree_->clear();
    items_.clear();
    for (std::size_t i = 0; i < tree_.Nodes().size(); ++i) {
        const TOptionNode& n = tree_.Nodes()[i];
        // items_ runs parallel to tree_.Nodes(), and a parent has to precede its children: a node
        // with Parent 1 takes items_[1], which must already exist.
        QTreeWidgetItem* item = n.Parent < 0 ? new QTreeWidgetItem(optTree_)
                                             : new QTreeWidgetItem(items_[static_cast<std::size_t>(n.Parent)]);
        item->setText(0, Q(n.Caption));
        item->setToolTip(0, Q(n.Hint));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        // Pushed before ShowNode, which finds the item through items_ by the same index.
        items_.push_back(item);
        ShowNode(static_cast<int>(i));
    }
    optTree_->expandAll();
    chbPostPayment_->setChecked(core::IsOptBit(kPostpayTimeWindowOpt, stored_));
    // Set explicitly because toggled fires only on a change: a box that was unchecked and stays
    // unchecked would leave the pane visible.
    postPaymentPane_->setVisible(chbPostPayment_->isChecked());
}

void TStationParamsPage::ShowNode(int node)
{
    const TOptionNode& n = tree_.Nodes()[static_cast<std::size_t>(node)];
    // A heading never receives a check state, so Qt draws no box beside it.
    if (!n.Heading)
        items_[static_cast<std::size_t>(node)]->setCheckState(0, n.Checked ? Qt::Checked : Qt::Unchecked);
}

void TStationParamsPage::SetOption(std::uint32_t id, bool checked)
{
    // Changes only the tree in memory. The database gets the new state when SaveStationParameters
    // runs.
    tree_.SetOption(id, checked);
    for (std::size_t i = 0; i < tree_.Nodes().size(); ++i)
        if (tree_.Nodes()[i].Id == id)
            ShowNode(static_cast<int>(i));
}

void TStationParamsPage::ToggleNode(int node)
{
    // A click on the box itself already makes Qt flip it. ShowNode below sets it from the tree's
    // own state, so the widget ends up showing what Toggle decided.
    tree_.Toggle(node, viewOnly_);
    // The option's other nodes (one option may sit under two headings)
    // show the new state too.
    const TOptionNode& n = tree_.Nodes()[static_cast<std::size_t>(node)];
    for (std::size_t i = 0; i < tree_.Nodes().size(); ++i)
        if (!tree_.Nodes()[i].Heading && tree_.Nodes()[i].Id == n.Id)
            ShowNode(static_cast<int>(i));
}

void TStationParamsPage::SaveStationParameters()
{
    if (viewOnly_)
        return;
    TOfficePorts ports;
    // Both ports are checked before anything is written, so a bad one leaves the database and the
    // ports file as they were. Each tuple joins an edit, its default and the place for the parsed
    // number.
    for (auto [edit, def, port] : {std::tuple{officeLinkPortEdit_, kDefaultOfficeLinkPort, &ports.incoming},
                                   std::tuple{officeServerLinkPortEdit_, kDefaultOfficeServerLinkPort, &ports.outgoing}})
        if (!ParsePortEdit(edit->text().toStdString(), def, *port)) {
            edit->setFocus();
            core::ErrAbort(kPortRangeText, "Ошибка");
        }
    StoreAdvertising();
    // Starts as a copy of the stored chunks, so bits that Store does not touch keep their values.
    core::TProgOptChunks current = stored_;
    tree_.Store(current, chbPostPayment_->isChecked());
    std::vector<std::pair<std::string, std::int32_t>> changes;
    if (OptionFieldsToWrite(stored_, current, changes)) {
        std::string set;
        // Only changed columns enter the statement: changes of Flags to 5 and Flags3 to -1 give
        // "Flags = 5, Flags3 = -1".
        for (const auto& [field, value] : changes)
            set += (set.empty() ? "" : ", ") + field + " = " + std::to_string(value);
        data::dbx::UpdateTable("afscfg", set, "");
        // Moved forward only after the update went through. If that raises, the old baseline stays
        // and the next save finds the same changes again.
        stored_ = current;
    }
    core::ResetProgramOptions(stored_);
    WriteOfficePortsFile(portsFile_, ports);
    SaveCashCategories(cashIncomCats_->text().toStdString());
}

void TStationParamsPage::RefreshRoundingPaymentTypes()
{
    // The cast holds because the constructor assigns nothing but a TRowChoiceBox to this member.
    // On a page built without a row it is null and there is nothing to refresh.
    if (auto* box = static_cast<TRowChoiceBox*>(roundingPaymentType_)) {
        try {
            box->SetChoices(RoundingPaymentTypes());
        } catch (const std::exception& e) {
            core::ShowError(ApplicationErrorText(e), "Ошибка");
        }
    }
}

}  // namespace configurator
