// The analyser's rules as tables over small journals of real records: each
// suspicious pattern found, the look-alikes that are not, thresholds from
// the parameter set; the engine's period bounds and a clean journal; and
// damaged journals, which end the walk cleanly.
#include "station/evview/event_analyser.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/base/money/utils_money.h"
#include "data/db/mem_table.h"
#include "data/events/event_record.h"
#include "platform/db/field.h"
#include "platform/rtl/format_datetime.h"
#include "station/evview/analyser_params.h"
#include "station/evview/tests/analyser_journal.h"

namespace station::ev {
namespace {

using testing::Dec;
using testing::TAnalyserJournal;
namespace t = testing;

// One row of the result table cut down to what the tests compare: its Time and Info columns. Other
// columns are not checked here.
struct TFinding {
    rtl::TDateTime time;
    std::string text;
};

using TTune = std::function<void(TParamConfig&)>;

// Runs the detectors named (all registered ones for "*") over the journal's
// records within [begin, end]; the rows of the result table.
std::vector<TFinding> Analyse(TAnalyserJournal& journal, const std::string& detector, rtl::TDateTime begin,
                              rtl::TDateTime end, const TTune& tune = {})
{
    // The run follows a fixed order: parameters, Configure, result table, Start, Process, Finish,
    // and only then reading the rows. A fresh configurator for each call keeps one case's
    // thresholds out of the next.
    TEventAnalyserAndParamConfigurator params;
    // Each registered detector gets an explicit flag, on or off. Setting only the wanted one would
    // not isolate it, because a default configurator has all of them switched on.
    for (const auto& def : EventAnalysers())
        params.SetFlag(def.className, detector == "*" || def.className == detector);
    // An empty std::function throws when called, so a case without a tune must skip this step. The
    // tune runs after the flags and can therefore override them as well as the thresholds.
    if (tune)
        tune(params);
    // The engine takes ownership of the name source, so the test keeps no pointer to it.
    TEventAnalyserEnum engine(std::make_unique<TInformationForEventAnalysisOnDBI>(), begin, end);
    engine.Configure(params);
    data::TMemTable table;
    // The columns are defined before the engine gets the table. The loop below finds "Time" and
    // "Info" by name and depends on them being there.
    DefineWrongEventFields(table);
    engine.SetResultTable(table);
    engine.Start();
    // The reader is held in a local so that it outlives the whole Process call.
    auto records = journal.Records();
    engine.Process(*records);
    // Some findings have no later record to complete them, such as a pump that stays lost or a
    // shift still open when the journal ends. The table is therefore read only after Finish.
    engine.Finish();
    std::vector<TFinding> out;
    // Rows are copied in table order, and the callers rely on it: the rule cases compare whole
    // lists, and others look at the first and last row.
    for (table.First(); !table.Eof(); table.Next())
        out.push_back({table.FieldByName("Time").AsDateTime(), table.FieldByName("Info").AsString()});
    return out;
}

// Drops the times so that a whole result can be compared with a list of strings in one check. A
// missing, extra or reordered finding fails it just as a wrong text does.
std::vector<std::string> Texts(const std::vector<TFinding>& findings)
{
    std::vector<std::string> out;
    for (const auto& f : findings)
        out.push_back(f.text);
    return out;
}

// Formats money through the same utility library the program uses, so expected texts built with it
// follow its currency format instead of repeating it.
std::string Sum(double v) { return core::utils::CurrStr(rtl::Currency::FromDouble(v), true); }

// Builds a tune that sets one parameter from text. The lambda copies the two pointers, not the
// characters, and runs later inside Analyse, so pass only literals or constants that live as long
// as the program.
TTune Set(const char* name, const char* value)
{
    return [=](TParamConfig& p) { p.SetValue(name, rtl::Variant(value)); };
}

// The tail of a finding made while no shift is known to be open. The leading space belongs to the
// text. It is a plain pointer, so the cases wrap it in std::string before joining it to a literal.
const char* const kClosed = " Смена была закрыта.";

// One row of the rule table: a journal to build, the one detector to run over it and the exact
// findings it must give. An empty list of expected texts means the pattern must not be reported.
struct TRuleCase {
    // The constructor exists for its defaults: a row may stop after the expected texts, and then
    // runs with default thresholds and without a time check. The default first time of -1 is the
    // mark for "not checked", which the test recognises by its sign.
    TRuleCase(const char* n, const char* d, std::function<void(TAnalyserJournal&)> j, std::vector<std::string> e,
              TTune t = {}, rtl::TDateTime first = rtl::TDateTime(-1.0))
        : name(n), detector(d), journal(std::move(j)), expected(std::move(e)), tune(std::move(t)), firstTime(first)
    {
    }
    const char* name;
    const char* detector;
    std::function<void(TAnalyserJournal&)> journal;
    // Full texts in the order of the result table, including the shift tail where the detector
    // adds one.
    std::vector<std::string> expected;
    TTune tune;
    // The time of the first finding, when the case checks it.
    rtl::TDateTime firstTime;
};

class AnalyserRules : public ::testing::TestWithParam<TRuleCase> {};

// Builds the journal, runs the single detector over 1 to 28 December and compares all texts. Cases
// must keep their records inside that period, because the engine skips those outside it.
TEST_P(AnalyserRules, FindsWhatTheRuleNames)
{
    const TRuleCase& c = GetParam();
    TAnalyserJournal j;
    c.journal(j);
    const auto found = Analyse(j, c.detector, Dec(1, 0), Dec(28, 0), c.tune);
    EXPECT_EQ(Texts(found), c.expected);
    // EXPECT_EQ above does not stop the test, so the list may still be empty here, and front() on
    // an empty vector is undefined.
    if (c.firstTime.Value() >= 0 && !found.empty()) {
        // Times are compared as text to the second. TDateTime counts days as a floating-point
        // number, so equal moments reached by different arithmetic may differ in the last bits.
        EXPECT_EQ(rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", found.front().time),
                  rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", c.firstTime));
    }
}

data::TProgQuitRec Quit() { return {}; }

// A ware sale has its discount card inside the XML of its extra text, not in a field of its own as
// a fuel output has. The card number is inserted unescaped, so pass plain digits.
data::TWareSellRec DiscountSale(const std::string& card)
{
    data::TWareSellRec r;
    r.wc = 10;
    r.qty = 1;
    r.pid = -3;
    r.more = "<dsc><cn>" + card + "</cn></dsc>";
    return r;
}

// Adds fuel outputs with the same card, one a minute from 10:00 on. The default payment type -3
// makes them count as discount uses, while 0 gives a sale whose card must not count.
void Uses(TAnalyserJournal& j, const std::string& card, int times, int pt = -3)
{
    for (int i = 0; i < times; ++i)
        j.Add(Dec(1, 10, i), t::Output(1, 10000, pt, card));
}

// Adds payment type changes of 10 each, one a minute from 10:00 plus firstMinute. The count fixes
// both figures of the expected text: 6 changes end at 10:05 and sum to 60.
void Changes(TAnalyserJournal& j, int count, int firstMinute = 0)
{
    for (int i = 0; i < count; ++i)
        j.Add(Dec(1, 10, firstMinute + i), t::PaymentChange(10));
}

// The tail of findings made during the shift that RelayStart(3, 3, 1) opens: number 3 with
// operator 1. Cases using it must open that shift first.
const std::string kShift3 = " Работала смена №3 в составе: Оператор 1";

// Each row becomes a test of its own, named by the lambda at the end of the list. GoogleTest needs
// those names unique and made of letters and digits, so a case name is an identifier, not free
// text.
INSTANTIATE_TEST_SUITE_P(
    Detectors, AnalyserRules,
    ::testing::Values(
        // ---- switched off ----
        TRuleCase{"StopLongerThanTimeOut", "TDetectWrongProgrammStart",
                  [](TAnalyserJournal& j) { j.Add(Dec(1, 10), Quit()).Add(Dec(1, 10, 30), t::ProgStart()); },
                  {"Программа была выключена на  основном рабочем месте  в течении 30мин. (с 01.12.2026 10:00 по "
                   "01.12.2026 10:30)." + std::string(kClosed)},
                  {},
                  Dec(1, 10, 30)},
        TRuleCase{"StopWithinTimeOut", "TDetectWrongProgrammStart",
                  [](TAnalyserJournal& j) { j.Add(Dec(1, 10), Quit()).Add(Dec(1, 10, 20), t::ProgStart()); },
                  {}},
        TRuleCase{"StopTimeOutFromParameters", "TDetectWrongProgrammStart",
                  [](TAnalyserJournal& j) { j.Add(Dec(1, 10), Quit()).Add(Dec(1, 10, 15), t::ProgStart()); },
                  {"Программа была выключена на  основном рабочем месте  в течении 15мин. (с 01.12.2026 10:00 по "
                   "01.12.2026 10:15)." + std::string(kClosed)},
                  Set(kProgramStopTimeOut, "0:10:00")},
        TRuleCase{"StopOverADayOnAnAuxiliaryComputer", "TDetectWrongProgrammStart",
                  [](TAnalyserJournal& j) { j.Add(Dec(1, 10), Quit(), 2).Add(Dec(3, 12), t::ProgStart(), 2); },
                  {"Программа была выключена на  дополнительном рабочем месте 2 с 01.12.2026 10:00 по 03.12.2026 "
                   "12:00." + std::string(kClosed)}},
        TRuleCase{"StartAgainWithoutExit", "TDetectWrongProgrammStart",
                  [](TAnalyserJournal& j) {
                      // Two starts with no exit between them mean the computer went down
                      // unexpectedly. The last record before the second start, at 10:55, opens the
                      // reported gap. The timeout of 23 hours shows that this 5 minute gap is
                      // reported whatever the limit for ordinary stops.
                      j.Add(Dec(1, 10), t::ProgStart()).Add(Dec(1, 10, 55), t::Output(1, 1000));
                      j.Add(Dec(1, 11), t::ProgStart());
                  },
                  {"В промежутке с 01.12.2026 10:55 по 01.12.2026 11:00 обнаружено несанкционированное выключение "
                   "основного компьютера." + std::string(kClosed)},
                  Set(kProgramStopTimeOut, "23:00:00")},
        TRuleCase{"OtherWorkstationsDoNotCount", "TDetectWrongProgrammStart",
                  [](TAnalyserJournal& j) {
                      // The main computer's exit is not the other's; the other
                      // starts here for the first time.
                      j.Add(Dec(1, 10), Quit(), 0).Add(Dec(1, 10, 5), t::ProgStart(), 0);
                      // If workstations were mixed, this start would follow the main computer's
                      // start at 10:05 without an exit and be reported as a switch-off. Taken
                      // alone, workstation 1 has no earlier record to compare with.
                      j.Add(Dec(1, 11), t::ProgStart(), 1);
                  },
                  {}},
        // ---- pumps and level meters ----
        TRuleCase{"PumpLostAndBack", "TDetectPumpDisconnect",
                  [](TAnalyserJournal& j) {
                      // The finding is made when the link returns, so it is stamped 10:45 and its
                      // text gives the whole break of 45 minutes. The shift opened at 9:00
                      // supplies the tail.
                      data::TPumpLinkLostRec lost;
                      lost.pumpNo = 3;
                      data::TPumpLinkRestoredRec back;
                      back.pumpNo = 3;
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1)).Add(Dec(1, 10), lost).Add(Dec(1, 10, 45), back);
                  },
                  {"Колонка №3 была отключена  в течении 45мин. (с 01.12.2026 10:00 по 01.12.2026 10:45)" + kShift3},
                  {},
                  Dec(1, 10, 45)},
        TRuleCase{"PumpNeverBack", "TDetectPumpDisconnect",
                  [](TAnalyserJournal& j) {
                      // Without a restore record there is no length to give. The text is the short
                      // form with no period and no shift tail, stamped with the time of the loss.
                      data::TPumpLinkLostRec lost;
                      lost.pumpNo = 3;
                      j.Add(Dec(1, 10), lost);
                  },
                  {"Kолонка №3 была отключена."},
                  {},
                  Dec(1, 10)},
        TRuleCase{"LevelMeterLostAndBack", "TDetectLmDisconnect",
                  [](TAnalyserJournal& j) {
                      // Same pairing as for pumps, matched here by tank number. From 10:00 to
                      // 11:30 gives "1ч. 30мин.", and the bounds are printed with seconds, unlike
                      // those of a pump.
                      data::TLmLinkLostRec lost;
                      lost.tn = 2;
                      data::TLmLinkRestoredRec back;
                      back.tn = 2;
                      j.Add(Dec(1, 10), lost).Add(Dec(1, 11, 30), back);
                  },
                  {"Уровнемер резервуара №2 был отключен  в течении 1ч. 30мин. (с 01.12.2026 10:00:00 по 01.12.2026 "
                   "11:30:00)" + std::string(kClosed)}},
        TRuleCase{"LevelMeterNeverBack", "TDetectLmDisconnect",
                  [](TAnalyserJournal& j) {
                      data::TLmLinkLostRec lost;
                      lost.tn = 2;
                      j.Add(Dec(1, 10), lost);
                  },
                  {"Уровнемер резервуара №2 был отключен."}},
        // ---- entries ----
        TRuleCase{"ConfiguratorEntry", "TDetectConfigEntry",
                  [](TAnalyserJournal& j) {
                      // The record carries its own entry time, a minute before the journal stamp.
                      // The expected text says 9:15, so it must come from the field and not from
                      // the stamp of 9:16.
                      data::TConfigEntryRec r;
                      r.dt = Dec(1, 9, 15);
                      j.Add(Dec(1, 9, 16), r);
                  },
                  {"01.12.2026 в 9:15 был произведен вход в конфигуратор." + std::string(kClosed)}},
        TRuleCase{"AdministratorEntry", "TDetectAdminEntry",
                  [](TAnalyserJournal& j) { j.Add(Dec(1, 9), t::ProgStart(1)).Add(Dec(1, 10), t::ProgStart(2)); },
                  {"Был произведен вход в администраторском режиме." + std::string(kClosed)}},
        TRuleCase{"ShiftNumberFromIdWithoutNumber", "TDetectAdminEntry",
                  [](TAnalyserJournal& j) {
                      // The shift has id 5 and number 0, and the text falls back to the id. The
                      // crew is 1, 0, 3: the empty middle place is left out, not printed as an
                      // operator 0.
                      j.Add(Dec(1, 9), t::RelayStart(5, 0, 1, 0, 3)).Add(Dec(1, 10), t::ProgStart(2));
                  },
                  {"Был произведен вход в администраторском режиме. Работала смена №5 в составе: Оператор 1, Оператор "
                   "3"}},
        TRuleCase{"DemonstrationMode", "TDetectDemoEntry",
                  [](TAnalyserJournal& j) { j.Add(Dec(1, 9), t::ProgStart(1, 2)).Add(Dec(1, 10), t::ProgStart(1, 1)); },
                  {"Был произведен запуск в демонстрационном режиме." + std::string(kClosed)}},
        // ---- discount cards ----
        TRuleCase{"CardUsedFourTimes", "TDetectOutputWithDiscount",
                  [](TAnalyserJournal& j) {
                      // Uses are counted over the shift and judged when it ends, so the finding is
                      // stamped 20:00 and not with the fourth use at 10:03.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Uses(j, "777", 4);
                      j.Add(Dec(1, 20), t::RelayEnd(3));
                  },
                  {"За время работы смены карта №777 использовалась более 3 раз." + kShift3},
                  {},
                  Dec(1, 20)},
        TRuleCase{"CardUsedThreeTimes", "TDetectOutputWithDiscount",
                  [](TAnalyserJournal& j) {
                      // Three uses equal the limit, and the rule wants more than the limit. This
                      // and the case before it pin the boundary from both sides.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Uses(j, "777", 3);
                      j.Add(Dec(1, 20), t::RelayEnd(3));
                  },
                  {}},
        TRuleCase{"CardLimitFromParameters", "TDetectOutputWithDiscount",
                  [](TAnalyserJournal& j) {
                      // The same journal as in the case before gives a finding once the limit is
                      // 2. The text must quote the configured limit, not the default one.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Uses(j, "777", 3);
                      j.Add(Dec(1, 20), t::RelayEnd(3));
                  },
                  {"За время работы смены карта №777 использовалась более 2 раз." + kShift3},
                  Set(kMaxCountUsingDiscountCard, "2")},
        TRuleCase{"SeveralCardsAndBonusCards", "TDetectOutputWithDiscount",
                  [](TAnalyserJournal& j) {
                      // Several cards over the limit share one finding with the plural wording.
                      // Card 111 comes first in the text although 222 was used earlier, so the
                      // list does not follow the order of use.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Uses(j, "222", 5);
                      // These outputs pass the card in the argument after the discount card. They
                      // count although their payment type is 0, which keeps card 333 below out of
                      // the list.
                      for (int i = 0; i < 4; ++i)
                          j.Add(Dec(1, 11, i), t::Output(1, 1000, 0, "", "111"));
                      Uses(j, "333", 4, 0);  // a card of a cash sale is no discount card
                      j.Add(Dec(1, 20), t::RelayEnd(3));
                  },
                  {"За время работы смены карты №111, 222 использовались более 3 раз." + kShift3}},
        TRuleCase{"CardOfWareSales", "TDetectOutputWithDiscount",
                  [](TAnalyserJournal& j) {
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      // Each sale is followed by its closing record at the same minute, so the
                      // four uses belong to four separate sales and pass the limit of 3.
                      for (int i = 0; i < 4; ++i)
                          j.Add(Dec(1, 10, i), DiscountSale("555")).Add(Dec(1, 10, i), data::TEndWareSellOrRetRec{});
                      j.Add(Dec(1, 20), t::RelayEnd(3));
                  },
                  {"За время работы смены карта №555 использовалась более 3 раз." + kShift3}},
        TRuleCase{"CardsOfAShiftStillOpenAtTheEnd", "TDetectOutputWithDiscount",
                  [](TAnalyserJournal& j) {
                      // No shift end follows, so the cards have to be judged when the journal runs
                      // out. The text is the same as for a shift closed in the usual way.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Uses(j, "777", 4);
                  },
                  {"За время работы смены карта №777 использовалась более 3 раз." + kShift3}},
        // ---- exceptions and pump errors ----
        TRuleCase{"RegisterErrorsOnly", "TDetectECRException",
                  [](TAnalyserJournal& j) {
                      // Both records are of the same type and differ only in their message, so the
                      // detector has to choose by the text. Only the second, about the ККМ, is
                      // expected, passed on unchanged.
                      data::TApplicationExceptionRec a, b;
                      a.msg = "Ошибка связи с сервером";
                      b.msg = "Ошибка ККМ: нет бумаги";
                      j.Add(Dec(1, 10), a).Add(Dec(1, 11), b);
                  },
                  {"Ошибка ККМ: нет бумаги"}},
        TRuleCase{"PumpError", "TDetectPumpError",
                  [](TAnalyserJournal& j) {
                      // The finding carries the error text alone. The pump number set here does
                      // not appear in it.
                      data::TPumpErrorRec r;
                      r.pumpNo = 2;
                      r.errorText = "E12";
                      j.Add(Dec(1, 10), r);
                  },
                  {"Ошибка ТРК: E12"}},
        // ---- payment type changes ----
        TRuleCase{"ChangeInAClosedShift", "TDetectOftenChangedPaymentType",
                  [](TAnalyserJournal& j) {
                      // The shift ends at 9:30 and the change comes at 10:00. With no open shift a
                      // single change is enough, and the limit on their number plays no part.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1)).Add(Dec(1, 9, 30), t::RelayEnd(3));
                      Changes(j, 1);
                  },
                  {"Зафиксирована смена типа оплаты при закрытой смене."}},
        TRuleCase{"SixChangesThenAQuietOne", "TDetectOftenChangedPaymentType",
                  [](TAnalyserJournal& j) {
                      // Six changes from 10:00 to 10:05 exceed the limit of five. The period is
                      // counted back 30 minutes from the sixth: 10:05 gives 9:35, before the first
                      // change. The change at 11:00 lies outside the window, so it ends the
                      // episode and is not counted in the 6 changes or the sum of 60.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Changes(j, 6);
                      j.Add(Dec(1, 11), t::PaymentChange(10));
                  },
                  {"В течении 30мин. (с 01.12.2026 9:35 по 01.12.2026 10:05) зафиксирована частая смена типа оплаты "
                   "(6 раз на сумму 60руб.)" + kShift3},
                  {},
                  Dec(1, 10, 5)},
        TRuleCase{"EpisodeGrowsUntilTheShiftEnds", "TDetectOftenChangedPaymentType",
                  [](TAnalyserJournal& j) {
                      // The seventh change extends the episode instead of opening another. Its
                      // start stays at 9:35, fixed by the sixth change, and its end moves to
                      // 10:06, hence 31 minutes and a sum of 70. The end of the shift closes it,
                      // but the finding keeps the time of the last change.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Changes(j, 7);
                      j.Add(Dec(1, 12), t::RelayEnd(3));
                  },
                  {"В течении 31мин. (с 01.12.2026 9:35 по 01.12.2026 10:06) зафиксирована частая смена типа оплаты "
                   "(7 раз на сумму 70руб.)" + kShift3},
                  {},
                  Dec(1, 10, 6)},
        TRuleCase{"EpisodeOpenAtTheEnd", "TDetectOftenChangedPaymentType",
                  [](TAnalyserJournal& j) {
                      // Neither a later change nor a shift end closes this episode, so it has to
                      // be reported when the journal runs out, with the same text.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Changes(j, 6);
                  },
                  {"В течении 30мин. (с 01.12.2026 9:35 по 01.12.2026 10:05) зафиксирована частая смена типа оплаты "
                   "(6 раз на сумму 60руб.)" + kShift3}},
        TRuleCase{"FiveChanges", "TDetectOftenChangedPaymentType",
                  [](TAnalyserJournal& j) {
                      // Five changes equal the limit and stay unreported, even when the shift
                      // ends.
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      Changes(j, 5);
                      j.Add(Dec(1, 12), t::RelayEnd(3));
                  },
                  {}},
        TRuleCase{"SixChangesSpreadOverTheWindow", "TDetectOftenChangedPaymentType",
                  [](TAnalyserJournal& j) {
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      // Changes at 10:00, 10:07 and so on to 10:35 span 35 minutes. No window of
                      // 30 minutes holds more than five of them, so a count over the whole shift
                      // would be wrong here.
                      for (int i = 0; i < 6; ++i)
                          j.Add(Dec(1, 10, i * 7), t::PaymentChange(10));
                      j.Add(Dec(1, 12), t::RelayEnd(3));
                  },
                  {}},
        TRuleCase{"ChangeLimitsFromParameters", "TDetectOftenChangedPaymentType",
                  [](TAnalyserJournal& j) {
                      j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
                      // Changes at 10:00, 10:20 and 10:40. With a limit of 2 and a window of one
                      // hour the third one triggers, and the period starts at 10:40 less one hour,
                      // that is 9:40.
                      for (int i = 0; i < 3; ++i)
                          j.Add(Dec(1, 10, i * 20), t::PaymentChange(10));
                      j.Add(Dec(1, 12), t::RelayEnd(3));
                  },
                  {"В течении 1ч. (с 01.12.2026 9:40 по 01.12.2026 10:40) зафиксирована частая смена типа оплаты (3 "
                   "раз на сумму 30руб.)" + kShift3},
                  [](TParamConfig& p) {
                      // The count is given as a number here, while other cases pass their counts
                      // as text. The configuration has to accept this form too.
                      p.SetValue(kMaxCountPaymentTypeChange, rtl::Variant(2));
                      p.SetValue(kPaymentTypeChangeTimeOut, rtl::Variant("1:00:00"));
                  }},
        // ---- the clock ----
        TRuleCase{"ClockBackExactlyTheTimeOut", "TDetectTimeChange",
                  [](TAnalyserJournal& j) { j.Add(Dec(1, 12), t::Output(1, 1000)).Add(Dec(1, 11, 50), t::Output(1, 1000)); },
                  {}},
        TRuleCase{"ClockBackASecondMore", "TDetectTimeChange",
                  [](TAnalyserJournal& j) {
                      // From 12:00:00 back to 11:49:59 is 10 minutes and 1 second, one second over
                      // the limit that the case before meets exactly. The finding is stamped with
                      // the new, earlier clock time.
                      j.Add(Dec(1, 12), t::Output(1, 1000)).Add(Dec(1, 11, 49, 59), t::Output(1, 1000));
                  },
                  {"Зафиксирован перевод времени на  10мин. 1сек.(на основном компьютере c 01.12.2026 12:00:00 на "
                   "01.12.2026 11:49:59)" + std::string(kClosed)},
                  {},
                  Dec(1, 11, 49, 59)},
        TRuleCase{"ClockOfEachWorkstationApart", "TDetectTimeChange",
                  [](TAnalyserJournal& j) {
                      // Workstation 2 at 11:00 after the main computer at 12:00 is no step back,
                      // because each clock is compared only with its own last record. On
                      // workstation 2 the time then goes from 12:30 to 11:00, which is the one
                      // finding of 1 hour 30 minutes.
                      j.Add(Dec(1, 12), t::Output(1, 1000), 0).Add(Dec(1, 11), t::Output(1, 1000), 2);
                      j.Add(Dec(1, 12, 30), t::Output(1, 1000), 2).Add(Dec(1, 11), t::Output(1, 1000), 2);
                  },
                  {"Зафиксирован перевод времени на  1ч. 30мин.(на дополнительном компьютере c 01.12.2026 12:30:00 на "
                   "01.12.2026 11:00:00)" + std::string(kClosed)}},
        // ---- fuel ----
        TRuleCase{"Overflow", "TDetectOverFlow",
                  [](TAnalyserJournal& j) {
                      // The two outputs differ only in payment type, -1 against 0, and only the
                      // first is an overflow. Volumes are in thousandths of a litre, so 1500 is
                      // shown as 1,5.
                      j.Add(Dec(1, 10), t::Output(2, 1500, -1, "", "", 1, 92, 78.75));
                      j.Add(Dec(1, 11), t::Output(2, 1500, 0, "", "", 1, 92, 78.75));
                  },
                  {"На колонке №2 зафиксирован перелив нефтепродукта Нефтепродукт 92 1,5 на сумму " + Sum(78.75)}},
        TRuleCase{"ReceiptLineCancelled", "TDetectWareChecksCanceled",
                  [](TAnalyserJournal& j) {
                      // The cost is printed per unit as given, 80, while the price is multiplied
                      // by the quantity: 100.5 * 0.3 = 30.15. The quantity is a float and 0.3 is
                      // not exact in it, so the expected texts depend on rounding.
                      data::TWareCheckPositionCancelRec r;
                      r.wc = 15;
                      r.qty = 0.3f;
                      r.prc = 100.5;
                      r.sprc = 80;
                      j.Add(Dec(1, 10), r);
                  },
                  {"Уменьшение позиции чека товара \"Товар 15\" (код: 15) на 0,3 единиц. Себестоимость товара: 80р. "
                   "Стоимость отмененной позиции чека: 30,15р." + std::string(kClosed)}},
        TRuleCase{"OrderCutBySwitchOff", "TDetectAbortedOutputs",
                  [](TAnalyserJournal& j) {
                      // An order followed by a start, with neither an output nor an exit between
                      // them, was cut off. Two rows come of it: one for the switch-off, stamped
                      // with the start at 10:10, and a total for the period by product.
                      j.Add(Dec(1, 10), t::PumpJob(1, 20000, 1050)).Add(Dec(1, 10, 10), t::ProgStart());
                  },
                  {"Обнаружено несанкционированное выключение при отпуске\nПрерванный заказ:\n  01.12.2026 10:00:00, "
                   "ТРК: 1, НП: Нефтепродукт 92, Заказ: 20 на " + Sum(1050) + ", с чеком по факту",
                   "Всего за период прервано заказов несанкционированным отключением\n  Нефтепродукт 92: 20,00л на " +
                       Sum(1050) + ", " + Sum(1050) + " не проведено по ККМ"},
                  {},
                  Dec(1, 10, 10)},
        TRuleCase{"OrdersCutBySwitchOff", "TDetectAbortedOutputs",
                  [](TAnalyserJournal& j) {
                      // An order without a limit has no volume or sum, so it is shown as "<без
                      // лимита>" and adds 0,00 to its product's total. The order of 10:01 on pump
                      // 1 is listed before that of 10:00 on pump 2.
                      j.Add(Dec(1, 10), t::PumpJob(2, 0, 0, 3, 5, 0, 95));
                      j.Add(Dec(1, 10, 1), t::PumpJob(1, 10000, 500, 0, 0, 1));
                      j.Add(Dec(1, 10, 10), t::ProgStart());
                  },
                  {"Обнаружено несанкционированное выключение при отпуске\nПрерванные заказы:\n  01.12.2026 10:01:00, "
                   "ТРК: 1, НП: Нефтепродукт 92, Заказ: 10 на " + Sum(500) +
                       "\n  01.12.2026 10:00:00, ТРК: 2, НП: Нефтепродукт 95, Заказ: <без лимита>",
                   "Всего за период прервано заказов несанкционированным отключением\n  Нефтепродукт 92: 10,00л на " +
                       Sum(500) + ", " + Sum(0) + " не проведено по ККМ\n  Нефтепродукт 95: 0,00л на " + Sum(0) +
                       ", " + Sum(0) + " не проведено по ККМ"}},
        TRuleCase{"OrdersFinishedOrExitedProperly", "TDetectAbortedOutputs",
                  [](TAnalyserJournal& j) {
                      // Four look-alikes in one journal. This order is completed by its output
                      // before any start.
                      j.Add(Dec(1, 10), t::PumpJob(1, 20000, 1050)).Add(Dec(1, 10, 5), t::Output(1, 20000));
                      // This one is still open at a proper exit, which is not a cut.
                      j.Add(Dec(1, 10, 6), t::PumpJob(2, 20000, 1050)).Add(Dec(1, 10, 7), Quit());
                      // A start on workstation 2 while pump 3 is busy must not end the main
                      // computer's order.
                      j.Add(Dec(1, 10, 8), t::PumpJob(3, 20000, 1050)).Add(Dec(1, 10, 9), t::ProgStart(), 2);
                      // The output completes the order on pump 3, so the main computer's own start
                      // finds nothing left open.
                      j.Add(Dec(1, 10, 10), t::Output(3, 20000)).Add(Dec(1, 10, 11), t::ProgStart());
                  },
                  {}},
        TRuleCase{"UnderfilledOrder", "TDetectUnderfilledOutputs",
                  [](TAnalyserJournal& j) {
                      // 20000 ordered and 18500 delivered leaves 1500, reported as 1,50 litres.
                      // This is the only one of the four orders that gives a finding.
                      j.Add(Dec(1, 10), t::PumpJob(2, 20000, 1000)).Add(Dec(1, 10, 5), t::Output(2, 18500));
                      j.Add(Dec(1, 11), t::PumpJob(2, 20000, 1000)).Add(Dec(1, 11, 5), t::Output(2, 20000));
                      // An order without a limit has no ordered volume to fall short of, so the
                      // same 18500 is fine here.
                      j.Add(Dec(1, 12), t::PumpJob(2, 0, 0, 3)).Add(Dec(1, 12, 5), t::Output(2, 18500));
                      // The start between order and output makes the detector drop the order.
                      // Otherwise the later output of 100 would be read as a shortfall of 19,90
                      // litres.
                      j.Add(Dec(1, 13), t::PumpJob(2, 20000, 1000)).Add(Dec(1, 13, 1), t::ProgStart());
                      j.Add(Dec(1, 13, 5), t::Output(2, 100));
                  },
                  {"Недолив 1,50л по предзаказу. ТРК 2"}},
        // ---- tank levels ----
        TRuleCase{"LevelDropOfThree", "TUnexpectedTankFillingChangeDetector",
                  [](TAnalyserJournal& j) {
                      // The level falls from 1000 to 997 in two steps, and the finding compares
                      // with the level before the fall, not with the previous reading. The volume
                      // falls by 20500 thousandths, shown as "20л". The stamp is that of the first
                      // lower reading, 10:10.
                      j.AddLevel(Dec(1, 10), 1, 1000, 5000000).AddLevel(Dec(1, 10, 10), 1, 999, 4990000);
                      j.AddLevel(Dec(1, 10, 20), 1, 997, 4979500);
                  },
                  {"Обнаружено несанкционированное изменение уровня в резервуре №1\n с уровня 1000, зафиксированного "
                   "01.12.2026 10:00:00, на уровень 997, 20л\n" + std::string(kClosed)},
                  {},
                  Dec(1, 10, 10)},
        TRuleCase{"LevelDropOfTwo", "TUnexpectedTankFillingChangeDetector",
                  [](TAnalyserJournal& j) {
                      // A fall of two is tolerated although the volume drops by 20000, almost as
                      // much as in the case before. The level decides, not the volume.
                      j.AddLevel(Dec(1, 10), 1, 1000, 5000000).AddLevel(Dec(1, 10, 10), 1, 999, 4990000);
                      j.AddLevel(Dec(1, 10, 20), 1, 998, 4980000);
                  },
                  {}},
        TRuleCase{"LevelDropWhileFuelling", "TUnexpectedTankFillingChangeDetector",
                  [](TAnalyserJournal& j) {
                      // Fuel drawn from tank 1 explains its falling level. The start comes after
                      // the first small drop and before the large ones, and no output follows, so
                      // the readings at 10:20 and 10:25 both fall within the fuelling.
                      data::TPumpStartRec start;
                      start.pumpNo = 1;
                      start.tankNo = 1;
                      j.AddLevel(Dec(1, 10), 1, 1000, 5000000).AddLevel(Dec(1, 10, 10), 1, 999, 4990000);
                      j.Add(Dec(1, 10, 15), start).AddLevel(Dec(1, 10, 20), 1, 990, 4900000);
                      j.AddLevel(Dec(1, 10, 25), 1, 980, 4800000);
                  },
                  {}},
        TRuleCase{"LevelDropDuringAReceipt", "TUnexpectedTankFillingChangeDetector",
                  [](TAnalyserJournal& j) {
                      // The operation on tank 1 is begun and not ended, so all three readings fall
                      // inside it and the drop of ten is ignored.
                      data::TStartProductInputOrOutputRec receipt;
                      receipt.tn = 1;
                      j.Add(Dec(1, 9), receipt).AddLevel(Dec(1, 10), 1, 1000, 5000000);
                      j.AddLevel(Dec(1, 10, 10), 1, 999, 4990000).AddLevel(Dec(1, 10, 20), 1, 990, 4900000);
                  },
                  {}},
        TRuleCase{"LevelDropOfAnotherTankAfterAReceipt", "TUnexpectedTankFillingChangeDetector",
                  [](TAnalyserJournal& j) {
                      data::TStartProductInputOrOutputRec receipt;
                      receipt.tn = 1;
                      // The end record at 9:30 makes the tank watched again before its first
                      // reading at 10:00. The fall from 1000 to 990 is therefore reported, with
                      // 100000 thousandths shown as 100 litres.
                      data::TEndProductInputOrOutputRec done;
                      done.tn = 1;
                      j.Add(Dec(1, 9), receipt).Add(Dec(1, 9, 30), done);
                      j.AddLevel(Dec(1, 10), 1, 1000, 5000000).AddLevel(Dec(1, 10, 10), 1, 999, 4990000);
                      j.AddLevel(Dec(1, 10, 20), 1, 990, 4900000);
                  },
                  {"Обнаружено несанкционированное изменение уровня в резервуре №1\n с уровня 1000, зафиксированного "
                   "01.12.2026 10:00:00, на уровень 990, 100л\n" + std::string(kClosed)}}),
    [](const ::testing::TestParamInfo<TRuleCase>& info) { return std::string(info.param.name); });

// ---- the engine ----

TEST(EventAnalyserEngine, RecordsAtTheBoundsAreProcessedOnesOutsideAreNot)
{
    // The period is closed at both ends. Of four identical entries, those exactly at the bounds
    // count, and those one second (1/86400 of a day) outside do not.
    const rtl::TDateTime begin = Dec(2, 10), end = Dec(2, 18);
    TAnalyserJournal j;
    j.Add(begin - 1.0 / 86400, t::ProgStart(2)).Add(begin, t::ProgStart(2));
    j.Add(end, t::ProgStart(2)).Add(end + 1.0 / 86400, t::ProgStart(2));
    const auto found = Analyse(j, "TDetectAdminEntry", begin, end);
    // Fatal on purpose: the lines below index the vector and would read past its end if a row were
    // missing.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].time, begin);
    EXPECT_EQ(found[1].time, end);
}

// Records before the period are not used to work out the state at its start. The shift opened at
// 9:00 is unknown to a period starting at 9:30, and this must stay consistent between detectors.
TEST(EventAnalyserEngine, ShiftOpenedBeforeThePeriodCountsAsClosed)
{
    TAnalyserJournal j;
    j.Add(Dec(1, 9), t::RelayStart(3, 3, 1));
    Changes(j, 1);
    Uses(j, "777", 5);
    j.Add(Dec(1, 20), t::RelayEnd(3));
    EXPECT_EQ(Texts(Analyse(j, "TDetectOftenChangedPaymentType", Dec(1, 9, 30), Dec(2, 0))),
              std::vector<std::string>{"Зафиксирована смена типа оплаты при закрытой смене."});
    // Five uses of one card would pass the limit of 3, but without a known open shift they are not
    // counted, even though the shift's end lies within the period.
    EXPECT_TRUE(Analyse(j, "TDetectOutputWithDiscount", Dec(1, 9, 30), Dec(2, 0)).empty());
}

// All detectors run over one ordinary day that stays close to several limits. When a new detector
// is registered it runs here too, and a finding means it fires on normal work.
TEST(EventAnalyserEngine, CleanJournalGivesNothing)
{
    TAnalyserJournal j;
    j.Add(Dec(1, 8), t::ProgStart(1, 2)).Add(Dec(1, 8, 1), t::RelayStart(3, 3, 1, 2));
    j.AddLevel(Dec(1, 8, 30), 1, 1000, 5000000).AddLevel(Dec(1, 8, 40), 1, 999, 4990000);
    // Five full orders, ten minutes apart. The discount payment type falls on i = 0, 2 and 4, so
    // card 777 is used three times, exactly the permitted number.
    for (int i = 0; i < 5; ++i) {
        // Without this start record the fall of 20 in the tank level after each order would look
        // like an unexplained loss.
        data::TPumpStartRec start;
        start.pumpNo = 1;
        start.tankNo = 1;
        j.Add(Dec(1, 9, i * 10), t::PumpJob(1, 20000, 1000)).Add(Dec(1, 9, i * 10), start);
        j.Add(Dec(1, 9, i * 10 + 5), t::Output(1, 20000, i % 2 ? 0 : -3, "777"));
        j.AddLevel(Dec(1, 9, i * 10 + 6), 1, 999 - 20 * (i + 1), 4990000 - 20000 * (i + 1));
    }
    Changes(j, 3);
    // The exit at 20:05 and the start at 20:10 are 5 minutes apart, within the default timeout for
    // a stop.
    j.Add(Dec(1, 20), t::RelayEnd(3)).Add(Dec(1, 20, 5), Quit()).Add(Dec(1, 20, 10), t::ProgStart(1, 2));
    EXPECT_EQ(Texts(Analyse(j, "*", Dec(1, 0), Dec(2, 0))), std::vector<std::string>{});
}

// Detectors are made by Configure according to the flags, so the count is read only after it.
TEST(EventAnalyserEngine, ConfigureMakesTheDetectorsSwitchedOn)
{
    TEventAnalyserAndParamConfigurator params;
    TEventAnalyserEnum all(std::make_unique<TInformationForEventAnalysisOnDBI>(), Dec(1, 0), Dec(2, 0));
    all.Configure(params);
    EXPECT_EQ(all.DetectorCount(), EventAnalysers().size());
    // The literal number is a deliberate second check: registering or removing a detector needs
    // this line changed, and with it the 14 below.
    EXPECT_EQ(all.DetectorCount(), 16u);

    params.SetFlag("TDetectPumpError", false);
    params.SetValue("TDetectOverFlow", rtl::Variant(""));  // absent: off
    TEventAnalyserEnum some(std::make_unique<TInformationForEventAnalysisOnDBI>(), Dec(1, 0), Dec(2, 0));
    some.Configure(params);
    EXPECT_EQ(some.DetectorCount(), 14u);
}

// A bad threshold must stop the run at Configure, before any record has been analysed with a wrong
// limit.
TEST(EventAnalyserEngine, UnconvertibleParameterRaisesFromConfigure)
{
    for (const char* name : {kProgramStopTimeOut, kMaxCountUsingDiscountCard, kMaxCountPaymentTypeChange,
                             kPaymentTypeChangeTimeOut, kTimeChangeTimeOut}) {
        // A new configurator for each name leaves one bad value at a time, so each parameter has
        // to raise by itself. The name is printed when one does not.
        TEventAnalyserAndParamConfigurator params;
        params.SetValue(name, rtl::Variant("abc"));
        TEventAnalyserEnum engine(std::make_unique<TInformationForEventAnalysisOnDBI>(), Dec(1, 0), Dec(2, 0));
        EXPECT_THROW(engine.Configure(params), rtl::Exception) << name;
    }
}

// This detector is absent from the registered list, so the engine cannot be told to run it. The
// test makes it by name and drives it by hand in the engine's place.
TEST(EventAnalyserEngine, AllExceptionsWhenAskedFor)
{
    TAnalyserJournal j;
    data::TApplicationExceptionRec a;
    a.msg = "Ошибка связи с сервером";
    j.Add(Dec(1, 10), a);
    for (const bool all : {false, true}) {
        TEventAnalyserAndParamConfigurator params;
        params.SetFlag("ShowAllException", all);
        // Declared before the detector, which is given it, so it is also destroyed after it.
        TInformationForEventAnalysisOnDBI info;
        auto detector = CreateEventAnalyser("TDetectApplicationException", info, Dec(1, 0), Dec(2, 0));
        ASSERT_NE(detector, nullptr);
        detector->Configure(params);
        detector->Start();
        std::vector<std::string> found;
        // The reader is used up by one pass, so each round asks the journal for a new one.
        auto records = j.Records();
        while (auto rec = records->Next()) {
            // A detector returns nothing from Visit itself. Its finding is collected by
            // TakePending straight after each record, before the next one is visited.
            detector->Visit(*rec);
            std::string text;
            rtl::TDateTime time;
            if (detector->TakePending(text, time))
                found.push_back(text);
        }
        // The same message is dropped with the flag off and passed on unchanged with it on.
        EXPECT_EQ(found, all ? std::vector<std::string>{"Ошибка связи с сервером"} : std::vector<std::string>{});
    }
    // Not a detector the operator chooses.
    for (const auto& def : EventAnalysers())
        EXPECT_NE(def.className, "TDetectApplicationException");
}

// The end of the period comes before its beginning in the argument list. Mode 3 gives the bounds,
// mode 2 the length and mode 1 both.
TEST(EventAnalyserEngine, PeriodTextModes)
{
    const rtl::TDateTime b = Dec(1, 10);
    EXPECT_EQ(TEventAnalyser::PeriodText("ddddd t", 3, false, Dec(1, 11), b), "с 01.12.2026 10:00 по 01.12.2026 11:00");
    // Without the seconds flag the 30 seconds are dropped, as there is a larger unit to show. Two
    // lines down, a period of only 30 seconds keeps them, so the text is not left without a
    // length.
    EXPECT_EQ(TEventAnalyser::PeriodText("ddddd t", 2, false, Dec(1, 11, 0, 30), b), " в течении 1ч.");
    EXPECT_EQ(TEventAnalyser::PeriodText("ddddd t", 2, true, Dec(1, 11, 0, 30), b), " в течении 1ч. 30сек.");
    EXPECT_EQ(TEventAnalyser::PeriodText("ddddd t", 2, false, Dec(1, 10, 0, 30), b), " в течении 30сек.");
    // Two and a half days read as two days and twelve hours.
    EXPECT_EQ(TEventAnalyser::PeriodText("ddddd t", 2, false, Dec(3, 22), b), " в течении 2дн. 12ч.");
    // Months are counted as 30 days here: 65 days are 2 months and 5 days.
    EXPECT_EQ(TEventAnalyser::PeriodText("ddddd t", 2, false, Dec(1, 10) + 65.0, b), " в течении 2мес. 5дн.");
    EXPECT_EQ(TEventAnalyser::PeriodText("ddddd t", 1, false, Dec(1, 10, 5), b),
              " в течении 5мин. (с 01.12.2026 10:00 по 01.12.2026 10:05)");
}

// ---- names ----

TEST(EventAnalyserNames, DefaultNamesAndShiftText)
{
    // With nothing loaded into it, the name source makes a name from the kind of object and its
    // id. The expected texts of the rule cases rely on these defaults.
    TInformationForEventAnalysisOnDBI info;
    EXPECT_EQ(info.OperatorName(4), "Оператор 4");
    EXPECT_EQ(info.AccountName(4), "Счет 4");
    EXPECT_EQ(info.ClientName(4), "Клиент 4");
    EXPECT_EQ(info.ProductName(4), "Нефтепродукт 4");
    EXPECT_EQ(info.WareName(4), "Товар 4");
    EXPECT_EQ(info.ProviderName(4), "Поставщик 4");
    // A default relay stands for no open shift, which is where the tail kept in kClosed comes
    // from.
    TRelayInfo relay;
    EXPECT_EQ(relay.Describe(info), " Смена была закрыта.");
    // Number first, then the crew. The zero in the middle is an empty place and is skipped.
    relay = {12, 1, 0, 3};
    EXPECT_EQ(relay.Describe(info), " Работала смена №12 в составе: Оператор 1, Оператор 3");
}

// ---- damaged journals ----

struct TDamageCase {
    const char* name;
    // Appends the damage after one good record that is already in the journal.
    std::function<void(TAnalyserJournal&)> damage;
    // Findings after the damage still found.
    bool laterFound;
};

class AnalyserDamagedJournal : public ::testing::TestWithParam<TDamageCase> {};

// Whatever the damage, the walk must not throw and the finding before it must survive. Where a
// good record follows, the walk also has to find its way back to it.
TEST_P(AnalyserDamagedJournal, EndsCleanly)
{
    TAnalyserJournal j;
    j.Add(Dec(1, 10), t::ProgStart(2));
    GetParam().damage(j);
    if (GetParam().laterFound)
        j.Add(Dec(1, 12), t::ProgStart(2));
    // Declared outside the macro because ASSERT_NO_THROW wraps its statement in a block of its
    // own.
    std::vector<TFinding> found;
    ASSERT_NO_THROW(found = Analyse(j, "TDetectAdminEntry", Dec(1, 0), Dec(2, 0)));
    // Fatal, since front() and back() below need at least one row. Only a minimum is asked for:
    // the first and last times are what matter.
    ASSERT_GE(found.size(), 1u);
    EXPECT_EQ(found.front().time, Dec(1, 10));
    EXPECT_EQ(found.back().time, GetParam().laterFound ? Dec(1, 12) : Dec(1, 10));
}

// Gives the bytes of a single record by writing it to an empty journal and cutting off the 8 bytes
// that stand before the first record. If that lead grows or shrinks, the offsets used in the
// damage cases shift too.
std::string FrameOf(const data::TProgStartRec& rec)
{
    TAnalyserJournal one;
    one.Add(Dec(1, 11), rec);
    return one.Bytes().substr(8);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, AnalyserDamagedJournal,
    ::testing::Values(
        TDamageCase{"Garbage", [](TAnalyserJournal& j) { j.AddRaw(std::string(37, '\x5A')); }, true},
        TDamageCase{"ZeroRun", [](TAnalyserJournal& j) { j.AddRaw(std::string(64, '\0')); }, true},
        TDamageCase{"BrokenChecksum",
                    [](TAnalyserJournal& j) {
                        std::string f = FrameOf(t::ProgStart(2));
                        // XOR with a non-zero value changes the byte whatever it held, so the
                        // damage cannot happen to leave the frame valid. The offset is counted
                        // from the end, where the checksum lies.
                        f[f.size() - 2] ^= 0x55;
                        j.AddRaw(f);
                    },
                    true},
        TDamageCase{"LengthPastTheEnd",
                    [](TAnalyserJournal& j) {
                        std::string f = FrameOf(t::ProgStart(2));
                        // The record now claims more bytes than the journal has. The reader must
                        // not trust that length and skip to the end, because the good record after
                        // it still has to be found.
                        f[10] = static_cast<char>(0x7F);
                        j.AddRaw(f);
                    },
                    true},
        TDamageCase{"CutLastRecord",
                    [](TAnalyserJournal& j) {
                        // Five bytes are missing from the end and nothing is added after them, as
                        // in a journal cut off while writing. Only the finding at 10:00 remains.
                        const std::string f = FrameOf(t::ProgStart(2));
                        j.AddRaw(f.substr(0, f.size() - 5));
                    },
                    false},
        TDamageCase{"CutHeader", [](TAnalyserJournal& j) { j.AddRaw(FrameOf(t::ProgStart(2)).substr(0, 9)); }, false}),
    [](const ::testing::TestParamInfo<TDamageCase>& info) { return std::string(info.param.name); });

// Records the reader accepts whose values no calendar holds: each becomes
// one row naming the damage, and the events after it are still analysed.
TEST(AnalyserDamagedJournal, ValuesThatCannotBeShown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Takes a plain double so that a case can store values no real date gives. The journal stamp
    // is passed separately and stays good.
    const auto configEntry = [](double dt) {
        data::TConfigEntryRec r;
        r.dt = rtl::TDateTime(dt);
        return r;
    };
    // The row of the good entry that follows the damaged one. It shows that the walk went on with
    // the same detector after the damage.
    const std::string entryAt11 = "01.12.2026 в 11:00 был произведен вход в конфигуратор." + std::string(kClosed);
    struct Case {
        const char* name;
        std::function<void(TAnalyserJournal&)> journal;
        const char* detector;
        std::vector<std::string> expected;
    };
    // The expected texts quote the bad value as a decimal with six places, so 1e20 appears as 1
    // and twenty zeros. With all detectors on, one damaged event still gives a single row, not one
    // for each detector.
    const Case cases[] = {
        {"configurator entry dated beyond any calendar",
         [&](TAnalyserJournal& j) {
             j.Add(Dec(1, 10), configEntry(1e20)).Add(Dec(1, 11), configEntry(Dec(1, 11).Value()));
         },
         "TDetectConfigEntry",
         {"Событие повреждено: '100000000000000000000.000000' is not a valid timestamp", entryAt11}},
        {"configurator entry dated with no number",
         [&](TAnalyserJournal& j) {
             j.Add(Dec(1, 10), configEntry(nan)).Add(Dec(1, 11), configEntry(Dec(1, 11).Value()));
         },
         "TDetectConfigEntry", {"Событие повреждено: 'nan' is not a valid timestamp", entryAt11}},
        {"configurator entry dated minus infinity",
         [&](TAnalyserJournal& j) {
             j.Add(Dec(1, 10), configEntry(-inf)).Add(Dec(1, 11), configEntry(Dec(1, 11).Value()));
         },
         "TDetectConfigEntry", {"Событие повреждено: '-inf' is not a valid timestamp", entryAt11}},
        {"every detector over the damaged entry gives one row",
         [&](TAnalyserJournal& j) { j.Add(Dec(1, 10), configEntry(-1e20)); }, "*",
         {"Событие повреждено: '-100000000000000000000.000000' is not a valid timestamp"}},
        {"event stamped with no number lies outside every period",
         [&](TAnalyserJournal& j) {
             // Comparisons with NaN are false, so this stamp cannot lie between the bounds and the
             // event is passed over without a damage row. Only the start at 12:00 is found.
             j.Add(rtl::TDateTime(nan), t::ProgStart(2)).Add(Dec(1, 12), t::ProgStart(2));
         },
         "TDetectAdminEntry", {"Был произведен вход в администраторском режиме." + std::string(kClosed)}},
    };
    for (const Case& c : cases) {
        // Adds the case name to failure messages, as all cases share one test.
        SCOPED_TRACE(c.name);
        TAnalyserJournal j;
        c.journal(j);
        std::vector<TFinding> found;
        ASSERT_NO_THROW(found = Analyse(j, c.detector, Dec(1, 0), Dec(2, 0)));
        EXPECT_EQ(Texts(found), c.expected);
        // Written as "inside the bounds" and not as "not outside" them, so that a NaN time in a
        // row fails the check too.
        for (const TFinding& f : found) EXPECT_TRUE(f.time >= Dec(1, 0) && f.time <= Dec(2, 0)) << f.text;
    }
}

// The bytes of the checksum case given straight to the record reader, which does throw. The clean
// end in the tests above is therefore the work of the journal walk, not of a lenient reader.
TEST(AnalyserDamagedJournal, TheReaderRaisesItsStreamErrorOnTheSameBytes)
{
    std::string f = FrameOf(t::ProgStart(2));
    f[f.size() - 2] ^= 0x55;
    rtl::TMemoryStream s;
    s.WriteBuffer(f.data(), static_cast<std::int64_t>(f.size()));
    // Writing leaves the position at the end of the stream, so it has to be rewound or the reader
    // would find no bytes at all.
    s.SetPosition(0);
    EXPECT_THROW(data::TDataRec::EmitCompleteRecordFrom(s, data::kCurrentStreamVersion), data::ECorruptedDataStream);
}

}  // namespace
}  // namespace station::ev
