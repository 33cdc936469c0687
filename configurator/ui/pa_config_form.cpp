/*
 * Builds the setup window over a TPAData that the caller owns, and runs a live register test on
 * the same connection values. DataToForm() copies the settings into the controls once. After that
 * the settings stay untouched until closeEvent(), where a confirmed question sends Fields() back
 * through PAFormToData() and on to the file. The register test works from the controls instead, so
 * unsaved values can be tried out. modified_ tells whether a connection control has changed since
 * the fill, and UpdateActions() keeps the test buttons in step with the port.
 */
#include "configurator/ui/pa_config_form.h"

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
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace configurator {

namespace {

// The logic's strings are taken as UTF-8, which is what fromStdString decodes.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Items keep the order of the list, and DataToForm() and Fields() exchange the fixed combos by
// index. Reordering such a list therefore changes what a stored index means.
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
    // A QSpinBox starts with the range 0 to 99 and clamps what it is given: a timeout of 300 would
    // show as 99 and go back into the settings as 99.
    s->setRange(-2147483647, 2147483647);
    return s;
}

void FillGrid(QTableWidget* grid, const QStringList& captions, const std::vector<std::vector<std::string>>& rows)
{
    // The columns must exist before the labels are set, because Qt labels only existing columns;
    // the row count likewise has to come before setItem().
    grid->setColumnCount(captions.size());
    grid->setHorizontalHeaderLabels(captions);
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            grid->setItem(r, c, new QTableWidgetItem(Q(rows[r][static_cast<std::size_t>(c)])));
}

// Address 0 gives an empty cell, while 30 gives "30", so in the grids an empty cell stands for a
// zero address.
std::string Reg(std::int32_t a) { return a == 0 ? std::string() : std::to_string(a); }

}  // namespace

TPAConfigForm::TPAConfigForm(devices::TPAData& settings, QWidget* parent) : QDialog(parent), settings_(settings)
{
    setObjectName("TPAConfigForm");
    setWindowTitle("Промавтоматика: Конфигурация");
    auto* box = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    box->addWidget(pages_);

    auto* connection = new QWidget(pages_);
    connection->setObjectName("ConnectionSheet");
    auto* cbox = new QVBoxLayout(connection);
    auto* params = new QGroupBox("  Параметры соединения  ", connection);
    auto* form = new QFormLayout(params);
    // Editable, since the field takes an IP address as well as a port name from the list.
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

    auto* test = new QGroupBox("  Тест соединения ", connection);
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
    // A fresh spin box holds 0; with 1 here the first read asks for one register even if the count
    // is not touched.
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
    pages_->addTab(connection, "Соединение");

    auto* devicesPage = new QWidget(pages_);
    devicesPage->setObjectName("DevicesSheet");
    auto* dbox = new QVBoxLayout(devicesPage);
    dbox->addWidget(new QLabel("Р Е З Е Р В У А Р Ы", devicesPage));
    tanks_ = new QTableWidget(devicesPage);
    dbox->addWidget(tanks_);
    dbox->addWidget(new QLabel("К Л А П А Н Ы", devicesPage));
    valves_ = new QTableWidget(devicesPage);
    dbox->addWidget(valves_);
    pages_->addTab(devicesPage, "Конфигурация оборудования");

    auto* close = new QPushButton("Закрыть", this);
    box->addWidget(close);
    // Goes through close() so that closeEvent() runs, with its question about saving.
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Filled before the change signals are connected, otherwise loading the values would itself
    // count as an edit and closing would ask about saving.
    DataToForm();
    modified_ = false;
    auto changed = [this] { modified_ = true; };
    // The text signal catches what is typed into the editable combos, the index signal a choice
    // from the list. Either one is enough to set the flag, and setting it twice does no harm.
    for (QComboBox* c : {comOrIP_, channel_, baud_, parity_, stopBits_, dataFormat_}) {
        connect(c, &QComboBox::currentTextChanged, this, changed);
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    }
    // firstReg_ and regCount_ are left out on purpose: they only steer the register test and are
    // not part of Fields(), so changing them must not lead to the save question.
    for (QSpinBox* s : {dataBits_, address_, responseTimeout_, interbyteTimeout_})
        connect(s, &QSpinBox::valueChanged, this, changed);
    // Text that gives no words leaves the label as it was: after "1.5" and then "x" it still shows
    // the words of 1.5.
    connect(realNumber_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (const auto words = PARealWords(text.toStdString()))
            realBin_->setText(Q(*words));
    });
    connect(openPort_, &QPushButton::clicked, this, [this] {
        try {
            // Opens with the values on screen, not with those in settings_, so a connection can be
            // tried before it is saved.
            test_.Open(Fields());
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
        // Runs after a failure too, so the buttons follow the port's actual state and not the
        // click.
        UpdateActions();
    });
    connect(closePort_, &QPushButton::clicked, this, [this] {
        test_.Close();
        UpdateActions();
    });
    connect(readInputs_, &QPushButton::clicked, this, [this] { ReadRegisters(false); });
    connect(readDiscretes_, &QPushButton::clicked, this, [this] { ReadRegisters(true); });
    UpdateActions();
}

// Covers the ways out that do not reach the Close() in closeEvent(), such as a failed save. After
// an ordinary closing this is a second call, so Close() has to accept a port that is already
// closed.
TPAConfigForm::~TPAConfigForm() { test_.Close(); }

void TPAConfigForm::DataToForm()
{
    const TPAConnectionFields f = PADataToForm(settings_);
    // setEditText() shows a value even when the list lacks it; the fixed combos below can only be
    // set by index.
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
    std::vector<std::vector<std::string>> tanks, valves;
    // The cells follow the captions given to FillGrid() below, ten of each. The captions repeat,
    // so position alone tells the groups apart: columns 2 to 4 are LM1, 5 to 7 are LM2, 8 and 9
    // the temperature and its fault.
    for (const devices::TPATankRow& t : settings_.Tanks)
        tanks.push_back({std::to_string(t.Number), t.DisplayLable, Reg(t.LM1LevelRegAddr), Reg(t.LM1DensRegAddr),
                         Reg(t.LM1FaultRegAddr), Reg(t.LM2LevelRegAddr), Reg(t.LM2DensRegAddr), Reg(t.LM2FaultRegAddr),
                         Reg(t.TemprValueRegAddr), Reg(t.TemprFaultRegAddr)});
    for (const devices::TPAValveRow& v : settings_.Valves)
        valves.push_back({std::to_string(v.Number), v.DisplayLabel, Reg(v.FaultRegAddr), Reg(v.OpenedRegAddr),
                          Reg(v.ClosedRegAddr)});
    FillGrid(tanks_,
             {"№", "Наименование", "Уровень", "Плотность", "Неисправность", "Уровень", "Плотность", "Неисправность",
              "Температура", "Неисправность"},
             tanks);
    FillGrid(valves_, {"№", "Наименование", "Неисправность", "Открыт", "Закрыт"}, valves);
}

// Takes the connection controls only; the tank and valve grids are not read back.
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

void TPAConfigForm::UpdateActions()
{
    // Asks test_ itself whether the port is open, so the buttons cannot drift from it after a
    // failed opening.
    const TPAActions a = PAActionsFor(test_.IsOpen(), false, false);
    openPort_->setEnabled(a.OpenPort);
    closePort_->setEnabled(a.ClosePort);
    readInputs_->setEnabled(a.ReadRegisters);
    readDiscretes_->setEnabled(a.ReadRegisters);
}

void TPAConfigForm::ReadRegisters(bool discrete)
{
    try {
        // The data format is taken at each read, so another format can be tried on the same
        // registers without reopening the port.
        const auto lines = test_.Read(discrete, dataFormat_->currentIndex(),
                                      static_cast<std::uint16_t>(firstReg_->value()),
                                      static_cast<std::uint16_t>(regCount_->value()));
        QStringList text;
        for (const std::string& l : lines)
            text << Q(l);
        regs_->setPlainText(text.join('\n'));
    } catch (const std::exception& e) {
        // Drops the lines of an earlier read, which could otherwise be taken for the result of the
        // failed one.
        regs_->clear();
        core::ShowError(e.what(), "Ошибка");
    }
}

void TPAConfigForm::closeEvent(QCloseEvent* event)
{
    // The question appears only when PAClosingAsks() calls for it, from the form's own flag and
    // the settings' one. Answering no skips the block: settings_ keeps its old values and the
    // window still closes.
    if (PAClosingAsks(modified_, settings_.Modified) && core::Confirm(kPASaveQuestion, "Подтвердите")) {
        PAFormToData(Fields(), settings_);
        settings_.BeginUpdate();
        try {
            settings_.SaveToFile(settings_.FileName);
        } catch (const std::exception& e) {
            // BeginUpdate() needs its EndUpdate() on both paths, so the failure path calls it
            // before returning. The window closes here as well, but modified_ stays true.
            settings_.EndUpdate();
            core::ShowError(e.what(), "Ошибка");
            QDialog::closeEvent(event);
            return;
        }
        settings_.EndUpdate();
        modified_ = false;
    }
    test_.Close();
    QDialog::closeEvent(event);
}

void ShowPAConfigForm(QWidget* parent)
{
    // Static, so that later openings work on the same settings, including what was saved from an
    // earlier window.
    static devices::TPAData settings;
    static bool loaded = false;
    if (!loaded) {
        // Set before loading, so a failed load is reported once and not tried again; the window
        // then opens over the settings as they stand.
        loaded = true;
        settings.BeginUpdate();
        try {
            settings.LoadFromFile();
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
        settings.EndUpdate();
    }
    TPAConfigForm form(settings, parent);
    // Blocks until the window is closed; the form then leaves scope and its destructor closes the
    // port before this function returns.
    form.exec();
}

}  // namespace configurator
