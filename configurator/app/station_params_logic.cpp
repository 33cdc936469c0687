// The station page's rules.
#include "configurator/app/station_params_logic.h"

#include <fstream>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/file_utils.h"
#include "core/base/system/port_numbers.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "data/db/sql_builder.h"
#include "devices/serial/app_utils.h"
#include "platform/os/file_share.h"
#include "platform/os/folders.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

namespace {

// Leading blanks in an option's caption give its nesting level: two blanks mean two levels down.
std::size_t Depth(std::string_view caption)
{
    std::size_t n = 0;
    while (n < caption.size() && caption[n] == ' ')
        ++n;
    return n;
}

// Accepts digits only, with blanks around them, so "-5" and "+5" are refused. Nine digits at most
// keep the sum within 32 bits, 999999999 being the largest. On refusal the caller's value is left
// unchanged.
bool WholeNumber(std::string_view text, std::int32_t& value)
{
    const std::string t = rtl::text::Trim(std::string(text));
    if (t.empty() || t.size() > 9)
        return false;
    std::int32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// The key of a "key=value" line, trimmed; empty for any other line.
std::string LineKey(std::string_view line)
{
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : rtl::text::Trim(std::string(line.substr(0, eq)));
}

}  // namespace

// ---- option tree ----

void TOptionsTree::Build(const core::TProgOptChunks& chunks)
{
    nodes_.clear();
    const auto descr = core::ProgOptionDescriptions();
    // Serves as the path from the root to the latest node. After heading H, option "A" and option
    // " B" it holds H, A, B; a following "C" has depth 1, takes H as its parent and cuts the path
    // to H, C.
    std::vector<int> lastAtDepth;  // the last node of each depth
    for (std::size_t i = 0; i < descr.size(); ++i) {
        const core::TProgOptionDescr& d = descr[i];
        TOptionNode node;
        node.Descr = static_cast<int>(i);
        node.Id = d.id;
        node.Hint = std::string(d.hint);
        std::size_t depth = 0;
        // An id of 0 marks a heading, which starts a new branch at depth 0 and has no check mark.
        if (d.id == 0) {
            node.Heading = true;
            node.Caption = std::string(d.caption);
        } else {
            // One is added because depth 0 belongs to the headings, so an option without leading
            // blanks hangs directly below one.
            depth = Depth(d.caption) + 1;
            node.Caption = std::string(d.caption.substr(Depth(d.caption)));
            node.Checked = core::IsOptBit(d.id, chunks);
            // An option before any heading, or nested deeper than the
            // node above it, hangs from the nearest node there is.
            if (lastAtDepth.size() < depth)
                depth = lastAtDepth.size();
            node.Parent = depth == 0 ? -1 : lastAtDepth[depth - 1];
        }
        // Drops the deeper nodes of the branch just left; otherwise a later option could take a
        // parent from the wrong branch. The depth is at most the current size, so this does not
        // add empty entries.
        lastAtDepth.resize(depth);
        lastAtDepth.push_back(static_cast<int>(nodes_.size()));
        nodes_.push_back(std::move(node));
    }
    // The remembered find is an index into the old nodes and means nothing after a rebuild.
    lastFound_ = -1;
}

void TOptionsTree::Toggle(int node, bool viewOnly)
{
    // Headings and indexes outside the tree are ignored before the view-only test, so its message
    // comes up only for a real option.
    if (node < 0 || node >= static_cast<int>(nodes_.size()) || nodes_[static_cast<std::size_t>(node)].Heading)
        return;
    if (viewOnly)
        core::ErrAbort("Изменять флаги нельзя.", "Ошибка");
    // An option listed under two headings ("Локальный просмотр событий" is
    // also "Просмотр событий в магазине") is one bit: every node of it
    // follows, or the other node's old state would be stored over it.
    const TOptionNode& toggled = nodes_[static_cast<std::size_t>(node)];
    // Both values are copied before the loop because toggled refers to a node the loop itself
    // changes. Reading !toggled.Checked inside it would flip the answer partway and leave nodes of
    // the same id in different states.
    const std::uint32_t id = toggled.Id;
    const bool checked = !toggled.Checked;
    for (TOptionNode& n : nodes_)
        if (!n.Heading && n.Id == id)
            n.Checked = checked;
}

// Sets every node that carries the id, in keeping with Toggle. An id that is not in the tree
// changes nothing.
void TOptionsTree::SetOption(std::uint32_t id, bool checked)
{
    for (TOptionNode& n : nodes_)
        if (!n.Heading && n.Id == id)
            n.Checked = checked;
}

// The first node with the id can answer for all, since Build, Toggle and SetOption give nodes of
// one id the same state. An id not in the tree reads as false.
bool TOptionsTree::Option(std::uint32_t id) const
{
    for (const TOptionNode& n : nodes_)
        if (!n.Heading && n.Id == id)
            return n.Checked;
    return false;
}

// Changes the given chunks in place and touches only the bits of options in the tree, plus the
// postpay window bit. All other bits keep the value the caller passed in, so the chunks should
// hold the stored options beforehand.
void TOptionsTree::Store(core::TProgOptChunks& chunks, bool postpayWindow) const
{
    for (const TOptionNode& n : nodes_) {
        if (n.Heading)
            continue;
        if (n.Checked)
            core::SetProgOptBit(n.Id, chunks);
        else
            core::ClearProgOptBit(n.Id, chunks);
    }
    // Written after the loop, so the parameter decides this bit even if a node carries the same
    // id.
    if (postpayWindow)
        core::SetProgOptBit(kPostpayTimeWindowOpt, chunks);
    else
        core::ClearProgOptBit(kPostpayTimeWindowOpt, chunks);
}

// Repeating the same text steps to the next match and wraps at the end: with matches at nodes 4
// and 9, successive calls give 4, 9 and 4 again. A different text starts from the top. The
// captions are compared in lower case, and -1 means no caption matches.
int TOptionsTree::Search(const std::string& text)
{
    if (text != lastSearch_) {
        lastSearch_ = text;
        lastFound_ = -1;
    }
    const std::string needle = rtl::text::Lower(text);
    const int count = static_cast<int>(nodes_.size());
    for (int pass = 0; pass < 2; ++pass) {
        // A second pass is worth making only if the first began after an earlier find. It starts
        // from node 0 and can return that same find when it is the only match. If the first pass
        // already covered the whole tree, the loop ends.
        const bool hadFind = lastFound_ >= 0;
        for (int i = lastFound_ + 1; i < count; ++i)
            if (rtl::text::Lower(nodes_[static_cast<std::size_t>(i)].Caption).find(needle) != std::string::npos) {
                lastFound_ = i;
                return i;
            }
        lastFound_ = -1;
        if (!hadFind)
            break;
    }
    return -1;
}

// Climbs the parents up to -1, putting each caption in front, so an option A below heading H gives
// "H/A" in quotes. The node must be an index within the tree; a negative one gives just the two
// quotes.
std::string TOptionsTree::NodePath(int node) const
{
    std::vector<std::string> parts;
    for (int n = node; n >= 0; n = nodes_[static_cast<std::size_t>(n)].Parent)
        parts.insert(parts.begin(), nodes_[static_cast<std::size_t>(n)].Caption);
    std::string path;
    for (const std::string& p : parts)
        path += (path.empty() ? "" : "/") + p;
    return "\"" + path + "\"";
}

// Lists only the chunks that differ, so unchanged fields are not written. The first chunk's field
// has no number and the next one is "Flags2"; there is no "Flags1". Earlier contents of changes
// are discarded, and false means there is nothing to write.
bool OptionFieldsToWrite(const core::TProgOptChunks& stored, const core::TProgOptChunks& current,
                         std::vector<std::pair<std::string, std::int32_t>>& changes)
{
    changes.clear();
    for (int i = 0; i < core::kProgOptChunkCount; ++i)
        if (stored[static_cast<std::size_t>(i)] != current[static_cast<std::size_t>(i)])
            changes.emplace_back(i == 0 ? std::string("Flags") : "Flags" + std::to_string(i + 1),
                                 static_cast<std::int32_t>(current[static_cast<std::size_t>(i)]));
    return !changes.empty();
}

// ---- office link ports ----

void TOfficePortsFile::Parse(std::string_view bytes)
{
    // Splits at LF and strips one CR before it, so both line endings are read. Blank lines are
    // dropped, while lines with foreign keys or without "=" are kept in order, so that rewriting
    // the file preserves them.
    lines_.clear();
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // The last line counts even without a line end.
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string line(bytes.substr(start, end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!rtl::text::Trim(line).empty())
            lines_.push_back(std::move(line));
        start = end + 1;
    }
}

std::string TOfficePortsFile::Text() const
{
    std::string out;
    for (const std::string& l : lines_)
        out += l + "\r\n";
    return out;
}

// The first line with the key wins. Its value runs from the first "=" to the end, trimmed, so "a =
// b=c" gives "b=c". The caller's value stays unchanged when the key is not found.
bool TOfficePortsFile::Value(std::string_view key, std::string& value) const
{
    for (const std::string& l : lines_)
        if (rtl::text::SameText(LineKey(l), key)) {
            value = rtl::text::Trim(l.substr(l.find('=') + 1));
            return true;
        }
    return false;
}

// Replaces the first line with the key, the one Value reads, and keeps its place in the file; a
// new key goes to the end.
void TOfficePortsFile::Set(std::string_view key, std::string_view value)
{
    for (std::string& l : lines_)
        if (rtl::text::SameText(LineKey(l), key)) {
            l = std::string(key) + "=" + std::string(value);
            return;
        }
    lines_.push_back(std::string(key) + "=" + std::string(value));
}

void TOfficePortsFile::Remove(std::string_view key)
{
    // All lines with the key go, not just the first, or a duplicate further down would become the
    // value that is read.
    std::erase_if(lines_, [&](const std::string& l) { return rtl::text::SameText(LineKey(l), key); });
}

// Fills both ports from the file and adds a message for each number outside 1001 to 65535. An
// entry that is missing or not a whole number falls back to the default without a message: "80" is
// reported, "abc" is not.
TOfficePorts LoadOfficePorts(const TOfficePortsFile& file, std::vector<std::string>& messages)
{
    TOfficePorts ports;
    struct Row {
        const char* key;
        const char* name;
        std::int32_t def;
        std::int32_t* port;
    } rows[] = {{"OfficeLinkPort", "входящий порт", kDefaultOfficeLinkPort, &ports.incoming},
                {"OfficeServerLinkPort", "исходящий порт", kDefaultOfficeServerLinkPort, &ports.outgoing}};
    // The default is stored before any test, so each early continue leaves a usable port behind.
    for (const Row& r : rows) {
        std::string text;
        std::int32_t v = 0;
        *r.port = r.def;
        if (!file.Value(r.key, text) || !WholeNumber(text, v))
            continue;
        if (v < 1001 || v > 65535) {
            messages.push_back(std::string("Неправильный ") + r.name + ": " + std::to_string(v) +
                               ". Будет использован порт по умолчанию " + std::to_string(r.def));
            continue;
        }
        *r.port = v;
    }
    return ports;
}

// Applies the same range as LoadOfficePorts, but refuses bad text instead of replacing it. A blank
// edit means the default port. On false the caller's port is unchanged.
bool ParsePortEdit(std::string_view text, std::int32_t defaultPort, std::int32_t& port)
{
    if (rtl::text::Trim(std::string(text)).empty()) {
        port = defaultPort;
        return true;
    }
    std::int32_t v = 0;
    if (!WholeNumber(text, v) || v < 1001 || v > 65535)
        return false;
    port = v;
    return true;
}

// A default port is stored as the absence of its line, which LoadOfficePorts reads back as the
// default. A line is therefore written only for a port that differs.
void StoreOfficePorts(TOfficePortsFile& file, const TOfficePorts& ports)
{
    if (ports.incoming == kDefaultOfficeLinkPort)
        file.Remove("OfficeLinkPort");
    else
        file.Set("OfficeLinkPort", std::to_string(ports.incoming));
    if (ports.outgoing == kDefaultOfficeServerLinkPort)
        file.Remove("OfficeServerLinkPort");
    else
        file.Set("OfficeServerLinkPort", std::to_string(ports.outgoing));
}

namespace {

// A file that does not exist gives an empty list of lines, from which LoadOfficePorts produces
// both defaults.
TOfficePortsFile ReadPortsFile(const std::string& path)
{
    TOfficePortsFile file;
    if (os::FileExists(path)) {
        if (auto bytes = core::sysutil::ReadSmallFile(path, os::fmShareDenyNone, core::kPortsFileMaxBytes))
            file.Parse(*bytes);
    }
    return file;
}

}  // namespace

TOfficePorts ReadOfficePortsFile(const std::string& path, std::vector<std::string>& messages)
{
    return LoadOfficePorts(ReadPortsFile(path), messages);
}

void WriteOfficePortsFile(const std::string& path, const TOfficePorts& ports)
{
    // The existing lines are read first so that entries other than the two ports survive the
    // rewrite.
    TOfficePortsFile file = ReadPortsFile(path);
    StoreOfficePorts(file, ports);
    // With both ports at their defaults and no other lines left, the file is removed rather than
    // written empty.
    if (file.Empty()) {
        os::DeleteFile(path);
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file.Text();
    if (!out)
        throw rtl::Exception("Не удалось записать " + path);
}

// ---- cash income categories ----

std::string LoadCashCategories()
{
    // The order by ID matters: SaveCashCategories matches the items of the edited text to rows by
    // this same position.
    auto rs = dbx::OpenRecordSet("select Name from cashincom order by ID");
    std::string text;
    for (std::int32_t r = 0, n = rs->GetRowCount(); r < n; ++r)
        text += (r ? ";" : "") + rtl::VarToStr(rs->GetRowFieldByIndexOrName(r, rtl::Variant(0)));
    return text;
}

// Matches items to rows by position, not by name: the second item belongs to the row with the
// second lowest ID. Existing rows are renamed, further items inserted and surplus rows deleted
// from the end.
void SaveCashCategories(const std::string& text)
{
    const std::vector<std::string> items = rtl::text::Split(text, ';');
    auto ids = [] {
        std::vector<std::pair<std::int32_t, std::string>> rows;
        auto rs = dbx::OpenRecordSet("select ID, Name from cashincom order by ID");
        for (std::int32_t r = 0, n = rs->GetRowCount(); r < n; ++r)
            rows.emplace_back(rtl::VarToInt(rs->GetRowFieldByIndexOrName(r, rtl::Variant(0))),
                              rtl::VarToStr(rs->GetRowFieldByIndexOrName(r, rtl::Variant(1))));
        return rows;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string name = rtl::text::Trim(items[i]);
        // A blank item is passed over, and a row already at its position keeps its name.
        if (name.empty())
            continue;
        // Read again for each item, because an insert in an earlier round changes the number of
        // rows.
        const auto rows = ids();
        if (rows.size() > i) {
            // A row whose name equals the item is not updated and so keeps its TotalSum; renaming
            // a row clears that sum.
            if (rows[i].second != items[i])
                dbx::UpdateTable("cashincom", "Name = " + data::SqlStringLiteral(name, false) + ", TotalSum = null",
                                 "ID = " + std::to_string(rows[i].first));
        } else {
            // One above the highest ID puts the new row last in ID order, behind the rows already
            // matched.
            const std::int32_t next = dbx::SelectMax("cashincom", "ID", "") + 1;
            dbx::ExecSQL("insert into cashincom (ID, Name) values (" + std::to_string(next) + ", " +
                         data::SqlStringLiteral(name, false) + ")");
        }
    }
    // Deletes the highest IDs until no more rows than items remain: five rows and three items lose
    // the last two.
    for (auto rows = ids(); rows.size() > items.size(); rows = ids())
        dbx::DeleteFromTable("cashincom", "ID = " + std::to_string(rows.back().first));
}

// Cuts the text at fixed positions into five parts of up to 200, 255, 255, 255 and 35. A text of
// 600 fills the first two and puts 145 in the third; whatever lies beyond 1000 is dropped.
// LoadAdvertisingText joins the fields in the same order.
std::vector<std::string> SplitAdvertisingText(const std::string& text)
{
    static const std::size_t starts[] = {0, 200, 455, 710, 965};
    static const std::size_t ends[] = {200, 455, 710, 965, 1000};
    std::vector<std::string> parts;
    for (int i = 0; i < 5; ++i)
        parts.push_back(rtl::text::Mid(text, starts[i], ends[i] - starts[i]));
    return parts;
}

std::string LoadAdvertisingText()
{
    auto rs = dbx::OpenRecordSet("select CheckAdvertisingText, CheckAdvertisingText1, CheckAdvertisingText2, "
                                 "CheckAdvertisingText3, CheckAdvertisingText4 from afscfg");
    std::string text;
    if (rs->GetRowCount() > 0)
        for (int i = 0; i < 5; ++i)
            text += rtl::VarToStr(rs->GetRowFieldByIndexOrName(0, rtl::Variant(i)));
    std::string memo;
    // Turns CR LF into LF for the memo; a CR without an LF after it stays. This is done on the
    // joined text because a cut may fall between CR and LF, leaving them in two fields.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        memo += text[i];
    }
    return memo;
}

void StoreAdvertisingText(const std::string& memoText)
{
    std::string text;
    // The reverse of loading: a lone LF gets a CR in front, while an existing CR LF is not
    // doubled. This comes before the split, so the added CRs count towards the limit of 1000.
    for (std::size_t i = 0; i < memoText.size(); ++i) {
        if (memoText[i] == '\n' && (i == 0 || memoText[i - 1] != '\r'))
            text += '\r';
        text += memoText[i];
    }
    const std::vector<std::string> parts = SplitAdvertisingText(text);
    static const char* const fields[] = {"CheckAdvertisingText", "CheckAdvertisingText1", "CheckAdvertisingText2",
                                         "CheckAdvertisingText3", "CheckAdvertisingText4"};
    std::string set;
    // All five fields are set together, so no tail of a longer earlier text is left in the later
    // ones.
    for (std::size_t i = 0; i < parts.size(); ++i)
        set += std::string(i ? ", " : "") + fields[i] + " = " + data::SqlStringLiteral(parts[i], false);
    dbx::UpdateTable("afscfg", set, "");
}

// Asks for the password twice and stores only its hash. An empty first entry is taken as a wish to
// remove the password and needs a confirmation. The database is changed only on the Removed and
// Set results; every other outcome returns before an update.
TInvPassResult ChangeInventoryPassword()
{
    std::string first;
    if (!serial::PasswordDialog(kInvPassCaption, "Введите пароль", first))
        return TInvPassResult::Cancelled;
    if (first.empty()) {
        if (!core::Confirm("Убрать пароль?", "Подтвердите"))
            return TInvPassResult::KeptEmpty;
        dbx::UpdateTable("afscfg", "InvPwHash = null", "");
        return TInvPassResult::Removed;
    }
    std::string second;
    if (!serial::PasswordDialog(kInvPassCaption, "Подтвердите пароль", second))
        return TInvPassResult::Cancelled;
    if (second != first) {
        core::ShowError("Пароль не подтвержден", "Ошибка");
        return TInvPassResult::NotConfirmed;
    }
    dbx::UpdateTable("afscfg", "InvPwHash = " + data::SqlStringLiteral(serial::HashPass(first), false), "");
    core::ShowInfo("Пароль успешно установлен", "Информация");
    return TInvPassResult::Set;
}

// ---- the station configuration's fields ----

const std::vector<TStationFieldEdit>& StationParamEdits()
{
    // Pairs each caption with the configuration field it edits. The list is built on the first
    // call and lives until the program ends, so callers may keep the reference.
    static const std::vector<TStationFieldEdit> edits{
        {"Максимальная доза:", "MaxDozeDigits"},
        {"Минимальная доза:", "MinStartDoze"},
        {"Число смен:", "RelayCount"},
        {"Макс. объем коррекции счетчика ТРК за смену:", "MaxCounterChange"},
        {"Макс. объем возврата за смену при коррекции:", "MaxNegativeCounterChange"},
        {"Диск импорта/экспорта:", "DriveLetter"},
        {"Время хранения копий сменных отчетов, дни:", "ReportKeepingTime"},
        {"Мин. доза возвратного чека, тысячные ед.объема:", "MinRetCheckDoze"},
        {"Максимальная сумма в денежном ящике:", "MoneyBoxThreshold"},
        {"Макс. сумма коррекции ККМ за смену:", "MaxEcrCorrection"},
        {"Макс. сумма возврата за смену при коррекции ККМ:", "MaxNegativeEcrCorrection"},
        {"Длительность смены до сигнала о необходимости закрытия (чч:мм):", "SafeRelayTime"},
        {"Длительность смены (чч:мм):", "RelayDurationMinutes"},
        {"Расписание закрытия смен в автоматическом режиме (чч:мм;чч:мм):", "RelayChangeSchedule"},
        {"Время неактивности пользователя перед переходом в автоматический режим (мин):", "IdleMinutesForBotMode"},
        {"Таймаут сброса дозы при отсутствии отпуска в автоматическом режиме (сек):", "BotModeStartTimeout"},
        {"Номер последнего акта приема/перемещения НП:", "NextSupplyActNumber"},
        {"Задержка отсылки пополнений бонусов в офис (чч:мм):", "TimeLimitBeforeSentBonus"},
        {"Максимальное количество смен в архиве событий:", "MaxEventArchives"},
        {"Минимальная цена продажи сигарет", "MinCigarettesPrice"},
    };
    return edits;
}

// Pairs captions with fields in the same way, for the values that identify the station and its
// organization.
const std::vector<TStationFieldEdit>& IdentificationEdits()
{
    static const std::vector<TStationFieldEdit> edits{
        {"Наименование организации", "OrganizationName"},
        {"Наименование АЗС", "Name"},
        {"Код АЗС", "RudID"},
        {"Телефон управления", "ControlCenterPhone"},
        {"Код организации", "EmitentCode"},
        {"Наименование организации магазина", "ShopOrganizationName"},
        {"Интернет-адрес офисного сервера", "OfficeServerAddress"},
        {"ИНН", "INN"},
        {"КПП", "KPP"},
        {"Адрес", "ObjAddress"},
        {"IP-адрес адаптера для входящих соединений", "OfcLinkBindIP"},
        {"Адрес электронной почты организации", "OrganisationEmail"},
        {"ОКПО", "OKPO"},
    };
    return edits;
}

namespace {

// Gives each text its position as its value, counted from 0, since the size is taken before the
// item is added. Reordering the texts or inserting one in the middle changes the number that each
// choice stands for.
std::vector<TStationChoice> Positions(std::initializer_list<const char*> texts)
{
    std::vector<TStationChoice> choices;
    for (const char* t : texts)
        choices.push_back({t, static_cast<std::int32_t>(choices.size())});
    return choices;
}

}  // namespace

// Fields whose value is the position of the chosen text: for RetCheckType, 0 is "Печатать всегда"
// and 2 is "Спрашивать перед печатью".
const std::vector<TStationFieldList>& StationParamLists()
{
    static const std::vector<TStationFieldList> lists{
        {"Чек возврата:", "RetCheckType",
         Positions({"Печатать всегда", "Не печатать никогда", "Спрашивать перед печатью"})},
        {"Тип чека возврата:", "RetCheckKind",
         Positions({"На остаток", "На полную сумму, затем факт", "Спрашивать тип"})},
        {"Чек на мерник:", "MeasurerCheckType",
         Positions({"Не печатать", "Безналичный по нулевой цене", "Безналичный с последующим возвратом",
                    "Наличный по нулевой цене", "Наличный с последующим возвратом"})},
    };
    return lists;
}

// The values are given explicitly because they do not follow the display order: the third choice
// is 3 and the fourth is 2. Using the list position instead would swap these two.
const std::vector<TStationChoice>& DozeRoundChoices()
{
    static const std::vector<TStationChoice> choices{
        {"математическое (>=0.005 к 0.01)", 0},
        {"банковское (>=0.005 к четному десятых объема)", 1},
        {"в пользу клиента (>=0.00001 к 0.01)", 3},
        {"без превышения уплаченной суммы", 2},
    };
    return choices;
}

// Uses the same four values as DozeRoundChoices, again with 3 before 2. By the captions, 3 rounds
// up in both lists, 0.00001 to 0.01 there and 0.001 to 1 here, but it favours the client there and
// the owner here, so the captions cannot be shared.
const std::vector<TStationChoice>& DozeRoundByLitreChoices()
{
    static const std::vector<TStationChoice> choices{
        {"математическое (>=0.5 к 1)", 0},
        {"банковское (>=0.5 к четному)", 1},
        {"в пользу владельца (>=0.001 к 1)", 3},
        {"в пользу клиента (>=0.001 к 0)", 2},
    };
    return choices;
}

// Puts the coupons between two fixed choices, cash in front and "Счет №0" at the end.
std::vector<TStationChoice> RoundingPaymentTypes()
{
    std::vector<TStationChoice> choices{{"Наличные", 0}};
    auto rs = data::dbx::OpenRecordSet("select ID, Name from Coupons");
    for (int i = 0; i < rs->GetRowCount(); ++i) {
        const rtl::Variant id = rs->GetRowFieldByIndexOrName(i, rtl::Variant(0));
        const rtl::Variant name = rs->GetRowFieldByIndexOrName(i, rtl::Variant(1));
        // Without an ID there is no value to store, so the row is left out; a coupon lacking only
        // its name stays, with an empty caption.
        if (id.IsNull() || id.IsEmpty())
            continue;
        choices.push_back({name.IsNull() || name.IsEmpty() ? std::string() : rtl::VarToStr(name), rtl::VarToInt(id)});
    }
    choices.push_back({"Счет №0", 0x20000000});
    return choices;
}

// The caption and field pairs again, here for the lottery switches.
const std::vector<TStationFieldEdit>& StationParamChecks()
{
    static const std::vector<TStationFieldEdit> checks{
        {"Розыгрыш лотереи", "LotteryInProgress"},
        {"Выдавать билеты для б/н отпуска", "CashlessLotteryTickets"},
        {"Выдавать билеты по сумме", "LotteryBySum"},
    };
    return checks;
}

}  // namespace configurator
