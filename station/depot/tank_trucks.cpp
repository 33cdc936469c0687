/*
 * Reads and writes the depot's truck and loading point directories through SQL, with the screen
 * state held in plain objects. The chooser loads a list and keeps its current row by code across a
 * requery; the parameters object loads one truck, checks its sections in Post and writes them in
 * Save. The points directory holds a client list and the points of the selected client, which it
 * reloads after each successful change. Columns are fetched by position, so each select list and
 * the code that reads it must change together.
 */
#include "station/depot/tank_trucks.h"

#include <algorithm>

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_rules.h"

namespace depot {

namespace {

using rtl::Variant;

bool Empty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
// A database null stays an absent value, so an unfilled section is not confused with one of volume
// 0.
std::optional<std::int32_t> IntOf(const Variant& v)
{
    if (Empty(v)) return std::nullopt;
    return rtl::VarToInt(v);
}
std::string Str(const Variant& v) { return Empty(v) ? std::string() : rtl::text::Trim(rtl::VarToStr(v)); }

std::string IntLiteral(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "null"; }
// The text is written as it is, without the trimming Str does; only a null or empty variant
// becomes SQL null.
std::string TextLiteral(const Variant& v)
{
    return Empty(v) ? std::string("null") : data::FormatSQL("'%s'", {rtl::VarToStr(v)});
}
std::string DateLiteral(const Variant& v)
{
    return Empty(v) ? std::string("null") : data::dbx::DateToSQL(rtl::VarToDateTime(v));
}

// Commit stands inside the try, so a failing commit is rolled back too. The error is passed on
// after the rollback, and the caller's lines after the call do not run.
template <class Body>
void InTransaction(Body body)
{
    data::dbx::StartTransaction();
    try {
        body();
        data::dbx::Commit();
    } catch (...) {
        data::dbx::Rollback();
        throw;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Chooser

TTankTruckChooser::TTankTruckChooser(TTruckChooserMode mode, std::int32_t preselected)
    : mode_(mode), preselected_(preselected)
{
    Requery();
}

std::string TTankTruckChooser::Title() const
{
    switch (mode_) {
    case TTruckChooserMode::Trucks: return "Выбор бензовоза";
    case TTruckChooserMode::Trailers: return "Выбор прицепа";
    case TTruckChooserMode::Calibration: break;
    }
    return "Тарировка бензовозов и прицепов";
}

// The column order is the one Requery reads by index, and "order by 2" sorts by CarNumber, the
// second column. A null IsTrailer counts as a truck, which agrees with how Requery fills the row.
std::string TTankTruckChooser::Statement() const
{
    std::string condition;
    if (mode_ == TTruckChooserMode::Trucks) condition = " and (IsTrailer is null or IsTrailer = false) ";
    if (mode_ == TTruckChooserMode::Trailers) condition = " and (IsTrailer = true)";
    std::string statement =
        "select Code, CarNumber, Model, IsTrailer, SectionCount, CalibratedVol, CbrCertNumber, CbrCertExpireDate, "
        "LicenseNumber, LicenseExpireDate from TankTrucks where Code > 0 ";
    statement += condition;
    statement += " order by 2";
    return statement;
}

std::int32_t TTankTruckChooser::CurrentCode() const
{
    return current_ >= 0 && current_ < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(current_)].Code
                                                                       : -1;
}

void TTankTruckChooser::Requery()
{
    // Taken before the rows are cleared, because CurrentCode looks the code up in them. In the
    // constructor no row is current yet, so the preselected code is used.
    const std::int32_t keep = current_ >= 0 ? CurrentCode() : preselected_;
    rows_.clear();
    auto rs = data::dbx::OpenRecordSet(Statement());
    rs->Rewind();
    while (rs->FetchNext()) {
        TTankTruckRow r;
        r.Code = rtl::VarToInt(rs->GetFieldValue(Variant(0)));
        r.CarNumber = Str(rs->GetFieldValue(Variant(1)));
        r.Model = Str(rs->GetFieldValue(Variant(2)));
        const Variant trailer = rs->GetFieldValue(Variant(3));
        r.IsTrailer = !Empty(trailer) && rtl::VarToBool(trailer);
        r.SectionCount = IntOf(rs->GetFieldValue(Variant(4)));
        r.CalibratedVol = IntOf(rs->GetFieldValue(Variant(5)));
        r.CbrCertNumber = rs->GetFieldValue(Variant(6));
        r.CbrCertExpireDate = rs->GetFieldValue(Variant(7));
        r.LicenseNumber = rs->GetFieldValue(Variant(8));
        r.LicenseExpireDate = rs->GetFieldValue(Variant(9));
        rows_.push_back(std::move(r));
    }
    // The first row is the fallback when the kept code is no longer in the list.
    current_ = rows_.empty() ? -1 : 0;
    if (keep > 0)
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].Code == keep) current_ = static_cast<int>(i);
}

// A row outside the list or without a positive code does nothing. The calibration mode opens the
// editor; the two choosing modes take the row.
TTankTruckChooser::TDoubleClick TTankTruckChooser::DoubleClick(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[static_cast<std::size_t>(row)].Code <= 0)
        return TDoubleClick::Nothing;
    return mode_ == TTruckChooserMode::Calibration ? TDoubleClick::Edit : TDoubleClick::Choose;
}

// ---------------------------------------------------------------------------
// Parameters

TTankTruckParams::TTankTruckParams(std::int32_t code) : code_(code)
{
    std::string columns = "CarNumber, Model, IsTrailer, CbrCertNumber, CbrCertExpireDate, LicenseNumber, "
                          "LicenseExpireDate, OrificeDiameter";
    // After the eight fixed columns (0 to 7) come the six volumes at 8 to 13, then the diameters
    // of sections 2 to 6 at 14 to 18. Section 1 keeps its diameter in the unnumbered
    // OrificeDiameter, so the second loop starts at 2.
    for (int n = 1; n <= kSections; ++n) columns += ", Section" + std::to_string(n) + "Vol";
    for (int n = 2; n <= kSections; ++n) columns += ", Section" + std::to_string(n) + "OrificeDiameter";
    auto rs = data::dbx::OpenRecordSet("select " + columns + data::FormatSQL(" from TankTrucks where Code = %d", {code}));
    rs->Rewind();
    if (!rs->FetchNext()) throw rtl::Exception("Не найден бензовоз с кодом " + std::to_string(code));
    carNumber_ = Str(rs->GetFieldValue(Variant(0)));
    model_ = Str(rs->GetFieldValue(Variant(1)));
    const Variant trailer = rs->GetFieldValue(Variant(2));
    trailer_ = !Empty(trailer) && rtl::VarToBool(trailer);
    CbrCertNumber = rs->GetFieldValue(Variant(3));
    CbrCertExpireDate = rs->GetFieldValue(Variant(4));
    LicenseNumber = rs->GetFieldValue(Variant(5));
    LicenseExpireDate = rs->GetFieldValue(Variant(6));
    diameters[0] = IntOf(rs->GetFieldValue(Variant(7)));
    for (int n = 0; n < kSections; ++n) volumes[n] = IntOf(rs->GetFieldValue(Variant(8 + n)));
    // For n = 1, section 2, the index is 8 + 6 + 0 = 14.
    for (int n = 1; n < kSections; ++n) diameters[n] = IntOf(rs->GetFieldValue(Variant(8 + kSections + n - 1)));
}

// Works on the values as they are being edited, before Post has checked them, so gaps are skipped:
// 5000, empty, 3000 gives 2 sections and 8000.
std::string TTankTruckParams::Totals() const
{
    std::int32_t count = 0, total = 0;
    for (const auto& v : volumes)
        if (v && *v > 0) {
            ++count;
            total += *v;
        }
    return rtl::Format("Секций: %d, Общий объем: %d", {count, total});
}

// Sections must be filled from the first without a hole: volumes 5000, empty, 3000 raise at
// section 3. Wholly empty sections at the end are allowed, and so are six empty ones, which give a
// total and count of 0. The two result fields are set only after every section has passed, so a
// failed check leaves their former values.
void TTankTruckParams::Post()
{
    bool gap = false;
    std::int32_t total = 0, count = 0;
    for (int n = 0; n < kSections; ++n) {
        const std::string number = std::to_string(n + 1);
        // A diameter without a volume is an error of its own; only a section with neither opens a
        // gap.
        if (!volumes[n]) {
            if (!diameters[n]) {
                gap = true;
                continue;
            }
            throw rtl::Exception("Не введен объем секции №" + number);
        }
        if (gap) throw rtl::Exception("Заполнены не все объемы секций");
        if (*volumes[n] <= 0) throw rtl::Exception("Неправильный объем секции №" + number);
        if (diameters[n] && *diameters[n] < 1) throw rtl::Exception("Неправильный диаметр горловины секции №" + number);
        total += *volumes[n];
        ++count;
    }
    CalibratedVol = total;
    SectionCount = count;
}

// When Post or the update raises, modified_ stays true, so the edit still counts as unsaved and
// Save can be called again.
bool TTankTruckParams::Save()
{
    if (!modified_) return false;
    Post();
    std::string sql = "update TankTrucks set CalibratedVol = " + std::to_string(CalibratedVol) +
                      ", OrificeDiameter = " + IntLiteral(diameters[0]) +
                      ", SectionCount = " + std::to_string(SectionCount) +
                      ", CbrCertNumber = " + TextLiteral(CbrCertNumber) +
                      ", CbrCertExpireDate = " + DateLiteral(CbrCertExpireDate) +
                      ", LicenseNumber = " + TextLiteral(LicenseNumber) +
                      ", LicenseExpireDate = " + DateLiteral(LicenseExpireDate);
    for (int n = 0; n < kSections; ++n) sql += ", Section" + std::to_string(n + 1) + "Vol = " + IntLiteral(volumes[n]);
    // Starts at the second section, since the first one's diameter has already gone into
    // OrificeDiameter.
    for (int n = 1; n < kSections; ++n)
        sql += ", Section" + std::to_string(n + 1) + "OrificeDiameter = " + IntLiteral(diameters[n]);
    // Only this tail passes through FormatSQL as a pattern; a percent sign in a document number
    // added above is therefore not taken for a placeholder.
    sql += data::FormatSQL(", ModifiedLocally = true where Code = %d", {code_});
    InTransaction([&] { data::dbx::ExecSQL(sql); });
    modified_ = false;
    return true;
}

// ---------------------------------------------------------------------------
// Points

TLoadingPointsDirectory::TLoadingPointsDirectory(std::int32_t stationNo) : stationNo_(stationNo)
{
    clients_ = LookupRows("select c.ClientCode, c.ClientName from clients c, contractors r "
                          "where c.contractorid = r.id order by c.ClientName");
    // LocateClient compares from the first letter, so leading blanks would hide a client from it.
    for (TDepotLookup& c : clients_) c.name = rtl::text::Trim(c.name);
    if (!clients_.empty()) SelectClient(0);
}

// The rfind from position 0 tests the prefix only. The list is ordered by name, so of several
// matches the first in that order wins, and an empty text matches the first client.
int TLoadingPointsDirectory::LocateClient(const std::string& text) const
{
    const std::string wanted = rtl::text::Upper(text);
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (rtl::text::Upper(clients_[i].name).rfind(wanted, 0) == 0) return static_cast<int>(i);
    return -1;
}

std::int32_t TLoadingPointsDirectory::ClientCode() const
{
    return client_ >= 0 && client_ < static_cast<int>(clients_.size()) ? clients_[static_cast<std::size_t>(client_)].code
                                                                       : 0;
}

// An index outside the list deselects: the points are cleared and ClientCode gives 0.
void TLoadingPointsDirectory::SelectClient(int index)
{
    client_ = index >= 0 && index < static_cast<int>(clients_.size()) ? index : -1;
    LoadPoints(0);
}

// Rebuilds the list from the database and makes the row with the ID locate current. Callers with
// no row to mark pass 0.
void TLoadingPointsDirectory::LoadPoints(std::int32_t locate)
{
    points_.clear();
    currentPoint_ = -1;
    if (client_ < 0) return;
    auto rs = data::dbx::OpenRecordSet(data::FormatSQL(
        "select ID, NameAndAddress, IsRrStation from LoadingPoints where ClientCode = %d order by ID", {ClientCode()}));
    rs->Rewind();
    while (rs->FetchNext()) {
        TLoadingPointRow r;
        r.ID = rtl::VarToInt(rs->GetFieldValue(Variant(0)));
        r.NameAndAddress = Str(rs->GetFieldValue(Variant(1)));
        r.IsRrStation = IntOf(rs->GetFieldValue(Variant(2))).value_or(0);
        // Taken before the push, when the size equals the index this row is about to get.
        if (r.ID == locate) currentPoint_ = static_cast<int>(points_.size());
        points_.push_back(std::move(r));
    }
}

bool TLoadingPointsDirectory::AddPoint(const std::string& name, bool railway)
{
    if (client_ < 0) throw rtl::Exception("Не выбран контрагент");
    if (rtl::text::Trim(name).empty()) throw rtl::Exception("Не задано наименование и адрес пункта");
    const TLoadingPointFound found = FindOrAddLoadingPoint(name, ClientCode(), false, railway, stationNo_, nullptr);
    // An id of -1 is reported like a duplicate. In both cases the list and its current point stay
    // as they were.
    if (found.existed || found.id == -1) return false;
    LoadPoints(found.id);
    return true;
}

bool TLoadingPointsDirectory::EditPoint(std::int32_t id, const std::string& givenName, bool railway)
{
    const std::string name = rtl::text::Trim(givenName);
    if (name.empty()) throw rtl::Exception("Не задано наименование и адрес пункта");
    // The point's own ID is left out, so changing only its kind or the letter case of its name is
    // not refused as a duplicate. Names are compared in upper case and only among the current
    // client's points.
    if (data::dbx::ExistsSQL(data::FormatSQL(
            "select 1 from LoadingPoints where ClientCode = %d  and upper(NameAndAddress) = '%s' and ID <> %d",
            {ClientCode(), rtl::text::Upper(name), id})))
        return false;
    InTransaction([&] {
        data::dbx::ExecSQL(data::FormatSQL(
            "update LoadingPoints set NameAndAddress = '%s', IsRrStation = %d, ModifiedLocally = true where ID = %d",
            {name, railway ? 1 : 0, id}));
    });
    LoadPoints(id);
    return true;
}

// The reload passes no ID, so no point is current after a deletion.
void TLoadingPointsDirectory::DeletePoint(std::int32_t id)
{
    data::dbx::ExecSQL(data::FormatSQL("delete from LoadingPoints where ID = %d", {id}));
    LoadPoints(0);
}

}  // namespace depot
