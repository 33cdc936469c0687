/*
 * Builds request and transfer documents from stored documents and the ware catalogue, writes
 * request files to the exchange folders, and reads incoming requests back for the transfer editor.
 * Outbound data runs from a stored document through a Build function, which collects catalogue
 * data with selects, then through a serializer into WriteExchangeFile, where the disk writing
 * happens. The inbound readers look for an already processed id before they check the addressee,
 * and report the cases they know as outcomes. The functions keep no state between calls besides
 * the database behind ExStorage.
 */
#include "warehouse/editors/exchange_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/editors/transfer_logic.h"

namespace warehouse::editors {

namespace {

data::TShopStorage& ExStorage() { return data::ParaStorage(); }

// A blank folder stays empty instead of becoming a lone separator, because ResolveExchangeFolders
// tells "not configured" from a real folder by empty(). Thus " /ex " becomes "/ex/" and "  "
// becomes "".
std::string ExWithSlash(const std::string& folder)
{
    const std::string t = rtl::text::Trim(folder);
    return t.empty() ? std::string() : os::IncludeTrailingSlash(t);
}

// Minus one stands for no known version, whether the select fails or the value is null, so a
// document can still be built from such a database.
std::int32_t ExWareTableVersion()
{
    // An older database without the versions table writes no number.
    try {
        const rtl::Variant v = ExStorage().SelectValue("select wareTableVer from Versions");
        return v.IsNull() ? -1 : data::IntOf(v);
    } catch (const std::exception&) {
        return -1;
    }
}

// The wares of the lines, each once in line order, with their barcodes
// (external ones) and the units they use.
void ExWares(const std::vector<std::int32_t>& codes, data::TReadableDoc& out, bool withProps)
{
    // Units are gathered from the wares and from their barcodes and written once at the end. The
    // set sorts them by code, while wares keep line order: codes 5, 3, 5 give wares 5, 3.
    std::set<std::int32_t> units, seen;
    for (const std::int32_t code : codes) {
        if (!seen.insert(code).second)
            continue;
        const db::TDeskRows w =
            ExStorage().OpenRecordSet("select Code, Name, Units, GroupCode, NDS, NP from Wares where Code = ?", {code});
        // Stopping here means no file is built with a line whose ware is undescribed.
        // BuildRequestDoc also relies on it when it later takes row 0 of the same ware without a
        // check.
        if (w.Rows.empty())
            throw rtl::Exception("Товар с кодом " + std::to_string(code) + " не найден в справочнике товаров");
        const auto& r = w.Rows[0];
        data::TTransferWare ware;
        ware.code = data::IntOf(r[0]);
        ware.name = data::TextOf(r[1]);
        ware.unitCode = data::IntOf(r[2]);
        ware.groupCode = data::IntOf(r[3]);
        ware.nds = data::DoubleOf(r[4]);
        ware.np = data::DoubleOf(r[5]);
        // A barcode may use another unit than its ware, so both codes go into the set; otherwise
        // the file could name a unit it does not list.
        units.insert(ware.unitCode);
        const db::TDeskRows b = ExStorage().OpenRecordSet(
            "select BarCode, Multiplier, UnitCode from Barcodes where WareCode = ? and "
            "(IsInternal is null or IsInternal = ?) order by BarCode",
            {code, data::BoolValue(false)});
        for (const auto& br : b.Rows) {
            data::TTransferBarcode bc;
            bc.value = data::TextOf(br[0]);
            bc.multiplier = data::DoubleOf(br[1]);
            bc.unitCode = data::IntOf(br[2]);
            units.insert(bc.unitCode);
            ware.barcodes.push_back(bc);
        }
        // Only the transfer file asks for properties; the request file passes false and saves a
        // select for each ware.
        if (withProps) {
            const db::TDeskRows p = ExStorage().OpenRecordSet(
                "select p.PropCode, v.PROP_VALUE from WareProps p left join WARE_PROP_VALUES v "
                "on v.CODE = p.prop_value_code where p.WareCode = ? order by p.PropCode", {code});
            for (const auto& pr : p.Rows)
                ware.props.push_back({data::IntOf(pr[0]), data::TextOf(pr[1])});
        }
        out.wares.push_back(std::move(ware));
    }
    for (const std::int32_t u : units) {
        const rtl::Variant name = ExStorage().SelectValue("select Name from UnitDict where Code = ?", {u});
        out.units.push_back({u, data::TextOf(name)});
    }
}

}  // namespace

TExchangeSettings ExchangeSettingsFor(const warehouse::TExchangeSettings& stored, std::int32_t receiver,
                                      const std::string& outbox)
{
    TExchangeSettings s;
    s.ioLongPath = stored.exchangeFolder;
    s.useOffice = stored.sources.useOfficeForDocExchange;
    s.outbox = outbox;
    const auto it = stored.sources.exchangePathForObj.find(receiver);
    // A receiver without an entry keeps an empty folder, which later means that no separate copy
    // is written for it.
    if (it != stored.sources.exchangePathForObj.end())
        s.receiverFolder = rtl::text::Trim(it->second);
    return s;
}

TExchangeFolders ResolveExchangeFolders(const TExchangeSettings& s, bool forTransfer)
{
    TExchangeFolders f;
    // Both paths get the same trimming and trailing separator, so WriteRequestFile can compare
    // them as plain strings. The office flag replaces the shared path by the outbox; it does not
    // add a second target.
    f.receiver = ExWithSlash(s.receiverFolder);
    f.main = ExWithSlash(s.useOffice ? s.outbox : s.ioLongPath);
    if (f.receiver.empty() && f.main.empty())
        throw rtl::Exception(kNoExchangePath);
    // Exchange files in a file system's root would mix with the system's
    // own files; the transfer's folder was refused for "C:\" already.
    if (forTransfer && !f.main.empty() && IsRootFolder(f.main))
        throw rtl::Exception(kRootFolderRefusal);
    return f;
}

// Writes to a temporary file, flushes it, then renames it. With name "A1.7" and process 250 the
// temporary file is ".A1.7.250.tmp". It lies in the target folder because a rename replaces a file
// in one step only within one file system.
std::string WriteExchangeFile(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const std::string dir = rtl::text::Trim(folder);
    if (dir.empty())
        throw rtl::Exception("Ошибка ввода/вывода: не задан каталог");
    if (!os::ForceFolders(dir))
        throw rtl::Exception("Ошибка ввода/вывода: не удалось создать каталог " + dir + ": " + std::strerror(errno));
    const std::string path = os::JoinPath(dir, name);
    // Written whole under a name of its own and renamed into place: a
    // reader of the folder, or a kill on the way, never meets a cut or
    // empty file under the final name.
    const std::string temporary = os::JoinPath(dir, "." + name + "." + std::to_string(::getpid()) + ".tmp");
    // What a writer of this file killed before its rename left behind.
    for (const os::FileInfo& left : os::ListFolder(dir, "." + name + ".*.tmp"))
        if (!left.isDir) ::unlink(os::JoinPath(dir, left.name).c_str());
    // O_EXCL refuses to open a name that already exists, so the bytes never go into a file
    // somebody else created; leftovers were removed just above.
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        throw rtl::Exception("Ошибка ввода/вывода: " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    // One write may take only part of the bytes, so the loop goes on from done. An interrupted
    // call is repeated; another failure ends the loop with done short of the size, which becomes
    // the error below.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    int error = done == bytes.size() ? 0 : (errno ? errno : EIO);
    // The data is flushed before the rename. In the other order a power loss could leave the final
    // name pointing at content that never reached the disk.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // The descriptor is closed even after an earlier failure, but the first error is the one kept
    // for the message.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw rtl::Exception("Ошибка ввода/вывода: " + path + ": " + std::strerror(error));
    }
    return path;
}

// Collects the ware codes first so that ExWares can describe each ware once, then writes one
// consignment for each document line. A ware on two lines therefore has one description and two
// consignments.
data::TRequestReadableDoc BuildRequestDoc(const TRequestParaDoc& doc, std::int32_t ownObject)
{
    data::TRequestReadableDoc out;
    out.id = doc.docID;
    out.number = doc.docNo;
    out.createdAt = doc.createdAt;
    out.senderCode = ownObject;
    out.receiverCode = doc.providerCode;
    out.sectionsVersion = ExWareTableVersion();
    std::vector<std::int32_t> codes;
    const auto& lines = doc.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i)
        codes.push_back(lines.GetDetail(i).wareCode);
    ExWares(codes, out, false);
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& l = lines.GetDetail(i);
        const db::TDeskRows r =
            ExStorage().OpenRecordSet("select Price, AvgSelfPrice from Wares where Code = ?", {l.wareCode});
        data::TConsignment c;
        c.wareCode = l.wareCode;
        c.amount = l.quantity;
        // Prices come from the catalogue at the time of building, not from the request's lines.
        // The row exists because ExWares has already thrown for a missing ware.
        c.currentPrice = data::MoneyOf(r.Rows.at(0)[0]);
        c.selfPrice = rtl::Currency::FromDouble(data::DoubleOf(r.Rows.at(0)[1]));
        out.consignments.push_back(c);
    }
    return out;
}

data::TIntComingDoc BuildTransferDoc(const TMoveParaDoc& doc, std::int32_t ownObject)
{
    data::TIntComingDoc out;
    out.id = doc.docID;
    out.number = doc.docNo;
    out.createdAt = doc.createdAt;
    out.senderCode = ownObject;
    out.receiverCode = doc.destObjectCode;
    out.sectionsVersion = ExWareTableVersion();
    std::vector<std::int32_t> codes;
    const auto& lines = doc.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i)
        codes.push_back(lines.GetDetail(i).wareCode);
    ExWares(codes, out, true);
    // Groups: each ware's group with its ancestors, an ancestor before its
    // children, each once; a group that is its own parent (or a loop) ends
    // the walk.
    std::set<std::int32_t> placed;
    // Each ware's groups are walked from the ware upwards and appended in reverse. If group 12
    // lies under 5 and 5 under 1, the chain is 12, 5, 1 and the output 1, 5, 12. A later ware in
    // group 13 under 5 adds only 13.
    for (const auto& w : out.wares) {
        std::vector<data::TTransferGroup> chain;
        std::set<std::int32_t> walked;
        std::int32_t g = w.groupCode;
        // The walk stops at the top (code 0 or below), at a group already written, whose known
        // ancestors were written before it, or at a code met earlier in this walk, which would
        // otherwise loop forever.
        while (g > 0 && !placed.count(g) && walked.insert(g).second) {
            const db::TDeskRows r = ExStorage().OpenRecordSet(
                "select GroupCode, GroupName, ParentGroupCode from WareGroups where GroupCode = ?", {g});
            if (r.Rows.empty())
                break;
            data::TTransferGroup group{data::IntOf(r.Rows[0][0]), data::TextOf(r.Rows[0][1]),
                                       data::IntOf(r.Rows[0][2])};
            chain.push_back(group);
            if (group.parentCode == g)
                break;
            g = group.parentCode;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (placed.insert(it->code).second)
                out.groups.push_back(*it);
    }
    // The set merges properties shared by several wares, so each property is named once however
    // many wares carry it.
    std::set<std::int32_t> props;
    for (const auto& w : out.wares)
        for (const auto& p : w.props)
            props.insert(p.code);
    for (const std::int32_t p : props)
        out.props.push_back({p, data::TextOf(ExStorage().SelectValue("select Name from PropsForWares where Code = ?",
                                                                     {p}))});
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& l = lines.Get(i);
        data::TConsignment c;
        c.wareCode = l.wareCode;
        c.amount = l.quantity;
        // Unlike the request file, a transfer sends the prices kept in its own lines, not the
        // catalogue's current ones.
        c.currentPrice = rtl::Currency::FromDouble(l.retailPrice);
        c.selfPrice = rtl::Currency::FromDouble(l.selfPrice);
        out.consignments.push_back(c);
    }
    return out;
}

// Makes a self-contained line for each document line: name, unit, group and tax rates are repeated
// in it, so there are no separate ware or group lists. The left join keeps a ware whose group is
// not in the dictionary.
data::TTextRequest BuildTextRequest(const TRequestParaDoc& doc, std::int32_t ownObject, const std::string& createdText)
{
    data::TTextRequest r;
    r.number = doc.docNo;
    r.senderCode = ownObject;
    r.receiverCode = doc.providerCode;
    r.id = doc.docID;
    r.createdAt = createdText;
    const auto& lines = doc.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& l = lines.GetDetail(i);
        const db::TDeskRows w = ExStorage().OpenRecordSet(
            "select w.Name, w.Price, w.Units, w.GroupCode, g.GroupName, g.ParentGroupCode, w.NDS, w.NP "
            "from Wares w left join WareGroups g on g.GroupCode = w.GroupCode where w.Code = ?",
            {l.wareCode});
        if (w.Rows.empty())
            throw rtl::Exception("Товар с кодом " + std::to_string(l.wareCode) + " не найден в справочнике товаров");
        const auto& x = w.Rows[0];
        data::TTextRequestLine t;
        t.wareCode = l.wareCode;
        t.wareName = data::TextOf(x[0]);
        t.quantity = l.quantity;
        t.price = data::MoneyOf(x[1]).ToDouble();
        t.unitCode = data::IntOf(x[2]);
        t.groupCode = data::IntOf(x[3]);
        t.groupName = data::TextOf(x[4]);
        t.parentGroupCode = data::IntOf(x[5]);
        t.nds = data::DoubleOf(x[6]);
        t.np = data::DoubleOf(x[7]);
        r.lines.push_back(t);
    }
    return r;
}

// The bytes are made once, so both files are identical. The main file goes first; if the copy
// fails, the exception leaves the main file in place.
std::string WriteTextRequest(const std::string& folder, const data::TTextRequest& request)
{
    const std::string name = data::TextRequestFileName(request.id, request.receiverCode);
    const std::string bytes = data::TextRequestBytes(request);
    WriteExchangeFile(folder, name, bytes);
    WriteExchangeFile(os::JoinPath(folder, "Copy"), name, bytes);
    return name;
}

// The id in the file name is looked up before the disk is touched, so a request already turned
// into a transfer is reported as such even if its file is gone. The processed callback must be
// set, since it is called without a test.
TTextRequestLoad LoadTextRequestFile(const std::string& path, std::int32_t ownObject,
                                     const std::function<std::optional<std::string>(const std::string& id)>& processed)
{
    TTextRequestLoad out;
    const std::string id = data::TextRequestIdFromFileName(os::ExtractFileName(path));
    if (!id.empty()) {
        if (auto number = processed(id)) {
            out.outcome = TTextRequestOutcome::AlreadyProcessed;
            out.processedNumber = *number;
            return out;
        }
    }
    if (!os::FileExists(path)) {
        out.outcome = TTextRequestOutcome::NotFound;
        out.message = "Файл не найден " + path;
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[65536];
    // The last block is usually shorter than the buffer, so read fails while gcount is still above
    // 0; testing both keeps that tail. Reading ends once the size limit is passed, which bounds
    // memory at the limit plus one buffer.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > data::kMaxTextRequestSize)
            break;
    }
    // Set in advance for the two Damaged exits below and cleared again on success.
    out.message = "Файл поврежден " + path;
    try {
        out.request = data::ParseTextRequest(bytes);
    } catch (const data::ETextRequestError&) {
        out.outcome = TTextRequestOutcome::Damaged;
        return out;
    }
    // Addressed to another object, or a header that does not match the
    // name: refused whole.
    if (id.empty() || out.request.id != id || out.request.receiverCode != ownObject) {
        out.outcome = TTextRequestOutcome::Damaged;
        return out;
    }
    out.outcome = TTextRequestOutcome::Loaded;
    out.message.clear();
    return out;
}

// Takes the file name from the document id and the provider: "A1" for provider 7 gives "A1.7". All
// bytes are built before the first write, so a ware missing from the catalogue leaves no file
// behind.
std::string WriteRequestFile(const TRequestParaDoc& doc, const TExchangeSettings& settings, std::int32_t ownObject,
                             const std::function<bool(const std::string& folder)>& confirm)
{
    const TExchangeFolders f = ResolveExchangeFolders(settings, false);
    const std::string name = doc.docID + "." + std::to_string(doc.providerCode);
    const std::string bytes = data::RequestDocBytes(BuildRequestDoc(doc, ownObject));
    WriteExchangeFile(f.main, name, bytes);
    // Equal folders are skipped so the same file is not written twice. Without a confirm callback
    // the copy is made unasked.
    if (!f.receiver.empty() && f.receiver != f.main && (!confirm || confirm(f.receiver)))
        WriteExchangeFile(f.receiver, name, bytes);
    return name;
}

// Checks the file's form, then whether it was processed, then the addressee, and only then goes
// through the lines, asking the callbacks. A file of another form returns with the default outcome
// NotARequest.
TRequestDocLoad LoadRequestDocForTransfer(const std::string& path, std::int32_t ownObject,
                                          const TRequestDocCallbacks& callbacks)
{
    TRequestDocLoad out;
    if (!data::IsCorrectRequestDocXML(path))
        return out;
    out.request = data::ReadRequestDoc(path);
    if (callbacks.processed) {
        if (auto number = callbacks.processed(out.request.id)) {
            out.outcome = TRequestDocOutcome::AlreadyProcessed;
            out.processedNumber = *number;
            return out;
        }
    }
    if (out.request.receiverCode != ownObject) {
        out.outcome = TRequestDocOutcome::Foreign;
        return out;
    }
    bool yesForAll = false;
    for (const auto& c : out.request.consignments) {
        const int wi = out.request.WareIndex(c.wareCode);
        // A line may refer to a ware the file does not describe; its name is then empty and
        // normally counts as differing from the catalogue's.
        const std::string fileName = wi >= 0 ? out.request.wares[static_cast<std::size_t>(wi)].name : std::string();
        const std::optional<TCatalogueWare> ware = callbacks.ware ? callbacks.ware(c.wareCode) : std::nullopt;
        if (ware) {
            // Only a quantity of exactly 0 is skipped; a negative stock passes.
            if (callbacks.skipZeroStock && ware->quantity == 0)
                continue;
            if (ware->name != fileName && !yesForAll) {
                const TNameAnswer a = callbacks.differingName
                                          ? callbacks.differingName("Наименование товара с кодом " +
                                                                    std::to_string(c.wareCode) + " отличается (" +
                                                                    ware->name + " <- " + fileName +
                                                                    "). Продолжить загрузку?")
                                          : TNameAnswer::Yes;
                // Stopping at a differing name keeps the lines accepted so far, whereas stopping
                // at a missing ware empties them.
                if (a == TNameAnswer::No) {
                    out.outcome = TRequestDocOutcome::Stopped;
                    return out;
                }
                yesForAll = a == TNameAnswer::YesForAll;
            }
        } else if (callbacks.mainStore) {
            // Without a missingWare callback nobody can agree to skip, so loading stops. Outside
            // main-store mode a missing ware reaches neither branch and its line is taken as it
            // stands.
            const bool skip = callbacks.missingWare &&
                              callbacks.missingWare("ВНИМАНИЕ! Обнаружена ошибка. Товар " + fileName + " с кодом " +
                                                    std::to_string(c.wareCode) +
                                                    " не найден.\n\rПродолжить загрузку.");
            if (!skip) {
                out.lines.clear();
                out.outcome = TRequestDocOutcome::Stopped;
                return out;
            }
            continue;
        }
        out.lines.push_back({c.wareCode, c.amount});
    }
    out.outcome = TRequestDocOutcome::Loaded;
    return out;
}

// Fits the processed callback of both readers: it turns a source id into the number of the
// transfer made from it.
std::optional<std::string> TransferOfSource(const std::string& sourceId)
{
    const db::TDeskRows r =
        ExStorage().OpenRecordSet("select DocNo from WareMovings where SourceDocID = ?", {sourceId});
    if (r.Rows.empty())
        return std::nullopt;
    return data::TextOf(r.Rows[0][0]);
}

}  // namespace warehouse::editors
