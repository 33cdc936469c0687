/*
 * Edits one ware card: the widgets on the tabs mirror the record held by card_, while sets_
 * handles its components and analogs. ReadRecord copies the widgets into the record and ShowRecord
 * copies it back, so a handler reads first, changes the record and then shows it; otherwise typed
 * text would be lost. filling_ is raised while code fills the widgets, and the change handlers
 * then do nothing. CheckReadOnly computes editable_, which the handlers consult before changing
 * protected data. A scan and the barcode button both end in RunBarcodesWindow; accept saves
 * through card_, and reject asks its question before closing.
 */
#include "warehouse/catalog/ui/ware_card_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/money/marking_codes.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/ui/qt_values.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ui/barcodes_form.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/table_fit.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"

namespace warehouse {
namespace {

// Both directions are UTF-8, so Russian literals and stored names pass through unchanged.
QString U(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// clInfoBk for editable fields, $FFFF95 (BGR) for read-only ones.
const char* const kEditableStyle = "background-color: #FFFFE1;";
// Style sheets take RGB, so the BGR bytes FF, FF, 95 are written here as 95, FF, FF.
const char* const kReadOnlyStyle = "background-color: #95FFFF;";

void Colour(QWidget* w, bool editable) { w->setStyleSheet(editable ? kEditableStyle : kReadOnlyStyle); }

// An empty optional keeps "nothing typed" apart from zero, and the caller decides what it means:
// the VAT rate stays absent, while the write-off norm and the cost become 0. A refused number
// leaves by rtl::EAbort, so the callers below it may be cut short.
std::optional<double> Number(const QString& text) { return core::ui::TypedNumber(text); }

QString NumberText(const std::optional<double>& v)
{
    // Format 'g' drops trailing zeros, so 18.0 shows as "18" and 0.5 as "0.5". An absent value
    // gives an empty field, not "0".
    return v ? QString::number(*v, 'g', 12) : QString();
}

}  // namespace

TWareCardForm::TWareCardForm(TWareCardFormContext context, std::int32_t code, std::int32_t groupCode,
                             const std::string& groupName, const std::string& description, const std::string& barCode,
                             bool fetchInfo, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), description_(description), barCode_Scanned_(barCode),
      fetchInfo_(fetchInfo)
{
    // The default box is chosen by the caption, so the captions passed to Tell must match these
    // words exactly; every other caption gets the error box. It is set first because later steps
    // of the constructor can already call Tell.
    if (!context_.Show)
        context_.Show = [](const std::string& text, const std::string& caption) {
            if (caption == "Информация")
                core::ShowInfo(text, caption);
            else if (caption == "Предупреждение")
                core::ShowWarning(text, caption);
            else
                core::ShowError(text, caption);
        };
    // A storage given for the card itself wins; otherwise it shares the form's. This must happen
    // before TWareCard is built from context_.Card.
    if (!context_.Card.Storage)
        context_.Card.Storage = context_.Storage;
    // When information is to be fetched, the card starts without the bar code, and the code goes
    // to GetWareInfo further down instead.
    card_ = std::make_unique<TWareCard>(context_.Card, code, groupCode, groupName, fetchInfo ? std::string() : barCode);
    sets_ = std::make_unique<TWareSets>(*card_, *context_.Storage);
    // Whether the ware is new is known only once the card exists, so Mode is completed here,
    // before CheckReadOnly uses it.
    context_.Mode.IsNew = card_->IsNew();
    context_.Mode.CreateRight = context_.Card.Rights.test(TWareCard::kCreateRight);
    // Needed before BuildLayout, which makes one menu action for each entry and remembers its
    // index.
    vatItems_ = VatMenuItems(context_.Year, context_.Month, context_.Day);
    // Without a holder there is no scanner, so every later use of scanner_ tests it first.
    if (context_.Holder)
        scanner_ = std::make_unique<TBarCodeScanner>(*context_.Holder,
                                                      [this](const std::string& s) { InputBarcode(s); });
    BuildLayout();
    setWindowTitle(U(card_->Caption()));
    wareDesc_->setText(U(description_));
    // Placed between BuildLayout and ShowRecord: it needs wareInfo_ to exist, and ShowRecord puts
    // the names and descriptions found here into the drop-down lists.
    if (fetchInfo_ && card_->IsNew() && !barCode.empty() && context_.Plugins) {
        pluginFill_ = GetWareInfo(*card_, barCode, *context_.Plugins, context_.InstallFolder, context_.Lookups,
                                  [this](const std::string& w) { Tell(w, "Предупреждение"); });
        wareInfo_->setVisible(pluginFill_.ShowInfoButton);
    }
    ShowRecord();
    CheckReadOnly();
    FillComponents();
    // FillAnalogs draws only what sets_ already holds, so the analogs are loaded just before it.
    sets_->ReloadAnalogs();
    FillAnalogs();
    FillProperties();
    pages_->setTabVisible(AlcoPageIndex(), context_.AllowAlcoWares);
    pages_->setCurrentIndex(0);
}

TWareCardForm::~TWareCardForm() = default;

// Tab positions are looked up from the page widgets, so adding or moving a tab does not break the
// code that hides or renames one.
int TWareCardForm::ComponentsPageIndex() const { return pages_->indexOf(bundlePage_); }
int TWareCardForm::AlcoPageIndex() const { return pages_->indexOf(alcoPage_); }

// Creates the widgets and their handlers but puts no card values in them; that is left to
// ShowRecord. It does use context_.Units and vatItems_ and queries the storage for two drop-down
// lists, so these must be ready before the call.
void TWareCardForm::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    wareDesc_ = new QLabel(this);
    wareDesc_->setTextFormat(Qt::RichText);
    layout->addWidget(wareDesc_);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_, 1);

    optionsPage_ = new QWidget(pages_);
    auto* options = new QVBoxLayout(optionsPage_);
    heading_ = new QLabel(U("Карточка товара"), optionsPage_);
    options->addWidget(heading_);
    auto* form = new QFormLayout;
    options->addLayout(form);
    code_ = new QSpinBox(optionsPage_);
    // A spin box stops at 99 by default and would clip larger codes, so the range is opened to the
    // largest 32-bit signed number.
    code_->setRange(0, 2147483647);
    code_->setToolTip(U("Уникальный код товара"));
    form->addRow(U("Код"), code_);
    name_ = new QComboBox(optionsPage_);
    name_->setEditable(true);
    name_->setToolTip(U("Наименование товара"));
    form->addRow(U("Наименование"), name_);
    wareType_ = new QComboBox(optionsPage_);
    // The key travels as item data, and ReadRecord takes it from there, so the order of these
    // items does not matter.
    for (const auto& [key, text] : WareKindItems())
        wareType_->addItem(U(text), key);
    wareType_->setToolTip(U("Вид товара (Товар/Услуга)"));
    form->addRow(U("Вид"), wareType_);
    desc_ = new QComboBox(optionsPage_);
    desc_->setEditable(true);
    desc_->setToolTip(U("Полное наименование, описание товара"));
    form->addRow(U("Полное наименование (описание) товара"), desc_);
    usage_ = new QComboBox(optionsPage_);
    usage_->addItems({U("используется"), U("НЕ ИСПОЛЬЗУЕТСЯ")});
    form->addRow(QString(), usage_);
    ext_ = new QLineEdit(optionsPage_);
    form->addRow(U("Дополнительный код"), ext_);
    writeOff_ = new QLineEdit(optionsPage_);
    form->addRow(U("Норма естественной убыли:"), writeOff_);
    forbidIncome_ = new QCheckBox(U("Запретить прием товара"), optionsPage_);
    form->addRow(QString(), forbidIncome_);
    ecrItemType_ = new QComboBox(optionsPage_);
    // Unlike the ware kind, the record stores the position in this list and not the key, so the
    // order of EcrItemTypeItems is the meaning of the stored number.
    for (const auto& [key, text] : EcrItemTypeItems())
        ecrItemType_->addItem(U(text), U(key));
    form->addRow(U("Тип товара для кассы:"), ecrItemType_);
    auto* ndsRow = new QHBoxLayout;
    nds_ = new QLineEdit(optionsPage_);
    nds_->setToolTip(U("Ставка НДС"));
    ndsMenu_ = new QMenu(this);
    // The index is captured by value, because the loop variable is gone when the action fires.
    for (int i = 0; i < static_cast<int>(vatItems_.size()); ++i)
        ndsMenu_->addAction(U(vatItems_[static_cast<std::size_t>(i)].Text), this, [this, i] { ChooseVat(i); });
    auto* ndsButton = new QToolButton(optionsPage_);
    ndsButton->setText(U("…"));
    ndsButton->setMenu(ndsMenu_);
    ndsButton->setPopupMode(QToolButton::InstantPopup);
    ndsRow->addWidget(nds_);
    ndsRow->addWidget(ndsButton);
    form->addRow(U("Ставка НДС:"), ndsRow);
    unit_ = new QComboBox(optionsPage_);
    for (const auto& [code, name] : context_.Units)
        unit_->addItem(U(name), code);
    unit_->setToolTip(U("Базовая единица измерения товара"));
    form->addRow(U("Базовая единица:"), unit_);
    auto* barRow = new QHBoxLayout;
    barCode_ = new QLineEdit(optionsPage_);
    // The bar code is never typed here. It changes through the bar codes window, opened by the
    // button or by a double click, which eventFilter catches because QLineEdit has no signal for
    // it.
    barCode_->setReadOnly(true);
    barCode_->setToolTip(U("Двойной щелчек для вызова списка Штрих-кодов"));
    barCode_->installEventFilter(this);
    auto* barButton = new QToolButton(optionsPage_);
    barButton->setText(U("…"));
    connect(barButton, &QToolButton::clicked, this, &TWareCardForm::OpenBarcodes);
    barRow->addWidget(barCode_);
    barRow->addWidget(barButton);
    form->addRow(U("Штрих-код/GTIN:"), barRow);
    cost_ = new QLineEdit(optionsPage_);
    costLabel_ = new QLabel(U("Средняя себестоимость:"), optionsPage_);
    form->addRow(costLabel_, cost_);
    auto* manRow = new QHBoxLayout;
    manufacturer_ = new QLineEdit(optionsPage_);
    manufacturer_->setReadOnly(true);
    auto* manButton = new QToolButton(optionsPage_);
    // Kept as a member so that a double click on the field can press this button and pass the same
    // checks.
    manufacturerButton_ = manButton;
    manufacturer_->installEventFilter(this);
    manButton->setText(U("…"));
    connect(manButton, &QToolButton::clicked, this, [this] {
        if (!editable_.BaseFields || !context_.SelectManufacturer)
            return;
        const std::int32_t picked = context_.SelectManufacturer();
        // A result below 1 means nothing was picked and leaves the record alone. The fields are
        // read after the picker closes and before the code is set, so ShowRecord does not wipe out
        // unsaved typing.
        if (picked >= 1) {
            ReadRecord();
            card_->Record().ManufacturerCode = picked;
            ShowRecord();
        }
    });
    manRow->addWidget(manufacturer_);
    manRow->addWidget(manButton);
    form->addRow(U("Производитель:"), manRow);
    saleOnlyInBundling_ = new QCheckBox(U("Продавать только в комплекте"), optionsPage_);
    form->addRow(QString(), saleOnlyInBundling_);
    freePrice_ = new QCheckBox(U("Разрешить продажу по свободной цене"), optionsPage_);
    form->addRow(QString(), freePrice_);
    minRem_ = new QDoubleSpinBox(optionsPage_);
    minRem_->setDecimals(0);
    minRem_->setRange(-1000000, 1000000);
    minRem_->setToolTip(U("Минимальный остаток, при котором товар будет попадать в заявки"));
    form->addRow(U("Минимальный остаток"), minRem_);
    optimalQty_ = new QDoubleSpinBox(optionsPage_);
    optimalQty_->setDecimals(3);
    optimalQty_->setRange(-10000000, 10000000);
    optimalQty_->setToolTip(U("Оптимальное количество, которое будет пополняться с помощью заявок"));
    form->addRow(U("Оптимальное количество"), optimalQty_);
    hotKey_ = new QComboBox(optionsPage_);
    hotKey_->setEditable(true);
    hotKey_->addItem(QString());
    for (int i = 1; i <= 12; ++i)
        hotKey_->addItem(U("F" + std::to_string(i)));
    // Checks the key when the field loses focus or Enter is pressed. accept checks it again for
    // text that has not been through here.
    connect(hotKey_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!filling_)
            SetHotKey(S(hotKey_->currentText()));
    });
    form->addRow(U("Быстрая клавиша"), hotKey_);
    origin_ = new QComboBox(optionsPage_);
    // The blank entry carries the number 0, so "no country" is written to the record as 0, not as
    // null.
    origin_->addItem(QString(), 0);
    for (const auto& r : context_.Storage
                             ->OpenRecordSet("select wo.ID, (Cast(wo.name as varchar(10)) || ' - ' || wo.FullName) "
                                             "as Description FROM WareOrigins wo ORDER BY wo.ID")
                             .Rows)
        origin_->addItem(U(catalog_values::Text(r[1])), catalog_values::Int(r[0]));
    form->addRow(U("Страна происхождения:"), origin_);
    pages_->addTab(optionsPage_, U("Основные параметры"));

    bundlePage_ = new QWidget(pages_);
    auto* bundle = new QVBoxLayout(bundlePage_);
    components_ = new QTableWidget(0, 5, bundlePage_);
    components_->setHorizontalHeaderLabels({U("Код"), U("Наименование"), U("Количество"), U("Ед. изм."), U("Остаток")});
    components_->resizeColumnsToContents();
    bundle->addWidget(components_, 1);
    // Posts a typed quantity through sets_. The other columns and changes made while filling_ is
    // set are ignored, or FillComponents would call itself back through this signal.
    connect(components_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() != 2)
            return;
        const int row = item->row();
        const auto& list = card_->Components();
        // The table row is used as an index into the card's list, so a row outside the list must
        // stop here.
        if (row < 0 || static_cast<std::size_t>(row) >= list.size())
            return;
        // No refusal may leave this handler by the abort: it runs inside the
        // view's commit, and a commit left by an exception keeps the cell's
        // editor for ever, so the cell takes nothing typed again.
        std::optional<double> amount;
        // For refused text the table is first redrawn from the card, which brings the old quantity
        // back, and then the user is returned to the same cell.
        if (!core::ui::TakeTypedNumber(item->text(), amount)) {
            FillComponents();
            core::ui::ReturnToCell(*components_, row, 2);
            return;
        }
        try {
            ReadRecord();
        } catch (const rtl::EAbort&) {
            // A number of the main page was refused (its box shown): the
            // quantity waits until that field is mended, and the fields keep
            // what was typed into them.
            FillComponents();
            return;
        }
        const std::size_t line = static_cast<std::size_t>(row);
        if (auto stop = sets_->PostComponent(line, list[line].WareCode, amount))
            Tell(stop->Text, stop->Caption);
        // Redrawn after a refusal too, so the cell shows what the card holds and not what was
        // typed. ShowRecord follows, since posting may have changed the record.
        FillComponents();
        ShowRecord();
    });
    auto* bundleButtons = new QHBoxLayout;
    addComponents_ = new QPushButton(U("Добавить"), bundlePage_);
    connect(addComponents_, &QPushButton::clicked, this, &TWareCardForm::AddComponent);
    auto* removeComponent = new QPushButton(U("Удалить"), bundlePage_);
    connect(removeComponent, &QPushButton::clicked, this, [this] {
        const int row = components_->currentRow();
        // currentRow is -1 when no row is selected.
        if (row < 0 || !editable_.Components)
            return;
        ReadRecord();
        // The component is removed from the card directly and not through sets_, so the cost has
        // to be applied by a separate call. It comes before ShowRecord so that the cost field
        // shows the new figure.
        card_->RemoveComponent(card_->Components()[static_cast<std::size_t>(row)].WareCode);
        sets_->ApplyComponentsCost();
        FillComponents();
        ShowRecord();
    });
    addWares_ = new QPushButton(U("Добавить товары"), bundlePage_);
    addWares_->setObjectName("btnAddWares");
    addWares_->setToolTip(U("Выбрать комплектующие в дереве групп и товаров"));
    connect(addWares_, &QPushButton::clicked, this, &TWareCardForm::AddSelectedComponents);
    bundleButtons->addWidget(addComponents_);
    bundleButtons->addWidget(addWares_);
    bundleButtons->addWidget(removeComponent);
    bundleButtons->addStretch(1);
    bundle->addLayout(bundleButtons);
    pages_->addTab(bundlePage_, U("Комплектация"));

    propsPage_ = new QWidget(pages_);
    auto* propsLayout = new QVBoxLayout(propsPage_);
    props_ = new QTableWidget(0, 2, propsPage_);
    props_->setHorizontalHeaderLabels({U("Свойство"), U("Значение")});
    props_->horizontalHeader()->setStretchLastSection(true);
    // This only marks the properties as changed; the texts reach the card later, in
    // ReadProperties.
    connect(props_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem*) {
        if (!filling_)
            card_->SetPropsModified();
    });
    props_->installEventFilter(this);
    // Enter in a value being typed posts it and goes on to the next value
    // (on the last one, to "OK"); the editor handles that key itself.
    connect(props_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // Qt closes the editor with this hint after Enter. Tab, Esc and loss of focus come
                // with other hints and must not move the row.
                if (hint != QAbstractItemDelegate::SubmitModelCache)
                    return;
                const int row = props_->currentRow();
                const bool last = row == props_->rowCount() - 1;
                // Waits for the next turn of the event loop, because the view is still closing the
                // old editor and a new one should not open inside that. The row is remembered now,
                // as the current cell may move in between.
                QTimer::singleShot(0, this, [this, row, last] {
                    if (PropsEnterAction(editable_.Properties, true, true, last) == TPropsEnter::PostAndFocusOk) {
                        ok_->setFocus();
                    } else if (row + 1 < props_->rowCount()) {
                        // With three properties, Enter on row 0 opens row 1 and Enter on row 1
                        // opens row 2; row 2 is the last, so from there the focus may go to "OK".
                        props_->setCurrentCell(row + 1, 1);
                        props_->editItem(props_->item(row + 1, 1));
                    }
                });
            });
    propsLayout->addWidget(props_);
    pages_->addTab(propsPage_, U("Свойства"));

    analogsPage_ = new QWidget(pages_);
    auto* analogsLayout = new QVBoxLayout(analogsPage_);
    analogs_ = new QTableWidget(0, 5, analogsPage_);
    analogs_->setHorizontalHeaderLabels({U("Код"), U("Доп. код"), U("Наименование"), U("Ед. изм."), U("Остаток")});
    analogs_->resizeColumnsToContents();
    // Turns editing off for the whole table, so FillAnalogs need not clear the flag of each cell.
    analogs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    analogsLayout->addWidget(analogs_, 1);
    auto* analogButtons = new QHBoxLayout;
    addAnalog_ = new QPushButton(U("Добавить"), analogsPage_);
    connect(addAnalog_, &QPushButton::clicked, this, &TWareCardForm::AddAnalog);
    removeAnalog_ = new QPushButton(U("Удалить"), analogsPage_);
    connect(removeAnalog_, &QPushButton::clicked, this, [this] { RemoveAnalog(analogs_->currentRow()); });
    analogButtons->addWidget(addAnalog_);
    analogButtons->addWidget(removeAnalog_);
    analogButtons->addStretch(1);
    analogsLayout->addLayout(analogButtons);
    pages_->addTab(analogsPage_, U("Аналоги"));

    alcoPage_ = new QWidget(pages_);
    auto* alco = new QFormLayout(alcoPage_);
    isAlco_ = new QCheckBox(U("Является алкогольной продукцией"), alcoPage_);
    // The new state is put into the record before CheckAlcoEnables sees it, and ShowRecord then
    // enables or disables the dependent fields.
    connect(isAlco_, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_)
            return;
        ReadRecord();
        card_->Record().IsAlco = on;
        CheckAlcoEnables(card_->Record());
        ShowRecord();
    });
    alco->addRow(isAlco_);
    alcoType_ = new QComboBox(alcoPage_);
    // The blank entry holds an invalid QVariant, which ReadRecord turns into "no value"; the blank
    // country above holds 0 instead.
    alcoType_->addItem(QString(), QVariant());
    for (const auto& r : context_.Storage
                             ->OpenRecordSet("select awt.Code, Cast(Code as varchar(4)) || ' - ' || Name  as FullName "
                                             "from AlcoWareType awt\norder by name")
                             .Rows)
        alcoType_->addItem(U(catalog_values::Text(r[1])), catalog_values::Int(r[0]));
    alco->addRow(U("Код по классификатору алкогольной продукции:"), alcoType_);
    alcoVolume_ = new QComboBox(alcoPage_);
    alcoVolume_->setEditable(true);
    // These are suggestions only, since the box also takes typed text. ShowRecord writes three
    // decimals, so a stored 0.5 appears as "0,500" and not as the "0,5" of this list.
    alcoVolume_->addItems({QString(), U("0,1"), U("0,25"), U("0,33"), U("0,5"), U("0,7"), U("1")});
    alco->addRow(U("Объем:"), alcoVolume_);
    auto* importerRow = new QHBoxLayout;
    importer_ = new QLineEdit(alcoPage_);
    importer_->setReadOnly(true);
    auto* importerButton = new QToolButton(alcoPage_);
    importerButton->setText(U("…"));
    connect(importerButton, &QToolButton::clicked, this, [this] {
        // An importer can be picked only while the ware is marked as alcohol; the picker's answer
        // is handled as for the manufacturer.
        if (!isAlco_->isChecked() || !context_.SelectImporter)
            return;
        const std::int32_t picked = context_.SelectImporter();
        if (picked >= 1) {
            ReadRecord();
            card_->Record().AlcoImporterCode = picked;
            ShowRecord();
        }
    });
    importerRow->addWidget(importer_);
    importerRow->addWidget(importerButton);
    alco->addRow(U("Импортер:"), importerRow);
    pages_->addTab(alcoPage_, U("Свойства алкоголя"));

    // Connected last, when all pages exist: adding the first item to the combo box already changes
    // its index, and the handler needs the components page and the cost label.
    connect(wareType_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (filling_)
            return;
        // ReadRecord carries the newly chosen kind into the record, which is where ApplyKind looks
        // for it.
        ReadRecord();
        ApplyKind();
    });

    auto* buttons = new QHBoxLayout;
    wareInfo_ = new QPushButton(U("Загруженная информация"), this);
    wareInfo_->setVisible(false);
    connect(wareInfo_, &QPushButton::clicked, this, [this] {
        ShowWareInfo(pluginFill_.Info, this);
    });
    createAnotherButton_ = new QPushButton(U("Создать ещё товар"), this);
    createAnotherButton_->setAutoDefault(false);
    connect(createAnotherButton_, &QPushButton::clicked, this, [this] {
        // Set before the click, because click runs accept at once. Going through "OK" applies the
        // same checks and the same save.
        createAnother_ = true;
        ok_->click();
    });
    ok_ = new QPushButton(U("OK"), this);
    // "OK" is the default button, and the two buttons beside it give up auto-default, so Enter
    // pressed on them goes to "OK" and not to the button in focus.
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &TWareCardForm::accept);
    close_ = new QPushButton(U("Закрыть"), this);
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &TWareCardForm::reject);
    buttons->addWidget(wareInfo_);
    buttons->addStretch(1);
    buttons->addWidget(createAnotherButton_);
    buttons->addWidget(ok_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    resize(640, 720);
}

// Copies the record into the widgets, overwriting whatever is typed there. Call ReadRecord first
// if that text must survive.
void TWareCardForm::ShowRecord()
{
    filling_ = true;
    const TWareCardRecord& r = card_->Record();
    code_->setValue(r.Code);
    // Loaded once, while the list is still empty, or each call would add the names again. It must
    // precede setEditText, because the first item added to an empty box also becomes its text.
    if (!pluginFill_.Names.empty() && name_->count() == 0)
        for (const std::string& n : pluginFill_.Names)
            name_->addItem(U(n));
    if (!pluginFill_.Descriptions.empty() && desc_->count() == 0)
        for (const std::string& d : pluginFill_.Descriptions)
            desc_->addItem(U(d));
    name_->setEditText(U(r.Name));
    desc_->setEditText(U(r.Description));
    // A kind missing from the list gives index -1 and shows nothing; ReadRecord skips a negative
    // index, so the stored kind is kept.
    wareType_->setCurrentIndex(wareType_->findData(r.WareType));
    usage_->setCurrentIndex(r.IsDisabled ? 1 : 0);
    ext_->setText(U(r.ExtIdentifier));
    writeOff_->setText(QString::number(r.WriteOffNorm, 'g', 12));
    forbidIncome_->setChecked(r.ForbidIncome);
    // A missing type is shown as entry 0; ReadRecord leaves it missing as long as entry 0 stays
    // chosen.
    ecrItemType_->setCurrentIndex(r.EcrItemType.value_or(0));
    nds_->setText(NumberText(r.NDS));
    // No unit, or one not listed, leaves the box without a choice, and ReadRecord then does not
    // touch the stored unit.
    unit_->setCurrentIndex(r.Units ? unit_->findData(*r.Units) : -1);
    barCode_->setText(U(r.BarCode));
    cost_->setText(QString::number(r.AvgSelfPrice, 'g', 12));
    std::string manufacturer;
    // Only the name is shown. A code missing from the list gives an empty field but stays in the
    // record, since ReadRecord does not write the manufacturer.
    if (r.ManufacturerCode)
        for (const auto& [code, name] : context_.Lookups.Manufacturers)
            if (code == *r.ManufacturerCode)
                manufacturer = name;
    manufacturer_->setText(U(manufacturer));
    saleOnlyInBundling_->setChecked(r.SaleOnlyInBundling);
    freePrice_->setChecked(r.EnableFreePrice);
    minRem_->setValue(r.MinRemainder);
    optimalQty_->setValue(r.OptimalQty.value_or(0));
    hotKey_->setEditText(U(HotKeyText(r.HotKey)));
    // A stored country the list lacks is kept as its number.
    if (origin_->findData(r.OriginId) < 0)
        origin_->addItem(QString::number(r.OriginId), r.OriginId);
    // The step above guarantees a match, so ReadRecord gets the same number back from the item
    // data.
    origin_->setCurrentIndex(origin_->findData(r.OriginId));
    isAlco_->setChecked(r.IsAlco);
    alcoType_->setCurrentIndex(r.AlcoWareTypeCode ? std::max(0, alcoType_->findData(*r.AlcoWareTypeCode)) : 0);
    // The decimal point becomes a comma here: 0.7 is shown as "0,700".
    alcoVolume_->setEditText(r.AlcoVolume ? QString::number(*r.AlcoVolume, 'f', 3).replace('.', ',') : QString());
    importer_->setText(r.AlcoImporterCode ? QString::number(*r.AlcoImporterCode) : QString());
    for (QWidget* w : std::initializer_list<QWidget*>{alcoType_, alcoVolume_, importer_})
        w->setEnabled(r.IsAlco);
    costLabel_->setText(U(CostCaption(r.WareType)));
    // filling_ is a plain flag and not a counter: a filling method called inside another would
    // lower it too early.
    filling_ = false;
    ApplyKind();
}

// Copies the widgets into the record. A refused number aborts it midway by rtl::EAbort, so the
// fields before that number are already copied and those after it keep their old values.
void TWareCardForm::ReadRecord()
{
    TWareCardRecord& r = card_->Record();
    // The code identifies the ware, so it is taken from the widget only while the card lets it be
    // changed.
    if (card_->CodeEditable())
        r.Code = code_->value();
    r.Name = S(name_->currentText());
    r.Description = S(desc_->currentText());
    if (wareType_->currentIndex() >= 0)
        r.WareType = wareType_->currentData().toInt();
    r.IsDisabled = usage_->currentIndex() == 1;
    r.ExtIdentifier = S(ext_->text());
    r.WriteOffNorm = Number(writeOff_->text()).value_or(0);
    r.ForbidIncome = forbidIncome_->isChecked();
    // "Не указано" shown for a stored null stays null.
    if (const int kind = ecrItemType_->currentIndex(); kind > 0 || (kind == 0 && r.EcrItemType))
        r.EcrItemType = kind;
    // An empty field gives no rate at all, which is different from a rate of 0.
    r.NDS = Number(nds_->text());
    if (unit_->currentIndex() >= 0)
        r.Units = unit_->currentData().toInt();
    // A cost the user cannot edit is not read back: the field shows at most 12 significant digits,
    // and reading it could replace the stored value with a rounded one.
    if (editable_.AvgCost)
        r.AvgSelfPrice = Number(cost_->text()).value_or(0);
    r.SaleOnlyInBundling = saleOnlyInBundling_->isChecked();
    r.EnableFreePrice = freePrice_->isChecked();
    r.MinRemainder = minRem_->value();
    r.OptimalQty = optimalQty_->value();
    r.OriginId = origin_->currentData().toInt();
    r.IsAlco = isAlco_->isChecked();
    // The alcohol type and volume are read only while the box is ticked. CheckAlcoEnables gets the
    // record in both cases.
    if (r.IsAlco) {
        r.AlcoWareTypeCode = alcoType_->currentData().isValid() ? std::optional<std::int32_t>(alcoType_->currentData().toInt())
                                                                : std::nullopt;
        r.AlcoVolume = Number(alcoVolume_->currentText());
    }
    CheckAlcoEnables(r);
    // The property values come along too, so one call to ReadRecord gathers what accept needs for
    // the save.
    ReadProperties();
}

void TWareCardForm::CheckReadOnly()
{
    // The qualifier is required: this method has the same name and would hide the free function,
    // which works out the rights from Mode and the record.
    editable_ = warehouse::CheckReadOnly(context_.Mode, card_->Record());
    code_->setReadOnly(!editable_.Code);
    Colour(code_, editable_.CodeColoured);
    const bool base = editable_.BaseFields;
    for (QLineEdit* e : {ext_, nds_, writeOff_}) {
        e->setReadOnly(!base);
        Colour(e, base);
    }
    // These boxes stay enabled and only their text is locked, so long names can still be selected
    // and copied.
    for (QComboBox* c : {name_, desc_}) {
        c->lineEdit()->setReadOnly(!base);
        Colour(c, base);
    }
    // These widgets have no read-only state of their own and are disabled instead.
    for (QWidget* w : std::initializer_list<QWidget*>{wareType_, ecrItemType_, unit_, origin_, forbidIncome_,
                                                      saleOnlyInBundling_, freePrice_}) {
        w->setEnabled(base);
        Colour(w, base);
    }
    // The field itself is always read-only; its colour tells whether its button will pick a
    // manufacturer.
    Colour(manufacturer_, base);
    cost_->setReadOnly(!editable_.AvgCost);
    Colour(cost_, editable_.AvgCost);
    usage_->setEnabled(editable_.Usage);
    Colour(usage_, editable_.Usage);
    Colour(barCode_, true);
    Colour(minRem_, true);
    props_->setEditTriggers(editable_.Properties ? QAbstractItemView::AllEditTriggers
                                                 : QAbstractItemView::NoEditTriggers);
    // This opens or closes the whole table. Within it, FillComponents leaves only the quantity
    // cells editable.
    components_->setEditTriggers(editable_.Components ? QAbstractItemView::AllEditTriggers
                                                      : QAbstractItemView::NoEditTriggers);
    addComponents_->setEnabled(editable_.Components);
    // Choosing from the tree also needs the caller's SelectProducts, so without that callback the
    // button stays off even when components may be edited.
    addWares_->setEnabled(editable_.Components && static_cast<bool>(context_.SelectProducts));
    addAnalog_->setEnabled(editable_.Analogs);
    removeAnalog_->setEnabled(editable_.Analogs);
    isAlco_->setEnabled(editable_.AlcoControls);
    createAnotherButton_->setEnabled(editable_.CreateAnother);
}

// Fits the components tab and the cost caption to the ware kind. It looks at the record and not at
// the combo box, so a change in the box must go through ReadRecord first.
void TWareCardForm::ApplyKind()
{
    const TComponentsPage page = ComponentsPageOf(card_->Record().WareType);
    const int index = ComponentsPageIndex();
    pages_->setTabVisible(index, page.Visible);
    pages_->setTabText(index, U(page.Caption));
    costLabel_->setText(U(CostCaption(card_->Record().WareType)));
}

// Rebuilds the table from the card. Table row i must stay component i, because the quantity
// handler and the delete button use the row as an index into the same list.
void TWareCardForm::FillComponents()
{
    filling_ = true;
    const auto& list = card_->Components();
    components_->setRowCount(static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TWareComponent& c = list[i];
        const int row = static_cast<int>(i);
        auto cell = [&](int column, const QString& text, bool editable) {
            auto* item = new QTableWidgetItem(text);
            // The flag is set or cleared for each cell, and only the quantity column asks for it.
            item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the item and deletes the one it replaces.
            components_->setItem(row, column, item);
        };
        // The name of the unit is looked up by ware code, with one query for each row, so a long
        // list costs as many queries.
        const std::string units = catalog_values::Text(context_.Storage->SelectValue(
            "SELECT u.Name FROM Wares w JOIN UnitDict u ON u.Code = w.Units WHERE w.Code = ?", {rtl::Variant(c.WareCode)}));
        cell(0, QString::number(c.WareCode), false);
        cell(1, U(c.Name), false);
        // A component without a quantity shows an empty cell, not 0.
        cell(2, NumberText(c.Quantity), true);
        cell(3, U(units), false);
        cell(4, QString::number(sets_->CurrentQuantity(c.WareCode), 'g', 10), false);
    }
    // The columns were sized to their titles on an empty list: the codes
    // and names of the components are read whole.
    ::ui::WidenColumnsToContents(*components_, {0, 1, 2, 3, 4});
    filling_ = false;
}

// Does not raise filling_, because no handler listens for changes in this table. Row i is analog
// i, which RemoveAnalog relies on.
void TWareCardForm::FillAnalogs()
{
    const auto& list = sets_->Analogs();
    analogs_->setRowCount(static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TAnalogRow& a = list[i];
        const int row = static_cast<int>(i);
        analogs_->setItem(row, 0, new QTableWidgetItem(QString::number(a.WareCode)));
        analogs_->setItem(row, 1, new QTableWidgetItem(U(a.ExtIdentifier)));
        analogs_->setItem(row, 2, new QTableWidgetItem(U(a.Name)));
        analogs_->setItem(row, 3, new QTableWidgetItem(QString()));
        analogs_->setItem(row, 4, new QTableWidgetItem(QString::number(a.Quantity, 'g', 10)));
    }
}

void TWareCardForm::FillProperties()
{
    filling_ = true;
    const auto& list = card_->Properties();
    props_->setRowCount(static_cast<int>(list.size()));
    // The names are read once for all rows. Their order has no effect, since the rows follow the
    // card's own list and the names are matched by code.
    const db::TDeskRows names = context_.Storage->OpenRecordSet("SELECT Code, Name FROM PropsForWares ORDER BY Name");
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string name;
        // A property whose code is not in the dictionary keeps its row and value, with an empty
        // name.
        for (const auto& r : names.Rows)
            if (catalog_values::Int(r[0]) == list[i].first)
                name = catalog_values::Text(r[1]);
        auto* nameItem = new QTableWidgetItem(U(name));
        nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
        props_->setItem(static_cast<int>(i), 0, nameItem);
        props_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(U(list[i].second)));
    }
    filling_ = false;
}

// Matches values to properties by row number, as FillProperties laid them out, so sorting the
// table would mix them up. The loop stops at the shorter of the two, and a row without an item
// keeps its stored value.
void TWareCardForm::ReadProperties()
{
    auto& list = card_->Properties();
    for (std::size_t i = 0; i < list.size() && static_cast<int>(i) < props_->rowCount(); ++i)
        if (QTableWidgetItem* item = props_->item(static_cast<int>(i), 1))
            list[i].second = S(item->text());
}

void TWareCardForm::Tell(const std::string& text, const std::string& caption)
{
    // Empty text shows nothing, so a caller may pass on a result that has no message without
    // testing it.
    if (!text.empty() && context_.Show)
        context_.Show(text, caption);
}

void TWareCardForm::ChooseVat(int item)
{
    // Menu entries stay clickable on a read-only card, so the right is checked here as well as the
    // index.
    if (item < 0 || item >= static_cast<int>(vatItems_.size()) || !editable_.BaseFields)
        return;
    ReadRecord();
    ApplyVatItem(card_->Record(), vatItems_[static_cast<std::size_t>(item)]);
    ShowRecord();
}

// Puts the typed key into the record, or tells why not, shows the stored key again and returns
// false, which makes accept give up the save.
bool TWareCardForm::SetHotKey(const std::string& text)
{
    TWareCardRecord& r = card_->Record();
    if (auto stop = SetHotKeyText(r, text)) {
        Tell(stop->Text, stop->Caption);
        // Raised so that restoring the text is not taken for a key entered by the user.
        filling_ = true;
        hotKey_->setEditText(U(HotKeyText(r.HotKey)));
        filling_ = false;
        return false;
    }
    return true;
}

void TWareCardForm::AddComponent()
{
    if (!editable_.Components || !context_.PickWare)
        return;
    ReadRecord();
    // The kind of ware offered depends on the card's own kind, which is up to date because
    // ReadRecord ran just before.
    const std::int32_t picked = context_.PickWare(TWareSets::ComponentPickerKind(card_->Record().WareType));
    if (picked < 1)
        return;
    if (auto stop = sets_->AddComponent(picked))
        Tell(stop->Text, stop->Caption);
    // Both calls run after a refusal as well, so the window shows what the card holds either way.
    FillComponents();
    ShowRecord();
}

// Adds several components at once from the tree of groups and wares. The window receives the
// present components in list and must append its choice after them, because only the tail is
// treated as new.
void TWareCardForm::AddSelectedComponents()
{
    if (!editable_.Components || !context_.SelectProducts)
        return;
    ReadRecord();
    std::vector<std::pair<std::int32_t, std::string>> list;
    for (const TWareComponent& c : card_->Components())
        list.emplace_back(c.WareCode, c.Name);
    const std::size_t listed = list.size();
    // The table is locked while the other window is open, so the components cannot change under
    // the copy. The catch block unlocks it when the selection throws, or it would stay locked.
    components_->setEnabled(false);
    bool chosen = false;
    try {
        chosen = context_.SelectProducts(list, card_->Record().Code);
    } catch (...) {
        components_->setEnabled(true);
        throw;
    }
    components_->setEnabled(true);
    // With 3 components listed and 5 on return, the first 3 are erased and the last 2 go to
    // AddSelected. If the list has not grown, nothing is added.
    if (chosen && list.size() > listed) {
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(listed));
        if (auto stop = sets_->AddSelected(list))
            Tell(stop->Text, stop->Caption);
    }
    FillComponents();
    ShowRecord();
}

void TWareCardForm::AddAnalog()
{
    if (!editable_.Analogs || !context_.PickWare)
        return;
    ReadRecord();
    const std::int32_t picked = context_.PickWare(6);
    if (picked < 1)
        return;
    // The record's own fields are not redrawn here, since the analogs appear only in their table.
    if (auto stop = sets_->AddAnalog(picked))
        Tell(stop->Text, stop->Caption);
    FillAnalogs();
}

void TWareCardForm::RemoveAnalog(int row)
{
    // The button passes currentRow, which is -1 with nothing selected, so that case ends here.
    if (!editable_.Analogs || row < 0 || row >= static_cast<int>(sets_->Analogs().size()))
        return;
    ReadRecord();
    sets_->RemoveAnalog(sets_->Analogs()[static_cast<std::size_t>(row)].WareCode);
    FillAnalogs();
}

// Runs the bar codes window and shows the resulting base code. The caller must have called
// ReadRecord: the name and unit are taken from the record, and the closing ShowRecord overwrites
// the fields.
void TWareCardForm::RunBarcodesWindow(const std::string& scanned, bool marking)
{
    TWareCardRecord& r = card_->Record();
    data::TBarCodesContext bc;
    bc.Db = &context_.Storage->Adapter();
    bc.EventLog = context_.Card.EventLog;
    bc.Rights = {context_.BarcodeCreate, context_.BarcodeModify, context_.BarcodeGlobal};
    bc.MainStore = context_.Mode.MainStore;
    bc.SingleTradeObject = context_.Mode.SingleTradeObject;
    bc.Variant = data::TBarCodesVariant::Warehouse();
    // core::Confirm receives the opposite of defaultYes: a question that defaults to yes passes
    // false as the last argument.
    bc.Confirm = context_.ConfirmBarcode ? context_.ConfirmBarcode
                                         : [](const std::string& q, bool defaultYes) {
                                               return core::Confirm(q, "Подтвердите", !defaultYes);
                                           };
    bc.Warn = [this](const std::string& w) { Tell(w, "Предупреждение"); };
    data::ui::TBarCodesForm form(bc, context_.Units, this);
    if (context_.BarcodesFormShown)
        form.showStop = [this](const std::string& text, const std::string& caption) { Tell(text, caption); };
    // A scanned marking code goes straight into the card's list of new codes, with multiplier 1
    // and the base unit, or 0 when there is none.
    if (marking) {
        form.Logic().SetMarkScanned(true);
        card_->NewBarcodes().push_back({scanned, r.Units.value_or(0), 1, false});
    }
    auto run = [&] {
        // Exec blocks until the window closes, so the hook is queued and runs inside the window's
        // own event loop. Tying the timer to form drops the call if the window is destroyed first.
        if (context_.BarcodesFormShown)
            QTimer::singleShot(0, &form, [this, &form] { context_.BarcodesFormShown(form); });
        if (card_->IsNew()) {
            // For a new ware the window works on a copy of the card's list. The copy replaces the
            // original only if the window returns true, so cancelling loses nothing.
            std::vector<data::TWareBarCode> list;
            for (const TNewWareBarcode& b : card_->NewBarcodes())
                list.push_back({b.BarCode, b.UnitCode, b.Multiplier, b.Local});
            if (form.ExecForNewWare(r.Name, context_.MarkTypeCode, list, r.Units.value_or(-1))) {
                card_->NewBarcodes().clear();
                for (const data::TWareBarCode& b : list)
                    card_->NewBarcodes().push_back({b.BarCode, b.UnitCode, b.Multiplier, b.Local});
            }
        } else {
            // An existing ware is handed over by its code, together with the scanned text, and no
            // list is copied back.
            form.Exec(r.Name, card_->WareCode(), scanned, r.Units.value_or(-1), context_.MarkTypeCode);
        }
    };
    // While the window is open, scans go to its Scan method; otherwise InputBarcode would get them
    // and try to open a second window.
    if (scanner_)
        scanner_->WithBarcodesWindow([&form](const std::string& s) { form.Scan(s); }, run);
    else
        run();
    // The mark holds if it was set in the window or if a marking code opened it.
    card_->SetMarkScanned(form.Logic().MarkScanned() || marking);
    // The codes may have changed, so the base one is worked out again before the field is redrawn.
    r.BarCode = GetBaseBarcode(*card_, *context_.Storage);
    ShowRecord();
}

void TWareCardForm::OpenBarcodes()
{
    ReadRecord();
    // The unit is passed to the window, so opening by hand is refused until a base unit is chosen.
    if (!card_->Record().Units) {
        Tell("Должна быть задана базовая единица измерения", "Предупреждение");
        return;
    }
    RunBarcodesWindow({}, false);
}

// Handles a scan made while the card is in front. It looks for a ware that has the code, lets
// CardScanAction decide, and then shows a message or opens the bar codes window.
void TWareCardForm::InputBarcode(const std::string& scanned)
{
    ReadRecord();
    std::string code;
    bool carried = false;
    std::int32_t found = -1;
    // found stays -1 if no bar code or GTIN can be taken from the scan or if the caller gave no
    // search function.
    if (core::GetBarCodeOrGTIN(scanned, code) && context_.FindWareByBarCode)
        found = context_.FindWareByBarCode(code, carried);
    const TCardScan scan = CardScanAction(*card_, scanned, found, carried, 0);
    // This warning does not end the handling; the bar codes window can still open after it.
    if (scan.MarkWarning)
        Tell(data::kNoMarkTypeText, "Предупреждение");
    if (scan.Action != TCardScan::OpenBarcodes) {
        Tell(scan.Text, scan.Caption);
        return;
    }
    RunBarcodesWindow(scan.Code, scan.Marking);
}

bool TWareCardForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == barCode_ && event->type() == QEvent::MouseButtonDblClick) {
        OpenBarcodes();
        return true;
    }
    if (watched == props_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter with a modifier is left to the usual handling. Return and the keypad's Enter are
        // different keys in Qt, so both are named.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            const int row = props_->currentRow();
            // An open editor takes Enter itself (closeEditor above).
            const bool editing = false;
            // The third argument is false because this branch runs when the table itself has the
            // focus; the closeEditor handler passes true for the same decision.
            switch (PropsEnterAction(editable_.Properties, props_->currentColumn() == 1, editing,
                                     row == props_->rowCount() - 1)) {
            case TPropsEnter::Nothing:
                break;
            case TPropsEnter::ToValueColumn:
                props_->setCurrentCell(row, 1);
                break;
            case TPropsEnter::StartEdit:
                props_->editItem(props_->item(row, 1));
                break;
            case TPropsEnter::PostAndEditNext:
                props_->setCurrentCell(row + 1, 1);
                props_->editItem(props_->item(row + 1, 1));
                break;
            case TPropsEnter::PostAndFocusOk:
                props_->setCurrentCell(row, 1);
                ok_->setFocus();
                break;
            }
            // The key is swallowed even when nothing was done, or Enter in the table would travel
            // on to the dialog and press "OK".
            return true;
        }
    }
    if (watched == manufacturer_ && event->type() == QEvent::MouseButtonDblClick) {
        // Pressing the button keeps its checks: on a read-only card the double click does nothing.
        manufacturerButton_->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TWareCardForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, but the preparation below belongs to the first time
    // only.
    if (shown_)
        return;
    shown_ = true;
    // Without a callback the properties table starts hidden.
    const bool showProps = context_.ReadShowProps ? context_.ReadShowProps() : false;
    props_->setVisible(showProps);
    if (scanner_)
        scanner_->Start();
    if (card_->IsNew())
        name_->setFocus();
    pages_->setCurrentIndex(0);
    // The delay gives the window time to appear, so that the list drops down below a field already
    // in its place.
    if (pluginFill_.DropDownNames)
        QTimer::singleShot(45, this, [this] { name_->showPopup(); });
}

void TWareCardForm::hideEvent(QHideEvent* event)
{
    // isHidden tells whether the table itself was hidden. isVisible would be false here merely
    // because the window or its tab is not showing.
    if (context_.WriteShowProps)
        context_.WriteShowProps(!props_->isHidden());
    if (scanner_)
        scanner_->Stop();
    QDialog::hideEvent(event);
}

void TWareCardForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TWareCardForm::accept()
{
    // A hot key still being typed is checked before the save.
    if (!SetHotKey(S(hotKey_->currentText())))
        return;
    // From here the record holds the typed values, which is what Save works on. A refused save
    // leaves the window open with everything still in its fields.
    ReadRecord();
    if (auto stop = card_->Save()) {
        Tell(stop->Text, stop->Caption);
        return;
    }
    closing_ = true;
    QDialog::accept();
}

void TWareCardForm::reject()
{
    // Read first, so that CloseQuestion judges the card with what has just been typed.
    ReadRecord();
    const std::string question = card_->CloseQuestion();
    // An empty question means there is nothing to ask and the window closes at once. Otherwise any
    // answer but yes keeps it open.
    if (!question.empty()) {
        const bool yes = context_.Card.Confirm ? context_.Card.Confirm(question) : core::Confirm(question, "Подтвердите");
        if (!yes)
            return;
    }
    closing_ = true;
    QDialog::reject();
}

bool ShowWareCard(TWareCardFormContext context, std::int32_t code, std::int32_t groupCode,
                  const std::string& groupName, QWidget* parent)
{
    // No description and no bar code are given, and fetchInfo is false, so the plugins are not
    // asked.
    TWareCardForm form(std::move(context), code, groupCode, groupName, {}, {}, false, parent);
    return form.exec() == QDialog::Accepted;
}

std::int32_t ShowWareCardFor(TWareCardFormContext context, std::int32_t code, std::int32_t groupCode,
                             const std::string& groupName, const std::string& description, const std::string& barCode,
                             bool barCodeGiven, QWidget* parent)
{
    // barCodeGiven becomes fetchInfo: when true, the code is withheld from the card at first and
    // used to look up information for a new ware; when false, the card receives it directly.
    TWareCardForm form(std::move(context), code, groupCode, groupName, description, barCode, barCodeGiven, parent);
    // -1 stands for a card closed without saving. The code is read after exec because the card of
    // a new ware is saved only when the window is accepted.
    if (form.exec() != QDialog::Accepted)
        return -1;
    return form.Card().WareCode();
}

}  // namespace warehouse
