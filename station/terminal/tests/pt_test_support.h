// The terminal tests' scripted neighbours: a register that says what it is,
// an acceptor and a card manager that record what they were asked, a window
// whose questions answer from a script and a voice that notes its prompts.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "station/terminal/pt_app.h"

namespace station::terminal::testing {

namespace st = station::terminal;

class RecordingRegister final : public st::IPtRegister {
public:
    bool present = true, ready = true, zBuffer = false;
    // Counts the calls only. zBuffer stays as the test set it, so HasZReportBuffer still answers
    // true after a print until the test clears it.
    int zPrints = 0;
    bool IsPresent() override { return present; }
    bool IsReady() override { return ready; }
    bool HasZReportBuffer() override { return zBuffer; }
    void PrintZReportsFromBuffer() override { ++zPrints; }
};

class ScriptedAcceptor final : public st::IPtBillAcceptor {
public:
    bool connected = true, error = false;
    // Accept and StopAndWait write to one list, so a test can check their order: Accept(true),
    // StopAndWait(), Accept(false) leaves "accept", "stop", "refuse".
    std::vector<std::string> calls;
    bool Connected() override { return connected; }
    bool HasError() override { return error; }
    void Accept(bool on) override { calls.push_back(on ? "accept" : "refuse"); }
    void StopAndWait() override { calls.push_back("stop"); }
};

class ScriptedCards final : public st::IPtCards {
public:
    std::int32_t loyalty = -1;
    std::vector<st::TPtCardPayment> payments;
    std::vector<std::int32_t> bonusTerminals;
    // Raised before it is returned, so the first query answers 501 and the second 502.
    std::int32_t nextTran = 500;
    std::int32_t bonusDose = 0;
    std::uint8_t discountKind = 0;
    double discountValue = 0;
    std::vector<std::string> queries;
    std::int32_t LoyaltyTerminal() override { return loyalty; }
    std::vector<st::TPtCardPayment> PaymentsAll() override { return payments; }
    bool TermSupportsBonusCards(std::int32_t t) override
    {
        return std::find(bonusTerminals.begin(), bonusTerminals.end(), t) != bonusTerminals.end();
    }
    std::int32_t QueryMaxBonusDose(std::int32_t terminal, std::int32_t productCode, double price) override
    {
        // std::to_string writes a double with six decimals: terminal 2, product 95 and price 1.5
        // give "2/95/1.500000", and expected strings must have that form.
        queries.push_back(std::to_string(terminal) + "/" + std::to_string(productCode) + "/" + std::to_string(price));
        return ++nextTran;
    }
    // The argument is ignored, so bonusDose answers for whichever query is asked about.
    std::int32_t MaxBonusDoseOf(std::int32_t) override { return bonusDose; }
    void ProductDiscount(std::int32_t, std::int32_t, std::uint8_t& kind, double& value) override
    {
        kind = discountKind;
        value = discountValue;
    }
};

class ScriptedScreens final : public st::IPtScreens {
public:
    std::vector<std::string> errors, confirms;
    std::deque<std::int32_t> pins;  // -1: the customer cancels
    st::TPtAnswer timedAnswer = st::TPtAnswer::Yes;
    bool confirmAnswer = true;
    std::string text;
    void Error(const std::string& t, const std::string& caption) override { errors.push_back(caption + ": " + t); }
    // The plain information dialogs.
    std::vector<std::string> infos;
    void Info(const std::string& t, const std::string& caption) override { infos.push_back(caption + ": " + t); }
    bool Confirm(const std::string& t, const std::string&) override
    {
        // Both kinds of confirmation log here, so the list gives the order of the questions but
        // not which of them had a timeout.
        confirms.push_back(t);
        return confirmAnswer;
    }
    st::TPtAnswer ConfirmWithTimeout(const std::string& t, const std::string&, std::int32_t) override
    {
        confirms.push_back(t);
        return timedAnswer;
    }
    bool AskPin(const std::string&, std::int32_t& pin, bool) override
    {
        // An empty queue refuses too, without a pop. With {1234, -1} the first call gives 1234,
        // the second is refused and uses up the -1, and later calls are refused; a refusal leaves
        // pin untouched.
        if (pins.empty() || pins.front() < 0) {
            if (!pins.empty()) pins.pop_front();
            return false;
        }
        pin = pins.front();
        pins.pop_front();
        return true;
    }
    bool AskText(const std::string&, std::string& t,
                 const std::function<std::string(const std::string&)>& validator) override
    {
        // The validator must be callable, since an empty std::function throws here. A non-empty
        // reply counts as a refusal and leaves t as it was.
        if (!validator(text).empty()) return false;
        t = text;
        return true;
    }
};

class RecordingVoice final : public st::IPtVoice {
public:
    std::vector<std::string> played;
    void Play(const std::string& p) override { played.push_back(p); }
};

}  // namespace station::terminal::testing
