// The terminal's ports over the running station: the fiscal register and
// the card manager of the station services, the station values from the
// data module and its tables, and the card results the data module hands
// the self-service terminal first.
#pragma once

#include <map>
#include <memory>

#include "station/data/device_results.h"
#include "station/terminal/pt_app.h"

namespace devices {
class TEcr;
}
namespace terminals {
struct TOpData;
}

namespace station {
class TCardReaderManager;
class TData;
}  // namespace station

namespace station::terminal {

class TPtEcrPort final : public IPtRegister {
public:
    explicit TPtEcrPort(devices::TEcr* ecr) : ecr_(ecr) {}
    bool IsPresent() override;
    bool IsReady() override;
    bool HasZReportBuffer() override;
    void PrintZReportsFromBuffer() override;

private:
    devices::TEcr* ecr_;
};

class TPtCardsPort final : public IPtCards {
public:
    explicit TPtCardsPort(TCardReaderManager& cards) : cards_(cards) {}
    ~TPtCardsPort() override;
    bool InitPending() override;
    std::int32_t LoyaltyTerminal() override;
    std::vector<TPtCardPayment> PaymentsAll() override;
    bool TermSupportsBonusCards(std::int32_t terminal) override;
    std::int32_t QueryMaxBonusDose(std::int32_t terminal, std::int32_t productCode, double price) override;
    std::int32_t MaxBonusDoseOf(std::int32_t tranId) override;
    void ProductDiscount(std::int32_t terminal, std::int32_t productCode, std::uint8_t& kind, double& value) override;

private:
    TCardReaderManager& cards_;
    // The query records live until their result is read.
    std::map<std::int32_t, std::unique_ptr<terminals::TOpData>> queries_;
};

// The station values the terminal reads from the data module and the
// configuration row (MaxDozeDigits, BonusParams) and whether the advance
// coupon of the code exists.
TPtStation ReadPtStation(TData& data, std::int32_t advanceCouponCode);

// The card results go to the terminal before the station's own handling.
class TPtCardResults final : public ICardResultTakers {
public:
    explicit TPtCardResults(TPtApp& app) : app_(app) {}
    void SelfService(const TTranResult& r, bool& messageShown) override;

private:
    TPtApp& app_;
};

}  // namespace station::terminal
