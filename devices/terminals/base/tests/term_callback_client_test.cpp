// The host callback client against fake host tables of versions 1 to 33:
// which services each version reaches, the fixed answers without them, the
// message style word, the shown-message flag and product names from
// several terminal threads at once.
#include "devices/terminals/base/term_callback_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "devices/terminals/base/tests/fake_host.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace terminals {
namespace {

using testing::FakeHostTables;
using testing::Host;

TEST(TermCallbackClient, ServicesByTableVersion)
{
    // A row pairs a table version with one call and its expected answer. Each lambda folds its
    // outputs into a single number, so services with different signatures fit one table.
    struct Row {
        const char* name;
        std::uint32_t version;
        std::function<std::int32_t(TRudTermCallbackClient&)> call;
        std::int32_t result;
        const char* hostSlot;  // nullptr: the host must not be called
    };
    auto name = [](TRudTermCallbackClient& c) {
        std::string n;
        return c.GetFuelOrWareName("", false, 95, n);
    };
    auto feedback = [](TRudTermCallbackClient& c) { return c.UserFeedback(5, nullptr, 0); };
    // Returns the user's answer on success and the client's result otherwise. A 2 in the table is
    // thus what the host answered, and -15 the fixed answer without the service; the start value
    // -1 would show an answer that was never written.
    auto ask = [](TRudTermCallbackClient& c) {
        std::int32_t answer = -1;
        std::int32_t r = c.AskUser("Карта", "Продолжить?", 4, answer);
        return r == 0 ? answer : r;
    };
    auto order = [](TRudTermCallbackClient& c) {
        NrOrder o{};
        o.fuelingPointId = 2;
        std::int32_t refusal = -1, id = -1;
        return c.OpenOrder(&o, nullptr, refusal, id);
    };
    auto receipt = [](TRudTermCallbackClient& c) { return c.PrintTermReceipt("ЧЕК"); };
    auto mode = [](TRudTermCallbackClient& c) { return c.GetApplicationMode(); };
    auto unattended = [](TRudTermCallbackClient& c) { return c.IsUnattendedMode() ? 1 : 0; };
    // The value goes in as 2.5 and is scaled by ten on success. The expected 50 means the host's
    // 5.0 replaced it; an untouched value would give 25.
    auto number = [](TRudTermCallbackClient& c) {
        double v = 2.5;
        const std::int32_t args[6] = {};
        std::int32_t r = c.InputNumber("Сумма", "Введите", 0, v, args);
        return r == 0 ? static_cast<std::int32_t>(v * 10) : r;
    };
    auto category = [](TRudTermCallbackClient& c) {
        std::string n;
        return c.GetBonusCardCategoryName(1, n);
    };
    // A filled slot is not enough for a service. AskUser and InputNumber both go through
    // UserFeedback, which version 2 already reaches, yet they need versions 4 and 22 because an
    // older host would not know their requests.
    const Row rows[] = {
        {"v1 name without the service", 1, name, -32, nullptr},
        {"v1 feedback without the service", 1, feedback, 0, nullptr},
        {"v1 card status is there", 1, [](auto& c) { return c.QueryCardStatus(2, "0012-000345"); }, 0,
         "QueryCardStatus"},
        {"v2 name", 2, name, 0, "GetFuelOrWareName"},
        {"v2 feedback", 2, feedback, 0, "UserFeedback"},
        {"v2 question needs 4", 2, ask, -15, nullptr},
        {"v4 question", 4, ask, 2, "UserFeedback"},
        {"v4 category name needs 6", 4, category, -32, nullptr},
        {"v4 order needs 7", 4, order, -15, nullptr},
        {"v7 order", 7, order, 0, "OpenOrder"},
        {"v7 category name", 7, category, 0, "GetBonusCardCategoryName"},
        {"v7 receipt needs 13", 7, receipt, -15, nullptr},
        {"v13 receipt", 13, receipt, 0, "PrintTermReceipt"},
        {"v16 mode needs 22", 16, mode, -1, nullptr},
        {"v16 unattended needs 22", 16, unattended, 0, nullptr},
        {"v16 number needs 22", 16, number, -15, nullptr},
        {"v22 mode", 22, mode, 3, "GetApplicationMode"},
        {"v22 unattended", 22, unattended, 1, "IsUnattendedMode"},
        {"v22 number", 22, number, 50, "UserFeedback"},
        {"v33 mode", 33, mode, 3, "GetApplicationMode"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        FakeHostTables host(row.version);
        TRudTermCallbackClient client(&host.pci);
        EXPECT_EQ(client.Version(), static_cast<std::int32_t>(row.version));
        EXPECT_EQ(row.call(client), row.result);
        const auto calls = Host().Calls();
        if (row.hostSlot) {
            // Exactly one host call is allowed, so the client must decide from the table itself
            // and not probe other services first.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], row.hostSlot);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

// StartOrder and OrderCancelled depend on the OpenOrder slot as well: emptying that one slot makes
// both answer -15, although the table version is 7 in both rows.
TEST(TermCallbackClient, OrderServicesFollowTheOpenOrderSlot)
{
    struct Row {
        const char* name;
        bool openOrder;
        std::int32_t start, cancelled;
    } rows[] = {{"with OpenOrder", true, 0, 0}, {"without OpenOrder", false, -15, -15}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        FakeHostTables host(7);
        if (!row.openOrder) host.table.OpenOrder = nullptr;
        TRudTermCallbackClient client(&host.pci);
        std::int32_t refusal = 0;
        EXPECT_EQ(client.StartOrder(9, nullptr, nullptr, nullptr, refusal), row.start);
        EXPECT_EQ(client.OrderCancelled(9), row.cancelled);
        if (row.openOrder) {
            EXPECT_EQ(Host().orderArgs, (std::vector<std::int32_t>{4, 9}));  // terminal id first
        }
    }
}

// RefundPerformed is sent only if the table is at least version 7 and both its own slot and
// QueryCardRefund are filled. Its result is 0 in every case, so the number of host calls is what
// tells the rows apart.
TEST(TermCallbackClient, RefundPerformedFollowsTheRefundQuerySlot)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        bool query, performed;
        bool called;
    } rows[] = {
        {"both slots", 7, true, true, true},
        {"without the refund query", 7, false, true, false},
        {"without its own slot", 7, true, false, false},
        {"table older than 7", 6, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        FakeHostTables host(row.version);
        if (!row.query) host.table.QueryCardRefund = nullptr;
        if (!row.performed) host.table.RefundPerformed = nullptr;
        TRudTermCallbackClient client(&host.pci);
        EXPECT_EQ(client.RefundPerformed(nullptr, nullptr, 1, 2), 0);
        EXPECT_EQ(Host().Calls().size(), row.called ? 1u : 0u);
    }
}

// The host's 0 becomes true and a refusal such as -6 becomes false. A host that cannot be asked
// also gives false, so a missing service never permits a refund.
TEST(TermCallbackClient, CardRefundQuery)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        std::int32_t answer;
        bool result;
        bool called;
    } rows[] = {
        {"host agrees", 7, 0, true, true},
        {"host refuses", 7, -6, false, true},
        {"table older than 7", 6, 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        Host().answer = row.answer;
        FakeHostTables host(row.version);
        TRudTermCallbackClient client(&host.pci);
        EXPECT_EQ(client.QueryCardRefund(1, 250, nullptr, 3, 0, 0, 0), row.result);
        EXPECT_EQ(Host().Calls(), row.called ? std::vector<std::string>{"QueryCardRefund flag=1 value=250 a=3"}
                                             : std::vector<std::string>{});
    }
}

// The query that names the card gets the refund itself: identifiers,
// product, price, volume and the debit's data block, asked again at the
// size the host names when the block is larger than the first buffer.
TEST(TermCallbackClient, PendingCardRefundNamesTheCardAndCarriesTheRefund)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        bool hasRefund;
        std::size_t dataSize;
        std::int32_t lengthWritten;  // -1: the data's own
        bool result;
        // Number of host queries: two when the block has to be fetched again with a larger buffer,
        // none when the table is too old to be asked.
        std::size_t calls;
    } rows[] = {
        {"a refund with a short data block", 34, true, 40, -1, true, 1},
        {"a block larger than the first buffer", 34, true, 3000, -1, true, 2},
        {"a refund without data", 34, true, 0, -1, true, 1},
        {"the host holds none", 34, false, 0, -1, false, 1},
        {"a length beyond the buffer", 34, true, 40, 5000, false, 1},
        {"a negative length", 34, true, 40, -7, false, 1},
        {"a table that cannot name the refund", 33, true, 40, -1, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        FakeHostTables host(row.version);
        Host().hasRefund = row.hasRefund;
        Host().refund.orderId = 31;
        Host().refund.refundId = 32;
        Host().refund.productCode = 92;
        Host().refund.paidByMoney = 1;
        Host().refund.price = 52.4;
        Host().refund.volumeMl = 7000;
        Host().refund.sum = 366.8;
        // The bytes depend on their position and begin with a zero, so a copy that is shifted, cut
        // or treated as zero-terminated text fails the comparison at the end.
        for (std::size_t i = 0; i < row.dataSize; ++i) Host().refundData.push_back(static_cast<char>(i * 7));
        // Replaces the true length by 5000 or -7 while the data stays 40 bytes. Such a length is
        // refused after the first query; it must neither be used to copy data nor lead to a second
        // query.
        if (row.lengthWritten != -1) Host().refundLength = row.lengthWritten;
        TRudTermCallbackClient client(&host.pci);
        TPendingCardRefund refund;
        EXPECT_EQ(client.QueryPendingCardRefund(1, 250, "0077-004321", refund), row.result);
        EXPECT_EQ(Host().Calls().size(), row.calls);
        if (row.calls > 0) {
            EXPECT_EQ(Host().Calls().front(), "QueryCardRefund flag=1 value=250 card=0077-004321");
        }
        // A refused query promises nothing about the refund's fields, so they are compared only
        // after success.
        if (!row.result) continue;
        EXPECT_EQ(refund.OrderId, 31);
        EXPECT_EQ(refund.RefundId, 32);
        EXPECT_EQ(refund.Product, 92);
        EXPECT_TRUE(refund.ByMoney);
        EXPECT_DOUBLE_EQ(refund.Price, 52.4);
        EXPECT_EQ(refund.VolumeMl, 7000);
        EXPECT_DOUBLE_EQ(refund.Sum, 366.8);
        EXPECT_EQ(std::string(refund.Data.begin(), refund.Data.end()), Host().refundData);
    }
}

TEST(TermCallbackClient, NoHostInterface)
{
    // A card interface without a host table: all pointers are null and only the header level is
    // set. The version is then -1, which fails each version check, so the fixed answers come
    // without a pointer being followed.
    NrCardInterface pci{};
    pci.header.level = 304;
    TRudTermCallbackClient client(&pci);
    std::string n;
    EXPECT_EQ(client.Version(), -1);
    EXPECT_EQ(client.GetFuelOrWareName("", false, 95, n), -32);
    EXPECT_EQ(client.QueryCardStatus(1, "x"), 0);
    EXPECT_EQ(client.PrintTermReceiptWait("x"), -15);
    // Even a null card interface is accepted. The terminal number is then 0 and the mode -1.
    TRudTermCallbackClient none(nullptr);
    EXPECT_EQ(none.GetTermID(), 0);
    EXPECT_EQ(none.GetApplicationMode(), -1);
}

TEST(TermCallbackClient, ReceiptWaitsFromVersion16)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        bool wait;
        // The level of the receipt record the host received and its wait field; -1 stands for a
        // record of the first form, which brings no wait value.
        std::int32_t level, hostWait;
    } rows[] = {
        {"13 prints without waiting", 13, false, 2, 0},
        {"13 knows only the first form", 13, true, 1, -1},
        {"15 knows only the first form", 15, true, 1, -1},
        {"16 waits", 16, true, 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        FakeHostTables host(row.version);
        TRudTermCallbackClient client(&host.pci);
        // Below version 16 the waiting call falls back to the level 1 record instead of failing,
        // while the plain call already uses level 2 with a wait of 0 at version 13. Both report
        // success.
        EXPECT_EQ(row.wait ? client.PrintTermReceiptWait("Строка") : client.PrintTermReceipt("Строка"), 0);
        EXPECT_EQ(Host().receiptLevel, row.level);
        EXPECT_EQ(Host().receiptWait, row.hostWait);
        // The host gets its own encoding, not the UTF-8 of the caller.
        EXPECT_EQ(Host().lastText, rtl::codec::FromUtf8("Строка"));
    }
}

TEST(TermCallbackClient, MessageStyleWord)
{
    struct Row {
        const char* name;
        // The time-out sits in bits 8 to 15 above the style bits. For kind 1 and 30 s: 30 is 0x1E,
        // shifted to 0x1E00, plus 0x02 gives 0x1E02. For kind 0 with 10 s and the Cancel flag:
        // 0x0A00 + 0x10 + 0x01 = 0x0A11.
        std::int32_t kind, timeout, flags, style;
    } rows[] = {
        {"normal", 0, 0, 0, 0x001},
        {"yellow with 30 s", 1, 30, 0, 0x1E02},
        {"red has Cancel and no colour bits", 2, 0, 0, 0x010},
        {"normal with Cancel flag", 0, 10, 1, 0x0A11},
        {"negative time-out counts as 0", 0, -5, 0, 0x001},
        {"255 s is the longest", 1, 255, 0, 0xFF02},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MakeMessageStyle(row.kind, row.timeout, row.flags), row.style);
    }
    Host().Reset();
    FakeHostTables host(33);
    TRudTermCallbackClient client(&host.pci);
    try {
        // 300 does not fit the eight bits of the time-out and would spill into higher bits, so it
        // is refused before the host is called. A negative value is not an error and is sent as 0.
        client.ShowMessage("x", 0, 300, 0);
        ADD_FAILURE() << "300 s accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "invalid timeout");
    }
    EXPECT_TRUE(Host().Calls().empty());
    EXPECT_EQ(client.ShowMessage("x", 0, -5, 0), 0);
    EXPECT_EQ(Host().lastSize, 1);
}

// MessageShown decides whether ShowOrUpdateMessage sends a show or an update request. It may
// change to false only after the host has accepted the hide, otherwise the next text would be sent
// as a new message while the old one is still on the screen.
TEST(TermCallbackClient, RefusedHideKeepsTheMessageShown)
{
    Host().Reset();
    FakeHostTables host(33);
    TRudTermCallbackClient client(&host.pci);
    ASSERT_EQ(client.ShowOrUpdateMessage("Поднесите карту", 0, 0, 0), 0);
    EXPECT_EQ(Host().lastCode, NR_UF_SHOW_MESSAGE);
    EXPECT_TRUE(client.MessageShown);
    ASSERT_EQ(client.ShowOrUpdateMessage("Ждите", 0, 0, 0), 0);
    EXPECT_EQ(Host().lastCode, NR_UF_UPDATE_MESSAGE);

    Host().feedbackAnswer = -6;
    EXPECT_EQ(client.HideMessage(), -6);
    EXPECT_TRUE(client.MessageShown);
    Host().feedbackAnswer = 0;
    // The refused hide left the flag set, so this text goes out as an update. After the accepted
    // hide below, the same method has to start with a show request again.
    client.ShowOrUpdateMessage("Снова", 0, 0, 0);
    EXPECT_EQ(Host().lastCode, NR_UF_UPDATE_MESSAGE);
    EXPECT_EQ(client.HideMessage(), 0);
    EXPECT_FALSE(client.MessageShown);
    client.ShowOrUpdateMessage("Новое", 0, 0, 0);
    EXPECT_EQ(Host().lastCode, NR_UF_SHOW_MESSAGE);

    // The answer -8 is the user's cancel and the only one tried here that gives true. It is set
    // back to 0 before InputLine, which reads the same answer.
    Host().feedbackAnswer = -8;
    EXPECT_TRUE(client.UserCancelled());
    Host().feedbackAnswer = 0;
    EXPECT_FALSE(client.UserCancelled());
    std::string line;
    ASSERT_EQ(client.InputLine("Номер машины", line), 0);
    // The entered text comes back in UTF-8, ready to compare with the literal.
    EXPECT_EQ(line, "ответ");
}

TEST(TermCallbackClient, TransactionContext)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        bool slot;
        bool raises;
    } rows[] = {
        {"v33 hands out the context", 33, true, false},
        {"v22 lacks it", 22, true, true},
        {"v33 with an empty slot", 33, false, true},
    };
    // Only the address matters: the client has to hand the host's pointer through unchanged,
    // without looking at what it points to.
    int marker = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        Host().context = &marker;
        FakeHostTables host(row.version);
        if (!row.slot) host.table.GetCurrentTransactionContext = nullptr;
        TRudTermCallbackClient client(&host.pci);
        // A too old table and an empty slot raise the same text. This service has no fixed answer,
        // so a caller can tell a missing service from a null context, which stands for no running
        // transaction.
        if (row.raises) {
            try {
                client.GetCurrentTransactionContext();
                ADD_FAILURE() << "no exception";
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(),
                             "Функция GetCurrentTransactionContext недоступна. Произведите обновление ПО");
            }
        } else {
            EXPECT_EQ(client.GetCurrentTransactionContext(), &marker);
        }
    }
}

TEST(TermCallbackClient, PaymentListsOfTheTransactionContext)
{
    // The context the host hands out is the transaction's property list.
    auto sale = NewPaymentList();
    sale->AddItem(2, nullptr, rtl::Currency::FromInt(50), 10)->SetQuantity(2500);
    struct Row {
        const char* name;
        bool context;  // the host has a running transaction
        bool withList;
        bool input;    // the sale's list is read back
    } rows[] = {
        {"the sale's list", true, true, true},
        {"a transaction without a list", true, false, false},
        {"no transaction", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        auto props = core::NewPropList();
        if (row.withList) props->Put("InputPaymentList", rtl::Variant(rtl::IntfPtr<rtl::IInterface>(sale)));
        // The host gets a bare pointer, so props has to outlive the client's calls; it is declared
        // in the loop body and lives to the end of the round. Without a transaction the list
        // exists but is not handed out.
        Host().context = row.context ? props.Get() : nullptr;
        FakeHostTables host(33);
        TRudTermCallbackClient client(&host.pci);
        const auto input = client.GetInputPaymentList();
        // Compares addresses: the sale's own list object has to come back, not a copy of it.
        EXPECT_EQ(input.Get() == sale.Get(), row.input);
        EXPECT_EQ(input == nullptr, !row.input);
        // The driver's list goes back; a nil one changes nothing.
        client.SetResultPaymentList(nullptr);
        EXPECT_FALSE(props->HasKey("ResultPaymentList"));
        // A copy is a different object from the sale's list, so the comparison below cannot
        // succeed by finding the input list under the result's key.
        auto result = sale->Copy();
        client.SetResultPaymentList(result);
        rtl::Variant back;
        IntfPtr<IPaymentList> list;
        // The result is stored whenever there is a transaction, also when that transaction had no
        // input list. Without one the call drops the result quietly, and the lookup in the unused
        // props fails.
        EXPECT_EQ(props->Lookup("ResultPaymentList", back) && VariantToPaymentList(back, list) && list == result,
                  row.context);
    }
    {
        SCOPED_TRACE("a host without the context service");
        Host().Reset();
        FakeHostTables host(22);
        TRudTermCallbackClient client(&host.pci);
        // No context service is reported as an exception, unlike a missing transaction, which
        // gives a null list.
        EXPECT_THROW(client.GetInputPaymentList(), rtl::Exception);
    }
}

TEST(TermCallbackClient, WareInformation)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        bool slot;
        // Without the service each mark has to be reset to 0, as if no ware had been found; the
        // marks of 1 set below would otherwise pass for the host's answer.
        std::vector<std::int32_t> found;  // 1 for each ware found
        bool asked;
    } rows[] = {
        {"the host knows one of two", 27, true, {1, 0}, true},
        {"an older table", 26, true, {0, 0}, false},
        {"an empty slot", 27, false, {0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        Host().products[7] = "Масло";
        FakeHostTables host(row.version);
        if (!row.slot) host.table.GetWareInfo = nullptr;
        TRudTermCallbackClient client(&host.pci);
        std::vector<NrWareInfo> items(2);
        items[0].code = 7;
        items[1].code = 8;
        items[0].found = items[1].found = 1;  // whatever the caller left there
        client.GetWareInfo(items);
        EXPECT_EQ((std::vector<std::int32_t>{items[0].found, items[1].found}), row.found);
        const auto calls = Host().Calls();
        // Both wares are asked for in one host call, not one call per ware.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetWareInfo"), row.asked ? 1 : 0);
        if (row.asked) {
            // The name is compared as the very bytes put into the host's product list, whereas the
            // product name test stores the host's encoding and expects UTF-8 back.
            EXPECT_STREQ(items[0].name, "Масло");
        }
    }
}

TEST(TermCallbackClient, ProductNames)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        std::int32_t hostAnswer;
        std::int32_t code;
        // Two substitutes with different meanings: "<Не найден>" if the host answered but does not
        // know the code, and "<Код 95>" with the code itself if the host failed or could not be
        // asked.
        const char* expected;
    } rows[] = {
        {"known product", 33, 0, 95, "АИ-95"},
        {"unknown product with the service", 33, 0, 80, "<Не найден>"},
        {"host fails", 33, -6, 95, "<Код 95>"},
        {"host lacks the service", 7, 0, 95, "<Код 95>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host().Reset();
        Host().answer = row.hostAnswer;
        Host().products[95] = rtl::codec::FromUtf8("АИ-95");
        FakeHostTables host(row.version);
        TRudTermCallbackClient client(&host.pci);
        EXPECT_EQ(client.GetProductName(row.code), row.expected);
    }

    Host().Reset();
    Host().products[92] = rtl::codec::FromUtf8("АИ-92");
    FakeHostTables host(33);
    TRudTermCallbackClient client(&host.pci);
    // Code is the input of each entry, and name and price are filled in at the same position. An
    // unknown code does not fail the whole query; it gets the substitute name, as for a single
    // product.
    std::vector<TTermProductInfo> list(2);
    list[0].Code = 92;
    list[1].Code = 1;
    ASSERT_EQ(client.GetProductInfo(2, list), 0);
    EXPECT_EQ(list[0].Name, "АИ-92");
    EXPECT_DOUBLE_EQ(list[0].Price, 52.5);
    EXPECT_EQ(list[1].Name, "<Не найден>");
}

TEST(TermCallbackClient, ProductNamesFromSeveralTerminalsAtOnce)
{
    Host().Reset();
    Host().products[92] = rtl::codec::FromUtf8("АИ-92");
    Host().products[95] = rtl::codec::FromUtf8("АИ-95");
    // Two tables stand for two terminals. All four threads still share the one fake host behind
    // them and its product list, which is filled before the first thread starts.
    FakeHostTables a(33), b(33);
    std::vector<std::thread> threads;
    // Counted atomically because all threads may add to it; the check itself is made once in the
    // main thread.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a client of its own, odd ones on table a and even ones on table b,
            // so two threads also meet on the same table. The thread number is captured by value,
            // since the loop variable changes while the threads run.
            TRudTermCallbackClient client(t % 2 ? &a.pci : &b.pci);
            for (int i = 0; i < 50; ++i) {
                // In the same round neighbouring threads ask for different products: at i = 0
                // thread 0 asks for 92 and thread 1 for 95. A name buffer shared between clients
                // would then show up as a wrong name.
                const bool even = (i + t) % 2 == 0;
                if (client.GetProductName(even ? 92 : 95) != (even ? "АИ-92" : "АИ-95")) ++wrong;
            }
        });
    // The threads hold references to the tables and the counter, so they have to end before the
    // count is read and before these go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace terminals
