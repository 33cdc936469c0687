// The main store's office link as the main window runs it: the start of
// the link thread, the 300 ms refresh of the link indicator and of the
// "Передать данные в офис" item, and the 5 s inbox and outbox check.
//
//   link state  meaning                        indicator
//   0           ready, no connection           button face
//   1           link device not ready          red
//   2           connection established         lime
//   3           a sending session started      aqua
#pragma once

#include "warehouse/shell/main_window_ports.h"

namespace warehouse {

inline constexpr const char* kOfficeLinkInitError = "Не удалось проинициализировать систему связи с офисом: ";

TLinkColour LinkColourOfState(int state);

class TOfficeLinkDuties {
public:
    // link: none when the program has no office link (the local store).
    TOfficeLinkDuties(IMainWindowView& view, IMainWindowData& data, TTimerBoard& timers, IOfficeLinkPort* link);

    // Starts the link anew; a failure is shown and leaves no link.
    void InitOfficeLink();
    void Tick300ms();
    void InboxOutboxTick();
    void Stop();
    bool LinkExists() const { return link_ && link_->Exists(); }
    // The office connection is established now.
    bool Connected() const { return LinkExists() && link_->LinkState() == 2; }

private:
    IMainWindowView& view_;
    IMainWindowData& data_;
    TTimerBoard& timers_;
    IOfficeLinkPort* link_;
};

}  // namespace warehouse
