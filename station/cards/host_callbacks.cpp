// The host callback table (see host_callbacks.h): the binding, the wait for
// the main thread, the card, feedback, logging, client and shop slots. The
// order slots live in external_orders.cpp, the discount and bonus slots in
// card_requests.cpp.
#include "station/cards/host_callbacks.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "core/base/runtime/log.h"
#include "data/db/db_adapter.h"
#include "data/events/account_records.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_host_services.h"
#include "core/office/topup_codes.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/act_limits.h"
#include "station/cards/card_ops_receipt.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_wrapper.h"
#include "station/cards/card_requests.h"
#include "data/db/client_discounts.h"
#include "station/cards/delayed_additions.h"
#include "station/cards/external_orders.h"

namespace station {

namespace {

// Stands in when no station is bound, so Station() can return a reference and the slots need no
// null test. ICardHostStation must therefore stay instantiable, with a body for each of its
// methods.
ICardHostStation& DefaultStation()
{
    static ICardHostStation none;
    return none;
}

// A function-local static is built on first use, so the lock is ready even if another file's
// static initialiser binds the host early.
std::mutex& BindingLock()
{
    static std::mutex m;
    return m;
}

// Touch this only with BindingLock held. Readers take a copy through host::Binding().
TCardHostBinding& BindingSlot()
{
    static TCardHostBinding binding;
    return binding;
}

// Atomic because the fences read it without a lock. SetCardHostClosing still changes it under
// gWaitLock, since the wait in InMainThread depends on it.
std::atomic<bool> gClosing{false};

// Waiters for the main thread, woken when the host closes.
std::mutex gWaitLock;
std::condition_variable gWaitCv;

// Terminals whose message is open (user feedback 1).
std::mutex gMessageLock;
std::set<std::int32_t> gOpenMessages;

}  // namespace

// Replaces the whole binding and clears the closing flag, so the slots answer again after an
// earlier shutdown. The binding holds plain pointers, so the bound objects must outlive their use
// by the slots.
void BindCardHost(const TCardHostBinding& binding)
{
    std::lock_guard lock(BindingLock());
    BindingSlot() = binding;
    gClosing = false;
}

// Leaves gClosing alone. Slots called afterwards find a null manager and journal and the default
// station; to have them answer as closing, call SetCardHostClosing as well.
void UnbindCardHost()
{
    std::lock_guard lock(BindingLock());
    BindingSlot() = {};
}

// The flag changes under gWaitLock so that a waiter which has just tested it cannot fall asleep
// after the notification and miss it. Waiters whose work has not started then give up; those whose
// work is running wait on.
void SetCardHostClosing(bool closing)
{
    {
        std::lock_guard lock(gWaitLock);
        gClosing = closing;
    }
    gWaitCv.notify_all();
}

bool CardHostClosing() { return gClosing.load(); }

namespace host {

// Returns a copy so the lock is free before any host object is called; a bound object may call
// back into this code without a deadlock. The copy does not keep the objects alive.
TCardHostBinding Binding()
{
    std::lock_guard lock(BindingLock());
    return BindingSlot();
}

ICardHostStation& Station()
{
    ICardHostStation* s = Binding().station;
    return s ? *s : DefaultStation();
}

namespace {

// One hand-over to the main thread. The waiter leaves without the work
// only while it has not started; once started, the waiter waits for it
// (the work writes into the waiter's buffers).
struct THandOver {
    // The three flags are read and written under gWaitLock. Started and abandoned exclude each
    // other: whichever side takes the lock first decides.
    bool started = false;
    bool done = false;
    bool abandoned = false;
    // Written before done is set under the lock and read after done has been seen, so it needs no
    // locking of its own.
    std::exception_ptr error;
};

}  // namespace

// Runs the work on the main thread and returns true once it has finished, or false if it was not
// run because the host is closing. An exception from the work is rethrown in the calling thread.
// Without a dispatcher the work runs where the call came from.
bool InMainThread(const std::function<void()>& work)
{
    if (gClosing) return false;
    rtl::UiDispatcher* dispatcher = Binding().dispatcher;
    if (!dispatcher) dispatcher = rtl::UiDispatcherOrNull();
    // A caller already on the main thread must run the work directly: posting it and then waiting
    // would block the very thread that has to execute it.
    if (!dispatcher || dispatcher->InMainThread()) {
        work();
        return true;
    }
    // The state is shared because the posted job can run after the waiter has left. The job holds
    // work by reference, which stays valid only while the waiter is here, so it must test
    // abandoned before touching it.
    auto state = std::make_shared<THandOver>();
    dispatcher->Post([state, &work] {
        {
            std::lock_guard lock(gWaitLock);
            // Testing abandoned and setting started under one lock hold leaves no gap in which the
            // waiter could leave while the work begins.
            if (state->abandoned) return;
            state->started = true;
        }
        try {
            work();
        } catch (...) {
            // The exception is carried to the waiter. If it escaped here, it would land in the
            // dispatcher's loop and done would not be set, leaving the caller waiting.
            state->error = std::current_exception();
        }
        {
            std::lock_guard lock(gWaitLock);
            state->done = true;
        }
        // One condition variable serves all hand-overs, so every waiter is woken and tests its own
        // state.
        gWaitCv.notify_all();
    });
    std::unique_lock lock(gWaitLock);
    // Closing ends the wait just for work that has not started. Leaving during running work would
    // free buffers and locals it still writes to.
    gWaitCv.wait(lock, [&] { return state->done || (gClosing && !state->started); });
    if (!state->done) {
        state->abandoned = true;
        return false;
    }
    if (state->error) std::rethrow_exception(state->error);
    return true;
}

// Converts to the drivers' encoding first and then cuts, so capacity counts converted bytes
// including the final zero. With capacity 4, "ABCDE" becomes "ABC" and a zero. A null buffer or a
// capacity below 1 is left untouched.
void CopyOut(std::string_view utf8, char* buffer, std::int32_t capacity)
{
    if (!buffer || capacity < 1) return;
    const std::string text = rtl::codec::FromUtf8(utf8);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// A null pointer from a driver becomes an empty string, so callers can pass optional texts without
// a test.
std::string FromDriver(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

void LogApp(const std::string& line) { core::Log("APP", line); }

// Keeps C++ exceptions from crossing into a driver through a C callback: they are logged under the
// slot's name and answered with failure. While the host is closing, the body is not run and
// closingAnswer is returned.
std::int32_t Fenced(const char* slot, std::int32_t closingAnswer, std::int32_t failure,
                    const std::function<std::int32_t()>& body)
{
    if (gClosing) return closingAnswer;
    try {
        return body();
    } catch (const std::exception& e) {
        LogApp(std::string(slot) + ": " + e.what());
    } catch (...) {
        LogApp(std::string(slot) + ": неизвестная ошибка");
    }
    return failure;
}

// Adds the hand-over to the main thread. If the work is not run because of closing, the driver
// gets closingAnswer; if it throws, InMainThread rethrows here and the enclosing Fenced turns that
// into failure. The body may capture the caller's arguments by reference because this call blocks
// until it ends.
std::int32_t FencedInMain(const char* slot, std::int32_t closingAnswer, std::int32_t failure,
                          const std::function<std::int32_t()>& body)
{
    return Fenced(slot, closingAnswer, failure, [&] {
        std::int32_t answer = closingAnswer;
        if (!InMainThread([&] { answer = body(); })) return closingAnswer;
        return answer;
    });
}

}  // namespace host

namespace {

using host::Binding;
using host::CopyOut;
using host::Fenced;
using host::FencedInMain;
using host::FromDriver;
using host::LogApp;
using host::Station;

// GetClientBalance returns an amount, not an error code, so this largest 32-bit signed value is
// its answer when the host is closing or the balance query throws.
constexpr std::int32_t kShutdownBalance = 2147483647;
// An activity-limit entry's limit that no station row replaced.
constexpr std::uint32_t kNoActLimit = 0x7FFFFFFE;

// The bound database goes first, then the global one. With neither it throws, which the fence
// around a slot turns into that slot's failure answer, so callers need no null test.
data::TDbAdapter& StationDb()
{
    data::TDbAdapter* db = Binding().stationDb;
    if (!db) db = data::GlobalDbAdapter();
    if (!db) throw rtl::Exception("Нет базы данных станции");
    return *db;
}

// Leaves the cursor on the first row, so fields can be read right after a true answer. A null
// record set counts as empty.
bool FirstRow(const std::unique_ptr<data::TArrayRecordSet>& rows)
{
    if (!rows) return false;
    rows->Rewind();
    return rows->FetchNext();
}

// ---- card questions ----

int32_t QueryCardStatus(NrCardInterface* r, int32_t kind, const char* cardText, int32_t, int32_t)
{
    return FencedInMain("QueryCardStatus", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        TCardReaderManager* m = Binding().manager;
        // With no manager or no terminal record there is nothing to check against, and the card is
        // accepted with 0.
        if (!m || !r) return 0;
        return m->CheckCardDebitControl(r->termId, kind, FromDriver(cardText));
    });
}

// Runs up to three checks and returns the first refusal: the stop list by printed number, the
// debit control for the terminal, then the client's row. Without a manager the first two are
// skipped; without a terminal record the second is.
int32_t QueryNrCardStatus(NrCardInterface* r, const NrCardIdent* card, int32_t kind)
{
    return FencedInMain("QueryNrCardStatus", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        TCardReaderManager* m = Binding().manager;
        if (!card) return -34;
        if (m) {
            if (std::int32_t e = m->CheckNrCardStopList(card->printedNumber)) return e;
            // The debit control identifies a card by text: issuer 12 with printed number 3456
            // becomes "12-3456".
            const std::string text = std::to_string(card->issuerCode) + "-" + std::to_string(card->printedNumber);
            if (r)
                if (std::int32_t e = m->CheckCardDebitControl(r->termId, kind, text)) return e;
        }
        // Clients are looked up only for a positive code and kind 1. The answers differ by cause:
        // -47 for no such client, -10 for the stop list, -39 for a disabled client.
        if (card->clientCode > 0 && kind == 1) {
            auto rows = StationDb().OpenRecordSet("select ClientCode, InStopList, IsDisabled from Clients "
                                                  "where ClientCode = " +
                                                  std::to_string(card->clientCode));
            if (!FirstRow(rows)) return -47;
            if (rtl::VarToBool(rows->GetFieldValue(rtl::Variant("InStopList")))) return -10;
            if (rtl::VarToBool(rows->GetFieldValue(rtl::Variant("IsDisabled")))) return -39;
        }
        return 0;
    });
}

int32_t QueryOverdraftPossibility(NrCardInterface*, const NrOverdraftQuery* q)
{
    return FencedInMain("QueryOverdraftPossibility", NR_CT_REJECTED, -5, [&]() -> std::int32_t {
        // The operator is asked only if the station allows limits to be overrun. A disabled
        // option, a missing query, a "no" and an exception all answer -5, so the overdraft needs
        // an explicit yes.
        if (!q || !Station().EnableSmartCardLimitOverrun()) return -5;
        return Station().Confirm(OverdraftQuestion(q->purseType, q->dailyOverdraft, q->monthlyOverdraft)) ? 0 : -5;
    });
}

// Fills the driver's array in place: for each purse the limits found in the station's database and
// the product codes that may be used instead. The driver supplies purseKind and productCode; the
// limit and substitute fields are overwritten.
int32_t GetNrCardPurseOverrides(NrCardInterface*, const NrCardIdent* card, NrPurseOverrides* items, int32_t* count)
{
    return FencedInMain("GetNrCardPurseOverrides", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!card || !count) return -34;
        // Entries before level 2 name no purse to look the limits up by.
        if (!items || *count <= 0 || items[0].header.level < 2) {
            *count = 0;
            // Answered as success with a count of 0, so the driver sees that there are no
            // overrides rather than an error.
            return 0;
        }
        const std::int32_t n = *count;
        // The loader works on its own entry layout, so the purses are copied over by index and the
        // results are read back by the same index. Keep the order of entries unchanged in between.
        std::vector<TActLimitEntry> entries(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            TActLimitEntry& e = entries[static_cast<std::size_t>(i)];
            e.fill(0);
            // Only the low byte of purseKind takes part, here and in the substitute test below.
            e[0] = static_cast<std::uint32_t>(items[i].purseKind) & 0xFF;
            e[1] = static_cast<std::uint32_t>(items[i].productCode);
            // Both limits start at the marker, so that a limit of 0 set by a station row can be
            // told from no limit at all.
            e[2] = kNoActLimit;
            e[3] = kNoActLimit;
        }
        TActLimitsLoader(card->accountNumber, entries).Load(StationDb(), rtl::Now());
        for (std::int32_t i = 0; i < n; ++i) {
            const TActLimitEntry& e = entries[static_cast<std::size_t>(i)];
            NrPurseOverrides& o = items[i];
            // A marker that is still in place means no row applied: the flag becomes 0 and so does
            // the limit. Otherwise the loaded number is passed on, 0 included.
            o.hasDailyLimit = e[2] != kNoActLimit ? 1 : 0;
            o.dailyLimit = o.hasDailyLimit ? static_cast<double>(e[2]) : 0;
            o.hasMonthlyLimit = e[3] != kNoActLimit ? 1 : 0;
            o.monthlyLimit = o.hasMonthlyLimit ? static_cast<double>(e[3]) : 0;
            o.substituteCount = 0;
            const std::int32_t kind = o.purseKind & 0xFF;
            // Substitutes are looked up for the same four kinds that OverdraftQuestion measures as
            // volumes. Other kinds get a count of 0.
            if (kind == 1 || kind == 3 || kind == 5 || kind == 7)
                for (std::int32_t code : Station().Substitutes(o.productCode)) {
                    // The test comes before the write because the array is fixed at
                    // NR_PURSE_SUBSTITUTES places; further codes are dropped.
                    if (o.substituteCount == NR_PURSE_SUBSTITUTES) break;
                    o.substitutes[o.substituteCount++] = code;
                }
        }
        return 0;
    });
}

// ---- names ----

int32_t GetFuelOrWareName(NrCardInterface*, const char*, int32_t isWare, int32_t code, char* buffer,
                          int32_t capacity)
{
    return FencedInMain("GetFuelOrWareName", NR_CT_REJECTED, -32, [&]() -> std::int32_t {
        std::string name;
        // Code 255 stands for goods as a whole and is answered without a lookup, whatever isWare
        // says.
        if (code == 255)
            name = "Товары";
        else if (!(isWare ? Station().WareName(code, name) : Station().ProductName(code, name)))
            return -32;
        CopyOut(name, buffer, capacity);
        return 0;
    });
}

int32_t GetBonusCardCategoryName(NrCardInterface*, int32_t category, char* buffer, int32_t capacity)
{
    return FencedInMain("GetBonusCardCategoryName", NR_CT_REJECTED, -32, [&]() -> std::int32_t {
        auto rows = StationDb().OpenRecordSet("select Name from BonusCardCaterory where Id = " + std::to_string(category));
        // An unknown category answers -32 and leaves the buffer as it was. Exceptions get the same
        // answer from the fence.
        if (!FirstRow(rows)) return -32;
        CopyOut(rtl::VarToStr(rows->GetFieldValue(rtl::Variant("Name"))), buffer, capacity);
        return 0;
    });
}

int32_t GetProductList(int32_t, void** items, int32_t* count)
{
    // Runs in the calling thread, so the local mutex is what protects the static lists.
    return Fenced("GetProductCodes", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        // Host-owned arrays handed out by address: a driver may still read an
        // earlier one, so a changed list is a new array and none is freed.
        static std::mutex lock;
        static std::vector<std::unique_ptr<const std::vector<std::int32_t>>> lists;
        std::lock_guard guard(lock);
        std::vector<std::int32_t> codes = terminals::ProductCodeList();
        // An unchanged list gives the same address again, so memory grows with the number of
        // changes and not with the number of calls.
        if (lists.empty() || *lists.back() != codes)
            lists.push_back(std::make_unique<const std::vector<std::int32_t>>(std::move(codes)));
        const std::vector<std::int32_t>& current = *lists.back();
        // The cast only fits the slot's signature: the array was created const, so the driver may
        // read but not write it. An empty list is handed out as a null pointer with count 0.
        if (items) *items = current.empty() ? nullptr : const_cast<std::int32_t*>(current.data());
        if (count) *count = static_cast<std::int32_t>(current.size());
        return 0;
    });
}

// Each entry is answered by itself: the driver puts in productCode, the name buffer and its
// capacity, and gets back status, name and price. The call answers 0 even if some products are
// unknown.
int32_t GetProductInfo(int32_t, int32_t count, NrProductInfoEntry* entries)
{
    return FencedInMain("GetProductInfo", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        for (std::int32_t i = 0; entries && i < count; ++i) {
            NrProductInfoEntry& e = entries[i];
            std::string name;
            double price = 0;
            // An unknown product gets status -1 and its name and price are not written, so the
            // driver must look at status first. The loop goes on with the remaining entries.
            if (!Station().ProductName(e.productCode, name)) {
                e.status = -1;
                continue;
            }
            Station().ProductPrice(e.productCode, price);
            e.status = 0;
            // At most 128 bytes are used, even if the driver states a larger capacity.
            CopyOut(name, e.name, std::min<std::int32_t>(e.nameCapacity, 128));
            // The price goes out in ten-thousandths, so 45.67 becomes 456700. The cast cuts
            // towards zero, so half a unit is added with the sign of the price to round to the
            // nearest: -12345.6 becomes -12346.1 and then -12346.
            e.price = static_cast<std::int64_t>(price * 10000 + (price < 0 ? -0.5 : 0.5));
        }
        return 0;
    });
}

int32_t GetShiftState(NrCardInterface*, NrShiftState* shift)
{
    return FencedInMain("GetShiftState", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!shift) return -34;
        const TCardHostShift s = Station().Shift();
        shift->shiftNumber = s.number;
        shift->isOpen = s.open ? 1 : 0;
        shift->startTime = s.start;
        // An open shift has no end yet, so 0 is given instead of whatever the station holds.
        shift->endTime = s.open ? 0 : s.end;
        // The level tells how long the driver's structure is. shiftId is written from level 2 and
        // closing from level 3; writing them for a lower level would run past the end of an older
        // driver's record.
        if (shift->header.level > 1) shift->shiftId = s.id;
        if (shift->header.level > 2) shift->closing = s.closing ? -1 : 0;
        return 0;
    });
}

// ---- user feedback ----

std::string StyleFree(const char* text) { return FromDriver(text); }

// Dispatches a driver's request to show or ask something. It is fenced in the calling thread, and
// each case hands just its window work to the main thread, so bookkeeping and text conversion stay
// with the driver's thread. What data points to and what parameter means depend on the function.
int32_t UserFeedback(NrCardInterface* r, int32_t function, void* data, int32_t parameter)
{
    return Fenced("TermUserFeedback", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        // A driver may leave the record out; the current card interface is then used, and without
        // one the call fails with -16.
        NrCardInterface* record = r ? r : CurrentCardInterface();
        if (!record) {
            LogApp("TermUserFeedback: PCI IS NOT PROVIDED");
            return -16;
        }
        const std::int32_t termId = record->termId;
        TCardReaderManager* m = Binding().manager;
        // With a manager bound, the terminal must be one it knows. Without a manager the number is
        // taken as given.
        if (m && !m->FindWrapper(termId)) return -16;
        switch (function) {
            case NR_UF_SHOW_MESSAGE: {
                {
                    std::lock_guard lock(gMessageLock);
                    // One message per terminal: a second request while the first is still open
                    // answers NR_CT_INTERRUPTED and does not disturb the first.
                    if (!gOpenMessages.insert(termId).second) return NR_CT_INTERRUPTED;
                }
                // Removes the terminal's mark on every way out, including closing and exceptions.
                // A mark left behind would refuse all later messages of this terminal. It is
                // declared after the successful insert, so a refused second request does not erase
                // the first one's mark.
                struct TClose {
                    std::int32_t id;
                    ~TClose()
                    {
                        std::lock_guard lock(gMessageLock);
                        gOpenMessages.erase(id);
                    }
                } close{termId};
                const std::string text = StyleFree(static_cast<const char*>(data));
                if (!host::InMainThread([&] { Station().ShowMessage(termId, text, parameter); }))
                    return NR_CT_REJECTED;
                return 0;
            }
            case NR_UF_HIDE_MESSAGE:
                // Closes the window without touching gOpenMessages: the mark belongs to the call
                // that opened the message and goes when that call returns.
                if (!host::InMainThread([&] { Station().CloseMessage(termId); })) return NR_CT_REJECTED;
                return 0;
            case NR_UF_QUERY_CANCELLED: {
                bool open = false;
                {
                    std::lock_guard lock(gMessageLock);
                    // The lock is held just for this look and released before the hand-over, so
                    // the main thread is not waited for while gMessageLock is held.
                    open = gOpenMessages.count(termId) != 0;
                }
                bool cancelled = true;
                if (!host::InMainThread([&] {
                        // Pending input is processed first, so that a click on the cancel button
                        // already waiting in the queue counts in this answer.
                        if (Binding().dispatcher) Binding().dispatcher->ProcessPending();
                        // With no open message the answer is "cancelled", so a driver polling in a
                        // loop stops once its message is gone.
                        cancelled = !open || Station().MessageCancelled(termId);
                    }))
                    return NR_CT_REJECTED;
                return cancelled ? NR_CT_CANCELLED : 0;
            }
            case NR_UF_UPDATE_MESSAGE: {
                const std::string text = StyleFree(static_cast<const char*>(data));
                if (!host::InMainThread([&] { Station().UpdateMessage(termId, text, parameter); }))
                    return NR_CT_REJECTED;
                return 0;
            }
            case NR_UF_INFO_MESSAGE: {
                const std::string text = StyleFree(static_cast<const char*>(data));
                if (!host::InMainThread([&] { Station().ShowTransientMessage(text, parameter); }))
                    return NR_CT_REJECTED;
                return 0;
            }
            case NR_UF_INPUT_LINE: {
                // data: the prompt in, the PIN out; parameter: the buffer's capacity.
                char* buffer = static_cast<char*>(data);
                if (!buffer || parameter < 1) return -34;
                // Prompt and PIN share one buffer, so the prompt has to be copied before the
                // answer is written over it.
                const std::string prompt = FromDriver(buffer);
                std::string pin;
                bool ok = false;
                // A closing host and an operator who backs out both answer NR_CT_REJECTED, and the
                // buffer then still holds the prompt.
                if (!host::InMainThread([&] { ok = AskTerminalPin(Station().PinWorkplace(), prompt, pin); }) || !ok)
                    return NR_CT_REJECTED;
                // The extra byte is for the final zero. The smaller of the driver's capacity and
                // the longest PIN applies.
                CopyOut(pin, buffer, std::min<std::int32_t>(parameter, kMaxTerminalPinLength + 1));
                return 0;
            }
            case NR_UF_ASK_USER: {
                auto* ask = static_cast<NrUfAskUser*>(data);
                if (!ask) return -34;
                const std::string text = FromDriver(ask->text), caption = FromDriver(ask->caption);
                std::int32_t answer = 0;
                if (!host::InMainThread([&] {
                        // Only the low byte of the flags reaches the station.
                        answer = Station().MessageBox(text, caption, static_cast<std::uint8_t>(ask->flags));
                    }))
                    return NR_CT_REJECTED;
                // The answer is stored after the hand-over has succeeded, so a refused call leaves
                // the driver's field as it was.
                ask->answer = answer;
                return 0;
            }
            case NR_UF_INPUT_TEXT: {
                auto* in = static_cast<NrUfInputText*>(data);
                if (!in) return -34;
                if (!in->buffer || in->capacity < 1) return -34;
                TTermInputRequest request;
                request.caption = FromDriver(in->caption);
                request.prompt = FromDriver(in->prompt);
                request.passwordChar = static_cast<char>(in->mode1);
                request.cancelOffered = in->mode2 != 0;
                request.initialText = FromDriver(in->initialText);
                // Input is limited to one less than the buffer to leave room for the final zero.
                request.maxLength = static_cast<std::size_t>(in->capacity - 1);
                if (in->check) {
                    // The function pointer and its data are copied into the closure, so validation
                    // does not depend on the driver's structure.
                    NrUfCheckText check = in->check;
                    void* checkData = in->checkData;
                    request.validate = [check, checkData](const std::string& text, std::string& error) {
                        // The driver's message, cut to what the buffer holds whatever it wrote.
                        std::vector<char> message(NR_UF_CHECK_ERROR_CAPACITY, 0);
                        // The typed text goes to the driver in its own encoding and a nonzero
                        // answer accepts it. The driver is told one byte less than the buffer has,
                        // and the last byte is then set to zero, so the message always ends inside
                        // the buffer.
                        const bool ok = check(rtl::codec::FromUtf8(text).c_str(), checkData, message.data(),
                                              NR_UF_CHECK_ERROR_CAPACITY - 1) != 0;
                        message.back() = 0;
                        error = rtl::codec::ToUtf8(message.data());
                        return ok;
                    };
                }
                std::string text;
                bool ok = false;
                if (!host::InMainThread([&] { ok = Station().InputString(request, text); }) || !ok)
                    return NR_CT_REJECTED;
                CopyOut(text, in->buffer, in->capacity);
                return 0;
            }
            case NR_UF_INPUT_NUMBER:
                return NR_CT_NOT_SUPPORTED;
            case NR_UF_SCAN_BARCODE:
            case NR_UF_KEYBOARD_BARCODE: {
                char* buffer = static_cast<char*>(data);
                if (!buffer || parameter < 1) return -34;
                const std::string prompt = FromDriver(buffer);
                std::string code;
                bool ok = false;
                // Both barcode functions share this case; the first argument tells the station
                // whether the code comes from the keyboard. As with the PIN, prompt and answer use
                // the same buffer, so the prompt was copied beforehand.
                if (!host::InMainThread(
                        [&] { ok = Station().ReadBarcode(function == NR_UF_KEYBOARD_BARCODE, prompt, code); }) ||
                    !ok)
                    return NR_CT_REJECTED;
                CopyOut(code, buffer, std::min<std::int32_t>(parameter, NR_UF_BARCODE_CAPACITY));
                return 0;
            }
            default:
                // A number this host does not know is logged and answered as unsupported, which
                // lets a newer driver find out what it can use.
                LogApp("TermUserFeedback: unknown term user feedback function " + std::to_string(function));
                return NR_CT_NOT_SUPPORTED;
        }
    });
}

// ---- card account movements (written in the calling thread) ----

// A failed write reaches the driver as -6: the card was changed, the station
// has no record of it, and the driver must know.
std::int32_t LogMovement(const char* failureText, const std::function<void(data::TShopEventLog&)>& write)
{
    if (gClosing) return NR_CT_REJECTED;
    data::TShopEventLog* log = Binding().eventLog;
    try {
        // Thrown so that a missing journal takes the same path as a failed write: a log line with
        // the movement's own text and an error to the driver.
        if (!log) throw rtl::Exception("журнал событий не открыт");
        write(*log);
        return 0;
    } catch (const std::exception& e) {
        LogApp(std::string(failureText) + e.what());
    } catch (...) {
        LogApp(failureText);
    }
    return NR_CT_REJECTED;
}

// Reads the number after the first dash: "12-3456" gives 3456. With no dash, no digits after it,
// or a number too large for an int, the result is -1, so a movement is still recorded, without a
// known account.
std::int32_t SuffixNumber(const char* cardText)
{
    const std::string text = FromDriver(cardText);
    const auto dash = text.find('-');
    if (dash == std::string::npos) return -1;
    try {
        return std::stoi(text.substr(dash + 1));
    } catch (...) {
        return -1;
    }
}

constexpr const char* kRechargeFailed = "Ошибка при записи события пополнения карты: ";
constexpr const char* kDebitFailed = "Ошибка при записи события дебетования карты: ";
constexpr const char* kCreditFailed = "Ошибка при записи события кредитования: ";

// The transaction in progress takes precedence over the number the driver reports, so the journal
// record is tied to the station's own transaction. The driver's number serves when none is
// running.
std::int32_t CurrentTranIdOr(std::int32_t fallback)
{
    auto* tran = CurrentCardTransaction();
    return tran ? tran->GetTranID() : fallback;
}

// One card account movement as the journal records it; the legacy slots
// know the account from the card text, the later ones from the card record.
struct TMovement {
    std::int32_t account = 0;
    std::int32_t product = 0;
    // 0 means no goods code; LogDebit and LogCredit test for it.
    std::int32_t goods = 0;
    // Millilitres; recharge and credit records are converted to litres when written, debit records
    // are not.
    std::int32_t quantityMl = 0;
    double price = 0;
    double amount = 0;
    std::int32_t tranId = 0;
    std::int32_t issuer = 0;
    // INT32_MIN marks an unknown client, since the legacy slots are given none.
    std::int32_t client = INT32_MIN;
    std::int32_t discountType = 0;
    double discountValue = 0;
};

// Goods, issuer, client and discount keep their defaults, because the legacy slots do not pass
// them.
TMovement FromLegacy(const char* cardText, std::int32_t tranId, std::int32_t product, std::int32_t quantity,
                     double price, double amount)
{
    TMovement m;
    m.account = SuffixNumber(cardText);
    m.product = product;
    m.quantityMl = quantity;
    m.price = price;
    m.amount = amount;
    m.tranId = tranId;
    return m;
}

TMovement FromRecords(const NrCardIdent& card, const NrCardOperation& op)
{
    TMovement m;
    m.account = card.accountNumber;
    m.product = op.productCode;
    m.goods = op.goodsCode;
    m.quantityMl = op.quantity;
    m.price = op.price;
    m.amount = op.amount;
    m.tranId = op.tranId;
    m.issuer = card.issuerCode;
    m.client = card.clientCode;
    m.discountType = op.discountType;
    m.discountValue = op.discountValue;
    return m;
}

std::int32_t LogRecharge(const TMovement& m)
{
    return LogMovement(kRechargeFailed, [&](data::TShopEventLog& log) {
        data::TAccountAdditionRec rec;
        rec.an = m.account;
        rec.pc = static_cast<std::uint8_t>(m.product);
        // The addition record takes litres: 25500 ml is written as 25.5.
        rec.aqty = m.quantityMl / 1000.0;
        rec.prc = rtl::Currency::FromDouble(m.price);
        rec.cst = rtl::Currency::FromDouble(m.amount);
        rec.ar = CurrentTranIdOr(m.tranId);
        rec.ec = m.issuer;
        log.LogAccountAddition(rec);
    });
}

std::int32_t LogDebit(const TMovement& m)
{
    return LogMovement(kDebitFailed, [&](data::TShopEventLog& log) {
        data::TAccountDebitRec rec;
        rec.an = m.account;
        rec.pc = static_cast<std::uint8_t>(m.product);
        // A goods code is more specific and wins; without one the product code names the purse.
        rec.purseCode = m.goods ? m.goods : m.product;
        // Debits stay in whole millilitres, unlike the litres of recharges and credits. Mixing
        // them up would be wrong by a factor of 1000.
        rec.qty = m.quantityMl;
        rec.prc = rtl::Currency::FromDouble(m.price);
        rec.cst = rtl::Currency::FromDouble(m.amount);
        rec.dt = static_cast<std::uint8_t>(m.discountType);
        rec.dv = m.discountValue;
        rec.ar = CurrentTranIdOr(m.tranId);
        rec.ec = m.issuer;
        rec.cc = m.client;
        log.LogAccountDebit(rec, nullptr, false, CurrentOperationID());
    });
}

std::int32_t LogCredit(const TMovement& m)
{
    return LogMovement(kCreditFailed, [&](data::TShopEventLog& log) {
        data::TAccountCreditRec rec;
        rec.an = m.account;
        rec.sum = rtl::Currency::FromDouble(m.amount);
        rec.qty = m.quantityMl / 1000.0;
        // Set only for a real goods code, so that otherwise the record keeps its own default.
        if (m.goods) rec.pcc = m.goods;
        rec.ar = CurrentTranIdOr(m.tranId);
        rec.ec = m.issuer;
        rec.cc = m.client;
        log.LogAccountCredit(rec);
    });
}

int32_t RecordNrCardRecharge(NrCardInterface*, const char* cardText, int32_t tranId, int32_t productCode,
                             int32_t quantity, double price, double amount)
{
    return LogRecharge(FromLegacy(cardText, tranId, productCode, quantity, price, amount));
}

int32_t RecordNrCardDebit(NrCardInterface*, const char* cardText, int32_t tranId, int32_t productCode,
                          int32_t quantity, double price, double amount)
{
    return LogDebit(FromLegacy(cardText, tranId, productCode, quantity, price, amount));
}

int32_t RecordNrCardCredit(NrCardInterface*, const char* cardText, int32_t tranId, int32_t productCode,
                           int32_t quantity, double price, double amount)
{
    return LogCredit(FromLegacy(cardText, tranId, productCode, quantity, price, amount));
}

int32_t RecordNrCardDebit2(NrCardInterface*, const NrCardIdent* card, const NrCardOperation* op)
{
    if (!card || !op) return -34;
    return LogDebit(FromRecords(*card, *op));
}

int32_t RecordNrCardCredit2(NrCardInterface*, const NrCardIdent* card, const NrCardOperation* op)
{
    if (!card || !op) return -34;
    // These purse types are refused before anything is written, so the journal gets no record for
    // them.
    if (op->purseType >= 8 && op->purseType <= 10) return NR_CT_NOT_SUPPORTED;
    return LogCredit(FromRecords(*card, *op));
}

int32_t RecordNrCardRecharge2(NrCardInterface*, const NrCardIdent* card, const NrCardOperation* op)
{
    if (!card || !op) return -34;
    return LogRecharge(FromRecords(*card, *op));
}

// ---- delayed additions ----

// At most as many entries as the driver's buffer holds; the count written
// back is the number copied.
template <class Entry, class Fill>
void CopyEntries(const std::vector<Entry>& found, NrDelayedAddition* items, int32_t* count, Fill fill)
{
    // The incoming count is the buffer's capacity. A negative one counts as 0; with room for 2 and
    // 3 entries found, 2 are copied. The caller must have tested count for null.
    const std::int32_t n = std::min<std::int32_t>(std::max(*count, 0), static_cast<std::int32_t>(found.size()));
    for (std::int32_t i = 0; items && i < n; ++i) {
        items[i].id = found[static_cast<std::size_t>(i)].id;
        fill(found[static_cast<std::size_t>(i)], items[i]);
    }
    *count = items ? n : 0;
}

int32_t QueryDelayedCardAdditions(NrCardInterface*, const NrCardIdent* card, int32_t lastAppliedId,
                                  NrDelayedAddition* items, int32_t* count)
{
    return FencedInMain("QueryDelayedCardAdditions", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!card || !count) return -34;
        // The last applied id comes from the card and goes to the loader together with the current
        // time, so the selection is made there and not here.
        const auto found = LoadDelayedCardAdditions(StationDb(), card->accountNumber, lastAppliedId,
                                                    rtl::Now(), CardHostClosing());
        CopyEntries(found, items, count, [](const TDelayedCardEntry& e, NrDelayedAddition& out) {
            out.goodsCode = e.goodsCode;
            out.value = e.amount;
        });
        return 0;
    });
}

// The first form carries whole amounts only.
int32_t QueryDelayedCardAdditionsWhole(NrCardInterface* r, const NrCardIdent* card, int32_t lastAppliedId,
                                       NrDelayedAddition* items, int32_t* count)
{
    const std::int32_t answer = QueryDelayedCardAdditions(r, card, lastAppliedId, items, count);
    // Fractions are cut towards zero, 12.75 becoming 12. The loop relies on count having been
    // rewritten to the number of entries copied, and runs only after success.
    if (answer == 0 && items && count)
        for (std::int32_t i = 0; i < *count; ++i) items[i].value = static_cast<std::int32_t>(items[i].value);
    return answer;
}

int32_t QueryDelayedBonusAdditions(NrCardInterface*, const NrCardIdent* card, int32_t lastGlobalId,
                                   NrDelayedAddition* items, int32_t* count)
{
    return FencedInMain("QueryDelayedBonusAdditions", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!card || !count) return -34;
        const auto found =
            LoadDelayedBonusAdditions(StationDb(), card->accountNumber, lastGlobalId, CardHostClosing());
        CopyEntries(found, items, count, [](const TDelayedBonusEntry& e, NrDelayedAddition& out) {
            // The shared entry has no field for a global id, so the bonus form carries it in
            // goodsCode.
            out.goodsCode = e.globalId;
            out.value = e.points;
        });
        return 0;
    });
}

void LogCardBonusChange(std::int32_t tranId, std::int32_t account, std::int32_t points, std::int32_t rowId)
{
    // A change of zero points is not worth a record. Without a journal the call does nothing and
    // reports no error.
    if (points == 0) return;
    if (data::TShopEventLog* log = Binding().eventLog) {
        data::TCardBonusChargeRec rec;
        rec.cid = tranId;
        rec.emc = -1;
        rec.an = account;
        rec.bn = points;
        rec.rid = rowId;
        log->LogCardBonusCharge(rec);
    }
}

// With a dispatcher the job is queued and the driver gets 0 at once, before the job has run, so 0
// does not confirm the deletion. Without one it runs here, before the answer.
int32_t LogAndDelDelayedBonusAdd(NrCardInterface*, int32_t id, int32_t points, int32_t accountNumber)
{
    return Fenced("LogAndDelDelayedBonusAdd", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        rtl::UiDispatcher* d = Binding().dispatcher;
        // Captured by value because the job can run after this call has returned.
        auto work = [id, points, accountNumber] {
            // The fence around the slot cannot catch an exception from a queued job, so the job
            // catches its own.
            try {
                // The record is written before the row is deleted: if the write throws, the row
                // remains and the bonus is not lost without a trace.
                LogCardBonusChange(0, accountNumber, points, id);
                DeleteDelayedRows(StationDb(), "DelayedBonusAdds", {id});
            } catch (const std::exception& e) {
                LogApp(std::string("LogAndDelDelayedBonusAdd: ") + e.what());
            }
        };
        if (d)
            d->Post(work);
        else
            work();
        return 0;
    });
}

int32_t LogCardBonusChargeRec(NrCardInterface*, const NrBonusEvent* e)
{
    return Fenced("LogCardBonusChargeRec", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        if (e) LogCardBonusChange(e->tranId, e->accountNumber, e->points, 0);
        return 0;
    });
}

// Packs the separate arguments into a level 1 event and passes it on, so both forms write the same
// record.
int32_t LogCardBonusChargeOld(NrCardInterface* r, int32_t tranId, int32_t clientCode, int32_t accountNumber,
                              int32_t points, double amount)
{
    NrBonusEvent e{};
    e.header.size = sizeof e;
    e.header.level = 1;
    e.tranId = tranId;
    e.clientCode = clientCode;
    e.accountNumber = accountNumber;
    e.points = points;
    e.amount = amount;
    return LogCardBonusChargeRec(r, &e);
}

// A journal record of a driver's record, written when both are there; 0.
template <class Record, class Write>
std::int32_t Journal(const char* slot, const Record* record, Write write)
{
    return Fenced(slot, NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        // A missing record or journal is skipped and still answers 0; an exception during the
        // write answers NR_CT_REJECTED through the fence.
        if (data::TShopEventLog* log = Binding().eventLog; record && log) write(*log, *record);
        return 0;
    });
}

// Writes the calculated discount through Journal, so the driver gets 0 even when no journal is
// bound.
int32_t LogVestedDiscount(NrCardInterface*, const NrBonusEvent* e)
{
    return Journal("LogVestedDiscount", e, [](data::TShopEventLog& log, const NrBonusEvent& v) {
        data::TDiscountCalculatedRec rec;
        rec.cid = v.tranId;
        rec.cn = v.accountNumber;
        rec.dv = v.amount;
        rec.pcc = v.category;
        log.LogDiscountCalculated(rec);
    });
}

// Serves both the old and the new table slot. The numbers arrive in arrays, so their positions are
// fixed: values[0] and values[1], then the money in amounts[0] and the quantity in amounts[1].
int32_t RecordBonusCardOperation(NrCardInterface*, const NrBonusCardOperation* op)
{
    return Journal("RecordNrBonusCardOperation", op, [](data::TShopEventLog& log, const NrBonusCardOperation& v) {
        data::TNrBonusCardOperationRec rec;
        rec.ot = v.kind;
        rec.dtid = v.tranId;
        rec.pc = FromDriver(v.cardNumber);
        rec.an = v.values[0];
        rec.ec = v.values[1];
        rec.sum = rtl::Currency::FromDouble(v.amounts[0]);
        rec.qty = v.amounts[1];
        log.LogNrBonusCardOperation(rec);
    });
}

// ---- clients ----

int32_t GetClientInfo(NrCardInterface*, int32_t clientCode, int32_t accountNumber, char* clientName,
                      int32_t clientCapacity, char* accountName, int32_t accountCapacity)
{
    // Client and account are looked up independently, and one hit is enough for success. A name
    // that was not found leaves its buffer untouched, so the driver should prepare both buffers
    // before the call.
    return FencedInMain("GetClientInfo", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        bool found = false;
        auto client = StationDb().OpenRecordSet("select ClientName from Clients where ClientCode = " +
                                                std::to_string(clientCode));
        if (FirstRow(client)) {
            CopyOut(rtl::VarToStr(client->GetFieldValue(rtl::Variant("ClientName"))), clientName,
                    std::min(clientCapacity, 256));
            found = true;
        }
        auto account = StationDb().OpenRecordSet("select AccountName from Accounts where ClientCode = " +
                                                 std::to_string(clientCode) +
                                                 " and AccountNumber = " + std::to_string(accountNumber));
        if (FirstRow(account)) {
            CopyOut(rtl::VarToStr(account->GetFieldValue(rtl::Variant("AccountName"))), accountName,
                    std::min(accountCapacity, 256));
            found = true;
        }
        return found ? 0 : NR_CT_REJECTED;
    });
}

int32_t GetClientDiscount(NrCardInterface*, const NrCardIdent* card, int32_t* discountType, double* discountValue)
{
    // Set before the fence, so that the driver has type 1 with value 0 even when the call is
    // refused, fails or finds nothing.
    if (discountType) *discountType = 1;
    if (discountValue) *discountValue = 0;
    return FencedInMain("GetClientDiscount", NR_CT_REJECTED, -32, [&]() -> std::int32_t {
        if (!card) return -34;
        std::int32_t type = 1;
        double value = 0;
        // The lookup fills locals, and they are copied out only on a hit, so a failed search
        // cannot disturb the neutral values.
        if (!FindClientDiscount(StationDb(), card->clientCode, card->accountNumber, rtl::Now(), type, value))
            return -32;
        if (discountType) *discountType = type;
        if (discountValue) *discountValue = value;
        return 0;
    });
}

int32_t CheckClientAccountDebit(NrCardInterface*, const NrClientProductCheck* check)
{
    return FencedInMain("CheckClientAccountDebit", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!check) return -34;
        const double amount = check->a;
        // Nothing to debit: zero, negative and vanishingly small amounts are accepted before any
        // lookup, even for an unknown client.
        if (amount < 0.000001) return 0;
        auto rows = StationDb().OpenRecordSet(
            "select ClientCode, InStopList, IsDisabled, ProductStopList from Clients where ClientCode = " +
            std::to_string(check->clientCode));
        if (!FirstRow(rows)) return -47;
        if (rtl::VarToBool(rows->GetFieldValue(rtl::Variant("InStopList")))) return -10;
        if (rtl::VarToBool(rows->GetFieldValue(rtl::Variant("IsDisabled")))) return -39;
        if (ProductInStopList(rtl::VarToStr(rows->GetFieldValue(rtl::Variant("ProductStopList"))), check->b))
            return -48;
        // This last step changes the client's balance, so it must follow all the refusals above. A
        // refused debit answers -49. Calling the slot twice asks for two debits.
        return Station().DebitClientBalance(check->clientCode, check->b, amount) ? 0 : -49;
    });
}

// Has its own handling instead of Fenced because it returns a double. Whatever goes wrong, the
// driver gets kShutdownBalance.
double GetClientBalance(NrCardInterface*, int32_t first, int32_t second, int32_t* flag)
{
    if (gClosing) return kShutdownBalance;
    double balance = kShutdownBalance;
    std::int32_t inMoney = 0;
    try {
        if (!host::InMainThread([&] { balance = Station().ClientBalance(second, first, inMoney); }))
            return kShutdownBalance;
    } catch (const std::exception& e) {
        LogApp(std::string("GetClientBalance: ") + e.what());
        return kShutdownBalance;
    }
    // Written only after a successful query; on the other paths the driver's flag keeps its value.
    if (flag) *flag = inMoney;
    return balance;
}

// ---- the workplace ----

int32_t IsUnattendedModeSlot()
{
    // Yes is answered as -1 and no as 0, the same form GetShiftState uses for closing.
    return Fenced("IsUnattendedMode", NR_CT_REJECTED, 0, [] { return Station().IsUnattendedMode() ? -1 : 0; });
}

int32_t GetApplicationMode()
{
    // The mask keeps the answer within 0..127, so a mode is not mistaken for a negative error
    // code.
    return Fenced("GetApplicationMode", NR_CT_REJECTED, 0, [] { return Station().ApplicationMode() & 0x7F; });
}

int32_t GetCurrentTransactionContext(void** context, NrCardInterface*)
{
    return Fenced("GetCurrentTransactionContext", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        if (!context) return -34;
        *context = nullptr;
        // The driver's pointer is already null at this point and stays so when no transaction is
        // running or it has no properties. Both cases answer 0.
        auto* tran = CurrentCardTransaction();
        if (tran && tran->HasProps()) *context = tran->GetProps().Get();
        return 0;
    });
}

// ---- the shop ----

void GetWareInfo(NrWareInfo* items, int32_t count)
{
    // The slot returns nothing, so the answers of both fences are dropped. A driver can tell the
    // outcome only from the found field of its entries.
    Fenced("GetWareInfo", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        return FencedInMain("GetWareInfo", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
            // Returns without touching the entries, found included, so the driver should clear
            // them before the call.
            if (!Station().ShopInitialised()) return 0;
            for (std::int32_t i = 0; items && i < count; ++i) {
                NrWareInfo& w = items[i];
                TCardHostWare ware;
                w.found = Station().LoadWare(w.code, ware) ? 1 : 0;
                // For an unknown ware just found is written, as 0; the rest of the entry keeps
                // what the driver had there.
                if (!w.found) continue;
                // The texts are arrays inside the entry, so sizeof gives their capacity and
                // CopyOut cuts longer names to fit.
                CopyOut(ware.name, w.name, sizeof w.name);
                w.groupCode = ware.groupCode;
                CopyOut(ware.groupName, w.groupName, sizeof w.groupName);
                w.ecrSection = ware.ecrSection;
                CopyOut(ware.measurementUnits, w.measurementUnits, sizeof w.measurementUnits);
                w.unitsCode = ware.unitsCode;
                w.coefficient = ware.coefficient;
                w.isService = ware.isService;
                w.unitIsPiece = ware.unitIsPiece;
                w.haveVat = ware.haveVat;
                w.isDisabled = ware.isDisabled;
                w.vat = ware.vat;
                w.taxSystem = ware.taxSystem;
                w.wareType = ware.wareType;
                w.markTypeCode = ware.markTypeCode;
                w.price = ware.price;
            }
            return 0;
        });
    });
}

// ---- register and displays ----

int32_t PrintTerminalReceipt(NrCardInterface*, const NrTermReceipt* receipt)
{
    return FencedInMain("PrintTerminalReceipt", NR_CT_REJECTED, NR_CT_NOT_SUPPORTED, [&]() -> std::int32_t {
        if (!receipt) return -34;
        const std::vector<std::string> lines = CheckTextLines(FromDriver(receipt->text));
        // The wait field exists from level 2 on. For a level 1 record it must not be read, and the
        // receipt is printed without waiting.
        const bool wait = receipt->header.level >= 2 && receipt->wait != 0;
        return Station().PrintTerminalReceipt(lines, !Station().DontPrintTerminalReceiptHeader(), wait);
    });
}

int32_t ShowQrCode(const char16_t_abi* title, const char16_t_abi* subtitle, const char16_t_abi* text,
                   uint8_t option1, uint8_t option2, uint8_t option3)
{
    return FencedInMain("ShowQrCode", NR_CT_REJECTED, -1, [&] {
        auto utf8 = [](const char16_t_abi* s, const char* fallback) {
            // Null and empty both select the fallback, so a driver can leave out the title or
            // subtitle and still get a usable window. The text itself falls back to an empty
            // string.
            return s && *s ? rtl::codec::Utf16ToUtf8(s) : std::string(fallback);
        };
        const std::uint8_t options[3] = {option1, option2, option3};
        return Station().ShowQrCode(utf8(title, "QR-код СБП"), utf8(subtitle, "Отсканируйте для оплаты"),
                                    utf8(text, ""), options);
    });
}

int32_t HideQrCode()
{
    return FencedInMain("HideQrCode", NR_CT_REJECTED, 0, [] {
        Station().HideQrCode();
        return 0;
    });
}

// Zero-initialised, so a slot without an assignment is a null pointer. Size and level in the
// header tell a driver how much of the table it may use.
NrHostCallbacks MakeTable()
{
    NrHostCallbacks t{};
    t.header.size = sizeof t;
    t.header.level = NR_HOST_CALLBACKS_VERSION;
    t.QueryCardStatus = QueryCardStatus;
    t.GetFuelOrWareName = GetFuelOrWareName;
    t.RecordNrCardRecharge = RecordNrCardRecharge;
    t.RecordNrCardDebit = RecordNrCardDebit;
    t.RecordNrCardCredit = RecordNrCardCredit;
    t.UserFeedback = UserFeedback;
    t.GetNrCardPurseOverrides = GetNrCardPurseOverrides;
    t.RecordNrCardDebit2 = RecordNrCardDebit2;
    t.RecordNrCardCredit2 = RecordNrCardCredit2;
    t.QueryNrCardStatus = QueryNrCardStatus;
    t.QueryOverdraftPossibility = QueryOverdraftPossibility;
    // The first slot gets the form that cuts values to whole amounts, while the second one below
    // passes fractions. Exchanging them would give old drivers values they do not expect.
    t.QueryDelayedCardAdditions = QueryDelayedCardAdditionsWhole;
    t.RecordNrCardRecharge2 = RecordNrCardRecharge2;
    t.QueryDelayedCardAdditions2 = QueryDelayedCardAdditions;
    t.CalculateFuelDiscountForVimo = host::CalculateFuelDiscountForVimo;
    t.CalculateBonusesOld = host::CalculateBonusesOld;
    t.GetBonusCardCategoryName = GetBonusCardCategoryName;
    t.LogVestedDiscount = LogVestedDiscount;
    t.LogCardBonusChargeOld = LogCardBonusChargeOld;
    t.QueryDelayedBonusAdditions = QueryDelayedBonusAdditions;
    t.LogAndDelDelayedBonusAdd = LogAndDelDelayedBonusAdd;
    t.OpenOrder = host::OpenOrder;
    t.StartOrder = host::StartOrder;
    t.OrderCancelled = host::OrderCancelled;
    t.QueryCardRefund = host::QueryCardRefund;
    t.RefundPerformed = host::RefundPerformed;
    t.GetShiftState = GetShiftState;
    t.GetProductList = GetProductList;
    t.GetProductInfo = GetProductInfo;
    t.FindCardTranParams = host::FindCardTranParams;
    t.GetOrderState = host::GetOrderState;
    t.StopOrder = host::StopOrder;
    t.GetClientInfo = GetClientInfo;
    t.GetClientDiscount = GetClientDiscount;
    t.GetFuelingPointInfo = host::GetFuelingPointInfo;
    t.LogCardBonusCharge = LogCardBonusChargeRec;
    t.PrintTermReceipt = PrintTerminalReceipt;
    t.RecordNrBonusCardOperationOld = RecordBonusCardOperation;
    t.CalculateBonuses = host::CalculateBonusesRec;
    t.RecordNrBonusCardOperation = RecordBonusCardOperation;
    t.CheckClientForProduct = CheckClientAccountDebit;
    t.GetClientBalance = GetClientBalance;
    t.IsUnattendedMode = IsUnattendedModeSlot;
    t.GetApplicationMode = GetApplicationMode;
    t.GetFuelingPointInfoByNumber = host::GetFuelingPointInfoByNumber;
    t.GetWareInfo = GetWareInfo;
    t.GetCurrentTransactionContext = GetCurrentTransactionContext;
    t.ShowQrCode = ShowQrCode;
    t.HideQrCode = HideQrCode;
    return t;
}

// Table and interface are built once, on first use, and live until the program ends, so drivers
// can keep the address. The table comes first because the interface stores a pointer to it.
NrHostInterface& Interface()
{
    static const NrHostCallbacks table = MakeTable();
    static NrHostInterface intf = [] {
        NrHostInterface i{};
        i.header.size = sizeof i;
        i.header.level = NR_HOST_INTERFACE_VERSION;
        i.callbacks = &table;
        return i;
    }();
    return intf;
}

}  // namespace

// Changes the one shared interface in place, so a driver that already holds its address sees the
// new pointer too. No lock is taken, so set it before drivers start using it. The object stays the
// caller's.
void SetRudTermPluginHost(const void* pluginHost) { Interface().serialPorts = const_cast<void*>(pluginHost); }

// Returns the same address on each call; the caller must not free it.
const NrHostInterface* GetRudTermInterface() { return &Interface(); }

std::string OverdraftQuestion(std::int32_t purseKind, double dailyExcess, double monthlyExcess)
{
    // These kinds hold volume, written with up to two decimals and no trailing zeros; the rest
    // hold money, with exactly two. An excess of 5.5 reads "5.5" in the first case and "5.50" in
    // the second, with the separator the formatter uses.
    const bool volume = purseKind == 1 || purseKind == 3 || purseKind == 5 || purseKind == 7;
    auto amount = [volume](double v) {
        if (volume) return rtl::FormatFloat("0.##", v);
        return rtl::Format("%.2f", {v});
    };
    std::string text = "ПРЕВЫШЕНИЕ ЛИМИТА КАРТЫ";
    // An excess up to 0.001 counts as none and its line is left out. With 5.5 for the day and 0
    // for the month, only the daily line appears.
    if (dailyExcess > 0.001) text += "\r\n   дневного - на " + amount(dailyExcess);
    if (monthlyExcess > 0.001) text += "\r\n   месячного - на " + amount(monthlyExcess);
    return text + "\r\nРАЗРЕШИТЬ ОТПУСК?";
}

// Splits the list at commas, semicolons and line breaks and compares whole numbers, so "1; 12,95"
// contains 95 but not 2 or 9. An empty list matches nothing.
bool ProductInStopList(const std::string& list, std::int32_t productCode)
{
    std::string item;
    auto matches = [&] {
        // Blanks around an item are cut; an item of blanks alone, as between two separators, does
        // not match.
        const auto b = item.find_first_not_of(' ');
        if (b == std::string::npos) return false;
        const std::string t = item.substr(b, item.find_last_not_of(' ') - b + 1);
        // std::stoi stops at the first character it cannot use and would read "12a" as 12, so
        // items with other characters are rejected first.
        if (t.empty() || t.find_first_not_of("-0123456789") != std::string::npos) return false;
        try {
            // Throws for a lone "-" or a number too large for an int; the item then simply does
            // not match and the search goes on.
            return std::stoi(t) == productCode;
        } catch (...) {
            return false;
        }
    };
    for (char c : list) {
        if (c == ',' || c == ';' || c == '\n' || c == '\r') {
            if (matches()) return true;
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item has no separator after it, so it is tested here.
    return matches();
}

}  // namespace station
