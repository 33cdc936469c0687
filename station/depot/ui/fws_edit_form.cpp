/*
 * Builds the order window over a depot::TFwsEditor, which holds the order, its lists and its
 * rules. Values pass in a circle: FillCombos, FillPoints, ShowSections and ShowSummary paint what
 * the editor holds, ReadOrder copies the fields back, and a handler then calls the editor and
 * repaints what depends on the change. Code that fills widgets raises filling_ so that their
 * change signals are not taken for the user's edits. Exceptions from the handlers end in Fail,
 * which shows the message and moves the focus. TFwsEditForm adds saving, and a small dialog asks
 * for the kind of a new order.
 */
#include "station/depot/ui/fws_edit_form.h"
#include "platform/ui/level_header.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/ui/date_fields.h"

namespace station::ui {

namespace {

using rtl::Variant;

constexpr const char* kError = "Ошибка";
QString Q(const std::string& s) { return QString::fromStdString(s); }
bool Empty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

QDateEdit* NullableDate(QWidget* parent) { return NullableDateEdit(parent, Variant::Null()); }
void SetDate(QDateEdit* e, const Variant& v) { SetNullableDate(e, v); }
Variant DateOf(const QDateEdit* e) { return NullableDateOf(e); }
QDateTime ToQ(const Variant& v) { return DateTimeToQ(v); }
Variant FromQ(const QDateTime& t) { return DateTimeFromQ(t); }

// Blank text becomes Null, so an order never receives an empty string or one of spaces from these
// fields.
Variant TextOf(const QLineEdit* e)
{
    const QString t = e->text().trimmed();
    return t.isEmpty() ? Variant::Null() : Variant(t.toStdString());
}

// The empty entry carries an invalid QVariant, by which Select and CodeOf recognise it. Filling
// clears the choice, so a Select has to follow.
void FillLookup(QComboBox* box, const std::vector<depot::TFwsLookup>& rows, bool withEmpty)
{
    box->clear();
    if (withEmpty) box->addItem(QString(), QVariant());
    for (const depot::TFwsLookup& r : rows) box->addItem(Q(r.name), r.code);
}
void Select(QComboBox* box, const Variant& code)
{
    const int i = Empty(code) ? -1 : box->findData(rtl::VarToInt(code));
    // A code that is missing from the list falls back to the empty entry when the list starts with
    // one, otherwise to no choice at all (-1).
    box->setCurrentIndex(i < 0 ? (box->count() > 0 && !box->itemData(0).isValid() ? 0 : -1) : i);
}
Variant CodeOf(const QComboBox* box)
{
    const QVariant v = box->currentData();
    return v.isValid() ? Variant(v.toInt()) : Variant::Null();
}
// For the codes that the order keeps as plain integers, where 0 means nothing chosen.
std::int32_t IntCodeOf(const QComboBox* box) { return Empty(CodeOf(box)) ? 0 : rtl::VarToInt(CodeOf(box)); }

QString Num(const std::optional<std::int32_t>& v) { return v ? QString::number(*v) : QString(); }
QString Num(const std::optional<double>& v, int decimals)
{
    return v ? QString::number(*v, 'f', decimals) : QString();
}

// Accepts a comma or a point, so "0,7452" reads as 0.7452, and returns no value for blank text.
// The limit of 2e9 lies below the largest int32 (2147483647), so a caller may round the result to
// an int32 without overflow. The message quotes the text as it was typed, before the comma was
// replaced.
std::optional<double> Parse(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.replace(',', '.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 2e9)
        throw depot::TFwsEditError("Неверное число \"" + text.toStdString() + "\"");
    return v;
}

// Puts a new item in the cell, so colours and fonts set on the old one are gone. In the sections
// grid this raises cellChanged, so call it there with filling_ set.
void SetCell(QTableWidget* t, int row, int col, const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    t->setItem(row, col, item);
}

// Lets the editor ask for a name through this callback while the dialog itself stays on the
// window's side.
depot::TAskName AskName()
{
    return [](const std::string& caption, const std::string& prompt, std::string& answer) {
        return core::DialogService().InputQuery(caption, prompt, answer, false);
    };
}

}  // namespace

TCommonFwsForm::TCommonFwsForm(depot::TFwsEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName("CommonFwsForm");
    setWindowTitle(Q(editor_.Title()));
    // Read from the editor once, here: the constructor sets each input to enabled or read-only by
    // it and does not look again later.
    const bool editable = !editor_.ReadOnly();
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns);

    // Creates a drop-down and registers it in combos_ under the order's field name. The object
    // name is the same, because Fail looks a widget up by the field name an error carries. With a
    // button pointer given, a button is placed beside the box and handed back through it.
    const auto combo = [&](QFormLayout* form, const char* field, const QString& label, QPushButton** button = nullptr,
                           const char* buttonText = "+") {
        auto* box = new QComboBox(this);
        box->setObjectName(field);
        box->setEnabled(editable);
        combos_[field] = box;
        if (!button) {
            form->addRow(label, box);
            return box;
        }
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        *button = new QPushButton(QString::fromUtf8(buttonText), this);
        (*button)->setObjectName(QString(field) + "Button");
        (*button)->setVisible(editable);
        row->addWidget(*button);
        form->addRow(label, row);
        return box;
    };
    const auto text = [&](QFormLayout* form, const char* field, const char* label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(field);
        e->setReadOnly(!editable);
        texts_[field] = e;
        form->addRow(QString::fromUtf8(label), e);
        return e;
    };
    // Without a form the caller places the edit itself, as the rows that combine several widgets
    // do. It is registered in dates_ either way, so its changes are tracked.
    const auto date = [&](QFormLayout* form, const char* field, const char* label) {
        QDateEdit* e = NullableDate(this);
        e->setObjectName(field);
        e->setReadOnly(!editable);
        dates_[field] = e;
        if (form) form->addRow(QString::fromUtf8(label), e);
        return e;
    };

    QPushButton *addLoading = nullptr, *addUnloading = nullptr, *addCarrier = nullptr, *addCustomer = nullptr,
                *chooseTruck = nullptr, *chooseTrailer = nullptr;
    combo(left, "ProviderCode", QString::fromUtf8("Поставщик"));
    combo(left, "CargoSenderCode", QString::fromUtf8("Отправитель"));
    // Built by hand and not through combo(), because the caption comes from the editor and its
    // label is kept in buyerLabel_. The registration in combos_ must be repeated here.
    buyerLabel_ = new QLabel(Q(editor_.BuyerLabel()), this);
    auto* buyer = new QComboBox(this);
    buyer->setObjectName("ClientCode");
    buyer->setEnabled(editable);
    combos_["ClientCode"] = buyer;
    left->addRow(buyerLabel_, buyer);
    combo(left, "CargoReceiverCode", QString::fromUtf8("Получатель"));
    combo(left, "LoadingPointID", QString::fromUtf8("Пункт погрузки"), &addLoading);
    combo(left, "UnloadingPointID", QString::fromUtf8("Пункт разгрузки"), &addUnloading);
    combo(left, "TransporterCode", QString::fromUtf8("Перевозчик"), &addCarrier);
    combo(left, "CargoRequesterCode", QString::fromUtf8("Заказчик"), &addCustomer);
    combo(right, "FuelDriverID", QString::fromUtf8("Водитель"));
    combo(right, "TruckID", QString::fromUtf8("Бензовоз"), &chooseTruck, "...");
    combo(right, "TrailerID", QString::fromUtf8("Прицеп"), &chooseTrailer, "...");
    text(right, "Waybill", "Путевой лист");
    text(right, "Forwarder", "Экспедитор");
    auto* warranty = new QHBoxLayout;
    auto* warrantyNumber = new QLineEdit(this);
    warrantyNumber->setObjectName("WarrantyNumber");
    texts_["WarrantyNumber"] = warrantyNumber;
    auto* warrantyIssuer = new QLineEdit(this);
    warrantyIssuer->setObjectName("WarrantyIssuer");
    texts_["WarrantyIssuer"] = warrantyIssuer;
    for (QLineEdit* e : {warrantyNumber, warrantyIssuer}) e->setReadOnly(!editable);
    warranty->addWidget(warrantyNumber);
    warranty->addWidget(new QLabel(QString::fromUtf8(", выдана"), this));
    warranty->addWidget(warrantyIssuer);
    warranty->addWidget(new QLabel(QString::fromUtf8(", дата выдачи"), this));
    warranty->addWidget(date(nullptr, "WarrantyDate", ""));
    right->addRow(QString::fromUtf8("Доверенность"), warranty);
    date(right, "ExpireDate", "Срок действия");
    auto* passport = new QHBoxLayout;
    auto* passportNumber = new QLineEdit(this);
    passportNumber->setObjectName("QualityPassportNumber");
    passportNumber->setReadOnly(!editable);
    texts_["QualityPassportNumber"] = passportNumber;
    passport->addWidget(passportNumber);
    passport->addWidget(date(nullptr, "QualityPassportDate", ""));
    right->addRow(QString::fromUtf8("Паспорт качества"), passport);
    date(right, "DeliveryDate", "Срок доставки");

    // The panel's widgets are created for every order and merely hidden when it is not a transfer,
    // so FillCombos can fill them without asking. ReadOrder takes their values for transfers only.
    transferPanel_ = new QGroupBox(QString::fromUtf8("Перекладка"), this);
    auto* transfer = new QFormLayout(transferPanel_);
    auto* from = new QComboBox(transferPanel_);
    from->setObjectName("TransferredFromCode");
    from->setEnabled(editable);
    combos_["TransferredFromCode"] = from;
    transfer->addRow(QString::fromUtf8("Получено от"), from);
    completedAt_ = new QDateTimeEdit(transferPanel_);
    completedAt_->setObjectName("CompletedAt");
    completedAt_->setReadOnly(!editable);
    transfer->addRow(QString::fromUtf8("Дата и время"), completedAt_);
    // Left empty, the loading is taken to have started 1 h 32 min before
    // its completion.
    startedAt_ = new QLineEdit(transferPanel_);
    startedAt_->setObjectName("StartedAt");
    startedAt_->setPlaceholderText(QString::fromUtf8("чч:мм"));
    startedAt_->setReadOnly(!editable);
    transfer->addRow(QString::fromUtf8("Время начала"), startedAt_);
    transferPanel_->setVisible(editor_.Transfer());
    layout->addWidget(transferPanel_);
    auto* operatorLabel = new QLabel(Q(editor_.OperatorLabel()), this);
    operatorLabel->setObjectName("OperatorLabel");
    layout->addWidget(operatorLabel);

    sections_ = new QTableWidget(0, fcSectionColumnCount, this);
    sections_->setObjectName("Sections");
    sections_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Секция"), QString::fromUtf8("Объем секции"), QString::fromUtf8("Нефтепродукт"),
         QString::fromUtf8("План|Объем, л"), QString::fromUtf8("План|Количество, кг"),
         QString::fromUtf8("План|Плотность, кг/л"), QString::fromUtf8("Факт|Объем, л"),
         QString::fromUtf8("Факт|Количество, кг"), QString::fromUtf8("Факт|Плотность, кг/л"),
         QString::fromUtf8("Факт|Температура")});
    // "План|Объем, л": the plan's and the fact's columns under one title each.
    ::ui::InstallLevelHeader(*sections_);
    sections_->verticalHeader()->hide();
    // Columns are hidden, not left out, so the column constants remain valid indexes whichever
    // columns are visible.
    for (int c : {fcMaxVolume, fcRoughMaxQty, fcAvgDensity}) sections_->setColumnHidden(c, !editor_.ShowPlan());
    for (int c : {fcVolume, fcQty, fcDensity, fcTemperature}) sections_->setColumnHidden(c, !editor_.ShowFacts());
    if (!editable) sections_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(sections_, 1);
    auto* summaryBox = new QGroupBox(QString::fromUtf8("Суммарно по нефтепродуктам"), this);
    auto* summaryLayout = new QVBoxLayout(summaryBox);
    summary_ = new QTableWidget(0, fsSummaryColumnCount, summaryBox);
    summary_->setObjectName("Summary");
    summary_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Нефтепродукт"), QString::fromUtf8("Объем по плану, л"),
         QString::fromUtf8("Примерное количество по плану, кг"), QString::fromUtf8("Плотность, кг/л"),
         QString::fromUtf8("Факт|Объем, л"), QString::fromUtf8("Факт|Количество, кг"),
         QString::fromUtf8("Доступно к отгрузке, кг"), QString::fromUtf8("Остаток на нефтебазе, кг")});
    ::ui::InstallLevelHeader(*summary_);
    summary_->verticalHeader()->hide();
    summary_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c : {fsClientRemainder, fsOurRemainder}) summary_->setColumnHidden(c, !editor_.ShowRemainders());
    for (int c : {fsVolume, fsQty}) summary_->setColumnHidden(c, !editor_.ShowFacts());
    summaryLayout->addWidget(summary_);
    layout->addWidget(summaryBox);

    auto* buttons = new QHBoxLayout;
    // The name lets TFwsEditForm find this layout and insert its own button.
    buttons->setObjectName("Buttons");
    buttons->addStretch(1);
    cancel_ = new QPushButton(QString::fromUtf8(editable ? "Отмена" : "Закрыть"), this);
    cancel_->setObjectName("Cancel");
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    // reject() is virtual, so the click reaches TCommonFwsForm::reject and its question before the
    // window closes.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The first filling takes place before the signals below are connected.
    FillCombos();
    ShowSections();

    // Every drop-down stores its value at once; the dependent lists follow.
    const auto stored = [this](auto then) {
        // Wraps a follow-up so that the order is up to date before the editor recalculates from
        // it. If ReadOrder throws, the follow-up is skipped. The activated signal comes from a
        // choice by the user and not from setCurrentIndex, so these handlers need no check of
        // filling_.
        return [this, then] {
            try {
                ReadOrder();
                then();
            } catch (const std::exception& e) {
                Fail(e);
            }
        };
    };
    // A change of the provider, the sender or the source of a transfer can alter the points on
    // offer and the remainders, so both are painted again.
    for (const char* field : {"ProviderCode", "CargoSenderCode", "TransferredFromCode"})
        connect(combos_[field], &QComboBox::activated, this, stored([this] {
                    editor_.ProviderChanged();
                    FillPoints();
                    ShowSummary();
                }));
    for (const char* field : {"ClientCode", "CargoReceiverCode"})
        connect(combos_[field], &QComboBox::activated, this, stored([this] {
                    editor_.ClientChanged();
                    FillPoints();
                    ShowSummary();
                }));
    for (const char* field : {"LoadingPointID", "UnloadingPointID", "TransporterCode", "CargoRequesterCode",
                              "FuelDriverID"})
        connect(combos_[field], &QComboBox::activated, this, stored([this] { editor_.Edited(); }));
    // The vehicle goes through SetTruck and not through ReadOrder, because the sections shown
    // depend on it. The empty entry is passed on as code 0.
    connect(combos_["TruckID"], &QComboBox::activated, this, [this] {
        try {
            ReadOrder();
            editor_.SetTruck(IntCodeOf(combos_["TruckID"]));
            ShowSections();
        } catch (const std::exception& e) {
            Fail(e);
        }
    });
    connect(combos_["TrailerID"], &QComboBox::activated, this, [this] {
        try {
            ReadOrder();
            const Variant code = CodeOf(combos_["TrailerID"]);
            // A trailer is optional: the empty entry becomes nullopt here, unlike the truck's 0.
            editor_.SetTrailer(Empty(code) ? std::nullopt : std::optional<std::int32_t>(rtl::VarToInt(code)));
            ShowSections();
        } catch (const std::exception& e) {
            Fail(e);
        }
    });
    // textEdited fires for typing but not for setText, so FillCombos does not mark the order as
    // edited. The text itself is fetched later by ReadOrder.
    for (QLineEdit* e : {texts_["Waybill"], texts_["Forwarder"], warrantyNumber, warrantyIssuer, passportNumber})
        connect(e, &QLineEdit::textEdited, this, [this] { editor_.Edited(); });
    // dateChanged also fires when the program sets a date, so here filling_ has to tell the two
    // apart.
    for (auto& entry : dates_) connect(entry.second, &QDateEdit::dateChanged, this, [this] {
            if (!filling_) editor_.Edited();
        });
    // The fields are read first so that the editor adds the point to the order as it now stands on
    // screen. The lists are refilled only when a point was really added.
    const auto point = [this](bool unloading) {
        try {
            ReadOrder();
            if (unloading ? editor_.AddUnloadingPoint(AskName()) : editor_.AddLoadingPoint(AskName())) FillPoints();
        } catch (const std::exception& e) {
            Fail(e);
        }
    };
    connect(addLoading, &QPushButton::clicked, this, [point] { point(false); });
    connect(addUnloading, &QPushButton::clicked, this, [point] { point(true); });
    // FillCombos rewrites the fields from the order, so ReadOrder has to store them first;
    // otherwise text typed since the last read would be lost.
    const auto freeText = [this](bool customer) {
        try {
            ReadOrder();
            if (customer ? editor_.AddFreeCustomer(AskName()) : editor_.AddFreeCarrier(AskName())) FillCombos();
        } catch (const std::exception& e) {
            Fail(e);
        }
    };
    connect(addCarrier, &QPushButton::clicked, this, [freeText] { freeText(false); });
    connect(addCustomer, &QPushButton::clicked, this, [freeText] { freeText(true); });
    connect(chooseTruck, &QPushButton::clicked, this, [this] { ChooseVehicle(false); });
    connect(chooseTrailer, &QPushButton::clicked, this, [this] { ChooseVehicle(true); });
    // Lets eventFilter see the grid's key presses before the grid handles them.
    sections_->installEventFilter(this);
    // ShowSections rewrites the cells and would otherwise come back here for each of them.
    connect(sections_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!filling_) SectionEdited(row, column);
    });
    if (editable) {
        QWidget* first = editor_.Transfer() ? static_cast<QWidget*>(from) : buyer;
        first->setFocus();
    }
}

// Returns null for an unknown field and leaves the map as it is. The other methods use
// combos_[field], which would insert a null pointer for a misspelled name, so their names must
// match the ones given in the constructor.
QComboBox* TCommonFwsForm::Combo(const char* field) const
{
    const auto it = combos_.find(field);
    return it == combos_.end() ? nullptr : it->second;
}

// Paints the header fields from the order and refills each list first, as Select can only find
// codes already in its box. It overwrites what is on screen, so anything not yet stored by
// ReadOrder is lost.
void TCommonFwsForm::FillCombos()
{
    filling_ = true;
    const depot::TFws& o = editor_.Order();
    FillLookup(combos_["ProviderCode"], editor_.OwnFirms(), false);
    // The provider's list has no empty entry, so an unknown code leaves the box without a choice,
    // and IntCodeOf then reads 0.
    Select(combos_["ProviderCode"], Variant(o.ProviderCode));
    FillLookup(combos_["CargoSenderCode"], editor_.OwnFirms(), true);
    Select(combos_["CargoSenderCode"], o.CargoSenderCode);
    FillLookup(combos_["ClientCode"], editor_.Purchasers(), true);
    // These codes are plain integers with 0 for none, so 0 is turned into Null to select the empty
    // entry.
    Select(combos_["ClientCode"], o.ClientCode != 0 ? Variant(o.ClientCode) : Variant::Null());
    FillLookup(combos_["TransferredFromCode"], editor_.Purchasers(), true);
    Select(combos_["TransferredFromCode"], o.TransferredFromCode);
    FillLookup(combos_["CargoReceiverCode"], editor_.Consumers(), true);
    Select(combos_["CargoReceiverCode"], o.CargoReceiverCode);
    FillLookup(combos_["TransporterCode"], editor_.Carriers(), true);
    Select(combos_["TransporterCode"], o.TransporterCode);
    FillLookup(combos_["CargoRequesterCode"], editor_.Customers(), true);
    Select(combos_["CargoRequesterCode"], o.CargoRequesterCode);
    FillLookup(combos_["FuelDriverID"], editor_.Drivers(), true);
    Select(combos_["FuelDriverID"], o.FuelDriverID != 0 ? Variant(o.FuelDriverID) : Variant::Null());
    FillLookup(combos_["TruckID"], editor_.Trucks(), true);
    Select(combos_["TruckID"], o.TruckID != 0 ? Variant(o.TruckID) : Variant::Null());
    FillLookup(combos_["TrailerID"], editor_.Trailers(), true);
    Select(combos_["TrailerID"], o.TrailerID);
    const auto text = [&](const char* field, const Variant& v) {
        texts_[field]->setText(Empty(v) ? QString() : Q(rtl::VarToStr(v)));
    };
    text("Waybill", o.Waybill);
    text("Forwarder", o.Forwarder);
    text("WarrantyNumber", o.WarrantyNumber);
    text("WarrantyIssuer", o.WarrantyIssuer);
    text("QualityPassportNumber", o.QualityPassportNumber);
    SetDate(dates_["WarrantyDate"], o.WarrantyDate);
    SetDate(dates_["ExpireDate"], o.ExpireDate);
    SetDate(dates_["QualityPassportDate"], o.QualityPassportDate);
    SetDate(dates_["DeliveryDate"], o.DeliveryDate);
    if (!Empty(o.CompletedAt)) completedAt_->setDateTime(ToQ(o.CompletedAt));
    if (!Empty(o.StartedAt)) startedAt_->setText(ToQ(o.StartedAt).time().toString("hh:mm"));
    // Lowered before the call because FillPoints raises and lowers the flag itself.
    filling_ = false;
    FillPoints();
}

// Separate from FillCombos because the points follow the chosen firms. A stored point that is no
// longer in its list is shown as the empty entry, and the next ReadOrder then stores Null for it.
void TCommonFwsForm::FillPoints()
{
    filling_ = true;
    const depot::TFws& o = editor_.Order();
    FillLookup(combos_["LoadingPointID"], editor_.LoadingPoints(), true);
    Select(combos_["LoadingPointID"], o.LoadingPointID);
    FillLookup(combos_["UnloadingPointID"], editor_.UnloadingPoints(), true);
    Select(combos_["UnloadingPointID"], o.UnloadingPointID);
    filling_ = false;
}

// Copies the fields into the order but leaves out the truck and the trailer, which change only
// through SetTruck and SetTrailer. It may throw on a bad start time, and by then the other fields
// are already stored.
void TCommonFwsForm::ReadOrder()
{
    if (editor_.ReadOnly()) return;
    depot::TFws& o = editor_.Order();
    o.ProviderCode = IntCodeOf(combos_["ProviderCode"]);
    o.CargoSenderCode = CodeOf(combos_["CargoSenderCode"]);
    o.ClientCode = IntCodeOf(combos_["ClientCode"]);
    o.CargoReceiverCode = CodeOf(combos_["CargoReceiverCode"]);
    o.LoadingPointID = CodeOf(combos_["LoadingPointID"]);
    o.UnloadingPointID = CodeOf(combos_["UnloadingPointID"]);
    o.TransporterCode = CodeOf(combos_["TransporterCode"]);
    o.CargoRequesterCode = CodeOf(combos_["CargoRequesterCode"]);
    o.FuelDriverID = IntCodeOf(combos_["FuelDriverID"]);
    o.Waybill = TextOf(texts_["Waybill"]);
    o.Forwarder = TextOf(texts_["Forwarder"]);
    o.WarrantyNumber = TextOf(texts_["WarrantyNumber"]);
    o.WarrantyIssuer = TextOf(texts_["WarrantyIssuer"]);
    o.QualityPassportNumber = TextOf(texts_["QualityPassportNumber"]);
    o.WarrantyDate = DateOf(dates_["WarrantyDate"]);
    o.ExpireDate = DateOf(dates_["ExpireDate"]);
    o.QualityPassportDate = DateOf(dates_["QualityPassportDate"]);
    o.DeliveryDate = DateOf(dates_["DeliveryDate"]);
    if (editor_.Transfer()) {
        o.TransferredFromCode = CodeOf(combos_["TransferredFromCode"]);
        o.CompletedAt = FromQ(completedAt_->dateTime());
        const QString start = startedAt_->text().trimmed();
        if (start.isEmpty()) {
            o.StartedAt = Variant::Null();
        } else {
            // The number of colons picks the format: "8:05" has one and is read as hours and
            // minutes, "8:05:30" has two and includes seconds.
            const QTime time = QTime::fromString(start, start.count(':') == 2 ? "h:mm:ss" : "h:mm");
            if (!time.isValid())
                throw depot::TFwsEditError("Неверное время начала \"" + start.toStdString() + "\"", "StartedAt");
            // Only a time is typed, so the day is taken from the completion date.
            o.StartedAt = FromQ(QDateTime(completedAt_->date(), time));
        }
    }
}

// Rebuilds the grid from the editor's sections, with a new product box in each row, and repaints
// the summary after it. Because it replaces the cells and their widgets, handlers of the grid's
// own signals must queue this call and not make it directly.
void TCommonFwsForm::ShowSections()
{
    filling_ = true;
    const bool editable = !editor_.ReadOnly();
    const auto& rows = editor_.Sections();
    // currentRow() is -1 while nothing is selected; the first row is used then.
    const int current = std::max(sections_->currentRow(), 0);
    sections_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const depot::TFwsEditSection& s = rows[i];
        const int r = static_cast<int>(i);
        SetCell(sections_, r, fcSectionName, Q(s.SectionName), false);
        SetCell(sections_, r, fcSectionVolume, Num(s.SectionVolume), false);
        auto* product = new QComboBox(sections_);
        product->addItem(QString(), QVariant());
        for (const depot::TFwsProduct& p : editor_.Products()) product->addItem(Q(p.name), p.code);
        // No product, or a code missing from the list, selects entry 0, the blank one.
        product->setCurrentIndex(s.ProductCode ? std::max(product->findData(*s.ProductCode), 0) : 0);
        product->setEnabled(editable);
        sections_->setCellWidget(r, fcProduct, product);
        // The item under the box holds the product name as text and is not editable, so no text
        // editor opens beneath the box.
        SetCell(sections_, r, fcProduct, Q(s.ProductName), false);
        // The handler keeps the row number from this painting. That holds because each repaint
        // replaces the boxes along with their handlers. The repaint follows a failure too, so the
        // box returns to the product the editor holds.
        connect(product, &QComboBox::activated, this, [this, r, product] {
            try {
                const QVariant v = product->currentData();
                editor_.SetSectionProduct(static_cast<std::size_t>(r),
                                          v.isValid() ? std::optional<std::int32_t>(v.toInt()) : std::nullopt);
                editor_.PostSection(static_cast<std::size_t>(r));
            } catch (const std::exception& e) {
                Fail(e);
            }
            // The grid is painted again after this box's signal is done with it.
            QMetaObject::invokeMethod(this, [this] { ShowSections(); }, Qt::QueuedConnection);
        });
        // One group of columns at most can be typed into: the planned volume for an ordinary
        // order, the facts for a transfer. The planned quantity and density are shown but never
        // typed.
        const bool plan = editable && !editor_.Transfer();
        const bool fact = editable && editor_.Transfer();
        SetCell(sections_, r, fcMaxVolume, Num(s.MaxVolume), plan);
        SetCell(sections_, r, fcRoughMaxQty, Num(s.RoughMaxQty), false);
        SetCell(sections_, r, fcAvgDensity, Num(s.AvgDensity, 4), false);
        SetCell(sections_, r, fcVolume, Num(s.Volume), fact);
        SetCell(sections_, r, fcQty, Num(s.Qty), fact);
        SetCell(sections_, r, fcDensity, Num(s.Density, 4), fact);
        SetCell(sections_, r, fcTemperature, Num(s.Temperature, 1), fact);
    }
    // The old row is kept where it still exists: with row 3 current and two rows left, row 1
    // becomes current.
    if (!rows.empty()) sections_->setCurrentCell(std::min(current, static_cast<int>(rows.size()) - 1), 0);
    filling_ = false;
    ShowSummary();
}

// Shows the totals by product as the editor returns them; nothing is added up here.
void TCommonFwsForm::ShowSummary()
{
    const auto& rows = editor_.Summary();
    summary_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const depot::TFwsSummaryRow& s = rows[i];
        const int r = static_cast<int>(i);
        SetCell(summary_, r, fsProductName, Q(s.ProductName), false);
        SetCell(summary_, r, fsMaxVolume, QString::number(s.MaxVolume), false);
        SetCell(summary_, r, fsRoughMaxQty, QString::number(s.RoughMaxQty), false);
        SetCell(summary_, r, fsAvgDensity, Num(s.AvgDensity, 4), false);
        SetCell(summary_, r, fsVolume, Num(s.Volume), false);
        SetCell(summary_, r, fsQty, Num(s.Qty), false);
        SetCell(summary_, r, fsClientRemainder, Num(s.ClientRemainder), false);
        SetCell(summary_, r, fsOurRemainder, Num(s.OurRemainder), false);
        // Fetched after SetCell, which has just created the item. The two marks are independent,
        // so a quantity can be both red and bold, and they vanish at the next painting unless they
        // are set again.
        QTableWidgetItem* planned = summary_->item(r, fsRoughMaxQty);
        if (s.shortOfRemainder) planned->setForeground(Qt::red);
        if (s.clientShort) {
            QFont font = planned->font();
            font.setBold(true);
            planned->setFont(font);
        }
    }
}

// Passes one typed cell to the editor and then repaints the grid, since a value can change others
// in its row. An empty cell clears the value. After an error the repaint puts back what the editor
// holds, so the refused text does not stay.
void TCommonFwsForm::SectionEdited(int row, int column)
{
    const QTableWidgetItem* item = sections_->item(row, column);
    if (!item) return;
    try {
        const std::optional<double> value = Parse(item->text());
        const std::size_t r = static_cast<std::size_t>(row);
        switch (column) {
        case fcMaxVolume:
            // Volumes are whole numbers: "1000,6" is stored as 1001. The bound in Parse keeps the
            // rounded value within an int32.
            editor_.SetSectionMaxVolume(r, value ? std::optional<std::int32_t>(static_cast<std::int32_t>(std::lround(*value)))
                                                 : std::nullopt);
            editor_.PostSection(r);
            break;
        case fcVolume: editor_.SetSectionFact(r, depot::TFwsFactField::Volume, value); break;
        case fcQty: editor_.SetSectionFact(r, depot::TFwsFactField::Qty, value); break;
        case fcDensity: editor_.SetSectionFact(r, depot::TFwsFactField::Density, value); break;
        case fcTemperature: editor_.SetSectionFact(r, depot::TFwsFactField::Temperature, value); break;
        // Other columns are not typed into, so there is nothing to store or repaint.
        default: return;
        }
    } catch (const std::exception& e) {
        Fail(e);
    }
    // Painted after the grid's own change signal is done with the cell.
    QMetaObject::invokeMethod(this, [this] { ShowSections(); }, Qt::QueuedConnection);
}

// Does nothing until a chooser_ has been set. It gets 1 for a trailer or 0 for a truck, together
// with the current code, and a negative answer means that nothing was chosen.
void TCommonFwsForm::ChooseVehicle(bool trailer)
{
    if (editor_.ReadOnly() || !chooser_) return;
    try {
        ReadOrder();
        const depot::TFws& o = editor_.Order();
        // The trailer may be Null and is passed as -1 then; the truck's code is passed as it is.
        const std::int32_t current = trailer ? (Empty(o.TrailerID) ? -1 : rtl::VarToInt(o.TrailerID)) : o.TruckID;
        const std::int32_t code = chooser_(trailer ? 1 : 0, current);
        if (code < 0) return;
        const char* field = trailer ? "TrailerID" : "TruckID";
        if (trailer)
            editor_.SetTrailer(code);
        else
            editor_.SetTruck(code);
        // The editor has the code already, so the box is only brought into line with it.
        filling_ = true;
        Select(combos_[field], Variant(code));
        filling_ = false;
        ShowSections();
    } catch (const std::exception& e) {
        Fail(e);
    }
}

// Enter on a product cell opens that row's list. Returning true stops the key there; otherwise it
// could travel on to the dialog and press its default button.
bool TCommonFwsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sections_ && event->type() == QEvent::KeyPress && !editor_.ReadOnly() && sections_->rowCount() > 0) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
            sections_->currentColumn() == fcProduct) {
            if (auto* box = qobject_cast<QComboBox*>(sections_->cellWidget(sections_->currentRow(), fcProduct))) {
                box->showPopup();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Shared end of the handlers' catch blocks. EAbort is dropped without a message. A TFwsEditError
// also says where the mistake is: with a valid row the cursor goes to a cell of the sections grid,
// otherwise to the widget named after the field.
void TCommonFwsForm::Fail(const std::exception& e)
{
    if (dynamic_cast<const rtl::EAbort*>(&e)) return;
    core::ShowError(e.what(), kError);
    const auto* check = dynamic_cast<const depot::TFwsEditError*>(&e);
    if (!check) return;
    if (check->Row() >= 0 && check->Row() < sections_->rowCount()) {
        // A field without a column of its own in this list leads to the section's name, so at
        // least the right row is selected.
        const int column = check->Field() == "ProductCode" ? fcProduct
                           : check->Field() == "Volume"    ? fcVolume
                           : check->Field() == "Density"   ? fcDensity
                           : check->Field() == "Qty"       ? fcQty
                                                           : fcSectionName;
        sections_->setCurrentCell(check->Row(), column);
        sections_->setFocus();
        return;
    }
    if (QWidget* w = findChild<QWidget*>(QString::fromStdString(check->Field()))) w->setFocus();
}

// The Cancel button, the Esc key and closing the window all arrive here. An empty question means
// there is nothing to lose, and the window closes at once. Saving ends with accept() and never
// asks.
void TCommonFwsForm::reject()
{
    const std::string question = editor_.CloseQuestion();
    if (!question.empty() && !core::Confirm(question, "Подтвердите", false)) return;
    QDialog::reject();
}

// ---- Editing ----

TFwsEditForm::TFwsEditForm(depot::TFwsEditor& editor, QWidget* parent) : TCommonFwsForm(editor, parent)
{
    setObjectName("FwsEditForm");
    save_ = new QPushButton(QString::fromUtf8("Сохранить"), this);
    save_->setObjectName("Save");
    // Index 0 is the stretch and 1 the Cancel button, so Save lands between them. The base
    // constructor has already built the layout by this point.
    if (auto* buttons = findChild<QHBoxLayout*>("Buttons")) buttons->insertWidget(1, save_);
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
}

// Stores the fields, lets the editor save and closes the window on success. False means the window
// stays open, either because the editor returned false or because an exception was shown. The
// editor puts its questions through the callback and so needs no access to the window.
bool TFwsEditForm::Save()
{
    try {
        ReadOrder();
        const bool saved = editor_.Save([](const std::string& question) {
            return core::Confirm(question, "Подтвердите", true);
        });
        if (!saved) return false;
        accept();
        return true;
    } catch (const std::exception& e) {
        Fail(e);
        // The grid is painted again so that it shows the sections as the editor holds them after
        // the failed attempt.
        ShowSections();
        return false;
    }
}

// ---- Kind ----

TFwsStorageTypeDialog::TFwsStorageTypeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("FwsStorageTypeDialog");
    setWindowTitle(QString::fromUtf8("Создание наряда"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Укажите тип наряда:"), this));
    kinds_ = new QListWidget(this);
    // Kind() turns the row number back into a kind, so the items must stay in the order in which
    // FwsOrderKindItems returns them; sorting the list would break the match.
    for (const std::string& item : depot::FwsOrderKindItems()) kinds_->addItem(Q(item));
    // A row is selected from the start, so pressing OK at once gives the first kind.
    kinds_->setCurrentRow(0);
    layout->addWidget(kinds_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(kinds_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Reads the list as it stands at the moment, so it is meaningful once the dialog has been
// accepted.
depot::TFwsOrderKind TFwsStorageTypeDialog::Kind() const { return depot::FwsOrderKindOf(kinds_->currentRow()); }

}  // namespace station::ui
