#include "devices/pumps/forecourt.h"

namespace pumps {

namespace {

class TNoForecourtData final : public IForecourtData {};
class TNoCardTransactions final : public ICardTransactions {};
class TNoFiscalRegister final : public IFiscalRegister {};
class TNoJobNotices final : public IJobNotices {};

}  // namespace

IForecourtData& DataOf(const TForecourtServices& services)
{
    static TNoForecourtData none;
    return services.data ? *services.data : none;
}

ICardTransactions& CardsOf(const TForecourtServices& services)
{
    static TNoCardTransactions none;
    return services.cards ? *services.cards : none;
}

IFiscalRegister& FiscalOf(const TForecourtServices& services)
{
    static TNoFiscalRegister none;
    return services.fiscal ? *services.fiscal : none;
}

IJobNotices& NoticesOf(const TForecourtServices& services)
{
    static TNoJobNotices none;
    return services.notices ? *services.notices : none;
}

bool RowFieldAsFloat(const std::optional<TDataRow>& row, std::string_view name, rtl::Variant& value)
{
    if (!row || !row->Has(name)) return false;
    value = row->AsFloat(name);
    return true;
}

TForecourt::~TForecourt() = default;

TGradDataFile& TForecourt::GradFile()
{
    if (!gradFile_) gradFile_ = std::make_unique<TGradDataFile>(config.gradFilePath);
    return *gradFile_;
}

std::vector<data::IEventPump*> TForecourt::Pumps()
{
    std::vector<data::IEventPump*> out;
    for (TPump* p : pumps.Items()) out.push_back(p);
    return out;
}

std::vector<data::IEventTank*> TForecourt::Tanks()
{
    std::vector<data::IEventTank*> out;
    for (TTank* t : tanks.Items()) out.push_back(t);
    return out;
}

std::vector<data::IEventProduct*> TForecourt::Products()
{
    std::vector<data::IEventProduct*> out;
    for (TProductState* p : products.Items()) out.push_back(p);
    return out;
}

}  // namespace pumps
