// The host callback table as a driver meets it: the layout and version
// gating, every slot called through the table, the answers while the host
// closes, a shutdown while a driver thread waits in a slot, the card
// questions, delayed additions, the debit look-up and the order refusals.
#include "station/cards/host_callbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "data/db/tests/desk_store_fixture.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/base/term_callback_client.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/card_host_services.h"
#include "devices/terminals/shared/order_records.h"
#include "core/office/topup_codes.h"
#include "platform/rtl/codec.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_requests.h"
#include "station/cards/card_tran_counter.h"
#include "station/cards/external_orders.h"
#include "station/cards/tests/card_records_test_util.h"
#include "station/cards/tests/schema_tables.h"

namespace station {
namespace {

// Buffers that a slot fills hold 1251 text while the literals here are UTF-8, so a result is
// converted before it is compared. Length checks stay on the raw buffer, where one Cyrillic letter
// is one byte; after conversion it is two.
std::string Utf(const char* cp1251) { return rtl::codec::ToUtf8(cp1251); }

// A workstation that answers from fields and counts what it was asked.
class THostStation final : public ICardHostStation {
public:
    std::uint8_t ApplicationMode() override { return mode; }
    bool IsUnattendedMode() override { return unattended; }
    bool ProductName(std::int32_t code, std::string& name) override
    {
        // Counted before the code is looked at, so even a question about an unknown product shows.
        // Two tests rely on a count of 0 to prove that a slot answered without reaching the
        // workstation.
        ++nameCalls;
        if (code != 95) return false;
        name = "Аи-95";
        return true;
    }
    bool ProductPrice(std::int32_t, double& price) override
    {
        // Any code gets this price, so a product is unknown only through ProductName. The driver's
        // record carries it in ten-thousandths: 52.3 is read back as 523000.
        price = 52.3;
        return true;
    }
    bool Confirm(const std::string& text) override
    {
        question = text;
        return answer;
    }
    bool InputString(const TTermInputRequest& request, std::string& text) override
    {
        input = request;
        // Plays the dialog's part: the typed text goes through the slot's validator first. A
        // refused text leaves its message in refusal and returns false, which the driver sees as
        // NR_CT_REJECTED.
        if (request.validate && !request.validate(typed, refusal)) return false;
        text = typed;
        // An empty typed text stands for a cancelled dialog.
        return !typed.empty();
    }
    bool ReadBarcode(bool, const std::string&, std::string& code) override
    {
        // The code is handed over whole, whatever its length, so that cutting it to the driver's
        // buffer is left to the slot.
        code = barcode;
        return true;
    }
    bool EnableSmartCardLimitOverrun() override { return overrun; }
    // The shift test reads 12 back as the shift number and 7 as the shift id.
    TCardHostShift Shift() override { return {12, true, 46000.25, 0, 7, true}; }
    void ShowMessage(std::int32_t termId, const std::string& text, std::int32_t style) override
    {
        shown.push_back(text);
        // Runs before ShowMessage returns, that is, while the message still counts as open. A test
        // can therefore call the table again from inside the first call.
        if (whileShown) whileShown(termId, style);
    }
    double ClientBalance(std::int32_t first, std::int32_t second, std::int32_t& inMoney) override
    {
        // Kept in the order received, because the slot swaps its two numbers: a driver's call with
        // 95 and 1 arrives here as 1 and 95.
        balanceArgs = {first, second};
        inMoney = 1;
        return 1500.5;
    }
    // Only compares and takes nothing off, so the rows of a test don't depend on one another. With
    // funds at 100, a payment of 50 passes and one of 500 fails.
    bool DebitClientBalance(std::int32_t, std::int32_t, double amount) override { return amount <= funds; }
    std::int32_t PrintTerminalReceipt(const std::vector<std::string>& lines, bool header, bool wait) override
    {
        printed = lines;
        printedWait = wait;
        printedHeader = header;
        return 0;
    }
    bool ShopInitialised() override { return shopReady; }
    bool LoadWare(std::int32_t code, TCardHostWare& ware) override
    {
        // The thread is noted so that a test can prove the question was carried over from the
        // worker to the main thread.
        askedOn = std::this_thread::get_id();
        // Counted ahead of the test for code 7, so one call for the wares 7 and 8 makes two
        // look-ups although only one is found.
        ++wareLookups;
        if (code != 7) return false;
        // 300 letters: more than the driver's 256-byte buffer holds.
        for (int i = 0; i < 300; ++i) ware.name += "Ж";
        ware.groupCode = 3;
        ware.groupName = "Напитки";
        ware.measurementUnits = "шт";
        ware.unitsCode = 796;
        ware.coefficient = 1;
        ware.unitIsPiece = true;
        ware.haveVat = true;
        ware.vat = 20;
        ware.taxSystem = 1;
        ware.wareType = 2;
        ware.markTypeCode = 5;
        ware.price = 89.9;
        return true;
    }
    std::int32_t ShowQrCode(const std::string& title, const std::string& subtitle, const std::string& text,
                            const std::uint8_t options[3]) override
    {
        askedOn = std::this_thread::get_id();
        // Stands for a window that can't be opened. The exception has to be caught on the host's
        // side, since the driver may only see a return code.
        if (qrThrows) throw rtl::Exception("окно не открылось");
        qr = {title, subtitle, text};
        qrOptions = {options[0], options[1], options[2]};
        return qrAnswer;
    }
    std::vector<std::int32_t> Substitutes(std::int32_t product) override
    {
        // Twelve codes, 100 to 111, are more than the nine places of the driver's record, so the
        // ninth and last one taken over is 108.
        if (product != 95) return {};
        std::vector<std::int32_t> codes;
        for (int i = 0; i < 12; ++i) codes.push_back(100 + i);
        return codes;
    }

    // The top bit is set on purpose of the mask: the driver's client reads 0x83 and 0x7F, which is
    // 3.
    std::uint8_t mode = 0x83;
    bool unattended = true;
    bool answer = true;
    bool overrun = true;
    std::string question;
    std::string typed;
    std::string barcode;
    TTermInputRequest input;
    std::string refusal;
    std::vector<std::string> printed;
    bool printedWait = false;
    bool printedHeader = false;
    // Atomic because the count belongs to tests in which a driver runs on a thread of its own.
    std::atomic<int> nameCalls{0};
    std::vector<std::string> shown;
    std::function<void(std::int32_t, std::int32_t)> whileShown;
    std::pair<std::int32_t, std::int32_t> balanceArgs;
    double funds = 100;
    bool shopReady = false;
    int wareLookups = 0;
    std::thread::id askedOn;
    std::vector<std::string> qr;
    std::vector<int> qrOptions;
    std::int32_t qrAnswer = 0;
    bool qrThrows = false;
};

// Gives each test a driver's record for terminal 1, the table reached through it, and a host bound
// to the fake workstation. The binding, the closing flag and the driver manager are global to the
// process, so whatever a test sets there must be undone before the next one runs.
class HostCallbacksTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        // The base is set up first here and torn down last below, so what it provides is there for
        // as long as the manager and the binding use it.
        DeskStoreTest::SetUp();
        manager = std::make_unique<TCardReaderManager>(dispatcher, opener);
        record.header.size = sizeof record;
        record.header.level = NR_CARD_INTERFACE_VERSION;
        record.termId = 1;
        record.hostInterface = GetRudTermInterface();
        // The table is taken from the record's hostInterface, the way a driver finds it, so the
        // tests also cover that path and not just the functions behind it.
        table = static_cast<const NrHostInterface*>(record.hostInterface)->callbacks;
        // The default is a host without a card manager. Tests that need one bind again with
        // manager.get(), which changes some answers: showing a message for terminal 1 then gives
        // -16, as no worker serves that terminal.
        Bind(nullptr);
    }
    void TearDown() override
    {
        // The binding holds plain pointers to the manager and the station, so it goes before the
        // manager is destroyed.
        UnbindCardHost();
        // Left set, the flag would make the slots of the following tests answer -6 at once.
        SetCardHostClosing(false);
        // Some tests install a driver manager that is a local variable of the test body, so the
        // global pointer must not be carried into the next test.
        terminals::SetCardDriverManager(nullptr);
        manager.reset();
        DeskStoreTest::TearDown();
    }
    // Replaces the whole binding. The event log is left unset, which the test of failed writes
    // depends on; a test that wants a journal has to fill a binding itself.
    void Bind(TCardReaderManager* m)
    {
        TCardHostBinding b;
        b.manager = m;
        b.dispatcher = &dispatcher;
        b.stationDb = adapter.get();
        b.station = &station;
        BindCardHost(b);
    }

    testing::TFillingOpener opener{1 << 20};
    std::unique_ptr<TCardReaderManager> manager;
    THostStation station;
    NrCardInterface record{};
    const NrHostCallbacks* table = nullptr;
};

TEST_F(HostCallbacksTest, TheInterfaceCarriesEveryServiceOfVersion33)
{
    const NrHostInterface* intf = GetRudTermInterface();
    // Drivers keep the pointer they were given, so a second request must return the same object,
    // not a fresh copy.
    EXPECT_EQ(intf, GetRudTermInterface()) << "built once";
    EXPECT_EQ(intf->header.level, 13u);
    EXPECT_EQ(intf->header.size, sizeof(NrHostInterface));
    EXPECT_EQ(table->header.level, 33u);
    EXPECT_EQ(table->header.size, sizeof(NrHostCallbacks));
    // Every place of the order holds a service except the three empty ones.
    const auto* slots = reinterpret_cast<const void* const*>(reinterpret_cast<const char*>(table) + sizeof(NrAbiHeader));
    // Behind the header the table is counted as plain pointers, so its size gives the number of
    // places. A slot added, removed or widened changes the 52 and with it the layout that built
    // drivers rely on.
    const std::size_t count = (sizeof(NrHostCallbacks) - sizeof(NrAbiHeader)) / sizeof(void*);
    EXPECT_EQ(count, 52u);
    // Byte offsets are turned into places: the header is taken off, then the rest is divided by
    // the size of a pointer.
    const std::set<std::size_t> empty = {
        (offsetof(NrHostCallbacks, empty1) - sizeof(NrAbiHeader)) / sizeof(void*),
        (offsetof(NrHostCallbacks, empty2) - sizeof(NrAbiHeader)) / sizeof(void*),
        (offsetof(NrHostCallbacks, empty3) - sizeof(NrAbiHeader)) / sizeof(void*),
    };
    // Comparing the two conditions catches both mistakes at once: a service missing from its
    // place, and a place meant to be empty that has been filled.
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(slots[i] == nullptr, empty.count(i) == 1) << "slot " << i;
}

// Proves that the driver's client looks at the level in the table's header before it reads a slot.
// The functions are all present in the copied table, so a refusal can come from the level alone.
TEST_F(HostCallbacksTest, ADriverOfAnOlderTableReachesOnlyWhatItsVersionHas)
{
    Exec("CREATE TABLE BonusCardCaterory (Id INTEGER, Name CHAR(40))");
    Exec("INSERT INTO BonusCardCaterory (Id, Name) VALUES (3, 'Золотая')");
    // Changed on a copy, because the real table is shared by the whole process. The interface and
    // the record are copied too, so that the chain from record to table leads to the old one.
    NrHostCallbacks old = *table;
    old.header.level = 6;
    NrHostInterface intf = *GetRudTermInterface();
    intf.callbacks = &old;
    NrCardInterface r = record;
    r.hostInterface = &intf;
    terminals::TRudTermCallbackClient client(&r);
    InWorker([&] {
        std::string name;
        EXPECT_EQ(client.GetBonusCardCategoryName(3, name), 0) << "+72 is there from version 6";
        EXPECT_EQ(name, "Золотая");
        std::int32_t refusal = 0, id = 0;
        NrOrder order{};
        EXPECT_EQ(client.OpenOrder(&order, nullptr, refusal, id), NR_CT_NOT_SUPPORTED) << "+92 needs version 7";
        // Not an answer of the host: the client finds level 6 too low for this slot and returns
        // its own value. The same question through the full table gives 3 below.
        EXPECT_EQ(client.GetApplicationMode(), -1) << "+192 needs version 22: the driver's own answer";
    });
    terminals::TRudTermCallbackClient current(&record);
    EXPECT_EQ(current.GetApplicationMode(), 3) << "the mode byte and 0x7F";
    EXPECT_TRUE(current.IsUnattendedMode());
}

TEST_F(HostCallbacksTest, EverySlotAnswersAtOnceWhileTheHostCloses)
{
    // From here on a slot has to answer without asking the workstation. Most rows expect -6; the
    // balance slot returns a number rather than a code and has the largest 32-bit integer as its
    // sign of failure.
    SetCardHostClosing(true);
    NrCardIdent card{};
    NrDelayedAddition items[2] = {};
    std::int32_t count = 2, refusal = 0, id = 0, flag = 0;
    char buffer[64] = {};
    NrOrder order{};
    NrOrderState state{};
    NrShiftState shift{};
    NrFuelingPointInfo fp{};
    NrBonusCalculation bonus{};
    NrFuelDiscountRequest discount{};
    NrTermReceipt receipt{};
    NrOverdraftQuery overdraft{};
    const struct {
        const char* name;
        std::function<std::int32_t()> call;
        std::int32_t expected;
    } rows[] = {
        {"QueryCardStatus", [&] { return table->QueryCardStatus(&record, 1, "1-2", 0, 0); }, -6},
        {"GetFuelOrWareName", [&] { return table->GetFuelOrWareName(&record, "", 0, 95, buffer, 64); }, -6},
        {"TermUserFeedback", [&] { return table->UserFeedback(&record, 2, nullptr, 0); }, -6},
        {"RecordNrCardDebit", [&] { return table->RecordNrCardDebit(&record, "1-2", 1, 95, 1000, 50, 50); }, -6},
        {"QueryNrCardStatus", [&] { return table->QueryNrCardStatus(&record, &card, 1); }, -6},
        {"QueryOverdraftPossibility", [&] { return table->QueryOverdraftPossibility(&record, &overdraft); }, -6},
        {"QueryDelayedCardAdditions", [&] { return table->QueryDelayedCardAdditions(&record, &card, 0, items, &count); }, -6},
        {"CalculateFuelDiscountForVimo", [&] { return table->CalculateFuelDiscountForVimo(&record, &discount); }, -6},
        {"CalculateBonusesRec", [&] { return table->CalculateBonuses(&record, &bonus); }, -6},
        {"OpenOrder", [&] { return table->OpenOrder(1, &order, nullptr, &refusal, &id); }, -6},
        {"OpenOrder's refusal", [&] { return refusal; }, 37},
        {"GetOrderState", [&] { return table->GetOrderState(1, 5, &state); }, -6},
        {"StopOrder", [&] { return table->StopOrder(1, 5); }, -6},
        {"GetShiftState", [&] { return table->GetShiftState(&record, &shift); }, -6},
        {"GetFuelingPointInfo", [&] { return table->GetFuelingPointInfo(&record, &fp); }, -6},
        {"PrintTerminalReceipt", [&] { return table->PrintTermReceipt(&record, &receipt); }, -6},
        {"IsUnattendedModeSlot", [&] { return table->IsUnattendedMode(); }, -6},
        {"HideQrCode", [&] { return table->HideQrCode(); }, -6},
        {"GetClientBalance",
         [&] { return static_cast<std::int32_t>(table->GetClientBalance(&record, 1, 2, &flag)); }, 2147483647},
    };
    // The calls run one at a time in the order of the table, which the row for OpenOrder's refusal
    // needs: it reads the variable that the row before it has just filled.
    for (const auto& row : rows) EXPECT_EQ(row.call(), row.expected) << row.name;
    // The request for the name of product 95 was among the rows, and it didn't get as far as the
    // workstation.
    EXPECT_EQ(station.nameCalls, 0);
}

TEST_F(HostCallbacksTest, AShutdownWhileADriverWaitsInASlotEndsAndTheSlotAnswersMinus6)
{
    Bind(manager.get());
    // Starts with a value no outcome of the slot should give here, so an answer that was not
    // written can't pass for the expected one.
    std::atomic<std::int32_t> answer{1};
    std::thread driver([&] {
        char buffer[64] = {};
        answer = table->GetFuelOrWareName(&record, "", 0, 95, buffer, 64);
    });
    // The driver's work waits in the main thread's queue; the main thread
    // does not serve it but shuts the card manager down.
    while (dispatcher.PendingCount() == 0) std::this_thread::yield();
    manager->Shutdown();
    // Returns only if the shutdown released the waiting slot; otherwise the test hangs here.
    driver.join();
    EXPECT_EQ(answer, NR_CT_REJECTED);
    // Serves the queue after the driver's thread has ended. Its buffer lived on that thread's
    // stack, so abandoned work that still ran would write into memory that no longer exists.
    dispatcher.ProcessPending();
    EXPECT_EQ(station.nameCalls, 0) << "the abandoned work never runs";
}

TEST_F(HostCallbacksTest, NamesShiftAndProducts)
{
    InWorker([&] {
        // Four bytes take three letters and the closing zero, so the five bytes of the name come
        // back as their first three.
        char small[4] = {};
        EXPECT_EQ(table->GetFuelOrWareName(&record, "", 0, 95, small, sizeof small), 0);
        EXPECT_EQ(std::string(small), rtl::codec::FromUtf8("Аи-95").substr(0, 3)) << "cut to the buffer";
        char buffer[64] = {};
        EXPECT_EQ(table->GetFuelOrWareName(&record, "", -1, 255, buffer, 64), 0);
        EXPECT_EQ(Utf(buffer), "Товары");
        // The workstation knows 95 only, and an unknown product gives -32 instead of an empty
        // name.
        EXPECT_EQ(table->GetFuelOrWareName(&record, "", 0, 92, buffer, 64), -32);

        NrShiftState shift{};
        // The level tells the slot which fields the caller's record has. A field that came with a
        // later level must be left alone, since an older driver's record may end before it.
        shift.header.level = 2;
        EXPECT_EQ(table->GetShiftState(&record, &shift), 0);
        EXPECT_EQ(shift.shiftNumber, 12);
        EXPECT_EQ(shift.isOpen, 1);
        EXPECT_EQ(shift.shiftId, 7);
        EXPECT_EQ(shift.closing, 0) << "level 2 has no closing flag";

        char name[128] = {};
        NrProductInfoEntry entries[2] = {};
        entries[0].productCode = 95;
        entries[0].name = name;
        entries[0].nameCapacity = 128;
        entries[1].productCode = 80;
        // The call as a whole succeeds although product 80 is unknown. Each entry has its own
        // status, so a driver must check that and not just the return code. The second entry also
        // passes no name buffer.
        EXPECT_EQ(table->GetProductInfo(1, 2, entries), 0);
        EXPECT_EQ(entries[0].status, 0);
        EXPECT_EQ(entries[0].price, 523000);
        EXPECT_EQ(Utf(name), "Аи-95");
        EXPECT_EQ(entries[1].status, -1);
    });
}

// GetProductList hands out the address of an array and not a copy, so the array must stay valid
// while drivers hold it. An unchanged list keeps its address, and a changed one gets a new array
// beside the old.
TEST_F(HostCallbacksTest, ProductCodesStayWhereTheyWereHandedOut)
{
    struct TCodes final : terminals::ICardHostServices {
        std::vector<std::int32_t> ProductCodes() override { return codes; }
        std::vector<std::int32_t> codes = {95, 92};
    } services;
    terminals::SetCardHostServices(&services);
    // The list is built from the services only when this is called; setting new codes alone
    // changes nothing for drivers.
    terminals::BuildProductCodeList();
    void* first = nullptr;
    std::int32_t count = 0;
    EXPECT_EQ(table->GetProductList(1, &first, &count), 0);
    ASSERT_EQ(count, 2);
    void* again = nullptr;
    EXPECT_EQ(table->GetProductList(1, &again, &count), 0);
    EXPECT_EQ(again, first) << "an unchanged list is the same array";
    services.codes = {80};
    terminals::BuildProductCodeList();
    void* changed = nullptr;
    EXPECT_EQ(table->GetProductList(1, &changed, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_NE(changed, first);
    // After the list shrank to one code, the old array is still read at its second place, as a
    // driver holding the first address and the count of 2 would do.
    EXPECT_EQ(static_cast<std::int32_t*>(first)[1], 92) << "the earlier array a driver may hold is still there";
    // The services object is local to this test, so the global pointer is cleared and the list
    // built again; otherwise code 80 would stay for later tests.
    terminals::SetCardHostServices(nullptr);
    terminals::BuildProductCodeList();
}

TEST_F(HostCallbacksTest, TerminalReceipts)
{
    NrTermReceipt receipt{};
    receipt.header.level = 1;
    // Two lines reach the printer: the text is split at its line breaks, and the last break
    // doesn't add an empty third line.
    receipt.text = "ЧЕК\r\nСумма 100\r\n";
    receipt.wait = 1;
    InWorker([&] { EXPECT_EQ(table->PrintTermReceipt(&record, &receipt), 0); });
    EXPECT_EQ(station.printed.size(), 2u);
    EXPECT_FALSE(station.printedWait) << "version 1 never waits";
    EXPECT_TRUE(station.printedHeader);
    receipt.header.level = 2;
    InWorker([&] { EXPECT_EQ(table->PrintTermReceipt(&record, &receipt), 0); });
    EXPECT_TRUE(station.printedWait);
    // Without a binding there is no workstation to print on, and that has a code of its own,
    // unlike the -6 of a closing host.
    UnbindCardHost();
    InWorker([&] { EXPECT_EQ(table->PrintTermReceipt(&record, &receipt), -42) << "no register"; });
}

TEST_F(HostCallbacksTest, UserFeedback)
{
    InWorker([&] {
        // A null record can't name a terminal, so the slot has only the calling thread to go by,
        // and that is no driver's worker here.
        EXPECT_EQ(table->UserFeedback(nullptr, 2, nullptr, 0), -16) << "no record outside a worker";
        EXPECT_EQ(table->UserFeedback(&record, 42, nullptr, 0), NR_CT_NOT_SUPPORTED) << "unknown function";
        EXPECT_EQ(table->UserFeedback(&record, 9, nullptr, 0), NR_CT_NOT_SUPPORTED);
        EXPECT_EQ(table->UserFeedback(&record, 3, nullptr, 0), NR_CT_CANCELLED) << "no message open";
        // The function is known but its data is missing, which gives -34, the code that a null
        // record of fuelling point or bonus data also gets.
        EXPECT_EQ(table->UserFeedback(&record, 7, nullptr, 0), -34);

        // A barcode never outruns the buffer the driver passes.
        station.barcode = std::string(3000, '7');
        // One buffer serves both ways: it carries the question in and the barcode out. Of the 3000
        // digits 15 fit, with the closing zero in the last byte.
        char code[16];
        std::strcpy(code, "Code?");
        EXPECT_EQ(table->UserFeedback(&record, 11, code, sizeof code), 0);
        EXPECT_EQ(std::strlen(code), sizeof code - 1);

        // The driver's validator is asked with 1251 text.
        station.typed = "Петров";
        // Five bytes leave room for four letters. The slot passes that limit on to the dialog as
        // maxLength and still cuts the text itself, as the fake ignores the limit.
        char out[5] = {};
        NrUfInputText in{};
        in.caption = "";
        in.prompt = "";
        in.buffer = out;
        in.capacity = sizeof out;
        EXPECT_EQ(table->UserFeedback(&record, 8, &in, 0), 0);
        EXPECT_EQ(station.input.maxLength, 4u);
        EXPECT_EQ(Utf(out), "Петр");
        station.typed.clear();
        EXPECT_EQ(table->UserFeedback(&record, 8, &in, 0), NR_CT_REJECTED) << "cancelled";

        // The driver's refusal and its message, however long, reach the dialog cut to the buffer.
        in.check = [](const char* text, void*, char* error, int32_t capacity) -> int32_t {
            std::memset(error, 'x', static_cast<std::size_t>(capacity));
            std::memcpy(error, rtl::codec::FromUtf8("Коротко").c_str(), 7);
            // Accepts texts of three letters or more, so "ab" is refused.
            return std::strlen(text) >= 3 ? 1 : 0;
        };
        station.typed = "ab";
        EXPECT_EQ(table->UserFeedback(&record, 8, &in, 0), NR_CT_REJECTED);
        EXPECT_EQ(station.refusal.substr(0, 14), "Коротко");
        // The last byte of the buffer is given up for the closing zero, so capacity - 1 letters
        // remain. Seven of them are the Cyrillic word, 14 bytes in UTF-8, and the rest are
        // single-byte fillers.
        EXPECT_EQ(station.refusal.size(), 14u + NR_UF_CHECK_ERROR_CAPACITY - 1 - 7);
    });
    Bind(manager.get());
    InWorker([&] { EXPECT_EQ(table->UserFeedback(&record, 2, nullptr, 0), -16) << "terminal without worker"; });
}

TEST_F(HostCallbacksTest, APinNeverOutrunsTheDriversBuffer)
{
    struct TLongPin final : ICardTermPinPrompt {
        bool AskTerminalPin(const std::string& prompt, std::string& pin) override
        {
            asked = prompt;
            // A form may return more than was asked for; 200 digits exceed both buffers tried
            // below.
            pin = std::string(200, '1');
            return true;
        }
        std::string asked;
    } form;
    // The form is registered by plain pointer for the plain workplace and is local to this test,
    // so it is taken out again before the test ends.
    SetTerminalPinForm(TPinWorkplace::Plain, &form);
    InWorker([&] {
        struct Row {
            const char* name;
            std::int32_t capacity;
            // Two limits apply and the smaller wins: the capacity less the closing zero, 8 giving
            // 7, and a fixed 63 digits, which holds even for a buffer of 256.
            std::size_t length;
        } rows[] = {{"a small buffer", 8, 7}, {"a large one stops at 63", 256, 63}};
        for (const Row& row : rows) {
            std::vector<char> buffer(static_cast<std::size_t>(row.capacity), 'x');
            // The prompt travels in the same buffer that later receives the PIN. It is therefore
            // overwritten, and has to be put in anew for every call.
            std::strcpy(buffer.data(), "PIN?");
            EXPECT_EQ(table->UserFeedback(&record, NR_UF_INPUT_LINE, buffer.data(), row.capacity), 0) << row.name;
            EXPECT_EQ(std::strlen(buffer.data()), row.length) << row.name;
        }
    });
    EXPECT_EQ(form.asked, "PIN?");
    SetTerminalPinForm(TPinWorkplace::Plain, nullptr);
    InWorker([&] {
        char buffer[8] = "PIN?";
        EXPECT_EQ(table->UserFeedback(&record, NR_UF_INPUT_LINE, buffer, 8), NR_CT_REJECTED) << "no form";
    });
}

TEST_F(HostCallbacksTest, AFailedWriteOfACardMovementReachesTheDriver)
{
    NrCardIdent card{};
    card.accountNumber = 5;
    NrCardOperation op{};
    op.quantity = 1000;
    // Bound without an event log: the write fails.
    const struct {
        const char* name;
        std::function<std::int32_t()> call;
    } rows[] = {
        {"RecordNrCardRecharge", [&] { return table->RecordNrCardRecharge(&record, "1-2", 1, 95, 1, 50, 50); }},
        {"RecordNrCardDebit", [&] { return table->RecordNrCardDebit(&record, "1-2", 1, 95, 1, 50, 50); }},
        {"RecordNrCardCredit", [&] { return table->RecordNrCardCredit(&record, "1-2", 1, 95, 1, 50, 50); }},
        {"RecordNrCardDebit2", [&] { return table->RecordNrCardDebit2(&record, &card, &op); }},
        {"RecordNrCardCredit2", [&] { return table->RecordNrCardCredit2(&record, &card, &op); }},
        {"RecordNrCardRecharge2", [&] { return table->RecordNrCardRecharge2(&record, &card, &op); }},
    };
    // A driver that got 0 here would take the movement as recorded. The failure has to come back
    // as a refusal through the old forms with a card number and through the newer ones with
    // records alike.
    for (const auto& row : rows) EXPECT_EQ(row.call(), NR_CT_REJECTED) << row.name;
    op.purseType = 9;
    // The write would fail here too, so NOT_SUPPORTED instead of REJECTED shows that the purse
    // kind is checked before anything is written.
    EXPECT_EQ(table->RecordNrCardCredit2(&record, &card, &op), NR_CT_NOT_SUPPORTED) << "purse kinds 8 to 10";
}

// A journal that counts what it is given, or refuses it.
class TCountingLog final : public data::TShopEventLog {
public:
    TCountingLog() : TShopEventLog(1) {}
    void StoreDataRec(const void*, std::size_t) override
    {
        // Throws as a real journal does when it can't write. The slot has to turn this into a
        // return code, because an exception must not pass through the table into a driver.
        if (refuse) throw rtl::Exception("диск полон");
        ++stored;
    }
    bool refuse = false;
    int stored = 0;
};

TEST_F(HostCallbacksTest, JournalRecordsOfTheDriver)
{
    TCountingLog log;
    // Filled by hand, since Bind leaves the event log out.
    TCardHostBinding b;
    b.dispatcher = &dispatcher;
    b.stationDb = adapter.get();
    b.station = &station;
    b.eventLog = &log;
    BindCardHost(b);
    NrCardIdent card{};
    card.accountNumber = 5;
    NrCardOperation op{};
    op.quantity = 1000;
    // Stays all zero and is used by two rows: as a bonus change of 0 points it succeeds without a
    // record, while as a granted discount the same data is written.
    NrBonusEvent bonus{};
    NrBonusCardOperation bonusOp{};
    bonusOp.cardNumber = "12";
    const struct {
        const char* name;
        std::function<std::int32_t()> call;
        int records;
    } rows[] = {
        {"a debit", [&] { return table->RecordNrCardDebit2(&record, &card, &op); }, 1},
        {"a top-up", [&] { return table->RecordNrCardRecharge(&record, "1-2", 1, 95, 1, 50, 50); }, 1},
        {"a bonus change of 0 points is not logged", [&] { return table->LogCardBonusCharge(&record, &bonus); }, 0},
        {"a discount granted", [&] { return table->LogVestedDiscount(&record, &bonus); }, 1},
        {"a bonus card operation", [&] { return table->RecordNrBonusCardOperation(&record, &bonusOp); }, 1},
        {"the old bonus change forwards", [&] { return table->LogCardBonusChargeOld(&record, 1, 2, 5, 7, 0); }, 1},
    };
    for (const auto& row : rows) {
        const int before = log.stored;
        EXPECT_EQ(row.call(), 0) << row.name;
        // The journal is shared by the rows, so the growth during one call is compared, not the
        // total.
        EXPECT_EQ(log.stored - before, row.records) << row.name;
    }
    log.refuse = true;
    EXPECT_EQ(table->RecordNrCardCredit2(&record, &card, &op), NR_CT_REJECTED) << "the journal refused it";
}

// Covers the order of the checks as well as their codes: several rows break two rules at once, and
// the expected code tells which was asked first.
TEST_F(HostCallbacksTest, CardStatusQuestionsInTheirOrder)
{
    terminals::TCardReaderDriverManager drivers;
    terminals::TCardTermDescriptor d;
    d.termID = 1;
    d.termName = "Касса";
    // Card 777 and the operation count of card 12-40 are entered below under the same 5. If these
    // numbers differ, the controls have nothing to find for terminal 1.
    d.fuelPaymentID = 5;
    d.ControlFuelDebits = true;
    drivers.SetTerminals({d});
    terminals::SetCardDriverManager(&drivers);
    Bind(manager.get());
    // The 2 is the day's maximum of operations. Card 12-40 is entered with two, so it has reached
    // it and its next question gives -31.
    manager->DebitControl().Configure(60, 2);
    // Makes 777 a card debited just now. A question of kind 1 then gives -29, while kind 2 passes
    // for the same number.
    manager->DebitControl().Register(5, "777", 60, rtl::Now());
    CardTranCounter().Update(5, "12-40", 2, rtl::Now());
    // The flag tells a card that is merely refused, -10, from one to be seized, -11.
    manager->StopList().Load({{41, false}, {42, true}});
    Exec("CREATE TABLE Clients (ClientCode INTEGER, InStopList BOOLEAN, IsDisabled BOOLEAN, ProductStopList CHAR(40))");
    Exec("INSERT INTO Clients VALUES (1, 0, 0, '')");
    Exec("INSERT INTO Clients VALUES (2, 1, 0, '')");
    Exec("INSERT INTO Clients VALUES (3, 0, 1, '')");
    InWorker([&] {
        EXPECT_EQ(table->QueryCardStatus(&record, 1, "777", 0, 0), -29);
        EXPECT_EQ(table->QueryCardStatus(&record, 2, "777", 0, 0), 0) << "LNR debits not controlled";
        const struct {
            const char* name;
            std::int32_t number, client, kind, expected;
        } rows[] = {
            {"a free card of a served client", 50, 1, 1, 0},
            {"stop list first, before the client", 41, 3, 1, -10},
            {"a card to be seized", 42, 1, 1, -11},
            {"the day's maximum of operations", 40, 1, 1, -31},
            {"no such client", 50, 9, 1, -47},
            {"client in the stop list", 50, 2, 1, -10},
            {"client not served", 50, 3, 1, -39},
            {"clients are asked about own cards only", 50, 3, 2, 0},
        };
        for (const auto& row : rows) {
            NrCardIdent card{};
            // Issuer 12 and the printed number together form the key for the count of operations,
            // "12-40". The stop list above holds the printed number alone.
            card.issuerCode = 12;
            card.printedNumber = row.number;
            card.clientCode = row.client;
            // Card 41 with client 3 would be refused for either reason and gives the code of the
            // card's stop list. Client 3 passes with kind 2, because the client is then not looked
            // up at all.
            EXPECT_EQ(table->QueryNrCardStatus(&record, &card, row.kind), row.expected) << row.name;
        }
    });
}

TEST_F(HostCallbacksTest, OneMessageATerminal)
{
    std::int32_t nested = 1;
    // The second message is sent from inside the first one's ShowMessage. It must be refused at
    // once: waiting for the first to close would block for ever, as the first can't return before
    // this call does.
    station.whileShown = [&](std::int32_t, std::int32_t) {
        nested = table->UserFeedback(&record, NR_UF_SHOW_MESSAGE, const_cast<char*>("Вторая"), 1);
    };
    InWorker([&] {
        EXPECT_EQ(table->UserFeedback(&record, NR_UF_SHOW_MESSAGE, const_cast<char*>("Первая"), 2), 0);
    });
    EXPECT_EQ(nested, NR_CT_INTERRUPTED) << "a second message while the first is open";
    EXPECT_EQ(station.shown.size(), 1u) << "nothing shown for it";
    // Taken off so that the next message is a plain one, without a call nested in it. It also
    // refers to a local variable of this test.
    station.whileShown = nullptr;
    InWorker([&] { EXPECT_EQ(table->UserFeedback(&record, NR_UF_SHOW_MESSAGE, const_cast<char*>("Снова"), 2), 0); });
    EXPECT_EQ(station.shown.size(), 2u) << "closed messages make room";
}

// The checks have an order that the rows pin down: an amount of 0 is accepted before the client is
// even looked up, as client 9 doesn't exist. After that come the client, the product and, last,
// the money.
TEST_F(HostCallbacksTest, ClientAccounts)
{
    Exec("CREATE TABLE Clients (ClientCode INTEGER, ClientName CHAR(40), InStopList BOOLEAN, IsDisabled BOOLEAN, "
         "ProductStopList CHAR(40))");
    Exec("CREATE TABLE Accounts (ClientCode INTEGER, AccountNumber INTEGER, AccountName CHAR(40))");
    // The barred products are one text with commas, so 92 is refused for this client and 95 goes
    // on to the check of funds.
    Exec("INSERT INTO Clients VALUES (1, 'ООО Ромашка', 0, 0, '92, 80')");
    Exec("INSERT INTO Clients VALUES (2, 'Стоп', 1, 0, '')");
    Exec("INSERT INTO Clients VALUES (3, 'Закрыт', 0, 1, '')");
    Exec("INSERT INTO Accounts VALUES (1, 10, 'Топливо')");
    InWorker([&] {
        const struct {
            const char* name;
            std::int32_t client, amount, product, expected;
        } rows[] = {
            {"nothing to pay", 9, 0, 95, 0},        {"no such client", 9, 50, 95, -47},
            {"client in the stop list", 2, 50, 95, -10}, {"client not served", 3, 50, 95, -39},
            {"product barred for the client", 1, 50, 92, -48}, {"funds short", 1, 500, 95, -49},
            {"paid", 1, 50, 95, 0},
        };
        for (const auto& row : rows) {
            NrClientProductCheck check{};
            check.clientCode = row.client;
            check.a = row.amount;
            check.b = row.product;
            // The only row that must take money is the last, 50 out of 100. The same client with
            // 500 passes all the checks before and fails at the workstation's debit.
            EXPECT_EQ(table->CheckClientForProduct(&record, &check), row.expected) << row.name;
        }
        char client[8] = {}, account[64] = {};
        EXPECT_EQ(table->GetClientInfo(&record, 1, 10, client, sizeof client, account, sizeof account), 0);
        // Seven letters and the closing zero fill the eight bytes; the account name has a larger
        // buffer of its own and comes back whole.
        EXPECT_EQ(std::strlen(client), 7u) << "cut to the buffer";
        EXPECT_EQ(Utf(account), "Топливо");
        EXPECT_EQ(table->GetClientInfo(&record, 7, 7, client, sizeof client, account, sizeof account), NR_CT_REJECTED);
        std::int32_t inMoney = 0;
        EXPECT_DOUBLE_EQ(table->GetClientBalance(&record, 95, 1, &inMoney), 1500.5);
        EXPECT_EQ(inMoney, 1);
    });
    EXPECT_EQ(station.balanceArgs, (std::pair<std::int32_t, std::int32_t>{1, 95})) << "the second word first";
}

TEST_F(HostCallbacksTest, PurseOverridesFromTheStationsActivityLimits)
{
    Exec("CREATE TABLE ActLimits (AccountNumber INTEGER, ProductCode INTEGER, LimitType INTEGER, "
         "LimitValue INTEGER, StartTime DATE, EndTime DATE)");
    // A limit with a start and no end, so it holds whatever the day on which the test runs.
    Exec("INSERT INTO ActLimits VALUES (5, 95, 1, 40000, '2000-01-01', NULL)");
    NrCardIdent card{};
    card.accountNumber = 5;
    NrPurseOverrides items[2] = {};
    for (auto& o : items) {
        o.header.size = sizeof o;
        o.header.level = 2;
    }
    items[0].purseIndex = 0;
    items[0].purseKind = 1;
    items[0].productCode = 95;
    items[1].purseIndex = 1;
    items[1].purseKind = 0;
    items[1].productCode = 0;
    // Carries a value both ways: the number of entries offered on the way in, the number answered
    // on the way out. It has to be set again before every call.
    std::int32_t count = 2;
    InWorker([&] { EXPECT_EQ(table->GetNrCardPurseOverrides(&record, &card, items, &count), 0); });
    EXPECT_EQ(count, 2);
    // The single row has limit type 1 and appears as the daily limit. The monthly flag stays 0, so
    // a driver must look at the flags and not take a limit of 0 for "none".
    EXPECT_EQ(items[0].hasDailyLimit, 1);
    EXPECT_DOUBLE_EQ(items[0].dailyLimit, 40000);
    EXPECT_EQ(items[0].hasMonthlyLimit, 0);
    // The workstation offers twelve, and the record has room for nine. The rest is dropped without
    // an error.
    EXPECT_EQ(items[0].substituteCount, 9) << "at most 9 substitutes";
    EXPECT_EQ(items[0].substitutes[8], 108);
    EXPECT_EQ(items[1].hasDailyLimit, 0);
    EXPECT_EQ(items[1].substituteCount, 0) << "money purses have none";
    // Only the first entry is set back to level 1, yet neither is answered: the result is a
    // success with a count of 0.
    items[0].header.level = 1;
    count = 2;
    InWorker([&] { EXPECT_EQ(table->GetNrCardPurseOverrides(&record, &card, items, &count), 0); });
    EXPECT_EQ(count, 0) << "entries that name no purse";
}

// Amounts follow the regional format (a decimal comma here).
TEST_F(HostCallbacksTest, OverdraftQuestion)
{
    // A limit that isn't exceeded is left out, here the monthly one. The purse type chooses the
    // format: type 1 gives the quantity as short as possible, 2,5, and type 0 below gives money
    // with two decimals, 10,00. There a daily excess of 0.0005 is also small enough to be left
    // out.
    EXPECT_EQ(OverdraftQuestion(1, 2.5, 0), "ПРЕВЫШЕНИЕ ЛИМИТА КАРТЫ\r\n   дневного - на 2,5\r\nРАЗРЕШИТЬ ОТПУСК?");
    EXPECT_EQ(OverdraftQuestion(0, 0.0005, 10),
              "ПРЕВЫШЕНИЕ ЛИМИТА КАРТЫ\r\n   месячного - на 10,00\r\nРАЗРЕШИТЬ ОТПУСК?");
    NrOverdraftQuery q{};
    q.purseType = 1;
    q.dailyOverdraft = 3;
    InWorker([&] { EXPECT_EQ(table->QueryOverdraftPossibility(&record, &q), 0); });
    EXPECT_NE(station.question.find("дневного - на 3"), std::string::npos);
    station.answer = false;
    InWorker([&] { EXPECT_EQ(table->QueryOverdraftPossibility(&record, &q), -5); });
    station.overrun = false;
    // The operator would agree, so the refusal can only come from the station's option being off.
    station.answer = true;
    InWorker([&] { EXPECT_EQ(table->QueryOverdraftPossibility(&record, &q), -5) << "option off"; });
}

// Adds the two tables of additions made elsewhere and waiting for their card. A driver names the
// last one it has applied; the look-up returns what is newer and deletes rows that are used up.
// The helpers write card rows and show which rows are left.
class DelayedAdditionsTest : public HostCallbacksTest {
protected:
    void SetUp() override
    {
        HostCallbacksTest::SetUp();
        Exec("CREATE TABLE DelayedCardAdds (RecID INTEGER, AccountNumber INTEGER, EndDate DATE, AddData CHAR(20), "
             "AddDataEx CHAR(60))");
        Exec("CREATE TABLE DelayedBonusAdds (RecID INTEGER, GlobalID INTEGER, AccountNumber INTEGER, "
             "AddData CHAR(20), AddTime DATE)");
    }
    // The rows belong to account 5, the one the tests ask about. An empty date is stored as NULL
    // and means no expiry. The code goes into AddDataEx, with AddData left NULL.
    void CardRow(int recId, const std::string& endDate, const std::string& code)
    {
        Exec("INSERT INTO DelayedCardAdds (RecID, AccountNumber, EndDate, AddData, AddDataEx) VALUES (" +
             std::to_string(recId) + ", 5, " + (endDate.empty() ? "NULL" : "'" + endDate + "'") + ", NULL, '" + code +
             "')");
    }
    // The parameter hides the fixture's callback table of the same name. The ids are sorted, so
    // the result can be compared with a plain list.
    std::vector<std::int32_t> RecIds(const std::string& table)
    {
        std::vector<std::int32_t> ids;
        for (const auto& row : connection->Query("SELECT RecID FROM " + table + " ORDER BY RecID").Rows)
            ids.push_back(rtl::VarToInt(row[0]));
        return ids;
    }
};

TEST_F(DelayedAdditionsTest, CardAdditionsAreCutToTheBufferAndSpentRowsDeleted)
{
    // Goods code 3 with 100 whole and 0.25 more, which the second form of the slot returns as
    // 100.25.
    const std::string code = core::EncodeDelayedCardAdd(3, 100, 0.25);
    CardRow(1, "", code);            // applied already
    CardRow(2, "2001-01-01", code);  // expired
    // Five rows that count, 3 to 7, of which the first has a date far ahead and the others none.
    for (int id = 3; id <= 7; ++id) CardRow(id, id == 3 ? "2999-01-01" : "", code);
    CardRow(8, "", "DEADBEEF");      // does not decode: kept
    InWorker([&] {
        NrCardIdent card{};
        card.accountNumber = 5;
        NrDelayedAddition items[2] = {};
        std::int32_t count = 2;
        // The 1 is the last addition the card has applied, so row 1 is spent. Five rows are
        // waiting and two fit; the others must stay in the store for the next question.
        EXPECT_EQ(table->QueryDelayedCardAdditions2(&record, &card, 1, items, &count), 0);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(items[0].id, 3);
        EXPECT_EQ(items[0].goodsCode, 3);
        EXPECT_DOUBLE_EQ(items[0].value, 100.25);
        count = 5;
        NrDelayedAddition whole[5] = {};
        // Finds all five again, including those already returned above: handing an addition to the
        // driver doesn't delete it, only a later applied id or the expiry does.
        EXPECT_EQ(table->QueryDelayedCardAdditions(&record, &card, 1, whole, &count), 0);
        EXPECT_EQ(count, 5);
        EXPECT_DOUBLE_EQ(whole[4].value, 100) << "the first form carries whole amounts";
    });
    EXPECT_EQ(RecIds("DelayedCardAdds"), (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8}))
        << "applied and expired rows go; an undecodable one stays";
}

TEST_F(DelayedAdditionsTest, BonusAdditionsAfterTheLastGlobalIdOrMadeHere)
{
    const std::string code = core::EncodeDelayedBonusAdd(15);
    // Each entry is the row, its global id and its data. With 10 as the last id applied, ids 10
    // and 5 are spent, 11 and 12 are newer, and -1 marks an addition made at this station. The
    // text "00" doesn't decode.
    for (const auto& [rec, global, data] : std::vector<std::tuple<int, int, std::string>>{
             {1, 10, code}, {2, 11, code}, {3, -1, code}, {4, 12, "00"}, {5, 5, "00"}})
        Exec("INSERT INTO DelayedBonusAdds (RecID, GlobalID, AccountNumber, AddData) VALUES (" + std::to_string(rec) +
             ", " + std::to_string(global) + ", 5, '" + data + "')");
    InWorker([&] {
        NrCardIdent card{};
        card.accountNumber = 5;
        NrDelayedAddition items[4] = {};
        std::int32_t count = 4;
        EXPECT_EQ(table->QueryDelayedBonusAdditions(&record, &card, 10, items, &count), 0);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(items[0].id, 2);
        // A bonus addition has no goods, and this field carries its global id instead: 11 for the
        // newer row, -1 for the one made here. The row itself is named by id.
        EXPECT_EQ(items[0].goodsCode, 11);
        EXPECT_EQ(items[0].value, 15);
        EXPECT_EQ(items[1].goodsCode, -1);
    });
    // Row 5 is deleted though its data can't be read, as its global id 5 is already behind. Row 4
    // can't be read either but is newer, so it is kept and not reported.
    EXPECT_EQ(RecIds("DelayedBonusAdds"), (std::vector<std::int32_t>{2, 3, 4}))
        << "rows up to the last global id go; an undecodable newer one stays";
}

TEST_F(DelayedAdditionsTest, ABonusAdditionSpentIsDeletedAfterTheSlotReturned)
{
    Exec("INSERT INTO DelayedBonusAdds (RecID, GlobalID, AccountNumber, AddData) VALUES (4, 12, 5, 'x')");
    std::atomic<bool> returned{false};
    // A thread of the test's own, so that nobody serves the queue while the slot runs. If the slot
    // waited for the main thread, the join below would block for ever.
    std::thread driver([&] {
        EXPECT_EQ(table->LogAndDelDelayedBonusAdd(&record, 4, 15, 5), 0);
        returned = true;
    });
    driver.join();
    EXPECT_TRUE(returned) << "it answers at once, without the main thread";
    // The slot has answered but the row is still there: the deletion only waits in the queue until
    // the main thread serves it. A driver's 0 therefore doesn't mean that the row is gone yet.
    EXPECT_EQ(RecIds("DelayedBonusAdds").size(), 1u);
    dispatcher.ProcessPending();
    EXPECT_TRUE(RecIds("DelayedBonusAdds").empty());
}

// Follows the two-step way in which a driver learns sizes: a buffer too small is refused with a
// code of its own, -35 for the card number and -36 for the receipt, and the length needed is
// written into the capacity field.
TEST_F(HostCallbacksTest, FindCardTranParamsWritesWithinTheDriversBuffers)
{
    Bind(manager.get());
    auto debit = std::make_unique<TDebitAndRefundData>();
    debit->TermID = 1;
    debit->TranID = 70;
    debit->ProductCode = 95;
    // The purse counts quantity, so the driver reads paidByMoney as 0. The price isn't stored here
    // but follows from the debit: 100.00 for 2000 ml is 50 a litre.
    debit->Flags = kPurseByQuantity;
    debit->Quantity = 2000;
    debit->Sum = rtl::Currency::FromDouble(100);
    NrCardTranResult data{};
    std::string number = "4000123";
    std::string block = "RECEIPT";
    data.cardNumber = number.data();
    data.data = block.data();
    data.dataLength = static_cast<std::int32_t>(block.size());
    debit->SetCardData(data);
    std::string error;
    // Ownership passes to the manager's list, where the slot finds the debit by its number 70. The
    // test stops here if it wasn't stored, since the rest would have nothing to look up.
    ASSERT_TRUE(manager->Debits().Record(std::move(debit), error)) << error;
    InWorker([&] {
        EXPECT_EQ(table->FindCardTranParams(71, nullptr, nullptr), -32);
        char small[4];
        NrDebitCardParams card{};
        card.cardNumber = small;
        card.cardNumberCapacity = sizeof small;
        EXPECT_EQ(table->FindCardTranParams(70, &card, nullptr), -35);
        // Seven digits and the closing zero.
        EXPECT_EQ(card.cardNumberCapacity, 8) << "the length needed";
        char big[16];
        card.cardNumber = big;
        // The capacity was overwritten with the length needed, so it has to be set to the size of
        // the new buffer before the next try.
        card.cardNumberCapacity = sizeof big;
        char receipt[4];
        NrDebitTranParams params{};
        params.receiptData = receipt;
        params.receiptCapacity = sizeof receipt;
        EXPECT_EQ(table->FindCardTranParams(70, &card, &params), -36);
        // The receipt is a block of bytes with its own length, so 7 is enough and no closing zero
        // is counted. For the same reason it is compared below with an explicit length.
        EXPECT_EQ(params.receiptCapacity, 7);
        char receipt2[16];
        params.receiptData = receipt2;
        params.receiptCapacity = sizeof receipt2;
        EXPECT_EQ(table->FindCardTranParams(70, &card, &params), 0);
        EXPECT_STREQ(big, "4000123");
        EXPECT_EQ(std::string(receipt2, 7), "RECEIPT");
        EXPECT_EQ(params.paidByMoney, 0);
        EXPECT_EQ(params.doseMl, 2000);
        EXPECT_DOUBLE_EQ(params.price, 50);
    });
}

// A forecourt with one fuelling point (3) of one pump (31) carrying product
// 95 at 50.00 from 2 to 50 litres.
class TOrderForecourt final : public IExternalOrderForecourt {
public:
    // Answers 0 with the pump filled in, or the refusal code the driver is to receive. The order
    // of the checks matters to the tests: the point, then the product, then the panel.
    std::int32_t ChoosePump(std::int32_t, std::int32_t fp, std::int32_t product, bool takesCardPanel,
                            TOrderPump& pump) override
    {
        if (fp != 3) return 35;
        if (product != 95) return 36;
        if (panelWaitsForCard && !takesCardPanel) return 54;
        // Pump 31 at 50.00, with 2000 and 50000 ml as the smallest and largest dose. The slot
        // checks the dose against these, not the forecourt.
        pump = {31, 50.0, 2000, 50000, 1};
        return 0;
    }
    bool ReservePump(std::int32_t, std::int32_t pumpId) override
    {
        reserved = pumpId;
        return true;
    }
    void ReleasePump(std::int32_t, std::int32_t) override { reserved = 0; }
    void StartPump(std::int32_t, std::int32_t, const TOrderStart& s) override
    {
        // Fails before the start is noted, like a pump that can't be reached.
        if (failStart) throw rtl::Exception("нет связи");
        started = s;
    }
    // Lets a test decide which order the pump is busy with; 0 means none.
    bool PumpRunsOrder(std::int32_t, std::int32_t orderId) override { return orderId == runs; }
    void StopPump(std::int32_t, std::int32_t pumpId) override { stopped = pumpId; }

    bool panelWaitsForCard = false;
    bool failStart = false;
    std::int32_t reserved = 0;
    std::int32_t runs = 0;
    std::int32_t stopped = 0;
    TOrderStart started;
};

// Takes an order through its whole life: refused, opened with a pump reserved, started, stopped,
// and opened once more for a start that fails. The steps share one forecourt and one card, so each
// relies on the state the one before has left.
TEST_F(HostCallbacksTest, OrdersAreSizedRefusedAndStarted)
{
    terminals::TCardReaderDriverManager drivers;
    terminals::TCardTermDescriptor d;
    d.termID = 1;
    d.termName = "Улица";
    d.fuelPaymentID = 5;
    drivers.SetTerminals({d});
    terminals::SetCardDriverManager(&drivers);
    TOrderForecourt fc;
    SetExternalOrderForecourt(&fc);
    NrOrderType bySum{};
    bySum.bySum = 1;
    NrOrderCard card{};
    card.header.level = 4;
    card.paymentFlags = 1;
    card.cardNumber = "123";
    InWorker([&] {
        const struct {
            const char* name;
            std::int32_t fp, product, dose;
            double sum;
            bool bySumOrder;
            std::int32_t flags;
            std::int32_t refusal;
        } rows[] = {
            {"no such fuelling point", 4, 95, 10000, 0, false, 1, 35},
            {"no pump with the product", 3, 92, 10000, 0, false, 1, 36},
            {"dose below the minimum", 3, 95, 1000, 0, false, 1, 3},
            {"dose above the maximum", 3, 95, 60000, 0, false, 1, 4},
            {"sum too small", 3, 95, -1, 50, true, 1, 3},
            {"a card no payment type takes", 3, 95, 10000, 0, false, 0x20, 17},
        };
        for (const auto& row : rows) {
            NrOrder order{};
            order.type = row.bySumOrder ? &bySum : nullptr;
            order.fuelingPointId = row.fp;
            order.productCode = row.product;
            order.doseMl = row.dose;
            // The row with a sum of 50 is too small by its dose: at 50.00 a litre it buys 1000 ml,
            // below the minimum of 2000, so it gets the same refusal as a small dose.
            order.sum = row.sum;
            card.paymentFlags = row.flags;
            std::int32_t refusal = 0, id = -1;
            EXPECT_EQ(table->OpenOrder(1, &order, &card, &refusal, &id), NR_CT_REJECTED) << row.name;
            EXPECT_EQ(refusal, row.refusal) << row.name;
            // A refused order must not hand out a number, and the -1 from before the call shows
            // that the slot left it untouched.
            EXPECT_EQ(id, -1) << row.name;
        }
        // The last row left flags that no payment type takes. Without this the next order would be
        // refused with 17 before the panel is asked.
        card.paymentFlags = 1;
        fc.panelWaitsForCard = true;
        NrOrder order{};
        order.fuelingPointId = 3;
        order.productCode = 95;
        order.doseMl = 10000;
        std::int32_t refusal = 0, id = -1;
        EXPECT_EQ(table->OpenOrder(1, &order, &card, &refusal, &id), NR_CT_REJECTED);
        EXPECT_EQ(refusal, 54) << "a panel waiting for a card, the driver without flag 0x200";
        fc.panelWaitsForCard = false;

        // An order by sum of 100.00 at 50.00 gets 2000 ml before the pump is reserved.
        order.type = &bySum;
        // A dose of -1 means that the sum decides. The slot works out 2000 ml, just the allowed
        // minimum, and writes dose and price back into the driver's order.
        order.doseMl = -1;
        order.sum = 100;
        EXPECT_EQ(table->OpenOrder(1, &order, &card, &refusal, &id), 0);
        EXPECT_EQ(order.doseMl, 2000);
        EXPECT_DOUBLE_EQ(order.price, 50);
        EXPECT_EQ(fc.reserved, 31);
        EXPECT_GT(id, 0);

        NrCardTranParams params{};
        EXPECT_EQ(table->StartOrder(1, id, &order, &card, &params, &refusal), 0);
        EXPECT_EQ(fc.started.doseMl, 2000);
        EXPECT_TRUE(fc.started.byMoney);
        EXPECT_EQ(fc.started.cardNumber, "123");

        // StopOrder for an order the pump no longer runs changes nothing.
        fc.runs = 0;
        // The order is still known to the host, but the pump says it isn't running it. Stopping
        // the pump anyway could cut off somebody else's fuelling.
        EXPECT_EQ(table->StopOrder(1, id), NR_CT_REJECTED);
        EXPECT_EQ(fc.stopped, 0);
        fc.runs = id;
        EXPECT_EQ(table->StopOrder(1, id), 0);
        EXPECT_EQ(fc.stopped, 31);
        EXPECT_EQ(table->StopOrder(1, id), NR_CT_REJECTED) << "the order is gone";

        // A start that fails is refused with 39 and the pump released.
        order.sum = 100;
        EXPECT_EQ(table->OpenOrder(1, &order, &card, &refusal, &id), 0);
        fc.failStart = true;
        EXPECT_EQ(table->StartOrder(1, id, &order, &card, &params, &refusal), NR_CT_REJECTED);
        EXPECT_EQ(refusal, 39);
        // The reservation made by OpenOrder must be given back when the start fails, or the pump
        // would stay blocked. The order is also forgotten, so its number leads to no pump.
        EXPECT_EQ(fc.reserved, 0);
        EXPECT_EQ(ExternalOrders().PumpOf(id), 0);
    });
    SetExternalOrderForecourt(nullptr);
}

TEST_F(HostCallbacksTest, WaresAreDescribedOnTheMainThreadWithinTheirBuffers)
{
    NrWareInfo items[2] = {};
    items[0].code = 7;
    items[1].code = 8;
    InWorker([&] { table->GetWareInfo(items, 2); });
    // Without a shop the records are left as they were, and found stays 0.
    EXPECT_EQ(station.wareLookups, 0) << "no shop: nothing is looked up";
    EXPECT_EQ(items[0].found, 0);
    station.shopReady = true;
    InWorker([&] { table->GetWareInfo(items, 2); });
    EXPECT_EQ(station.askedOn, std::this_thread::get_id()) << "the workstation is asked on the main thread";
    EXPECT_EQ(items[0].found, 1);
    EXPECT_EQ(std::strlen(items[0].name), sizeof items[0].name - 1) << "the name cut to the buffer";
    // The buffer holds 255 letters of one byte each and a closing zero; converted to UTF-8 the
    // same text has 510 bytes.
    EXPECT_EQ(Utf(items[0].name), [] {
        std::string s;
        for (int i = 0; i < 255; ++i) s += "Ж";
        return s;
    }());
    EXPECT_EQ(items[0].groupCode, 3);
    EXPECT_EQ(Utf(items[0].groupName), "Напитки");
    EXPECT_EQ(Utf(items[0].measurementUnits), "шт");
    EXPECT_EQ(items[0].unitsCode, 796);
    EXPECT_EQ(items[0].unitIsPiece, 1);
    EXPECT_EQ(items[0].haveVat, 1);
    EXPECT_DOUBLE_EQ(items[0].vat, 20);
    EXPECT_EQ(items[0].wareType, 2);
    EXPECT_EQ(items[0].markTypeCode, 5);
    EXPECT_DOUBLE_EQ(items[0].price, 89.9);
    // One unknown code doesn't spoil the call: ware 7 is filled in, and ware 8 is marked as not
    // found with an empty name.
    EXPECT_EQ(items[1].found, 0) << "an unknown ware";
    EXPECT_EQ(items[1].name[0], 0);
    InWorker([&] { table->GetWareInfo(nullptr, 3); });
    // Still the two look-ups for 7 and 8. The count of 3 is ignored because there is no array to
    // go with it.
    EXPECT_EQ(station.wareLookups, 2) << "no array: nothing asked";
}

TEST_F(HostCallbacksTest, TheQrCodeGoesToTheWorkstationWithItsDefaults)
{
    const std::u16string title = u"Оплата 100 р.", text = u"https://qr.nspk.ru/AD10";
    const struct {
        const char* name;
        const char16_t_abi* title;
        const char16_t_abi* subtitle;
        std::vector<std::string> shown;
    } rows[] = {
        {"texts as given", title.c_str(), u"", {"Оплата 100 р.", "Отсканируйте для оплаты", "https://qr.nspk.ru/AD10"}},
        {"no title", nullptr, nullptr, {"QR-код СБП", "Отсканируйте для оплаты", "https://qr.nspk.ru/AD10"}},
    };
    // An empty subtitle and a missing one both get the default text; the title is replaced when it
    // is null. The UTF-16 texts arrive at the workstation as UTF-8.
    for (const auto& row : rows) {
        // A value no answer uses, so a call that doesn't return a code would show.
        std::int32_t code = -99;
        InWorker([&] { code = table->ShowQrCode(row.title, row.subtitle, text.c_str(), 1, 0, 2); });
        EXPECT_EQ(code, 0) << row.name;
        EXPECT_EQ(station.qr, row.shown) << row.name;
        EXPECT_EQ(station.qrOptions, (std::vector<int>{1, 0, 2})) << row.name;
        EXPECT_EQ(station.askedOn, std::this_thread::get_id()) << row.name;
    }
    station.qrAnswer = -15;
    std::int32_t code = 0;
    InWorker([&] { code = table->ShowQrCode(title.c_str(), nullptr, text.c_str(), 0, 0, 0); });
    EXPECT_EQ(code, -15) << "the workstation's answer: no QR window";
    station.qrThrows = true;
    InWorker([&] { code = table->ShowQrCode(title.c_str(), nullptr, text.c_str(), 0, 0, 0); });
    EXPECT_EQ(code, -1) << "a failing window answers -1, nothing crosses the table";
}

TEST_F(HostCallbacksTest, AFuelingPointIsDescribedByItsNumber)
{
    struct TPoints final : IExternalOrderForecourt {
        void DescribeFuelingPoint(bool byNumber, NrFuelingPointInfo& info) override
        {
            askedOn = std::this_thread::get_id();
            // A look-up by id instead of by number would leave a -1 in the list.
            numbers.push_back(byNumber ? info.fuelingPoint : -1);
            // Starts as "not found". The slot judges by this field: while it is 0 the driver gets
            // NR_CT_REJECTED.
            info.value2 = 0;
            if (info.fuelingPoint != 4) return;
            info.value2 = 31;  // the point's id
            // More than the driver's record has places for, so the slot must cut the count before
            // the driver loops over the nozzles by it.
            info.nozzleCount = 12;
            info.productCodes[0] = 95;
        }
        std::thread::id askedOn;
        std::vector<std::int32_t> numbers;
    } points;
    SetExternalOrderForecourt(&points);
    NrFuelingPointInfo info{};
    info.header.size = sizeof info;
    std::int32_t found = -99, missing = -99, none = -99;
    InWorker([&] {
        found = table->GetFuelingPointInfoByNumber(4, &info);
        NrFuelingPointInfo other{};
        missing = table->GetFuelingPointInfoByNumber(9, &other);
        // The null record is refused before the forecourt is asked, which is why the list of
        // numbers ends after 4 and 9.
        none = table->GetFuelingPointInfoByNumber(4, nullptr);
    });
    SetExternalOrderForecourt(nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(info.fuelingPoint, 4);
    EXPECT_EQ(info.value2, 31) << "the id written back";
    EXPECT_EQ(info.nozzleCount, NR_FP_NOZZLES) << "never more nozzles than the record holds";
    EXPECT_EQ(info.productCodes[0], 95);
    EXPECT_EQ(missing, NR_CT_REJECTED) << "no such number";
    EXPECT_EQ(none, -34);
    EXPECT_EQ(points.numbers, (std::vector<std::int32_t>{4, 9})) << "asked by number";
    EXPECT_EQ(points.askedOn, std::this_thread::get_id()) << "on the main thread";
    NrFuelingPointInfo absent{};
    InWorker([&] { found = table->GetFuelingPointInfoByNumber(4, &absent); });
    EXPECT_EQ(found, NR_CT_REJECTED) << "without a forecourt no point is known";
}

TEST_F(HostCallbacksTest, TheOldBonusSlotCalculatesWithoutTheGroupsText)
{
    for (const char* t : SchemaTables()) Exec(std::string("CREATE TABLE ") + t);
    Exec("INSERT INTO BonusAddSchema (SchemaId, DateBegin, DateEnd, SaleType, DefaultFormula) VALUES "
         "(4, '1899-12-30 00:00:00.000', '1899-12-30 00:00:00.000', 2, 'QTY * 2')");
    TCardRequestContext& context = CardRequests().Context();
    // The context is shared by all card requests, so a copy is kept and put back before the
    // expectations. No later test then works with this test's store.
    const TCardRequestContext saved = context;
    context.db = adapter.get();
    context.cardTerminalWorkplace = true;  // calculated here, settled by the terminal
    // Not empty beforehand, so the check can tell a text that was cleared from one that was never
    // touched.
    char text[64] = "x";
    NrBonusCalculation q{};
    q.header.size = sizeof q;
    // The record claims level 16, but the old slot treats it as version 1 whatever it says, so the
    // text is returned empty.
    q.header.level = 16;
    // No schema is named. The slot looks for one that fits and writes its number back.
    q.schemeRef = -1;
    q.accountNumber = 7;
    q.productCode = 1;
    // The formula counts litres while the record counts millilitres: 10000 becomes 10, and QTY * 2
    // gives 20 points.
    q.quantity = 10000;  // ml
    q.price = 50;
    q.amount = 500;
    q.text = text;
    q.textCapacity = sizeof text;
    std::int32_t code = -99, none = -99;
    InWorker([&] {
        code = table->CalculateBonusesOld(&record, &q);
        none = table->CalculateBonusesOld(&record, nullptr);
    });
    context = saved;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(q.schemeRef, 4) << "the schema found";
    EXPECT_DOUBLE_EQ(q.bonusPoints, 20) << "10 litres times 2";
    EXPECT_DOUBLE_EQ(q.result, 500) << "the sum back";
    EXPECT_STREQ(text, "") << "version 1 has no groups text";
    EXPECT_EQ(none, -34);
}

TEST(OrderTexts, RefusalNamesAndDescriptions)
{
    const struct {
        std::int32_t code;
        bool withCode;
        const char* text;
    } rows[] = {
        {0, false, "Заказ принят"},
        {54, false, "ККТ не работает"},
        {34, true, "34 (ТРК занята)"},
        {5, true, "Отказ #5"},
        {-1, false, "Отказ #-1"},
    };
    // Code 5 has no name of its own, so its text is built from the number, and asking for the code
    // in front doesn't repeat it.
    for (const auto& row : rows) EXPECT_EQ(terminals::RejectOrderReasonNameRu(row.code, row.withCode), row.text);
    NrOrderType type{};
    type.bySum = 1;
    type.byOutput = 1;
    NrOrder order{};
    order.type = &type;
    order.fuelingPointId = 3;
    order.productCode = 95;
    // A dose of -1 is left out of the description and the sum is shown in its place.
    order.doseMl = -1;
    order.sum = 100;
    EXPECT_EQ(OrderDescription(order, "123", "Аи-95"), "Тип: по сумме по факту; Карта: 123; Сумма: 100,00р; ТРК3; НП: Аи-95");
    EXPECT_EQ(DoseForSum(100, 50), 2000);
    // A price of 0 gives a dose of 0 instead of a division by zero.
    EXPECT_EQ(DoseForSum(100, 0), 0);
    // 10 divided by 3 is 3.3333 litres, cut to 3333 ml. Rounding up to 3334 ml would cost 10.002,
    // more than the 10 paid.
    EXPECT_EQ(DoseForSum(10, 3), 3333) << "never more than was paid for";
}

TEST(ProductStopList, ListsAndUnreadableItems)
{
    const struct {
        const char* list;
        std::int32_t product;
        bool in;
    } rows[] = {
        {"", 95, false}, {"95", 95, true}, {"92, 95", 95, true}, {"92;80", 95, false}, {"x, 95", 95, true},
        {"950", 95, false}, {"  95 \r\n", 95, true},
    };
    // Items are compared as whole numbers, so 950 doesn't bar 95. Blanks and line breaks around an
    // item don't matter, and an item that isn't a number is skipped without ending the search, as
    // "x, 95" shows.
    for (const auto& row : rows) EXPECT_EQ(ProductInStopList(row.list, row.product), row.in) << row.list;
}

}  // namespace
}  // namespace station
