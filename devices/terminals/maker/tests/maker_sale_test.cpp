// The sale road end to end on the pty RFR reader: access card at start,
// fuel pre-debit and debit by money, a refund of 10 l of a 40 l sale, a
// money pre-debit and the debit reusing its discount, a credit and a
// delayed top-up applied by the load hook. Every operation writes the card
// once and the host hears of it only after that write.
#include <gtest/gtest.h>

#include <vector>

#include "data/db/station_db.h"
#include "devices/terminals/maker/tests/maker_station.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {
namespace {

using namespace makertest;
using Op = TTermOperation;

// The station store behind the fake host: its card journal and the client
// accounts the client information form reads.
class TStationStore {
public:
    explicit TStationStore(const std::string& name)
        : connection(data::stationdb::StationDbPath(os::testing::FreshTestFolder(name)))
    {
        connection.Exec("CREATE TABLE CardJournal (Kind TEXT, TranId INTEGER, Quantity INTEGER, Amount REAL, "
                        "Points INTEGER, CardWrites INTEGER)");
        Host().store = &connection;
    }
    ~TStationStore() { Host().store = nullptr; }

    // (kind, quantity, card writes seen) of the transaction's journal rows, in order.
    std::vector<std::tuple<std::string, std::int32_t, int>> Rows(std::int32_t tranId)
    {
        std::vector<std::tuple<std::string, std::int32_t, int>> out;
        for (const auto& r : connection.Query("SELECT Kind, Quantity, CardWrites FROM CardJournal WHERE TranId = ? "
                                              "ORDER BY rowid",
                                              {rtl::Variant(tranId)})
                                 .Rows)
            out.emplace_back(rtl::VarToStr(r[0]), rtl::VarToInt(r[1]), rtl::VarToInt(r[2]));
        return out;
    }

    db::TSqliteDeskConnection connection;
};

// The host stored the operation's journal only after the card held it: every
// row saw all the operation's block writes.
void ExpectHostHeardAfterTheWrite(TMakerStation& st, TStationStore& store, std::int32_t tranId)
{
    const auto rows = store.Rows(tranId);
    ASSERT_FALSE(rows.empty());
    for (const auto& [kind, quantity, writes] : rows) EXPECT_EQ(writes, st.Writes()) << kind;
}

std::int32_t TranNumber(TMakerStation& st) { return st.Reload()->GetLastTranNumber(); }

TEST(MakerSale, EndToEndOnThePtyReader)
{
    TScriptedPort port;
    TPortScope scope(&port);
    TMakerStation st("maker_e2e", "dpp;urs;ec;pdac");
    TStationStore store("maker_e2e_store");
    Host().pinLine = std::to_string(kOperatorPin);

    // Access card at start.
    st.sim.PresentCard(OperatorCard());
    ASSERT_EQ(st.Run(Op::opStart), 0) << st.term->Result.ErrorMsg;
    EXPECT_TRUE(st.Intf().HasCode(3));
    st.sim.RemoveCard();

    TCardSetup setup;
    setup.purseValue = 100;
    setup.bonusPurse = true;
    setup.moneyPurse = true;
    setup.money = 5000;
    st.Issue(setup);
    ASSERT_FALSE(HasFatalFailure());

    // Fuel pre-debit by money: figures only, the card untouched.
    std::int32_t before = TranNumber(st);
    ASSERT_EQ(st.Run(Op::opPreDebitFuelByMoney,
                     [](TTermRequestData& r) {
                         r.TranId = 1;
                         r.Product = kFuel;
                         r.Price = 50;
                         r.Amount = 1000;
                         r.FuelingPoint = 2;
                     }),
              0)
        << st.term->Result.ErrorMsg;
    EXPECT_EQ(st.term->Result.Quantity, 20000);
    EXPECT_DOUBLE_EQ(st.term->Result.Amount, 1000);
    EXPECT_EQ(st.term->Result.CardDataBlockSize, 0);
    EXPECT_EQ(st.WritesOfRun(), 0);
    EXPECT_TRUE(Host().journal.empty());
    const std::string cardNo = st.term->Result.CardNo;
    EXPECT_EQ(cardNo, "0007-000042");
    EXPECT_EQ(TranNumber(st), before);

    // The debit by money that follows it.
    ASSERT_EQ(st.Run(Op::opDebitFuelByMoney,
                     [&](TTermRequestData& r) {
                         r.TranId = 2;
                         r.Product = kFuel;
                         r.Price = 50;
                         r.Amount = 1000;
                         r.FuelingPoint = 2;
                         r.CardNo = cardNo;
                     }),
              0)
        << st.term->Result.ErrorMsg;
    EXPECT_EQ(st.term->Result.Quantity, 20000);
    EXPECT_DOUBLE_EQ(st.PurseValue(), 80);
    EXPECT_EQ(TranNumber(st), before + 1);
    ExpectHostHeardAfterTheWrite(st, store, 2);
    ASSERT_GT(st.term->Result.CardDataBlockSize, 0);
    {
        const TNrRefundData data(st.term->Result.CardDataBlock,
                                 static_cast<std::size_t>(st.term->Result.CardDataBlockSize));
        EXPECT_DOUBLE_EQ(data.Quantity, 20);
        EXPECT_TRUE(data.ByMoney);
        EXPECT_EQ(data.TranId, 2);
    }
    std::string lines;
    EXPECT_TRUE(st.term->GetCheckLines(2, lines));
    EXPECT_NE(lines.find("<ДЕБЕТ КАРТЫ>"), std::string::npos) << lines;

    // A 40 l sale, then 10 l of it refunded: 40 l back, 30 l debited again.
    ASSERT_EQ(st.Run(Op::opDebitFuelByQty,
                     [](TTermRequestData& r) {
                         r.TranId = 3;
                         r.Product = kFuel;
                         r.Price = 50;
                         r.Quantity = 40000;
                         r.FuelingPoint = 2;
                     }),
              0)
        << st.term->Result.ErrorMsg;
    EXPECT_DOUBLE_EQ(st.PurseValue(), 40);
    const std::vector<std::uint8_t> refundData(
        static_cast<const std::uint8_t*>(st.term->Result.CardDataBlock),
        static_cast<const std::uint8_t*>(st.term->Result.CardDataBlock) + st.term->Result.CardDataBlockSize);
    before = TranNumber(st);
    ASSERT_EQ(st.Run(Op::opRefundFuel,
                     [&](TTermRequestData& r) {
                         r.TranId = 4;
                         r.DebitTranId = 3;
                         r.Quantity = 10000;
                         r.Amount = 500;
                         r.Price = 50;
                         r.RefundData = refundData.data();
                         r.RefundDataSize = static_cast<std::int32_t>(refundData.size());
                     }),
              0)
        << st.term->Result.ErrorMsg;
    EXPECT_DOUBLE_EQ(st.PurseValue(), 50);
    EXPECT_EQ(TranNumber(st), before + 1);
    ExpectHostHeardAfterTheWrite(st, store, 4);
    std::vector<std::int32_t> debits;
    for (const auto& [kind, quantity, writes] : store.Rows(4))
        if (kind == "Debit") debits.push_back(quantity);
    EXPECT_EQ(debits, (std::vector<std::int32_t>{-40000, 30000}));
    EXPECT_EQ(st.term->Result.Quantity, 30000);
    EXPECT_DOUBLE_EQ(st.term->Result.Amount, 1500);
    EXPECT_DOUBLE_EQ(st.term->Result.Price, 50);

    // A money pre-debit, then the debit that takes its discount.
    port.code = kTranParamsDiscount;
    port.answer.DiscountType = 3;
    port.answer.DiscountValue = 10;
    port.answer.DiscountSchemaId = 5;
    port.calls = 0;
    ASSERT_EQ(st.Run(Op::opPreDebitMoneyCard, [](TTermRequestData& r) {
                  r.TranId = 5;
                  r.Amount = 300;
              }),
              0)
        << st.term->Result.ErrorMsg;
    EXPECT_DOUBLE_EQ(st.term->Result.Amount, 270);
    EXPECT_EQ(port.calls, 1);
    EXPECT_EQ(st.WritesOfRun(), 0);
    before = TranNumber(st);
    ASSERT_EQ(st.Run(Op::opDebitMoneyCard,
                     [&](TTermRequestData& r) {
                         r.TranId = 6;
                         r.Amount = 300;
                         r.CardNo = cardNo;
                     }),
              0)
        << st.term->Result.ErrorMsg;
    EXPECT_EQ(port.calls, 1) << "the debit takes the pre-debit's answer";
    EXPECT_DOUBLE_EQ(st.term->Result.Amount, 270);
    EXPECT_DOUBLE_EQ(st.PurseValue(1), 4730);
    EXPECT_EQ(TranNumber(st), before + 1);
    ExpectHostHeardAfterTheWrite(st, store, 6);

    // A credit of the money purse.
    Host().creditAmount = 150;
    before = TranNumber(st);
    ASSERT_EQ(st.Run(Op::opCredit, [](TTermRequestData& r) { r.TranId = 7; }), 0) << st.term->Result.ErrorMsg;
    EXPECT_DOUBLE_EQ(st.PurseValue(1), 4880);
    EXPECT_EQ(TranNumber(st), before + 1);
    ExpectHostHeardAfterTheWrite(st, store, 7);

    // A delayed top-up of 15 l, applied when the card is next loaded.
    NrDelayedAddition add{};
    add.id = 9;
    add.goodsCode = kFuel;
    add.value = 15;
    Host().delayed = {add};
    before = TranNumber(st);
    ASSERT_EQ(st.Run(Op::opQueryCardNumber), 0) << st.term->Result.ErrorMsg;
    EXPECT_DOUBLE_EQ(st.PurseValue(), 65);
    EXPECT_EQ(TranNumber(st), before + 1);
    ExpectHostHeardAfterTheWrite(st, store, 9);
    ASSERT_EQ(Host().receipts.size(), 1u);
    EXPECT_NE(Host().receipts[0].find("<ОТЛОЖЕННОЕ ПОПОЛНЕНИЕ>"), std::string::npos);
    EXPECT_NE(Host().receipts[0].find("Код: 9"), std::string::npos) << Host().receipts[0];
}

}  // namespace
}  // namespace terminals
