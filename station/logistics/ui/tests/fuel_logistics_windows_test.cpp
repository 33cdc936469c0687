// The fuel logistics windows offscreen over a demo station: the fuel
// incoming window from its opening through a refused and an accepted OK
// and a cancelling close, the tank choice, a new measurement's entry and
// the measurements browser.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include "core/base/runtime/program_options.h"
#include "core/base/system/registry_value.h"
#include "data/ui/wait_message_form.h"
#include "data/ui/wait_stack.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "devices/pumps/pump.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "station/app/rud_app.h"
#include "station/app/station_notice_sink.h"
#include "station/data/desk_row.h"
#include "station/logistics/delivery_valves.h"
#include "station/logistics/fuel_incoming.h"
#include "station/logistics/ui/fuel_incoming_form.h"
#include "station/logistics/ui/fuel_inventory_form.h"
#include "station/pumppanel/ui/tank_measuring_form.h"
#include "station/logistics/ui/tank_settings_forms.h"
#include "station/logistics/ui/tank_windows.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

using station::ui::testing::DemoStation;
using station::ui::testing::RecordedBoxes;

// Deliveries without locking the pumps: the demo's pump controllers are not
// polled here.
struct UnlockedPumps {
    // Must be set before a delivery window opens. Declared first in a test, it is destroyed last,
    // and the reset keeps the option from reaching the next test.
    UnlockedPumps() { core::SetProgOpt(0x10000008, true); }
    ~UnlockedPumps() { core::ResetProgramOptions(); }
};

// Finds a field by its label's exact text. Labels without a buddy are passed over, which matters
// if the same words also stand as plain text; the result is null when there is no such label or
// its buddy is no line edit.
QLineEdit* EditAfter(QWidget& form, const char* label)
{
    for (QLabel* l : form.findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8(label) && l->buddy())
            return qobject_cast<QLineEdit*>(l->buddy());
    return nullptr;
}

// The same search for a combo box; null when the label's buddy is of another type.
QComboBox* ListAfter(QWidget& form, const char* label)
{
    for (QLabel* l : form.findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8(label) && l->buddy())
            return qobject_cast<QComboBox*>(l->buddy());
    return nullptr;
}

// The document's parties and figures beside the volumes reach the record:
// the fuel provider (only fuel providers listed), the driver, the trailer,
// the fuel base, the price, the waybill's date and the trip sheet number;
// a date that cannot be read is not taken.
TEST(FuelLogisticsWindows, IncomingWindowBindsTheDocumentsOtherFields)
{
    UnlockedPumps unlocked;
    DemoStation demo("fuel_incoming_parties");
    // The rows go in before demo.Open(), so the station reads them as its own. Provider 8 is no
    // fuel provider and must stay out of the list.
    demo.db->Exec("INSERT INTO providers (ProviderCode, ProviderName, IsFuelProvider) VALUES (7, 'Нефтесбыт', 1), "
                  "(8, 'Хлебозавод', 0)");
    // Inserted against the alphabet, so that the order checked below can come only from sorting by
    // name.
    demo.db->Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (3, 'Иванов'), (4, 'Андреев')");
    demo.db->Exec("INSERT INTO FuelBases (ID, Name) VALUES (5, 'Нефтебаза №1')");
    demo.db->Exec("INSERT INTO TankTrucks (Code, CarNumber, IsTrailer) VALUES (9, 'П123', 1)");
    station::TData& data = demo.Open();
    // Collects the message boxes' texts in shown, so no real box stops the test.
    RecordedBoxes boxes;
    station::ui::TFuelLogisticsWindows windows(
        logistics::TDeliveryServices{&data, nullptr, demo.folders.StationFolder + "/inbox"}, nullptr);
    // Tank 1, a delivery rather than a return, opened by the operator rather than automatically.
    station::ui::TProductIncomingForm2* form = windows.OpenProductIncoming(1, true, false);
    ASSERT_NE(form, nullptr);
    // A reference to the live record: the checks below see each change without asking again. It
    // must not be used once the form is closed.
    logistics::TDeliveryRecord& r = form->Logic().Delivery()->Record();

    QComboBox* provider = ListAfter(*form, "Поставщик");
    QComboBox* driver = ListAfter(*form, "Водитель бензовоза");
    QComboBox* trailer = ListAfter(*form, "Гос. номер прицепа");
    QComboBox* base = ListAfter(*form, "Топливо доставлено с нефтебазы");
    ASSERT_TRUE(provider && driver && trailer && base);
    ASSERT_EQ(provider->count(), 2) << "an empty entry and the one fuel provider";
    ASSERT_EQ(driver->count(), 3);
    EXPECT_EQ(driver->itemText(1).toStdString(), "Андреев") << "drivers by name";
    provider->setCurrentIndex(1);
    // The list reads empty, Андреев, Иванов, so index 2 is Иванов with code 3.
    driver->setCurrentIndex(2);
    trailer->setCurrentIndex(1);
    base->setCurrentIndex(1);
    EXPECT_EQ(r.ProviderCode, 7);
    EXPECT_EQ(r.DriverCode, 3);
    EXPECT_EQ(r.TrailerCode, 9);
    EXPECT_EQ(r.FuelBaseID, 5);

    QLineEdit* price = EditAfter(*form, "Цена");
    QLineEdit* date = EditAfter(*form, "Дата накладной");
    QLineEdit* waybill = EditAfter(*form, "Номер путевого листа");
    ASSERT_TRUE(price && date && waybill);
    // A decimal comma is accepted, as the operator types it.
    price->setText("45,5");
    date->setText("18.12.2026");
    // The spaces around the number must not reach the record.
    waybill->setText(" ПЛ-17 ");
    // setText does not emit editingFinished, so it is sent by hand; this single signal, after
    // three texts, is enough for price, date and number to be in the record.
    emit waybill->editingFinished();
    ASSERT_TRUE(r.DocPrice);
    EXPECT_EQ(*r.DocPrice, rtl::Currency::FromDouble(45.5));
    ASSERT_TRUE(r.DocDate);
    EXPECT_EQ(*r.DocDate, rtl::EncodeDate(2026, 12, 18));
    EXPECT_EQ(r.Waybill, "ПЛ-17");
    date->setText("32.13.2026");
    emit date->editingFinished();
    EXPECT_EQ(*r.DocDate, rtl::EncodeDate(2026, 12, 18)) << "an unreadable date is not taken";
    // Writes the record back into the fields, so the unreadable text gives way to the last date
    // taken, while the chosen provider stays.
    form->ShowRecord();
    EXPECT_EQ(date->text().toStdString(), "18.12.2026");
    EXPECT_EQ(provider->currentIndex(), 1);
    // The empty entry clears the code instead of storing a zero.
    provider->setCurrentIndex(0);
    EXPECT_FALSE(r.ProviderCode);
    form->close();
}

// The acts as a station with both templates would print them.
class RecordedActs : public logistics::IDeliveryActs {
public:
    // One entry for each printed act, in order, so a test sees both which act was printed and how
    // often.
    std::vector<std::string> printed;
    bool SupplyActExists() override { return true; }
    bool DeficitActExists() override { return true; }
    void PrintSupplyAct(const db::TDeskRows& rows) override
    {
        // The number is read from the rows handed to the printer; a row without one would show as
        // "supply -1" and fail the comparison.
        printed.push_back("supply " + std::to_string(station::TRowView(rows, 0).IntOr("ActNumber", -1)));
    }
    void PrintDeficitAct(const db::TDeskRows&) override { printed.push_back("deficit"); }
};

// A typed text as the list's edit gets it: the text, then the release of
// its last key (QTest types only Latin keys).
void TypeInto(QComboBox* list, const QString& text)
{
    // Needs an editable list, since lineEdit() is null otherwise. The text is in place before the
    // key release arrives, as it is with real typing.
    list->lineEdit()->setText(text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.right(1));
    QCoreApplication::sendEvent(list->lineEdit(), &release);
}

// The operator's "&Акт" and the lists searched by what is typed: "А0" in
// the truck list keeps the two trucks whose numbers begin so, a pick sets
// the truck and brings the whole list back; the driver list likewise.
TEST(FuelLogisticsWindows, IncomingWindowPrintsTheActAndSearchesItsLists)
{
    UnlockedPumps unlocked;
    DemoStation demo("fuel_incoming_act");
    // Two numbers begin with "А0" and one with "В", so the search has something to leave out.
    demo.db->Exec("INSERT INTO TankTrucks (Code, CarNumber, IsTrailer) VALUES (1, 'А001АА', 0), (2, 'А002ВВ', 0), "
                  "(3, 'В003СС', 0)");
    // "Ив" matches Иванов and Иваненко but not Андреев; again the codes do not follow the
    // alphabet.
    demo.db->Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (3, 'Иванов'), (4, 'Андреев'), (5, 'Иваненко')");
    // With the counter at 10 the act printed at the end carries number 11.
    demo.db->Exec("UPDATE afscfg SET NextSupplyActNumber = 10");
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    // The delivery is started by hand here and the form built over it, so that the test can pass
    // its own acts in the ports.
    logistics::TFuelDeliveries deliveries(logistics::TDeliveryServices{&data, nullptr, demo.folders.StationFolder + "/inbox"});
    logistics::TFuelDeliveryData* delivery = nullptr;
    ASSERT_TRUE(deliveries.StartFuelDelivery(
        1, true, false, "", delivery, [](const std::string&, const std::vector<std::string>&, const std::string&) {
            // The reply to a question asked while the delivery starts.
            return -1;
        }));
    // Declared before the form is made, because the ports hold only a pointer to it.
    RecordedActs acts;
    logistics::TIncomingPorts ports;
    ports.acts = &acts;
    auto* form = new station::ui::TProductIncomingForm2(
        std::make_unique<logistics::TFuelIncomingLogic>(deliveries, *delivery, ports));
    // The form has no parent and no owner in this test; the attribute lets close() dispose of it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    QPushButton* act = form->ActButton();
    ASSERT_NE(act, nullptr);
    EXPECT_TRUE(act->isVisible());
    EXPECT_EQ(act->text().toStdString(), "&Акт");
    EXPECT_EQ(act->toolTip().toStdString(), "Печать акта приемки/сдачи нефтепродукта");

    QComboBox* trucks = form->TruckList();
    // The empty entry and the three trucks.
    ASSERT_EQ(trucks->count(), 4);
    TypeInto(trucks, QString::fromUtf8("А0"));
    ASSERT_EQ(trucks->count(), 3) << "the empty entry and two trucks";
    EXPECT_EQ(trucks->itemText(1).toStdString(), "А001АА");
    EXPECT_EQ(trucks->itemText(2).toStdString(), "А002ВВ");
    EXPECT_EQ(trucks->lineEdit()->text().toStdString(), "А0") << "the typed text stays";
    // The index counts in the shortened list: empty, А001АА, А002ВВ. Index 2 is therefore code 2,
    // and the pick must be read before the whole list returns.
    emit trucks->activated(2);
    EXPECT_EQ(delivery->Record().TankTruckCode, 2);
    EXPECT_EQ(trucks->count(), 4) << "the whole list again";
    EXPECT_EQ(trucks->currentText().toStdString(), "А002ВВ");

    QComboBox* drivers = form->DriverList();
    ASSERT_NE(drivers, nullptr);
    TypeInto(drivers, QString::fromUtf8("Ив"));
    ASSERT_EQ(drivers->count(), 3);
    EXPECT_EQ(drivers->itemText(1).toStdString(), "Иваненко");
    // The shortened list is empty, Иваненко, Иванов by name, so index 2 gives code 3, the first
    // driver inserted.
    emit drivers->activated(2);
    EXPECT_EQ(delivery->Record().DriverCode, 3);
    EXPECT_EQ(drivers->count(), 4);

    // No volumes are typed yet, so the act is refused by the same check, with the same message, as
    // OK in the next test.
    act->click();
    EXPECT_TRUE(acts.printed.empty()) << "the check refused";
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back(), "Неправильное значение фактического объема.");
    QLineEdit* doc = EditAfter(*form, "Объем");
    QLineEdit* actual = EditAfter(*form, "Фактический объем");
    ASSERT_TRUE(doc && actual);
    doc->setText("5000");
    actual->setText("4990");
    // With both volumes given the check passes; one supply act is printed and no deficit act,
    // although 4990 is less than 5000.
    act->click();
    EXPECT_EQ(acts.printed, (std::vector<std::string>{"supply 11"}));
    EXPECT_EQ(delivery->Record().DriverCode, 3) << "the search left the chosen driver";
    form->close();
}

// Follows tank 1 through a delivery finished by OK and a return cancelled by closing, watching the
// tank's flag, the window list and the input table at each step.
TEST(FuelLogisticsWindows, IncomingWindowFromOpeningToClose)
{
    UnlockedPumps unlocked;
    DemoStation demo("fuel_incoming_form");
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    station::ui::TFuelLogisticsWindows windows(
        logistics::TDeliveryServices{&data, nullptr, demo.folders.StationFolder + "/inbox"}, nullptr);
    // The station's own tank, so the in-progress flag can be checked after the window has gone.
    pumps::TTank& tank = *data.Forecourt().tanks.Find(1);

    station::ui::TProductIncomingForm2* form = windows.OpenProductIncoming(1, true, false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Прием " + tank.ProductState()->ProductName + " в резервуар №1");
    EXPECT_TRUE(tank.FuelDeliveryInProgress);
    // One window a tank: a second request must not start another delivery.
    EXPECT_EQ(windows.OpenProductIncoming(1, true, false), form) << "a second request finds the open window";
    std::string message;
    // The reason comes back in message, without a full stop; the boxes add one when they show it.
    EXPECT_FALSE(windows.Windows().CheckNoFuelDeliveries(windows.Deliveries(), message));
    EXPECT_EQ(message, "Прием/возврат нефтепродукта должен быть окончен");

    // Nothing is typed yet, so OK has to refuse and leave the window open.
    form->OkButton()->click();
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back(), "Неправильное значение фактического объема.");
    EXPECT_TRUE(form->isVisible());

    QLineEdit* doc = EditAfter(*form, "Объем");
    QLineEdit* actual = EditAfter(*form, "Фактический объем");
    ASSERT_TRUE(doc && actual);
    // A fraction with a comma, which must pass as a volume.
    doc->setText("5000,5");
    actual->setText("4990");
    form->OkButton()->click();
    // The window is asked for by tank number because the form pointer may no longer be used after
    // a successful OK.
    EXPECT_EQ(windows.Window(1), nullptr) << "OK finished the delivery and closed the window";
    EXPECT_FALSE(tank.FuelDeliveryInProgress);
    // The finished delivery wrote one row; the same count after the cancelled return shows that
    // cancelling writes none.
    EXPECT_EQ(demo.db->Query("SELECT Amount, DocAmount, Miss FROM input").Rows.size(), 1u);

    // A closed window that was never finished cancels its delivery.
    form = windows.OpenProductIncoming(1, false, false);
    ASSERT_NE(form, nullptr);
    // The second argument false makes it a return, which the title shows.
    EXPECT_EQ(form->windowTitle().toStdString(),
              "Возврат " + tank.ProductState()->ProductName + " из резервуара №1");
    form->close();
    EXPECT_EQ(windows.Window(1), nullptr);
    EXPECT_FALSE(tank.FuelDeliveryInProgress);
    EXPECT_EQ(demo.db->Query("SELECT 1 FROM input").Rows.size(), 1u);
    // With both windows gone nothing holds the check back any more.
    EXPECT_TRUE(windows.Windows().CheckNoFuelDeliveries(windows.Deliveries(), message));
}

// The tank's inlet valve that still reads "closing" (2) when the window
// closes: "Закрытие клапана" stays on the shared wait form while it does
// and goes once it reads otherwise; a valve that then reads no link or
// "not closing" is told.
class ClosingValves final : public logistics::IDeliveryValves {
public:
    // How many more reads answer 2 once closing has been ordered; after them State answers with
    // the value in after.
    int closingReads = 3;
    std::uint8_t after = 1;
    std::vector<std::string> seen;
    std::uint8_t State(std::int32_t) override
    {
        // Until a close is ordered the valve reads 1, so opening the window meets no trouble.
        if (!closing_)
            return 1;
        if (closingReads > 0) {
            --closingReads;
            const station::TWaitStack& stack = station::ui::WaitStack();
            // Notes what the wait form shows at the moment of the read, which is the only time the
            // message can be seen from a test.
            seen.push_back(stack.Visible() ? stack.Displayed().message : "(none)");
            return 2;
        }
        return after;
    }
    // Once a close has been ordered the flag stays set, even if an open follows.
    void Switch(std::int32_t, bool open) override { closing_ = closing_ || !open; }

private:
    bool closing_ = false;
};

TEST(FuelLogisticsWindows, ClosingTheWindowWaitsForTheValveWithAMessage)
{
    // One row for each way the wait can end: what the valve reads afterwards and the box expected
    // for it.
    struct Row {
        const char* name;
        std::uint8_t after;
        const char* box;  // nullptr: none
    } rows[] = {
        {"the valve closes", 1, nullptr},
        {"the unit stops answering", 0, "НЕТ СВЯЗИ C УУЗК"},
        {"the valve does not close", 4, "КЛАПАН НЕ ЗАКРЫВАЕТСЯ"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh station, valve and window for each row, so no reading or message carries over.
        UnlockedPumps unlocked;
        DemoStation demo("fuel_incoming_valve");
        station::TData& data = demo.Open();
        data.Forecourt().tanks.Find(1)->CCDChannelNo = 3;
        RecordedBoxes boxes;
        ClosingValves valves;
        // Set before the window exists, since the valve may be read from its opening on.
        valves.after = row.after;
        station::ui::TFuelLogisticsWindows windows(
            logistics::TDeliveryServices{&data, &valves, demo.folders.StationFolder + "/inbox"}, nullptr);
        station::ui::TProductIncomingForm2* form = windows.OpenProductIncoming(1, true, false);
        ASSERT_NE(form, nullptr);
        // Drops whatever the opening showed, so that the count at the end covers the closing
        // alone.
        boxes.shown.clear();
        form->close();
        EXPECT_EQ(windows.Window(1), nullptr);
        // Three reads answer 2. The first comes before the message is up, the next two find it on
        // the wait form, and the fourth read ends the wait.
        EXPECT_EQ(valves.seen, (std::vector<std::string>{"(none)", "Закрытие клапана...", "Закрытие клапана..."}));
        EXPECT_FALSE(station::ui::WaitStack().Visible()) << "the message goes with the wait";
        // The boxes close a text with a full stop.
        const bool told = row.box && std::find(boxes.shown.begin(), boxes.shown.end(), std::string(row.box) + ".") !=
                                         boxes.shown.end();
        EXPECT_EQ(told, row.box != nullptr);
        // Besides the question whether to cancel, only the valve's own box.
        EXPECT_EQ(boxes.shown.size(), row.box ? 2u : 1u);
    }
}

// The shift does not close while a delivery window is open (the window
// comes forward, the reason is shown), nor, on the operator's No, while
// waybills wait; the program's exit hears the same reason.
TEST(FuelLogisticsWindows, TheShiftCloseWaitsForDeliveriesAndAsksAboutWaybills)
{
    UnlockedPumps unlocked;
    DemoStation demo("shift_close_deliveries");
    // A shift has to be in progress, or there would be nothing for CloseRelay to refuse.
    demo.db->Exec("UPDATE Relay SET InProgress = 1");
    station::TData& data = demo.Open();
    data.LoadRelayState();
    ASSERT_TRUE(data.IsRelayInProgress());
    RecordedBoxes boxes;
    const std::string inbox = demo.folders.StationFolder + "/inbox";
    station::ui::TFuelLogisticsWindows windows(logistics::TDeliveryServices{&data, nullptr, inbox}, nullptr);
    // Declared after windows, which its two checks capture by reference, so the sink is destroyed
    // first.
    station::TStationNoticeSink sink(data, {});
    sink.Install();
    sink.SetDeliveryCheck([&windows](const std::string& caption, std::string& message, bool show) {
        return windows.CheckNoFuelDeliveries(caption, message, show);
    });
    sink.SetWaybillCheck([&windows] { return windows.HasWaybillFiles(); });

    station::ui::TProductIncomingForm2* form = windows.OpenProductIncoming(1, true, false);
    ASSERT_NE(form, nullptr);
    // The call returns no verdict; the refusal shows in the shift still being in progress and in
    // the box.
    data.CloseRelay();
    EXPECT_TRUE(data.IsRelayInProgress());
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back(), "Прием/возврат нефтепродукта должен быть окончен.");
    EXPECT_TRUE(form->isVisible()) << "the open window came forward";
    std::string message;
    // With show false the reason is only returned in message, as the program's exit needs it.
    EXPECT_FALSE(data.Notices().Logistics().CheckNoFuelDeliveries("Выход из программы", message, false));
    EXPECT_EQ(message, "Прием/возврат нефтепродукта должен быть окончен");
    form->close();
    EXPECT_TRUE(data.Notices().Logistics().CheckNoFuelDeliveries("Выход из программы", message, false));

    // Every question answered No from here.
    struct AnsweringNo : RecordedBoxes {
        // Records the box first and then answers 2, which stands for No in these tests.
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            RecordedBoxes::ShowMessage(r);
            return 2;
        }
    } no;
    // The waybill file appears only after the delivery window has closed, so the question about
    // waybills is the one reason left to stop the shift's close.
    os::ForceFolders(inbox);
    os::testing::WriteFileBytes(inbox + "/a.ftn", "<x/>");
    data.CloseRelay();
    EXPECT_TRUE(data.IsRelayInProgress()) << "the operator did not agree";
    ASSERT_EQ(no.shown.size(), 1u);
    // Compares only the beginning; the rest of the text is free to differ.
    EXPECT_EQ(no.shown[0].rfind("ВНИМАНИЕ! НЕ ВСЕ НАКЛАДНЫЕ НА ПРИЕМ НЕФТЕПРОДУКТА ОБРАБОТАНЫ!", 0), 0u);
}

// With a price display at work the window the operator opens asks how
// long the delivery takes; the displays then show the product's minutes
// left. An automatic window asks nothing.
TEST(FuelLogisticsWindows, ExpectedDurationForThePriceDisplays)
{
    UnlockedPumps unlocked;
    DemoStation demo("incoming_expected_minutes");
    station::TData& data = demo.Open();
    // Displays that keep the last list sent and ask the delivery windows for a product's minutes,
    // closing the loop from window to display and back.
    struct Displays : pumps::IPriceDisplays {
        station::ui::TFuelLogisticsWindows* windows = nullptr;
        std::vector<pumps::TPriceDisplayItem> sent;
        // An active display is what makes an operator's window ask for the duration.
        bool Active() override { return true; }
        void Send(const std::vector<pumps::TPriceDisplayItem>& items) override { sent = items; }
        std::int32_t DeliveryNumber(std::int32_t productCode) override
        {
            // Called back while a window is opening, so the windows pointer has to be set before
            // the first one opens.
            return windows->Windows().GetDeliveryMinutesLeft(productCode, rtl::Now());
        }
    } displays;
    // The forecourt keeps a bare pointer; the last line of the test clears it, because displays is
    // destroyed before the station.
    data.Forecourt().services.priceDisplays = &displays;
    struct Typing : RecordedBoxes {
        int asked = 0;
        bool InputQuery(const std::string&, const std::string& prompt, std::string& value, bool) override
        {
            // Counted, so the test can tell that the automatic window did not ask.
            ++asked;
            EXPECT_EQ(prompt, "Введите примерное время в минутах");
            value = "45";
            return true;
        }
    } boxes;
    station::ui::TFuelLogisticsWindows windows(
        logistics::TDeliveryServices{&data, nullptr, demo.folders.StationFolder + "/inbox"}, nullptr);
    displays.windows = &windows;
    station::ui::TProductIncomingForm2* form = windows.OpenProductIncoming(1, true, false);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(boxes.asked, 1);
    EXPECT_EQ(form->Logic().expectedMinutes, 45);
    const std::int32_t product = data.Forecourt().tanks.Find(1)->GetProductCode();
    const auto products = data.Forecourt().products.Items();
    // One item a product, in the order of the products, which lets the loop use one index for
    // both.
    ASSERT_EQ(displays.sent.size(), products.size());
    for (std::size_t i = 0; i < products.size(); ++i)
        if (products[i]->GetProductCode() == product) {
            EXPECT_EQ(displays.sent[i].state, 3) << "the delivery with its minutes";
            // Not exactly 45: the clock runs on between the answer and the sending, and a minute
            // already begun may be taken off.
            EXPECT_GE(displays.sent[i].number, 44);
        }
    form->close();

    // The third argument true opens it as an automatic window, on tank 2 since each tank has its
    // own window.
    station::ui::TProductIncomingForm2* automatic = windows.OpenProductIncoming(2, true, true);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(boxes.asked, 1) << "an automatic window asks nothing";
    EXPECT_EQ(automatic->Logic().expectedMinutes, 0);
    automatic->close();
    data.Forecourt().services.priceDisplays = nullptr;
}

TEST(FuelLogisticsWindows, TankChoice)
{
    DemoStation demo("tank_no_dialog");
    station::TData& data = demo.Open();
    // False asks for the tank of a return, as the title confirms.
    station::ui::TTankNoDialog dialog(data, false);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Возврат нефтепродукта");
    ASSERT_EQ(dialog.Selector()->count(), 3);
    EXPECT_EQ(dialog.Selector()->itemText(0).toStdString().rfind("Резервуар 1 - ", 0), 0u);
    dialog.Selector()->setCurrentIndex(2);
    // The dialog answers with the tank's number, not with the position in the list.
    EXPECT_EQ(dialog.Chosen(), data.Forecourt().tanks.Items()[2]->TankNo);
}

TEST(FuelLogisticsWindows, NewMeasurementAndTheBrowser)
{
    DemoStation demo("tank_measurements_browser");
    station::TData& data = demo.Open();
    // Two points make a straight line of 10 litres a millimetre, so 12000 litres typed below must
    // give a level of 1200.
    data.Forecourt().tanks.Find(1)->SetGradTable({{0, 0.0}, {3000, 30000.0}});
    RecordedBoxes boxes;
    pumppanel::TTankMeasuring logic(data, pumppanel::kMeasureNew);
    logic.Load();
    station::ui::TTankMeasuringForm form(logic);
    ASSERT_EQ(form.Grid()->rowCount(), 3);
    // What the operator sees: the columns in the order of the reading,
    // every one whole, on a 1280 x 1024 screen.
    QStringList titles;
    for (int c = 0; c < form.Grid()->columnCount(); ++c)
        titles << form.Grid()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(titles, (QStringList{"№ рез.", "НП", "Уровень, мм", "Объем НП, л", "Плотность, кг/л", "Температура",
                                   "Вода, мм"}));
    // Shown and its events processed, because sizes and scroll bars are settled only once the
    // window is laid out.
    form.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.Grid()->horizontalScrollBar()->isVisible()) << form.width();
    EXPECT_LE(form.width(), 1280);
    EXPECT_LE(form.height(), 1024);
    EXPECT_GT(form.height(), 210) << "all three tanks' rows in view";
    // No level is given yet, so OK refuses and the form stays usable for the rest of the test.
    form.OkButton()->click();
    EXPECT_EQ(boxes.shown.back(), "Не задан уровень.");
    // Columns are looked up by field name, so the test does not depend on their order.
    const int level = station::ui::TTankMeasuringForm::ColumnOf("InitialLevel");
    const int remainder = station::ui::TTankMeasuringForm::ColumnOf("InitialRemainder");
    form.Grid()->item(0, remainder)->setText("12000");
    EXPECT_EQ(form.Grid()->item(0, level)->text().toStdString(), "1200") << "a typed remainder moves the level";
    // The other two tanks get both figures typed; leaving one tank without a level would make OK
    // refuse again.
    for (int r = 1; r < 3; ++r) {
        form.Grid()->item(r, level)->setText("1000");
        form.Grid()->item(r, remainder)->setText("5000");
    }
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // One stored row for each of the three tanks.
    EXPECT_EQ(demo.db->Query("SELECT 1 FROM TankMeasurements").Rows.size(), 3u);

    pumppanel::TTankMeasurementsBrowser browser(data);
    browser.Load();
    station::ui::TTankMeasurementsBrowserForm window(browser);
    EXPECT_EQ(window.windowTitle().toStdString(), "Результаты замеров в резервуарах");
    // The three rows were stored by one OK and therefore form a single group, with a line for each
    // tank in the lower grid.
    EXPECT_EQ(window.Groups()->rowCount(), 1);
    EXPECT_EQ(window.Groups()->horizontalHeaderItem(0)->text(), QStringLiteral("Время"));
    EXPECT_EQ(window.Grid()->rowCount(), 3);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.Groups()->horizontalScrollBar()->isVisible()) << "the times in view whole";
    EXPECT_FALSE(window.Grid()->horizontalScrollBar()->isVisible()) << "every column in view";
    EXPECT_LE(window.width(), 1280);
    EXPECT_FALSE(window.EditButton()->isVisibleTo(&window)) << "no changes without an open shift";
}

TEST(FuelLogisticsWindows, ScheduledInventory)
{
    DemoStation demo("scheduled_inventory_form");
    // Without a WHERE the figures go to each tank, so the inventories below start with measured
    // values in place.
    demo.db->Exec("UPDATE tankstat SET FinalLevel = 1500, FinalWaterLevel = 10, FinalRemainder = 14900, "
                  "FinalTemperature = 12, Density = 0.75, FinalBookRemainder = 14000, FinalBookWeight = 10500");
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    const std::string outbox = demo.folders.StationFolder + "/outbox";
    {
        // The inventory type 1 is the manual one, 0 further down the automatic one; this decides
        // whether column 6 is shown.
        logistics::TFuelInventory manual(data, 3, 1, rtl::TDateTime());
        manual.Init();
        station::ui::TScheduledFuelInventoryForm form(manual, outbox);
        EXPECT_EQ(form.windowTitle().toStdString(), "Инвентаризация НП по графику");
        EXPECT_FALSE(form.Grid()->isColumnHidden(6)) << "a manual inventory types the new remainders";
        // The new book remainders are still empty, so OK must refuse before anything is stored or
        // exported.
        form.OkButton()->click();
        EXPECT_EQ(boxes.shown.back(), "Неправильное значение объема нового книжного остатка.");
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    {
        // Editing a measurement asks first; a declined question opens no
        // editor, an agreed one holds for the row until another row is
        // edited.
        struct Answering : RecordedBoxes {
            // 2 declines the question, 1 agrees; the test changes it between two clicks.
            int answer = 2;
            int ShowMessage(const core::TMessageDialogRequest& r) override
            {
                RecordedBoxes::ShowMessage(r);
                return answer;
            }
        } asked;
        logistics::TFuelInventory edited(data, 3, 0, rtl::TDateTime());
        edited.Init();
        station::ui::TScheduledFuelInventoryForm form(edited, outbox);
        form.show();
        QTableWidget& grid = *form.Grid();
        // An open cell editor is a line edit inside the grid's viewport, so their number tells
        // whether editing began.
        auto editors = [&grid] { return grid.viewport()->findChildren<QLineEdit*>().size(); };
        const std::string question = "Изменение данных фактического замера. Продолжить?";
        // The button works on the current row, which therefore has to be chosen first.
        grid.setCurrentCell(0, 2);
        EXPECT_EQ(form.EditButton()->text().toStdString(), "Изменить данные замера");
        form.EditButton()->click();
        EXPECT_EQ(asked.shown, std::vector<std::string>{question});
        EXPECT_EQ(editors(), 0) << "declined: nothing to edit";
        asked.answer = 1;
        form.EditButton()->click();
        EXPECT_EQ(asked.shown.size(), 2u);
        EXPECT_EQ(editors(), 1) << "agreed: the row's measurement is edited";
        // The editor is closed by hand, so that the next edit starts from a grid that is not
        // editing.
        grid.closePersistentEditor(grid.item(0, 2));
        grid.setCurrentCell(0, 3);
        // Another cell of the row already agreed to: the number of boxes must stay at 2.
        grid.editItem(grid.item(0, 3));
        EXPECT_EQ(asked.shown.size(), 2u) << "the same row asks once";
        grid.setCurrentCell(1, 2);
        // Row 1 has no agreement yet, so the third question appears.
        grid.editItem(grid.item(1, 2));
        EXPECT_EQ(asked.shown.size(), 3u) << "another row asks again";
        EXPECT_EQ(asked.shown.back(), question);
        form.hide();
    }
    // A new object for the OK path, so the edits tried above do not enter its figures.
    logistics::TFuelInventory automatic(data, 3, 0, rtl::TDateTime());
    automatic.Init();
    station::ui::TScheduledFuelInventoryForm form(automatic, outbox);
    const std::string kept = demo.folders.StationFolder + "/reports/LastFuelInv.frp";
    // The preview comes before OK in this test, so a file found at this path after OK can only
    // have been written by OK.
    form.SetReportPath(kept);
    EXPECT_TRUE(form.Grid()->isColumnHidden(6));
    ASSERT_EQ(form.Grid()->rowCount(), 3);
    EXPECT_EQ(form.ReportButton()->text().toStdString(), "Отчет");
    form.ReportButton()->click();
    EXPECT_FALSE(os::FileExists(kept)) << "the preview keeps nothing";
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(os::FileExists(form.ExportedFile()));
    ASSERT_TRUE(os::FileExists(kept)) << "OK keeps the report";
    // The kept file can be read back as a prepared report, with the three tanks on one page.
    EXPECT_EQ(report::LoadPreparedFile(kept).pages.size(), 1u);
}

TEST(FuelLogisticsWindows, TankFuelClasses)
{
    DemoStation demo("tank_fuel_classes_dialog");
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    pumps::TTank& tank = *data.Forecourt().tanks.Find(1);
    // The product now knows the single class 4, so 7 is a readable number that Save must still
    // refuse. Set before Load and the dialog.
    tank.ProductState()->FuelClasses = {4};
    logistics::TTankFuelClasses logic(data);
    logic.Load();
    station::ui::TTankFuelClassDialog dialog(logic);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Классы топлива в резервуарах");
    ASSERT_EQ(dialog.Grid()->rowCount(), 3);
    dialog.Grid()->item(0, 2)->setText("7");
    dialog.OkButton()->click();
    EXPECT_EQ(boxes.shown.back(), "У нефтепродукта " + tank.ProductState()->ProductName + " нет класса 7.");
    // The refused dialog is still open and keeps its grid, so the correction goes into the same
    // cell.
    dialog.Grid()->item(0, 2)->setText("4");
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK changes the class of the running tank too, not only the stored settings.
    EXPECT_EQ(tank.FuelClass, 4);
}

// Each edit of a pump's error is stored as it is left; a value outside
// 20 % or no number is refused, the stored one shown again.
TEST(FuelLogisticsWindows, PumpRelativeErrors)
{
    DemoStation demo("pump_inaccuracy_form");
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    logistics::TPumpErrors logic(data);
    logic.Load();
    station::ui::TPumpInaccuracyForm form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Относительные погрешности ТРК");
    EXPECT_EQ(form.CloseButton()->text().toStdString(), "&Закрыть");
    ASSERT_EQ(form.Grid()->rowCount(), static_cast<int>(logic.Rows().size()));
    ASSERT_GT(form.Grid()->rowCount(), 0);
    // The pump number identifies the row and cannot be typed over.
    EXPECT_FALSE(form.Grid()->item(0, 0)->flags() & Qt::ItemIsEditable);
    const std::int32_t pumpNo = logic.Rows()[0].pumpNo;
    // Reads the database afresh for each check, so a value held only in the form or its logic
    // would not pass.
    auto stored = [&] {
        const db::TDeskRows rows =
            data.Connection().Query("SELECT RelativeErrorCoefficient FROM pumps WHERE PumpNo = ?", {pumpNo});
        return station::TRowView(rows, 0).FloatOr("RelativeErrorCoefficient", 0);
    };
    struct Case {
        const char* typed;
        bool refused;
        double stored;
    };
    // The order matters: -20 is stored by the first case and must survive the two refused ones,
    // until 12,5 replaces it. The lower edge of the 20 % range is itself allowed.
    const Case cases[] = {{"-20", false, -20}, {"20,01", true, -20}, {"абв", true, -20}, {"12,5", false, 12.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.shown.clear();
        // Changing the item's text emits itemChanged, the same signal a finished edit gives, so no
        // editor has to be opened.
        form.Grid()->item(0, 2)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(!boxes.shown.empty(), c.refused);
        if (c.refused) {
            EXPECT_EQ(boxes.shown.back(),
                      "Неправильное значение относительной погрешности ТРК (должно быть в пределах 20%).");
            EXPECT_EQ(form.Grid()->item(0, 2)->text(), QString::number(c.stored)) << "the stored value comes back";
        }
        // Checked after refusals as well, to see that nothing was written.
        EXPECT_DOUBLE_EQ(stored(), c.stored);
    }
    form.CloseButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The factors of pumps that take one: a negative or unreadable factor
// keeps the dialog open; a good one closes it.
TEST(FuelLogisticsWindows, PumpDensityFactors)
{
    // Trailing zeros go, a whole number loses its point, and further digits are rounded to five
    // decimals.
    EXPECT_EQ(station::ui::DensityFactorText(0.745).toStdString(), "0.745");
    EXPECT_EQ(station::ui::DensityFactorText(1).toStdString(), "1");
    EXPECT_EQ(station::ui::DensityFactorText(0.1234567).toStdString(), "0.12346");
    DemoStation demo("pump_density_factors_dialog");
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    logistics::TPumpDensityFactors logic(data);
    logic.Load();
    {
        station::ui::TPumpDensityFactorDialog empty(logic);
        EXPECT_EQ(empty.Grid()->rowCount(), 0) << "no demo pump takes a density factor";
    }
    pumps::TPump& pump = *data.Forecourt().pumps.Items().front();
    // A row is added by hand, with a real pump's number, because the demo station gives none. The
    // first dialog is already gone; a grid is filled only in its constructor.
    logic.Rows().push_back({pump.ID(), 1, "АИ-95", 0.745});
    station::ui::TPumpDensityFactorDialog dialog(logic);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Факторы плотности");
    ASSERT_EQ(dialog.Grid()->rowCount(), 1);
    EXPECT_EQ(dialog.Grid()->item(0, 2)->text().toStdString(), "0.745");
    // "-0.5" reads as a number and is refused by Save, "x" already fails when the cell is read;
    // the operator sees the same text for both.
    for (const char* bad : {"-0.5", "x"}) {
        SCOPED_TRACE(bad);
        dialog.Grid()->item(0, 2)->setText(QString::fromUtf8(bad));
        dialog.OkButton()->click();
        EXPECT_EQ(boxes.shown.back(), "Неправильная величина фактора плотности.");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    // A factor of 0 sends nothing (the demo pumps are not polled here).
    dialog.Grid()->item(0, 2)->setText("0,0");
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A factor of 0 is a value and not the same as an empty cell, which would leave none.
    ASSERT_TRUE(logic.Rows()[0].factor);
    EXPECT_EQ(*logic.Rows()[0].factor, 0);
}

// A gauge on tank 1 with fixed readings.
class FixedGauge : public pumps::ILevelGauge, public pumps::ILevelGauges {
public:
    std::uint8_t State() override { return 1; }
    // The comma expression sets the reading and then returns true, meaning there is one.
    bool Level(double& mm) override { return mm = 500, true; }
    // No volume of its own, so the litres have to be worked out from the level and the tank's
    // table.
    bool Volume(double& litres) override { return false; }
    bool WaterLevel(double& mm) override { return mm = 12, true; }
    bool Density(double& value) override { return value = 0.75, true; }
    bool Temperature(double& celsius) override { return celsius = 15, true; }
    // Only tank 1 has a gauge, which is why the gauge window shows a single row.
    pumps::ILevelGauge* ChannelForTank(std::int32_t tankNo) override { return tankNo == 1 ? this : nullptr; }
};

// Points the registry at a fresh folder, so stored flags, widths and page sizes come from this
// test and not from the workstation. It must exist before anything reads a setting.
struct OwnRegistry {
    explicit OwnRegistry(const std::string& name)
    {
        const std::string base = os::testing::FreshTestFolder(name);
        os::SetRegistryFolders(base + "/user", base + "/machine");
    }
    ~OwnRegistry() { os::SetRegistryFolders("", ""); }
    // False also when the key cannot be opened, so a false alone does not show that the value was
    // written.
    static bool Flag(const char* value)
    {
        os::TRegistry registry;
        return registry.OpenKeyReadOnly(station::kWorkstationKey) && core::TRegistryValue(value, registry).AsBool();
    }
};

TEST(FuelLogisticsWindows, TanksAndLevelGaugeWindows)
{
    OwnRegistry registry("tank_windows_registry");
    DemoStation demo("tank_windows");
    station::TData& data = demo.Open();
    FixedGauge gauge;
    // A bare pointer again, cleared in the last line because the gauge is destroyed before the
    // station. It must be set before AttachGauge looks for the tank's channel.
    data.Forecourt().services.gauges = &gauge;
    pumps::TTank& tank = *data.Forecourt().tanks.Find(1);
    // 10 litres a millimetre: the gauge's 500 mm make the 5000 litres expected in both windows.
    tank.SetGradTable({{0, 0.0}, {1000, 10000.0}});
    tank.AttachGauge();
    station::ui::TFuelLogisticsWindows windows(
        logistics::TDeliveryServices{&data, nullptr, demo.folders.StationFolder + "/inbox"}, nullptr);
    int acknowledged = 0;
    // Counts the calls made when the tanks window shows; the check below asks for at least one, as
    // a window may be shown more than once.
    windows.acknowledgeTankAlarm = [&acknowledged] { ++acknowledged; };

    station::ui::TTanksForm* tanks = windows.ShowTanksForm();
    ASSERT_NE(tanks, nullptr);
    EXPECT_EQ(windows.ShowTanksForm(), tanks) << "one tanks window";
    EXPECT_EQ(tanks->windowTitle().toStdString(), "Резервуары");
    EXPECT_GE(acknowledged, 1);
    EXPECT_TRUE(OwnRegistry::Flag("TanksFormVisible"));
    EXPECT_TRUE(tanks->UpdateTimer()->isActive());
    EXPECT_EQ(tanks->UpdateTimer()->interval(), 2000);
    EXPECT_EQ(tanks->TanksOnPageEdit()->value(), 3) << "three demo tanks, three a page";
    EXPECT_TRUE(tanks->PageCounter()->isHidden());
    EXPECT_TRUE(tanks->DataTable()->isHidden()) << "not a loading point";
    EXPECT_EQ(tanks->Logic().Points()[0].remainder, 5000);
    EXPECT_FALSE(tanks->StateDisplay()->text().isEmpty());
    EXPECT_FALSE(tanks->Chart()->grab().isNull());

    // Changing the box runs the form's own slot: three tanks at one a page make three pages, so
    // the counter appears.
    tanks->TanksOnPageEdit()->setValue(1);
    EXPECT_FALSE(tanks->PageCounter()->isHidden());
    EXPECT_EQ(tanks->PageCounter()->text().toStdString(), " Страница 1 из 3 ");
    tanks->ScrollBar()->setValue(2);
    EXPECT_EQ(tanks->PageCounter()->text().toStdString(), " Страница 2 из 3 ");
    // Page 2 at one tank a page starts at index (2 - 1) * 1 = 1.
    EXPECT_EQ(tanks->Chart()->First(), 1);
    {
        os::TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(station::kWorkstationKey));
        // The new page size went to the workstation's settings at once, without waiting for the
        // window to close.
        EXPECT_EQ(reg.ReadInteger("TanksOnPage"), 1);
    }
    tanks->DataTableCheck()->setChecked(true);
    EXPECT_FALSE(tanks->DataTable()->isHidden());
    // One column, because the table shows the tanks of the current page only.
    EXPECT_EQ(tanks->DataTable()->columnCount(), 1);

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(tanks, &esc);
    // No event loop runs here, so a deferred deletion happens only when it is asked for; without
    // this the window would still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.TanksForm(), nullptr) << "Esc closed and freed the window";
    EXPECT_FALSE(OwnRegistry::Flag("TanksFormVisible"));

    station::ui::TLmStatForm* gauges = windows.ShowLmStatForm();
    ASSERT_NE(gauges, nullptr);
    EXPECT_EQ(gauges->windowTitle().toStdString(), "Уровнемер");
    EXPECT_TRUE(OwnRegistry::Flag("LmStatVisible"));
    EXPECT_EQ(gauges->PollTimer()->interval(), 1000);
    ASSERT_EQ(gauges->Grid()->rowCount(), 1) << "the one gauge channel";
    ASSERT_EQ(gauges->Grid()->columnCount(), 7);
    EXPECT_EQ(gauges->Grid()->horizontalHeaderItem(6)->text().toStdString(), "Масса");
    EXPECT_EQ(gauges->Grid()->item(0, 0)->text().toStdString(), "1");
    EXPECT_EQ(gauges->Grid()->item(0, 1)->text().toStdString(), "500");
    EXPECT_EQ(gauges->Grid()->item(0, 2)->text().toStdString(), "5000");
    // The mass is the volume times the density: 5000 * 0.75 = 3750.
    EXPECT_EQ(gauges->Grid()->item(0, 6)->text().toStdString(), "3750");
    // An unusual width, saved as the window closes and looked for in the newly created one.
    gauges->Grid()->setColumnWidth(1, 77);
    gauges->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.LmStatForm(), nullptr);
    EXPECT_FALSE(OwnRegistry::Flag("LmStatVisible"));
    gauges = windows.ShowLmStatForm();
    EXPECT_EQ(gauges->Grid()->columnWidth(1), 77) << "the column widths come back";
    data.Forecourt().services.gauges = nullptr;
}

}  // namespace
