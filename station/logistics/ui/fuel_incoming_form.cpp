/*
 * Shows a fuel delivery or return in a window and keeps at most one such window a tank. The
 * controls and the delivery's record are kept in step by two methods: TakeEdits writes the
 * controls into the record and ShowRecord fills them from it, with showing_ holding back the
 * change signals meanwhile. The logic object does the checking and finishing, and closeEvent asks
 * it before a window may go. The host starts the delivery first, builds the window around it, and
 * drops it from open_ when onClosed is called. It also holds the single tanks chart and level
 * gauge windows.
 */
#include "station/logistics/ui/fuel_incoming_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QSignalBlocker>
#include <QKeyEvent>
#include <QDate>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/registry_value.h"
#include "data/ui/wait_message_form.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/os/registry.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "station/app/rud_app.h"
#include "station/data/station_data.h"
#include "station/logistics/ui/tank_windows.h"
#include "station/logistics/waybill_file.h"
#include "station/ui/shell_dialogs.h"
#include "station/ui/window_placement.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Shows up to four decimals without trailing zeros, so 0.745 stays 0.745 and 5000 has no decimal
// part. No value gives an empty text, which NumberOf reads back as no value.
QString NumberText(std::optional<double> v)
{
    return v ? Q(rtl::FormatFloat("0.####", *v)) : QString();
}

// Takes a comma or a dot, so 12,5 is 12.5. An empty text and one that is no number both give no
// value; a caller that must tell them apart has to look at the text as well, as TakeEdits does for
// the price.
std::optional<double> NumberOf(const QString& text)
{
    QString t = text.trimmed();
    t.replace(',', '.');
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The red part is in the lowest byte, the reverse of the usual RGB order: 0x0000FF gives (255, 0,
// 0), which is red.
QColor ColorOf(std::uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace

// Ties a list to the record field that takes the chosen code. Through the member pointer,
// TakeEdits and ShowRecord handle all such lists in one loop.
struct TProductIncomingForm2::TLookup {
    QComboBox* box = nullptr;
    std::optional<std::int32_t> logistics::TDeliveryRecord::*field = nullptr;
};

// Ties an input line to a record field. One of the two member pointers is set, number by AddEdit
// or whole by AddIntEdit; the loops test whole first and otherwise use number without a check, so
// an entry with neither would break them.
struct TProductIncomingForm2::TEdit {
    QLineEdit* edit = nullptr;
    std::optional<double> logistics::TDeliveryRecord::*number = nullptr;
    std::optional<std::int32_t> logistics::TDeliveryRecord::*whole = nullptr;
};

// The form owns the logic, and logic_ is a reference into owned_, so owned_ has to be initialised
// before it. Which groups and buttons appear is settled here from the logic's answers and does not
// change while the window is open.
TProductIncomingForm2::TProductIncomingForm2(std::unique_ptr<logistics::TFuelIncomingLogic> logic, QWidget* parent)
    : QWidget(parent, Qt::Window), owned_(std::move(logic)), logic_(*owned_)
{
    setWindowTitle(Q(logic_.Caption()));
    resize(576, 613);
    auto* layout = new QVBoxLayout(this);

    auto* doc = new QGroupBox(QString::fromUtf8("ТТН"), this);
    auto* docForm = new QFormLayout(doc);
    docInfo_ = new QLineEdit(doc);
    docForm->addRow(QString::fromUtf8("Номер накладной"), docInfo_);
    // editingFinished comes when the line loses the focus or Enter is pressed, so the record
    // follows each field as the operator leaves it. The buttons still call TakeEdits themselves
    // where they need the last text.
    connect(docInfo_, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
    AddEdit(doc, "Объем", &logistics::TDeliveryRecord::DocAmount);
    AddEdit(doc, "Плотность", &logistics::TDeliveryRecord::DocDensity);
    AddEdit(doc, "Температура, °C", &logistics::TDeliveryRecord::DocTemperature);
    AddEdit(doc, "Вес, кг", &logistics::TDeliveryRecord::DocWeight);
    price_ = new QLineEdit(doc);
    docForm->addRow(QString::fromUtf8("Цена"), price_);
    connect(price_, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
    docDate_ = new QLineEdit(doc);
    docDate_->setPlaceholderText(QString::fromUtf8("ДД.ММ.ГГГГ"));
    docForm->addRow(QString::fromUtf8("Дата накладной"), docDate_);
    connect(docDate_, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
    // Without a delivery the lists that need its data are not made, so driver_ and trailer_ may
    // stay null and are tested before use elsewhere.
    logistics::TFuelDeliveryData* delivery = logic_.Delivery();
    if (delivery)
        AddLookup(doc, Q(logic_.PartyLabel()), delivery->FuelProviders(), &logistics::TDeliveryRecord::ProviderCode);
    AddIntEdit(doc, "Номер секции АЦ", &logistics::TDeliveryRecord::SectionNumber);
    waybill_ = new QLineEdit(doc);
    // The same limit of 20 characters is applied again when TakeEdits copies the text to the
    // record.
    waybill_->setMaxLength(20);
    docForm->addRow(QString::fromUtf8("Номер путевого листа"), waybill_);
    connect(waybill_, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
    truck_ = new QComboBox(doc);
    truck_->setObjectName("DBLookupComboBox3");
    FillTrucks("");
    docForm->addRow(QString::fromUtf8("Бензовоз"), truck_);
    MakeSearchable(truck_);
    // The truck is not among the lookups_, because it is set through the delivery's own method.
    // The record is shown again afterwards, so whatever that call changed in it appears at once.
    // Code 0 is the blank first entry and is passed on as no truck.
    connect(truck_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (showing_ || !logic_.Delivery())
            return;
        const int code = truck_->currentData().toInt();
        logic_.Delivery()->SetTankTruck(code ? std::optional<std::int32_t>(code) : std::nullopt);
        ShowRecord();
    });
    // The driver's list is an ordinary lookup as well as a searchable one: AddLookup binds it to
    // the record, and MakeSearchable adds the narrowing by typed text.
    if (delivery) {
        driver_ = AddLookup(doc, QString::fromUtf8("Водитель бензовоза"), delivery->Drivers(),
                            &logistics::TDeliveryRecord::DriverCode);
        driver_->setObjectName("DBLookupComboBox2");
        MakeSearchable(driver_);
        trailer_ = new QComboBox(doc);
        // The blank entry carries the code 0 here, while AddLookup gives its blank entry no code
        // at all. The handler below and ShowRecord both rely on 0 meaning no trailer.
        trailer_->addItem(QString(), 0);
        for (const logistics::TTankTruck& t : delivery->Trailers())
            trailer_->addItem(Q(t.CarNumber), t.Code);
        docForm->addRow(QString::fromUtf8("Гос. номер прицепа"), trailer_);
        connect(trailer_, &QComboBox::currentIndexChanged, this, [this](int) {
            if (showing_ || !logic_.Delivery())
                return;
            const int code = trailer_->currentData().toInt();
            logic_.Delivery()->SetTrailer(code ? std::optional<std::int32_t>(code) : std::nullopt);
            ShowRecord();
        });
    }
    // The class and suffix fields exist only when the logic names some classes, which is why
    // fuelClass_ and suffix_ are checked for null wherever they are used.
    const std::vector<std::int32_t> classes = logic_.FuelClasses();
    if (!classes.empty()) {
        fuelClass_ = new QComboBox(doc);
        fuelClass_->addItem(QString(), 0);
        for (std::int32_t c : classes)
            fuelClass_->addItem(QString::number(c), c);
        docForm->addRow(QString::fromUtf8("Класс"), fuelClass_);
        suffix_ = new QLineEdit(doc);
        suffix_->setMaxLength(10);
        docForm->addRow(QString::fromUtf8("Суффикс"), suffix_);
        connect(suffix_, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
    }
    layout->addWidget(doc);

    auto* tank = new QGroupBox(QString::fromUtf8(" Резервуар "), this);
    auto* tankForm = new QFormLayout(tank);
    AddIntEdit(tank, "Начальный уровень, мм", &logistics::TDeliveryRecord::InitialLevel);
    AddIntEdit(tank, "Начальный уровень воды, мм", &logistics::TDeliveryRecord::InitialWaterLevel);
    AddIntEdit(tank, "Конечный уровень, мм", &logistics::TDeliveryRecord::FinalLevel);
    AddIntEdit(tank, "Конечный уровень воды, мм", &logistics::TDeliveryRecord::FinalWaterLevel);
    AddEdit(tank, "Начальная плотность", &logistics::TDeliveryRecord::InitialDensity);
    AddEdit(tank, "Конечная плотность", &logistics::TDeliveryRecord::Density);
    qtyByLm_ = new QLabel(tank);
    tankForm->addRow(QString::fromUtf8("Расчетный прием по резервуару:"), qtyByLm_);
    if (logic_.ShowMeasureButtons()) {
        auto* row = new QHBoxLayout;
        auto* initial = new QPushButton(QString::fromUtf8("Изм. &нач."), tank);
        auto* final = new QPushButton(QString::fromUtf8("Изм. к&он."), tank);
        row->addWidget(initial);
        row->addWidget(final);
        tankForm->addRow(row);
        // The fields are filled again only when the measurement reports success; otherwise the
        // operator's figures stay on the screen as they are.
        connect(initial, &QPushButton::clicked, this, [this] {
            if (logic_.MeasureInitialLevels())
                ShowRecord();
        });
        connect(final, &QPushButton::clicked, this, [this] {
            if (logic_.MeasureFinalLevels())
                ShowRecord();
        });
    }
    layout->addWidget(tank);

    // A delivery measured by the truck gets the truck's figures and a button that adopts the
    // measured quantity. The other kind gets the actual volume and its difference, and further
    // down a button for checking and calculating.
    if (logic_.TruckRoute()) {
        auto* truck = new QGroupBox(QString::fromUtf8(" Фактический замер по бензовозу "), this);
        AddEdit(truck, "Отклонение от планки, мм", &logistics::TDeliveryRecord::PlankDeviation);
        AddEdit(truck, "Температура", &logistics::TDeliveryRecord::TemperatureInTankTruck);
        AddEdit(truck, "Плотность", &logistics::TDeliveryRecord::DensityInTankTruck);
        AddEdit(truck, "Объем", &logistics::TDeliveryRecord::AmountInTankTruck);
        auto* use = new QPushButton(QString::fromUtf8("Установить как факт в бензовозе"), truck);
        // The cast holds because the AddEdit calls above have given the group its QFormLayout.
        static_cast<QFormLayout*>(truck->layout())->addRow(use);
        connect(use, &QPushButton::clicked, this, [this] {
            TakeEdits();
            if (logic_.UseTankQtyAsTruckAmount())
                ShowRecord();
        });
        layout->addWidget(truck);
    } else {
        auto* fact = new QGroupBox(this);
        AddEdit(fact, "Фактический объем", &logistics::TDeliveryRecord::Amount);
        AddEdit(fact, "Расхождение объемов", &logistics::TDeliveryRecord::Miss);
        // This must directly follow the AddEdit for Miss, as back() is the entry just added. Being
        // read-only, it is skipped by TakeEdits, so the difference is shown but not written back
        // from its rounded text.
        edits_.back()->edit->setReadOnly(true);
        layout->addWidget(fact);
    }

    if (delivery) {
        auto* base = new QWidget(this);
        // AddLookup, unlike AddEdit, does not make a missing layout, so the widget must have one
        // before the call.
        new QFormLayout(base);
        AddLookup(base, QString::fromUtf8("Топливо доставлено с нефтебазы"), delivery->FuelBases(),
                  &logistics::TDeliveryRecord::FuelBaseID);
        layout->addWidget(base);
    }
    auto* bottom = new QHBoxLayout;
    sold_ = new QLabel(this);
    sold_->setVisible(logic_.ShowSold());
    bottom->addWidget(sold_);
    valve_ = new QLabel(this);
    valve_->setVisible(logic_.ShowValve());
    bottom->addWidget(valve_);
    bottom->addStretch();
    if (!logic_.TruckRoute()) {
        auto* calc = new QPushButton(QString::fromUtf8("&Проверка и расчет данных"), this);
        bottom->addWidget(calc);
        connect(calc, &QPushButton::clicked, this, [this] {
            TakeEdits();
            logic_.CheckAndCalc(false);
            ShowRecord();
        });
    }
    act_ = new QPushButton(QString::fromUtf8("&Акт"), this);
    act_->setObjectName("btnSupplyActReport");
    act_->setToolTip(QString::fromUtf8("Печать акта приемки/сдачи нефтепродукта"));
    act_->setVisible(logic_.ShowSupplyActButton());
    bottom->addWidget(act_);
    // The last edits go into the record before the act is printed from it. An exception is shown
    // here and not let out of the slot, since Qt does not support exceptions passing through its
    // signal handling. The record is shown again in either case.
    connect(act_, &QPushButton::clicked, this, [this] {
        TakeEdits();
        try {
            logic_.PrintSupplyAct();
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
        ShowRecord();
    });
    ok_ = new QPushButton(QString::fromUtf8("О&К"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("О&тмена"), this);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    // The class is read from its list and handed to Ok as an argument, with 0 for none, because
    // TakeEdits does not carry it. When Ok throws, the logic is asked whether the delivery was
    // finished all the same: if it was, the window closes, and if not, it stays open with the
    // current record.
    connect(ok_, &QPushButton::clicked, this, [this] {
        TakeEdits();
        const int chosen = fuelClass_ ? fuelClass_->currentData().toInt() : 0;
        bool finished = false;
        try {
            finished = logic_.Ok(chosen);
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
            finished = logic_.Finished();
        }
        if (finished)
            close();
        else
            ShowRecord();
    });
    // Cancel is just a close, so it goes through closeEvent and the logic can refuse it like any
    // other close.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);

    ticker_ = new QTimer(this);
    ticker_->setInterval(500);
    connect(ticker_, &QTimer::timeout, this, [this] { Tick(); });
    // The ticker runs twice a second, and only for a delivery that asks for it. Since it is not
    // started otherwise, Tick is then not called at all.
    if (logistics::TFuelDeliveryData* d = logic_.Delivery(); d && d->TickerEnabled())
        ticker_->start();
    // Both are called once here so the window is complete before the first tick, or without any
    // tick.
    ShowValve();
    ShowRecord();
}

// Defined in this file because TLookup and TEdit are completed here; a unique_ptr needs the
// complete type to delete what it holds.
TProductIncomingForm2::~TProductIncomingForm2() = default;

// Rebuilds the list with the trucks the delivery returns for this prefix, after a blank entry with
// code 0. Signals are blocked because clearing and refilling moves the current index, and the slot
// would take that for the operator's choice and change the truck in the record.
void TProductIncomingForm2::FillTrucks(const std::string& prefix)
{
    const QSignalBlocker block(truck_);
    truck_->clear();
    truck_->addItem(QString(), 0);
    if (logistics::TFuelDeliveryData* d = logic_.Delivery())
        for (const logistics::TTankTruck& t : d->TrucksStartingWith(prefix))
            truck_->addItem(Q(t.CarNumber), t.Code);
}

// Works like FillTrucks, but its blank entry has no code, because TakeEdits reads the driver
// through lookups_, where an invalid value means none. Callers reach it only for driver_, which
// must exist.
void TProductIncomingForm2::FillDrivers(const std::string& prefix)
{
    const QSignalBlocker block(driver_);
    driver_->clear();
    driver_->addItem(QString());
    if (logistics::TFuelDeliveryData* d = logic_.Delivery())
        for (const logistics::TLookupRow& row : d->DriversStartingWith(prefix))
            driver_->addItem(Q(row.name), row.code);
}

void TProductIncomingForm2::MakeSearchable(QComboBox* box)
{
    // The operator types the start of a car number or a name and the list
    // keeps only what begins so; a pick, or leaving the list, brings the
    // whole list back with the pick chosen.
    box->setEditable(true);
    // Enter on a typed text must not add that text to the list as an entry, and Qt's own completer
    // is switched off so that it does not compete with the narrowing done in SearchList.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->lineEdit()->installEventFilter(this);
    // The code is taken before the list is rebuilt, because the index belongs to the narrowed
    // list: the second entry there may be the twentieth of the whole one. The entry is then found
    // again by its code. A pick without a code, or one no longer found, falls back to the blank
    // entry.
    connect(box, &QComboBox::activated, this, [this, box](int index) {
        const QVariant code = box->itemData(index);
        RestoreList(box);
        const int i = code.isValid() ? box->findData(code) : 0;
        box->setCurrentIndex(i < 0 ? 0 : i);
    });
    // Leaving the field brings back the whole list and then the record's own choice, so a typed
    // beginning without a pick disappears and changes nothing in the record.
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] {
        RestoreList(box);
        ShowRecord();
    });
}

void TProductIncomingForm2::RestoreList(QComboBox* box)
{
    if (box == truck_)
        FillTrucks("");
    else
        FillDrivers("");
}

// The search waits for the key's release, when the line already holds the new text. Escape and
// keys without text, such as the arrows, start no search, so the operator can move through a
// narrowed list. The event is passed on in every case.
bool TProductIncomingForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        QComboBox* box = truck_ && watched == truck_->lineEdit()     ? truck_
                         : driver_ && watched == driver_->lineEdit() ? driver_
                                                                     : nullptr;
        if (box && key->key() != Qt::Key_Escape && !key->text().isEmpty())
            SearchList(box);
    }
    return QWidget::eventFilter(watched, event);
}

void TProductIncomingForm2::SearchList(QComboBox* box)
{
    QLineEdit* edit = box->lineEdit();
    // What was typed: the text without its selected (completed) part.
    QString typed = edit->text();
    // If the text is A123 and 23 is selected, the selection starts at 2 and A1 remains as the
    // typed beginning.
    if (edit->hasSelectedText())
        typed.remove(edit->selectionStart(), edit->selectedText().size());
    if (box == truck_)
        FillTrucks(typed.toStdString());
    else
        FillDrivers(typed.toStdString());
    // The refill leaves an entry current, so it is deselected, with signals blocked to keep the
    // record's choice while the operator is still typing. Changing the index also overwrites the
    // text in the line, so the typed part and the cursor have to be put back after it, in this
    // order.
    const QSignalBlocker block(box);
    box->setCurrentIndex(-1);
    edit->setText(typed);
    edit->setCursorPosition(static_cast<int>(typed.size()));
}

// The first field of a group creates its form layout and later ones add rows to it. Each field is
// entered in edits_, and with that TakeEdits and ShowRecord serve it without further code.
void TProductIncomingForm2::AddEdit(QWidget* group, const char* caption,
                                    std::optional<double> logistics::TDeliveryRecord::*value)
{
    auto* form = qobject_cast<QFormLayout*>(group->layout());
    if (!form)
        form = new QFormLayout(group);
    auto e = std::make_unique<TEdit>();
    e->edit = new QLineEdit(group);
    e->number = value;
    form->addRow(QString::fromUtf8(caption), e->edit);
    connect(e->edit, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
    edits_.push_back(std::move(e));
}

// The same as AddEdit for a whole number: setting whole instead of number makes TakeEdits round
// the value before storing it.
void TProductIncomingForm2::AddIntEdit(QWidget* group, const char* caption,
                                       std::optional<std::int32_t> logistics::TDeliveryRecord::*value)
{
    auto* form = qobject_cast<QFormLayout*>(group->layout());
    if (!form)
        form = new QFormLayout(group);
    auto e = std::make_unique<TEdit>();
    e->edit = new QLineEdit(group);
    e->whole = value;
    form->addRow(QString::fromUtf8(caption), e->edit);
    connect(e->edit, &QLineEdit::editingFinished, this, [this] { TakeEdits(); });
    edits_.push_back(std::move(e));
}

// The group must already have a form layout. The blank first entry has no code, which is how no
// choice is told from a real code, even from 0. The entries are added before the signal is
// connected, so filling the list does not call TakeEdits.
QComboBox* TProductIncomingForm2::AddLookup(QWidget* group, const QString& caption,
                                            const std::vector<logistics::TLookupRow>& rows,
                                            std::optional<std::int32_t> logistics::TDeliveryRecord::*field)
{
    auto* form = qobject_cast<QFormLayout*>(group->layout());
    auto l = std::make_unique<TLookup>();
    l->box = new QComboBox(group);
    l->field = field;
    l->box->addItem(QString());
    for (const logistics::TLookupRow& row : rows)
        l->box->addItem(Q(row.name), row.code);
    form->addRow(caption, l->box);
    connect(l->box, &QComboBox::currentIndexChanged, this, [this](int) { TakeEdits(); });
    // The pointer is taken before the move, since l is empty afterwards.
    QComboBox* box = l->box;
    lookups_.push_back(std::move(l));
    return box;
}

namespace {

constexpr const char* kDateFormat = "dd.MM.yyyy";

// Gives the day without its time; TakeEdits relies on this to see whether the operator has changed
// the day.
QString DateText(const std::optional<rtl::TDateTime>& date)
{
    if (!date)
        return QString();
    const rtl::DateParts p = rtl::DecodeDate(*date);
    return QDate(p.year, p.month, p.day).toString(QString::fromLatin1(kDateFormat));
}

}  // namespace

// Does nothing while ShowRecord is filling the controls: a signal raised halfway would otherwise
// write the old contents of the controls not yet filled over the record.
void TProductIncomingForm2::TakeEdits()
{
    logistics::TFuelDeliveryData* d = logic_.Delivery();
    if (showing_ || !d)
        return;
    logistics::TDeliveryRecord& r = d->Record();
    r.DocInfo = docInfo_->text().trimmed().left(20).toStdString();
    r.Waybill = waybill_->text().trimmed().left(20).toStdString();
    if (suffix_)
        r.ProductNameSuffix = suffix_->text().left(10).toStdString();
    // An emptied field clears the price, but a text that is no number leaves the record's price
    // alone. That is why the text is checked here besides the result of NumberOf.
    if (const std::optional<double> price = NumberOf(price_->text()); price || price_->text().trimmed().isEmpty())
        r.DocPrice = price ? std::optional<rtl::Currency>(rtl::Currency::FromDouble(*price)) : std::nullopt;
    // The waybill's date keeps its time while the day shown is the same.
    const QString dateText = docDate_->text().trimmed();
    // For a record dated 18.12.2026 9:30 the field shows 18.12.2026. If that text is unchanged
    // neither branch is taken and 9:30 survives; typing another day stores that day without a
    // time.
    if (dateText.isEmpty()) {
        r.DocDate.reset();
    } else if (dateText != DateText(r.DocDate)) {
        // A text that is no real day, such as 31.02.2026, is passed over and the record keeps its
        // former date.
        const QDate date = QDate::fromString(dateText, QString::fromLatin1(kDateFormat));
        if (date.isValid())
            r.DocDate = rtl::EncodeDate(date.year(), date.month(), date.day());
    }
    for (const auto& l : lookups_) {
        const QVariant code = l->box->currentData();
        r.*(l->field) = code.isValid() ? std::optional<std::int32_t>(code.toInt()) : std::nullopt;
    }
    for (const auto& e : edits_) {
        if (e->edit->isReadOnly())
            continue;
        const std::optional<double> v = NumberOf(e->edit->text());
        // Whole fields take decimals too and round a half to the even neighbour: 2.5 becomes 2 and
        // 3.5 becomes 4. The two densities go through the delivery's setters and not straight into
        // the record, so a new field with such a setter needs its own branch here; the rest are
        // assigned directly.
        if (e->whole)
            r.*(e->whole) = v ? std::optional<std::int32_t>(rtl::RoundToInt32(*v, rtl::Rounding::HalfEven))
                              : std::nullopt;
        else if (e->number == &logistics::TDeliveryRecord::DocDensity)
            d->SetDocDensity(v);
        else if (e->number == &logistics::TDeliveryRecord::DensityInTankTruck)
            d->SetDensityInTankTruck(v);
        else
            r.*(e->number) = v;
    }
}

// Fills all the controls from the record, so text not yet taken by TakeEdits is overwritten. That
// is why the handlers that act on typed values call TakeEdits first.
void TProductIncomingForm2::ShowRecord()
{
    logistics::TFuelDeliveryData* d = logic_.Delivery();
    if (!d)
        return;
    showing_ = true;
    // Called before any field is read, so that what it works out is already in the values shown
    // below.
    d->CalcFields();
    const logistics::TDeliveryRecord& r = d->Record();
    docInfo_->setText(Q(r.DocInfo));
    waybill_->setText(Q(r.Waybill));
    if (suffix_)
        suffix_->setText(Q(r.ProductNameSuffix));
    price_->setText(r.DocPrice ? NumberText(r.DocPrice->ToDouble()) : QString());
    docDate_->setText(DateText(r.DocDate));
    for (const auto& l : lookups_) {
        // Entry 0 is the blank one. It stands for a field without a value and also for a code that
        // is not in the list, for which findData gives -1.
        const int i = r.*(l->field) ? l->box->findData(*(r.*(l->field))) : 0;
        l->box->setCurrentIndex(i < 0 ? 0 : i);
    }
    if (trailer_) {
        const int t = trailer_->findData(r.TrailerCode.value_or(0));
        trailer_->setCurrentIndex(t < 0 ? 0 : t);
    }
    for (const auto& e : edits_) {
        if (e->whole)
            e->edit->setText(r.*(e->whole) ? QString::number(*(r.*(e->whole))) : QString());
        else
            e->edit->setText(NumberText(r.*(e->number)));
    }
    qtyByLm_->setText(NumberText(r.QtyByLm));
    // No truck is looked up as code 0, the blank entry's code. After a search the list may be
    // narrowed, so a missing truck falls back to the blank entry as well.
    const int truck = truck_->findData(r.TankTruckCode.value_or(0));
    truck_->setCurrentIndex(truck < 0 ? 0 : truck);
    if (fuelClass_) {
        const int c = fuelClass_->findData(r.FuelClass.value_or(0));
        fuelClass_->setCurrentIndex(c < 0 ? 0 : c);
    }
    // Cleared at the very end, when all the controls agree with the record again.
    showing_ = false;
}

// Refreshes the delivery's state and the two labels but does not call ShowRecord, so a tick does
// not wipe out what the operator is typing.
void TProductIncomingForm2::Tick()
{
    if (logistics::TFuelDeliveryData* d = logic_.Delivery())
        d->Tick();
    if (logic_.ShowSold())
        sold_->setText(Q(logic_.SoldText()));
    ShowValve();
}

void TProductIncomingForm2::ShowValve()
{
    if (!logic_.ShowValve())
        return;
    // Without a state the label keeps its last text and colour.
    if (const auto state = logic_.ValveState()) {
        valve_->setText(Q(state->text));
        QPalette p = valve_->palette();
        p.setColor(QPalette::WindowText, ColorOf(state->color));
        valve_->setPalette(p);
    }
}

// The close runs in a fixed order: take the last edits, ask the logic, stop the ticker, end the
// delivery, tell the host. A refusal leaves the window open and the ticker running.
void TProductIncomingForm2::closeEvent(QCloseEvent* event)
{
    // Once a close has gone through, a further close event is accepted at once, so Closed and
    // onClosed run a single time.
    if (closed_) {
        event->accept();
        return;
    }
    TakeEdits();
    if (!logic_.CloseQuery()) {
        event->ignore();
        return;
    }
    // Stopped before the logic is told, so that no tick works on a delivery that has ended.
    ticker_->stop();
    closed_ = true;
    // An error at this point is shown but no longer keeps the window open; the host is still told,
    // or the tank would stay taken in open_.
    try {
        logic_.Closed();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
    event->accept();
    if (onClosed)
        onClosed();
}

// ---- The tank choice ----

std::vector<std::string> TankChoiceLines(station::TData& data)
{
    // One line a tank, in the order of Items(). TTankNoDialog depends on that order, so a tank
    // left out or moved here would pair the lines with the wrong numbers.
    std::vector<std::string> out;
    for (pumps::TTank* tank : data.Forecourt().tanks.Items()) {
        const pumps::TProductState* p = tank->ProductState();
        std::string line = rtl::Format("Резервуар %d - %s", {tank->TankNo, p ? p->ProductName : std::string()});
        // A negative free volume drops the whole bracket. A volume of 0 is shown, and a half is
        // rounded to the even litre, so 1234.5 is printed as 1234.
        const double free = tank->FreeVolume();
        if (free >= 0)
            line += rtl::Format(" [Свободно: %d", {rtl::RoundToInt64(free, rtl::Rounding::HalfEven)}) +
                    (p ? p->UnitName : std::string()) + "]";
        out.push_back(line);
    }
    return out;
}

TTankNoDialog::TTankNoDialog(station::TData& data, bool isInput, QWidget* parent)
    : QDialog(parent), selector_(new QComboBox(this))
{
    setWindowTitle(QString::fromUtf8(isInput ? "Прием нефтепродукта" : "Возврат нефтепродукта"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Выбор резервуара"), this));
    layout->addWidget(selector_);
    for (const std::string& line : TankChoiceLines(data))
        selector_->addItem(Q(line));
    // Built from the same Items() as the lines above, so the index of a line is also the index of
    // its tank number.
    for (pumps::TTank* tank : data.Forecourt().tanks.Items())
        tanks_.push_back(tank->TankNo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Returns 0 when nothing is selected, as in a station without tanks; ShowProductIncoming takes 0
// as no choice and opens nothing.
std::int32_t TTankNoDialog::Chosen() const
{
    const int i = selector_->currentIndex();
    return i >= 0 && i < static_cast<int>(tanks_.size()) ? tanks_[static_cast<std::size_t>(i)] : 0;
}

// ---- The host ----

TFuelLogisticsWindows::TFuelLogisticsWindows(logistics::TDeliveryServices services, QWidget* parent)
    : deliveries_(std::move(services)), parent_(parent)
{
}

// Deletes the windows still open. For the two single windows the pointer may be null by now, and
// deleting null does nothing.
TFuelLogisticsWindows::~TFuelLogisticsWindows()
{
    delete tanks_.data();
    delete lmStat_.data();
    for (auto& [tank, form] : open_) {
        // windows_ holds a pointer to the logic inside the form, so it is removed before the form
        // is deleted. The callback is cleared because it erases from open_, the map this loop is
        // walking through.
        windows_.Remove(tank);
        form->onClosed = nullptr;
        delete form;
    }
}

namespace {

// Stores whether a window is open under the workstation's key. If the key cannot be opened the
// flag is simply not written, and showing or closing the window goes on.
void MarkWindowOpen(const char* value, bool open)
{
    os::TRegistry registry;
    if (registry.OpenKey(WorkstationKey(), true))
        core::TRegistryValue(value, registry).SetAsBool(open);
}

}  // namespace

TTanksForm* TFuelLogisticsWindows::TanksForm() const { return tanks_.data(); }

TLmStatForm* TFuelLogisticsWindows::LmStatForm() const { return lmStat_.data(); }

// Keeps one chart window: while it exists a further call just brings it to the front. It deletes
// itself on closing, and the test of tanks_ then leads to a new one.
TTanksForm* TFuelLogisticsWindows::ShowTanksForm()
{
    if (!tanks_) {
        station::TData& data = *deliveries_.Services().data;
        std::optional<int> stored;
        {
            os::TRegistry registry;
            // The value is read only if it is there, so a missing key or value is passed on as no
            // stored number and not as 0. The block ends the registry's use before the window is
            // built.
            if (registry.OpenKeyReadOnly(WorkstationKey()) && registry.ValueExists("TanksOnPage"))
                stored = registry.ReadInteger("TanksOnPage");
        }
        tanks_ = new TTanksForm(data.Forecourt(), stored, data.Forecourt().site.workplaceType, parent_);
        tanks_->setAttribute(Qt::WA_DeleteOnClose);
        RestoreWindowPlacement(*tanks_, "TanksForm.2");
        // The host's callback is looked up each time the window is shown, so it may be set or
        // changed after the window was made, or be left empty.
        tanks_->onShown = [this] {
            if (acknowledgeTankAlarm)
                acknowledgeTankAlarm();
        };
        tanks_->onTanksOnPage = [](int value) {
            os::TRegistry registry;
            if (registry.OpenKey(WorkstationKey(), true))
                registry.WriteInteger("TanksOnPage", value);
        };
        // The callback captures nothing, so it does not depend on the host when the window closes.
        tanks_->onClosed = [] { MarkWindowOpen("TanksFormVisible", false); };
    }
    MarkWindowOpen("TanksFormVisible", true);
    tanks_->show();
    tanks_->raise();
    return tanks_;
}

// The same pattern as ShowTanksForm, with its own placement name and its own flag; this window
// stores no further setting.
TLmStatForm* TFuelLogisticsWindows::ShowLmStatForm()
{
    if (!lmStat_) {
        lmStat_ = new TLmStatForm(deliveries_.Services().data->Forecourt(), parent_);
        lmStat_->setAttribute(Qt::WA_DeleteOnClose);
        RestoreWindowPlacement(*lmStat_, "LmStatForm.2");
        lmStat_->onClosed = [] { MarkWindowOpen("LmStatVisible", false); };
    }
    MarkWindowOpen("LmStatVisible", true);
    lmStat_->show();
    lmStat_->raise();
    return lmStat_;
}

TProductIncomingForm2* TFuelLogisticsWindows::Window(std::int32_t tankNo) const
{
    const auto it = open_.find(tankNo);
    return it == open_.end() ? nullptr : it->second;
}

// Returns true when no delivery stands in the way, and then message is empty. Otherwise the reason
// is in message, and with show set the operator sees it too. One of the open windows is restored
// first, so that the cause is in view; the error appears even when open_ is empty.
bool TFuelLogisticsWindows::CheckNoFuelDeliveries(const std::string& caption, std::string& message, bool show)
{
    message.clear();
    if (windows_.CheckNoFuelDeliveries(deliveries_, message))
        return true;
    if (show) {
        if (!open_.empty()) {
            TProductIncomingForm2* first = open_.begin()->second;
            first->showNormal();
            first->raise();
        }
        core::ShowError(message, caption);
    }
    return false;
}

bool TFuelLogisticsWindows::HasWaybillFiles()
{
    return logistics::HasWaybillFiles(deliveries_.Services().waybillFolder);
}

// With a single tank there is nothing to ask. Otherwise the operator picks one, and a cancelled
// dialog ends the call before any delivery is started.
void TFuelLogisticsWindows::ShowProductIncoming(bool isInput)
{
    station::TData& data = *deliveries_.Services().data;
    std::int32_t tankNo = 0;
    const auto tanks = data.Forecourt().tanks.Items();
    if (tanks.size() == 1) {
        tankNo = tanks.front()->TankNo;
    } else {
        TTankNoDialog dialog(data, isInput, parent_);
        if (dialog.exec() != QDialog::Accepted)
            return;
        tankNo = dialog.Chosen();
    }
    if (tankNo == 0)
        return;
    // The tank's window comes forward whichever direction was asked for, so a return cannot be
    // started on a tank whose delivery window is still open.
    if (TProductIncomingForm2* open = Window(tankNo)) {
        open->showNormal();
        open->raise();
        return;
    }
    OpenProductIncoming(tankNo, isInput, false);
}

// Returns the tank's window, an existing one if there is one. A null result means the delivery was
// not started; an error while building the window is passed on to the caller after the delivery
// has been cancelled.
TProductIncomingForm2* TFuelLogisticsWindows::OpenProductIncoming(std::int32_t tankNo, bool isInput, bool automatic)
{
    if (Window(tankNo))
        return Window(tankNo);
    logistics::TFuelDeliveryData* delivery = nullptr;
    // Handed to StartFuelDelivery so that it can put a list of choices to the operator without
    // knowing any window code.
    const auto chooser = [](const std::string& caption, const std::vector<std::string>& items, const std::string&) {
        QStringList lines;
        for (const std::string& item : items)
            lines << Q(item);
        return ShowListPrompter(caption, lines, -1, 9);
    };
    if (!deliveries_.StartFuelDelivery(tankNo, isInput, automatic, "", delivery, chooser))
        return nullptr;
    TProductIncomingForm2* form = nullptr;
    try {
        logistics::TIncomingPorts ports;
        ports.showWait = WaitMessageTeller();
        // Lets the window go on handling events while the logic is waiting. It also means that
        // slots of this and other windows can run in the middle of a call into the logic.
        ports.processMessages = [] { QCoreApplication::processEvents(); };
        ports.sleepMs = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
        ports.acts = &logistics::StationDeliveryActs();
        form = new TProductIncomingForm2(
            std::make_unique<logistics::TFuelIncomingLogic>(deliveries_, *delivery, ports), parent_);
    } catch (...) {
        // A delivery without its window would stay running unseen.
        deliveries_.CancelFuelDelivery(tankNo);
        throw;
    }
    // The window deletes itself after closing. Its callback has by then taken it out of windows_
    // and open_, so neither keeps a pointer to a deleted form, and the tank is free for the next
    // delivery.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->onClosed = [this, tankNo] {
        windows_.Remove(tankNo);
        open_.erase(tankNo);
    };
    pumps::TForecourt& fc = deliveries_.Services().data->Forecourt();
    pumps::IPriceDisplays* displays = fc.services.priceDisplays;
    // The expected time is asked before the form is registered and shown. Both the answer and
    // whether there was one go to ExpectedMinutesOf, so a cancelled question does not stop the
    // delivery.
    if (logistics::AsksExpectedMinutes(automatic, displays && displays->Active())) {
        std::string typed;
        const bool answered =
            core::DialogService().InputQuery(form->windowTitle().toStdString(), "Введите примерное время в минутах",
                                             typed, false);
        form->Logic().expectedMinutes = logistics::ExpectedMinutesOf(answered, typed);
    }
    // windows_ gets the logic and open_ the form, under the same tank number. They have to be
    // filled and emptied together, because CheckNoFuelDeliveries asks windows_ and then looks in
    // open_ for a window to bring forward.
    windows_.Add(&form->Logic());
    open_[tankNo] = form;
    if (automatic)
        form->showMinimized();
    else
        form->show();
    // The displays show the product's delivery and its minutes left.
    fc.RefreshPriceDisplays();
    return form;
}

}  // namespace station::ui
