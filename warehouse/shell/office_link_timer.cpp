/*
 * Connects the office link port to the main window's timers, indicator and menu item.
 * InitOfficeLink restarts the link and turns the inbox and outbox timer on once the start
 * succeeded; the two tick methods then poll the port, and both test LinkExists first because the
 * port may be absent or stopped.
 */
#include "warehouse/shell/office_link_timer.h"

#include <exception>

#include "warehouse/shell/startup_logic.h"

namespace warehouse {

TLinkColour LinkColourOfState(int state)
{
    switch (state) {
    case 1:
        return TLinkColour::Red;
    case 2:
        return TLinkColour::Lime;
    case 3:
        return TLinkColour::Aqua;
    default:
        return TLinkColour::ButtonFace;
    }
}

TOfficeLinkDuties::TOfficeLinkDuties(IMainWindowView& view, IMainWindowData& data, TTimerBoard& timers,
                                     IOfficeLinkPort* link)
    : view_(view), data_(data), timers_(timers), link_(link)
{
}

void TOfficeLinkDuties::InitOfficeLink()
{
    // Off before anything else, so that neither the early return nor a failed start leaves the
    // check ticking.
    timers_.Set(TMainTimer::InboxOutboxCheck, false);
    if (!link_)
        return;
    view_.Splash(kSplashOfficeLink);
    link_->Stop();
    view_.SetLinkIndicator(false, TLinkColour::ButtonFace);
    try {
        link_->Start();
    } catch (const std::exception& e) {
        link_->Stop();
        view_.ShowError(kOfficeLinkInitError + std::string(e.what()), "Ошибка");
        return;
    }
    timers_.Set(TMainTimer::InboxOutboxCheck, true);
    view_.SetLinkIndicator(true, LinkColourOfState(link_->LinkState()));
}

void TOfficeLinkDuties::Tick300ms()
{
    const bool exists = LinkExists();
    // The order of the operands matters: link_ may be null, and exists is false then, so
    // ReadyToSend is not called.
    view_.SetMenuItemEnabled(TMainMenuItem::SendToOffice, exists && link_->ReadyToSend());
    if (exists)
        view_.SetLinkIndicator(true, LinkColourOfState(link_->LinkState()));
}

void TOfficeLinkDuties::InboxOutboxTick()
{
    if (!LinkExists())
        return;
    link_->InstallNewConfig();
    link_->DeleteConfirmedDstreams();
    view_.CheckForNewOfficeMessage();
    // While a session is under way the files stay in the outbox, and a later tick tries again.
    if (data_.OfficeLinkOnFilesToSend() && link_->ReadyToSend())
        link_->CheckSendDataFromOutbox();
}

void TOfficeLinkDuties::Stop()
{
    if (link_)
        link_->Stop();
}

}  // namespace warehouse
