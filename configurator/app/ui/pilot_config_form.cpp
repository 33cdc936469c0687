// The bank terminal settings window's widgets; what it decides is
// TPilotConfigFormLogic's.
#include "configurator/app/ui/pilot_config_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/bank/pilot_setup.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

// Adds the field to the form as a labelled row. The object name is the key by which Control finds
// the field later, so it has to match the strings in FieldsToWidgets and WidgetsToFields letter
// for letter.
QLineEdit* Edit(const char* name, QFormLayout* form, const char* label, bool masked = false)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    // Password echo changes only what is drawn: text() still returns the typed characters, so a
    // masked field is filled and read back like the others.
    if (masked) e->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf8(label), e);
    return e;
}

// The box comes back without a parent. The caller has to put it into a layout of the window; until
// then Control cannot find it and no parent deletes it.
QCheckBox* Check(const char* name, const char* caption)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(name);
    return c;
}

// Unparented, like the result of Check. Clicks are connected separately, near the end of the
// constructor.
QPushButton* Button(const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(name);
    return b;
}

// The order of the items matters, because the settings keep the item's index: of the two entries
// of DscDistributionTypeCombo the second is stored as 1. Qt selects the first item added to an
// empty combo box, so a filled one starts at index 0.
QComboBox* Combo(const char* name, std::initializer_list<const char*> items)
{
    auto* c = new QComboBox;
    c->setObjectName(name);
    for (const char* i : items) c->addItem(QString::fromUtf8(i));
    return c;
}

}  // namespace

// Builds the four pages and the bottom row, connects the signals and only then copies
// logic_.fields into the widgets. That order is needed because Control searches the children of
// this window: a widget must already sit in one of its layouts when FieldsToWidgets asks for it.
// The logic is held by reference, so it has to outlive the window, and edits are written straight
// into the caller's object.
TPilotPcxConfigForm::TPilotPcxConfigForm(TPilotConfigFormLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setObjectName("PilotPcxConfigForm");
    setWindowTitle(QString::fromUtf8(TPilotConfigFormLogic::kCaption));
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget;
    pages_->setObjectName("Pages");
    layout->addWidget(pages_);

    // "Банковские карты"
    auto* pilot = new QWidget;
    // Save looks the pages up by object name through its sheets array, so a page renamed here has
    // to be renamed there too.
    pilot->setObjectName("Pilot_nt_Sheet");
    auto* pv = new QVBoxLayout(pilot);
    auto* pf = new QFormLayout;
    Edit("edtDepartment", pf, "Отдел:")->setToolTip(QStringLiteral("(0-14, -1 для запроса номера отдела терминалом)"));
    Edit("edtInterCallDelay", pf, "Минимальное время между вызовами, мс")->setToolTip(QStringLiteral("(для ТСА)"));
    pv->addLayout(pf);
    auto* slips = new QGroupBox(QStringLiteral(" Печать слипов по операциям "));
    auto* sv = new QVBoxLayout(slips);
    // The index, 0 to 3 in this order, is what goes into fields.printMethod.
    auto* method = Combo("PrintCashCardChecksMethodCombo", {"Печатать 2 слипа", "Печатать 2 слипа по признаку отрезки",
                                                            "Печатать 1 слип", "Не печатать слип"});
    sv->addWidget(method);
    auto* cutLabel = new QLabel(QStringLiteral(
        "Последовательность символов, определяющая признак отрезки чека.\nДля указания непечатаемых символов ставится "
        "символ '#', а затем код символа в системе ASCII.\nПри этом печатные символы должны быть заключены в "
        "кавычки.\nПримеры: 'S'#02, #03'ABC', 'ABC'#03'DE':"));
    // The label and the edit below it are enabled and disabled together, here by the handler of
    // the print method and at filling time by FieldsToWidgets.
    cutLabel->setObjectName("CutCashCardChecksSequenceLabel");
    sv->addWidget(cutLabel);
    auto* cut = new QLineEdit;
    cut->setObjectName("CutCashCardChecksSequenceEdit");
    sv->addWidget(cut);
    pv->addWidget(slips);
    auto* library = new QGroupBox(QStringLiteral(" Библиотека pilot_nt.dll "));
    auto* lv = new QVBoxLayout(library);
    auto* pathRow = new QHBoxLayout;
    auto* path = new QLineEdit;
    // This spelling is the lookup key in both copy methods; changing it in one place makes Control
    // return null in the others.
    path->setObjectName("pilot_nt_PahtEdit");
    pathRow->addWidget(path);
    auto* find = Button("FindPilotNtButton", "...");
    pathRow->addWidget(find);
    lv->addLayout(pathRow);
    // The question marks last only until UpdateLibraryButtons, called at the end of the
    // constructor, puts logic_.versionLabel here.
    auto* version = new QLabel(QStringLiteral("???"));
    version->setObjectName("PilotNtVersionLabel");
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(QStringLiteral("Версия библиотеки:")));
    versionRow->addWidget(version, 1);
    lv->addLayout(versionRow);
    auto* buttons = new QHBoxLayout;
    QPushButton* load = Button("LoadPilotNtButton", "Загрузить библиотеку...");
    QPushButton* free = Button("FreePilotNtButton", "Выгрузить библиотеку...");
    QPushButton* read = Button("ReadCardPilotNtButton", "Считать карту...");
    QPushButton* pinpad = Button("TestPinPadButton", "Тест связи с ПИН-падом...");
    QPushButton* refund = Button("btnRefundWithoutCard", "Возврат без карты");
    for (QPushButton* b : {load, free, read, pinpad, refund}) buttons->addWidget(b);
    lv->addLayout(buttons);
    auto* hang = Check("cbHang", "Эмуляция \"зависания\"");
    // Hidden, but still filled and read like the visible boxes, so a stored value passes through
    // the window unchanged. Removing the widget would leave both copy methods dereferencing a null
    // pointer.
    hang->setVisible(false);
    lv->addWidget(hang);
    pv->addWidget(library);
    pv->addWidget(Check("chbDontUseSetGuiHandles", "Нe \"вендинговая\" версия"));
    pages_->addTab(pilot, QStringLiteral("Банковские карты"));

    // "Спасибо от Сбербанка"
    auto* bonuses = new QWidget;
    bonuses->setObjectName("BonusesSBSheet");
    auto* bv = new QVBoxLayout(bonuses);
    bv->addWidget(Check("SupportsBonusesSBCheck", "Вклюить поддержку"));
    auto* bf = new QFormLayout;
    bf->addRow(QStringLiteral("Распределение скидки:"),
               Combo("DscDistributionTypeCombo", {"По алгоритму кассы", "По алгоритму ПЦ"}));
    Edit("MinBonusPaymentEdit", bf, "Минимальная сумма списания бонусов:");
    bv->addLayout(bf);
    bv->addWidget(Check("DontAddBonusesCheck", "Отключить запросы начисления бонусов"));
    auto* pcx = new QGroupBox(QStringLiteral("Параметры PCX для подключения к ПЦ"));
    auto* xf = new QFormLayout(pcx);
    Edit("PcxLibraryEdit", xf, "Библиотека PCX:");
    Edit("ConnectionStringEdit", xf, "Строка подключения:");
    Edit("CertSubjectNameEdit", xf, "Имя сертификата:");
    auto* timeouts = new QGroupBox(QStringLiteral(" Таймауты "));
    auto* tof = new QFormLayout(timeouts);
    Edit("ConnectionTimeoutEdit", tof, "На подключение, сек:");
    Edit("SendRecvTimeoutEdit", tof, "На ожидание ответа, сек:");
    Edit("BackgnFlushPriodEdit", tof, "Период сеанса связи, сек:");
    xf->addRow(timeouts);
    auto* objects = new QGroupBox(QStringLiteral(" Объекты инфрасруктуры ПЦ "));
    auto* of = new QFormLayout(objects);
    Edit("TerminalIdEdit", of, "Терминал:");
    Edit("LocationIdEdit", of, "Точка обслуживания:");
    Edit("PartnerIDEdit", of, "Идентфикатор ТСП:");
    xf->addRow(objects);
    auto* proxy = new QGroupBox(QStringLiteral(" Настройкаи Proxy-сервера "));
    auto* proxyForm = new QFormLayout(proxy);
    proxyForm->addRow(Check("UseProxyCheck", "Использовать Proxy"));
    Edit("ProxyUserIdEdit", proxyForm, "Пользователь:");
    Edit("ProxyUserPassEdit", proxyForm, "Пароль:", true);
    Edit("ProxyHostEdit", proxyForm, "Адрес прокси:");
    Edit("ProxyPortEdit", proxyForm, "Порт прокси");
    xf->addRow(proxy);
    auto* diagnostics = new QGroupBox(QStringLiteral(" Диагностика подключения "));
    auto* diag = new QHBoxLayout(diagnostics);
    QPushButton* pcxInit = Button("PcxInitButton", "Инициализация...");
    QPushButton* pcxEcho = Button("PcxEchoButton", "Эхо запрос...");
    QPushButton* pcxCardInfo = Button("PcxCardInfoButton", "Информация по карте...");
    QPushButton* pcxFinalize = Button("PcxFinalizeButton", "Финализация...");
    // Finalisation has no action of its own: it stays unavailable.
    pcxFinalize->setEnabled(false);
    for (QPushButton* b : {pcxInit, pcxEcho, pcxCardInfo, pcxFinalize}) diag->addWidget(b);
    xf->addRow(diagnostics);
    bv->addWidget(pcx);
    pages_->addTab(bonuses, QStringLiteral("Спасибо от Сбербанка"));

    // "Скидки"
    auto* discounts = new QWidget;
    discounts->setObjectName("DiscountsSheet");
    auto* dv = new QVBoxLayout(discounts);
    dv->addWidget(Check("ProdDiscountsCheck", "Предоставлять скидки владельцам банковских карт"));
    // The copy methods address the columns by number: 2 and 4 are typed by the user and read back,
    // 0, 1 and 3 are display only. Moving a column means changing both methods. The rows are added
    // by FieldsToWidgets.
    products_ = new QTableWidget(0, 5);
    products_->setObjectName("ProdDscGrid");
    products_->setHorizontalHeaderLabels({QStringLiteral("Код НП"), QStringLiteral("НП"),
                                          QStringLiteral("Код типа скидки"), QStringLiteral("Тип скидки"),
                                          QStringLiteral("Размер скидки")});
    dv->addWidget(products_);
    pages_->addTab(discounts, QStringLiteral("Скидки"));

    // "Топливное решение для бизнес-карт"
    auto* dnb = new QWidget;
    dnb->setObjectName("DnbSheet");
    auto* nv = new QVBoxLayout(dnb);
    nv->addWidget(Check("DnbSupport", "Включить поддержку"));
    auto* link = new QGroupBox(QStringLiteral("Параметры подключения"));
    auto* lf = new QFormLayout(link);
    Edit("DnbPrimaryEndpoint", lf, "Основной URL");
    Edit("DnbSecondaryEndpoint", lf, "Дополнительный URL");
    Edit("DnbMaxResponseSeconds", lf, "Максимальное время ожидания ответа сервера, сек");
    nv->addWidget(link);
    auto* point = new QGroupBox(QStringLiteral("Параметры торговой точки"));
    auto* tf = new QFormLayout(point);
    Edit("DnbHostID", tf, "Идентификатор торговой точки");
    Edit("DnbCurrencyCode", tf, "ISO-код валюты");
    Edit("DnbJournalFile", tf, "Файл журнала");
    tf->addRow(Check("DnbDisableOtherDiscounts", "Запретить поддержку дополнительных скидок"));
    nv->addWidget(point);
    QPushButton* check = Button("btnCheckDnbLink", "Проверка подключения");
    nv->addWidget(check);
    pages_->addTab(dnb, QStringLiteral("Топливное решение для бизнес-карт"));

    // This row lies below the tabs, so its controls stay in view whichever page is open.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Check("cbExtLog", "Вести расширенный протокол работы"));
    QCheckBox* emul = Check("cbEmul", "Режим эмуляции");
    QCheckBox* dsc = Check("cbEmuDscSys", "dsc sys");
    // As with cbHang, the two hidden boxes carry fields.emulator and fields.emulatedDiscounts
    // through an open and save.
    emul->setVisible(false);
    dsc->setVisible(false);
    bottom->addWidget(emul);
    bottom->addWidget(dsc);
    bottom->addStretch();
    QPushButton* save = Button("SaveButton", "Сохранить");
    QPushButton* cancel = Button("CancelButton", "Отмена");
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    // Connected after the items were added, so Qt's automatic selection of item 0 does not
    // overwrite the stored method. The field is set before CutSequenceEnabled is asked, so that
    // the answer is taken with the new choice in place.
    connect(method, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, cutLabel, cut](int index) {
        logic_.fields.printMethod = index;
        cutLabel->setEnabled(logic_.CutSequenceEnabled());
        cut->setEnabled(logic_.CutSequenceEnabled());
    });
    connect(find, &QPushButton::clicked, this, [this, path] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), path->text(),
                                                          QStringLiteral("Компонент приложения (*.so);;Все файлы (*)"));
        // A cancelled file dialog returns an empty string, and the path typed before stays. A
        // chosen path goes only into the edit; the logic receives it with the next
        // WidgetsToFields.
        if (!file.isEmpty()) path->setText(file);
    });
    // The diagnostic buttons share Diagnose, so each action runs on the values currently typed,
    // under the wait cursor and with the same error handling. A new diagnostic needs a
    // parameterless void method of the logic and one such connection.
    connect(load, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::LoadLibrary); });
    connect(free, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::FreeLibrary); });
    connect(read, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::ReadCard); });
    connect(pinpad, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::TestPinPad); });
    connect(refund, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::RefundWithoutCard); });
    connect(check, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::CheckDnbLink); });
    connect(pcxInit, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::PcxInit); });
    connect(pcxEcho, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::PcxEcho); });
    connect(pcxCardInfo, &QPushButton::clicked, this, [this] { Diagnose(&TPilotConfigFormLogic::PcxCardInfo); });
    // Saving goes through a method of its own because it can refuse to close the window. Cancel
    // closes at once and copies nothing from the widgets.
    connect(save, &QPushButton::clicked, this, &TPilotPcxConfigForm::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The print method handler is already connected here and may fire during the filling;
    // FieldsToWidgets allows for that.
    FieldsToWidgets();
    pages_->setCurrentIndex(0);
    // The library state belongs to the logic, which exists before this window, so the buttons are
    // set from it instead of assuming that nothing is loaded.
    UpdateLibraryButtons();
}

// Copies the settings into the widgets by object name; WidgetsToFields is its mirror. A new
// setting needs a widget in the constructor and a line in both methods. Control matches the type
// as well as the name, so asking for a QLineEdit under a check box's name yields null.
void TPilotPcxConfigForm::FieldsToWidgets()
{
    const TPilotFormFields& f = logic_.fields;
    auto text = [this](const char* name, const std::string& value) {
        Control<QLineEdit>(name)->setText(QString::fromStdString(value));
    };
    auto flag = [this](const char* name, bool value) { Control<QCheckBox>(name)->setChecked(value); };
    text("edtDepartment", f.department);
    text("edtInterCallDelay", f.interCallDelay);
    text("CutCashCardChecksSequenceEdit", f.cutSequence);
    text("pilot_nt_PahtEdit", f.libraryPath);
    flag("chbDontUseSetGuiHandles", f.dontUseSetGuiHandles);
    flag("cbHang", f.hang);
    flag("cbEmul", f.emulator);
    flag("cbEmuDscSys", f.emulatedDiscounts);
    flag("cbExtLog", f.extLog);
    flag("SupportsBonusesSBCheck", f.supportsBonuses);
    // An index outside the list leaves the combo box with nothing selected, which Qt reports as
    // -1.
    Control<QComboBox>("DscDistributionTypeCombo")->setCurrentIndex(f.dscDistribution);
    text("MinBonusPaymentEdit", f.minBonus);
    flag("DontAddBonusesCheck", f.dontAddBonuses);
    text("PcxLibraryEdit", f.pcxLibrary);
    text("ConnectionStringEdit", f.connectionString);
    text("CertSubjectNameEdit", f.certSubjectName);
    text("ConnectionTimeoutEdit", f.connectTimeout);
    text("SendRecvTimeoutEdit", f.sendRecvTimeout);
    text("BackgnFlushPriodEdit", f.backgroundPeriod);
    text("TerminalIdEdit", f.terminalId);
    text("LocationIdEdit", f.locationId);
    text("PartnerIDEdit", f.partnerId);
    flag("UseProxyCheck", f.useProxy);
    text("ProxyUserIdEdit", f.proxyUser);
    text("ProxyUserPassEdit", f.proxyPassword);
    text("ProxyHostEdit", f.proxyHost);
    text("ProxyPortEdit", f.proxyPort);
    flag("ProdDiscountsCheck", f.prodDiscounts);
    flag("DnbSupport", f.dnbSupport);
    text("DnbPrimaryEndpoint", f.dnbPrimary);
    text("DnbSecondaryEndpoint", f.dnbSecondary);
    text("DnbMaxResponseSeconds", f.dnbMaxResponse);
    text("DnbHostID", f.dnbHostId);
    text("DnbCurrencyCode", f.dnbCurrency);
    text("DnbJournalFile", f.dnbJournal);
    flag("DnbDisableOtherDiscounts", f.dnbDisableOtherDiscounts);
    auto* method = Control<QComboBox>("PrintCashCardChecksMethodCombo");
    // f refers to logic_.fields itself, and setCurrentIndex can run the handler that writes
    // printMethod. The copy keeps the stored value: with 7 stored, the combo box has no such item,
    // the handler writes -1, and the line after puts 7 back.
    const int wanted = f.printMethod;
    method->setCurrentIndex(wanted);
    logic_.fields.printMethod = wanted;
    // Set explicitly because Qt emits no change signal when the index stays the same: a stored
    // method of 0 equals the combo box's initial index, so the handler would not run.
    Control<QLabel>("CutCashCardChecksSequenceLabel")->setEnabled(logic_.CutSequenceEnabled());
    Control<QLineEdit>("CutCashCardChecksSequenceEdit")->setEnabled(logic_.CutSequenceEnabled());
    // Grid row r stands for logic_.products[r]. WidgetsToFields relies on this, so the list must
    // keep its size and order while the window is open, and the grid must not be sorted.
    products_->setRowCount(static_cast<int>(logic_.products.size()));
    const auto& names = TPilotConfigFormLogic::DiscountTypeNames();
    for (int r = 0; r < products_->rowCount(); ++r) {
        const TProdDscRow& row = logic_.products[static_cast<std::size_t>(r)];
        auto* code = new QTableWidgetItem(QString::number(row.code));
        // The product's code and name identify the row and are not read back, so editing is
        // switched off for them.
        code->setFlags(code->flags() & ~Qt::ItemIsEditable);
        auto* name = new QTableWidgetItem(QString::fromStdString(row.name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        products_->setItem(r, 0, code);
        products_->setItem(r, 1, name);
        products_->setItem(r, 2, new QTableWidgetItem(QString::number(row.discountType)));
        // The name is looked up by the type number. A number outside the table, such as -1, gives
        // an empty name instead of an access out of bounds, while column 2 still shows the number
        // itself.
        auto* typeName = new QTableWidgetItem(
            row.discountType >= 0 && row.discountType < static_cast<int>(names.size())
                ? QString::fromStdString(names[static_cast<std::size_t>(row.discountType)])
                : QString());
        typeName->setFlags(typeName->flags() & ~Qt::ItemIsEditable);
        products_->setItem(r, 3, typeName);
        products_->setItem(r, 4, new QTableWidgetItem(QString::number(row.discountValue)));
    }
}

// Stores the widgets' contents into the logic without judging them: texts go in as typed and are
// checked by Validate when saving. Diagnose calls this too, so logic_.fields can hold edits before
// Save has been pressed.
void TPilotPcxConfigForm::WidgetsToFields()
{
    TPilotFormFields& f = logic_.fields;
    auto text = [this](const char* name) { return Control<QLineEdit>(name)->text().toStdString(); };
    auto flag = [this](const char* name) { return Control<QCheckBox>(name)->isChecked(); };
    f.department = text("edtDepartment");
    f.interCallDelay = text("edtInterCallDelay");
    f.printMethod = Control<QComboBox>("PrintCashCardChecksMethodCombo")->currentIndex();
    f.cutSequence = text("CutCashCardChecksSequenceEdit");
    f.libraryPath = text("pilot_nt_PahtEdit");
    f.dontUseSetGuiHandles = flag("chbDontUseSetGuiHandles");
    f.hang = flag("cbHang");
    f.emulator = flag("cbEmul");
    f.emulatedDiscounts = flag("cbEmuDscSys");
    f.extLog = flag("cbExtLog");
    f.supportsBonuses = flag("SupportsBonusesSBCheck");
    f.dscDistribution = Control<QComboBox>("DscDistributionTypeCombo")->currentIndex();
    f.minBonus = text("MinBonusPaymentEdit");
    f.dontAddBonuses = flag("DontAddBonusesCheck");
    f.pcxLibrary = text("PcxLibraryEdit");
    f.connectionString = text("ConnectionStringEdit");
    f.certSubjectName = text("CertSubjectNameEdit");
    f.connectTimeout = text("ConnectionTimeoutEdit");
    f.sendRecvTimeout = text("SendRecvTimeoutEdit");
    f.backgroundPeriod = text("BackgnFlushPriodEdit");
    f.terminalId = text("TerminalIdEdit");
    f.locationId = text("LocationIdEdit");
    f.partnerId = text("PartnerIDEdit");
    f.useProxy = flag("UseProxyCheck");
    f.proxyUser = text("ProxyUserIdEdit");
    f.proxyPassword = text("ProxyUserPassEdit");
    f.proxyHost = text("ProxyHostEdit");
    f.proxyPort = text("ProxyPortEdit");
    f.prodDiscounts = flag("ProdDiscountsCheck");
    f.dnbSupport = flag("DnbSupport");
    f.dnbPrimary = text("DnbPrimaryEndpoint");
    f.dnbSecondary = text("DnbSecondaryEndpoint");
    f.dnbMaxResponse = text("DnbMaxResponseSeconds");
    f.dnbHostId = text("DnbHostID");
    f.dnbCurrency = text("DnbCurrencyCode");
    f.dnbJournal = text("DnbJournalFile");
    f.dnbDisableOtherDiscounts = flag("DnbDisableOtherDiscounts");
    // The cells can be dereferenced without a null check because FieldsToWidgets put an item into
    // all five columns of each row.
    for (int r = 0; r < products_->rowCount(); ++r) {
        TProdDscRow& row = logic_.products[static_cast<std::size_t>(r)];
        bool ok = false;
        const int type = products_->item(r, 2)->text().toInt(&ok);
        // Only types 0 to 3 are accepted; other input becomes 0. So "2" is stored as 2, while "5",
        // "-1" and "abc" are all stored as 0.
        row.discountType = ok && type >= 0 && type <= 3 ? type : 0;
        const double value = products_->item(r, 4)->text().replace(',', '.').toDouble(&ok);
        row.discountValue = ok ? value : 0;
    }
}

// Loading is offered only while the library is not loaded, and unloading, the pinpad test, card
// reading and the refund only while it is. Has to run after anything that can change that state;
// the version text is refreshed along with it.
void TPilotPcxConfigForm::UpdateLibraryButtons()
{
    const bool loaded = logic_.LibraryLoaded();
    Control<QPushButton>("LoadPilotNtButton")->setEnabled(!loaded);
    for (const char* name : {"FreePilotNtButton", "TestPinPadButton", "ReadCardPilotNtButton", "btnRefundWithoutCard"})
        Control<QPushButton>(name)->setEnabled(loaded);
    Control<QLabel>("PilotNtVersionLabel")->setText(QString::fromStdString(logic_.versionLabel));
}

// Takes a pointer to a method of the logic, so one body serves all diagnostic buttons.
void TPilotPcxConfigForm::Diagnose(void (TPilotConfigFormLogic::*action)())
{
    // The action reads its parameters from the logic, not from the widgets; without this copy it
    // would run with the values from before the latest edits.
    WidgetsToFields();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // EAbort ends the action without a message; other standard exceptions are shown to the user.
    try {
        (logic_.*action)();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        // Override cursors form a stack. The wait cursor is taken off while the error window is
        // open and put back afterwards, so that the single restore below balances on every path.
        QApplication::restoreOverrideCursor();
        core::ShowError(e.what(), "Ошибка");
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    // Runs after a failure as well, since the library's state is read afresh instead of being
    // inferred from the outcome.
    UpdateLibraryButtons();
}

// Closes the window only when Validate accepts the values. Otherwise the window stays open, with
// the page and control in question brought forward if the check names them. Nothing is written to
// storage here; the caller learns the outcome from the dialog's result.
void TPilotPcxConfigForm::Save()
{
    WidgetsToFields();
    const TPilotConfigFormLogic::TCheck check = logic_.Validate();
    if (check.ok) {
        accept();
        return;
    }
    // Indexed by check.page, so the order has to follow the numeric values of that enumeration: 0
    // selects Pilot_nt_Sheet, 3 selects DnbSheet.
    static const char* const sheets[] = {"Pilot_nt_Sheet", "BonusesSBSheet", "DiscountsSheet", "DnbSheet"};
    if (check.showPage) {
        // The page is switched before the focus is set, so that the focused control is on the
        // visible page.
        pages_->setCurrentWidget(Control<QWidget>(sheets[static_cast<int>(check.page)]));
        // Looked up as a plain QWidget, because the control may be an edit, a combo box or another
        // kind. A name that matches nothing leaves the focus where it was.
        if (QWidget* w = Control<QWidget>(check.control.c_str())) w->setFocus();
    }
    core::ShowError(check.message, "Ошибка");
}

// Builds the set-up window object from the hooks and hands it to the terminals module. Each
// showing creates a new form over the logic it is given, so the widgets are filled afresh every
// time.
void RegisterCardTerminalWindows(TPilotFormHooks hooks)
{
    // A hook supplied by the caller is kept. The default has to be filled in here, before hooks is
    // moved into the window object.
    if (!hooks.toClipboard)
        hooks.toClipboard = [](const std::string& text) {
            QApplication::clipboard()->setText(QString::fromStdString(text));
        };
    // The registration below passes a raw pointer, so the object has to live on after this
    // function returns. A second call replaces the object and registers the new one.
    static std::unique_ptr<TPilotSetupWindow> window;
    window = std::make_unique<TPilotSetupWindow>(
        [](TPilotConfigFormLogic& logic) {
            // The parent is whichever window is active at the moment of showing, not at
            // registration. The form lives only for this modal run; true tells the caller that it
            // was closed through a successful Save.
            TPilotPcxConfigForm form(logic, QApplication::activeWindow());
            return form.exec() == QDialog::Accepted;
        },
        std::move(hooks));
    terminals::SetPilotSetupForm(window.get());
}

}  // namespace configurator
