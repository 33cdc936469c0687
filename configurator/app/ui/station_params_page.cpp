// The station page's sheets.
#include "configurator/app/ui/station_params_page.h"

#include <QApplication>
#include <QCheckBox>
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
    core::TProgOptChunks chunks{};
    auto rs = data::dbx::OpenRecordSet("select Flags, Flags2, Flags3, Flags4, Flags5, Flags6, Flags7, Flags8 from afscfg");
    if (rs->GetRowCount() > 0)
        for (int i = 0; i < core::kProgOptChunkCount; ++i) {
            const rtl::Variant v = rs->GetRowFieldByIndexOrName(0, rtl::Variant(i));
            chunks[static_cast<std::size_t>(i)] =
                v.IsNull() || v.IsEmpty() ? 0u : static_cast<std::uint32_t>(rtl::VarToInt(v));
        }
    return chunks;
}

}  // namespace

TStationParamsPage::TStationParamsPage(QTabWidget& sheets, bool viewOnly, std::string portsFile)
    : QWidget(&sheets), viewOnly_(viewOnly), portsFile_(std::move(portsFile))
{
    setObjectName("stationParamsPage");
    // "Параметры": the categories of cash income.
    auto* params = new QWidget;
    params->setObjectName("mainParamsSheet");
    auto* pl = new QFormLayout(params);
    cashIncomCats_ = new QLineEdit(Q(LoadCashCategories()));
    cashIncomCats_->setObjectName("cashIncomCats");
    cashIncomCats_->setReadOnly(viewOnly_);
    cashIncomCats_->setToolTip(
        QStringLiteral("Статьи внесения денег через точку с запятой, напр. Магазин;Мойка;Автосервис"));
    pl->addRow(QStringLiteral("Статьи внесения денег:"), cashIncomCats_);
    mCheckAdvertisingText_ = new QPlainTextEdit(Q(LoadAdvertisingText()));
    mCheckAdvertisingText_->setObjectName("mCheckAdvertisingText");
    mCheckAdvertisingText_->setReadOnly(viewOnly_);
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
    connect(configTouchScreenBtn_, &QPushButton::clicked, this, [this] {
        if (touchScreenSettings_)
            touchScreenSettings_();
    });
    pl->addRow(configTouchScreenBtn_);

    // "Идентификация": the office link ports.
    auto* ident = new QWidget;
    ident->setObjectName("TabSheet10");
    auto* il = new QFormLayout(ident);
    std::vector<std::string> messages;
    const TOfficePorts ports = ReadOfficePortsFile(portsFile_, messages);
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
    chbPostPayment_ = new QCheckBox(QStringLiteral("Разрешить заказ с ТРК"));
    chbPostPayment_->setObjectName("chbPostPayment");
    fl->addWidget(chbPostPayment_);

    sheets.addTab(params, QStringLiteral("Параметры"));
    sheets.addTab(ident, QStringLiteral("Идентификация"));
    sheets.addTab(flags, QStringLiteral("Флаги"));

    BuildOptionsTree();
    connect(optTree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const int node = item->data(0, Qt::UserRole).toInt();
        try {
            ToggleNode(node);
        } catch (const rtl::EAbort&) {
        }
    });
    auto find = [this] {
        const int node = tree_.Search(eSearch_->text().toStdString());
        optTree_->setFocus();
        if (node >= 0)
            optTree_->setCurrentItem(items_[static_cast<std::size_t>(node)]);
    };
    connect(btnSearch, &QPushButton::clicked, this, find);
    connect(eSearch_, &QLineEdit::returnPressed, this, find);
}

void TStationParamsPage::SetTouchScreenSettings(std::function<void()> show)
{
    touchScreenSettings_ = std::move(show);
    configTouchScreenBtn_->setEnabled(static_cast<bool>(touchScreenSettings_));
}

bool TStationParamsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mCheckAdvertisingText_ && event->type() == QEvent::FocusOut)
        StoreAdvertising();
    if (watched == optTree_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        if (ctrl && (key->key() == Qt::Key_C || key->key() == Qt::Key_Insert)) {
            if (QTreeWidgetItem* item = optTree_->currentItem())
                QApplication::clipboard()->setText(Q(tree_.NodePath(item->data(0, Qt::UserRole).toInt())));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TStationParamsPage::StoreAdvertising()
{
    if (!viewOnly_)
        StoreAdvertisingText(mCheckAdvertisingText_->toPlainText().toStdString());
}

void TStationParamsPage::BuildOptionsTree()
{
    stored_ = StoredChunks();
    tree_.Build(stored_);
    optTree_->clear();
    items_.clear();
    for (std::size_t i = 0; i < tree_.Nodes().size(); ++i) {
        const TOptionNode& n = tree_.Nodes()[i];
        QTreeWidgetItem* item = n.Parent < 0 ? new QTreeWidgetItem(optTree_)
                                             : new QTreeWidgetItem(items_[static_cast<std::size_t>(n.Parent)]);
        item->setText(0, Q(n.Caption));
        item->setToolTip(0, Q(n.Hint));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items_.push_back(item);
        ShowNode(static_cast<int>(i));
    }
    optTree_->expandAll();
    chbPostPayment_->setChecked(core::IsOptBit(kPostpayTimeWindowOpt, stored_));
}

void TStationParamsPage::ShowNode(int node)
{
    const TOptionNode& n = tree_.Nodes()[static_cast<std::size_t>(node)];
    if (!n.Heading)
        items_[static_cast<std::size_t>(node)]->setCheckState(0, n.Checked ? Qt::Checked : Qt::Unchecked);
}

void TStationParamsPage::SetOption(std::uint32_t id, bool checked)
{
    tree_.SetOption(id, checked);
    for (std::size_t i = 0; i < tree_.Nodes().size(); ++i)
        if (tree_.Nodes()[i].Id == id)
            ShowNode(static_cast<int>(i));
}

void TStationParamsPage::ToggleNode(int node)
{
    tree_.Toggle(node, viewOnly_);
    ShowNode(node);
}

void TStationParamsPage::SaveStationParameters()
{
    if (viewOnly_)
        return;
    TOfficePorts ports;
    for (auto [edit, def, port] : {std::tuple{officeLinkPortEdit_, kDefaultOfficeLinkPort, &ports.incoming},
                                   std::tuple{officeServerLinkPortEdit_, kDefaultOfficeServerLinkPort, &ports.outgoing}})
        if (!ParsePortEdit(edit->text().toStdString(), def, *port)) {
            edit->setFocus();
            core::ErrAbort(kPortRangeText, "Ошибка");
        }
    StoreAdvertising();
    core::TProgOptChunks current = stored_;
    tree_.Store(current, chbPostPayment_->isChecked());
    std::vector<std::pair<std::string, std::int32_t>> changes;
    if (OptionFieldsToWrite(stored_, current, changes)) {
        std::string set;
        for (const auto& [field, value] : changes)
            set += (set.empty() ? "" : ", ") + field + " = " + std::to_string(value);
        data::dbx::UpdateTable("afscfg", set, "");
        stored_ = current;
    }
    WriteOfficePortsFile(portsFile_, ports);
    SaveCashCategories(cashIncomCats_->text().toStdString());
}

}  // namespace configurator
