/*
 * Reads an XML dictionary of ware groups and wares into memory and brings the shop database in
 * line with it. ReadWareDict checks the whole document before anything is written; FirstPass then
 * finds or creates the groups and sets their names and parents, and SecondPass creates or updates
 * the wares and replaces their properties. The second pass needs the name-to-code map that the
 * first one fills. Both write inside transactions and hold their log lines back until the commit.
 * A parent group found nowhere, or a ware whose new name is taken, ends the run with the earlier
 * work kept.
 */
#include "warehouse/catalog/ware_dict_import.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <algorithm>
#include <map>
#include <set>

#include "core/base/runtime/log.h"
#include "core/xml/xml_document.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using catalog_values::Int;
using catalog_values::Number;
using catalog_values::Text;
using rtl::Variant;

// Stands in for a rate that is absent or unreadable, for existing wares too: a stored 10 becomes
// 18 when the file gives no rate.
constexpr double kDefaultImportNds = 18;

// A batch of the wares pass commits once it has this many wares or groups.
constexpr std::size_t kBatchWares = 5000;
// Groups are counted beside wares so that a file of many small or empty groups also commits in
// steps.
constexpr std::size_t kBatchGroups = 64;
constexpr const char* kGroupSavepoint = "WARE_DICT_GROUP";

// Moves two indexes inwards past spaces, tabs and line ends; a text of blanks alone leaves them
// equal and gives an empty string.
std::string TrimmedImportText(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::optional<std::int32_t> ImportInteger(const std::string& text)
{
    const std::string t = TrimmedImportText(text);
    std::int32_t value = 0;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over. " +12 "
    // gives 12; "12a", an empty text and a number beyond 32 bits give none.
    if (!t.empty() && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (t.empty() || ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Reading stops at the first fault with its reason.
class TWareDictFault {
public:
    // Not derived from std::exception, so the handler in ImportWareDict would not catch it.
    // Whatever raises it has to run under ReadWareDict, which turns it into the result's error.
    explicit TWareDictFault(TWareDictError e) : error(std::move(e)) {}
    TWareDictError error;
};

[[noreturn]] void FailImport(std::string logLine, std::string message)
{
    throw TWareDictFault({std::move(logLine), std::move(message)});
}

[[noreturn]] void FailImportException(const std::string& message)
{
    // The second text is empty, so the fault is only logged: Box shows nothing for an empty text.
    FailImport("Произошла исключительная ситуация: " + message, {});
}

std::string RequiredImportAttr(const core::TXMLNode& node, const char* name)
{
    const core::TXMLAttribute* a = node.GetAttributeByName(name);
    if (!a)
        FailImportException("у элемента " + node.GetName() + " нет атрибута " + name);
    return a->GetValue();
}

// An absent attribute gives none, but one that is present and not an integer stops the reading of
// the whole file.
std::optional<std::int32_t> OptionalImportInt(const core::TXMLNode& node, const char* name)
{
    const core::TXMLAttribute* a = node.GetAttributeByName(name);
    if (!a)
        return std::nullopt;
    const auto value = ImportInteger(a->GetValue());
    if (!value)
        FailImportException("\"" + a->GetValue() + "\" не является целым числом (атрибут " + name + " элемента " +
                            node.GetName() + ")");
    return value;
}

TWareDictWare ReadImportWare(const core::TXMLNode& node)
{
    TWareDictWare w;
    w.name = RequiredImportAttr(node, "name");
    w.code = OptionalImportInt(node, "code");
    w.unitCode = OptionalImportInt(node, "unitCode").value_or(0);
    // Kept as text: Ware parses it later, where an unreadable rate costs a log line and the
    // default instead of the whole import.
    if (const core::TXMLAttribute* nds = node.GetAttributeByName("nds"))
        w.nds = nds->GetValue();
    if (const core::TXMLNode* props = node.GetChildByName("props")) {
        for (std::int32_t i = 0; i < props->GetChildCount(); ++i) {
            const core::TXMLNode& p = *props->GetChild(i);
            const core::TXMLAttribute* value = p.GetAttributeByName("value");
            if (!p.GetAttributeByName("code") || !value)
                continue;  // an element lacking either is skipped
            // The code attribute was found just above and a value that is no integer throws, so
            // the optional is filled when it is dereferenced.
            w.props.push_back({*OptionalImportInt(p, "code"), value->GetValue()});
        }
    }
    return w;
}

std::string ImportQuoted(const std::string& s) { return "\"" + s + "\""; }

// A rate as the log and the update write it: "." as the decimal point, no
// trailing zeros.
std::string ImportRateText(double rate)
{
    // Four decimals are written and then cut: 10.5 goes from "10.5000" to "10.5", and 18 from
    // "18.0000" through "18." to "18". The point stops the first loop, so the zeros of 100 are
    // kept.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", rate);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// Rates are compared in whole hundredths with the rest cut off: 18 and 18.004 both give 1800 and
// count as equal, so no update is written.
std::int64_t RateKey(double rate) { return static_cast<std::int64_t>(std::trunc(rate * 100)); }

class TWareImportRun {
public:
    // Only references are kept, so the storage pointer must be set and the context must outlive
    // the run.
    TWareImportRun(const TWareImportContext& c) : c_(c), s_(*c.storage) {}

    void Log(const std::string& line)
    {
        // While holding, a line reaches neither the program log nor the caller's callback; it
        // waits for Release, or for SecondPass to move it into batch_.
        if (holding_) {
            held_.push_back(line);
            return;
        }
        core::Log(kWareImportLogTag, line);
        if (c_.log)
            c_.log(line);
    }
    // A group's ware lines are said once the group's transaction committed.
    void Hold()
    {
        holding_ = true;
        held_.clear();
    }
    void Release(bool say)
    {
        // Holding must end before the lines are said, otherwise Log would put them back into
        // held_.
        holding_ = false;
        std::vector<std::string> lines;
        lines.swap(held_);
        if (say)
            for (const std::string& l : lines)
                Log(l);
    }
    void Box(const std::string& text) const
    {
        if (c_.error && !text.empty())
            c_.error(text);
    }
    void Repaint() const
    {
        if (c_.repaint)
            c_.repaint();
    }

    // false: the run ends (the reason logged and shown).
    bool FirstPass(const TWareDict& dict);
    bool SecondPass(const TWareDict& dict);

private:
    std::optional<std::int32_t> GroupByName(const std::string& name)
    {
        // Asked of the database each time, so a group created or renamed earlier in the same pass
        // is found under its present name.
        const db::TDeskRows r = s_.OpenRecordSet("SELECT groupCode FROM WareGroups WHERE groupName = ?", {Variant(name)});
        if (r.Rows.empty())
            return std::nullopt;
        return Int(r.Rows[0][0]);
    }
    // The wares by name and the wares holding properties, read once: a
    // lookup per element by a column without an index made the import
    // quadratic. The run keeps both up to date as it writes.
    void LoadWareIndex()
    {
        if (wareIndexLoaded_)
            return;
        wareIndexLoaded_ = true;
        for (const auto& r : s_.OpenRecordSet("SELECT code, name FROM Wares ORDER BY code").Rows) {
            // emplace keeps the first entry of a name, and the rows come ordered by code, so among
            // wares of the same name the lowest code is the one found.
            wareNames_.emplace(Text(r[1]), Int(r[0]));
            // Ends one above the greatest code: with codes 3 and 7 stored the next ware gets 8,
            // and with an empty table 1.
            nextWareCode_ = std::max(nextWareCode_, Int(r[0]) + 1);
        }
        for (const auto& r : s_.OpenRecordSet("SELECT DISTINCT wareCode FROM WareProps").Rows)
            waresWithProps_.insert(Int(r[0]));
    }
    std::optional<std::int32_t> WareByName(const std::string& name)
    {
        LoadWareIndex();
        const auto it = wareNames_.find(name);
        if (it == wareNames_.end())
            return std::nullopt;
        return it->second;
    }
    bool GroupsPass(const TWareDict& dict);
    // Commits the open batch of the wares pass and says its lines; when the
    // commit fails, rolls the batch back, drops its lines and raises.
    void CommitBatch();
    // Rolls the open batch back and drops its lines.
    void DropBatch();
    // Commits the transaction whose lines are held and says them; when the
    // commit fails, rolls it back, drops the lines and raises.
    void CommitHeld();
    void GroupNamesAndTree(const TWareDictGroup& g, std::int32_t parent);
    bool Ware(const TWareDictWare& w, std::int32_t group);
    void Props(std::int32_t code, const TWareDictWare& w);

    const TWareImportContext& c_;
    data::TShopStorage& s_;
    // Filled by the first pass and read in both with at(), which throws for a name that was never
    // entered.
    std::map<std::string, std::int32_t> groups_;  // name -> code
    bool wareIndexLoaded_ = false;
    // A rollback does not restore this index, the set of wares with properties or the next code.
    // That holds because SecondPass rethrows each fault it catches, so no ware is processed with
    // entries that were undone.
    std::map<std::string, std::int32_t> wareNames_;
    std::set<std::int32_t> waresWithProps_;
    std::int32_t nextWareCode_ = 1;
    bool holding_ = false;
    // Lines of the work in progress: the whole first pass, or a single group of the second.
    std::vector<std::string> held_;
    // The lines of the groups written in the open batch, said once it commits.
    std::vector<std::string> batch_;
};

bool TWareImportRun::FirstPass(const TWareDict& dict)
{
    Log("Первый проход: обработка групп");
    // The pass in one transaction: a commit per statement (a lookup, the
    // greatest code, an insert for each group) made a large dictionary
    // crawl. It is committed however the pass ends, so that what was made
    // stays; its lines are said once it is committed.
    Hold();
    s_.StartTransaction();
    bool done = false;
    try {
        done = GroupsPass(dict);
    } catch (...) {
        // What the pass made before the fault stays, as it would have
        // without the transaction; the fault is the one reported.
        try {
            // An error of this commit is swallowed so that the bare throw below passes on the
            // fault that ended the pass.
            CommitHeld();
        } catch (...) {
        }
        throw;
    }
    // Reached for a false result as well, so groups created or changed before the missing parent
    // was met stay.
    CommitHeld();
    return done;
}

void TWareImportRun::CommitHeld()
{
    try {
        s_.CommitTransaction();
    } catch (...) {
        // A rollback that fails is ignored here, so the caller receives the commit's own error.
        try {
            if (s_.InTransaction())
                s_.RollbackTransaction();
        } catch (...) {
        }
        // The changes these lines describe are gone, so they are dropped unsaid.
        Release(false);
        throw;
    }
    Release(true);
}

bool TWareImportRun::GroupsPass(const TWareDict& dict)
{
    for (const TWareDictGroup& g : dict.groups) {
        // A code from the file is taken as it stands, without a look in the database; whether the
        // group exists is found out in GroupNamesAndTree. A group without a code, or with a
        // negative one, is matched by name and created if there is none.
        if (g.code && *g.code >= 0) {
            groups_[g.name] = *g.code;
        } else if (const auto found = GroupByName(g.name)) {
            groups_[g.name] = *found;
        } else {
            // Read anew for each created group, inside the same transaction, so earlier inserts
            // count: after a greatest code of 12 two new groups get 13 and 14.
            const std::int32_t code = Int(s_.SelectValue("SELECT MAX(groupCode) FROM WareGroups")) + 1;
            s_.ExecSQL("INSERT INTO WareGroups (groupCode, groupName, parentGroupCode) VALUES (?, ?, 0)",
                       {Variant(code), Variant(g.name)});
            Log("Создана группа " + ImportQuoted(g.name) + " с кодом " + std::to_string(code));
            groups_[g.name] = code;
        }
        Repaint();
    }
    // A second loop, because a group may stand in the file before its parent: by now every name of
    // the file has a code. An empty parent name means parent code 0.
    for (const TWareDictGroup& g : dict.groups) {
        std::int32_t parent = 0;
        if (!g.parentName.empty()) {
            auto mapped = groups_.find(g.parentName);
            if (mapped == groups_.end()) {
                const auto stored = GroupByName(g.parentName);
                if (!stored) {
                    Log("Группа " + ImportQuoted(g.parentName) +
                        " отсутствует в файле справочника и в БД, но используется в качестве родительской для группы " +
                        ImportQuoted(g.name));
                    Box("Не найдена родительская группа: " + g.parentName);
                    return false;
                }
                // Remembered in the map, so further children of this parent need no query.
                mapped = groups_.emplace(g.parentName, *stored).first;
            }
            parent = mapped->second;
        }
        try {
            GroupNamesAndTree(g, parent);
        } catch (const std::exception& e) {
            // One group's failure leaves that group as it was.
            Log("Произошла исключительная ситуация: " + std::string(e.what()));
        }
        Repaint();
    }
    return true;
}

void TWareImportRun::GroupNamesAndTree(const TWareDictGroup& g, std::int32_t parent)
{
    const std::int32_t code = groups_.at(g.name);
    const db::TDeskRows r =
        s_.OpenRecordSet("SELECT groupName, parentGroupCode FROM WareGroups WHERE groupCode = ?", {Variant(code)});
    // Happens for a code given in the file that the database lacks: the group is not created, only
    // logged and passed over.
    if (r.Rows.empty()) {
        Log(rtl::Format("Группа с кодом %d отсутствует в БД, группа ", {code}) + ImportQuoted(g.name) + " пропущена");
        return;
    }
    const std::string oldName = Text(r.Rows[0][0]);
    if (oldName != g.name) {
        // A taken name gives up the move to the new parent too, since the return skips it. The run
        // goes on with the next group, whereas a taken ware name ends it.
        if (GroupByName(g.name)) {
            const std::string text = rtl::Format("Нельзя установить новое название группы с кодом %d, так как уже "
                                                 "существует группа с новым названием ",
                                                 {code}) +
                                     ImportQuoted(g.name);
            Log(text);
            Box(text);
            return;
        }
        s_.ExecSQL("UPDATE WareGroups SET groupName = ? WHERE groupCode = ?", {Variant(g.name), Variant(code)});
        Log(rtl::Format("Изменено название группы с кодом %d: старое имя = ", {code}) + ImportQuoted(oldName) +
            ", новое имя = " + ImportQuoted(g.name));
    }
    const std::int32_t oldParent = Int(r.Rows[0][1]);
    if (oldParent != parent) {
        Log(rtl::Format("Перемещаем группу %d: код старого предка = %d, код нового предка = %d",
                        {code, oldParent, parent}));
        s_.ExecSQL("UPDATE WareGroups SET parentGroupCode = ? WHERE groupCode = ?", {Variant(parent), Variant(code)});
    }
}

bool TWareImportRun::SecondPass(const TWareDict& dict)
{
    Log("Второй проход: обработка товаров");
    // The groups of the file are written a batch at a time, one transaction
    // a batch and a savepoint a group: a commit per group made a large
    // dictionary crawl. What a failed group wrote is rolled back to its
    // savepoint with its lines; the groups before it are committed and
    // said, as the log says.
    std::size_t batchWares = 0, batchGroups = 0;
    bool open = false;
    for (const TWareDictGroup& g : dict.groups) {
        // Throws for a name the first pass did not enter, so SecondPass may run only after
        // FirstPass has returned true.
        const std::int32_t group = groups_.at(g.name);
        if (!open) {
            s_.StartTransaction();
            batch_.clear();
            open = true;
        }
        bool whole = true;
        bool marked = false;  // the group's savepoint taken
        Hold();
        try {
            s_.ExecSQL("SAVEPOINT " + std::string(kGroupSavepoint));
            marked = true;
            for (const TWareDictWare& w : g.wares)
                if (!Ware(w, group)) {
                    whole = false;
                    break;
                }
        } catch (...) {
            // Kept by hand because the rollback below may throw as well: inside that inner handler
            // a bare throw would pass on the rollback's error and lose the cause.
            const std::exception_ptr fault = std::current_exception();
            Release(false);
            try {
                // Without its savepoint the group wrote nothing; rolling back
                // to the name would undo the group before it.
                if (marked)
                    s_.ExecSQL("ROLLBACK TO SAVEPOINT " + std::string(kGroupSavepoint));
            } catch (...) {
                // The transaction itself is gone: the open batch with it.
                DropBatch();
                std::rethrow_exception(fault);
            }
            try {
                // The failed group is already undone, so this keeps the complete groups before it.
                // If the commit fails, CommitBatch has dropped the batch and the first fault is
                // still the one reported.
                CommitBatch();
            } catch (...) {
            }
            std::rethrow_exception(fault);
        }
        // The group's lines join the batch only now that all of it is written; they are said by
        // CommitBatch, not here.
        batch_.insert(batch_.end(), held_.begin(), held_.end());
        held_.clear();
        // A refused ware is no fault: the wares of this group written before it are committed
        // together with the earlier groups, and then the run ends.
        if (!whole) {
            CommitBatch();
            return false;
        }
        batchWares += g.wares.size();
        ++batchGroups;
        // Checked after a whole group, so a batch can pass the limit: groups of 3000 and 4000
        // wares are committed together as 7000.
        if (batchWares >= kBatchWares || batchGroups >= kBatchGroups) {
            CommitBatch();
            open = false;
            batchWares = batchGroups = 0;
        }
        Repaint();
    }
    // Commits the last batch, which stayed below both limits.
    if (open)
        CommitBatch();
    return true;
}

void TWareImportRun::CommitBatch()
{
    // Switched off first so that the Log calls at the end write their lines out. held_ is cleared
    // with it, so a group's lines must have been moved to batch_ before this call.
    holding_ = false;
    held_.clear();
    try {
        s_.CommitTransaction();
    } catch (...) {
        DropBatch();
        throw;
    }
    std::vector<std::string> lines;
    // Emptied before the lines are said, so none of them can be said again with a later batch.
    lines.swap(batch_);
    for (const std::string& l : lines)
        Log(l);
}

void TWareImportRun::DropBatch()
{
    holding_ = false;
    held_.clear();
    batch_.clear();
    // Called while another error is on its way to the caller, so a failing rollback must not
    // replace it.
    try {
        if (s_.InTransaction())
            s_.RollbackTransaction();
    } catch (...) {
    }
}

// Creates the ware or brings the stored one in line field by field, writing only what differs. The
// result is false only when the new name belongs to another entry; a ware skipped for an unknown
// code still gives true, so the run goes on.
bool TWareImportRun::Ware(const TWareDictWare& w, std::int32_t group)
{
    double nds = kDefaultImportNds;
    if (w.nds) {
        if (const auto parsed = ParseWareDictNds(*w.nds))
            nds = *parsed;
        else
            Log("Нераспознанное значение НДС = " + ImportQuoted(*w.nds));
    }
    std::optional<std::int32_t> code;
    // A code from the file is not looked up here, so a ware that has one is never created: if the
    // row is missing it is skipped below. Only a ware without a usable code is sought by name.
    if (w.code && *w.code >= 0)
        code = *w.code;
    else
        code = WareByName(w.name);
    if (!code) {
        LoadWareIndex();
        // Taken from the counter in memory, which spares a query for the greatest code on every
        // insert.
        const std::int32_t next = nextWareCode_++;
        s_.ExecSQL("INSERT INTO Wares (code, name, units, groupCode, description, amount, mainQty, isService, nds, "
                   "np) VALUES (?, ?, ?, ?, '', 0, 0, ?, ?, 0)",
                   {Variant(next), Variant(w.name), Variant(w.unitCode), Variant(group),
                    s_.Adapter().BoolValue(false), Variant(nds)});
        // Entered at once, so a second element of this name without a code updates this ware
        // instead of creating another.
        wareNames_.emplace(w.name, next);
        Log("Создан товар " + ImportQuoted(w.name) + " с кодом " + std::to_string(next));
        Props(next, w);
        return true;
    }
    const db::TDeskRows r =
        s_.OpenRecordSet("SELECT name, units, groupCode, nds FROM wares WHERE code = ?", {Variant(*code)});
    if (r.Rows.empty()) {
        Log(rtl::Format("Товар с кодом %d отсутствует в БД, товар ", {*code}) + ImportQuoted(w.name) + " пропущен");
        return true;
    }
    const std::string oldName = Text(r.Rows[0][0]);
    if (oldName != w.name) {
        // The index answers with any ware of this name. Returning false here comes before the
        // first write for this ware, so its group, unit, rate and properties stay untouched.
        if (WareByName(w.name)) {
            const std::string text = rtl::Format("Нельзя установить новое наименование товара с кодом %d, так как уже "
                                                 "существует товар с новым наименованием ",
                                                 {*code}) +
                                     ImportQuoted(w.name);
            Log(text);
            Box(text);
            return false;
        }
        s_.ExecSQL("UPDATE Wares SET name = ? WHERE code = ?", {Variant(w.name), Variant(*code)});
        // The entry may belong to another ware of the same name: if 3 and 9 shared the old name it
        // points to 3, and renaming 9 must leave it there.
        if (const auto old = wareNames_.find(oldName); old != wareNames_.end() && old->second == *code)
            wareNames_.erase(old);
        wareNames_.emplace(w.name, *code);
        Log(rtl::Format("Изменено наименование товара с кодом %d: старое имя = ", {*code}) + ImportQuoted(oldName) +
            ", новое имя = " + ImportQuoted(w.name));
    }
    const std::int32_t oldGroup = Int(r.Rows[0][2]);
    if (oldGroup != group) {
        s_.ExecSQL("UPDATE Wares SET groupCode = ? WHERE code = ?", {Variant(group), Variant(*code)});
        Log("Изменён код группы для товара " + ImportQuoted(w.name) + " с кодом " + std::to_string(*code) +
            ": старый код = " + ImportQuoted(std::to_string(oldGroup)) + ", новый код = " + ImportQuoted(std::to_string(group)));
    }
    const std::int32_t oldUnit = Int(r.Rows[0][1]);
    // A file without unitCode was read as 0, so such a ware has its stored unit set to 0.
    if (oldUnit != w.unitCode) {
        s_.ExecSQL("UPDATE Wares SET units = ? WHERE code = ?", {Variant(w.unitCode), Variant(*code)});
        Log("Изменён код единицы измерения для товара " + ImportQuoted(w.name) + " с кодом " + std::to_string(*code) +
            ": старый код ед. изм. = " + ImportQuoted(std::to_string(oldUnit)) + ", новый код ед. изм. = " +
            ImportQuoted(std::to_string(w.unitCode)));
    }
    const double oldNds = Number(r.Rows[0][3]);
    if (RateKey(oldNds) != RateKey(nds)) {
        s_.ExecSQL("UPDATE Wares SET nds = ? WHERE code = ?", {Variant(nds), Variant(*code)});
        Log("Изменён НДС для товара " + ImportQuoted(w.name) + " с кодом " + std::to_string(*code) +
            ": старый НДС = " + ImportRateText(oldNds) + ", новый НДС = " + ImportRateText(nds));
    }
    Props(*code, w);
    return true;
}

// Replaces the ware's properties as a whole, without comparing: equal ones are deleted and added
// again, and an element without properties clears those stored.
void TWareImportRun::Props(std::int32_t code, const TWareDictWare& w)
{
    // A ware found by its own code may get here before any look-up by name, so the index has to be
    // loaded for the test below.
    LoadWareIndex();
    if (w.props.empty() && !waresWithProps_.count(code))
        return;  // nothing stored, nothing to add
    // Written inside its group's savepoint: a fault here rolls the reset
    // back with the rest of the group.
    std::vector<std::string> lines;
    const std::int32_t held =
        Int(s_.SelectValue("SELECT COUNT(propCode) FROM WareProps WHERE wareCode = ?", {Variant(code)}));
    if (held > 0) {
        s_.ExecSQL("DELETE FROM WareProps WHERE wareCode = ?", {Variant(code)});
        lines.push_back(rtl::Format("У товара с кодом %d сброшены все свойства", {code}));
    }
    for (const TWareDictProp& p : w.props) {
        s_.AddWareProp(code, p.code, p.value);
        lines.push_back(rtl::Format("К товару с кодом %d добавлено свойство с кодом %d и значением ",
                                    {code, p.code}) +
                        ImportQuoted(p.value));
    }
    // Kept in step with the table, because the same ware may occur again later in the file and the
    // early return relies on this set.
    if (w.props.empty())
        waresWithProps_.erase(code);
    else
        waresWithProps_.insert(code);
    // Said once it is so: a rolled-back reset is no reset.
    for (const std::string& line : lines)
        Log(line);
}

}  // namespace

std::optional<double> ParseWareDictNds(const std::string& text)
{
    std::string t = TrimmedImportText(text);
    // A comma is accepted as the decimal mark, since from_chars knows only the point: "10,5" gives
    // 10.5.
    for (char& ch : t)
        if (ch == ',')
            ch = '.';
    if (t.empty())
        return std::nullopt;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (*first == '+')
        ++first;
    double value = 0;
    // The fixed format leaves an exponent unread, so "1e2" stops at the "e" and is refused. "inf"
    // and "nan" do parse, which is why the finite test follows.
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TWareDictReadResult ReadWareDict(const core::TXMLDocument& document)
{
    TWareDictReadResult result;
    try {
        const core::TXMLNode* root = document.GetRoot();
        if (!root)
            FailImportException("файл не является документом XML");
        if (root->GetName() != "wareDict")
            FailImport("Неправильный формат файла: ожидается корневой элемент wareDict, встречен " + root->GetName(),
                       "Неправильный формат файла");
        const core::TXMLNode* groups = root->GetChildByName("groups");
        if (!groups)
            FailImport("Не найден элемент groups", "Не найдены описания групп товаров");
        TWareDict dict;
        for (std::int32_t i = 0; i < groups->GetChildCount(); ++i) {
            const core::TXMLNode& node = *groups->GetChild(i);
            TWareDictGroup g;
            g.name = RequiredImportAttr(node, "name");
            g.parentName = RequiredImportAttr(node, "parentName");
            g.code = OptionalImportInt(node, "code");
            const core::TXMLNode* wares = node.GetChildByName("wares");
            // The element is required even for a group without wares; an empty one is accepted and
            // gives an empty list.
            if (!wares)
                FailImport("Не найден элемент wares елемента groups под именем " + g.name,
                           "Не найдены описания товаров группы " + g.name);
            for (std::int32_t k = 0; k < wares->GetChildCount(); ++k)
                g.wares.push_back(ReadImportWare(*wares->GetChild(k)));
            dict.groups.push_back(std::move(g));
        }
        // Set only after the last group was read, so a fault anywhere leaves the optional empty
        // and the caller never gets half a dictionary.
        result.dict = std::move(dict);
    } catch (const TWareDictFault& fault) {
        result.error = fault.error;
    }
    return result;
}

bool ImportWareDict(const TWareImportContext& context, const core::TXMLDocument& document, const std::string& fileName)
{
    TWareImportRun run(context);
    try {
        run.Log("Начат импорт из файла " + fileName);
        const TWareDictReadResult read = ReadWareDict(document);
        // Nothing has been written yet at this point, so a faulty file leaves the database as it
        // was.
        if (!read.dict) {
            run.Log(read.error.logLine);
            run.Box(read.error.message);
            return false;
        }
        // The order matters: a false first pass keeps the second from running with an incomplete
        // map. Either pass has logged its own reason, so nothing is added here.
        if (!run.FirstPass(*read.dict) || !run.SecondPass(*read.dict))
            return false;
        run.Log("Импорт справочника товаров и услуг завершён");
        return true;
    } catch (const std::exception& e) {
        // What was committed before the exception stays; only the batch or statement that failed
        // is undone.
        run.Log("Произошла исключительная ситуация: " + std::string(e.what()));
        return false;
    }
}

bool ImportWareDictFile(const TWareImportContext& context, const std::string& fileName)
{
    // Called before the file is looked for, so it runs even when the import then finds no file.
    if (context.resetWaresVer)
        context.resetWaresVer();
    std::error_code ec;
    // A missing file gives false with no log line. The error code overload keeps exists from
    // throwing, so a path that cannot be examined ends the same way.
    if (!std::filesystem::exists(fileName, ec))
        return false;
    core::TXMLDocument document;
    if (!document.LoadFromFile(fileName)) {
        // Made only for its Log, so that the line reaches both the program log and the caller's
        // callback.
        TWareImportRun run(context);
        run.Log("Произошла исключительная ситуация: файл " + fileName + " не является документом XML");
        return false;
    }
    return ImportWareDict(context, document, fileName);
}

}  // namespace warehouse
