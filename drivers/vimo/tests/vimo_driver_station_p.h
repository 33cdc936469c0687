// A Vimo driver on the simulated terminal with a client card in its field,
// a scripted host behind the callback object and IVimoHost, the card
// control of the driver library and a counted clock.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/time/timeutil.h"
#include "devices/terminals/shared/card_records.h"
#include "platform/rtl/datetime.h"
#include "drivers/vimo/nr_card_control.h"
#include "drivers/vimo/tests/vimo_station_p.h"
#include "drivers/vimo/vimo_driver.h"
#include "platform/rtl/codec.h"

namespace vimo::testing {

inline constexpr std::uint64_t kDriverCardKey = 0x0102030405A6ull;
inline const std::array<std::uint8_t, 16> kDriverLineKey = {7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class TScriptedHost : public IVimoHost {
public:
    bool GetFuelingPointInfo(std::int32_t pump, terminals::TFuelingPointInfo& info) override
    {
        ++fpQueries;
        auto it = points.find(pump);
        if (it == points.end()) return false;
        info = it->second;
        return true;
    }
    std::string GetProductName(std::int32_t product) override
    {
        auto it = names.find(product);
        return it == names.end() ? "<Не найден>" : it->second;
    }
    rtl::Currency GetProductPrice(std::int32_t product) override
    {
        auto it = prices.find(product);
        return it == prices.end() ? rtl::Currency() : it->second;
    }
    bool QueryCardRefund(const std::string&, std::uint32_t, TVimoRefundCardParams& out) override
    {
        if (!refund) return false;
        out = *refund;
        return true;
    }
    void RefundPerformed(const TVimoRefundCardParams& r, std::uint32_t, const std::string&, std::int32_t,
                         std::int32_t, const std::string&) override
    {
        performed.push_back(r.RefundId1);
        refund.reset();
    }

    std::map<std::int32_t, terminals::TFuelingPointInfo> points;
    std::map<std::int32_t, std::string> names{{92, "АИ-92"}, {95, "АИ-95"}};
    std::map<std::int32_t, rtl::Currency> prices;
    std::optional<TVimoRefundCardParams> refund;
    std::vector<std::int32_t> performed;
    int fpQueries = 0;
};

// A page the driver showed: number, sound, text.
struct TShownPage {
    int page;
    int sound;
    std::string text;
    bool operator==(const TShownPage&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const TShownPage& p)
{
    return os << "{" << p.page << ", " << p.sound << ", \"" << p.text << "\"}";
}

class DriverStation : public VimoStation {
public:
    explicit DriverStation(const std::string& name, std::vector<std::string> commandLine = {"vec:77"})
        : VimoStation(name)
    {
        sim.SetKey(kDriverLineKey);
        sim.SetKeySlot(kClientKeySlot, kDriverCardKey);
        card = TVimoSimCard::Blank(0x0A0B0C0D);
        for (int sector = 1; sector < 16; ++sector) card.SetSectorKey(sector, kDriverCardKey);
        FormatCard(1);
        config.AvailPumps.LoadFromString("1,2");
        config.KeyMap.AddRecord(1, 92, "АИ-92");
        config.KeyMap.AddRecord(2, 95, "АИ-95");
        std::uint8_t price[20] = {};
        const std::int32_t code = 95;
        const std::int64_t tenThousandths = 500000;
        std::memcpy(price + 4, &code, 4);
        std::memcpy(price + 12, &tenThousandths, 8);
        control.SetProductPrices(1, price);
        terminals::TFuelingPointInfo fp;
        terminals::ClearFuelingPointInfo(fp);
        fp.FuelingPoint = 2;
        fp.Value2 = 1;
        fp.NozzleCount = 2;
        fp.Nozzles[0] = {92, "АИ-92", 45.0, 2.0, 100.0};
        fp.Nozzles[1] = {95, "АИ-95", 50.0, 2.0, 100.0};
        host.points[2] = fp;
        host.points[1] = fp;

        driver.Clock = [this] { return now; };
        driver.Sleep = [this](std::int32_t ms) { now += ms; };
        driver.Log = [this](int level, std::string_view tag, const std::string& text) {
            std::lock_guard<std::mutex> guard(logLock);
            log.push_back(std::string(tag) + " " + std::to_string(level) + " " + text);
        };
        driver.RandomDigits = [] { return std::string("1234567890123456"); };
        driver.Connection.AnswerTimeout = 1000;
        // No pause between requests: the counted clock moves only as a test says.
        driver.Connection.RequestInterval = 0;
        driver.Connection.DataProtectionKey = kDriverLineKey;
        driver.Host = &host;
        callback.OnRequest[kRequestOpenOrder] = [this](TCustomVimoCallback&, TVimoRequest& r) {
            auto& order = *static_cast<TVimoOrderRequest&>(r).Order;
            requests.push_back(kRequestOpenOrder);
            openedOrders.push_back(order);
            order.Accepted = openAccepted;
            order.RejectReasonCode = openAccepted ? 0 : 5;
            order.OrderId = 501;
            order.Price = rtl::Currency::FromInt(50);
            if (pullCardWhenOpened) sim.RemoveCard();
            if (swapCardWhenOpened) {
                TVimoSimCard other = sim.Card();
                other.uid = 0x0A0B0C0E;
                sim.PresentCard(other);
            }
        };
        callback.OnRequest[kRequestOrderPayed] = [this](TCustomVimoCallback&, TVimoRequest& r) {
            requests.push_back(kRequestOrderPayed);
            paidReceipt = static_cast<TVimoOrderPayedRequest&>(r).Receipt;
            paidRefundData = static_cast<TVimoOrderPayedRequest&>(r).RefundData;
            if (pullCardWhenPaid) sim.RemoveCard();
            r.Result = paidAnswer;
        };
        callback.OnRequest[kRequestOrderCancelled] = [this](TCustomVimoCallback&, TVimoRequest&) {
            requests.push_back(kRequestOrderCancelled);
        };
        callback.OnRequest[kRequestQueryCardStatus] = [this](TCustomVimoCallback&, TVimoRequest& r) {
            requests.push_back(kRequestQueryCardStatus);
            auto& q = static_cast<TVimoRequestQueryCardStatus&>(r);
            q.CardStatus = cardStatus;
            if (cardStatus == kCardStatusRefund && pendingRefund) *q.Refund = *pendingRefund;
        };
        callback.OnRequest[kRequestRefundPerformed] = [this](TCustomVimoCallback&, TVimoRequest&) {
            requests.push_back(kRequestRefundPerformed);
        };
        driver.InitDriver(&port, 1, &config, commandLine);
        driver.SetCallback(&callback);
        driver.SetNrCardCtl(&control);
    }

    void PutBytes(int sector, int block, const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            card.blocks[sector * 4 + block + static_cast<int>(i / 16)][i % 16] = static_cast<std::uint8_t>(bytes[i]);
    }
    // A client card of issuer 77 with a money purse and a 20-litre purse of
    // product 95 (purseCount 1: the fuel purse alone).
    void FormatCard(int purseCount, std::int16_t type = terminals::kCardPurse, std::uint32_t pin = 0)
    {
        terminals::TCommonCardHeaderRec header;
        header.SetEmitentCode(77);
        header.SetCardType(type);
        PutBytes(0, 1, "NRC1" + header.Framed());
        terminals::TClientCardHeaderRec client;
        client.SetAccountNumber(4321);
        client.SetPurseCount(static_cast<std::uint8_t>(purseCount));
        client.SetClientPin(pin);
        PutBytes(1, 0, client.Framed());
        terminals::TClientCardVolatileDataRec v;
        PutBytes(3, 0, v.Framed());
        PutBytes(3, 1, v.Framed());
        terminals::TClientCardVolatileDataExRec vx;
        PutBytes(4, 0, vx.Framed());
        PutBytes(4, 1, vx.Framed());
        for (int purse = 0; purse < purseCount; ++purse) {
            const bool fuel = purse == purseCount - 1;
            terminals::TPurseHeaderRec h;
            h.SetPurseType(fuel ? 1 : 0);
            h.SetGoodsCode(static_cast<std::int16_t>(fuel ? 95 : 0));
            h.SetDailyLimitInPurseUnits(terminals::kCardNoLimit);
            h.SetMonthlyLimitInPurseUnits(terminals::kCardNoLimit);
            PutBytes(5 + purse, 0, h.Framed());
            terminals::TPurseDataRec d;
            d.SetCreditOrMonthlyDebit(fuel ? 20000 : 100000);
            PutBytes(5 + purse, 1, d.Framed());
            PutBytes(5 + purse, 2, d.Framed());
        }
    }
    struct TPurseSpec {
        std::uint8_t type;  // 0 money, 1 fuel (debit purses)
        std::int16_t goods;
        std::int32_t units;  // kopecks or millilitres
    };
    void FormatPurses(const std::vector<TPurseSpec>& purses, std::uint32_t dailyLimitUnits = 0,
                      std::int32_t dailyDebitUnits = 0)
    {
        terminals::TClientCardHeaderRec client;
        client.SetAccountNumber(4321);
        client.SetPurseCount(static_cast<std::uint8_t>(purses.size()));
        client.SetDailyMoneyLimitInUnits(dailyLimitUnits);
        PutBytes(1, 0, client.Framed());
        terminals::TClientCardVolatileDataRec v;
        v.SetDailyDebitInUnits(dailyDebitUnits);
        // Updated today, so the day's debits still count.
        v.SetLastUpdateTime(terminals::UtcDateTimeToCardDateTime(core::timeutil::LocalToUTC(rtl::Now())));
        PutBytes(3, 0, v.Framed());
        PutBytes(3, 1, v.Framed());
        for (std::size_t i = 0; i < purses.size(); ++i) {
            terminals::TPurseHeaderRec h;
            h.SetPurseType(purses[i].type);
            h.SetGoodsCode(purses[i].goods);
            h.SetDailyLimitInPurseUnits(terminals::kCardNoLimit);
            h.SetMonthlyLimitInPurseUnits(terminals::kCardNoLimit);
            PutBytes(5 + static_cast<int>(i), 0, h.Framed());
            terminals::TPurseDataRec d;
            d.SetCreditOrMonthlyDebit(purses[i].units);
            PutBytes(5 + static_cast<int>(i), 1, d.Framed());
            PutBytes(5 + static_cast<int>(i), 2, d.Framed());
        }
    }
    void Present() { sim.PresentCard(card); }
    // Card status, pump 2, product key 2 (АИ-95), litres, 10 l: up to the
    // stage after the order-paid request.
    void OrderTenLitres()
    {
        ASSERT_TRUE(StepTo(stSelectPump));
        Step();
        Type("2");
        if (driver.Stage == stSelectPetrol) {
            Step();
            Type("\x02");
        }
        Step();
        Type("2");
        Step();
        Type("10");
        for (int i = 0; i < 60 && (driver.Stage == stCheckOrder || driver.Stage == stDebit ||
                                   driver.Stage == stOrderPayed);
             ++i)
            Step();
    }

    void Step(int cycles = 1)
    {
        for (int i = 0; i < cycles; ++i) {
            driver.UpdateState();
            now += 5;
        }
    }
    // Steps until the stage is reached; false after the cycles.
    bool StepTo(std::uint8_t stage, int cycles = 40)
    {
        for (int i = 0; i < cycles; ++i) {
            if (driver.Stage == stage) return true;
            Step();
        }
        return driver.Stage == stage;
    }
    // The customer types the text and confirms it; the menu goes idle again
    // once the stage has moved on.
    void Type(const std::string& text, bool secured = false)
    {
        const std::uint8_t stage = driver.Stage;
        sim.SetInput(rtl::codec::FromUtf8(text), secured);
        sim.SetStatus(0, 1, 2, 4, 1);
        for (int i = 0; i < 20 && driver.Stage == stage; ++i) Step();
        sim.SetStatus(0, 1, 2, 2, 1);
    }
    // Pages shown since the last call.
    std::vector<TShownPage> Pages()
    {
        std::vector<TShownPage> out;
        const auto all = sim.Requests();
        for (std::size_t i = seen_; i < all.size(); ++i) {
            const auto& r = all[i];
            if (r.Command != kCmdMenu || r.Data.size() < 4 || r.Data[0] != kMenuDisplayPage) continue;
            const std::string text(r.Data.begin() + 4, r.Data.begin() + 4 + r.Data[3]);
            out.push_back({r.Data[1], r.Data[2], rtl::codec::ToUtf8(text)});
        }
        seen_ = all.size();
        return out;
    }

    TVimoSimCard card;
    TVimoConfig config;
    TNrCardControl control;
    TScriptedHost host;
    TCustomVimoCallback callback;
    TVimoDriver driver;
    std::mutex logLock;
    std::vector<int> requests;
    bool openAccepted = true;
    std::int32_t paidAnswer = 0;
    std::string paidReceipt;
    std::vector<std::uint8_t> paidRefundData;
    bool pullCardWhenPaid = false;
    bool pullCardWhenOpened = false;
    bool swapCardWhenOpened = false;
    std::vector<TVimoOrder> openedOrders;
    std::uint8_t cardStatus = kCardStatusOk;
    std::optional<TVimoRefundCardParams> pendingRefund;

private:
    std::size_t seen_ = 0;
};

}  // namespace vimo::testing
