// The main menu's journal report commands.
#include "station/evview/ev_commands.h"

#include "station/evview/ev_windows.h"

namespace station::ev {

namespace {

bool journalInUse = false;

bool AskPeriod(const TEvCommandHost& host, rtl::TDateTime& begin, rtl::TDateTime& end, std::string& text)
{
    if (host.askPeriod)
        return host.askPeriod(begin, end, text);
    TPeriodPrompter& prompter = PeriodPrompter();
    if (!prompter.Execute("", true, false))
        return false;
    begin = prompter.Begin();
    end = prompter.End();
    text = prompter.PeriodStr();
    return true;
}

}  // namespace

bool EvJournalInUse()
{
    return journalInUse;
}

void RunEvReportCommand(TEvReportCommand command, const TEvCommandHost& host)
{
    if (journalInUse || !host.journal || !host.run)
        return;
    journalInUse = true;
    struct TRelease {
        ~TRelease() { journalInUse = false; }
    } release;

    TEvJournal journal(host.journal());
    if (!journal.LoadRelays()) {
        if (command == TEvReportCommand::AnalyseEvents && host.error)
            host.error(kNoJournal, "Ошибка");
        return;
    }
    if (command == TEvReportCommand::AnalyseEvents) {
        host.run(command, journal.Period(rtl::TDateTime(), rtl::TDateTime()), std::string());
        return;
    }
    rtl::TDateTime begin, end;
    std::string text;
    if (!AskPeriod(host, begin, end, text))
        return;
    host.run(command, journal.Period(begin, end), text);
}

}  // namespace station::ev
