/*
 * Builds the tabbed store settings dialog and carries its values between the controls and logic_.
 * The column helpers fill a control from a config row, register it in columnEditors_ under its
 * column name, and push a closure into takers_ that writes the control back to that row.
 * ShowDependentControls runs these closures on each relevant change and then asks the logic what
 * to enable; SaveAndClose runs them again, collects the controls that have no closure, and calls
 * the logic's Save. Grids work differently: they are rebuilt whole from the logic's rows, so typed
 * cells must be taken back before a rebuild.
 */
#include "warehouse/catalog/ui/config_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "core/base/runtime/log.h"
#include "data/db/mem_table.h"
#include "platform/db/data_source.h"
#include "platform/ui/db_val_combo_box.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

// Indexed by driverType - 1: type 1 is the first name, type 2 the second. ShowScales tests for
// 1..2 before indexing, so a name added here needs that range widened as well.
const char* const kScaleTypes[] = {"ВП-6Ф", "Штрих М"};

// Text for a line edit from a config value. Null and empty both become a blank string before
// VarToStr is reached; other values are converted to text whatever their stored type.
QString ConfigText(const rtl::Variant& v)
{
    return v.IsNull() || v.IsEmpty() ? QString() : QString::fromStdString(rtl::VarToStr(v));
}

}  // namespace

// Builds all pages in one pass. Controls get their stored values before their change signals are
// connected, so filling them does not run ShowDependentControls over a half-built window; that
// pass runs once at the very end.
TConfigForm::TConfigForm(TConfigFormContext context, TConfigFormServices services, QWidget* parent)
    : TBasicForm(parent), logic_(std::move(context)), services_(std::move(services))
{
    setObjectName("ConfigForm");
    setWindowTitle(QString::fromUtf8(kConfigFormCaption));
    // Must come before any page is built: the helpers below read TradeConfig, StationConfig, the
    // flags and the ini values while they create their controls.
    logic_.Open();
    pages_ = new QTabWidget(this);

    BuildFlagsPage();

    auto* docs = new QWidget(pages_);
    auto* docsForm = new QFormLayout(docs);
    orgName_ = TextColumn(docs, docsForm, "Наименование организации (для печати):", "OrgName");
    // Group hands back only the layout inside the new box; parentWidget() of that layout is the
    // group box itself, which is how the fields below get it as their parent.
    QFormLayout* income = Group(docs, docsForm, "Прием товара (значения по умолчанию):");
    TradeChoice(income->parentWidget(), income, "Поставщик:", "defProviderCode", logic_.Context().providers);
    CheckColumn(income->parentWidget(), income, "НДС в приходных накл.:", "useNDS");
    NumberColumn(income->parentWidget(), income, "Ставка НДС в приходных накл., %:", "defNDS", 0, 20, 1);
    // movBpRetail is the other of the two: the logic writes it beside movBpLast.
    FlagChoice(docs, docsForm, "Учетная цена в накл. на перемещение\n(ТОРГ-13):", "по средней себестоимости",
               "по розничной цене", "movBpLast");
    QFormLayout* numbers = Group(docs, docsForm, "Номера исходящих документов");
    TextColumn(numbers->parentWidget(), numbers, "Префикс:", "numPrefix");
    TextColumn(numbers->parentWidget(), numbers, "Разделитель:", "numSeparator");
    CheckColumn(numbers->parentWidget(), numbers, "Запретить ручное редактирование номера документа", "numReadOnly");
    {
        // The editors save a draft of an open document this often (0: never).
        QFormLayout* autosave = Group(docs, docsForm, "Автосохранение документов");
        // The number shares its row with the "мин." label, so IntEditor is used, which makes the
        // spin box without adding a form row. An empty column shows 0, which is the "never" value.
        auto* every = new QWidget(autosave->parentWidget());
        auto* everyRow = new QHBoxLayout(every);
        everyRow->setContentsMargins(0, 0, 0, 0);
        everyRow->addWidget(IntEditor(every, "Autosave_Time", 0, 20, 0));
        everyRow->addWidget(new QLabel("мин.", every));
        everyRow->addStretch(1);
        autosave->addRow("Каждые:", every);
    }
    QFormLayout* reportPeriod = Group(docs, docsForm, "Период построения отчетов");
    CheckColumn(reportPeriod->parentWidget(), reportPeriod, "Округлять до целых смен", "Report_Period_By_Relays");
    {
        // The mark the editors add to a new document's number when asked:
        // before it ("Префикс") or after it ("Суффикс").
        QFormLayout* mark = Group(docs, docsForm, "Дополнительный признак к номеру документа");
        QWidget* group = mark->parentWidget();
        CheckColumn(group, mark, "Разрешить", "AllowComplimentDocNo");
        TextColumn(group, mark, "Название признака:", "ComplimentDocNoName");
        // The two radio buttons get a parent of their own. Qt makes sibling radio buttons
        // exclusive, and ShowDependentControls finds both by searching the children of the prefix
        // button's parent, so any other radio button put in here would be enabled and disabled
        // with them.
        auto* where = new QWidget(group);
        auto* whereRow = new QHBoxLayout(where);
        whereRow->setContentsMargins(0, 0, 0, 0);
        auto* prefix = new QRadioButton("Префикс", where);
        auto* suffix = new QRadioButton("Суффикс", where);
        // Null, empty and 0 choose "Суффикс"; any other number chooses "Префикс".
        const rtl::Variant before = logic_.TradeConfig()["ComplimentDocNoPrefix"];
        (!before.IsNull() && !before.IsEmpty() && rtl::VarToInt(before) != 0 ? prefix : suffix)->setChecked(true);
        whereRow->addWidget(prefix);
        whereRow->addWidget(suffix);
        auto* value = new QLineEdit(ConfigText(logic_.TradeConfig()["ComplimentDocNoStr"]), where);
        value->setMaxLength(32);
        whereRow->addWidget(value, 1);
        mark->addRow(where);
        // Only the prefix button is registered: the suffix is simply its opposite, so the column
        // is 1 when prefix is checked and 0 otherwise. Neither button triggers
        // ShowDependentControls; a changed choice reaches the row when the takers next run.
        columnEditors_["ComplimentDocNoPrefix"] = prefix;
        columnEditors_["ComplimentDocNoStr"] = value;
        takers_.push_back([this, prefix, value] {
            logic_.TradeConfig()["ComplimentDocNoPrefix"] = rtl::Variant(prefix->isChecked() ? 1 : 0);
            logic_.TradeConfig()["ComplimentDocNoStr"] = rtl::Variant(value->text().toStdString());
        });
        // TextColumn has no length parameter, so the limit is put on afterwards through the
        // registry. The lookup works because TextColumn has already stored the editor under this
        // column name.
        if (auto* name = qobject_cast<QLineEdit*>(ColumnEditor("ComplimentDocNoName"))) name->setMaxLength(64);
    }
    pages_->addTab(docs, "Документы");

    auto* slices = new QWidget(pages_);
    auto* slicesBox = new QVBoxLayout(slices);
    auto* sliceFlags = new QWidget(slices);
    auto* sliceForm = new QFormLayout(sliceFlags);
    auto* creation = new QGroupBox("  Создание срезов", sliceFlags);
    auto* creationBox = new QVBoxLayout(creation);
    // The tab in front is itself the setting: index 0 (automatic) is stored as 1 and index 1
    // (manual) as 0. The order of the two addTab calls is therefore part of the stored meaning and
    // has to match the reading and the taker below.
    sliceTabs_ = new QTabWidget(creation);
    auto* automatic = new QWidget(sliceTabs_);
    auto* automaticForm = new QFormLayout(automatic);
    FlagChoice(automatic, automaticForm, "", "сразу после закрытия смены (больше не используется)",
               "периодически при открытой смене", "SMCreateSliceWhenRelayClose");
    auto* manual = new QWidget(sliceTabs_);
    auto* manualForm = new QFormLayout(manual);
    CheckColumn(manual, manualForm, "Показывать предупреждение о необходиомости создания среза", "SMShowWarning");
    sliceTabs_->addTab(automatic, "Автоматически");
    sliceTabs_->addTab(manual, "Вручную");
    {
        const rtl::Variant v = logic_.TradeConfig()["SMAutoCreateSlice"];
        sliceTabs_->setCurrentIndex(!v.IsNull() && !v.IsEmpty() && rtl::VarToInt(v) != 0 ? 0 : 1);
    }
    // The tab chosen is the window's copy at once.
    takers_.push_back([this] { logic_.TradeConfig()["SMAutoCreateSlice"] = rtl::Variant(sliceTabs_->currentIndex() == 0 ? 1 : 0); });
    // Connected after the stored tab is selected, so restoring it does not start the dependent
    // pass while the later pages do not exist yet. When the user switches tabs, the pass writes
    // the new mode to the row and then refreshes the period and time controls.
    connect(sliceTabs_, &QTabWidget::currentChanged, this, [this] { ShowDependentControls(); });
    creationBox->addWidget(sliceTabs_);
    sliceForm->addRow(creation);
    // The period: every N days, optionally only between two times of day.
    auto* every = new QWidget(sliceFlags);
    auto* everyRow = new QHBoxLayout(every);
    everyRow->setContentsMargins(0, 0, 0, 0);
    sliceWords_ = new QLabel(every);
    slicePeriod_ = new QSpinBox(every);
    // The period has no taker; SaveAndClose writes it to SMPeriod on its own. A value outside
    // 1..31 is clamped by the spin box, so a stored 0 shows as 1 and 1 is what gets saved.
    slicePeriod_->setRange(1, 31);
    sliceWordsAfter_ = new QLabel(every);
    everyRow->addWidget(sliceWords_);
    everyRow->addWidget(slicePeriod_);
    everyRow->addWidget(sliceWordsAfter_);
    everyRow->addStretch(1);
    sliceForm->addRow(every);
    CheckColumn(sliceFlags, sliceForm, "Только в указанное время", "SMTimeBased");
    auto* times = new QWidget(sliceFlags);
    auto* timesRow = new QHBoxLayout(times);
    timesRow->setContentsMargins(0, 0, 0, 0);
    sliceFrom_ = new QLabel("с", times);
    sliceTo_ = new QLabel("до", times);
    timesRow->addWidget(sliceFrom_);
    timesRow->addWidget(TimeColumn(times, "SMStartTime"));
    timesRow->addWidget(sliceTo_);
    timesRow->addWidget(TimeColumn(times, "SMEndTime"));
    timesRow->addStretch(1);
    sliceForm->addRow(times);
    slicesBox->addWidget(sliceFlags);
    slicesBox->addStretch(1);
    const auto showWords = [this](int days) {
        const auto words = SlicePeriodWords(days);
        sliceWords_->setText(QString::fromStdString(words.first));
        sliceWordsAfter_->setText(QString::fromStdString(words.second));
    };
    // The label words around the number depend on the number, so they are set again at each
    // change. The direct call after setValue is needed too: setRange has already moved the box to
    // 1, and setting a stored 1 emits no valueChanged, which would leave both labels blank.
    connect(slicePeriod_, &QSpinBox::valueChanged, this, showWords);
    const rtl::Variant period = logic_.TradeConfig()["SMPeriod"];
    slicePeriod_->setValue(period.IsNull() || period.IsEmpty() ? 1 : rtl::VarToInt(period));
    showWords(slicePeriod_->value());
    pages_->addTab(slices, "Срезы");

    BuildEquipmentPage();

    auto* folders = new QWidget(pages_);
    auto* foldersBox = new QVBoxLayout(folders);
    auto* folderFields = new QFormLayout;
    TextColumn(folders, folderFields,
               "Общий каталог обмена накладными (используется для выгрузки/поиска накладных):", "ioLongPath");
    TextColumn(folders, folderFields,
               "Каталог входящих накладных и заявок (используется для поиска входящих накладных):", "inputPath");
    CheckColumn(folders, folderFields, "Обмен накладными через офис", "useOfficeForDocExchange");
    foldersBox->addLayout(folderFields);
    foldersBox->addWidget(new QLabel("Каталоги обмена накладными с объектами:", folders));
    exchange_ = new QTableWidget(0, 2, folders);
    exchange_->setObjectName("grdExchangePaths");
    exchange_->setHorizontalHeaderLabels({"Объект", "Путь"});
    exchange_->horizontalHeader()->setStretchLastSection(true);
    foldersBox->addWidget(exchange_);
    auto* addPath = new QPushButton("Добавить", folders);
    auto* removePath = new QPushButton("Удалить", folders);
    auto* pathButtons = new QHBoxLayout;
    pathButtons->addWidget(addPath);
    pathButtons->addWidget(removePath);
    pathButtons->addStretch(1);
    foldersBox->addLayout(pathButtons);
    // The objects offered in the exchange grid, without the store's own one. They must be loaded
    // before the first ShowExchangeRows, because each row's combo box is filled from this list; a
    // null name becomes a blank entry.
    for (const auto& r : logic_.Context().trade->OpenRecordSet("SELECT code, name FROM tradeObjs WHERE code <> ?",
                                                               {rtl::Variant(logic_.Context().ownTradeObject)})
                             .Rows)
        tradeObjects_.emplace_back(rtl::VarToInt(r[0]), r[1].IsNull() ? std::string() : rtl::VarToStr(r[1]));
    connect(addPath, &QPushButton::clicked, this, [this] { AddExchangeRow(-1); });
    // The grid is taken into the logic first, since the rebuild after a removal would otherwise
    // drop paths typed into the other rows. With no current row, or when the logic refuses, the
    // grid is left as it is.
    connect(removePath, &QPushButton::clicked, this, [this] {
        TakeExchangeRows();
        if (exchange_->currentRow() >= 0 && logic_.RemoveExchangeRow(static_cast<std::size_t>(exchange_->currentRow())))
            ShowExchangeRows();
    });
    ShowExchangeRows();
    foldersBox->addWidget(new QLabel("Каталоги для сохранения черновиков (шаблонов):", folders));
    drafts_ = new QListWidget(folders);
    foldersBox->addWidget(drafts_);
    auto* addDraft = new QPushButton("Добавить", folders);
    auto* removeDraft = new QPushButton("Удалить", folders);
    auto* draftButtons = new QHBoxLayout;
    draftButtons->addWidget(addDraft);
    draftButtons->addWidget(removeDraft);
    draftButtons->addStretch(1);
    foldersBox->addLayout(draftButtons);
    // browseFolder may be unset, and then the button does nothing. It returns an optional folder:
    // a cancelled choice adds nothing, and the list is redrawn only when the logic reports that it
    // accepted the folder.
    connect(addDraft, &QPushButton::clicked, this, [this] {
        if (!services_.browseFolder)
            return;
        if (const auto folder = services_.browseFolder(std::string()); folder && logic_.AddDraftFolder(*folder))
            ShowDrafts();
    });
    connect(removeDraft, &QPushButton::clicked, this, [this] {
        if (drafts_->currentRow() >= 0 && logic_.RemoveDraftFolder(static_cast<std::size_t>(drafts_->currentRow())))
            ShowDrafts();
    });
    ShowDrafts();
    pages_->addTab(folders, "Каталоги");

    auto* ident = new QWidget(pages_);
    auto* identForm = new QFormLayout(ident);
    // The code and the name have no takers; SaveAndClose reads them directly. The logic decides
    // whether the code may be typed over or is only shown.
    stationCode_ = new QLineEdit(ConfigText(logic_.StationConfig()["RudID"]), ident);
    stationCode_->setReadOnly(!logic_.StationCodeEditable());
    stationName_ = new QLineEdit(ConfigText(logic_.StationConfig()["Name"]), ident);
    identForm->addRow("Код:", stationCode_);
    identForm->addRow("Наименование:", stationName_);
    StationText(ident, identForm, "Наименование организации:", "OrganizationName");
    auto* link = new QWidget(pages_);
    auto* linkBox = new QVBoxLayout(link);
    auto* network = new QRadioButton("Связь по локальной сети", link);
    auto* modem = new QRadioButton("Связь по модему", link);
    // Set before the toggled handler is connected, so showing the stored choice does not write it
    // back to the logic.
    network->setChecked(logic_.NetworkOfficeLink());
    modem->setChecked(!logic_.NetworkOfficeLink());
    auto* modemGroup = new QGroupBox("Параметры модема", link);
    auto* modemForm = new QFormLayout(modemGroup);
    // Builds "COM1" to "COM16". The empty value list passed with it means positions are stored, so
    // "COM3" is kept as 2 and the order of this list must not change.
    std::vector<std::string> ports;
    for (int i = 0; i < 16; ++i)
        ports.push_back("COM" + std::to_string(i + 1));
    // The port is kept as its position in the list ("COM1" is 0).
    StationField(modemGroup, modemForm, "СОМ-Порт", "ModemComPort", ports, {});
    // Unlike the port, the speed is stored as the number itself: choosing "9600" writes 9600, so
    // entries can be added or reordered without changing the meaning of stored rows.
    std::vector<std::pair<std::int32_t, std::string>> speeds;
    for (int v : {2400, 4800, 9600, 14400, 19200, 28800, 33600, 38400, 56000, 57600, 115200, 128000, 256000})
        speeds.emplace_back(v, std::to_string(v));
    StationChoice(modemGroup, modemForm, "Скорость", "ModemTermSpeed", speeds);
    StationText(modemGroup, modemForm, "Инициализационная строка", "ModemInitString");
    // The second list runs parallel to the first and gives the stored numbers: "Радиомодем" is 2
    // and "Внутренний" is 4, although they stand at positions 1 and 3. No entry is offered for 1.
    StationField(modemGroup, modemForm, "Тип", "ModemType", {"Стандартный", "Радиомодем", "Нуль-модем", "Внутренний"},
                 {"0", "2", "3", "4"});
    auto* serverGroup = new QGroupBox("Параметры сервера", link);
    auto* serverForm = new QFormLayout(serverGroup);
    StationText(serverGroup, serverForm, "Сетевой адрес сервера", "OfficeServerAddress");
    // Shows the parameter group of the chosen link and hides the other. It is also called once
    // directly, because the initial check state was set before the signal was connected.
    const auto showLink = [modemGroup, serverGroup](bool networkLink) {
        modemGroup->setVisible(!networkLink);
        serverGroup->setVisible(networkLink);
    };
    // Listening to one button is enough: the two are exclusive siblings, so choosing the modem
    // switches this one off and the handler runs with false. The choice goes straight to the
    // logic, without a taker.
    connect(network, &QRadioButton::toggled, this, [this, showLink](bool on) {
        logic_.SetNetworkOfficeLink(on);
        showLink(on);
    });
    showLink(logic_.NetworkOfficeLink());
    auto* onFiles = new QCheckBox("Проводить сеанс связи при наличии файлов для передачи", link);
    onFiles->setChecked(logic_.OfficeLinkOnFilesToSend());
    connect(onFiles, &QCheckBox::toggled, this, [this](bool on) { logic_.SetOfficeLinkOnFilesToSend(on); });
    auto* driveForm = new QFormLayout;
    StationText(link, driveForm, "Имя диска для обмена с офисом", "DriveLetter");
    linkBox->addWidget(network);
    linkBox->addWidget(modem);
    linkBox->addWidget(modemGroup);
    linkBox->addWidget(serverGroup);
    linkBox->addWidget(onFiles);
    linkBox->addLayout(driveForm);
    linkBox->addStretch(1);
    // Both pages are children of pages_ even when they get no tab, so they are hidden explicitly
    // in the other branch; otherwise Qt would show them on top of the tab widget together with the
    // window. The takers of their fields test the same condition and then leave the station row
    // alone.
    if (logic_.MainStorePagesVisible()) {
        pages_->addTab(ident, "Идентификация");
        pages_->addTab(link, "Связь с офисом");
        pages_->setTabEnabled(pages_->indexOf(link), logic_.AdminPagesEnabled());
    } else {
        ident->hide();
        link->hide();
    }

    // Built with the window but not added as a tab; ToggleInitPage adds and removes it. Taking the
    // tab away does not delete the page, so its check boxes keep their state between showings.
    initPage_ = new QWidget(this);
    auto* initOuter = new QVBoxLayout(initPage_);
    auto* initGroup = new QGroupBox("Инициализация торговой части БД", initPage_);
    initOuter->addWidget(initGroup);
    initOuter->addStretch(1);
    auto* initBox = new QVBoxLayout(initGroup);
    initBox->addWidget(new QLabel("ВНИМАНИЕ: Эта операция приведет к потери данных по товародвижению, поэтому "
                                  "рекомендуется\nсохранить копию рабочей БД. Перед проведением инициализации "
                                  "необходимо закрыть\nвсе программы, работающие с данной БД.\nВ результате этой "
                                  "операции будут удалены из БД ВСЕ документы и статистика по продажам.",
                                  initGroup));
    keepPrices_ = new QCheckBox("Сохранить розничные цены", initGroup);
    keepPrices_->setChecked(true);
    keepQuantities_ = new QCheckBox("Сохранить текущие остатки товаров", initGroup);
    initRun_ = new QPushButton("Выполнить", initGroup);
    initBox->addWidget(keepPrices_);
    initBox->addWidget(keepQuantities_);
    initBox->addWidget(initRun_);
    initPage_->hide();
    // Runs at the click, apart from OK and the takers, with the two check boxes as they stand at
    // that moment. The pair is positional: prices first, quantities second.
    connect(initRun_, &QPushButton::clicked, this, [this] {
        RunTradeDataInit(services_.init, {keepPrices_->isChecked(), keepQuantities_->isChecked()});
    });

    auto* defaults = new QWidget(pages_);
    auto* defaultsForm = new QFormLayout(defaults);
    // Units are listed by code and stored by code. When defUnitCode is empty or names no unit in
    // this list, TradeChoice shows nothing chosen and the row keeps its value.
    std::vector<std::pair<std::int32_t, std::string>> units;
    for (const auto& r : logic_.Context().trade->OpenRecordSet("SELECT Code, Name FROM UNITDICT ORDER BY Code").Rows)
        units.emplace_back(rtl::VarToInt(r[0]), r[1].IsNull() ? std::string() : rtl::VarToStr(r[1]));
    TradeChoice(defaults, defaultsForm, "Ед. изм.:", "defUnitCode", units);
    retailVat_ = NumberColumn(defaults, defaultsForm, "Ставка НДС:", "defRetNDS", 0, 100, 1);
    // Accepts 5 to 10 digits; an empty column shows 5.
    IntColumn(defaults, defaultsForm, "Максимальное кол-во знаков\nв коде весового товара", "Max_Ware_Code_Length", 5,
              10, 5);
    CheckColumn(defaults, defaultsForm, "Применять процент роста/падения продаж", "GrowthDeclineSalesPercentIsOn");
    // Negative values are growth's opposite, hence the range from -100 to 100. The step of 0.05
    // fits the two decimals that NumberColumn keeps.
    NumberColumn(defaults, defaultsForm, "Процент роста/падения продаж:", "GrowthDeclineSalesPercent", -100, 100, 0.05);
    pricing_ = new QGroupBox("Ценообразование:", defaults);
    auto* pricingForm = new QFormLayout(pricing_);
    NumberColumn(pricing_, pricingForm, "Наценка", "defExtra", 0, 10000, 1);
    CheckColumn(pricing_, pricingForm, "Разрешить ручное изменение наценки и округлений",
                "AllowWaregroupExtraManualEdit");
    CheckColumn(pricing_, pricingForm, "Допускать изменение цены только в большую сторону", "ChangingPriceOnlyBigWay");
    QFormLayout* withinTen = Group(pricing_, pricingForm, "Округление в пределах 10");
    IntColumn(withinTen->parentWidget(), withinTen, "Цифра, на которую должна заканчиваться цена",
              "DefRoundWithinTenValue", 0, 9, 0);
    IntColumn(withinTen->parentWidget(), withinTen, "Максимально допустимое уменьшение цены (в рублях):",
              "DefLowerRangeRoundingWithinTen", 0, 9, 0);
    QFormLayout* withinOne = Group(pricing_, pricingForm, "Округление в пределах 1");
    NumberColumn(withinOne->parentWidget(), withinOne, "Количество разрядов округления", "defRoundValue", 0, 1, 0.01);
    CheckColumn(pricing_, pricingForm, "Принудительное Ценообразование", "DenyWarecomingWithoutPricing");
    defaultsForm->addRow(pricing_);
    // These two numbers are plain members of the logic, not columns of a config row, so they have
    // no takers and are handed over in SaveAndClose. Both are held to 1..100.
    groupLevel_ = new QSpinBox(defaults);
    groupLevel_->setRange(1, 100);
    groupLevel_->setValue(logic_.GroupReportMaxLevel);
    illiquidDays_ = new QSpinBox(defaults);
    illiquidDays_->setRange(1, 100);
    illiquidDays_->setValue(logic_.IlliquidDays);
    defaultsForm->addRow("Максимальнй уровень группы:", groupLevel_);
    defaultsForm->addRow("Не вкючать в отчет товары у которых был приход за последние (дней)", illiquidDays_);
    pages_->addTab(defaults, "Умолчания");

    auto* closing = new QWidget(pages_);
    auto* closingBox = new QVBoxLayout(closing);
    period_ = new QLabel(QString::fromStdString(logic_.PeriodLabel()), closing);
    cancelPeriod_ = new QPushButton("Отменить закрытие периода", closing);
    cancelPeriod_->setEnabled(logic_.CancelPeriodEnabled());
    // Works at the click, not at OK. The label is read again only when the logic reports success;
    // a refused cancel leaves the text as it was.
    connect(cancelPeriod_, &QPushButton::clicked, this, [this] {
        if (logic_.CancelPeriodClosing())
            period_->setText(QString::fromStdString(logic_.PeriodLabel()));
    });
    closingBox->addWidget(period_);
    closingBox->addWidget(cancelPeriod_);
    closingBox->addStretch(1);
    pages_->addTab(closing, "Закрытие периода");

    // Has to follow the addTab calls, because Page finds a page by its tab text. A caption that
    // matches no tab gives a null page and index -1, which setTabEnabled ignores, so renaming a
    // tab above without renaming it here leaves that page enabled for everyone.
    for (const char* admin : {"Флаги", "Оборудование", "Каталоги"})
        pages_->setTabEnabled(pages_->indexOf(Page(admin)), logic_.AdminPagesEnabled());

    bottom_ = new QLabel(QString::fromStdString(logic_.BottomLabel()), this);
    ok_ = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Отмена", this);
    connect(ok_, &QPushButton::clicked, this, [this] { SaveAndClose(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bottom_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(pages_, 1);
    box->addLayout(buttons);
    resize(900, 640);
    // The first pass over the dependent controls, now that each of them exists. It also runs the
    // takers, so the logic's copy holds what the window shows from the start: a flag column that
    // was null, for example, becomes 0.
    pages_->setCurrentIndex(0);
    ShowDependentControls();
}

// A text field bound to a trade column. The taker writes whatever the field holds, so a null
// column comes back as an empty string. The closure keeps its own std::string of the column name
// and does not depend on the pointer passed in.
QLineEdit* TConfigForm::TextColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column)
{
    auto* edit = new QLineEdit(ConfigText(logic_.TradeConfig()[column]), page);
    form->addRow(QString::fromUtf8(caption), edit);
    columnEditors_[column] = edit;
    takers_.push_back([this, edit, c = std::string(column)] {
        logic_.TradeConfig()[c] = rtl::Variant(edit->text().toStdString());
    });
    return edit;
}

// A flag column as a check box: null, empty and 0 are unchecked, any other number is checked, and
// the row gets back 1 or 0. A stored 5 thus returns as 1. Each toggle refreshes the dependent
// controls, since other fields may hang on this flag.
QCheckBox* TConfigForm::CheckColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column)
{
    auto* box = new QCheckBox(QString::fromUtf8(caption), page);
    const rtl::Variant v = logic_.TradeConfig()[column];
    box->setChecked(!v.IsNull() && !v.IsEmpty() && rtl::VarToInt(v) != 0);
    form->addRow(box);
    columnEditors_[column] = box;
    takers_.push_back([this, box, c = std::string(column)] { logic_.TradeConfig()[c] = rtl::Variant(box->isChecked() ? 1 : 0); });
    connect(box, &QCheckBox::toggled, this, [this] { ShowDependentControls(); });
    return box;
}

// IntEditor with a captioned form row of its own; the taker and the registration come from there.
QSpinBox* TConfigForm::IntColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column, int min,
                                 int max, int empty)
{
    QSpinBox* spin = IntEditor(page, column, min, max, empty);
    form->addRow(QString::fromUtf8(caption), spin);
    return spin;
}

// An integer column as a spin box, left for the caller to place. "empty" is the number shown for a
// null or empty column, and the taker then writes it. A stored number outside min..max is clamped:
// with 5..10 a stored 12 shows as 10, and 10 goes back to the row.
QSpinBox* TConfigForm::IntEditor(QWidget* page, const char* column, int min, int max, int empty)
{
    auto* spin = new QSpinBox(page);
    spin->setRange(min, max);
    const rtl::Variant v = logic_.TradeConfig()[column];
    spin->setValue(v.IsNull() || v.IsEmpty() ? empty : rtl::VarToInt(v));
    columnEditors_[column] = spin;
    takers_.push_back([this, spin, c = std::string(column)] { logic_.TradeConfig()[c] = rtl::Variant(spin->value()); });
    return spin;
}

// A time of day kept as the fraction of a day in a date-time value. The whole days are dropped:
// 2.75 leaves 0.75, which is 64800000 ms, or 18:00. The remainder after rounding turns a fraction
// just short of 1 into 00:00 instead of an invalid time. An empty column shows 00:00 and stays
// empty unless edited.
QTimeEdit* TConfigForm::TimeColumn(QWidget* page, const char* column)
{
    auto* edit = new QTimeEdit(page);
    edit->setDisplayFormat("HH:mm");
    const rtl::Variant v = logic_.TradeConfig()[column];
    if (!v.IsNull() && !v.IsEmpty()) {
        const double day = rtl::VarToDateTime(v).Value();
        const double fraction = day - std::floor(day);
        edit->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(fraction * rtl::kMsecsPerDay)) %
                                                      static_cast<int>(rtl::kMsecsPerDay)));
    }
    columnEditors_[column] = edit;
    // A time left alone goes back as it was read (its seconds, or none); an
    // edited one is the hours and minutes shown.
    auto edited = std::make_shared<bool>(false);
    // Connected after the stored time is set, so loading it does not count as an edit. The flag is
    // shared because this handler and the taker are separate closures that must see the same
    // value.
    connect(edit, &QTimeEdit::timeChanged, this, [edited] { *edited = true; });
    takers_.push_back([this, edit, edited, c = std::string(column)] {
        if (!*edited) return;
        const QTime t = edit->time();
        // The way back: 18:00 is 64800 seconds, which divided by the seconds of a day gives 0.75.
        // The date part is zero, so an edited value loses any day the stored one carried.
        const double seconds = t.hour() * 3600 + t.minute() * 60;
        logic_.TradeConfig()[c] = rtl::Variant(rtl::TDateTime(seconds / rtl::kSecsPerDay));
    });
    return edit;
}

// A fractional column as a spin box with two decimals; empty shows 0. Qt rounds the value to those
// decimals and clamps it to the range when it is set, and the taker writes the result: a stored
// 12.346 returns as 12.35.
QDoubleSpinBox* TConfigForm::NumberColumn(QWidget* page, QFormLayout* form, const char* caption, const char* column,
                                          double min, double max, double step)
{
    auto* spin = new QDoubleSpinBox(page);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setDecimals(2);
    const rtl::Variant v = logic_.TradeConfig()[column];
    spin->setValue(v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToDouble(v));
    form->addRow(QString::fromUtf8(caption), spin);
    columnEditors_[column] = spin;
    takers_.push_back([this, spin, c = std::string(column)] { logic_.TradeConfig()[c] = rtl::Variant(spin->value()); });
    return spin;
}

// A trade column chosen from code and name pairs. The code travels as the item's data, so the
// order of the list does not matter. An empty column, or a code that is not in the list, leaves
// the box with no selection.
QComboBox* TConfigForm::TradeChoice(QWidget* page, QFormLayout* form, const char* caption, const char* column,
                                    const std::vector<std::pair<std::int32_t, std::string>>& items)
{
    auto* box = new QComboBox(page);
    for (const auto& [value, text] : items)
        box->addItem(QString::fromStdString(text), value);
    const rtl::Variant v = logic_.TradeConfig()[column];
    const int at = v.IsNull() || v.IsEmpty() ? -1 : box->findData(rtl::VarToInt(v));
    box->setCurrentIndex(at);
    form->addRow(QString::fromUtf8(caption), box);
    columnEditors_[column] = box;
    // Nothing chosen keeps what the row holds.
    takers_.push_back([this, box, c = std::string(column)] {
        if (box->currentIndex() >= 0)
            logic_.TradeConfig()[c] = rtl::Variant(box->currentData().toInt());
    });
    return box;
}

// One flag column as two radio buttons: 1 when "whenSet" is chosen, 0 when "whenClear" is. The
// pair has its own parent widget because Qt groups radio buttons by parent; two such choices
// placed directly on one page would switch each other off.
QRadioButton* TConfigForm::FlagChoice(QWidget* page, QFormLayout* form, const char* caption, const char* whenSet,
                                      const char* whenClear, const char* column)
{
    auto* pair = new QWidget(page);
    auto* rows = new QVBoxLayout(pair);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* set = new QRadioButton(QString::fromUtf8(whenSet), pair);
    auto* clear = new QRadioButton(QString::fromUtf8(whenClear), pair);
    rows->addWidget(set);
    rows->addWidget(clear);
    const rtl::Variant v = logic_.TradeConfig()[column];
    (!v.IsNull() && !v.IsEmpty() && rtl::VarToInt(v) != 0 ? set : clear)->setChecked(true);
    if (*caption)
        form->addRow(QString::fromUtf8(caption), pair);
    else
        form->addRow(pair);
    columnEditors_[column] = set;
    takers_.push_back([this, set, c = std::string(column)] { logic_.TradeConfig()[c] = rtl::Variant(set->isChecked() ? 1 : 0); });
    // One connection covers both directions, since choosing the other button unchecks this one and
    // so toggles it.
    connect(set, &QRadioButton::toggled, this, [this] { ShowDependentControls(); });
    return set;
}

// Adds a titled box as a full-width row of the form and returns the layout inside it. Callers
// reach the box through the layout's parentWidget().
QFormLayout* TConfigForm::Group(QWidget* page, QFormLayout* form, const char* title)
{
    auto* group = new QGroupBox(QString::fromUtf8(title), page);
    auto* rows = new QFormLayout(group);
    form->addRow(group);
    return rows;
}

// A text field bound to a station column. It is registered with the prefix "RudCfg.", which keeps
// it apart from a trade column of the same name. Clearing a value the row held does write an empty
// string; only a field that started empty and still is empty is skipped.
QLineEdit* TConfigForm::StationText(QWidget* page, QFormLayout* form, const char* caption, const char* column)
{
    auto* edit = new QLineEdit(ConfigText(logic_.StationConfig()[column]), page);
    form->addRow(QString::fromUtf8(caption), edit);
    columnEditors_[std::string("RudCfg.") + column] = edit;
    // A value the row never held stays unheld unless the user typed one.
    const bool held = !logic_.StationConfig()[column].IsNull() && !logic_.StationConfig()[column].IsEmpty();
    takers_.push_back([this, edit, held, c = std::string(column)] {
        if (logic_.MainStorePagesVisible() && (held || !edit->text().isEmpty()))
            logic_.StationConfig()[c] = rtl::Variant(edit->text().toStdString());
    });
    return edit;
}

// A station column chosen from a list. Unlike TradeChoice it falls back to the first item when the
// stored value is empty or unlisted, and the taker must not mistake that fallback for a choice. A
// stored speed of 12345, for example, shows 2400, yet stays 12345 in the row as long as the box is
// left on 2400.
QComboBox* TConfigForm::StationChoice(QWidget* page, QFormLayout* form, const char* caption, const char* column,
                                      const std::vector<std::pair<std::int32_t, std::string>>& items)
{
    auto* box = new QComboBox(page);
    for (const auto& [value, text] : items)
        box->addItem(QString::fromStdString(text), value);
    const rtl::Variant v = logic_.StationConfig()[column];
    const int at = v.IsNull() || v.IsEmpty() ? -1 : box->findData(rtl::VarToInt(v));
    box->setCurrentIndex(at < 0 ? 0 : at);
    form->addRow(QString::fromUtf8(caption), box);
    columnEditors_[std::string("RudCfg.") + column] = box;
    const bool held = at >= 0;
    const int shown = box->currentIndex();
    takers_.push_back([this, box, held, shown, c = std::string(column)] {
        if (logic_.MainStorePagesVisible() && (held || box->currentIndex() != shown))
            logic_.StationConfig()[c] = rtl::Variant(box->currentData().toInt());
    });
    return box;
}

::ui::TPsDBComboBox* TConfigForm::StationField(QWidget* page, QFormLayout* form, const char* caption,
                                              const char* column, const std::vector<std::string>& items,
                                              const std::vector<std::string>& values)
{
    // The data-aware boxes edit a one-row copy of these station columns;
    // OK takes what it holds back into the window's row.
    if (!modemRow_) {
        // Made by the first call and shared by the later ones, so both column names are defined
        // here at once; a further station field would need its name in these two lists. Empty
        // columns are left unset in the copy, and so stay null there.
        modemRow_ = std::make_unique<data::TMemTable>();
        for (const char* c : {"ModemComPort", "ModemType"})
            modemRow_->FieldDefs().Add(c, db::TFieldType::ftInteger);
        modemRow_->Open();
        modemRow_->Append();
        for (const char* c : {"ModemComPort", "ModemType"}) {
            const rtl::Variant v = logic_.StationConfig()[c];
            if (!v.IsNull() && !v.IsEmpty())
                modemRow_->FieldByName(c).SetAsInteger(rtl::VarToInt(v));
        }
        modemRow_->Post();
        modemSource_ = std::make_unique<db::TDataSource>(modemRow_.get());
    }
    auto* box = new ::ui::TPsDBComboBox(page);
    box->setObjectName(column);
    box->SetItems(items);
    box->SetValues(values);
    box->SetDataField(column);
    box->SetDataSource(modemSource_.get());
    form->addRow(QString::fromUtf8(caption), box);
    columnEditors_[std::string("RudCfg.") + column] = box;
    takers_.push_back([this, c = std::string(column)] {
        // A choice made in a box can leave the shared row in edit state. Whichever of the two
        // takers runs first posts it, and the other then finds it posted. A field that is still
        // null is not written, so an unset station column stays unset.
        if (modemRow_->State() == db::TDataSetState::dsEdit)
            modemRow_->Post();
        const db::TField& field = modemRow_->FieldByName(c);
        if (logic_.MainStorePagesVisible() && !field.IsNull())
            logic_.StationConfig()[c] = rtl::Variant(field.AsInteger());
    });
    return box;
}

// Finds a control by column name: trade columns under the plain name, station columns with
// "RudCfg." in front. An unknown name gives null, which callers test for.
QWidget* TConfigForm::ColumnEditor(const std::string& column) const
{
    const auto it = columnEditors_.find(column);
    return it == columnEditors_.end() ? nullptr : it->second;
}

// Brings the enabled states in line with the present choices. The check boxes, flag pairs, slice
// tabs and flag tree all lead here. The order matters: if the logic were asked before the takers
// ran, it would answer for the state before the click.
void TConfigForm::ShowDependentControls()
{
    // The window's copy follows the controls first: the logic decides over it.
    for (const auto& take : takers_)
        take();
    if (pricing_)
        pricing_->setEnabled(logic_.Flags().PricingGroupEnabled());
    if (retailVat_)
        retailVat_->setEnabled(logic_.Flags().RetailVatEnabled());
    const auto enable = [this](const char* column, bool on) {
        if (QWidget* w = ColumnEditor(column))
            w->setEnabled(on);
    };
    enable("defNDS", logic_.IncomingVatRateEnabled());
    for (const char* c : {"ComplimentDocNoName", "ComplimentDocNoStr"})
        enable(c, logic_.ComplimentControlsEnabled());
    // "Префикс" and "Суффикс" together.
    if (QWidget* prefix = ColumnEditor("ComplimentDocNoPrefix"))
        for (QRadioButton* r : prefix->parentWidget()->findChildren<QRadioButton*>())
            r->setEnabled(logic_.ComplimentControlsEnabled());
    // Shown as placeholder text, which is visible only while the field is empty. The name thus
    // appears as a hint without becoming the field's text, and the taker does not store it.
    if (auto* name = qobject_cast<QLineEdit*>(ColumnEditor("ComplimentDocNoName")))
        name->setPlaceholderText(QString::fromStdString(logic_.ComplimentNameShown()));
    if (slicePeriod_)
        slicePeriod_->setEnabled(logic_.SlicePeriodPanelEnabled());
    enable("SMTimeBased", logic_.SlicePeriodPanelEnabled());
    // One test serves both labels, since they are created together; the same holds for the "с" and
    // "до" labels below.
    if (sliceWords_) {
        sliceWords_->setEnabled(logic_.SlicePeriodPanelEnabled());
        sliceWordsAfter_->setEnabled(logic_.SlicePeriodPanelEnabled());
    }
    for (const char* c : {"SMStartTime", "SMEndTime"})
        enable(c, logic_.SliceTimesEnabled());
    if (sliceFrom_) {
        sliceFrom_->setEnabled(logic_.SliceTimesEnabled());
        sliceTo_->setEnabled(logic_.SliceTimesEnabled());
    }
}

// Detaches the data-aware boxes while everything is still alive. After this body the members go,
// modemSource_ and modemRow_ among them, and only then does the base class delete the child
// widgets; a box still attached at that point would point at a freed source.
TConfigForm::~TConfigForm()
{
    // The boxes go with the window's children, after the row they show.
    for (const auto& [column, editor] : columnEditors_)
        if (auto* box = qobject_cast<::ui::TPsDBComboBox*>(editor))
            box->SetDataSource(nullptr);
    core::Log(kConfigLogTag, " Закрыта форма настроек склада");
}

// Finds a tab page by its caption; used to enable the admin pages and to open the page on which
// Save stopped. The captions are therefore keys: they have to equal the texts given to addTab.
// Null when no tab has the caption.
QWidget* TConfigForm::Page(const char* caption) const
{
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->tabText(i) == QString::fromUtf8(caption))
            return pages_->widget(i);
    if (QString::fromUtf8(caption) == "Инициализация" && InitPageVisible())
        return initPage_;
    return nullptr;
}

void TConfigForm::BuildFlagsPage()
{
    auto* page = new QWidget(pages_);
    auto* box = new QVBoxLayout(page);
    flags_ = new QTreeWidget(page);
    flags_->setObjectName("tvFlags");
    flags_->setHeaderHidden(true);
    search_ = new QLineEdit(page);
    search_->setObjectName("edtSearchFlag");
    auto* find = new QPushButton("Найти", page);
    auto* searchBox = new QHBoxLayout;
    searchBox->addWidget(search_, 1);
    searchBox->addWidget(find);
    box->addWidget(flags_, 1);
    box->addLayout(searchBox);
    // One top-level item per node, in the order of Nodes(). ShowFlags, ToggleFlag and FindFlag all
    // use the row number as the node index, so the tree must not be sorted, filtered or nested on
    // its own. Texts are passed with their length and so need no terminating zero.
    for (const TFlagNode& n : logic_.Flags().Nodes()) {
        auto* item = new QTreeWidgetItem({QString::fromUtf8(n.descr.caption.data(), static_cast<int>(n.descr.caption.size()))});
        item->setToolTip(0, QString::fromUtf8(n.descr.explanation.data(), static_cast<int>(n.descr.explanation.size())));
        flags_->addTopLevelItem(item);
    }
    ShowFlags();
    // A click anywhere on the row toggles the flag, not just one on its check mark.
    connect(flags_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ToggleFlag(flags_->indexOfTopLevelItem(item)); });
    connect(find, &QPushButton::clicked, this, &TConfigForm::FindFlag);
    connect(search_, &QLineEdit::returnPressed, this, &TConfigForm::FindFlag);
    pages_->addTab(page, "Флаги");
}

// Redraws all rows from the logic's states, so any other node that changes with a toggle is shown
// too. It also overrides the check mark Qt may have flipped by itself on the click. Disabled nodes
// show unchecked and greyed.
void TConfigForm::ShowFlags()
{
    const auto& nodes = logic_.Flags().Nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem* item = flags_->topLevelItem(static_cast<int>(i));
        const TFlagState s = nodes[i].state;
        item->setCheckState(0, s == TFlagState::Checked ? Qt::Checked : Qt::Unchecked);
        item->setDisabled(s == TFlagState::Disabled);
    }
}

// Index -1, which Qt returns for an item that is not top-level, and indexes past the end are
// ignored. The logic is told the flag's value, not its position. The dependent controls follow
// because the pricing group and the retail VAT rate are enabled by flags.
void TConfigForm::ToggleFlag(int index)
{
    const auto& nodes = logic_.Flags().Nodes();
    if (index < 0 || index >= static_cast<int>(nodes.size()))
        return;
    logic_.Flags().Toggle(nodes[static_cast<std::size_t>(index)].descr.value);
    ShowFlags();
    ShowDependentControls();
}

// Search gives the index of a matching node, which is also its row in the tree. Focus moves to the
// tree so that the found row is the active one. When nothing matches the selection stays, and the
// message is shown only if a dialog service is set.
void TConfigForm::FindFlag()
{
    const auto found = logic_.Flags().Search(search_->text().toStdString());
    if (!found) {
        if (services_.dialogs.Inform)
            services_.dialogs.Inform(kFlagNotFound);
        return;
    }
    flags_->setCurrentItem(flags_->topLevelItem(static_cast<int>(*found)));
    flags_->setFocus();
}

void TConfigForm::BuildEquipmentPage()
{
    auto* page = new QTabWidget(pages_);
    auto* scanner = new QWidget(page);
    auto* scannerForm = new QFormLayout(scanner);
    port_ = new QComboBox(scanner);
    for (const std::string& n : ScannerPortNames())
        port_->addItem(QString::fromStdString(n));
    // The port is not stored as the list position: this function converts it to one, and
    // ScannerPortOfIndex converts it back in SaveAndClose. The two must stay inverse. The channel
    // below is stored as the position itself.
    port_->setCurrentIndex(ScannerIndexOfPort(logic_.Ini().sbcrPort));
    channel_ = new QComboBox(scanner);
    for (const std::string& n : ScannerChannelNames())
        channel_->addItem(QString::fromStdString(n));
    channel_->setCurrentIndex(logic_.Ini().sbcrChannel);
    scannerParams_ = new QLineEdit(QString::fromStdString(logic_.Ini().sbcrParams), scanner);
    scannerForm->addRow("COM-Порт:", port_);
    scannerForm->addRow("COM-канал:", channel_);
    scannerForm->addRow("Параметры", scannerParams_);
    page->addTab(scanner, "Сканер Штрихкода");

    // The terminals page comes from a registered factory, if there is one. Without it a label
    // takes its place and terminalsPage_ stays null, which SaveAndClose checks before saving that
    // page.
    if (const TConfigFormPageFactory factory = DctTerminalsPageFactory()) {
        terminalsPage_ = factory(page);
        terminals_ = terminalsPage_->Widget();
    } else {
        auto* absent = new QWidget(page);
        auto* l = new QVBoxLayout(absent);
        l->addWidget(new QLabel("Терминалы сбора данных недоступны", absent));
        terminals_ = absent;
    }
    page->addTab(terminals_, "Терминалы сбора данных");

    auto* scalesPage = new QWidget(page);
    auto* scalesBox = new QVBoxLayout(scalesPage);
    scales_ = new QTableWidget(0, 5, scalesPage);
    scales_->setObjectName("grdScales");
    // Read before ShowScales runs, as the table combo box of each row is filled from this list.
    scalesTables_ = logic_.ScalesTables();
    scales_->setHorizontalHeaderLabels({"ID", "Тип весов", "Рекламная строка", "Параметры", "Таблица товаров"});
    auto* insert = new QPushButton("+", scalesPage);
    scalesParams_ = new QPushButton("...", scalesPage);
    auto* scalesButtons = new QHBoxLayout;
    scalesButtons->addWidget(insert);
    scalesButtons->addWidget(scalesParams_);
    scalesButtons->addStretch(1);
    scalesBox->addWidget(scales_, 1);
    scalesBox->addLayout(scalesButtons);
    // The rebuild in ShowScales replaces all cells, so edits are taken into the logic before the
    // row is added and the grid drawn again.
    connect(insert, &QPushButton::clicked, this, [this] {
        TakeScales();
        logic_.AddScalesRow();
        ShowScales();
    });
    connect(scalesParams_, &QPushButton::clicked, this, &TConfigForm::EditScalesParams);
    ShowScales();
    page->addTab(scalesPage, "Весы");
    pages_->addTab(page, "Оборудование");
}

// Rebuilds the grid so that row i shows Scales()[i]; TakeScales and EditScalesParams rely on this
// match. Driver type 2 shows "Штрих М", while types outside 1..2 show an empty cell.
void TConfigForm::ShowScales()
{
    const auto& rows = logic_.Scales();
    scales_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TConfigScalesRow& r = rows[i];
        const int row = static_cast<int>(i);
        scales_->setItem(row, 0, new QTableWidgetItem(QString::number(r.id)));
        scales_->setItem(row, 1,
                         new QTableWidgetItem(r.driverType >= 1 && r.driverType <= 2
                                                  ? QString::fromUtf8(kScaleTypes[r.driverType - 1])
                                                  : QString()));
        scales_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(r.advStr)));
        auto* params = new QTableWidgetItem(QString::fromStdString(r.params));
        // The parameters are changed through the "..." editor only, so typing into this cell is
        // switched off.
        params->setFlags(params->flags() & ~Qt::ItemIsEditable);
        scales_->setItem(row, 3, params);
        // The table is chosen by name; an id no table has is kept as it is.
        auto* table = new QComboBox(scales_);
        for (const auto& [id, name] : scalesTables_)
            table->addItem(QString::fromStdString(name), id);
        // With an id of 17 that no table has, an item "17" carrying 17 is added and selected, so
        // TakeScales later reads 17 back and not some other table's id.
        if (table->findData(r.tableId) < 0)
            table->addItem(QString::number(r.tableId), r.tableId);
        table->setCurrentIndex(table->findData(r.tableId));
        scales_->setCellWidget(row, 4, table);
    }
}

// Copies the advertising line and the chosen table from the grid into the logic's rows. The other
// columns are not read back: ID, type and parameters stay as the logic holds them. The grid must
// still match the rows, so call this before rows are added.
void TConfigForm::TakeScales()
{
    auto& rows = logic_.Scales();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (const QTableWidgetItem* adv = scales_->item(static_cast<int>(i), 2))
            rows[i].advStr = adv->text().toStdString();
        if (const auto* table = qobject_cast<QComboBox*>(scales_->cellWidget(static_cast<int>(i), 4)))
            rows[i].tableId = table->currentData().toInt();
    }
}

void TConfigForm::EditScalesParams()
{
    const int row = scales_->currentRow();
    if (row < 0 || row >= static_cast<int>(logic_.Scales().size()))
        return;
    // The editor is an optional plug-in; when none is registered the user is told so and nothing
    // changes.
    const TScalesParamsEditor editor = ScalesParamsEditor();
    if (!editor) {
        if (services_.dialogs.Inform)
            services_.dialogs.Inform("Настройки весов недоступны");
        return;
    }
    // The grid is shown again below: what was typed into it is taken first.
    TakeScales();
    TConfigScalesRow& r = logic_.Scales()[static_cast<std::size_t>(row)];
    // The editor gets the driver type along with the present parameters. An empty result means it
    // was left without accepting: the parameters stay as they were, and the grid is not redrawn.
    if (const auto params = editor(r.driverType, r.params, this)) {
        r.params = *params;
        ShowScales();
    }
}

// List row i is DraftFolders()[i]; the delete button passes the row number straight to the logic.
void TConfigForm::ShowDrafts()
{
    drafts_->clear();
    for (const std::string& f : logic_.DraftFolders())
        drafts_->addItem(QString::fromStdString(f));
}

// Rebuilds the exchange grid, one row per entry in the logic's order. The blank first item carries
// -1 and stands for "no object chosen", which is what a newly added row shows.
void TConfigForm::ShowExchangeRows()
{
    const auto& rows = logic_.ExchangeRows();
    exchange_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* objects = new QComboBox(exchange_);
        objects->addItem(QString(), -1);
        for (const auto& [code, name] : tradeObjects_)
            objects->addItem(QString::fromStdString(name), code);
        const int at = objects->findData(rows[i].objectCode);
        objects->setCurrentIndex(at < 0 ? 0 : at);
        exchange_->setCellWidget(static_cast<int>(i), 0, objects);
        exchange_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].path)));
    }
}

// Copies the grid into the logic's rows: the object's code, its name as shown, and the path. It
// runs before each change to the row list and before saving, while grid and rows still match one
// to one.
void TConfigForm::TakeExchangeRows()
{
    auto& rows = logic_.ExchangeRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (auto* objects = qobject_cast<QComboBox*>(exchange_->cellWidget(static_cast<int>(i), 0))) {
            rows[i].objectCode = objects->currentData().toInt();
            rows[i].objectName = objects->currentText().toStdString();
        }
        if (const QTableWidgetItem* path = exchange_->item(static_cast<int>(i), 1))
            rows[i].path = path->text().toStdString();
    }
}

// Appends a row with an empty path. The typed cells are taken first because the rebuild would
// discard them. A code that is not among the listed objects, such as the -1 of the "Добавить"
// button, gives an empty name.
void TConfigForm::AddExchangeRow(std::int32_t objectCode)
{
    TakeExchangeRows();
    std::string name;
    for (const auto& [code, n] : tradeObjects_)
        if (code == objectCode)
            name = n;
    logic_.ExchangeRows().push_back({objectCode, name, {}});
    ShowExchangeRows();
}

// The page widget exists all the time, so the test is whether it is among the tabs at present.
bool TConfigForm::InitPageVisible() const { return pages_->indexOf(initPage_) >= 0; }

// Shows or hides the initialisation tab, and does nothing for a user without admin rights to the
// pages. The "Флаги", "Оборудование" and "Каталоги" tabs are enabled by the same test.
void TConfigForm::ToggleInitPage()
{
    if (!logic_.AdminPagesEnabled())
        return;
    if (InitPageVisible())
        pages_->removeTab(pages_->indexOf(initPage_));
    else
        pages_->addTab(initPage_, "Инициализация");
}

void TConfigForm::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers();
    if (event->key() == Qt::Key_I && mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier) &&
        mods.testFlag(Qt::ShiftModifier)) {
        ToggleInitPage();
        return;
    }
    TBasicForm::keyPressEvent(event);
}

// Gathers everything still held by controls into the logic, then saves. True means saved and
// closed with accept(); on false the window stays open with the user's input intact, so it can be
// corrected and saved again.
bool TConfigForm::SaveAndClose()
{
    for (const auto& take : takers_)
        take();
    TakeExchangeRows();
    // From here on come the controls without takers. One added to the window without a taker has
    // to be read here too, or its value is lost at OK.
    logic_.TradeConfig()["SMPeriod"] = rtl::Variant(slicePeriod_->value());
    logic_.Ini().sbcrPort = ScannerPortOfIndex(port_->currentIndex());
    logic_.Ini().sbcrChannel = channel_->currentIndex();
    logic_.Ini().sbcrParams = scannerParams_->text().toStdString();
    // When the store does not show the station pages, their fields are hidden and the station row
    // is left alone. A blank code is stored as null, not as 0.
    if (logic_.MainStorePagesVisible()) {
        const QString code = stationCode_->text().trimmed();
        logic_.StationConfig()["RudID"] = code.isEmpty() ? rtl::Variant::Null() : rtl::Variant(code.toInt());
        logic_.StationConfig()["Name"] = rtl::Variant(stationName_->text().toStdString());
    }
    logic_.GroupReportMaxLevel = groupLevel_->value();
    logic_.IlliquidDays = illiquidDays_->value();
    TakeScales();
    try {
        // The terminals page saves first and inside the try, so an exception from it is reported
        // like one from the logic, and the logic's own Save is then not reached.
        if (terminalsPage_)
            terminalsPage_->Save();
        // A result here means the logic stopped the save: it carries the message and the caption
        // of the page concerned. That page is brought to the front if a tab has the caption;
        // otherwise the current one stays.
        if (const auto stop = logic_.Save()) {
            if (services_.dialogs.Error)
                services_.dialogs.Error(stop->text);
            if (QWidget* page = Page(stop->page.c_str()))
                pages_->setCurrentWidget(page);
            return false;
        }
    } catch (const std::exception& e) {
        if (services_.dialogs.Error)
            services_.dialogs.Error(e.what());
        return false;
    }
    accept();
    return true;
}

}  // namespace warehouse
