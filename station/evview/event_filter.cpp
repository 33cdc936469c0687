// The event filter and the view password; see event_filter.h.
#include "station/evview/event_filter.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/checksums/md5.h"
#include "data/events/record_types.h"
#include "platform/rtl/text.h"

namespace station::ev {

namespace {

// Turns a stored filter text into record types, an object entry and numbers, and those into a
// condition on RecType and ObjType, with the dialog's state in between. Show parses the stored
// text into the controls; Current gathers the controls again, and its result becomes either the
// stored form (Ok) or the condition (FilterText). The "<Все>" item and the single types exclude
// each other, and allTypes_ must follow every change of the ticks. Separately, a typed password is
// checked against the first line of a file that Change writes, or against the default when that
// file does not exist.
std::string Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// Empty pieces are kept: "1;;3" gives three parts and an empty text gives one empty part, so a
// part's position tells its meaning.
std::vector<std::string> Split(std::string_view s, char sep)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(sep, from);
        parts.emplace_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// A whole decimal number of 0 or more that fits in 32 bits.
bool ReadCount(std::string_view s, std::int32_t& value)
{
    if (s.empty())
        return false;
    const char* end = s.data() + s.size();
    // from_chars accepts neither leading blanks nor a plus sign, which is why callers trim first.
    // It may write value even when this function answers false ("12x" leaves 12), so use value
    // only after true.
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 0;
}

template <class T>
std::string Join(const std::set<T>& values, const char* sep)
{
    std::string out;
    // A set runs in ascending order without duplicates, so equal filters give equal text.
    // QuickFilter relies on that when it compares a new condition with the one in force.
    for (const T& v : values) {
        if (!out.empty())
            out += sep;
        out += std::to_string(v);
    }
    return out;
}

}  // namespace

// Bad pieces are dropped one by one instead of failing the whole text: "1,5,x;2;3,70000" gives
// types {1, 5}, entry 2 and numbers {3}.
TStoredEventFilter ParseEventFilter(const std::string& text)
{
    TStoredEventFilter f;
    const std::vector<std::string> parts = Split(text, ';');
    const auto numbersOf = [](const std::string& part) {
        std::set<std::int32_t> values;
        for (const std::string& item : Split(part, ',')) {
            std::int32_t v = 0;
            if (ReadCount(Trim(item), v))
                values.insert(v);
        }
        return values;
    };
    // The accepted range is the one the dialog's list is built from, so each type kept here has an
    // item that Show can tick.
    if (!parts.empty())
        for (std::int32_t t : numbersOf(parts[0]))
            if (t >= 1 && t < data::kRecDefCount - 1)
                f.types.insert(t);
    std::int32_t entry = 0;
    if (parts.size() > 1 && ReadCount(Trim(parts[1]), entry) && entry < kObjectEntryCount)
        f.entry = entry;
    // The entry must be settled first, because it decides whether the numbers count at all.
    if (parts.size() > 2 && EntryTakesNumbers(f.entry))
        f.numbers = numbersOf(parts[2]);
    // Numbers past an object's 16 bits would name another kind's object.
    std::erase_if(f.numbers, [](std::int32_t n) { return n > kAnyObjectNumber; });
    return f;
}

// Types {3, 7} with entry 2 and numbers {1, 4} give "3,7;2;1,4"; with entry 6 the last part stays
// empty and the text ends in a semicolon.
std::string FormatEventFilter(const TStoredEventFilter& filter)
{
    return Join(filter.types, ",") + ";" + std::to_string(filter.entry) + ";" +
           (EntryTakesNumbers(filter.entry) ? Join(filter.numbers, ",") : std::string());
}

std::string EventFilterText(const TStoredEventFilter& filter)
{
    std::string typeCondition;
    if (!filter.types.empty())
        typeCondition = "RecType in (" + Join(filter.types, ", ") + ")";

    std::string objectCondition;
    if (filter.entry > 0 && filter.entry < kObjectEntryCount) {
        const std::int64_t base = kObjectEntries[filter.entry].kind;
        const bool byNumber = EntryTakesNumbers(filter.entry) && !filter.numbers.empty();
        // Without numbers, the kinds up to 0x30000 need a range over their 16-bit numbers: entry 2
        // gives 65536 to 131071. The higher kinds are matched by the bare kind value, so entry 5
        // gives "ObjType = 262144".
        if (!byNumber) {
            if (base <= 0x30000)
                objectCondition = "ObjType >= " + std::to_string(base) + " and ObjType <= " +
                                  std::to_string(base + kAnyObjectNumber);
            else
                objectCondition = "ObjType = " + std::to_string(base);
        } else if (filter.numbers.size() == 1) {
            objectCondition = "ObjType = " + std::to_string(base + *filter.numbers.begin());
        } else {
            // Numbers are offsets from the kind: entry 2 with {1, 2} gives "ObjType in (65537,
            // 65538)".
            std::set<std::int64_t> ids;
            for (std::int32_t n : filter.numbers)
                ids.insert(base + n);
            objectCondition = "ObjType in (" + Join(ids, ", ") + ")";
        }
    }
    if (!typeCondition.empty() && !objectCondition.empty())
        return "(" + typeCondition + ") AND (" + objectCondition + ")";
    return typeCondition.empty() ? objectCondition : typeCondition;
}

// ---- TEventFilterLogic ----

TEventFilterLogic::TEventFilterLogic(std::function<std::string()> readStored,
                                     std::function<void(const std::string&)> writeStored)
    : readStored_(std::move(readStored)), writeStored_(std::move(writeStored))
{
    for (int type = 1; type < data::kRecDefCount - 1; ++type)
        items_.push_back({data::RecTypeDescr(type), type});
    std::stable_sort(items_.begin(), items_.end(), [](const TItem& a, const TItem& b) { return a.text < b.text; });
    // Inserted after the sort so that it is at index 0, which SetChecked takes for granted when it
    // counts the ticks from index 1.
    items_.insert(items_.begin(), TItem{kAllItem, kAllItemTag});
    CheckOnly(kAllItemTag);
}

// A tag that no item carries would leave nothing ticked and allTypes_ false, so SetFilter checks
// for that case and falls back on "<Все>".
void TEventFilterLogic::CheckOnly(int tag)
{
    muted_ = true;
    for (TItem& item : items_)
        item.checked = item.tag == tag;
    allTypes_ = tag == kAllItemTag;
    muted_ = false;
}

void TEventFilterLogic::Show()
{
    const TStoredEventFilter f = ParseEventFilter(readStored_ ? readStored_() : std::string());
    entry_ = f.entry;
    muted_ = true;
    for (TItem& item : items_)
        item.checked = f.types.empty() ? item.tag == kAllItemTag : f.types.count(item.tag) > 0;
    allTypes_ = f.types.empty();
    muted_ = false;
    numbers_.clear();
    // Each number ends in a line break, which leaves an empty last line; Current and Ok both pass
    // over empty lines.
    for (std::int32_t n : f.numbers)
        numbers_ += std::to_string(n) + "\n";
}

void TEventFilterLogic::SetChecked(std::size_t index, bool checked)
{
    if (index >= items_.size() || muted_)
        return;
    items_[index].checked = checked;
    std::size_t ticked = 0;
    for (std::size_t i = 1; i < items_.size(); ++i)
        ticked += items_[i].checked ? 1 : 0;
    // Ticking "<Все>" while single types are ticked clears them. Ticking a single type while
    // "<Все>" holds goes to the other branch and unticks "<Все>". Unticking the last type, or
    // ticking every one, comes back to "<Все>", so the list is never left without a tick.
    const bool allJustTicked = index == 0 && checked && !allTypes_;
    if (ticked == 0 || ticked == items_.size() - 1 || allJustTicked) {
        CheckOnly(kAllItemTag);
    } else if (allTypes_) {
        items_[0].checked = false;
        allTypes_ = false;
    }
}

void TEventFilterLogic::SelectEntry(int entry)
{
    if (entry >= 0 && entry < kObjectEntryCount)
        entry_ = entry;
}

TStoredEventFilter TEventFilterLogic::Current() const
{
    TStoredEventFilter f;
    if (!allTypes_)
        for (const TItem& item : items_)
            if (item.checked && item.tag > 0)
                f.types.insert(item.tag);
    f.entry = entry_;
    // Numbers typed for another entry stay in the memo text but do not reach the filter while the
    // chosen entry takes none.
    if (EntryTakesNumbers(entry_))
        for (const std::string& line : Split(numbers_, '\n')) {
            std::int32_t n = 0;
            if (ReadCount(Trim(line), n) && n <= kAnyObjectNumber)
                f.numbers.insert(n);
        }
    return f;
}

// All lines are checked before anything is written, so a refused dialog leaves the stored filter
// as it was.
bool TEventFilterLogic::Ok(std::string& error)
{
    for (const std::string& line : Split(numbers_, '\n')) {
        const std::string trimmed = Trim(line);
        std::int32_t n = 0;
        // A number past 16 bits would select an object of another kind.
        if (!trimmed.empty() && (!ReadCount(trimmed, n) || n > kAnyObjectNumber)) {
            error = trimmed + kBadObjectNumber;
            return false;
        }
    }
    if (writeStored_)
        writeStored_(FormatEventFilter(Current()));
    return true;
}

void TEventFilterLogic::SetFilter(int recType, std::int64_t objectId)
{
    CheckOnly(recType == -1 ? kAllItemTag : recType);
    if (recType != -1 && std::none_of(items_.begin(), items_.end(), [&](const TItem& i) { return i.tag == recType; }))
        CheckOnly(kAllItemTag);
    numbers_.clear();
    entry_ = 0;
    if (objectId == -1)
        return;
    // The identifier splits into kind and number: 65541 (0x10005) gives kind 0x10000, hence entry
    // 2, and number 5. A kind that is not in the table leaves entry 0, so no object condition.
    const std::int64_t kind = objectId & ~std::int64_t{kAnyObjectNumber};
    for (int e = 1; e < kObjectEntryCount; ++e)
        if (kObjectEntries[e].kind == kind)
            entry_ = e;
    const std::int64_t number = objectId & kAnyObjectNumber;
    // The number 0xFFFF stands for the whole kind, so the memo stays empty and EventFilterText
    // builds the range.
    if (entry_ != 0 && number != kAnyObjectNumber)
        numbers_ = std::to_string(number) + "\n";
}

// ---- TViewPassword ----

namespace {

bool IsHex(std::string_view s)
{
    // True for an empty text, so callers test the length or emptiness themselves. The cast matters
    // because isxdigit is undefined for negative char values.
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string TViewPassword::LineFor(const std::string& salt, const std::string& password)
{
    return salt + ":" + core::MD5HEX(salt + password);
}

bool ViewPasswordFileAccepts(std::string_view bytes, const std::string& typed)
{
    // Trimming also removes the carriage return that Change writes before the line break.
    const std::string line = Trim(std::string(bytes.substr(0, bytes.find('\n'))));
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return line.size() == 32 && IsHex(line) && rtl::text::SameText(line, core::MD5HEX(typed));
    const std::string salt = line.substr(0, colon);
    // The expected line is rebuilt with the salt found in the file and compared as a whole. The
    // salt therefore has to be non-empty hex digits, and a line such as ":digest" is refused.
    return !salt.empty() && IsHex(salt) && rtl::text::SameText(line, TViewPassword::LineFor(salt, typed));
}

bool TViewPassword::Check(const std::string& typed) const
{
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        // The default password applies only when the file does not exist; otherwise a file that
        // cannot be opened would bring the default back into force.
        if (std::filesystem::exists(path_))
            return false;  // there but unreadable: let nobody through
        return typed == default_;
    }
    // The first line is all that counts: the rest of a long file is not read.
    std::string line;
    std::getline(in, line);
    return ViewPasswordFileAccepts(line, typed);
}

std::string TViewPassword::Change(const std::string& password, const std::function<std::string()>& makeSalt)
{
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (password.empty())
        return kPasswordReset;
    std::string salt;
    // A supplied salt must be non-empty hex digits, or ViewPasswordFileAccepts will refuse the
    // line written with it.
    if (makeSalt) {
        salt = makeSalt();
    } else {
        std::random_device rd;
        static const char kHex[] = "0123456789ABCDEF";
        for (int i = 0; i < 16; ++i)
            salt += kHex[rd() & 15];
    }
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << LineFor(salt, password) << "\r\n";
    // Closed before the test because buffered data may reach the disk only here; a failed flush
    // then shows in the stream state.
    out.close();
    if (!out)
        throw std::runtime_error("Не удалось записать файл пароля " + path_);
    return kPasswordSaved;
}

}  // namespace station::ev
