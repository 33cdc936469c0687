/*
 * Runs the dialog for receiving fuel by rail and the printing of its act. The controls are plain
 * buffers: ReadHeader, ReadCars and ReadDistribution copy them into the TRailSupply, which does
 * the checks and calculations, and its results are written back to the cells. Save runs these
 * steps in a fixed order, header, tank cars, tanks, then the store itself, and a thrown error
 * stops it with the window still open. The refreshing_ flag tells the tables' change handlers that
 * a cell is being written by the form and not by the operator. OpenRailSupply ties the supply, the
 * window and the act preview together for one modal run.
 */
#include "station/depot/ui/rail_supply_form.h"
#include "platform/ui/level_header.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <vector>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/events/event_log_services.h"
#include "data/report/report_output_service.h"
#include "devices/pumps/forecourt.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"
#include "station/depot/supply_act.h"
#include "station/depot/tank_car_calibration.h"
#include "station/depot/ui/date_fields.h"

namespace station::ui {

namespace {

constexpr const char* kError = "Ошибка";
// Day 0 of TDateTime, whose whole part counts days from here and whose fraction is the time of
// day. 1 January 1900 is therefore 2.
const QDate kDayZero(1899, 12, 30);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Yields a whole number of days, so the value carries no time of day; DateTimeOf is the variant
// for fields where the hour matters.
rtl::Variant DateOf(const QDateEdit* e)
{
    return rtl::Variant(rtl::TDateTime(static_cast<double>(kDayZero.daysTo(e->date()))));
}
// Adds the time as a fraction of the 86400000 milliseconds in a day: 2 January 1900, 18:00 gives 3
// + 64800000 / 86400000 = 3.75.
rtl::Variant DateTimeOf(const QDateTimeEdit* e)
{
    const QDateTime t = e->dateTime();
    return rtl::Variant(rtl::TDateTime(kDayZero.daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0));
}
// The reverse of DateTimeOf: 3.75 splits into day 3 and 0.75, which is 64800000 ms or 18:00.
// Rounding is needed because most times have no exact binary fraction and truncation could lose a
// millisecond. The remainder keeps the count below a full day, which QTime would treat as invalid.
QDateTime ToQ(const rtl::Variant& v)
{
    const double d = rtl::VarToDateTime(v).Value();
    const double day = std::floor(d);
    return QDateTime(kDayZero.addDays(static_cast<qint64>(day)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround((d - day) * 86400000.0)) % 86400000));
}

// Row 0 is a blank entry with code 0, which the form uses for "nothing chosen". A current code
// that is missing from the rows, or is 0, selects that blank entry, so the box never stays on an
// entry from the previous fill.
void Fill(QComboBox* box, const std::vector<depot::TRailSupplyLookup>& rows, std::int32_t current)
{
    box->clear();
    box->addItem(QString(), 0);
    for (const auto& r : rows) box->addItem(Q(r.name), r.code);
    const int i = box->findData(current);
    box->setCurrentIndex(i < 0 ? 0 : i);
}
// Also 0 when the box has no current entry, since an invalid QVariant converts to 0.
std::int32_t CodeOf(const QComboBox* box) { return box->currentData().toInt(); }

// Tells "nothing entered" from "entered wrongly": a missing item, blanks or kNotGivenText give
// nullopt, other text that is not a number throws. The kNotGivenText case matters because Save
// writes that text into cells itself, and a second Save reads them again. A decimal comma is
// accepted, so "12,5" gives 12.5; the message quotes the text as typed.
std::optional<double> Number(const QTableWidget* t, int row, int col)
{
    const QTableWidgetItem* item = t->item(row, col);
    if (!item) return std::nullopt;
    QString text = item->text().trimmed();
    if (text.isEmpty() || text == QString::fromUtf8(depot::kNotGivenText)) return std::nullopt;
    text.replace(',', '.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) throw depot::TSupplyCheckError("Неверное число \"" + item->text().toStdString() + "\"");
    return v;
}
// "12,0" passes as 12, while "12,5" throws. An empty cell stays nullopt and is not turned into 0.
std::optional<std::int32_t> Whole(const QTableWidget* t, int row, int col)
{
    const std::optional<double> v = Number(t, row, col);
    if (!v) return std::nullopt;
    // The 2e9 limit keeps the cast below within std::int32_t, whose maximum is 2147483647.
    // t->item() is not null here, because Number found a value in it.
    if (*v != std::floor(*v) || std::fabs(*v) > 2e9)
        throw depot::TSupplyCheckError("Ожидается целое число: \"" + t->item(row, col)->text().toStdString() + "\"");
    return static_cast<std::int32_t>(*v);
}
// Creates the item on first use, since rows added by insertRow start without items. Writing text
// or flags raises itemChanged, so callers set refreshing_ beforehand.
void Set(QTableWidget* t, int row, int col, const QString& text, bool readOnly = false)
{
    QTableWidgetItem* item = t->item(row, col);
    if (!item) t->setItem(row, col, item = new QTableWidgetItem);
    item->setText(text);
    if (readOnly) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

}  // namespace

TFuelSupplyForm::TFuelSupplyForm(depot::TRailSupply& supply, std::function<void(std::int32_t)> printAct,
                                 QWidget* parent)
    : QDialog(parent), supply_(supply), printAct_(std::move(printAct))
{
    setWindowTitle(QString::fromUtf8("Прием топлива по ЖД"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QGroupBox(QString::fromUtf8("Прием нефтепродукта"), this);
    auto* form = new QFormLayout(header);
    const depot::TFuelSupply& h = supply_.Header();
    // The object name is the key by which Combo() finds the box later, so it has to stay unique
    // within the dialog.
    const auto combo = [&](const char* name, const char* label) {
        auto* box = new QComboBox(header);
        box->setObjectName(name);
        form->addRow(QString::fromUtf8(label), box);
        return box;
    };
    shipmentDate_ = new QDateEdit(header);
    shipmentDate_->setCalendarPopup(true);
    shipmentDate_->setDate(ToQ(h.SupplyDate).date());
    form->addRow(QString::fromUtf8("Дата отгрузки"), shipmentDate_);
    supplyDate_ = new QDateEdit(ToQ(h.SupplyDate).date(), header);
    supplyDate_->setCalendarPopup(true);
    form->addRow(QString::fromUtf8("Дата поставки"), supplyDate_);
    provider_ = combo("ProviderClientCode", "Поставщик");
    sender_ = combo("CargoSenderCode", "Грузоотправитель");
    owner_ = combo("ClientCode", "Владелец");
    operator_ = combo("OperatorID", "Товарный оператор");
    product_ = combo("ProductCode", "Нефтепродукт");
    lossRate_ = new QDoubleSpinBox(header);
    lossRate_->setDecimals(3);
    lossRate_->setRange(0, 1000);
    form->addRow(QString::fromUtf8("Норма естественной убыли, кг/т"), lossRate_);
    // Builds a station box with a "+" button beside it. The arrival flag picks which of the two
    // lists the button extends.
    const auto station = [&](const char* name, const char* label, bool arrival) {
        auto* box = new QComboBox(header);
        box->setObjectName(name);
        auto* add = new QPushButton("+", header);
        add->setObjectName(QString(name) + "Add");
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(add);
        form->addRow(QString::fromUtf8(label), row);
        // Captures arrival by value because the click comes long after the constructor and its
        // locals are gone.
        connect(add, &QPushButton::clicked, this, [this, arrival] {
            const depot::TAskName ask = [](const std::string& caption, const std::string& prompt,
                                           std::string& answer) {
                return core::DialogService().InputQuery(caption, prompt, answer, false);
            };
            try {
                // Has to come before the refill: FillStations selects from the header, so choices
                // that exist only in the boxes would be lost. The lists are refilled only if a
                // station was really added.
                ReadHeader();
                if (arrival ? supply_.AddArrivalStation(ask) : supply_.AddDispatchStation(ask)) FillStations();
            } catch (const std::exception& e) {
                Fail(e);
            }
        });
        return box;
    };
    loading_ = station("LoadingPointID", "Станция отправления", false);
    unloading_ = station("UnloadingPointID", "Станция прибытия", true);
    start_ = new QDateTimeEdit(ToQ(h.StartTime), header);
    end_ = new QDateTimeEdit(ToQ(h.StartTime), header);
    form->addRow(QString::fromUtf8("Начало приемки"), start_);
    form->addRow(QString::fromUtf8("Окончание приемки"), end_);
    layout->addWidget(header);

    // The commission and the representatives the act names.
    auto* commission = new QGroupBox(QString::fromUtf8("Комиссия"), this);
    auto* people = new QFormLayout(commission);
    const std::vector<depot::TRailSupplyLookup> staff = depot::StaffList();
    const rtl::Variant staffIds[3] = {h.OwnStaffID1, h.OwnStaffID2, h.OwnStaffID3};
    for (int i = 0; i < 3; ++i) {
        staff_[i] = new QComboBox(commission);
        staff_[i]->setObjectName(QString("OwnStaffID%1").arg(i + 1));
        // A member not yet named is Null or Empty in the header and becomes code 0, the blank
        // entry; ReadHeader turns 0 back into Null.
        Fill(staff_[i], staff, staffIds[i].IsNull() || staffIds[i].IsEmpty() ? 0 : rtl::VarToInt(staffIds[i]));
        people->addRow(QString::fromUtf8("Член комиссии %1").arg(i + 1), staff_[i]);
    }
    // One line for a representative: name, certificate number and date, and optionally a further
    // document. docDateField is used only together with docField, so the two are passed as a pair.
    // The field names become object names, and ReadHeader looks the editors up by the same
    // strings.
    const auto person = [&](const char* nameField, const char* label, const char* numberField,
                            const char* dateField, const char* docField = nullptr, const char* docDateField = nullptr) {
        auto* row = new QHBoxLayout;
        const auto text = [&](const char* field) {
            auto* e = new QLineEdit(commission);
            e->setObjectName(field);
            row->addWidget(e, 1);
        };
        const auto date = [&](const char* field) {
            QDateEdit* e = NullableDateEdit(commission, rtl::Variant::Null());
            e->setObjectName(field);
            row->addWidget(e);
        };
        text(nameField);
        row->addWidget(new QLabel(QString::fromUtf8("удостоверение №"), commission));
        text(numberField);
        row->addWidget(new QLabel(QString::fromUtf8("от"), commission));
        date(dateField);
        if (docField) {
            row->addWidget(new QLabel(QString::fromUtf8("документ №"), commission));
            text(docField);
            row->addWidget(new QLabel(QString::fromUtf8("от"), commission));
            date(docDateField);
        }
        people->addRow(QString::fromUtf8(label), row);
    };
    person("CustomerRepresentative", "Представитель заказчика", "CustRepLicenseNum", "CustRepLicenseDate");
    person("PublicRepresentative", "Представитель общественности", "PublicRepLicenseNum", "PublicRepLicenseDate",
           "PubRepCommiteeDocNum", "PubRepCommiteeDocDate");
    layout->addWidget(commission);

    const std::vector<depot::TRailSupplyLookup> suppliers = depot::SupplierList();
    Fill(provider_, suppliers, h.ProviderClientCode);
    Fill(sender_, depot::ConsignorList(), h.CargoSenderCode);
    Fill(owner_, suppliers, h.ClientCode);
    Fill(operator_, depot::StaffList(), h.OperatorID);
    Fill(product_, depot::ProductList(), supply_.ProductCode.value_or(0));
    FillStations();
    // activated is emitted for the operator's choice only, not for setCurrentIndex, so Fill does
    // not set this off. The order matters: the header must hold the new codes before SenderChanged
    // works on them, and FillStations then shows the station lists as the supply now gives them.
    for (QComboBox* box : {provider_, sender_})
        connect(box, &QComboBox::activated, this, [this] {
            ReadHeader();
            supply_.SenderChanged();
            FillStations();
        });

    auto* carsBox = new QGroupBox(QString::fromUtf8("Данные по цистернам"), this);
    auto* carsLayout = new QVBoxLayout(carsBox);
    cars_ = new QTableWidget(0, rcColumnCount, carsBox);
    // The tank car's figures in the window's groups: its papers, the
    // documents' figures, what was found, and the result.
    QStringList carTitles{QString::fromUtf8("№ вагона, цистерны")};
    // Titles are applied by position, starting after the car number in column 0, while cells are
    // addressed through the rc constants. Adding, removing or moving a title therefore needs the
    // same change in those constants. The list makes 1 + 7 + 7 + 7 + 4 = 26 titles.
    const struct {
        const char* group;
        std::vector<const char*> titles;
    } carGroups[] = {
        {"Данные по цистернам",
         {"№ накладной", "Дата отправления", "Дата накладной", "№ паспорта качества", "Дата паспорта качества",
          "Пломба с одной стороны", "Пломба с другой стороны"}},
        {"Показатели по документам", {"Тип", "Уровень", "Плотность", "Температура", "Масса", "Вода", "Объем"}},
        {"Фактически оказалось", {"Тип", "Уровень", "Плотность", "Температура", "Масса", "Вода", "Объем"}},
        {"Результат", {"Недостача", "В пределах нормы", "Принято", "Излишки"}},
    };
    for (const auto& g : carGroups)
        for (const char* t : g.titles)
            carTitles << QString::fromUtf8(g.group) + '|' + QString::fromUtf8(t);
    cars_->setHorizontalHeaderLabels(carTitles);
    ::ui::InstallLevelHeader(*cars_);
    auto* addCar = new QPushButton(QString::fromUtf8("Добавить цистерну"), carsBox);
    addCar->setObjectName("AddCar");
    // insertRow creates no items and raises no itemChanged, so RefreshCar is called by hand to put
    // in the result cells and make them read-only from the start.
    connect(addCar, &QPushButton::clicked, this, [this] {
        const int row = cars_->rowCount();
        cars_->insertRow(row);
        RefreshCar(row);
    });
    // RefreshCar writes six cells in the row, and each write comes back here; without the flag the
    // handler would call itself again.
    connect(cars_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!refreshing_) RefreshCar(item->row());
    });
    carsLayout->addWidget(cars_);
    carsLayout->addWidget(addCar);
    layout->addWidget(carsBox, 1);

    auto* distBox = new QGroupBox(QString::fromUtf8("Распределение по резервуарам"), this);
    distBox->setToolTip(QString::fromUtf8("При добавлении записи в таблицу Масса рассчитывается автоматически если "
                                          "указан только Обьем - и наоборот"));
    auto* distLayout = new QVBoxLayout(distBox);
    distribution_ = new QTableWidget(0, 3, distBox);
    distribution_->setHorizontalHeaderLabels(
        {QString::fromUtf8("№ Резервуара"), QString::fromUtf8("Объем, л"), QString::fromUtf8("Масса, кг")});
    auto* addTank = new QPushButton(QString::fromUtf8("Добавить резервуар"), distBox);
    addTank->setObjectName("AddTank");
    connect(addTank, &QPushButton::clicked, this, [this] { distribution_->insertRow(distribution_->rowCount()); });
    // Remembers for each row which of volume and mass the operator typed last; PostDistribution is
    // given this along with the row. The tank number in column 0 does not count as such an edit.
    connect(distribution_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (refreshing_ || item->column() == 0) return;
        // The list grows only when a row is edited. With an empty list, typing a volume in row 2
        // makes three entries: None, None, Volume.
        if (distEdits_.size() <= static_cast<std::size_t>(item->row()))
            distEdits_.resize(item->row() + 1, depot::TDistributionEdit::None);
        distEdits_[item->row()] = item->column() == 1 ? depot::TDistributionEdit::Volume : depot::TDistributionEdit::Qty;
    });
    distLayout->addWidget(distribution_);
    distLayout->addWidget(addTank);
    layout->addWidget(distBox);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QString::fromUtf8("Сохранить"), this);
    save->setObjectName("Save");
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    cancel->setObjectName("Cancel");
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    provider_->setFocus();
}

// The lookups go by object name and return null for a name the constructor did not assign.
// ReadHeader uses the results without a check, so a renamed field has to be renamed there too.
QComboBox* TFuelSupplyForm::Combo(const char* field) const { return findChild<QComboBox*>(field); }
QLineEdit* TFuelSupplyForm::TextField(const char* field) const { return findChild<QLineEdit*>(field); }
QDateEdit* TFuelSupplyForm::DateField(const char* field) const { return findChild<QDateEdit*>(field); }

// Takes the selection from the header and not from the boxes, so ReadHeader must run first if the
// operator may have changed something.
void TFuelSupplyForm::FillStations()
{
    Fill(loading_, supply_.DispatchStations(), supply_.Header().LoadingPointID);
    Fill(unloading_, supply_.ArrivalStations(), supply_.Header().UnloadingPointID);
}

// Copies the controls into the supply without checking them; that is left to PostHeader. A blank
// choice is stored as 0 for the plain codes, as no value for the product and as Null for the
// commission members, and blank text is stored as Null.
void TFuelSupplyForm::ReadHeader()
{
    depot::TFuelSupply& h = supply_.Header();
    h.ShipmentDate = DateOf(shipmentDate_);
    h.SupplyDate = DateOf(supplyDate_);
    h.ProviderClientCode = CodeOf(provider_);
    h.CargoSenderCode = CodeOf(sender_);
    h.ClientCode = CodeOf(owner_);
    h.OperatorID = CodeOf(operator_);
    if (CodeOf(product_) != 0)
        supply_.ProductCode = CodeOf(product_);
    else
        supply_.ProductCode.reset();
    supply_.NaturalLossRate = lossRate_->value();
    h.LoadingPointID = CodeOf(loading_);
    h.UnloadingPointID = CodeOf(unloading_);
    h.StartTime = DateTimeOf(start_);
    h.EndTime = DateTimeOf(end_);
    rtl::Variant* staffIds[3] = {&h.OwnStaffID1, &h.OwnStaffID2, &h.OwnStaffID3};
    for (int i = 0; i < 3; ++i)
        *staffIds[i] = CodeOf(staff_[i]) != 0 ? rtl::Variant(CodeOf(staff_[i])) : rtl::Variant::Null();
    const auto text = [this](const char* field) {
        const QString t = TextField(field)->text().trimmed();
        return t.isEmpty() ? rtl::Variant::Null() : rtl::Variant(t.toStdString());
    };
    h.CustomerRepresentative = text("CustomerRepresentative");
    h.CustRepLicenseNum = text("CustRepLicenseNum");
    h.CustRepLicenseDate = NullableDateOf(DateField("CustRepLicenseDate"));
    h.PublicRepresentative = text("PublicRepresentative");
    h.PublicRepLicenseNum = text("PublicRepLicenseNum");
    h.PublicRepLicenseDate = NullableDateOf(DateField("PublicRepLicenseDate"));
    h.PubRepCommiteeDocNum = text("PubRepCommiteeDocNum");
    h.PubRepCommiteeDocDate = NullableDateOf(DateField("PubRepCommiteeDocDate"));
}

// Rebuilds the list from the table on each call, so a repeated Save adds no duplicates. Table row
// r becomes car r, and Save relies on that to find the row of a failing car. The calculated
// columns are not read back. A bad number or date throws and leaves the remaining rows unread.
void TFuelSupplyForm::ReadCars()
{
    std::vector<depot::TTankCarRow>& cars = supply_.Cars();
    cars.clear();
    for (int r = 0; r < cars_->rowCount(); ++r) {
        depot::TTankCarRow c;
        c.SourceInfoCode = Whole(cars_, r, rcSourceInfoCode);
        const auto text = [&](int col) {
            const QTableWidgetItem* item = cars_->item(r, col);
            return item && !item->text().trimmed().isEmpty() ? rtl::Variant(item->text().trimmed().toStdString())
                                                             : rtl::Variant::Null();
        };
        // A date that cannot be parsed is rethrown as TSupplyCheckError, the same type that Number
        // and Whole throw for bad figures.
        const auto date = [&](int col) {
            const QTableWidgetItem* item = cars_->item(r, col);
            try {
                return item ? ParseDateText(item->text()) : rtl::Variant::Null();
            } catch (const std::exception& e) {
                throw depot::TSupplyCheckError(e.what());
            }
        };
        c.DocNumber = text(rcDocNumber);
        c.SendDate = date(rcSendDate);
        c.DocDate = date(rcDocDate);
        c.QualityPassportNumber = text(rcQualityPassportNumber);
        c.QualityPassportDate = date(rcQualityPassportDate);
        c.FirstLead = text(rcFirstLead);
        c.SecondLead = text(rcSecondLead);
        c.DocTcTypeID = Whole(cars_, r, rcDocTcTypeID);
        c.DocFillingLevel = Whole(cars_, r, rcDocFillingLevel);
        c.DocDensity = Number(cars_, r, rcDocDensity);
        c.DocTemperature = Number(cars_, r, rcDocTemperature);
        c.DocQty = Whole(cars_, r, rcDocQty);
        c.DocWaterQty = Whole(cars_, r, rcDocWaterQty);
        c.TcTypeID = Whole(cars_, r, rcTcTypeID);
        c.FillingLevel = Whole(cars_, r, rcFillingLevel);
        c.Density = Number(cars_, r, rcDensity);
        c.Temperature = Number(cars_, r, rcTemperature);
        c.FactQty = Whole(cars_, r, rcFactQty);
        c.WaterQty = Whole(cars_, r, rcWaterQty);
        cars.push_back(c);
    }
}

// Runs after ReadCars, because the first car, if there is one, is handed to PostDistribution along
// with the tank row. The pointer stays valid as the car list is not changed during the loop. An
// empty tank number is passed on as 0.
void TFuelSupplyForm::ReadDistribution()
{
    std::vector<depot::TDistributionRow>& rows = supply_.Distribution();
    rows.clear();
    const depot::TTankCarRow* current = supply_.Cars().empty() ? nullptr : &supply_.Cars().front();
    for (int r = 0; r < distribution_->rowCount(); ++r) {
        depot::TDistributionRow row;
        row.TankNo = Whole(distribution_, r, 0).value_or(0);
        row.Volume = Whole(distribution_, r, 1);
        row.Qty = Whole(distribution_, r, 2);
        const depot::TDistributionEdit edit =
            static_cast<std::size_t>(r) < distEdits_.size() ? distEdits_[r] : depot::TDistributionEdit::None;
        supply_.PostDistribution(row, edit, current);
        // PostDistribution must leave a volume in the row, as it is dereferenced here; the mass
        // may stay empty. Without the flag these two writes would be recorded as edits, and the
        // last one would mark the row as Qty.
        refreshing_ = true;
        Set(distribution_, r, 1, QString::number(*row.Volume));
        Set(distribution_, r, 2, row.Qty ? QString::number(*row.Qty) : QString());
        refreshing_ = false;
        // The edit has been dealt with, so a later Save does not apply it again to figures that
        // already agree. If PostDistribution throws, the mark stays for the next attempt.
        if (static_cast<std::size_t>(r) < distEdits_.size()) distEdits_[r] = depot::TDistributionEdit::None;
        rows.push_back(row);
    }
}

// Recalculates one row's result cells from what is typed so far. It reads only the types, levels
// and masses, and works on a temporary row, so the supply's list of cars is untouched until Save.
void TFuelSupplyForm::RefreshCar(int row)
{
    depot::TTankCarRow c;
    try {
        c.DocTcTypeID = Whole(cars_, row, rcDocTcTypeID);
        c.DocFillingLevel = Whole(cars_, row, rcDocFillingLevel);
        c.DocQty = Whole(cars_, row, rcDocQty);
        c.TcTypeID = Whole(cars_, row, rcTcTypeID);
        c.FillingLevel = Whole(cars_, row, rcFillingLevel);
        c.FactQty = Whole(cars_, row, rcFactQty);
    } catch (const std::exception&) {
        return;  // said when the row is saved
    }
    // Puts the rate now in the spin box into the supply before Figures runs, since ReadHeader may
    // not have been called yet.
    supply_.NaturalLossRate = lossRate_->value();
    depot::TTankCarFigures f;
    try {
        f = supply_.Figures(c);
    } catch (const std::exception&) {
        // A type without a calibration table: the volumes stay empty.
    }
    refreshing_ = true;
    Set(cars_, row, rcCalcDocVolume, QString::number(f.CalcDocVolume), true);
    Set(cars_, row, rcCalcVolume, QString::number(f.CalcVolume), true);
    Set(cars_, row, rcTotalDeficit, QString::number(f.TotalDeficit), true);
    Set(cars_, row, rcAllowedDeficit, QString::number(f.AllowedDeficit), true);
    Set(cars_, row, rcDisplayQty, QString::number(f.DisplayQty), true);
    Set(cars_, row, rcExcess, QString::number(f.Excess), true);
    refreshing_ = false;
}

void TFuelSupplyForm::Fail(const std::exception& e) { core::ShowError(e.what(), kError); }

// Returns true once the supply is stored, and at once if it already was, so it is not stored
// twice. After a failed check the table contents remain and the operator can correct them and save
// again.
bool TFuelSupplyForm::Save()
{
    if (supply_.Saved()) return true;
    // Row of the car being posted, or -1 outside that loop. The handler at the end uses it to move
    // the cursor to the car that failed.
    int carRow = -1;
    try {
        ReadHeader();
        supply_.PostHeader(rtl::Now());
        ReadCars();
        for (std::size_t i = 0; i < supply_.Cars().size(); ++i) {
            carRow = static_cast<int>(i);
            supply_.PostTankCar(supply_.Cars()[i]);
            refreshing_ = true;
            const depot::TTankCarRow& c = supply_.Cars()[i];
            // PostTankCar must leave a value in both fields, as they are dereferenced here. The
            // special values for "not given" are shown as kNotGivenText, which Number reads as
            // empty on the next pass, so they do not turn into real figures.
            if (*c.DocTemperature <= depot::kNoDocTemperature)
                Set(cars_, carRow, rcDocTemperature, QString::fromUtf8(depot::kNotGivenText));
            if (*c.DocDensity == depot::kNoDocDensity)
                Set(cars_, carRow, rcDocDensity, QString::fromUtf8(depot::kNotGivenText));
            refreshing_ = false;
        }
        carRow = -1;
        ReadDistribution();
        const depot::TRailSupplySaved saved = supply_.Save(rtl::Now());
        // At this point the supply is already stored, so failed journal records only produce a
        // warning and the window still closes as after a success.
        if (!saved.recordErrors.empty()) {
            std::string text = "Поставка сохранена, но записи о приеме не записаны в журнал:";
            for (const std::string& e : saved.recordErrors) text += "\n" + e;
            core::ShowWarning(text, "Предупреждение");
        }
        // Hides the window before the act is shown. exec() returns only after this call ends, so
        // what printAct_ refers to is still alive while it runs.
        accept();
        if (printAct_) printAct_(saved.id);
        return true;
    } catch (const std::exception& e) {
        // An exception may have skipped the line that lowers the flag; left raised, it would make
        // both tables ignore further edits.
        refreshing_ = false;
        if (carRow >= 0) cars_->setCurrentCell(carRow, 0);
        Fail(e);
        return false;
    }
}

// Reached from the Cancel button, and through QDialog also from Esc and from closing the window,
// so all of these ask first. A refusal returns without calling the base, which keeps the window
// open.
void TFuelSupplyForm::reject()
{
    if (!supply_.Saved() &&
        !core::Confirm("Данные не сохранены. Закрыть окно без сохранения данных?", "Подтвердите", true))
        return;
    QDialog::reject();
}

namespace {

struct TStationIds {
    std::int32_t rudId = 0;
    std::string organization, name;
};

// Uses the first row only. With an empty table the number stays 0 and both names stay empty, and
// no error is raised.
TStationIds StationIds(TData& data)
{
    TStationIds ids;
    const db::TDeskRows rows = data.Connection().Query("SELECT \"RudID\", \"OrganizationName\", \"Name\" FROM \"afscfg\"");
    if (!rows.Rows.empty()) {
        const TRowView row(rows, 0);
        ids.rudId = row.IntOr("RudID", 0);
        ids.organization = rtl::text::Trim(row.Text("OrganizationName"));
        ids.name = rtl::text::Trim(row.Text("Name"));
    }
    return ids;
}

// Shared by the print after saving and by PrintLastRailSupplyAct. Exceptions pass through, and
// both callers show them in their own handlers.
void ShowAct(TData& data, std::int32_t id)
{
    const TStationIds ids = StationIds(data);
    const depot::TPsdReports reports({ids.organization, ids.name, &depot::TankCarCalibration()});
    const auto prepared = reports.PrepareSupplyAct(id);
    report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
}

}  // namespace

std::int32_t DepotStationNo(TData& data) { return StationIds(data).rudId; }

void OpenRailSupply(TData& data, QWidget* parent)
{
    try {
        // The objects are declared in the order they build on one another, and exec() blocks until
        // the window closes, so they outlive its use of them. NewSupply has to come before the
        // form, whose constructor reads the header's dates and start time.
        depot::TForecourtSupplyTanks tanks(data.Forecourt(), data.Forecourt().services.eventLog);
        depot::TRailSupply supply(data.Connection(), tanks, &depot::TankCarCalibration(), StationIds(data).rudId);
        supply.NewSupply(rtl::Now());
        TFuelSupplyForm form(supply, [&data](std::int32_t id) { ShowAct(data, id); }, parent);
        form.exec();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), kError);
    }
}

void PrintLastRailSupplyAct(TData& data, QWidget* parent)
{
    (void)parent;
    try {
        // An id of 0 means there is no supply to print, which is reported as information and not
        // as an error.
        const std::int32_t id = depot::LastSupplyID();
        if (id == 0) {
            core::ShowInfo("Акты не найдены", "Информация");
            return;
        }
        ShowAct(data, id);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), kError);
    }
}

}  // namespace station::ui
