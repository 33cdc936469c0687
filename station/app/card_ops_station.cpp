// The card-operations terminal's station (see card_ops_station.h).
#include "station/app/card_ops_station.h"

#include "core/base/runtime/log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "data/report/report_output_service.h"
#include "platform/rtl/exceptions.h"
#include "station/data/station_data.h"

namespace station {

// Keeps references only, so the data module and a given session must outlive this object. A null
// session is kept as null and resolved in EndSession.
TDataCardOpsStation::TDataCardOpsStation(TData& data, TCardOpsStationHooks hooks, ISessionControl* session)
    : data_(data), hooks_(std::move(hooks)), session_(session)
{
}

std::vector<TCardOpsProduct> TDataCardOpsStation::Products()
{
    // Built anew on each call, so a list taken earlier does not follow later price changes.
    std::vector<TCardOpsProduct> out;
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        out.push_back({p->GetProductCode(), p->GetProductName(), p->GetPrice()});
    return out;
}

bool TDataCardOpsStation::ShiftOpen() { return data_.IsRelayInProgress(); }
void TDataCardOpsStation::OpenShift() { data_.OpenRelay(); }
void TDataCardOpsStation::CloseShift() { data_.CloseRelay(); }

void TDataCardOpsStation::ShowRelayReport()
{
    // An empty result from the data module means there is nothing to print, and the report output
    // is not asked for at all.
    if (auto prepared = data_.ShowRelayReport()) report::ReportOutput()->Print(*prepared, report::TPrintRequest{});
}

void TDataCardOpsStation::ShowCurrentShiftEvents()
{
    if (hooks_.showCurrentShiftEvents) hooks_.showCurrentShiftEvents();
}

bool TDataCardOpsStation::OfficeLinkOffersExchange()
{
    // The test of the hook comes first because calling an empty std::function throws.
    return hooks_.officeLinkOffersExchange && hooks_.officeLinkOffersExchange();
}

void TDataCardOpsStation::RequestOfficeExchange()
{
    if (hooks_.requestOfficeExchange) hooks_.requestOfficeExchange();
}

void TDataCardOpsStation::LoadProductPrices() { data_.LoadProductPrices(); }

void TDataCardOpsStation::CheckInboxOutbox()
{
    // The hook's bool result is dropped: the interface gives the terminal no outcome.
    if (hooks_.checkInboxOutbox) hooks_.checkInboxOutbox();
}

void TDataCardOpsStation::CloseMainWindow()
{
    if (hooks_.closeMainWindow) hooks_.closeMainWindow();
}

void TDataCardOpsStation::EndSession(TCardOpsSessionEnd kind)
{
    // The order matters: the logs are flushed after the databases disconnect, so lines written
    // during the disconnect are included, and both finish before the session is told to end.
    if (hooks_.disconnectDatabases) hooks_.disconnectDatabases();
    if (hooks_.flushLogs) hooks_.flushLogs();
    // logind is looked up only here, so a station given its own session never touches it.
    ISessionControl& session = session_ ? *session_ : LogindSession();
    switch (kind) {
    case TCardOpsSessionEnd::PowerOff: session.PowerOff(); break;
    case TCardOpsSessionEnd::Reboot: session.Reboot(); break;
    case TCardOpsSessionEnd::LogOff: session.LogOff(); break;
    }
}

void TDataCardOpsStation::Log(const std::string& tag, const std::string& line) { core::Log(tag, line); }

void TDataCardOpsStation::ProcessMessages()
{
    if (hooks_.processMessages) hooks_.processMessages();
}

void TDataCardOpsStation::FatalHalt(const std::string& text)
{
    if (hooks_.fatalHalt) hooks_.fatalHalt(text);
    // Also reached if the hook returns. The method is declared noreturn, so falling off its end
    // would be undefined behaviour.
    throw rtl::Exception(text);
}

void TDataCardOpsStation::PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines)
{
    pumps::FiscalOf(data_.Forecourt().services).PrintNonFiscalDoc(title, 0, lines);
}

void TDataCardOpsStation::PrintReport(const report::TPreparedReport& prepared)
{
    report::ReportOutput()->Print(prepared, report::TPrintRequest{});
}

rtl::TDateTime TDataCardOpsStation::Now() { return rtl::Now(); }

}  // namespace station
