#include "warehouse/editors/inter_object.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "core/base/money/utils_money.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/exchange_writers.h"
#include "data/tradedocs/import/transfer_import.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/pending_postings_check.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

namespace {

data::TShopStorage& IoStorage() { return data::ParaStorage(); }
constexpr double kIoOneSecond = 1.0 / 86400;

std::int64_t IoMoneyUnits(double amount) { return core::utils::CurrToUnits(rtl::Currency::FromDouble(amount)); }

bool IoIsDocId(const std::string& text)
{
    if (text.size() != 16)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Posts the stored receipt, then its stored revaluation (none: code -1). A
// failure deletes the unposted revaluation and un-posts and deletes the
// receipt, and goes on.
void PostTogether(TIntIncomeParaDoc& receipt, data::TRevaluationParaDoc& reval)
{
    const auto dropReval = [&reval] {
        if (reval.code >= 0 && !reval.IsActive()) reval.DeleteFromDB();
    };
    if (!receipt.IsActive()) {
        try {
            receipt.Activate(false);
        } catch (...) {
            dropReval();
            receipt.DeleteFromDB();
            throw;
        }
    }
    if (reval.code < 0 || reval.IsActive()) return;
    try {
        reval.Activate(false);
    } catch (...) {
        dropReval();
        receipt.Deactivate(false);
        receipt.DeleteFromDB();
        throw;
    }
}

std::int32_t IoWareTableVersion()
{
    try {
        const rtl::Variant v = IoStorage().SelectValue("select wareTableVer from Versions");
        return v.IsNull() ? -1 : data::IntOf(v);
    } catch (const std::exception&) {
        return -1;
    }
}

// Posts what an interrupted creation left of the receipt of that code and
// its revaluation; a failure un-posts and deletes both, as at creation.
// True when anything was left to do.
bool FinishInterruptedReceipt(std::int32_t code)
{
    TIntIncomeParaDoc receipt;
    receipt.code = code;
    receipt.LoadFromDB();
    const db::TDeskRows unposted = IoStorage().OpenRecordSet(
        "select code from wareOps where opType = 2 and isComplete = 0 and sourceDocID = ? order by code",
        {receipt.docID});
    if (receipt.IsActive() && unposted.Rows.empty()) return false;
    data::TRevaluationParaDoc reval;
    if (!unposted.Rows.empty()) {
        reval.code = data::IntOf(unposted.Rows[0][0]);
        reval.LoadFromDB();
    }
    PostTogether(receipt, reval);
    return true;
}

// The note of a transfer's waybill owed to its receiver (see CreateTransfer).
// Left unpaid with the transfer posted, it stays; with the transfer never
// posted (deleted again) it goes.
class TWaybillOwed {
public:
    explicit TWaybillOwed(std::string docID) : docID_(std::move(docID))
    {
        data::IPendingPostings* journal = data::PendingPostings();
        if (!journal || docID_.empty()) return;
        journal->Note(kTransferWaybillNote, docID_);
        noted_ = true;
    }
    ~TWaybillOwed()
    {
        if (noted_ && !posted_) Paid();
    }
    void Posted() { posted_ = true; }
    void Paid()
    {
        if (!std::exchange(noted_, false)) return;
        try {
            if (data::IPendingPostings* journal = data::PendingPostings()) journal->Forget(kTransferWaybillNote, docID_);
        } catch (const std::exception&) {
            // A note left behind only makes the next start write it again.
        }
    }

private:
    std::string docID_;
    bool noted_ = false;
    bool posted_ = false;
};

}  // namespace

std::string WriteTransferFile(std::int32_t code, const TExchangeSettings& folders, std::int32_t ownObject,
                              const TFolderConfirm& confirm)
{
    const TExchangeFolders f = ResolveExchangeFolders(folders, true);
    TMoveParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    const std::string name = doc.docID + "." + std::to_string(doc.destObjectCode);
    const std::string bytes = data::TransferDocBytes(BuildTransferDoc(doc, ownObject));
    WriteExchangeFile(f.main, name, bytes);
    if (!f.receiver.empty() && f.receiver != f.main && (!confirm || confirm(f.receiver)))
        WriteExchangeFile(f.receiver, name, bytes);
    return name;
}

std::string WriteStoredTransferFile(std::int32_t code,
                                    const std::function<TExchangeSettings(std::int32_t receiver)>& folders,
                                    std::int32_t ownObject, const TFolderConfirm& confirm)
{
    TMoveParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    const std::string name =
        WriteTransferFile(code, folders ? folders(doc.destObjectCode) : TExchangeSettings{}, ownObject, confirm);
    // Written now: a note this copy made for it is paid.
    if (data::IPendingPostings* journal = data::PendingPostings()) {
        try {
            journal->Forget(kTransferWaybillNote, doc.docID);
        } catch (const std::exception&) {
        }
    }
    return name;
}

TTransferCreated CreateTransfer(const TTransferInput& in, const TExchangeSettings& folders, std::int32_t ownObject,
                                const TFolderConfirm& confirm)
{
    TMoveParaDoc doc;
    doc.createdAt = in.now;
    doc.docNo = rtl::text::Trim(in.number);
    doc.destObjectCode = in.receiver;
    doc.sourceCreatedAt = in.sourceAt;
    doc.sourceDocID = in.sourceDocId;
    for (const auto& l : in.lines) {
        auto& d = doc.GetDetails().AddDetail();
        d.wareCode = l.wareCode;
        d.quantity = l.quantity;
        d.selfPrice = l.selfPrice;
        d.retailPrice = l.retailPrice;
    }
    // Noted before the store and forgotten once posted or deleted: a kill
    // in between leaves the note the next start puts to the user.
    data::TPostingAhead ahead(doc);
    doc.SaveToDB();
    // The receiver's waybill is owed from the posting on: noted until it is
    // written, so a kill before that (or a failed write) is told at the
    // next start, which writes it then.
    TWaybillOwed owed(doc.docID);
    try {
        doc.Activate(false);
    } catch (...) {
        doc.DeleteFromDB();
        throw;
    }
    owed.Posted();
    // The shift's report quantities take the lines as the journal's
    // deletion takes them off; a transfer is only made now, in the shift.
    data::UpdateWaresForReports(doc.GetDetails(), true, false);
    TTransferCreated out;
    out.code = doc.code;
    out.docId = doc.docID;
    try {
        out.fileName = WriteTransferFile(doc.code, folders, ownObject, confirm);
        owed.Paid();
        out.firstText = "Документ создан.";
        out.secondText = "Накладная сохранена в файл " + out.fileName;
    } catch (const std::exception& e) {
        out.firstText = "Документ создан, но его не удалось сохранить в файл.";
        out.secondText = *e.what() ? e.what() : "Нет дополнительной информации";
    }
    return out;
}

TIntIncomeLoaded LoadTransferFile(const std::string& folder, const std::string& name, std::int32_t ownObject,
                                  bool currentRetailPrice, const data::TTransferImportOptions& wareImport)
{
    TIntIncomeLoaded out;
    std::string stem = name.substr(0, name.find('.'));
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!IoIsDocId(stem))
        return out;
    out.path = os::JoinPath(folder, name);
    const auto fail = [&name](const std::string& reason) {
        throw rtl::Exception("Ошибка в файле " + name + "\r\n" + reason);
    };
    data::TIntComingDoc doc = data::ReadIntComingDoc(out.path);
    std::string id = doc.id;
    for (char& c : id)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (id != stem)
        fail("Код документа не соответствует наименованию файла");
    if (doc.receiverCode != ownObject)
        fail("Неправильный код получателя (ожидался " + std::to_string(ownObject) + ", в действительности " +
             std::to_string(doc.receiverCode) + ")");
    const db::TDeskRows loaded =
        IoStorage().OpenRecordSet("select docNo, code from wareComings where sourceDocID = ?", {doc.id});
    if (!loaded.Rows.empty()) {
        out.outcome = TIntIncomeLoadOutcome::AlreadyLoaded;
        out.alreadyLoadedNumber = data::TextOf(loaded.Rows[0][0]);
        if (FinishInterruptedReceipt(data::IntOf(loaded.Rows[0][1])))
            out.finishedNote = "Прием № " + out.alreadyLoadedNumber +
                               " не был завершен (работа программы прервалась): его проведение и переоценка "
                               "завершены.";
        return out;
    }
    if (data::IntOf(IoStorage().SelectValue("select count(*) from TradeObjs where Code = ?", {doc.senderCode})) == 0)
        fail("Неизвестный код отправителя " + std::to_string(doc.senderCode));
    data::TTransferImportOptions options = wareImport;
    options.updateExisting = doc.sectionsVersion >= IoWareTableVersion();
    data::PutEntitiesIntoDB(IoStorage(), doc, options);
    for (const auto& c : doc.consignments) {
        const int w = doc.WareIndex(c.wareCode);
        if (w < 0)
            continue;
        TIntIncomeLine l;
        l.wareCode = c.wareCode;
        l.quantity = c.amount;
        l.selfPrice = c.selfPrice.ToDouble();
        l.retailPrice = c.currentPrice.ToDouble();
        const db::TDeskRows ware = IoStorage().OpenRecordSet("select Name, Price from Wares where Code = ?", {c.wareCode});
        if (!ware.Rows.empty()) {
            l.name = data::TextOf(ware.Rows[0][0]);
            if (currentRetailPrice)
                l.retailPrice = data::MoneyOf(ware.Rows[0][1]).ToDouble();
        } else {
            l.name = doc.wares[static_cast<std::size_t>(w)].name;
        }
        out.lines.push_back(l);
    }
    std::stable_sort(out.lines.begin(), out.lines.end(),
                     [](const TIntIncomeLine& a, const TIntIncomeLine& b) { return a.name < b.name; });
    out.doc = std::move(doc);
    out.outcome = TIntIncomeLoadOutcome::Loaded;
    return out;
}

TIntIncomeCreated CreateInternalIncome(const TIntIncomeLoaded& loaded, std::optional<rtl::TDateTime> receivedAt,
                                       rtl::TDateTime now, const std::function<bool(const std::string& text)>& confirm)
{
    const auto yes = [&confirm](const std::string& text) { return !confirm || confirm(text); };
    TIntIncomeCreated out;
    if (loaded.outcome != TIntIncomeLoadOutcome::Loaded || loaded.doc.id.empty())
        return out;
    if (data::IntOf(IoStorage().SelectValue("select count(*) from wareComings where sourceDocID = ?",
                                            {loaded.doc.id})) > 0) {
        out.alreadyLoaded = true;
        return out;
    }
    const bool backDated = receivedAt.has_value();
    TIntIncomeParaDoc doc;
    doc.sourceObjectCode = loaded.doc.senderCode;
    doc.sourceCreatedAt = loaded.doc.createdAt;
    doc.sourceDocID = loaded.doc.id;
    doc.docID = loaded.doc.id;
    doc.docNo = loaded.doc.number;
    doc.createdAt = backDated ? *receivedAt : now;
    data::TRevaluationParaDoc reval;
    bool zeroPrice = false;
    for (const auto& l : loaded.lines) {
        if (l.retailPrice < 0)
            throw rtl::Exception("Товар \"" + l.name + "\":\r\nРозничная цена не может быть меньше нуля");
        if (l.retailPrice == 0 && !yes("Розничная цена товара \"" + l.name + "\" равна нулю. Продолжить?")) return out;
        if (l.selfPrice > l.retailPrice &&
            !yes("Товар \"" + l.name + "\":\r\nНазначаемая розничная цена меньше себестоимости. Продолжить?"))
            return out;
        const db::TDeskRows ware = IoStorage().OpenRecordSet(
            "select Price, " + data::WareQuantityField() + " from Wares where Code = ?", {l.wareCode});
        if (ware.Rows.empty())
            throw rtl::Exception("Товар с кодом " + std::to_string(l.wareCode) + " не найден");
        const double current = data::MoneyOf(ware.Rows[0][0]).ToDouble();
        auto& d = doc.GetDetails().AddDetail();
        d.wareCode = l.wareCode;
        d.quantity = l.quantity;
        d.selfPrice = l.selfPrice;
        d.retailPrice = l.retailPrice;
        d.oldRetPrice = current;
        if (!backDated && IoMoneyUnits(current) != IoMoneyUnits(l.retailPrice)) {
            auto& r = reval.GetDetails().AddDetail();
            r.wareCode = l.wareCode;
            r.quantity = data::DoubleOf(ware.Rows[0][1]);
            // A price of 0 in the file never empties the object's own price.
            r.oldPrice = rtl::Currency::FromDouble(l.retailPrice != 0 ? current : 0);
            r.newPrice = rtl::Currency::FromDouble(l.retailPrice != 0 ? l.retailPrice : current);
            if (l.retailPrice == 0) zeroPrice = true;
        }
    }
    if (reval.GetDetails().GetCount() > 0 &&
        !yes(zeroPrice ? "Накладная содержит товары с нулевыми ценами.\r\nЦены на товары объекта не будут обнулены. "
                         "Продолжить?"
                       : "В результате приёма изменятся некоторые розничные цены. Продолжить?"))
        return out;
    if (backDated) {
        SliceService().SetReorganizingNeeded(true, doc.createdAt);
        data::THacksEnabled hacks;
        data::TParaTransaction tr;
        doc.HackSetActive(true);
        doc.SaveToDB();
        tr.Commit();
        doc.CreateInOffice();
        out.code = doc.code;
        return out;
    }
    const bool withReval = reval.GetDetails().GetCount() > 0;
    // Both noted before the store and forgotten once posted with their
    // office records: a kill at either posting leaves the notes the next
    // start puts to the user (the receipt's row keeps the file's hint away).
    data::TPostingAhead receiptAhead(doc);
    std::optional<data::TPostingAhead> revalAhead;
    if (withReval) revalAhead.emplace(reval);
    {
        data::TParaTransaction tr;
        doc.SaveToDB();
        if (withReval) {
            reval.sourceDocID = doc.docID;
            reval.createdAt = rtl::TDateTime(doc.createdAt.Value() - kIoOneSecond);
            reval.docNo = rtl::text::Left("На осн. Приема: " + doc.docNo,
                                          static_cast<std::size_t>(data::TRevaluationParaDoc::GetMaxDocNoLength()));
            reval.SaveToDB();
        }
        tr.Commit();
    }
    PostTogether(doc, reval);
    if (withReval) out.revaluationCode = reval.code;
    out.code = doc.code;
    return out;
}

std::optional<TDeletedIntComing> ReadWithdrawnReceipt(const std::string& noticeFile, std::int32_t receiptCode)
{
    TDeletedIntComing out;
    try {
        const data::TDelDocReadable notice = data::ReadDelDoc(noticeFile);
        out.noticeDocNumber = notice.id;
        out.tradeObject = notice.senderCode;
        TIntIncomeParaDoc receipt;
        receipt.code = receiptCode;
        receipt.LoadFromDB();
        out.receiptNumber = receipt.docNo;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return out;
}

void DeleteWithdrawnReceipt(std::int32_t receiptCode)
{
    TIntIncomeParaDoc receipt;
    receipt.code = receiptCode;
    receipt.LoadFromDB();
    // The stock goes back first, by itself: on a local store the main
    // computer changes it (and the receipt's posted flag) in a transaction of
    // its own, which one held open here around it would collide with when it
    // then deletes the same row; the deletion failed and left the receipt
    // unposted in the journal.
    if (receipt.IsActive()) receipt.Deactivate(true);
    data::THacksEnabled hacks;
    data::TParaTransaction tr;
    // The price change made for the goods goes with them from the journal,
    // as the journal's own deletion of a receipt takes it.
    const std::int32_t revalCode = receipt.GetLinkedRevalDocCode();
    if (revalCode != -1) {
        data::TRevaluationParaDoc reval;
        reval.code = revalCode;
        reval.LoadFromDB();
        reval.HackSetActive(false);
        reval.DeleteInOffice();
        reval.DeleteFromDB();
    }
    receipt.DeleteFromDB();
    tr.Commit();
}

std::vector<std::string> RequestSearchFolders(bool useOffice, const std::string& inbox, const std::string& inputPath,
                                              const std::string& ioLongPath)
{
    const auto withSeparator = [](const std::string& folder) { return PathWithSeparator(rtl::text::Trim(folder)); };
    std::vector<std::string> out;
    if (useOffice && !rtl::text::Trim(inbox).empty()) out.push_back(withSeparator(inbox));
    if (!rtl::text::Trim(inputPath).empty())
        out.push_back(withSeparator(inputPath));
    else if (!rtl::text::Trim(ioLongPath).empty())
        out.push_back(withSeparator(ioLongPath));
    return out;
}

}  // namespace warehouse::editors
