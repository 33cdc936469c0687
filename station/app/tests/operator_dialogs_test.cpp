// The operator dialogs' rules: key lock, administrator card, cashier
// buttons, operator swap, collection amounts, employee keys and the backup
// window's summary.
#include <gtest/gtest.h>

#include <deque>

#include "devices/serial/app_utils.h"
#include "station/app/operator_dialogs.h"

namespace {

using namespace station;
using rtl::Currency;

TEST(OperatorDialogs, KeyLockAndEmployeeKeys)
{
    TKeyWaiter w;
    EXPECT_FALSE(w.Present(5)) << "a key while the window is not shown is ignored";
    w.Begin();
    EXPECT_TRUE(w.Present(7));
    EXPECT_EQ(w.End(true), 7u);
    w.Begin();
    EXPECT_EQ(w.End(false), 0u);

    struct Row {
        const char* name;
        bool wanted;
        std::vector<std::uint64_t> presented;
        std::uint64_t lockKey;
        std::uint64_t current;
        int locks, infos;
    } rows[] = {
        {"a waiting window takes the key", true, {5}, 0, 0, 0, 0},
        {"a new key becomes current at once", false, {5}, 0, 5, 0, 1},
        {"the same key twice locks until another key", false, {5, 5}, 9, 9, 1, 2},
        {"the same key twice, the same key again unlocks", false, {5, 5}, 5, 5, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int locks = 0, infos = 0;
        std::vector<std::uint64_t> given, logged;
        TEmployeeKeyHooks h;
        h.keyWanted = [&] { return r.wanted; };
        h.giveToWaiter = [&](std::uint64_t id) { given.push_back(id); };
        h.accessControl = true;
        h.lockUntilKey = [&] {
            ++locks;
            return r.lockKey;
        };
        h.logIdEntry = [&](std::uint64_t id) { logged.push_back(id); };
        h.info = [&](const std::string&) { ++infos; };
        TEmployeeKeys keys(h);
        for (std::uint64_t id : r.presented)
            keys.Presented(id);
        EXPECT_EQ(keys.Current(), r.current);
        EXPECT_EQ(locks, r.locks);
        EXPECT_EQ(infos, r.infos);
        EXPECT_EQ(given.empty(), !r.wanted);
    }
}

TEST(OperatorDialogs, AdminCard)
{
    const std::string stored = serial::HashPass("04A1B2C3");
    EXPECT_FALSE(AdminCardRequired("", serial::EmptyPasswordHash()));
    EXPECT_FALSE(AdminCardRequired(serial::EmptyPasswordHash(), serial::EmptyPasswordHash()));
    EXPECT_TRUE(AdminCardRequired(stored, serial::EmptyPasswordHash()));
    struct Row {
        const char* name;
        std::deque<std::pair<bool, std::string>> reads;  // (read, uid or error)
        std::deque<bool> retries;
        bool result;
        std::vector<std::string> errors;
    } rows[] = {
        {"the card, stored hash in other letter case", {{true, "04A1B2C3"}}, {}, true, {}},
        {"another card, no retry", {{true, "FFFF"}}, {false}, false,
         {"Предъявленная карта не является картой администратора"}},
        {"no card, then the card", {{false, "Карта не найдена"}, {true, "04A1B2C3"}}, {true}, true,
         {"Карта не найдена"}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> errors;
        TAdminCardHooks h;
        h.error = [&](const std::string& e) { errors.push_back(e); };
        h.retry = [&](const std::string&) {
            const bool a = r.retries.front();
            r.retries.pop_front();
            return a;
        };
        h.readUid = [&](std::string& uid, std::string& error) {
            auto [ok, text] = r.reads.front();
            r.reads.pop_front();
            (ok ? uid : error) = text;
            return ok;
        };
        h.hash = [](const std::string& uid) { return serial::HashPass(uid); };
        std::string lower = stored;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(CheckAdminCard(lower, h), r.result);
        EXPECT_EQ(errors, r.errors);
    }
}

TEST(OperatorDialogs, CashiersAndOperators)
{
    const auto b = CashierButtons({{"1", "Иванова"}, {"2", "Петрова"}});
    EXPECT_EQ(b[0].caption, "1. Иванова");
    EXPECT_EQ(b[1].caption, "2. Петрова");
    EXPECT_EQ(b[2].caption, "Оператор не задан");
    EXPECT_TRUE(b[1].enabled);
    EXPECT_FALSE(b[2].enabled);

    struct Row {
        const char* name;
        std::int32_t chosen;
        TShiftOperators after;
        bool changed;
    } rows[] = {
        {"the second operator swaps with the first", 2, {2, 1, 3}, true},
        {"the third operator swaps with the first", 3, {3, 2, 1}, true},
        {"an outsider replaces the first", 9, {9, 2, 3}, true},
        {"the same first operator: nothing", 1, {1, 2, 3}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TShiftOperators ops{1, 2, 3};
        EXPECT_EQ(ChooseFirstOperator(ops, r.chosen), r.changed);
        EXPECT_EQ(ops, r.after);
    }
}

TEST(OperatorDialogs, CollectionAmounts)
{
    const Currency cash = Currency::FromRaw(10000123);  // 1000.0123
    const Currency firm = Currency::FromInt(300), bank = Currency::FromInt(200);
    struct Row {
        const char* name;
        const char* text;
        bool toFirm;
        std::optional<std::int64_t> raw;
        bool error;
    } rows[] = {
        {"not a number", "abc", false, std::nullopt, true},
        {"zero", "0", false, std::nullopt, true},
        {"more than the cash", "1000.02", false, std::nullopt, true},
        {"the cash with more decimals takes the exact cash", "1000.0149", false, 10000123, false},
        {"part of the cash, decimal comma", "500,5", false, 5005000, false},
        {"a firm correction within the total", "-100", true, -1000000, false},
        {"a firm correction beyond the total", "-300.01", true, std::nullopt, true},
        {"a bank correction of the whole total", "-200", false, -2000000, false},
        {"a bank correction beyond the total", "-250", false, std::nullopt, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string error;
        const auto e = CheckCollection(r.text, r.toFirm, " 17 ", cash, firm, bank, error);
        EXPECT_EQ(!error.empty(), r.error) << error;
        ASSERT_EQ(e.has_value(), r.raw.has_value());
        if (e) {
            EXPECT_EQ(e->amount.Raw(), *r.raw);
            EXPECT_EQ(e->bagNumber, r.toFirm ? "" : "17");
        }
    }
}

}  // namespace
