// The vehicle identification windows.
#include "devices/station/vehicles/ui/vehicle_forms.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devices/station/vehicles/vid_setup_registry.h"
#include "platform/db/field.h"
#include "platform/rtl/variant_convert.h"

namespace devices {
namespace {

// Takes the bytes as UTF-8, which is how fromStdString decodes them; toStdString in TrySave and
// Run is the way back.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

// ---- Setup ----

TCtrSetupForm::TCtrSetupForm(const std::string& params, QWidget* parent) : QDialog(parent), params_(params)
{
    setWindowTitle(QStringLiteral("Конфигурация драйвера VSU"));
    // The model is loaded before the widgets are built, because the edits and the radio choice
    // below start from its fields.
    model_.Load(params);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Расположение сервера VSU:")));
    // The three buttons exclude each other without a button group: the layout makes them children
    // of the dialog, and radio buttons with one parent are exclusive by default.
    thisComputer_ = new QRadioButton(QStringLiteral("На этом копьютере"));
    byName_ = new QRadioButton(QStringLiteral("На другом компьютере"));
    byAddress_ = new QRadioButton(QStringLiteral("По указанному адресу"));
    name_ = new QLineEdit(Q(model_.computerName));
    address_ = new QLineEdit(Q(model_.address));
    port_ = new QLineEdit(Q(model_.port));
    auto* form = new QFormLayout;
    form->addRow(thisComputer_);
    form->addRow(byName_);
    form->addRow(QStringLiteral("Имя компьютера:"), name_);
    form->addRow(byAddress_);
    form->addRow(QStringLiteral("IP-адрес:"), address_);
    form->addRow(QStringLiteral("Порт сервера VSU:"), port_);
    layout->addLayout(form);
    error_ = new QLabel;
    layout->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(QStringLiteral("Сохранить"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    buttons->addWidget(save_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    switch (model_.location) {
    case TVsuSetupModel::TLocation::ThisComputer: thisComputer_->setChecked(true); break;
    case TVsuSetupModel::TLocation::ComputerName: byName_->setChecked(true); break;
    case TVsuSetupModel::TLocation::Address: byAddress_->setChecked(true); break;
    }
    // The dialog closes only on a successful save. After a refusal it stays open with the entered
    // values and the message from TrySave.
    connect(save_, &QPushButton::clicked, this, [this] {
        if (TrySave()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies the widgets into the model and lets the model write the parameter text. An empty string
// from Save means success, so the same string gives both the label text and the result.
bool TCtrSetupForm::TrySave()
{
    // With neither of the other two buttons checked the location falls back to this computer, so
    // some location is set in any case.
    model_.location = byName_->isChecked()      ? TVsuSetupModel::TLocation::ComputerName
                      : byAddress_->isChecked() ? TVsuSetupModel::TLocation::Address
                                                : TVsuSetupModel::TLocation::ThisComputer;
    // All three fields are taken whatever the chosen location, so values typed for another choice
    // reach the model too. Spaces around them are dropped.
    model_.computerName = name_->text().trimmed().toStdString();
    model_.address = address_->text().trimmed().toStdString();
    model_.port = port_->text().trimmed().toStdString();
    const std::string error = model_.Save(params_);
    // Set on success as well, which clears the message of an earlier failed attempt.
    error_->setText(Q(error));
    return error.empty();
}

QString TCtrSetupForm::ErrorText() const
{
    return error_->text();
}

// ---- Diagnostics ----

TCtrDiagForm::TCtrDiagForm(const std::string& params, QWidget* parent)
    : QDialog(parent), savedLevel_(core::GetLogLevel())
{
    setWindowTitle(QStringLiteral("Диагностика"));
    model_.Load(params);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    host_ = new QLineEdit(Q(model_.host));
    port_ = new QLineEdit(Q(model_.port));
    sensor_ = new QLineEdit(QStringLiteral("1"));
    level_ = new QComboBox;
    for (const std::string& name : TVsuDiagModel::LevelNames()) level_->addItem(Q(name));
    // The level is clamped to the entries 0..4: a stored 7 selects entry 4, a stored -1 entry 0.
    // savedLevel_ keeps the unclamped value for the destructor. The change handler is connected
    // further down, so this selection does not alter the log level.
    level_->setCurrentIndex(std::max(0, std::min(savedLevel_, 4)));
    form->addRow(QStringLiteral("IP-адрес/Имя компьютера:"), host_);
    form->addRow(QStringLiteral("Порт:"), port_);
    form->addRow(QStringLiteral("Номер датчика:"), sensor_);
    form->addRow(QStringLiteral("Уровень подробности:"), level_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    version_ = new QPushButton(QStringLiteral("Считать версию"));
    status_ = new QPushButton(QStringLiteral("Получить статус"));
    sensorButton_ = new QPushButton(QStringLiteral("Считать датчик"));
    disconnect_ = new QPushButton(QStringLiteral("Разорвать соединение"));
    for (QPushButton* b : {version_, status_, sensorButton_, disconnect_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    memo_ = new QPlainTextEdit;
    memo_->setReadOnly(true);
    layout->addWidget(memo_);

    // Log lines come from any thread: they are posted to the window.
    QPointer<QPlainTextEdit> memo = memo_;
    // The hook captures the text by value, because the posted call runs later, when the caller's
    // line may be gone. The guarded pointer turns null with the memo, which the posted call
    // checks. The previous hook is kept for the destructor.
    savedHook_ = core::SetOnLogLine([memo](const std::string& line) {
        const QString text = Q(line);
        QMetaObject::invokeMethod(
            memo.data(), [memo, text] {
                if (memo) memo->appendPlainText(text);
            },
            Qt::QueuedConnection);
    });
    // The entry index is itself the log level. It applies to the whole process at once and lasts
    // until the destructor puts the old one back.
    connect(level_, &QComboBox::currentIndexChanged, this, [](int index) { core::SetLogLevel(index); });
    connect(version_, &QPushButton::clicked, this, [this] { Run([this] { return model_.ReadVersion(); }); });
    connect(status_, &QPushButton::clicked, this, [this] { Run([this] { return model_.ReadStatus(); }); });
    // The sensor number is read at the click; text that is not a number gives 0 from toInt.
    connect(sensorButton_, &QPushButton::clicked, this,
            [this] { Run([this] { return model_.ReadSensor(sensor_->text().toInt()); }); });
    // Bypasses Run, so nothing is written to the memo and the host and port edits are not copied
    // to the model.
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        model_.Disconnect();
        Refresh();
    });
    Refresh();
}

// Hook and level are process-wide, so they go back to what the constructor found. With two such
// forms alive, the later one must be destroyed first, or a hook of a dead form would be put back.
// The memo still exists here, as child widgets are deleted after this body.
TCtrDiagForm::~TCtrDiagForm()
{
    core::SetOnLogLine(savedHook_);
    core::SetLogLevel(savedLevel_);
}

// Runs one action in the window's thread and writes its result to the memo. Host and port are
// copied first, so an edit made since the last click applies to this action. Log lines raised
// meanwhile are queued and wait for the event loop.
void TCtrDiagForm::Run(const std::function<std::string()>& action)
{
    model_.host = host_->text().trimmed().toStdString();
    model_.port = port_->text().trimmed().toStdString();
    memo_->appendPlainText(Q(action()));
    Refresh();
}

// Called after each action and after a disconnect, as either may change whether there is a
// connection to break.
void TCtrDiagForm::Refresh()
{
    disconnect_->setEnabled(model_.HasConnection());
}

// ---- Emulation window ----

TVidDemoForm::TVidDemoForm(TDemoVidTable& table, QWidget* parent) : QWidget(parent), table_(table)
{
    setWindowTitle(QStringLiteral("Демо-считыватель ИТС"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 4);
    grid_->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("ТРК"), QStringLiteral("Пист."),
                                      QStringLiteral("*")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    present_ = new QPushButton(QStringLiteral("Поднести"));
    remove_ = new QPushButton(QStringLiteral("Убрать"));
    hide_ = new QPushButton(QStringLiteral("Скрыть"));
    for (QPushButton* b : {present_, remove_, hide_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // The table cursor is moved first, so that the button states Refresh asks for belong to the
    // newly selected row.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        SelectRow(row);
        Refresh();
    });
    // The row is noted before the change and selected again after the refill, so the tester stays
    // on the same vehicle.
    connect(present_, &QPushButton::clicked, this, [this] {
        const int row = grid_->currentRow();
        table_.Present();
        Refresh();
        grid_->setCurrentCell(row, 0);
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int row = grid_->currentRow();
        table_.Remove();
        Refresh();
        grid_->setCurrentCell(row, 0);
    });
    connect(hide_, &QPushButton::clicked, this, &QWidget::showMinimized);
    Refresh();
}

// Moves the table's cursor to the record shown in a zero-based grid row: row 2 is First and two
// Next calls, the third record. A negative row (no selection) or an empty table leaves the cursor
// alone, and Eof ends the walk if the grid has more rows than the table.
void TVidDemoForm::SelectRow(int row)
{
    data::TMemTable& t = table_.Table();
    if (row < 0 || t.IsEmpty()) return;
    t.First();
    for (int i = 0; i < row && !t.Eof(); ++i) t.Next();
}

// Refills the whole grid from the table, then sets the buttons. Grid rows count from 0 and
// GetRowField is asked from 1, so grid row 0 shows record 1.
void TVidDemoForm::Refresh()
{
    data::TMemTable& t = table_.Table();
    // Without the block, resizing or selecting here could emit currentCellChanged, whose handler
    // calls Refresh again.
    const QSignalBlocker block(grid_);
    const int current = grid_->currentRow();
    const int count = t.RecordCount();
    grid_->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        const char* fields[] = {"ID", "PumpNumber", "NozzleNumber"};
        // A null field becomes a blank cell and is never converted to a number. setItem takes
        // ownership of the new item and deletes the one it replaces.
        for (int c = 0; c < 3; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(t.GetRowField(r + 1, fields[c]).IsNull()
                                                           ? QString()
                                                           : QString::number(rtl::VarToInt(
                                                                 t.GetRowField(r + 1, fields[c])))));
        // A null mark counts as not presented.
        const rtl::Variant present = t.GetRowField(r + 1, "Present");
        grid_->setItem(r, 3,
                       new QTableWidgetItem(!present.IsNull() && rtl::VarToBool(present) ? QStringLiteral("*")
                                                                                        : QString()));
    }
    // The old row is restored only if it still exists after the refill.
    if (current >= 0 && current < count) grid_->setCurrentCell(current, 0);
    present_->setEnabled(table_.CanPresent());
    remove_->setEnabled(table_.CanRemove());
}

void TVidDemoForm::closeEvent(QCloseEvent* event)
{
    // The tester hides the window; only the driver frees it.
    event->ignore();
}

// Type 2 enters two registries with the same dialog behind both: the one taking just the parameter
// text and the one that also passes products and a second text.
void InstallVehicleWindows()
{
    // The form works on its own copy of the text, so the caller's params change only after an
    // accepted dialog and stay as they were on cancel.
    auto ctrSetup = [](std::string& params) {
        TCtrSetupForm form(params);
        if (form.exec() != QDialog::Accepted) return false;
        params = form.Params();
        return true;
    };
    RegisterVidSetup(2, ctrSetup);
    // The configurator's driver parameters button: the CTR-group set-up
    // edits the parameter text; it needs neither the products nor the
    // second text, which stay as they are.
    RegisterSetupProc(2, [ctrSetup](const TVidProductList&, int, std::string& params, std::string&) {
        return ctrSetup(params);
    });
    // Modal: exec returns when the dialog closes, and the form's destructor then restores the log
    // hook and level.
    SetVsuDiagnosticsDialog([](const std::string& params) {
        TCtrDiagForm form(params);
        form.exec();
    });
    // The form has no parent, so the returned pointer is its one owner. It keeps a reference to
    // the table, which must outlive it.
    SetDemoVidViewFactory([](TDemoVidTable& table) -> std::unique_ptr<IDemoVidView> {
        auto form = std::make_unique<TVidDemoForm>(table);
        form->show();
        return form;
    });
}

}  // namespace devices
