// The fuel inventory schedule's frames.
#include "configurator/app/ui/fuel_inventory_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/time_key.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QDate ToQDate(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    return QDate(d.year, d.month, d.day);
}

rtl::TDateTime FromQDate(const QDate& d) { return rtl::EncodeDate(d.year(), d.month(), d.day()); }

const char* const kInventoryTypes[] = {"полуавтоматическая", "ручная"};

}  // namespace

// ---- TTimeKeyEditFrame ----

TTimeKeyEditFrame::TTimeKeyEditFrame(QWidget* parent) : TProtoFrame(parent)
{
    setObjectName("TimeKeyEditFrame");
    auto* layout = new QVBoxLayout(this);
    auto* time = new QHBoxLayout;
    time->addWidget(new QLabel(QStringLiteral("Время:")));
    timeEdit_ = new QTimeEdit;
    timeEdit_->setObjectName("timeEdit");
    timeEdit_->setDisplayFormat("HH:mm");
    time->addWidget(timeEdit_);
    time->addStretch();
    layout->addLayout(time);

    pages_ = new QTabWidget;
    pages_->setObjectName("PageControl");
    auto* periodic = new QWidget;
    periodic->setObjectName("tsPeriodic");
    auto* pl = new QFormLayout(periodic);
    cbPeriodNames_ = new QComboBox;
    cbPeriodNames_->setObjectName("cbPeriodNames");
    for (const std::string& n : PeriodItemNames())
        cbPeriodNames_->addItem(Q(n));
    pl->addRow(cbPeriodNames_);
    subPickerLabel_ = new QLabel;
    subPickerLabel_->setObjectName("subPickerLabel");
    cbSubPicker_ = new QComboBox;
    cbSubPicker_->setObjectName("cbSubPicker");
    pl->addRow(subPickerLabel_, cbSubPicker_);
    dayLabel_ = new QLabel(QStringLiteral("Число:"));
    dayEdit_ = new QLineEdit;
    dayEdit_->setObjectName("dayEdit");
    pl->addRow(dayLabel_, dayEdit_);
    auto* once = new QWidget;
    once->setObjectName("tsOnce");
    auto* ol = new QFormLayout(once);
    dtpDateTime_ = new QDateEdit;
    dtpDateTime_->setObjectName("dtpDateTime");
    dtpDateTime_->setCalendarPopup(true);
    ol->addRow(dtpDateTime_);
    pages_->addTab(periodic, QStringLiteral("Периодически"));
    pages_->addTab(once, QStringLiteral("Один раз"));
    layout->addWidget(pages_);

    connect(cbPeriodNames_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!showing_)
            AdaptPeriodControls();
    });
    LoadKeyIntoControls(EditedKey);
}

void TTimeKeyEditFrame::LoadKeyIntoControls(std::int32_t key)
{
    EditedKey = key;
    logic_.LoadKeyIntoControls(key, rtl::Now());
    ShowControls();
}

void TTimeKeyEditFrame::AdaptPeriodControls()
{
    ReadControls();
    logic_.AdaptPeriodControls();
    ShowControls();
}

void TTimeKeyEditFrame::ReadControls()
{
    logic_.periodic = pages_->currentIndex() == 0;
    logic_.period = static_cast<TPeriodItem>(cbPeriodNames_->currentIndex());
    logic_.subIndex = cbSubPicker_->currentIndex();
    logic_.dayText = dayEdit_->text().toStdString();
    logic_.hour = timeEdit_->time().hour();
    logic_.minute = timeEdit_->time().minute();
    logic_.date = FromQDate(dtpDateTime_->date());
}

void TTimeKeyEditFrame::ShowControls()
{
    showing_ = true;
    cbPeriodNames_->setCurrentIndex(static_cast<int>(logic_.period));
    cbSubPicker_->clear();
    for (const std::string& item : logic_.subPickerItems)
        cbSubPicker_->addItem(Q(item));
    cbSubPicker_->setCurrentIndex(logic_.subIndex);
    cbSubPicker_->setVisible(logic_.subPickerShown);
    subPickerLabel_->setText(Q(logic_.subPickerLabel));
    subPickerLabel_->setVisible(logic_.subPickerShown);
    dayEdit_->setText(Q(logic_.dayText));
    dayEdit_->setVisible(logic_.dayShown);
    dayLabel_->setVisible(logic_.dayShown);
    dtpDateTime_->setDate(ToQDate(logic_.date));
    timeEdit_->setTime(QTime(logic_.hour, logic_.minute));
    pages_->setCurrentIndex(logic_.periodic ? 0 : 1);
    showing_ = false;
}

void TTimeKeyEditFrame::AcceptKey()
{
    ReadControls();
    EditedKey = logic_.BuildKeyFromControls();
}

bool EditTimeKey(QWidget* parent, std::int32_t& key)
{
    // Owned by the caller's window only so that the dialog opens over it.
    TTimeKeyEditFrame frame(parent);
    frame.LoadKeyIntoControls(key == 0 ? data::PeriodicTimeKey(13, 1, 0, 0) : key);
    if (!frame.ExecuteDialog("Время инвентаризации"))
        return false;
    key = frame.EditedKey;
    return true;
}

// ---- TFuelInvFrame ----

TFuelInvFrame::TFuelInvFrame(QWidget* parent) : TProtoFrame(parent)
{
    setObjectName("FuelInvFrame");
    AskKey = [this](std::int32_t& key) { return EditTimeKey(this, key); };
    Now = [] { return rtl::Now(); };
    auto* layout = new QVBoxLayout(this);
    auto* nav = new QHBoxLayout;
    btnAdd_ = new QPushButton(QStringLiteral("Добавить"));
    btnAdd_->setObjectName("navAppend");
    btnDelete_ = new QPushButton(QStringLiteral("Удалить"));
    btnDelete_->setObjectName("navDelete");
    btnChangeFuelInvSchedule_ = new QPushButton(QStringLiteral("Изменить график"));
    btnChangeFuelInvSchedule_->setObjectName("btnChangeFuelInvSchedule");
    btnChangeFuelInvSchedule_->hide();
    cbHideExpired_ = new QCheckBox(QStringLiteral("Скрыть устаревшие"));
    cbHideExpired_->setObjectName("cbHideExpired");
    nav->addWidget(btnAdd_);
    nav->addWidget(btnDelete_);
    nav->addWidget(btnChangeFuelInvSchedule_);
    nav->addStretch();
    nav->addWidget(cbHideExpired_);
    layout->addLayout(nav);
    grid_ = new QTableWidget(0, 3);
    grid_->setObjectName("FuelInvGrid");
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("Время проведения или отмены"), QStringLiteral("Тип"), QStringLiteral("Разрешена")});
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(grid_);

    connect(btnAdd_, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(btnDelete_, &QPushButton::clicked, this, [this] { DeleteRow(grid_->currentRow()); });
    connect(btnChangeFuelInvSchedule_, &QPushButton::clicked, this, [this] {
        if (onChangeSchedule_)
            onChangeSchedule_();
    });
    connect(cbHideExpired_, &QCheckBox::toggled, this, [this](bool) { ShowRows(); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 0)
            ChangeKey(row);
    });
}

void TFuelInvFrame::SetOnChangeSchedule(std::function<void()> change)
{
    onChangeSchedule_ = std::move(change);
    btnChangeFuelInvSchedule_->setVisible(static_cast<bool>(onChangeSchedule_));
}

void TFuelInvFrame::LoadSchedule(bool readOnly)
{
    readOnly_ = readOnly;
    rows_ = LoadFuelInventorySchedule();
    btnAdd_->setVisible(!readOnly_);
    btnDelete_->setVisible(!readOnly_);
    ShowRows();
}

void TFuelInvFrame::SaveSchedule(TChangeMarks& marks) { SaveFuelInventorySchedule(rows_, marks); }

bool TFuelInvFrame::Store(int index, const TFuelInvRow& row)
{
    const std::string refusal = CheckFuelInvRow(rows_, index, row);
    if (!refusal.empty()) {
        core::ShowError(refusal, "Ошибка");
        return false;
    }
    if (index < 0)
        rows_.push_back(row);
    else
        rows_[static_cast<std::size_t>(index)] = row;
    // A stored row hidden as past shows again with every past one.
    if (cbHideExpired_->isChecked() && !FuelInvRowShown(row.TimeKey, Now()))
        QTimer::singleShot(0, cbHideExpired_, [box = cbHideExpired_] { box->setChecked(false); });
    ShowRows();
    return true;
}

bool TFuelInvFrame::AddRow()
{
    if (readOnly_)
        return false;
    std::int32_t key = 0;
    if (!AskKey(key))
        return false;
    TFuelInvRow row;
    row.TimeKey = key;
    row.InventoryType = 0;
    row.IsEnabled = true;
    return Store(-1, row);
}

bool TFuelInvFrame::ChangeKey(int row)
{
    if (readOnly_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return false;
    TFuelInvRow r = rows_[static_cast<std::size_t>(row)];
    if (!AskKey(r.TimeKey))
        return false;
    return Store(row, r);
}

void TFuelInvFrame::DeleteRow(int row)
{
    if (readOnly_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    rows_.erase(rows_.begin() + row);
    ShowRows();
}

void TFuelInvFrame::SetInventoryType(int row, int type)
{
    if (readOnly_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // The list's own change: the row keeps its key, so nothing else to check.
    if (type >= 0)
        rows_[static_cast<std::size_t>(row)].InventoryType = type;
}

void TFuelInvFrame::SetEnabled(int row, bool enabled)
{
    if (readOnly_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    rows_[static_cast<std::size_t>(row)].IsEnabled = enabled;
}

void TFuelInvFrame::SetHideExpired(bool hide) { cbHideExpired_->setChecked(hide); }

void TFuelInvFrame::ShowRows()
{
    if (showing_)
        return;
    showing_ = true;
    grid_->setRowCount(static_cast<int>(rows_.size()));
    const rtl::TDateTime now = Now();
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const TFuelInvRow& r = rows_[static_cast<std::size_t>(i)];
        grid_->setItem(i, 0, new QTableWidgetItem(Q(data::TimeKeyToText(r.TimeKey))));
        auto* type = new QComboBox;
        for (const char* t : kInventoryTypes)
            type->addItem(QString::fromUtf8(t));
        type->setCurrentIndex(r.InventoryType);
        type->setEnabled(!readOnly_);
        connect(type, &QComboBox::currentIndexChanged, this, [this, i](int t) { SetInventoryType(i, t); });
        grid_->setCellWidget(i, 1, type);
        auto* enabled = new QCheckBox;
        enabled->setChecked(r.IsEnabled);
        enabled->setEnabled(!readOnly_);
        connect(enabled, &QCheckBox::toggled, this, [this, i](bool on) { SetEnabled(i, on); });
        grid_->setCellWidget(i, 2, enabled);
        grid_->setRowHidden(i, cbHideExpired_->isChecked() && !FuelInvRowShown(r.TimeKey, now));
    }
    showing_ = false;
}

}  // namespace configurator
