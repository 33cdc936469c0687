/*
 * Builds the Vimo terminal's setup dialog, its report window and its menu upgrade window, and
 * hands the setup entry points to the rest of the driver. The setup form keeps no settings of its
 * own: widgets are copied into the model before an action or a save, and the model is copied back
 * into the widgets after an action. Button states and visible sheets are worked out from the
 * model, so it has to be current first. Model actions reach the user through the form, which
 * serves as their IVimoSetupUi and opens the other two windows modally. The upgrade runs in the
 * window's own thread, pumping events on each progress report, so closing has to be blocked while
 * it is busy.
 */
#include "drivers/vimo/ui/vimo_setup_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "drivers/vimo/vimo_entries.h"

namespace vimo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The product code travels as item data, so later code finds and reads products by code and does
// not depend on their position in the list.
void FillProducts(QComboBox* box, const TVimoTermConfigModel& model)
{
    for (const auto& item : model.ProductItems()) box->addItem(Q(item.Name), item.Code);
}

// A code that is not in the list, such as a product since removed, selects the first item. A later
// ToModel then stores that item's code in place of the unknown one.
void SelectCode(QComboBox* box, std::int32_t code)
{
    const int i = box->findData(code);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// An empty box has no current data, and toInt turns that into 0.
std::int32_t CodeOf(const QComboBox* box) { return box->currentData().toInt(); }

}  // namespace

// ---- "Информация" ----

TVimoStatusForm::TVimoStatusForm(const std::string& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Информация");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The controls below have fixed coordinates and no layout, so the window must not be resized.
    setFixedSize(502, 418);
    mmoInfo_ = new QPlainTextEdit(this);
    mmoInfo_->setObjectName("mmoInfo");
    mmoInfo_->setReadOnly(true);
    mmoInfo_->setFont(QFont("Courier New"));
    mmoInfo_->setGeometry(8, 8, 485, 369);
    mmoInfo_->setPlainText(Q(text));
    btnClose_ = new QPushButton("Закрыть", this);
    btnClose_->setObjectName("btnClose");
    btnClose_->setGeometry(420, 384, 75, 25);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- menu upgrade ----

TVimoTermUpgradeMenuForm::TVimoTermUpgradeMenuForm(TVimoMenuUpgrade& upgrade, QWidget* parent)
    : QDialog(parent), upgrade_(upgrade)
{
    setWindowTitle(TVimoMenuUpgrade::kCaption);
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(this);
    prompt_->setAlignment(Qt::AlignCenter);
    QFont bold = prompt_->font();
    bold.setBold(true);
    prompt_->setFont(bold);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    btnClose_ = new QPushButton("Закрыть", this);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(prompt_);
    layout->addWidget(progress_);
    layout->addWidget(btnClose_, 0, Qt::AlignCenter);
    // Needs the label, the bar and the button, so it comes after all three are made.
    ShowState();
    // The upgrade keeps this handler with a pointer to the form, so it must not report progress
    // after the form is gone. Processing events here repaints the window during the blocking run;
    // it also lets in clicks and close requests, which closeEvent and reject then have to turn
    // away.
    upgrade_.OnProgress = [this](std::int32_t) {
        ShowState();
        QApplication::processEvents();
    };
}

// Copies the whole state of the upgrade to the window, so it can be called at any point. A prompt
// colour other than green is shown as maroon.
void TVimoTermUpgradeMenuForm::ShowState()
{
    prompt_->setText(Q(upgrade_.Prompt));
    prompt_->setStyleSheet(upgrade_.PromptColour == TVimoMenuUpgrade::kGreen ? "color: green" : "color: maroon");
    progress_->setValue(upgrade_.Progress);
    btnClose_->setEnabled(upgrade_.CanClose());
}

void TVimoTermUpgradeMenuForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window gets a show event each time it is shown again, and the upgrade must start only
    // once.
    if (started_) return;
    started_ = true;
    // After the window has appeared.
    QTimer::singleShot(0, this, [this] { RunUpgrade(); });
}

// Does the upgrade from start to end in one call. A failure can arrive as a false result with its
// text in ErrorText or as an exception; both lead to a message and then to the common ending,
// which restores the cursor.
void TVimoTermUpgradeMenuForm::RunUpgrade()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    // Switched off by hand because no progress has been reported yet; from the first report on,
    // ShowState decides.
    btnClose_->setEnabled(false);
    try {
        if (!upgrade_.Run()) {
            // Brings the window up to date before the modal box opens, so the failed state is
            // visible behind it.
            ShowState();
            core::ShowError(upgrade_.ErrorText, TVimoMenuUpgrade::kErrorTitle);
        }
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
    // Needed on each path: it lets the button follow CanClose again after it was switched off
    // above, also when an exception ended the run.
    ShowState();
    QApplication::restoreOverrideCursor();
}

// Catches the window's own close button and close() calls. The disabled button covers only one of
// the ways out.
void TVimoTermUpgradeMenuForm::closeEvent(QCloseEvent* event)
{
    if (!upgrade_.CanClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape calls reject directly without a close event, so it needs its own guard.
void TVimoTermUpgradeMenuForm::reject()
{
    if (upgrade_.CanClose()) QDialog::reject();
}

// ---- setup ----

TVimoTermConfigForm::TVimoTermConfigForm(TVimoTermConfigModel& model, QWidget* parent)
    : QDialog(parent), model_(model)
{
    setWindowTitle(TVimoTermConfigModel::Caption());
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);

    // "Соединение"
    auto* link = new QWidget;
    auto* linkForm = new QFormLayout(link);
    port_ = new QLineEdit;
    channel_ = new QComboBox;
    // The position in this box is stored as the model's ChannelIndex, so the items must stay in
    // the order of ChannelNames.
    for (const std::string& name : TVimoTermConfigModel::ChannelNames()) channel_->addItem(Q(name));
    address_ = new QSpinBox;
    // 0 is inside the range only to mean "no address"; the addresses a user can choose are 1 to
    // 250.
    address_->setRange(0, 250);
    // Shown in place of the minimum, 0. It is a blank because Qt treats an empty special text as
    // none and would show the digit 0.
    address_->setSpecialValueText(" ");
    // A box whose digits are erased would go back to its last value when it
    // loses the focus, and an emptied address would be saved as the old one
    // without a word: erased, it is empty at once, and the save refuses it.
    if (auto* edit = address_->findChild<QLineEdit*>()) {
        // textEdited comes only from the user's typing, so the setValue inside the handler does
        // not call it again.
        connect(edit, &QLineEdit::textEdited, address_, [this](const QString& text) {
            if (text.trimmed().isEmpty()) address_->setValue(0);
        });
    }
    btnAdvanced_ = new QPushButton;
    linkForm->addRow("СОМ-порт / IP-адрес:", port_);
    linkForm->addRow("СОМ-канал:", channel_);
    linkForm->addRow("Адрес:", address_);
    linkForm->addRow(btnAdvanced_);
    advanced_ = new QWidget;
    auto* adv = new QGridLayout(advanced_);
    btnShowUid_ = new QPushButton("Показать UID");
    btnGetAddress_ = new QPushButton("Получить адрес...");
    btnSetAddress_ = new QPushButton("Записать адрес...");
    QFont bold = btnSetAddress_->font();
    bold.setBold(true);
    btnSetAddress_->setFont(bold);
    btnSetAddress_->setStyleSheet("color: maroon");
    uid_ = new QLineEdit;
    uid_->setFont(QFont("Courier New"));
    btnStatus_ = new QPushButton("Получить статус...");
    adv->addWidget(btnShowUid_, 0, 0);
    adv->addWidget(btnGetAddress_, 0, 1);
    adv->addWidget(btnSetAddress_, 0, 2);
    adv->addWidget(new QLabel("UID:"), 1, 0);
    adv->addWidget(uid_, 1, 1);
    adv->addWidget(btnStatus_, 1, 2);
    linkForm->addRow(advanced_);
    // Focus selects pages by number: this one is 0 and the products page is 2. Moving a tab means
    // changing Focus too.
    tabs_->addTab(link, "Соединение");

    // "ТРК"
    auto* pumpsPage = new QWidget;
    auto* pumpsForm = new QFormLayout(pumpsPage);
    pumps_ = new QLineEdit;
    pumpsForm->addRow("Список номеров, доступных для выбора ТРК:", pumps_);
    tabs_->addTab(pumpsPage, "ТРК");

    // "Нефтепродукты"
    auto* productsPage = new QWidget;
    auto* productsLayout = new QVBoxLayout(productsPage);
    method_ = new QComboBox;
    // The order carries meaning: index 1 is read as ByDigitKeys in the handler below and in
    // ToModel.
    method_->addItems({"Клавишами выбора топлива", "Цифровыми клавишами"});
    auto* methodRow = new QFormLayout;
    methodRow->addRow("Способ выбора нефтепродукта:", method_);
    productsLayout->addLayout(methodRow);
    keySheet_ = new QWidget;
    auto* keys = new QFormLayout(keySheet_);
    for (std::size_t i = 0; i < keyProducts_.size(); ++i) {
        keyProducts_[i] = new QComboBox;
        FillProducts(keyProducts_[i], model_);
        keys->addRow(QString("Клавиша %1:").arg(i + 1), keyProducts_[i]);
    }
    digitSheet_ = new QWidget;
    auto* digits = new QGridLayout(digitSheet_);
    digits->addWidget(new QLabel("Нефтепродукт:"), 0, 1);
    digits->addWidget(new QLabel("Текст на дисплее:"), 0, 3);
    for (std::size_t i = 0; i < digitProducts_.size(); ++i) {
        // Grid row 0 holds the headings, so element i sits in row i + 1, which is also the digit
        // in its label: element 4 is "[5]".
        const int row = static_cast<int>(i) + 1;
        digitProducts_[i] = new QComboBox;
        FillProducts(digitProducts_[i], model_);
        auto* copy = new QPushButton(">>");
        digitTexts_[i] = new QLineEdit;
        digits->addWidget(new QLabel(QString("[%1]:").arg(row)), row, 0);
        digits->addWidget(digitProducts_[i], row, 1);
        digits->addWidget(copy, row, 2);
        digits->addWidget(digitTexts_[i], row, 3);
        // The row index is captured by value because the loop variable is gone when the button is
        // clicked. ToModel runs first so that the model knows the product just chosen; only this
        // row's text is then written back.
        connect(copy, &QPushButton::clicked, this, [this, i] {
            ToModel();
            model_.CopyProductNameToRow(static_cast<std::int32_t>(i));
            digitTexts_[i]->setText(Q(model_.DigitRows[i].Text));
        });
    }
    auto* note = new QLabel("Для нормальной работы терминала в данном режиме\r\nрекомендуется убедиться, что версия "
                            "меню терминала не менее 1.01\r\n(См. страницу \"Интерфейс\")");
    note->setFont(bold);
    note->setStyleSheet("color: maroon");
    digits->addWidget(note, 10, 0, 1, 4);
    productsLayout->addWidget(keySheet_);
    productsLayout->addWidget(digitSheet_);
    tabs_->addTab(productsPage, "Нефтепродукты");

    // "Интерфейс"
    auto* face = new QWidget;
    auto* faceForm = new QFormLayout(face);
    preset_ = new QComboBox;
    // As with the channels, the position is the stored value, here PresetType.
    for (const std::string& name : TVimoTermConfigModel::PresetNames()) preset_->addItem(Q(name));
    maxVolume_ = new QLineEdit;
    maxAmount_ = new QLineEdit;
    silentRefund_ = new QCheckBox("Выполнять возврат автоматически перед списанием дозы");
    printCardCheck_ = new QCheckBox("Печатать чеки по карте после заправки");
    printDelayed_ = new QCheckBox("Печатать чеки при отложенном пополнении");
    auto* readVersion = new QPushButton("Считать версию меню");
    menuVersion_ = new QLineEdit;
    menuVersion_->setReadOnly(true);
    auto* upgrade = new QPushButton("Обновить версию меню");
    faceForm->addRow("Способ задания величины заказа:", preset_);
    faceForm->addRow("Лимит заправки до полного бака по топливному кошельку, л:", maxVolume_);
    faceForm->addRow("Лимит заправки до полного бака по денежному кошельку, руб.:", maxAmount_);
    faceForm->addRow(silentRefund_);
    faceForm->addRow(printCardCheck_);
    faceForm->addRow(printDelayed_);
    faceForm->addRow(readVersion);
    faceForm->addRow("Версия меню:", menuVersion_);
    faceForm->addRow(upgrade);
    tabs_->addTab(face, "Интерфейс");

    auto* buttons = new QHBoxLayout;
    btnSave_ = new QPushButton("Сохранить");
    auto* cancel = new QPushButton("Отмена");
    buttons->addStretch();
    buttons->addWidget(btnSave_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The dialog closes only after a successful save. A refused one leaves it open with the user's
    // input intact, and without a Target the button does nothing.
    connect(btnSave_, &QPushButton::clicked, this, [this] {
        if (Target && Save(*Target)) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAdvanced_, &QPushButton::clicked, this, [this] {
        model_.AdvancedShown = !model_.AdvancedShown;
        UpdateState();
    });
    // The signal also fires when FromModel sets the index, and the model must not be written from
    // a half-loaded form.
    connect(method_, &QComboBox::currentIndexChanged, this, [this] {
        if (loading_) return;
        model_.ByDigitKeys = method_->currentIndex() == 1;
        UpdateState();
    });
    // These two fields, like the channel below, decide which buttons are usable, so the model and
    // the buttons follow each change. During loading ToModel returns at once, and UpdateState then
    // just reads the unchanged model.
    for (QLineEdit* edit : {port_, uid_})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            ToModel();
            UpdateState();
        });
    connect(channel_, &QComboBox::currentIndexChanged, this, [this] {
        ToModel();
        UpdateState();
    });
    connect(btnShowUid_, &QPushButton::clicked, this, [this] {
        // Wrapped in a lambda because ShowUid takes no user interface argument, while Run passes
        // one. The methods that do take it are handed over directly as member pointers.
        Run([](TVimoTermConfigModel& m, IVimoSetupUi&) { m.ShowUid(); });
    });
    connect(btnStatus_, &QPushButton::clicked, this, [this] { Run(&TVimoTermConfigModel::GetStatus); });
    connect(btnGetAddress_, &QPushButton::clicked, this, [this] { Run(&TVimoTermConfigModel::GetAddress); });
    connect(btnSetAddress_, &QPushButton::clicked, this, [this] { Run(&TVimoTermConfigModel::SetAddress); });
    connect(readVersion, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Run([](TVimoTermConfigModel& m, IVimoSetupUi&) { m.ReadMenuVersion(); });
        // Reached after a failed read as well, since Run turns standard exceptions into message
        // boxes. Each override cursor set must be restored once, or the wait cursor stays.
        QApplication::restoreOverrideCursor();
    });
    connect(upgrade, &QPushButton::clicked, this, [this] { Run(&TVimoTermConfigModel::UpgradeMenu); });

    // Comes last because it fills every control made above; through UpdateState it also sets the
    // caption of the advanced button and hides the sheet that is not in use.
    FromModel();
    tabs_->setCurrentIndex(0);
}

void TVimoTermConfigForm::FromModel()
{
    // Setting the widgets fires their change signals. Without this flag the first one, from the
    // port field, would run ToModel and overwrite the rest of the model with widgets not filled
    // yet.
    loading_ = true;
    port_->setText(Q(model_.PortText));
    channel_->setCurrentIndex(model_.ChannelIndex);
    std::int32_t address = 0;
    // Text that is not a number, the empty one included, becomes 0 and shows as an empty box. The
    // spin box limits other values to its range, so 300 would show as 250.
    address_->setValue(rtl::TryStrToInt(model_.AddressText, address) ? address : 0);
    uid_->setText(Q(model_.UidText));
    pumps_->setText(Q(model_.PumpsText));
    method_->setCurrentIndex(model_.ByDigitKeys ? 1 : 0);
    for (std::size_t i = 0; i < keyProducts_.size(); ++i) SelectCode(keyProducts_[i], model_.KeyProducts[i]);
    for (std::size_t i = 0; i < digitProducts_.size(); ++i) {
        SelectCode(digitProducts_[i], model_.DigitRows[i].Product);
        digitTexts_[i]->setText(Q(model_.DigitRows[i].Text));
    }
    preset_->setCurrentIndex(model_.PresetType);
    maxVolume_->setText(Q(model_.MaxVolumeText));
    maxAmount_->setText(Q(model_.MaxAmountText));
    silentRefund_->setChecked(model_.SilentRefund);
    printCardCheck_->setChecked(model_.PrintCardCheck);
    printDelayed_->setChecked(model_.PrintDelayedChecks);
    menuVersion_->setText(Q(model_.MenuVersionText));
    loading_ = false;
    // Called once more after loading, so that the buttons and sheets match the model even if no
    // widget changed and no signal came.
    UpdateState();
}

// Takes over all the editable fields at once without checking them; wrong input is refused later,
// when the model saves or acts.
void TVimoTermConfigForm::ToModel()
{
    if (loading_) return;
    model_.PortText = S(port_->text());
    model_.ChannelIndex = channel_->currentIndex();
    // The reverse of FromModel: 0 goes back to an empty text, so the model sees a missing address
    // and not address 0.
    model_.AddressText = address_->value() == 0 ? std::string() : std::to_string(address_->value());
    model_.UidText = S(uid_->text());
    model_.PumpsText = S(pumps_->text());
    model_.ByDigitKeys = method_->currentIndex() == 1;
    for (std::size_t i = 0; i < keyProducts_.size(); ++i) model_.KeyProducts[i] = CodeOf(keyProducts_[i]);
    for (std::size_t i = 0; i < digitProducts_.size(); ++i)
        model_.DigitRows[i] = {CodeOf(digitProducts_[i]), S(digitTexts_[i]->text())};
    model_.PresetType = preset_->currentIndex();
    model_.MaxVolumeText = S(maxVolume_->text());
    model_.MaxAmountText = S(maxAmount_->text());
    model_.SilentRefund = silentRefund_->isChecked();
    model_.PrintCardCheck = printCardCheck_->isChecked();
    model_.PrintDelayedChecks = printDelayed_->isChecked();
}

// Reads only the model, never the widgets. A handler that reacts to a changed widget must update
// the model first, or the buttons lag one change behind.
void TVimoTermConfigForm::UpdateState()
{
    keySheet_->setVisible(model_.KeySheetVisible());
    digitSheet_->setVisible(model_.DigitSheetVisible());
    advanced_->setVisible(model_.AdvancedShown);
    btnAdvanced_->setText(Q(model_.AdvancedCaption()));
    btnShowUid_->setEnabled(model_.CanShowUid());
    btnStatus_->setEnabled(model_.CanGetStatus());
    btnGetAddress_->setEnabled(model_.CanUseUid());
    btnSetAddress_->setEnabled(model_.CanUseUid());
}

// Takes the user to the field that an input error names. The page is switched first so that the
// field is on screen when it gets the focus.
void TVimoTermConfigForm::Focus(const EVimoSetupInput& e)
{
    switch (e.Field) {
    case TVimoSetupField::Port:
        tabs_->setCurrentIndex(0);
        port_->setFocus();
        break;
    case TVimoSetupField::Address:
        tabs_->setCurrentIndex(0);
        address_->setFocus();
        break;
    case TVimoSetupField::Uid:
        tabs_->setCurrentIndex(0);
        uid_->setFocus();
        break;
    case TVimoSetupField::DigitText:
        tabs_->setCurrentIndex(2);
        // The row comes with the exception, so it is checked before it is used as an index;
        // outside 0 to 8 only the page changes.
        if (e.Row >= 0 && e.Row < 9) digitTexts_[static_cast<std::size_t>(e.Row)]->setFocus();
        break;
    }
}

// Only input errors are handled here, and false keeps the dialog open. With port "300", for
// example, the model throws, the first page opens with the port field focused, and the message
// follows.
bool TVimoTermConfigForm::Save(TVimoTermConfig& config)
{
    ToModel();
    try {
        model_.SaveToConfig(config);
        return true;
    } catch (const EVimoSetupInput& e) {
        // Done before the modal message, so the right page is already behind it and the user can
        // go on typing once it is closed.
        Focus(e);
        core::ShowError(e.what(), "Ошибка");
        return false;
    }
}

// The common frame for the buttons that work with the terminal: the model gets what is on screen,
// the action runs, and the widgets get what the action left in the model, such as a UID or a menu
// version.
void TVimoTermConfigForm::Run(const std::function<void(TVimoTermConfigModel&, IVimoSetupUi&)>& action)
{
    ToModel();
    try {
        // The form passes itself as the user interface, so questions and notices from the model
        // come back to the methods below.
        action(model_, *this);
    } catch (const EVimoSetupInput& e) {
        // The input error has its own handler ahead of the general one because it names a field to
        // go to.
        Focus(e);
        core::ShowError(e.what(), "Ошибка");
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
    // Runs after a failure too, so the form shows whatever the model holds at that point.
    FromModel();
}

// The answer goes straight back to the model action that asked, which waits meanwhile because the
// box is modal.
bool TVimoTermConfigForm::Ask(const std::string& text) { return core::Confirm(text, "Подтверждение"); }
void TVimoTermConfigForm::Inform(const std::string& text) { core::ShowInfo(text, "Информация"); }
void TVimoTermConfigForm::Warn(const std::string& title, const std::string& text) { core::ShowWarning(text, title); }

void TVimoTermConfigForm::ShowInfo(const std::string& text)
{
    // Lives on the stack: exec returns only when the window is closed, so it can be destroyed
    // right after.
    TVimoStatusForm form(text, this);
    form.exec();
}

void TVimoTermConfigForm::RunMenuUpgrade()
{
    // The connection is opened only when the upgrade calls this function. It uses the port and
    // address on screen, because Run has copied them to the model before the action got here.
    TVimoMenuUpgrade upgrade([this] { return model_.OpenConnection(true); });
    // Declared after the upgrade because it holds a reference to it; it is therefore destroyed
    // first.
    TVimoTermUpgradeMenuForm form(upgrade, this);
    form.exec();
}

// True means that config has been written. On cancel it stays as it was, because the edits live in
// the local model and only the save button writes to Target.
bool SetupVimoTermConfig(TVimoTermConfig& config, const terminals::TProductList& products)
{
    TVimoTermConfigModel model(products);
    model.LoadFromConfig(config);
    TVimoTermConfigForm form(model);
    // Has to be set before exec, since the save button ignores clicks without it.
    form.Target = &config;
    return form.exec() == QDialog::Accepted;
}

// Registers the windows with the driver's entry code as callbacks. Call it before setup is
// requested, so that the dialog and the error box are in place by then.
void InstallVimoSetupWindows()
{
    SetSetupDialog(SetupVimoTermConfig);
    SetSetupErrorBox([](const std::string& text, const std::string& caption) { core::ShowError(text, caption); });
}

}  // namespace vimo
