/*
 * Edits one stock reservation held for a client and lists the stored ones in a journal. The editor
 * keeps its rows in lines_, with rowOfWare_ as the index by ware, so a ware has one row. Loading,
 * picking, scanning and merging all go through AppendWare and AddOne, where a quantity is weighed
 * against Available unless loading_ is set. OkAction checks the header and the lines, pulls in
 * another reservation of a newly chosen client, asks, and calls Save, which writes in one
 * transaction. The journal deletes through the same DeleteReservingWares that Save uses for a
 * merged reservation.
 */
#include "warehouse/editors/reservation_editor.h"

#include <cmath>

#include "data/shop/shop_storage.h"
#include "data/shop/ware_record.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

using rtl::TDateTime;
using rtl::Variant;

namespace {

data::TShopStorage& ReservingStorage() { return data::ParaStorage(); }

double ReservingNum(const std::string& sql, std::int32_t code)
{
    return data::DoubleOf(ReservingStorage().SelectValue(sql, {Variant(code)}));
}

// Finds the column by name without regard to case. A column the result lacks gives an empty
// Variant instead of an error, so callers must cope with an empty cell.
Variant ReservingCell(const db::TDeskRows& rows, std::size_t row, const char* column)
{
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], column)) return rows.Rows[row][i];
    return {};
}

// Fixed-width text columns come back padded.
std::string ReservingText(const db::TDeskRows& rows, std::size_t row, const char* column)
{
    return rtl::text::TrimRight(data::TextOf(ReservingCell(rows, row, column)));
}

// The sum of the reserved quantities as the whole number the grid shows.
// The quantities are decimal (thousandths at most) but the database adds
// them as binary fractions, so a sum that is whole comes back a hair below
// it (ten lines of 0.1 give 0.9999999999999999) and a plain truncation
// would show one less. A millionth is far above that error and far below
// a thousandth, so it carries no true sum across a whole number.
double WholeReserved(double sum)
{
    constexpr double kSumError = 1e-6;
    // The nudge goes away from zero, so both signs behave alike: 0.9999999999999999 becomes
    // 1.000001 and truncates to 1, its negative gives -1, and a true 2.999 becomes 2.999001 and
    // still gives 2.
    return rtl::RoundFloat(sum + std::copysign(kSumError, sum), rtl::Rounding::Truncate);
}

}  // namespace

std::vector<TClientRow> ReadClients(db::IDeskConnection& station, bool ourFirm, bool positiveOnly)
{
    // In SQL a NULL flag does not equal false, so without the IS NULL branch clients whose flag
    // was never set would be in neither list.
    const db::TDeskRows rows =
        ourFirm ? station.Query("SELECT * FROM Clients WHERE IsOurFirm = ?", {Variant(true)})
                : station.Query("SELECT * FROM Clients WHERE IsOurFirm = ? OR IsOurFirm IS NULL", {Variant(false)});
    std::vector<TClientRow> out;
    for (std::size_t r = 0; r < rows.Rows.size(); ++r) {
        TClientRow c;
        const Variant code = ReservingCell(rows, r, "ClientCode");
        // A row without a code cannot be referred to by a reservation, and -1 already stands for
        // "no client" in the editor, so such rows are dropped instead of getting a made-up code.
        if (code.IsNull() || code.IsEmpty()) continue;
        c.code = data::IntOf(code);
        // Drops code 0 as well as the negative ones.
        if (positiveOnly && c.code <= 0) continue;
        c.name = ReservingText(rows, r, "ClientName");
        c.address = ReservingText(rows, r, "Address");
        c.phones = ReservingText(rows, r, "Phones");
        c.bankAccount = ReservingText(rows, r, "BankAccount");
        c.bank = ReservingText(rows, r, "Bank");
        c.corrAccount = ReservingText(rows, r, "CorrAccount");
        c.corrBank = ReservingText(rows, r, "CorrBank");
        c.inn = ReservingText(rows, r, "INN");
        c.kpp = ReservingText(rows, r, "KPP");
        c.okpo = ReservingText(rows, r, "OKPO");
        c.okonh = ReservingText(rows, r, "OKONH");
        out.push_back(std::move(c));
    }
    return out;
}

// A linear search; the first match wins. The pointer refers into the vector passed in, so it must
// not be kept past a change to that vector.
const TClientRow* FindClient(const std::vector<TClientRow>& clients, std::int32_t code)
{
    for (const TClientRow& c : clients)
        if (c.code == code) return &c;
    return nullptr;
}

TReservationEditor::TReservationEditor(IExtIncomePrompts& prompts, TReservationEnv env)
    : prompts_(prompts), env_(std::move(env))
{
}

TDateTime TReservationEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

// Shows the text and returns false, so that a check can refuse with a single return statement.
bool TReservationEditor::Fail(const std::string& text)
{
    prompts_.Error(text, kCaptionError);
    return false;
}

// Code -1 marks the document as not stored; the title, the checks, Available and Save all branch
// on its sign. The merge state is cleared too, or Save would delete a reservation merged into the
// previous document.
void TReservationEditor::NewDocument()
{
    docCode_ = -1;
    readOnly_ = loading_ = mergeDone_ = false;
    mergedCode_ = -1;
    createdAt = Now();
    warehouse::TReservingWaresParaDoc doc;
    docNo = doc.GenerateDocNo();
    clientCode = -1;
    ClearLines();
    current_ = -1;
}

// Rebuilds the rows from the stored lines by running each through AppendWare, so two stored lines
// of one ware become one row with the summed quantity. The ware data is read beforehand with one
// joined query, and the reserved sums come last because they depend on docCode_.
void TReservationEditor::LoadFromDB(std::int32_t code)
{
    // A few selects a line (the ware, its prices, whether it is a set): one
    // reading transaction for them all, each kept prepared, instead of a
    // transaction started and committed for every one.
    const data::TShopReadRun reads(&ReservingStorage().Adapter());
    warehouse::TReservingWaresParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    docCode_ = code;
    storedDocId_ = doc.docID;
    createdAt = doc.createdAt;
    docNo = doc.docNo;
    clientCode = storedClient_ = doc.clientCode;
    ClearLines();
    lines_.reserve(static_cast<std::size_t>(doc.GetDetails().GetCount()));
    // Its destructor runs on every way out, exceptions included, so the preloaded ware data lives
    // for this load alone. Wares added later are then read afresh from the database.
    struct TLoadedBack {
        TReservationEditor& e;
        ~TLoadedBack()
        {
            e.readingStored_ = false;
            e.loadedWares_.clear();
        }
    } loadedBack{*this};
    // The inner join leaves out a line whose ware record is gone; AddOne then misses it in the map
    // and falls back to LoadWare. The cells below are taken by position, so the order of the
    // selected columns must be kept.
    for (const auto& r : ReservingStorage()
                             .OpenRecordSet("SELECT w.Code, w.Name, w.Units, u.Code, u.Name, w.IsService, "
                                            "w.AvgSelfPrice, w.Price FROM ReservingWaresDetails l "
                                            "JOIN Wares w ON w.Code = l.WareCode "
                                            "LEFT JOIN UnitDict u ON u.Code = w.Units WHERE l.ReservingWaresCode = ?",
                                            {Variant(code)})
                             .Rows) {
        TLoadedWare w;
        w.name = data::TextOf(r[1]);
        w.unitsCode = data::IntOf(r[2]);
        // A ware without a unit, or whose unit is gone, keeps the record's
        // empty unit name, as LoadWare leaves it.
        if (!r[2].IsNull() && !r[3].IsNull()) w.unitsName = data::TextOf(r[4]);
        w.isService = data::IntOf(r[5]) != 0;
        w.avgSelfPrice = data::DoubleOf(r[6]);
        w.price = data::DoubleOf(r[7]);
        // A ware on several lines comes back several times with the same data; emplace keeps the
        // first and ignores the rest.
        loadedWares_.emplace(data::IntOf(r[0]), std::move(w));
    }
    readingStored_ = true;
    // Turns the quantity check off. Stock may have dropped since the reservation was stored, and a
    // checked load would then refuse lines and open the document without them.
    loading_ = true;
    try {
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i)
            AppendWare(doc.GetDetails().GetDetail(i).wareCode, doc.GetDetails().GetDetail(i).quantity);
    } catch (...) {
        // Left on, the flag would make CheckWareQuantity accept every later quantity.
        loading_ = false;
        throw;
    }
    loading_ = false;
    current_ = lines_.empty() ? -1 : 0;
    LoadReservedSums();
}

void TReservationEditor::SetReadOnly() { readOnly_ = true; }

std::string TReservationEditor::Title() const
{
    std::string t = kReservingCaption;
    // View mode wins over the other two: a stored document opened for viewing is not titled as
    // being edited.
    if (readOnly_) return t + " [просмотр]";
    return t + (docCode_ < 0 ? " [создание]" : " [редактирование]");
}

std::string TReservationEditor::ClientName() const
{
    const TClientRow* c = FindClient(env_.clients, clientCode);
    return c ? c->name : std::string();
}

// Gives the zero-based position in lines_, or -1. It is right only while rowOfWare_ mirrors
// lines_, so code that adds, removes or reorders rows must update both.
std::int32_t TReservationEditor::Find(std::int32_t ware) const
{
    const auto it = rowOfWare_.find(ware);
    return it == rowOfWare_.end() ? -1 : static_cast<std::int32_t>(it->second);
}

void TReservationEditor::ClearLines()
{
    lines_.clear();
    rowOfWare_.clear();
}

// After a row left the middle: the numbers and the index of the rows below.
void TReservationEditor::Renumber()
{
    // Rebuilt from scratch, since each row below the removed one has shifted: with the first of
    // three rows gone, the ware at position 2 with number 3 moves to position 1 with number 2.
    rowOfWare_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].rowNumber = static_cast<std::int32_t>(i + 1);
        rowOfWare_.emplace(lines_[i].wareCode, i);
    }
}

// Adds to the ware's row or opens a new one, and makes that row current. False means that the ware
// could not be loaded or the quantity was refused; the rows are then unchanged.
bool TReservationEditor::AddOne(std::int32_t ware, double quantity)
{
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        TReservationLine& line = lines_[static_cast<std::size_t>(row)];
        const double q = line.quantity.value_or(0) + quantity;
        // The check gets the total, not the increment, because Available does not take off what
        // the rows on screen hold: adding 3 to a row of 2 is tested as 5. It runs before the
        // assignment, so a refusal keeps the old quantity.
        if (!loading_ && !CheckWareQuantity(line, q)) return false;
        line.quantity = q;
        current_ = row;
        return true;
    }
    TReservationLine line;
    line.wareCode = ware;
    line.quantity = quantity;
    // end() stands both for "no stored document is being read" and for "ware not preloaded", so
    // one comparison picks the source of the ware data.
    const auto loaded = readingStored_ ? loadedWares_.find(ware) : loadedWares_.end();
    if (loaded != loadedWares_.end()) {
        line.wareName = loaded->second.name;
        line.unitCode = loaded->second.unitsCode;
        line.unitName = loaded->second.unitsName;
        line.avgSelfPrice = loaded->second.avgSelfPrice;
        line.price = loaded->second.price;
    } else {
        data::TWareRecord rec;
        if (!ReservingStorage().LoadWare(ware, rec, 0, false)) return false;
        line.wareName = rec.Name;
        line.unitCode = rec.UnitsCode;
        line.unitName = rec.UnitsName;
        const db::TDeskRows prices =
            ReservingStorage().OpenRecordSet("SELECT AvgSelfPrice, price FROM wares WHERE code = ?", {Variant(ware)});
        if (!prices.Rows.empty()) {
            line.avgSelfPrice = data::DoubleOf(prices.Rows[0][0]);
            line.price = data::DoubleOf(prices.Rows[0][1]);
        }
    }
    if (!loading_ && !CheckWareQuantity(line, quantity)) return false;
    line.rowNumber = static_cast<std::int32_t>(lines_.size()) + 1;
    // The size before push_back is the new row's position; taken after it, the index would point
    // one past the row.
    rowOfWare_.emplace(ware, lines_.size());
    lines_.push_back(std::move(line));
    current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

// A service gets no row of its own: its parts are entered instead, each with the amount from
// wares_bundling. The quantity passed in applies to a plain ware.
bool TReservationEditor::AppendWare(std::int32_t ware, double quantity)
{
    if (ware < 0) return false;
    const auto loaded = readingStored_ ? loadedWares_.find(ware) : loadedWares_.end();
    if (loaded != loadedWares_.end() ? loaded->second.isService : ReservingStorage().IsService(ware)) {
        const db::TDeskRows parts = ReservingStorage().OpenRecordSet(
            "SELECT ware_code, amount FROM wares_bundling WHERE service_code = ?", {Variant(ware)});
        bool all = true;
        // AddOne stands on the left so that it runs for each part even after one was refused; with
        // the operands swapped, && would skip the remaining parts. Parts that were accepted stay
        // in the document although the result is false.
        for (const auto& p : parts.Rows) all = AddOne(data::IntOf(p[0]), data::DoubleOf(p[1])) && all;
        return all && !parts.Rows.empty();
    }
    return AddOne(ware, quantity);
}

bool TReservationEditor::InsertPicked(std::int32_t ware)
{
    if (readOnly_ || ware < 0) return false;
    // The row starts at 0 and the user fills it in; CheckDetails stops a save while it is still 0.
    // The check runs even for 0, so a ware whose available amount is already negative is refused
    // here.
    return AppendWare(ware, 0);
}

// True means that rows were added. Finding a ware that already has a row gives false as well,
// though it moves the current row there.
bool TReservationEditor::InputBarcode(const std::string& barcode)
{
    if (!env_.findWareByBarcode) return false;
    auto [ware, several] = env_.findWareByBarcode(barcode);
    // With several wares on one barcode the user chooses; without a picker the result is -1 and
    // the scan ends quietly.
    if (several) ware = env_.pickMultiBarcodeWare ? env_.pickMultiBarcodeWare(barcode) : -1;
    if (ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        // Scanning a present ware selects its row and leaves the quantity alone. This comes before
        // the view mode test, so scanning also serves to find a row in a document opened for
        // viewing.
        current_ = row;
        return false;
    }
    if (readOnly_) {
        const std::string name = data::TextOf(ReservingStorage().SelectValue("SELECT Name FROM Wares WHERE Code = ?",
                                                                            {Variant(ware)}));
        return Fail("Товар " + name + " отсутствует в документе");
    }
    return AppendWare(ware, 0);
}

bool TReservationEditor::SetQuantity(std::int32_t row, std::optional<double> value)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    TReservationLine& line = lines_[static_cast<std::size_t>(row)];
    // An empty value clears the quantity without a check; CheckDetails refuses the empty row at
    // saving.
    if (value && !CheckWareQuantity(line, *value)) return false;
    line.quantity = value;
    return true;
}

bool TReservationEditor::DeleteRow(std::int32_t row)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    lines_.erase(lines_.begin() + row);
    Renumber();
    // Keeps the current row inside the list: with three rows and the last one current, a deletion
    // leaves two and current_ becomes 1. When the only row goes, it becomes -1.
    if (current_ >= static_cast<std::int32_t>(lines_.size())) current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

// The sum over the stored lines of all reservations, this one's included, so unsaved edits on
// screen do not show in it. A ware missing from the cache is queried once and remembered, even
// though the method is const.
double TReservationEditor::AlreadyReserved(std::int32_t ware) const
{
    const auto it = reservedSums_.find(ware);
    if (it != reservedSums_.end()) return it->second;
    const double sum = ReservingNum("SELECT SUM(WareQuantity) FROM ReservingWaresDetails WHERE WareCode = ?", ware);
    return reservedSums_[ware] = WholeReserved(sum);
}

void TReservationEditor::LoadReservedSums()
{
    // The old sums go first, since a save changes them. For a document not stored yet the cache
    // stays empty and AlreadyReserved fills it ware by ware.
    reservedSums_.clear();
    if (docCode_ < 0) return;
    // One pass over the lines of every reservation: the line table has no
    // index on the ware, so a filter by this reservation's wares costs a
    // scan per ware.
    const db::TDeskRows rows = ReservingStorage().OpenRecordSet(
        "SELECT WareCode, SUM(WareQuantity) FROM ReservingWaresDetails GROUP BY WareCode", {});
    for (const auto& r : rows.Rows) reservedSums_[data::IntOf(r[0])] = WholeReserved(data::DoubleOf(r[1]));
}

// What this document may hold of a ware: the stock less what others have reserved, and less what
// the chosen client has stored elsewhere when that will be merged in. The quantities on screen are
// not taken off; the caller compares them with the result.
double TReservationEditor::Available(std::int32_t ware) const
{
    data::TShopStorage& s = ReservingStorage();
    // Before a receiver is chosen every stored reservation is another
    // client's (the storage counts the whole sum for client -1 both ways).
    double others = s.GetReservedQtyExceptCln(ware, clientCode);
    // A stored reservation moved to another client: its own stored lines
    // are still under the old client, among the others, though this row
    // replaces them; and the new client's reservation will be merged in.
    const bool moved = docCode_ >= 0 && storedClient_ != clientCode;
    if (moved)
        others -= data::DoubleOf(s.SelectValue(
            "SELECT SUM(WareQuantity) FROM ReservingWaresDetails WHERE ReservingWaresCode = ? AND WareCode = ?",
            {Variant(docCode_), Variant(ware)}));
    // With a stock of 10, 2 reserved by others and 3 stored for this client, a new reservation may
    // take 10 - 2 - 3 = 5, as the 3 will be merged into it. Editing the stored one gives 10 - 2 =
    // 8, because its rows replace those 3.
    const double own =
        clientCode > 0 && (docCode_ < 0 || readOnly_ || moved) ? s.GetReservedQtyForCln(ware, clientCode) : 0.0;
    const double stock = ReservingNum("SELECT amount FROM Wares WHERE Code = ?", ware);
    return stock - others - own;
}

bool TReservationEditor::CheckWareQuantity(const TReservationLine& line, double quantity)
{
    if (env_.allowNegativeReserving || loading_) return true;
    const double available = Available(line.wareCode);
    // Taking exactly the available amount is allowed.
    if (available - quantity >= 0) return true;
    return Fail(rtl::Format("Невозможно зарезервировать %s%s товара \"%s\", доступно для резервирования %s%s",
                            {rtl::FormatFloat("0.###", quantity), line.unitName, line.wareName,
                             rtl::FloatToStr(available), line.unitName}));
}

bool TReservationEditor::CheckHat()
{
    // A new document is judged by the present moment, a stored one by its own creation time, so an
    // old reservation in a closed period cannot be edited today.
    const TDateTime moment = docCode_ < 0 ? Now() : createdAt;
    if (env_.inClosedPeriod && env_.inClosedPeriod(moment)) return Fail("Нельзя редактировать документ в закрытом периоде");
    // No result is looked at, so this call can refuse only by raising. OkAction turns that into
    // staying in the window; CheckForDocuments lets it through to its caller.
    if (!env_.mainStore) SliceService().CheckDTInRelay(moment);
    if (clientCode == -1) return Fail("Укажите получателя");
    // A blank number is accepted for a new document, because Save generates one.
    if (docCode_ >= 0 && rtl::text::Trim(docNo).empty()) return Fail("Укажите номер документа");
    return true;
}

bool TReservationEditor::CheckDetails()
{
    if (lines_.empty()) return Fail("Отсутствуют товары");
    for (const TReservationLine& line : lines_)
        if (!line.quantity || *line.quantity < 0.005)
            return Fail("Недопустимое значение количества у товара " + line.wareName);
    return true;
}

// Reads the stored document again and compares line by line in order, so the same wares in another
// order count as a change. So does a ware stored on two lines, since loading made one row of them
// and the counts differ.
bool TReservationEditor::WasChanged()
{
    if (docCode_ < 0) return true;
    warehouse::TReservingWaresParaDoc stored;
    stored.code = docCode_;
    stored.LoadFromDB();
    if (std::fabs(stored.createdAt.Value() - createdAt.Value()) > 1e-9 || stored.docNo != docNo ||
        stored.clientCode != clientCode || stored.GetDetails().GetCount() != static_cast<std::int32_t>(lines_.size()))
        return true;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto& s = stored.GetDetails().GetDetail(static_cast<std::int32_t>(i));
        // Half a thousandth: a step from 1.000 to 1.001 is seen as a change, while binary noise in
        // the stored fraction is not.
        if (s.wareCode != lines_[i].wareCode || std::fabs(s.quantity - lines_[i].quantity.value_or(0)) > 0.0005)
            return true;
    }
    return false;
}

bool TReservationEditor::CheckForDocuments() { return CheckHat() && CheckDetails(); }

TFormOutcome TReservationEditor::OkAction()
{
    if (readOnly_) return TFormOutcome::Cancel;
    try {
        if (env_.relayInProgress && !env_.relayInProgress()) {
            Fail("Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену.");
            return TFormOutcome::Stay;
        }
        if (!CheckHat() || !CheckDetails()) return TFormOutcome::Stay;
        // Nothing differs from the stored document, so the window closes without a question or a
        // write.
        if (docCode_ >= 0 && !WasChanged()) return TFormOutcome::Cancel;
        // The merge changes the rows before the user is asked to confirm. If the answer is no, the
        // window stays open with the merged rows, and without this flag the next OK would add the
        // same quantities again.
        if (!mergeDone_) {
            const Variant stored =
                docCode_ < 0 ? Variant()
                             : ReservingStorage().SelectValue("SELECT ClientCode FROM ReservingWares Where Code = ?",
                                                              {Variant(docCode_)});
            const std::int32_t storedClient = stored.IsNull() || stored.IsEmpty() ? -1 : data::IntOf(stored);
            // For a new document the stored client is -1 and CheckHat has already refused -1 as
            // the receiver, so the search below runs. For a stored one it runs only after a change
            // of client.
            if (storedClient != clientCode) {
                const std::int32_t other = data::IntOf(ReservingStorage().SelectValue(
                    "SELECT Code FROM ReservingWares WHERE ClientCode = ? AND Code <> ?",
                    {Variant(clientCode), Variant(docCode_)}));
                if (other > 0) {
                    prompts_.Info(kReservingMergeInfo, "System Message");
                    warehouse::TReservingWaresParaDoc merged;
                    merged.code = other;
                    merged.LoadFromDB();
                    // Save needs both values: the code to delete the merged reservation, the id to
                    // carry it on in the saved document.
                    mergedCode_ = other;
                    mergedDocId_ = merged.docID;
                    // Available has already taken off this client's stored quantities, so checking
                    // the merged lines as well would count them twice. Wares present on both sides
                    // are summed, 2 and 3 giving 5; the others are appended.
                    loading_ = true;
                    try {
                        for (std::int32_t i = 0; i < merged.GetDetails().GetCount(); ++i)
                            AppendWare(merged.GetDetails().GetDetail(i).wareCode,
                                       merged.GetDetails().GetDetail(i).quantity);
                    } catch (...) {
                        loading_ = false;
                        throw;
                    }
                    loading_ = false;
                    mergeDone_ = true;
                }
            }
        }
        if (!prompts_.Confirm("Сохранить документ?", kCaptionConfirm)) return TFormOutcome::Stay;
        Save();
    } catch (const rtl::EAbort&) {
        // An abort closes the action silently, any other exception shows its text; after both the
        // window stays open.
        return TFormOutcome::Stay;
    } catch (const std::exception& e) {
        Fail(e.what());
        return TFormOutcome::Stay;
    }
    return TFormOutcome::Ok;
}

void TReservationEditor::Save()
{
    // Deleting the merged reservation and storing this one belong to one transaction; apart, a
    // failure between them could lose the merged quantities.
    data::TParaTransaction tr;
    if (mergedCode_ >= 0) DeleteReservingWares(mergedCode_);
    warehouse::TReservingWaresParaDoc doc;
    doc.code = docCode_;
    if (rtl::text::Trim(docNo).empty() && docCode_ < 0) docNo = doc.GenerateDocNo();
    doc.docNo = docNo;
    // The merged reservation's id goes on; an edited one keeps its own.
    doc.docID = mergedCode_ >= 0 ? mergedDocId_ : (docCode_ >= 0 ? storedDocId_ : std::string());
    doc.clientCode = clientCode;
    doc.createdAt = createdAt;
    for (const TReservationLine& line : lines_) {
        auto& l = doc.GetDetails().AddDetail();
        l.wareCode = line.wareCode;
        l.quantity = line.quantity.value_or(0);
    }
    doc.SaveToDB();
    tr.Commit();
    // The editor takes on the stored state only after the commit, so a failed save of a new
    // document leaves docCode_ at -1 and the next attempt is again treated as a new one.
    docCode_ = doc.code;
    storedDocId_ = doc.docID;
    storedClient_ = clientCode;
    // The merged reservation is gone by now; a code left here would make the next Save try to
    // delete it again.
    mergedCode_ = -1;
    LoadReservedSums();
}

// Opens no transaction itself; both callers, Save and the journal's Delete, hold one around it.
void DeleteReservingWares(std::int32_t code)
{
    warehouse::TReservingWaresParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    doc.DeleteFromDB();
}

// ---- the journal ----

TReservationJournal::TReservationJournal(IExtIncomePrompts& prompts, std::vector<TClientRow> clients)
    : prompts_(prompts), clients_(std::move(clients))
{
}

void TReservationJournal::ReloadDocs()
{
    // The inner joins leave out a reservation without lines. The totals use the prices the wares
    // have now, so they change with a ware's price although the reservation itself does not.
    const db::TDeskRows rows = ReservingStorage().OpenRecordSet(
        "SELECT r.code, r.docNo, r.docID, r.ClientCode, r.CreatedAt, SUM(d.WareQuantity * w.Price), "
        "SUM(d.WareQuantity * w.AvgSelfPrice) FROM ReservingWares r "
        "INNER JOIN ReservingWaresDetails d ON d.ReservingWaresCode = r.code "
        "INNER JOIN wares w ON w.code = d.warecode "
        "GROUP BY r.code, r.docNo, r.docID, r.ClientCode, r.CreatedAt ORDER BY r.CreatedAt, r.code",
        {});
    // Cleared after the query, so if that raises, the journal keeps its earlier rows.
    rows_.clear();
    for (const auto& r : rows.Rows) {
        TReservationRow row;
        row.code = data::IntOf(r[0]);
        row.docNo = data::TextOf(r[1]);
        // A reservation without a client gets -1; a code not in the client list handed to the
        // constructor shows an empty name.
        row.clientCode = r[3].IsNull() ? -1 : data::IntOf(r[3]);
        row.createdAt = data::MomentOf(r[4]);
        row.priceSum = data::DoubleOf(r[5]);
        row.selfPriceSum = data::DoubleOf(r[6]);
        const TClientRow* c = FindClient(clients_, row.clientCode);
        row.clientName = c ? c->name : std::string();
        rows_.push_back(std::move(row));
    }
}

// The row is a position in the list as last loaded. True means that the reservation was deleted; a
// bad row, a declined question and a failure all give false.
bool TReservationJournal::Delete(std::int32_t row)
{
    if (row < 0 || row >= static_cast<std::int32_t>(rows_.size())) return false;
    if (!prompts_.Confirm("Вы действительно хотите удалить данный резерв", kCaptionConfirm)) return false;
    try {
        data::TParaTransaction tr;
        DeleteReservingWares(rows_[static_cast<std::size_t>(row)].code);
        tr.Commit();
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
        // Reloaded after a failure too, since the list may be out of date, for instance when the
        // reservation has been removed elsewhere.
        ReloadDocs();
        return false;
    }
    ReloadDocs();
    return true;
}

}  // namespace warehouse::editors
