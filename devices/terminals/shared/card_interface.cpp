#include "devices/terminals/shared/card_interface.h"

#include "devices/terminals/shared/client_card.h"

namespace terminals {

bool TNrCardInterface::CanCreateClientCards()
{
    const std::int16_t type = AccessCardType();
    return type == kCardSystemAdministrator || type == kCardIssuerAccess;
}

bool TNrCardInterface::QueryPresentedCardInfo(std::string& guid)
{
    guid.clear();
    return false;
}

bool TNrCardInterface::IsCardPresented() { return !PresentedCardGUID().empty(); }

bool TNrCardInterface::IsCardNotPresented() { return !IsCardPresented(); }

std::string TNrCardInterface::PresentedCardGUID()
{
    std::string guid;
    if (!QueryPresentedCardInfo(guid)) return {};
    return guid;
}

void TNrCardInterface::EraseCard() { ECardError::Signal(kCardErrNotSupported); }

TUserFeedbackHandler& TNrCardInterface::CheckUserFeedbackHandler()
{
    if (!feedback_) throw rtl::Exception("User feedback handler is not assigned");
    return *feedback_;
}

bool TNrCardInterface::WaitCardState(std::string_view prompt, bool presented)
{
    if (IsCardPresented() == presented) return true;
    TUserFeedbackHandler& handler = CheckUserFeedbackHandler();
    StartCardWaitIndication();
    struct StopIndication {
        TNrCardInterface* self;
        ~StopIndication() { self->StopCardWaitIndication(); }
    } stop{this};
    return handler.WaitFor(prompt, true, kCardWaitTimeoutMs, kCardWaitPollMs,
                           [this, presented] { return presented ? IsCardPresented() : IsCardNotPresented(); });
}

}  // namespace terminals
