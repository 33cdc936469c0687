/*
 * Runs the dialog that edits the tank and valve settings and tries them out: a raw register read,
 * a device poll shown in monitor grids, and a runtime window with its own core. Connection fields
 * live in the controls until PAFormToData copies them into settings_, while table cells go through
 * edits_ into the same settings as they are edited. Both starts first post any open cell editor
 * and copy the fields, then lock the settings pages until the matching stop. Log lines from any
 * thread reach the memo through a shared sink and the main thread. Closing posts edits, may ask to
 * save, and then stops whatever still runs.
 */
#include "configurator/app/ui/pa_config_form.h"

#include "configurator/app/ui/row_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"
#include "devices/station/tanks/pa_core.h"
#include "devices/station/tanks/ui/pa_runtime_form.h"
#include "devices/station/tanks/ui/pa_view_forms.h"
#include "platform/os/paths.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The items' order matters to callers that store currentIndex, since the index is then the value.
// Editable boxes also accept text that is not in the list and are read by currentText.
QComboBox* Combo(QWidget* parent, const std::vector<std::string>& items, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setEditable(editable);
    for (const std::string& i : items)
        c->addItem(Q(i));
    return c;
}

QSpinBox* Spin(QWidget* parent)
{
    // The spin edits have no limits of their own.
    auto* s = new QSpinBox(parent);
    // Without a range QSpinBox keeps 0 to 99 and would silently clamp larger values put in by
    // DataToForm: a timeout of 1000 would become 99 and be written back as 99.
    s->setRange(-2147483647, 2147483647);
    return s;
}

QCheckBox* Check(const char* caption, QWidget* parent, const char* name)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(name);
    return c;
}

// Builds a read-only grid with headers and no rows; StartDeviceServer adds the rows. Column 0
// holds the device number, which ShowMonitorRow uses as the key, so the two fixed columns have to
// stay in front of the monitor captions.
QTableWidget* MonitorGrid(QWidget* parent, const std::vector<std::string>& monitorCaptions)
{
    auto* grid = new QTableWidget(parent);
    QStringList captions{"№", "Наименование"};
    for (const std::string& c : monitorCaptions)
        captions << Q(c);
    grid->setColumnCount(captions.size());
    grid->setHorizontalHeaderLabels(captions);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// Overwrites the text of existing items and creates the missing ones. Columns past the end of
// cells keep what they had. Both branches fire cellChanged, so a caller filling an editable grid
// must have filling_ set.
void SetRow(QTableWidget* grid, int row, const std::vector<std::string>& cells)
{
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        if (QTableWidgetItem* item = grid->item(row, c))
            item->setText(Q(cells[static_cast<std::size_t>(c)]));
        else
            grid->setItem(row, c, new QTableWidgetItem(Q(cells[static_cast<std::size_t>(c)])));
    }
}

// The most lines the log memo keeps; after that QPlainTextEdit drops the oldest line for each one
// added, which bounds memory at the highest log level.
constexpr int kLogLines = 5000;

}  // namespace

// Adds nothing to the base but a distinct type. The insertRow and deleteRow callbacks and
// PostEdit, used below, are inherited.
class TPAGrid : public TRowGrid {
public:
    using TRowGrid::TRowGrid;
};

// The log's lines reach the window through the main thread; the hook may
// outlive the window by a line in flight, so the window is reached only
// through this sink, which the window empties when it goes.
struct TPALogSink {
    // Guards form and previous against logging threads. The deferred main-thread call reads form
    // without it, because the window also clears form on that thread.
    std::mutex lock;
    TPAConfigForm* form = nullptr;
    // The hook that was installed before this window's. It is called ahead of the memo for each
    // line and put back by the destructor.
    core::LogLineHook previous;
};

// Order matters here: the widgets are built, the log hook is set, the data is loaded, and only
// then are the edit signals connected, so loading does not count as a change. settings must
// outlive the window, and edits_ has to work on the same object, since a cell is written through
// edits_ and read back from settings_.
TPAConfigForm::TPAConfigForm(devices::TPAData& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), edits_(settings)
{
    setObjectName("TPAConfigForm");
    setWindowTitle("Промавтоматика: Конфигурация");
    auto* box = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    box->addWidget(pages_);

    // The log panel, moved onto the page in use.
    logPanel_ = new QWidget(this);
    logPanel_->setObjectName("LogPanel");
    auto* lbox = new QVBoxLayout(logPanel_);
    auto* lrow = new QHBoxLayout;
    lrow->addWidget(new QLabel("Уровень:", logPanel_));
    // The index is passed straight to SetLogLevel, so the order of these five texts is the
    // numbering of levels 0 to 4.
    logLevel_ = Combo(logPanel_, {"Нет", "Базовый", "Расширенный", "Подробный", "Полный"}, false);
    lrow->addWidget(logLevel_);
    autoScroll_ = Check("Автопрокуртка", logPanel_, "AutoScrollLogCheck");
    autoScroll_->setChecked(true);
    lrow->addWidget(autoScroll_);
    auto* clearLog = new QPushButton("Очистить", logPanel_);
    lrow->addWidget(clearLog);
    lrow->addStretch();
    lbox->addLayout(lrow);
    logMemo_ = new QPlainTextEdit(logPanel_);
    logMemo_->setReadOnly(true);
    logMemo_->setMaximumBlockCount(kLogLines);
    lbox->addWidget(logMemo_);

    connectionSheet_ = new QWidget(pages_);
    connectionSheet_->setObjectName("ConnectionSheet");
    auto* cbox = new QVBoxLayout(connectionSheet_);
    auto* params = new QGroupBox("  Параметры соединения  ", connectionSheet_);
    auto* form = new QFormLayout(params);
    // Port and speed accept typed text and travel as strings; the other boxes on this page travel
    // as indexes. DataToForm and Fields depend on this split.
    comOrIP_ = Combo(params, PAPortTexts(), true);
    channel_ = Combo(params, PAChannelTexts(), false);
    baud_ = Combo(params, PABaudTexts(), true);
    dataBits_ = Spin(params);
    parity_ = Combo(params, PAParityTexts(), false);
    stopBits_ = Combo(params, PAStopBitsTexts(), false);
    address_ = Spin(params);
    responseTimeout_ = Spin(params);
    interbyteTimeout_ = Spin(params);
    dataFormat_ = Combo(params, PADataFormatTexts(), false);
    form->addRow("СОМ-порт/IP-адрес:", comOrIP_);
    form->addRow("COM-канал:", channel_);
    form->addRow("Скорость:", baud_);
    form->addRow("Бит данных:", dataBits_);
    form->addRow("Четность:", parity_);
    form->addRow("Стоп-биты:", stopBits_);
    form->addRow("Адрес:", address_);
    form->addRow("Таймаут ответа:", responseTimeout_);
    form->addRow("Межбайтовый таймаут:", interbyteTimeout_);
    form->addRow("Формат данных:", dataFormat_);
    cbox->addWidget(params);

    auto* test = new QGroupBox("  Тест соединения ", connectionSheet_);
    auto* tbox = new QFormLayout(test);
    openPort_ = new QPushButton("Открыть порт", test);
    closePort_ = new QPushButton("Закрыть порт", test);
    readInputs_ = new QPushButton("Чтение ригистров ввода (04)", test);
    readDiscretes_ = new QPushButton("Чтение дискретных входов (02)", test);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {openPort_, closePort_, readInputs_, readDiscretes_})
        buttons->addWidget(b);
    tbox->addRow(buttons);
    firstReg_ = Spin(test);
    regCount_ = Spin(test);
    // A new spin box stands at 0, so without this the first read would ask for no registers.
    regCount_->setValue(1);
    regs_ = new QPlainTextEdit(test);
    regs_->setReadOnly(true);
    realNumber_ = new QLineEdit(test);
    realBin_ = new QLabel(test);
    tbox->addRow("Начальный регистр:", firstReg_);
    tbox->addRow("Число регистров:", regCount_);
    tbox->addRow("Регистры:", regs_);
    tbox->addRow("*Бинарное представление\r\n\"real\" числа:", realNumber_);
    tbox->addRow(realBin_);
    cbox->addWidget(test);
    pages_->addTab(connectionSheet_, "Соединение");

    devicesSheet_ = new QWidget(pages_);
    devicesSheet_->setObjectName("DevicesSheet");
    auto* dbox = new QVBoxLayout(devicesSheet_);
    dbox->addWidget(new QLabel("Р Е З Е Р В У А Р Ы", devicesSheet_));
    tanks_ = new TPAGrid(devicesSheet_);
    dbox->addWidget(tanks_);
    dbox->addWidget(new QLabel("К Л А П А Н Ы", devicesSheet_));
    valves_ = new TPAGrid(devicesSheet_);
    dbox->addWidget(valves_);
    pages_->addTab(devicesSheet_, "Конфигурация оборудования");

    deviceServerSheet_ = new QWidget(pages_);
    deviceServerSheet_->setObjectName("DeviceServerSheet");
    auto* sbox = new QVBoxLayout(deviceServerSheet_);
    auto* srow = new QHBoxLayout;
    startDevSrv_ = new QPushButton("ПУСК", deviceServerSheet_);
    stopDevSrv_ = new QPushButton("СТОП", deviceServerSheet_);
    srow->addWidget(startDevSrv_);
    srow->addWidget(stopDevSrv_);
    srow->addStretch();
    sbox->addLayout(srow);
    sbox->addWidget(new QLabel("Р Е З Е Р В У А Р Ы", deviceServerSheet_));
    tanksMonitor_ = MonitorGrid(deviceServerSheet_, PATankMonitorCaptions());
    sbox->addWidget(tanksMonitor_);
    sbox->addWidget(new QLabel("К Л А П А Н Ы", deviceServerSheet_));
    valvesMonitor_ = MonitorGrid(deviceServerSheet_, PAValveMonitorCaptions());
    sbox->addWidget(valvesMonitor_);
    pages_->addTab(deviceServerSheet_, "Тест оборудования");

    auto* viewTest = new QWidget(pages_);
    viewTest->setObjectName("ViewTestSheet");
    auto* vbox = new QHBoxLayout(viewTest);
    auto* tankSide = new QVBoxLayout;
    auto* tankPanel = new QWidget(viewTest);
    // The panel has no layout to size it from its content, so the minimum is set by hand: 4 pixels
    // over the view's size, which with the move to (2, 2) leaves a 2-pixel margin on all sides.
    tankPanel->setMinimumSize(devices::TPATankViewForm::kWidth + 4, devices::TPATankViewForm::kHeight + 4);
    tankView_ = new devices::TPATankViewForm(1, "Резервуар", tankPanel);
    tankView_->move(2, 2);
    // With this attribute off Qt paints the background before the view paints itself, so no old
    // pixels remain where the view draws nothing.
    tankView_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    tankSide->addWidget(tankPanel);
    showSecondLM_ = Check("Второй уровнемер", viewTest, "ShowSecondLM");
    temprChk_ = Check("Температура", viewTest, "TemprChk");
    densChk_ = Check("Плотность", viewTest, "DensChk");
    tankWarn_ = Check("Авария", viewTest, "TankWarnCheck");
    for (QCheckBox* c : {showSecondLM_, temprChk_, densChk_, tankWarn_})
        tankSide->addWidget(c);
    tankTrack_ = new QSlider(Qt::Horizontal, viewTest);
    tankTrack_->setObjectName("TankTrack");
    tankTrack_->setRange(0, 100);
    tankTrack_->setTickInterval(10);
    tankTrack_->setTickPosition(QSlider::TicksBelow);
    tankSide->addWidget(tankTrack_);
    tankSide->addStretch();
    vbox->addLayout(tankSide);
    auto* valveSide = new QVBoxLayout;
    auto* valvePanel = new QWidget(viewTest);
    valvePanel->setMinimumSize(devices::TPAValveViewForm::kWidth + 4, devices::TPAValveViewForm::kHeight + 4);
    valveView_ = new devices::TPAValveViewForm(1, "Клапан", valvePanel);
    valveView_->move(2, 2);
    valveSide->addWidget(valvePanel);
    linkCheck_ = Check("Связь", viewTest, "LinkCheck");
    faultCheck_ = Check("Неисправность", viewTest, "FaultCheck");
    closedCheck_ = Check("Закрыт", viewTest, "ClosedCheck");
    openedCheck_ = Check("Открыт", viewTest, "OpenedCheck");
    valveWarn_ = Check("Авария", viewTest, "ValveWarnCheck");
    for (QCheckBox* c : {linkCheck_, faultCheck_, closedCheck_, openedCheck_, valveWarn_})
        valveSide->addWidget(c);
    valveSide->addStretch();
    vbox->addLayout(valveSide);
    vbox->addStretch();
    pages_->addTab(viewTest, "Тест графики");

    runtimeSheet_ = new QWidget(pages_);
    runtimeSheet_->setObjectName("RuntimeSheet");
    auto* rbox = new QVBoxLayout(runtimeSheet_);
    auto* rrow = new QHBoxLayout;
    startRuntime_ = new QPushButton("ПУСК", runtimeSheet_);
    stopRuntime_ = new QPushButton("СТОП", runtimeSheet_);
    rrow->addWidget(startRuntime_);
    rrow->addWidget(stopRuntime_);
    rrow->addStretch();
    rbox->addLayout(rrow);
    auto* runtimePanel = new QWidget(runtimeSheet_);
    runtimePanel->setObjectName("RuntimePanel");
    auto* rpbox = new QVBoxLayout(runtimePanel);
    rpbox->setContentsMargins(8, 8, 8, 8);
    runtime_ = new devices::TPARuntimeForm;
    // Giving the form a parent without window flags turns it from a top-level window into a plain
    // child, which lets it sit in the page. The panel then owns it and deletes it.
    runtime_->setParent(runtimePanel);
    rpbox->addWidget(runtime_);
    rbox->addWidget(runtimePanel, 1);
    pages_->addTab(runtimeSheet_, "Рабочее окно");

    auto* bottom = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName("StatusBar");
    bottom->addWidget(status_, 1);
    auto* close = new QPushButton("Закрыть", this);
    bottom->addWidget(close);
    box->addLayout(bottom);
    // Goes through close() so that closeEvent runs, with its posting of edits, save question and
    // stopping of the tests.
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    blinkTimer_ = new QTimer(this);
    // One phase lasts 500 ms, so a full on-and-off blink takes a second.
    blinkTimer_->setInterval(500);

    // The log: level 2 to start with, every line of any thread into the
    // memo through the main thread.
    logLevel_->setCurrentIndex(2);
    // Needed besides setCurrentIndex, because the box's signal is connected to SetLogLevel only
    // further down.
    core::SetLogLevel(2);
    logSink_ = std::make_shared<TPALogSink>();
    logSink_->form = this;
    // The hook holds the sink weakly, so an installed or copied hook does not keep it alive; once
    // the sink is gone, lock() gives null and the line is skipped here.
    std::weak_ptr<TPALogSink> weakSink = logSink_;
    {
        // Another thread may log the moment the hook is installed. Holding the lock across the
        // assignment makes that line wait until previous is set.
        std::lock_guard<std::mutex> guard(logSink_->lock);
        logSink_->previous = core::SetOnLogLine([weakSink](const std::string& line) {
            const std::shared_ptr<TPALogSink> sink = weakSink.lock();
            if (!sink)
                return;
            // Copied under the lock but called after its release, so a slow earlier hook does not
            // hold up other threads, and one that logs in turn does not block on a mutex its own
            // thread already holds.
            core::LogLineHook previous;
            {
                std::lock_guard<std::mutex> guard(sink->lock);
                if (!sink->form)
                    return;
                previous = sink->previous;
            }
            if (previous)
                previous(line);
            // With no UI dispatcher there is no main thread to hand the line to, so it ends with
            // the earlier hook.
            if (!rtl::UiDispatcherOrNull())
                return;
            // The call owns a share of the sink and a copy of the line, so both are still there
            // when it runs. form is tested again inside, since the window may have gone between
            // the logging and this moment.
            core::DeferInUI(0, std::function<void()>([sink, line] {
                if (sink->form)
                    sink->form->AppendLog(line);
            }));
        });
    }

    DataToForm();
    FillTables();
    status_->setText(Q(settings_.FileName));
    modified_ = false;
    // The first tab became current while the pages were being added, before currentChanged was
    // connected, so the log panel is placed by a direct call.
    PageChanged(0);

    // Marks connection edits only. Table edits are not tracked here; closeEvent looks at
    // settings_.Modified as well.
    auto changed = [this] { modified_ = true; };
    for (QComboBox* c : {comOrIP_, channel_, baud_, parity_, stopBits_, dataFormat_}) {
        // Both signals are needed: typing in an editable box changes the text without choosing
        // another index, and moving between entries with equal texts changes the index alone.
        connect(c, &QComboBox::currentTextChanged, this, changed);
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    }
    for (QSpinBox* s : {dataBits_, address_, responseTimeout_, interbyteTimeout_})
        connect(s, &QSpinBox::valueChanged, this, changed);
    connect(realNumber_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // When the text yields no words, as may happen halfway through typing a number, the label
        // keeps the last result.
        if (const auto words = PARealWords(text.toStdString()))
            realBin_->setText(Q(*words));
    });
    connect(openPort_, &QPushButton::clicked, this, [this] {
        core::SetLogLevel(logLevel_->currentIndex());
        try {
            // Opens with the values on the screen, not those in settings_, so a connection can be
            // tried before it is saved. UpdateActions follows on success and on failure alike.
            test_.Open(Fields());
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
        UpdateActions();
    });
    connect(closePort_, &QPushButton::clicked, this, [this] {
        test_.Close();
        UpdateActions();
    });
    connect(readInputs_, &QPushButton::clicked, this, [this] { ReadRegisters(false); });
    connect(readDiscretes_, &QPushButton::clicked, this, [this] { ReadRegisters(true); });

    // The tables' edits go into the rows as they are made.
    connect(tanks_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_)
            return;
        const std::string text = tanks_->item(row, column)->text().toStdString();
        const auto error = edits_.SetTank(static_cast<std::size_t>(row), static_cast<std::size_t>(column), text);
        filling_ = true;
        tanks_->item(row, column)->setText(
            Q(PATankCell(settings_.Tanks[static_cast<std::size_t>(row)], static_cast<std::size_t>(column))));
        filling_ = false;
        if (error)
            core::ShowError(*error, "Ошибка");
    });
    connect(valves_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_)
            return;
        const std::string text = valves_->item(row, column)->text().toStdString();
        const auto error = edits_.SetValve(static_cast<std::size_t>(row), static_cast<std::size_t>(column), text);
        filling_ = true;
        valves_->item(row, column)->setText(
            Q(PAValveCell(settings_.Valves[static_cast<std::size_t>(row)], static_cast<std::size_t>(column))));
        filling_ = false;
        if (error)
            core::ShowError(*error, "Ошибка");
    });
    // The new row exists in the grid only after FillTables has raised the row count, so the
    // current cell is set afterwards. AddTank's result is used as both data index and grid row.
    tanks_->insertRow = [this] {
        const std::size_t row = edits_.AddTank();
        FillTables();
        tanks_->setCurrentCell(static_cast<int>(row), 0);
    };
    valves_->insertRow = [this] {
        const std::size_t row = edits_.AddValve();
        FillTables();
        valves_->setCurrentCell(static_cast<int>(row), 0);
    };
    // The grid row is used directly as the index in the data, so the grid must keep the data's
    // order; sorting it would delete another tank. The refill renumbers the rest: with rows 0, 1
    // and 2, deleting 1 shows the old row 2 as row 1.
    tanks_->deleteRow = [this](int row) {
        if (!core::Confirm("Удалить запись?", "Подтвердите"))
            return;
        edits_.DeleteTank(static_cast<std::size_t>(row));
        FillTables();
    };
    valves_->deleteRow = [this](int row) {
        if (!core::Confirm("Удалить запись?", "Подтвердите"))
            return;
        edits_.DeleteValve(static_cast<std::size_t>(row));
        FillTables();
    };

    connect(startDevSrv_, &QPushButton::clicked, this, [this] { StartDeviceServer(); });
    connect(stopDevSrv_, &QPushButton::clicked, this, [this] { StopDeviceServer(); });
    deviceTest_.changed = [this](std::int32_t kind, std::int32_t number) { ShowMonitorRow(kind, number); };
    connect(startRuntime_, &QPushButton::clicked, this, [this] { StartRuntime(); });
    connect(stopRuntime_, &QPushButton::clicked, this, [this] { StopRuntime(); });
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });

    connect(logLevel_, &QComboBox::currentIndexChanged, this, [](int index) { core::SetLogLevel(index); });
    connect(clearLog, &QPushButton::clicked, logMemo_, &QPlainTextEdit::clear);

    // One phase flag feeds both views, so tank and valve blink in step.
    connect(blinkTimer_, &QTimer::timeout, this, [this] {
        blinkPhase_ = !blinkPhase_;
        tankView_->View().SetBlinkPhase(blinkPhase_);
        valveView_->View().SetBlinkPhase(blinkPhase_);
    });
    connect(showSecondLM_, &QCheckBox::toggled, this, [this](bool on) { tankView_->View().SetShowSecondLevel(on); });
    for (QCheckBox* c : {temprChk_, densChk_, tankWarn_})
        connect(c, &QCheckBox::toggled, this, [this] { ShowTankTest(); });
    connect(tankTrack_, &QSlider::valueChanged, this, [this] { ShowTankTest(); });
    for (QCheckBox* c : {linkCheck_, faultCheck_, closedCheck_, openedCheck_, valveWarn_})
        connect(c, &QCheckBox::toggled, this, [this] { ShowValveTest(); });
    blinkTimer_->start();
    UpdateActions();
}

// StopAll comes first, while the child widgets still exist: members such as core_ are destroyed
// before QWidget deletes the children, and the runtime views must let go of the core before that.
// Emptying the sink under the lock then makes lines still in flight find no window. Putting the
// earlier hook back assumes hooks are removed in the reverse order of their setting.
TPAConfigForm::~TPAConfigForm()
{
    StopAll();
    {
        std::lock_guard<std::mutex> guard(logSink_->lock);
        logSink_->form = nullptr;
    }
    core::SetOnLogLine(logSink_->previous);
}

QTableWidget* TPAConfigForm::TanksGrid() const { return tanks_; }
QTableWidget* TPAConfigForm::ValvesGrid() const { return valves_; }

void TPAConfigForm::DataToForm()
{
    const TPAConnectionFields f = PADataToForm(settings_);
    // setEditText keeps a port or speed that is not among the listed items; choosing by index
    // would lose it.
    comOrIP_->setEditText(Q(f.ComOrIP));
    channel_->setCurrentIndex(f.Channel);
    baud_->setEditText(Q(f.Baud));
    dataBits_->setValue(f.DataBits);
    parity_->setCurrentIndex(f.Parity);
    stopBits_->setCurrentIndex(f.StopBits);
    address_->setValue(f.Address);
    responseTimeout_->setValue(f.ResponseTimeout);
    interbyteTimeout_->setValue(f.InterbyteTimeout);
    dataFormat_->setCurrentIndex(f.DataFormat);
}

// Rebuilds both grids from settings_, after a load and after rows are added or deleted. filling_
// is up throughout, because each item set fires cellChanged and would otherwise be written back as
// a user's edit. Column and row counts are set before the cells, since an item needs its cell to
// exist.
void TPAConfigForm::FillTables()
{
    filling_ = true;
    settings_.BeginUpdate();
    QStringList tankCaptions, valveCaptions;
    for (const TPAGridColumn& c : PATankColumns())
        tankCaptions << QString::fromUtf8(c.Caption);
    for (const TPAGridColumn& c : PAValveColumns())
        valveCaptions << QString::fromUtf8(c.Caption);
    tanks_->setColumnCount(tankCaptions.size());
    tanks_->setHorizontalHeaderLabels(tankCaptions);
    tanks_->setRowCount(static_cast<int>(settings_.Tanks.size()));
    for (std::size_t r = 0; r < settings_.Tanks.size(); ++r) {
        std::vector<std::string> cells;
        // The header and the cells run over the same column list, so column c of the grid is
        // column c for PATankCell and for SetTank.
        for (std::size_t c = 0; c < PATankColumns().size(); ++c)
            cells.push_back(PATankCell(settings_.Tanks[r], c));
        SetRow(tanks_, static_cast<int>(r), cells);
    }
    valves_->setColumnCount(valveCaptions.size());
    valves_->setHorizontalHeaderLabels(valveCaptions);
    valves_->setRowCount(static_cast<int>(settings_.Valves.size()));
    for (std::size_t r = 0; r < settings_.Valves.size(); ++r) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < PAValveColumns().size(); ++c)
            cells.push_back(PAValveCell(settings_.Valves[r], c));
        SetRow(valves_, static_cast<int>(r), cells);
    }
    settings_.EndUpdate();
    filling_ = false;
}

// The reverse of DataToForm. A new connection field has to be added in both, and to the lists
// connected to changed in the constructor, or its edits would not be noticed on closing.
TPAConnectionFields TPAConfigForm::Fields() const
{
    TPAConnectionFields f;
    f.ComOrIP = comOrIP_->currentText().toStdString();
    f.Channel = channel_->currentIndex();
    f.Baud = baud_->currentText().toStdString();
    f.DataBits = dataBits_->value();
    f.Parity = parity_->currentIndex();
    f.StopBits = stopBits_->currentIndex();
    f.Address = address_->value();
    f.ResponseTimeout = responseTimeout_->value();
    f.InterbyteTimeout = interbyteTimeout_->value();
    f.DataFormat = dataFormat_->currentIndex();
    return f;
}

// Text in a cell editor that is still open has not reached the data yet. Call this before
// settings_ is used or saved, or that last edit is left out.
void TPAConfigForm::PostEdits()
{
    tanks_->PostEdit();
    valves_->PostEdit();
}

// Derives all eight buttons from three facts: port open, device test running, core present.
// Nothing calls it by itself, so code that changes one of these must call it afterwards.
void TPAConfigForm::UpdateActions()
{
    const TPAActions a = PAActionsFor(test_.IsOpen(), deviceTest_.Running(), core_ != nullptr);
    openPort_->setEnabled(a.OpenPort);
    closePort_->setEnabled(a.ClosePort);
    readInputs_->setEnabled(a.ReadRegisters);
    readDiscretes_->setEnabled(a.ReadRegisters);
    startDevSrv_->setEnabled(a.StartDevSrv);
    stopDevSrv_->setEnabled(a.StopDevSrv);
    startRuntime_->setEnabled(a.StartRuntime);
    stopRuntime_->setEnabled(a.StopRuntime);
}

// discrete picks the discrete inputs (02) over the input registers (04). The data format is taken
// from the box at the time of the read, so changing it needs no reopening of the port.
void TPAConfigForm::ReadRegisters(bool discrete)
{
    try {
        const auto lines = test_.Read(discrete, dataFormat_->currentIndex(),
                                      static_cast<std::uint16_t>(firstReg_->value()),
                                      static_cast<std::uint16_t>(regCount_->value()));
        QStringList text;
        for (const std::string& l : lines)
            text << Q(l);
        regs_->setPlainText(text.join('\n'));
    } catch (const std::exception& e) {
        // Clears the previous values so that they are not taken for the result of the failed read.
        regs_->clear();
        core::ShowError(e.what(), "Ошибка");
    }
}

void TPAConfigForm::SetSettingsEnabled(bool enabled)
{
    // Every control of both pages but the log panel, which may sit there.
    settingsEnabled_ = enabled;
    // Direct children are enough, because Qt disables everything inside a disabled widget. Buttons
    // that UpdateActions disabled on their own stay disabled when their group is enabled again.
    // The log panel is skipped so the log can still be read and cleared during a run.
    for (QWidget* sheet : {connectionSheet_, devicesSheet_})
        for (QWidget* child : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != logPanel_)
                child->setEnabled(enabled);
}

void TPAConfigForm::StartDeviceServer()
{
    // Override cursors form a stack, so both ways out restore this one exactly once. The failure
    // path does it before the message, which would otherwise appear under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PostEdits();
    PAFormToData(Fields(), settings_);
    try {
        deviceTest_.Start(settings_, Fields());
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        UpdateActions();
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    tanksMonitor_->setRowCount(static_cast<int>(settings_.Tanks.size()));
    for (std::size_t r = 0; r < settings_.Tanks.size(); ++r) {
        std::vector<std::string> cells{std::to_string(settings_.Tanks[r].Number), settings_.Tanks[r].DisplayLable};
        // The cells of an empty monitor fill the columns until the first report for the tank
        // arrives. The number in column 0 is what that report is matched by.
        for (const std::string& c : PATankMonitorCells({}))
            cells.push_back(c);
        SetRow(tanksMonitor_, static_cast<int>(r), cells);
    }
    valvesMonitor_->setRowCount(static_cast<int>(settings_.Valves.size()));
    for (std::size_t r = 0; r < settings_.Valves.size(); ++r) {
        std::vector<std::string> cells{std::to_string(settings_.Valves[r].Number), settings_.Valves[r].DisplayLabel};
        for (const std::string& c : PAValveMonitorCells({}))
            cells.push_back(c);
        SetRow(valvesMonitor_, static_cast<int>(r), cells);
    }
    // Reached only after a successful start; from here the settings stay as the running test
    // received them until StopDeviceServer.
    SetSettingsEnabled(false);
    UpdateActions();
    QApplication::restoreOverrideCursor();
}

void TPAConfigForm::StopDeviceServer()
{
    deviceTest_.Stop();
    SetSettingsEnabled(true);
    UpdateActions();
}

// Finds the row by comparing the number with column 0 as text, so 3 matches "3". A kind of 100
// means the tank grid and any other value the valve grid. A number with no row is ignored, and if
// two rows share one, the first is updated.
void TPAConfigForm::ShowMonitorRow(std::int32_t kind, std::int32_t number)
{
    const QString key = QString::number(number);
    QTableWidget* grid = kind == 100 ? tanksMonitor_ : valvesMonitor_;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* item = grid->item(r, 0);
        if (!item || item->text() != key)
            continue;
        std::vector<std::string> cells{key.toStdString(), grid->item(r, 1) ? grid->item(r, 1)->text().toStdString() : ""};
        if (kind == 100) {
            // Without a monitor for the number, cells keeps its two leading entries and SetRow
            // leaves the remaining columns as they were.
            if (const TPATankMonitor* m = deviceTest_.Monitor().Tank(number))
                for (const std::string& c : PATankMonitorCells(*m))
                    cells.push_back(c);
        } else if (const TPAValveMonitor* m = deviceTest_.Monitor().Valve(number)) {
            for (const std::string& c : PAValveMonitorCells(*m))
                cells.push_back(c);
        }
        SetRow(grid, r, cells);
        return;
    }
}

// The core is held locally until it is built, started and bound to the views. core_ is set last
// because UpdateActions reads it as "running"; an exception on the way leaves it null and the
// settings pages enabled.
void TPAConfigForm::StartRuntime()
{
    PostEdits();
    PAFormToData(Fields(), settings_);
    try {
        auto core = std::make_unique<devices::TPACore>();
        core->Build(settings_);
        core->Start();
        runtime_->BuildViews(settings_);
        runtime_->BindCore(*core);
        core_ = std::move(core);
    } catch (const std::exception& e) {
        runtime_->ClearViews();
        UpdateActions();
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    SetSettingsEnabled(false);
    UpdateActions();
}

void TPAConfigForm::StopRuntime()
{
    // The views first: the core takes nothing back from views gone.
    runtime_->ClearViews();
    core_.reset();
    SetSettingsEnabled(true);
    UpdateActions();
}

// A single log panel serves three pages and moves to whichever of them is opened. On the other
// pages it stays with its last owner, and an index of -1 gives a null page and ends at the first
// test.
void TPAConfigForm::PageChanged(int index)
{
    QWidget* page = pages_->widget(index);
    if (page != connectionSheet_ && page != deviceServerSheet_ && page != runtimeSheet_)
        return;
    if (logPanel_->parentWidget() == page)
        return;
    logPanel_->setParent(page);
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout()))
        layout->addWidget(logPanel_, 1);
    logPanel_->setEnabled(true);
    // Changing a widget's parent hides it, so it has to be shown again after the move.
    logPanel_->show();
}

// Must run on the main thread. Appending makes Qt follow the end only if the view already stood
// there; with auto-scroll off the old position is put back, so someone reading at the bottom is
// not carried along.
void TPAConfigForm::AppendLog(const std::string& line)
{
    QScrollBar* bar = logMemo_->verticalScrollBar();
    const int kept = bar->value();
    logMemo_->appendPlainText(Q(line));
    if (!autoScroll_->isChecked())
        bar->setValue(kept);
}

// Rebuilds the whole picture from the slider and three boxes at any change, so no earlier test
// state has to be remembered.
void TPAConfigForm::ShowTankTest()
{
    const TPATankTestState s =
        PATankTestState(tankTrack_->value(), densChk_->isChecked(), tankWarn_->isChecked(), temprChk_->isChecked());
    tankView_->View().ShowState(s.Side1, s.Side2, s.Temperature, s.Fill);
}

void TPAConfigForm::ShowValveTest()
{
    // The opened flag goes before the closed one here, the reverse of the boxes' order on the
    // page. The alarm is not part of the state and is passed separately as 1 or 0.
    const std::int32_t state = PAValveTestState(linkCheck_->isChecked(), faultCheck_->isChecked(),
                                                openedCheck_->isChecked(), closedCheck_->isChecked());
    valveView_->View().ShowState(state, valveWarn_->isChecked() ? 1 : 0);
}

// Runs from closeEvent and again from the destructor, so it must bear being repeated; the second
// time core_ is already null and the runtime part is skipped. The views are cleared before the
// core they are bound to is destroyed.
void TPAConfigForm::StopAll()
{
    test_.Close();
    deviceTest_.Stop();
    if (core_) {
        runtime_->ClearViews();
        core_.reset();
    }
}

void TPAConfigForm::closeEvent(QCloseEvent* event)
{
    // Has to precede the question: posting an open cell may change the settings, and the test
    // below reads settings_.Modified.
    PostEdits();
    // Answering no still closes the window. Connection fields not yet copied by a start are then
    // dropped, but table edits are already in settings_ and remain there for the next opening.
    if (PAClosingAsks(modified_, settings_.Modified) && core::Confirm(kPASaveQuestion, "Подтвердите")) {
        PAFormToData(Fields(), settings_);
        settings_.BeginUpdate();
        try {
            settings_.SaveToFile(settings_.FileName);
        } catch (const std::exception& e) {
            // This path returns early, so it ends the update itself; BeginUpdate needs its
            // EndUpdate on either way out.
            settings_.EndUpdate();
            core::ShowError(e.what(), "Ошибка");
            StopAll();
            QDialog::closeEvent(event);
            return;
        }
        settings_.EndUpdate();
        modified_ = false;
        status_->setText(Q(settings_.FileName));
    }
    StopAll();
    SetSettingsEnabled(true);
    UpdateActions();
    QDialog::closeEvent(event);
}

void ShowPAConfigForm(QWidget* parent)
{
    // Opens a log only when the program has none yet. A failure is reported and the window still
    // opens.
    if (!core::GetCommonLog()) {
        try {
            core::OpenCommonLog(os::JoinPath(core::GetLogDirectory(), "DuvuVuzaravoduCfg.log"), 16 * 1048576, true,
                                true, true);
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
    }
    // Static, so the settings outlive the dialog that refers to them, and a later opening shows
    // the same object with its unsaved table edits.
    static devices::TPAData settings;
    static bool loaded = false;
    if (!loaded) {
        // Set before the load, so a failed load is reported once and not tried again at the next
        // opening; the dialog then works on whatever settings holds.
        loaded = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        settings.BeginUpdate();
        try {
            settings.LoadFromFile();
        } catch (const std::exception& e) {
            QApplication::restoreOverrideCursor();
            core::ShowError(e.what(), "Ошибка");
            // Sets the wait cursor again after the message so that the common restore below has
            // one to take off: two set and two restored on failure, one of each on success.
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        settings.EndUpdate();
        QApplication::restoreOverrideCursor();
    }
    TPAConfigForm form(settings, parent);
    // Blocks until the dialog closes; form is then destroyed on return, which puts the earlier log
    // hook back.
    form.exec();
}

}  // namespace configurator
