// The detectors of the event analyser, in registry order. Moments are
// compared in whole milliseconds, so a span of exactly a threshold is never
// taken for a little more because of the day fractions' rounding.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

#include "core/base/money/utils_money.h"
#include "core/xml/xml_document.h"
#include "data/events/record_groups.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/analyser_params.h"
#include "station/evview/event_analyser.h"

namespace station::ev {

namespace {

using data::TDataRec;
using rtl::TDateTime;

std::int64_t Ms(double days) { return std::llround(days * rtl::kMsecsPerDay); }

// A later moment minus an earlier one exceeds the limit.
bool Exceeds(TDateTime later, TDateTime earlier, TDateTime limit) { return Ms(later - earlier) > Ms(limit.Value()); }

TDateTime TimeParam(const TParamConfig& params, const char* name, TDateTime def)
{
    const rtl::Variant v = params.GetValue(name);
    if (rtl::VarToStr(v).empty())
        return def;
    return rtl::VarToDateTime(v);
}

int IntParam(const TParamConfig& params, const char* name, int def)
{
    const rtl::Variant v = params.GetValue(name);
    if (rtl::VarToStr(v).empty())
        return def;
    return rtl::VarToInt(v);
}

bool BoolParam(const TParamConfig& params, const char* name, bool def)
{
    const rtl::Variant v = params.GetValue(name);
    if (rtl::VarToStr(v).empty())
        return def;
    return rtl::VarToBool(v);
}

double Litres(std::int64_t ml) { return static_cast<double>(ml) / 1000.0; }

std::string MoneyText(rtl::Currency c) { return core::utils::CurrStr(c, true); }

bool IsOverflowPayment(std::int32_t pt) { return pt == -1 || pt == 65537; }

const char* MainOrAux(std::uint8_t wsid, const char* main, const char* aux) { return wsid == 0 ? main : aux; }

// Drops the first n characters of a UTF-8 text.
std::string DropChars(const std::string& text, std::size_t n)
{
    std::size_t i = 0;
    while (n > 0 && i < text.size()) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        --n;
    }
    return text.substr(i);
}

// ---- 1. the computer switched off without a proper exit ----

class TDetectWrongProgrammStart : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;

    void Configure(const TParamConfig& params) override
    {
        timeout_ = TimeParam(params, kProgramStopTimeOut, rtl::EncodeTime(0, 20, 0, 0));
    }
    void Start() override
    {
        TEventAnalyserWithRelay::Start();
        lastRecord_.clear();
        lastExit_.clear();
    }
    void VisitProgQuitRec(data::TProgQuitRec& rec) override { lastExit_[rec.WSID()] = rec.Time(); }
    void VisitProgStartRec(data::TProgStartRec& rec) override
    {
        const std::uint8_t ws = rec.WSID();
        const TDateTime start = rec.Time();
        const auto exit = lastExit_.find(ws);
        if (exit != lastExit_.end()) {
            if (Exceeds(start, exit->second, timeout_)) {
                const int mode = Ms(start - exit->second) > Ms(1.0) ? 3 : 1;
                const std::string where = ws == 0 ? std::string(" основном рабочем месте")
                                                  : " дополнительном рабочем месте " + std::to_string(ws);
                SetResult("Программа была выключена на " + where + " " +
                              PeriodText("ddddd t", mode, false, start, exit->second) + "." + RelayText(),
                          start);
            }
            lastExit_.erase(exit);
        } else if (const auto last = lastRecord_.find(ws); last != lastRecord_.end()) {
            SetResult("В промежутке " + PeriodText("ddddd t", 3, false, start, last->second) +
                          " обнаружено несанкционированное выключение " +
                          MainOrAux(ws, "основного", "дополнительного") + " компьютера." + RelayText(),
                      start);
        }
    }
    void AfterRecord(TDataRec& rec) override { lastRecord_[rec.WSID()] = rec.Time(); }
    void Finish(const TAnalyserResult& result) override
    {
        lastRecord_.clear();
        lastExit_.clear();
        TEventAnalyserWithRelay::Finish(result);
    }

private:
    TDateTime timeout_ = rtl::EncodeTime(0, 20, 0, 0);
    std::map<std::uint8_t, TDateTime> lastRecord_;
    std::map<std::uint8_t, TDateTime> lastExit_;
};

// ---- 2, 3. pumps and level gauges off line ----

class TDetectPumpDisconnect : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    void Start() override
    {
        TEventAnalyserWithRelay::Start();
        lost_.clear();
    }
    void VisitPumpLinkLostRec(data::TPumpLinkLostRec& rec) override { lost_[rec.pumpNo] = rec.Time(); }
    void VisitPumpLinkRestoredRec(data::TPumpLinkRestoredRec& rec) override
    {
        const auto it = lost_.find(rec.pumpNo);
        if (it == lost_.end())
            return;
        SetResult("Колонка №" + std::to_string(rec.pumpNo) + " была отключена " +
                      PeriodText("ddddd t", 1, false, rec.Time(), it->second) + RelayText(),
                  rec.Time());
        lost_.erase(it);
    }
    void Finish(const TAnalyserResult& result) override
    {
        // The first letter is the Latin K: the text the reports have always shown.
        for (const auto& [pump, time] : lost_)
            result("Kолонка №" + std::to_string(pump) + " была отключена.", time);
        lost_.clear();
        TEventAnalyserWithRelay::Finish(result);
    }

private:
    std::map<int, TDateTime> lost_;
};

class TDetectLmDisconnect : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    void Start() override
    {
        TEventAnalyserWithRelay::Start();
        lost_.clear();
    }
    void VisitLmLinkLostRec(data::TLmLinkLostRec& rec) override { lost_[rec.tn] = rec.Time(); }
    void VisitLmLinkRestoredRec(data::TLmLinkRestoredRec& rec) override
    {
        const auto it = lost_.find(rec.tn);
        if (it == lost_.end())
            return;
        SetResult("Уровнемер резервуара №" + std::to_string(rec.tn) + " был отключен " +
                      PeriodText("ddddd ttt", 1, false, rec.Time(), it->second) + RelayText(),
                  rec.Time());
        lost_.erase(it);
    }
    void Finish(const TAnalyserResult& result) override
    {
        for (const auto& [tank, time] : lost_)
            result("Уровнемер резервуара №" + std::to_string(tank) + " был отключен.", time);
        lost_.clear();
        TEventAnalyserWithRelay::Finish(result);
    }

private:
    std::map<int, TDateTime> lost_;
};

// ---- 4, 5, 11. entries ----

class TDetectConfigEntry : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    void VisitConfigEntryRec(data::TConfigEntryRec& rec) override
    {
        SetResult(rtl::FormatDateTime("ddddd", rec.dt) + " в " + rtl::FormatDateTime("t", rec.dt) +
                      " был произведен вход в конфигуратор." + RelayText(),
                  rec.Time());
    }
};

class TDetectAdminEntry : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    void VisitProgStartRec(data::TProgStartRec& rec) override
    {
        if (rec.code == 2)
            SetResult("Был произведен вход в администраторском режиме." + RelayText(), rec.Time());
    }
};

class TDetectDemoEntry : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    void VisitProgStartRec(data::TProgStartRec& rec) override
    {
        if (rec.startKind == 1)
            SetResult("Был произведен запуск в демонстрационном режиме." + RelayText(), rec.Time());
    }
};

// ---- 6. one discount card used often in a shift ----

class TDetectOutputWithDiscount : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;

    void Configure(const TParamConfig& params) override
    {
        maxCount_ = IntParam(params, kMaxCountUsingDiscountCard, 3);
    }
    void Start() override
    {
        TEventAnalyserWithRelay::Start();
        counts_.clear();
        open_ = false;
        saleCard_.clear();
    }
    void VisitRelayStartRec(data::TRelayStartRec& rec) override
    {
        OpenShift();
        TEventAnalyserWithRelay::VisitRelayStartRec(rec);
    }
    void VisitShopRelayStartRec(data::TShopRelayStartRec& rec) override
    {
        OpenShift();
        TEventAnalyserWithRelay::VisitShopRelayStartRec(rec);
    }
    void VisitRelayEndRec(data::TRelayEndRec& rec) override
    {
        CloseShift(rec.Time());
        TEventAnalyserWithRelay::VisitRelayEndRec(rec);
    }
    void VisitShopRelayEndRec(data::TShopRelayEndRec& rec) override
    {
        CloseShift(rec.Time());
        TEventAnalyserWithRelay::VisitShopRelayEndRec(rec);
    }
    void VisitOutputRec(data::TOutputRec& rec) override
    {
        if (!open_)
            return;
        if ((rec.paymentType == -3 || rec.paymentType == -2) && !rec.cn.empty())
            ++counts_[rec.cn];
        else if (!rec.bcn.empty())
            ++counts_[rec.bcn];
    }
    void VisitWareSellRec(data::TWareSellRec& rec) override
    {
        if ((rec.pid == -3 || rec.pid == -2) && !rec.more.empty())
            saleCard_ = DiscountCardOf(rec.more);
    }
    void VisitEndWareSellOrRetRec(data::TEndWareSellOrRetRec&) override
    {
        if (open_ && !saleCard_.empty())
            ++counts_[saleCard_];
        saleCard_.clear();
    }
    void Finish(const TAnalyserResult& result) override
    {
        if (open_) {
            std::string text = Report();
            if (!text.empty())
                result(text, rtl::Now());
        }
        counts_.clear();
        TEventAnalyserWithRelay::Finish(result);
    }

private:
    void OpenShift()
    {
        // Counts belong to one shift, also when the previous one has no end record.
        counts_.clear();
        open_ = true;
    }
    void CloseShift(TDateTime time)
    {
        if (open_ && !counts_.empty()) {
            std::string text = Report();
            if (!text.empty())
                SetResult(std::move(text), time);
        }
        counts_.clear();
        open_ = false;
    }
    std::string Report()
    {
        std::vector<std::string> cards;
        for (const auto& [card, count] : counts_)
            if (count > maxCount_)
                cards.push_back(card);
        counts_.clear();
        if (cards.empty())
            return {};
        std::string list;
        for (const auto& c : cards)
            list += (list.empty() ? "" : ", ") + c;
        return std::string("За время работы смены") +
               (cards.size() == 1 ? " карта №" + list + " использовалась более "
                                  : " карты №" + list + " использовались более ") +
               std::to_string(maxCount_) + " раз." + RelayText();
    }
    // The card of the sale's extra XML: the text of the cn node of its dsc
    // element; empty when the text is no such document.
    static std::string DiscountCardOf(const std::string& more)
    {
        core::TXMLDocument doc;
        if (!doc.LoadFromString(more) || !doc.GetRoot())
            return {};
        core::TXMLNode* root = doc.GetRoot();
        core::TXMLNode* dsc = root->GetName() == "dsc" ? root : root->GetChildByName("dsc");
        if (!dsc)
            return {};
        if (core::TXMLNode* cn = dsc->GetChildByName("cn"))
            return cn->GetValue();
        return {};
    }

    int maxCount_ = 3;
    std::map<std::string, int> counts_;
    bool open_ = false;
    std::string saleCard_;
};

// ---- 7. exceptions ----

class TDetectApplicationException : public TEventAnalyser {
public:
    using TEventAnalyser::TEventAnalyser;
    void Configure(const TParamConfig& params) override { showAll_ = BoolParam(params, "ShowAllException", false); }
    void VisitApplicationExceptionRec(data::TApplicationExceptionRec& rec) override
    {
        if (Wanted(rec.msg))
            SetResult(rec.msg, rec.Time());
    }

protected:
    virtual bool Wanted(const std::string&) const { return showAll_; }

private:
    bool showAll_ = false;
};

class TDetectECRException : public TDetectApplicationException {
public:
    using TDetectApplicationException::TDetectApplicationException;

protected:
    bool Wanted(const std::string& msg) const override { return msg.find("Ошибка ККМ") != std::string::npos; }
};

// ---- 8. pump errors ----

class TDetectPumpError : public TEventAnalyser {
public:
    using TEventAnalyser::TEventAnalyser;
    void VisitPumpErrorRec(data::TPumpErrorRec& rec) override
    {
        SetResult(rec.TypeDescr() + ": " + rec.errorText, rec.Time());
    }
};

// ---- 9. frequent payment type changes ----

class TDetectOftenChangedPaymentType : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;

    void Configure(const TParamConfig& params) override
    {
        maxCount_ = IntParam(params, kMaxCountPaymentTypeChange, 5);
        timeout_ = TimeParam(params, kPaymentTypeChangeTimeOut, rtl::EncodeTime(0, 30, 0, 0));
    }
    void Start() override
    {
        TEventAnalyserWithRelay::Start();
        changes_.clear();
        episode_ = false;
        open_ = false;
    }
    void VisitRelayStartRec(data::TRelayStartRec& rec) override
    {
        open_ = true;
        TEventAnalyserWithRelay::VisitRelayStartRec(rec);
    }
    void VisitRelayEndRec(data::TRelayEndRec& rec) override
    {
        if (episode_)
            SetResult(Report(), last_);
        changes_.clear();
        open_ = false;
        TEventAnalyserWithRelay::VisitRelayEndRec(rec);
    }
    void VisitPaymentTypeChangeRec(data::TPaymentTypeChangeRec& rec) override
    {
        const TDateTime time = rec.Time();
        if (!open_) {
            SetResult("Зафиксирована смена типа оплаты при закрытой смене.", time);
            return;
        }
        changes_.push_back({time, rec.ncst});
        const std::int64_t oldest = Ms(time.Value()) - Ms(timeout_.Value());
        while (!changes_.empty() && Ms(changes_.front().time.Value()) < oldest)
            changes_.pop_front();
        const bool many = static_cast<int>(changes_.size()) > maxCount_;
        if (!episode_) {
            if (many) {
                episode_ = true;
                start_ = time - timeout_.Value();
                last_ = time;
                count_ = static_cast<int>(changes_.size());
                sum_ = rtl::Currency();
                for (const auto& c : changes_)
                    sum_ += c.cost;
            }
        } else if (many) {
            last_ = time;
            sum_ += rec.ncst;
            ++count_;
        } else {
            SetResult(Report(), last_);
        }
    }
    void Finish(const TAnalyserResult& result) override
    {
        if (episode_)
            result(Report(), last_);
        changes_.clear();
        TEventAnalyserWithRelay::Finish(result);
    }

private:
    std::string Report()
    {
        episode_ = false;
        return "В" + DropChars(PeriodText("ddddd t", 1, false, last_, start_), 2) +
               " зафиксирована частая смена типа оплаты (" + std::to_string(count_) + " раз на сумму " +
               rtl::CurrToStr(sum_) + "руб.)" + RelayText();
    }

    struct TChange {
        TDateTime time;
        rtl::Currency cost;
    };
    int maxCount_ = 5;
    TDateTime timeout_ = rtl::EncodeTime(0, 30, 0, 0);
    std::deque<TChange> changes_;
    bool open_ = false;
    bool episode_ = false;
    TDateTime start_, last_;
    int count_ = 0;
    rtl::Currency sum_;
};

// ---- 10. the clock set back ----

class TDetectTimeChange : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    void Configure(const TParamConfig& params) override
    {
        timeout_ = TimeParam(params, kTimeChangeTimeOut, rtl::EncodeTime(0, 10, 0, 0));
    }
    void Start() override
    {
        TEventAnalyserWithRelay::Start();
        last_.clear();
    }
    void VisitEventRec(TDataRec& rec) override
    {
        const auto it = last_.find(rec.WSID());
        if (it == last_.end() || !Exceeds(it->second, rec.Time(), timeout_))
            return;
        const TDateTime previous = it->second;
        const TDateTime now = rec.Time();
        // "c" is the Latin letter, as the reports have always shown it.
        SetResult("Зафиксирован перевод времени на " + DropChars(PeriodText("dddd tt", 2, true, previous, now), 10) +
                      "(на " + MainOrAux(rec.WSID(), "основном", "дополнительном") + " компьютере c " +
                      rtl::FormatDateTime("ddddd tt", previous) + " на " + rtl::FormatDateTime("ddddd tt", now) +
                      ")" + RelayText(),
                  now);
    }
    // Every record reaches the check, shift records too.
    void VisitRelayStartRec(data::TRelayStartRec& rec) override
    {
        VisitEventRec(rec);
        TEventAnalyserWithRelay::VisitRelayStartRec(rec);
    }
    void VisitShopRelayStartRec(data::TShopRelayStartRec& rec) override
    {
        VisitEventRec(rec);
        TEventAnalyserWithRelay::VisitShopRelayStartRec(rec);
    }
    void VisitRelayEndRec(data::TRelayEndRec& rec) override
    {
        VisitEventRec(rec);
        TEventAnalyserWithRelay::VisitRelayEndRec(rec);
    }
    void VisitShopRelayEndRec(data::TShopRelayEndRec& rec) override
    {
        VisitEventRec(rec);
        TEventAnalyserWithRelay::VisitShopRelayEndRec(rec);
    }
    void AfterRecord(TDataRec& rec) override { last_[rec.WSID()] = rec.Time(); }

private:
    TDateTime timeout_ = rtl::EncodeTime(0, 10, 0, 0);
    std::map<std::uint8_t, TDateTime> last_;
};

// ---- 12. overflows ----

class TDetectOverFlow : public TEventAnalyser {
public:
    using TEventAnalyser::TEventAnalyser;
    void VisitOutputRec(data::TOutputRec& rec) override
    {
        if (!IsOverflowPayment(rec.paymentType))
            return;
        SetResult("На колонке №" + std::to_string(rec.pumpNo) + " зафиксирован перелив нефтепродукта " +
                      Info().ProductName(rec.productCode) + " " + rtl::FormatFloat("0.##", Litres(rec.quantity)) +
                      " на сумму " + MoneyText(rec.cost),
                  rec.Time());
    }
};

// ---- 13. receipt lines cancelled ----

class TDetectWareChecksCanceled : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    void VisitWareCheckPositionCancelRec(data::TWareCheckPositionCancelRec& rec) override
    {
        // The quantity as the record's text form gives it (four decimals),
        // not the single's binary tail.
        const double qty = std::round(static_cast<double>(rec.qty) * 10000.0) / 10000.0;
        const rtl::Currency cost = rtl::Currency::FromDouble(rec.prc * qty);
        SetResult("Уменьшение позиции чека товара \"" + Info().WareName(rec.wc) + "\" (код: " +
                      std::to_string(rec.wc) + ")" + " на " + rtl::FloatToStr(qty) + " единиц." +
                      " Себестоимость товара: " + rtl::CurrToStr(rtl::Currency::FromDouble(rec.sprc)) + "р." +
                      " Стоимость отмененной позиции чека: " + rtl::CurrToStr(cost) + "р." + RelayText(),
                  rec.Time());
    }
};

// ---- 14. orders cut off by a switch-off ----

struct TStartReqInfo {
    std::int64_t volume = 0;  // millilitres
    rtl::Currency amount;
    rtl::Currency notPassed;  // not passed through the fiscal register
};

struct TStartedDozeInfo : TStartReqInfo {
    TDateTime time;
    std::int32_t productCode = 0;
};

class TDetectAbortedOutputs : public TEventAnalyser {
public:
    using TEventAnalyser::TEventAnalyser;
    void Start() override
    {
        TEventAnalyser::Start();
        orders_.clear();
        totals_.clear();
    }
    void VisitStartPumpJobRec(data::TStartPumpJobRec& rec) override
    {
        TStartedDozeInfo order;
        order.time = rec.Time();
        order.productCode = rec.productCode;
        if (rec.st != 3) {
            order.volume = rec.quantity;
            order.amount = rec.sum;
        }
        if (rec.ct != 1 && rec.paymentType <= 0)
            order.notPassed = rec.sum;
        orders_[rec.pumpNo] = order;
    }
    void VisitOutputRec(data::TOutputRec& rec) override { orders_.erase(rec.pumpNo); }
    void VisitProgQuitRec(data::TProgQuitRec& rec) override
    {
        if (rec.WSID() == 0)
            orders_.clear();
    }
    void VisitProgStartRec(data::TProgStartRec& rec) override
    {
        if (rec.WSID() != 0 || orders_.empty())
            return;
        std::string text = "Обнаружено несанкционированное выключение при отпуске";
        text += orders_.size() == 1 ? "\nПрерванный заказ:" : "\nПрерванные заказы:";
        for (const auto& [pump, o] : orders_) {
            TStartReqInfo& total = totals_[o.productCode];
            total.volume += o.volume;
            total.amount += o.amount;
            total.notPassed += o.notPassed;
            std::string order = o.volume == 0 ? std::string("<без лимита>")
                                              : rtl::FormatFloat("0.##", Litres(o.volume)) + " на " +
                                                    MoneyText(o.amount) +
                                                    (o.notPassed != rtl::Currency() ? ", с чеком по факту" : "");
            text += "\n" + rtl::Format("  %s, ТРК: %d, НП: %s, Заказ: %s",
                                       {rtl::DateTimeToStr(o.time), pump, Info().ProductName(o.productCode), order});
        }
        orders_.clear();
        SetResult(text, rec.Time());
    }
    void Finish(const TAnalyserResult& result) override
    {
        if (!totals_.empty()) {
            std::string text = "Всего за период прервано заказов несанкционированным отключением";
            for (const auto& [product, t] : totals_)
                text += "\n" + rtl::Format("  %s: %.2fл на %s, %s не проведено по ККМ",
                                           {Info().ProductName(product), Litres(t.volume), MoneyText(t.amount),
                                            MoneyText(t.notPassed)});
            result(text, rtl::Now());
        }
        orders_.clear();
        totals_.clear();
        TEventAnalyser::Finish(result);
    }

private:
    std::map<int, TStartedDozeInfo> orders_;
    std::map<std::int32_t, TStartReqInfo> totals_;
};

// ---- 15. pre-paid orders under-filled ----

class TDetectUnderfilledOutputs : public TEventAnalyser {
public:
    using TEventAnalyser::TEventAnalyser;
    void Start() override
    {
        TEventAnalyser::Start();
        ordered_.clear();
    }
    void VisitStartPumpJobRec(data::TStartPumpJobRec& rec) override
    {
        if (rec.st != 3 && rec.st != 6 && rec.st != 7 && rec.st != 8)
            ordered_[rec.pumpNo] = rec.quantity;
    }
    void VisitOutputRec(data::TOutputRec& rec) override
    {
        const auto it = ordered_.find(rec.pumpNo);
        if (it == ordered_.end())
            return;
        if (rec.quantity < it->second)
            SetResult(rtl::Format("Недолив %.2fл по предзаказу. ТРК %d",
                                  {Litres(it->second - rec.quantity), static_cast<int>(rec.pumpNo)}),
                      rec.Time());
        ordered_.erase(it);
    }
    void VisitProgStartRec(data::TProgStartRec&) override { ordered_.clear(); }
    void VisitProgQuitRec(data::TProgQuitRec&) override { ordered_.clear(); }

private:
    std::map<int, std::int64_t> ordered_;
};

// ---- 16. tank level dropping with nothing dispensed ----

struct TTankFillInfo {
    TDateTime time;
    std::int64_t level = 0;
    std::int64_t volume = 0;  // millilitres
};

class TUnexpectedTankFillingChangeDetector : public TEventAnalyserWithRelay {
public:
    using TEventAnalyserWithRelay::TEventAnalyserWithRelay;
    static constexpr std::int64_t kLevelThreshold = 2;

    void Start() override
    {
        TEventAnalyserWithRelay::Start();
        tanks_.clear();
    }
    void VisitPumpStartRec(data::TPumpStartRec& rec) override
    {
        TTank& t = tanks_[rec.tankNo];
        ++t.running;
        t.Forget();
    }
    void VisitOutputRec(data::TOutputRec& rec) override
    {
        TTank& t = tanks_[rec.tankNo];
        if (t.running > 0)
            --t.running;
    }
    void VisitStartProductInputOrOutputRec(data::TStartProductInputOrOutputRec& rec) override
    {
        TTank& t = tanks_[rec.tn];
        t.receipt = true;
        t.Forget();
    }
    void VisitCancelProductInputOrOutputRec(data::TCancelProductInputOrOutputRec& rec) override
    {
        tanks_[rec.tn].receipt = false;
    }
    void VisitEndProductInputOrOutputRec(data::TEndProductInputOrOutputRec& rec) override
    {
        tanks_[rec.tn].receipt = false;
    }
    void VisitLmLevelUnstabilityRec(data::TLmLevelUnstabilityRec& rec) override { tanks_[rec.tn].Forget(); }
    void VisitProgStartRec(data::TProgStartRec&) override
    {
        // Fuellings and receipts a stopped program began never end in the
        // journal: after a start nothing of them is known.
        tanks_.clear();
    }
    void VisitRelayStartRec(data::TRelayStartRec& rec) override
    {
        ForgetReadings();
        TEventAnalyserWithRelay::VisitRelayStartRec(rec);
    }
    void VisitShopRelayStartRec(data::TShopRelayStartRec& rec) override
    {
        ForgetReadings();
        TEventAnalyserWithRelay::VisitShopRelayStartRec(rec);
    }
    void VisitRelayEndRec(data::TRelayEndRec& rec) override
    {
        ForgetReadings();
        TEventAnalyserWithRelay::VisitRelayEndRec(rec);
    }
    void VisitShopRelayEndRec(data::TShopRelayEndRec& rec) override
    {
        ForgetReadings();
        TEventAnalyserWithRelay::VisitShopRelayEndRec(rec);
    }
    void VisitLmMeasurementRec(data::TLmMeasurementRec& rec) override
    {
        // A measurement without a level tells nothing about a drop.
        if (!rec.lmData || !rec.lmData->HaveLevel())
            return;
        TTank& t = tanks_[rec.tn];
        if (t.receipt || t.running > 0)
            return;
        const TTankFillInfo now{rec.Time(), rec.lmData->level, rec.lmData->volume};
        if (!t.first) {
            t.first = now;
        } else if (!t.second) {
            t.second = now;
        } else if (t.first->level - now.level > kLevelThreshold) {
            const auto litres = static_cast<std::int64_t>(Litres(t.first->volume - now.volume));
            SetResult("Обнаружено несанкционированное изменение уровня в резервуре №" + std::to_string(rec.tn) +
                          "\n" +
                          rtl::Format(" с уровня %d, зафиксированного %s, на уровень %d, %dл",
                                      {static_cast<long long>(t.first->level), rtl::DateTimeToStr(t.first->time),
                                       static_cast<long long>(now.level), static_cast<long long>(litres)}) +
                          "\n" + RelayText(),
                      t.second->time);
            t.second.reset();
            t.first = now;
        } else {
            t.second = now;
        }
    }
    void Finish(const TAnalyserResult& result) override
    {
        tanks_.clear();
        TEventAnalyserWithRelay::Finish(result);
    }

private:
    struct TTank {
        int running = 0;
        bool receipt = false;
        std::optional<TTankFillInfo> first, second;
        void Forget()
        {
            first.reset();
            second.reset();
        }
    };
    void ForgetReadings()
    {
        for (auto& [tank, t] : tanks_)
            t.Forget();
    }

    std::map<int, TTank> tanks_;
};

template <class T>
TEventAnalyserFactory Factory()
{
    return [](TInformationForEventAnalysis& info, TDateTime begin, TDateTime end) -> std::unique_ptr<TEventAnalyser> {
        return std::make_unique<T>(info, begin, end);
    };
}

}  // namespace

void RegisterBuiltinDetectors(std::vector<TEventAnalyserDef>& list)
{
    list = {
        {Factory<TDetectWrongProgrammStart>(), "Выключение компьютера", "TDetectWrongProgrammStart", {}},
        {Factory<TDetectPumpDisconnect>(), "Отключение колонки", "TDetectPumpDisconnect", {}},
        {Factory<TDetectLmDisconnect>(), "Отключение уровнемера", "TDetectLmDisconnect", {}},
        {Factory<TDetectConfigEntry>(), "Вход в конфигуратор", "TDetectConfigEntry", {}},
        {Factory<TDetectAdminEntry>(), "Вход в администраторском режиме", "TDetectAdminEntry", {}},
        {Factory<TDetectOutputWithDiscount>(), "Частый отпуск по одной и той же скидочной карте",
         "TDetectOutputWithDiscount", {}},
        {Factory<TDetectECRException>(), "Ошибки ККМ", "TDetectECRException", {}},
        {Factory<TDetectPumpError>(), "Ошибки ТРК", "TDetectPumpError", {}},
        {Factory<TDetectOftenChangedPaymentType>(), "Частая смена типа оплаты", "TDetectOftenChangedPaymentType", {}},
        {Factory<TDetectTimeChange>(), "Перевод времени назад", "TDetectTimeChange", {}},
        {Factory<TDetectDemoEntry>(), "Запуск в демонстрационном режиме", "TDetectDemoEntry", {}},
        {Factory<TDetectOverFlow>(), "Перелив", "TDetectOverFlow", {}},
        {Factory<TDetectWareChecksCanceled>(), "Отмена позиции чека", "TDetectWareChecksCanceled", {}},
        {Factory<TDetectAbortedOutputs>(), "Прерванные несанкционированным выключением дозы", "TDetectAbortedOutputs",
         {}},
        {Factory<TDetectUnderfilledOutputs>(), "Недолив по предзаказу", "TDetectUnderfilledOutputs", {}},
        {Factory<TUnexpectedTankFillingChangeDetector>(), "Несанкционированное изменение объема топлива в резервуаре",
         "TUnexpectedTankFillingChangeDetector", {}},
    };
}

std::unique_ptr<TEventAnalyser> CreateUnlistedDetector(const std::string& className,
                                                       TInformationForEventAnalysis& info, TDateTime begin,
                                                       TDateTime end)
{
    if (className == "TDetectApplicationException")
        return std::make_unique<TDetectApplicationException>(info, begin, end);
    return nullptr;
}

}  // namespace station::ev
