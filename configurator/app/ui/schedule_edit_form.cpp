#include "configurator/app/ui/schedule_edit_form.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace configurator {

namespace {

QSpinBox* Spin(int max, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setRange(0, max);
    return s;
}

}  // namespace

TScheduleEditForm::TScheduleEditForm(core::TTimeSchedule& schedule, const QString& caption, QWidget* parent)
    : QDialog(parent), schedule_(schedule)
{
    setWindowTitle(caption);
    setMinimumSize(524, 485);
    schedule_.SetOverlapNotice([](const std::string& text) { core::ShowError(text, "Ошибка"); });
    auto* layout = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu("Файл");
    load_ = file->addAction("Загрузить расписание");
    save_ = file->addAction("Сохранить расписание");
    layout->setMenuBar(menu);
    chooseFile = [this](bool save) {
        const QString filter = QStringLiteral("Текстовый файл (*.txt)");
        QString name = save ? QFileDialog::getSaveFileName(this, QString(), QString(), filter, nullptr,
                                                           QFileDialog::DontConfirmOverwrite)
                            : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
        if (save && !name.isEmpty() && !name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
            name += QStringLiteral(".txt");
        return name.toStdString();
    };
    connect(load_, &QAction::triggered, this, [this] { LoadFromFile(); });
    connect(save_, &QAction::triggered, this, [this] { SaveToFile(); });
    grid_ = new QTableWidget(0, 5, this);
    grid_->setHorizontalHeaderLabels({"№", "Начало", "Окончание", "Шаг выполнения", "Дни выполнения"});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_);
    layout->addWidget(new QLabel("Дни выполнения:", this));
    days_ = new QListWidget(this);
    for (const char* d : {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(d), days_);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(days_);
    auto* form = new QFormLayout;
    layout->addWidget(new QLabel("Выполнять задание:", this));
    auto* stepRow = new QHBoxLayout;
    step_ = Spin(24, this);
    unit_ = new QComboBox(this);
    unit_->addItems({"сек.", "мин.", "час."});
    unit_->setCurrentIndex(2);
    stepRow->addWidget(step_);
    stepRow->addWidget(unit_);
    form->addRow("Каждые:", stepRow);
    auto* from = new QHBoxLayout;
    startHour_ = Spin(23, this);
    startMinute_ = Spin(59, this);
    from->addWidget(startHour_);
    from->addWidget(startMinute_);
    form->addRow("с:", from);
    auto* to = new QHBoxLayout;
    endHour_ = Spin(23, this);
    endMinute_ = Spin(59, this);
    to->addWidget(endHour_);
    to->addWidget(endMinute_);
    form->addRow("по:", to);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton("Добавить", this);
    change_ = new QPushButton("Изменить", this);
    delete_ = new QPushButton("Удалить", this);
    change_->setEnabled(false);
    delete_->setEnabled(false);
    for (QPushButton* b : {add_, change_, delete_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText("Отмена");
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(unit_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { step_->setMaximum(MaxStep(static_cast<TStepUnit>(i))); });
    connect(add_, &QPushButton::clicked, this, [this] { Add(); });
    connect(change_, &QPushButton::clicked, this, [this] { Change(); });
    connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { SelectRow(row); });
    Fill();
}

TScheduleLineInput TScheduleEditForm::Input() const
{
    TScheduleLineInput in;
    in.startHour = startHour_->value();
    in.startMinute = startMinute_->value();
    in.endHour = endHour_->value();
    in.endMinute = endMinute_->value();
    in.step = step_->value();
    in.unit = static_cast<TStepUnit>(unit_->currentIndex());
    in.days = 0;
    for (int i = 0; i < 7; ++i)
        if (days_->item(i)->checkState() == Qt::Checked)
            in.days = static_cast<std::uint8_t>(in.days | (1u << i));
    return in;
}

void TScheduleEditForm::Fill(int select)
{
    const std::vector<TScheduleRow> rows = ScheduleRows(schedule_);
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TScheduleRow& r = rows[i];
        const int row = static_cast<int>(i);
        grid_->setItem(row, 0, new QTableWidgetItem(QString::number(r.number)));
        grid_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(r.start)));
        grid_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(r.end)));
        grid_->setItem(row, 3, new QTableWidgetItem(QString::fromStdString(r.step)));
        grid_->setItem(row, 4, new QTableWidgetItem(QString::fromStdString(r.days)));
    }
    if (select >= 0 && select < grid_->rowCount())
        grid_->selectRow(select);
    const bool any = grid_->currentRow() >= 0 && grid_->rowCount() > 0;
    change_->setEnabled(any);
    delete_->setEnabled(any);
}

void TScheduleEditForm::SelectRow(int row)
{
    if (row < 0 || row >= static_cast<int>(schedule_.Lines().size()))
        return;
    grid_->selectRow(row);
    const core::TScheduleRecord& r = schedule_.Lines()[static_cast<std::size_t>(row)];
    startHour_->setValue(r.start / 60);
    startMinute_->setValue(r.start % 60);
    endHour_->setValue(r.end / 60);
    endMinute_->setValue(r.end % 60);
    const TStepUnit unit = StepUnitOf(ScheduleRows(schedule_)[static_cast<std::size_t>(row)].step);
    unit_->setCurrentIndex(static_cast<int>(unit));
    step_->setValue(r.step / StepSeconds(1, unit));
    for (int i = 0; i < 7; ++i)
        days_->item(i)->setCheckState((r.days & (1u << i)) ? Qt::Checked : Qt::Unchecked);
    change_->setEnabled(true);
    delete_->setEnabled(true);
}

void TScheduleEditForm::Add()
{
    AddScheduleLine(schedule_, Input());
    Fill();
}

void TScheduleEditForm::Change()
{
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    ChangeScheduleLine(schedule_, static_cast<std::size_t>(row), Input());
    Fill(row);
}

void TScheduleEditForm::Delete()
{
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    DeleteScheduleLine(schedule_, static_cast<std::size_t>(row));
    Fill(std::min(row, static_cast<int>(schedule_.Lines().size()) - 1));
}

void TScheduleEditForm::LoadFromFile()
{
    const std::string path = chooseFile ? chooseFile(false) : std::string();
    if (path.empty())
        return;
    if (LoadScheduleFile(schedule_, path))
        Fill(schedule_.IsEmpty() ? -1 : 0);
}

void TScheduleEditForm::SaveToFile()
{
    const std::string path = chooseFile ? chooseFile(true) : std::string();
    if (path.empty())
        return;
    try {
        SaveScheduleFile(schedule_, path);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

bool EditSchedule(core::TTimeSchedule& schedule, const QString& caption, QWidget* parent)
{
    const std::string before = schedule.GetDescriptor();
    TScheduleEditForm form(schedule, caption, parent);
    const bool ok = form.exec() == QDialog::Accepted;
    schedule.SetOverlapNotice({});
    if (!ok)
        schedule.SetDescriptor(before);
    return ok;
}

}  // namespace configurator
