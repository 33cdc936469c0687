// Named counters, the tax change and the sender e-mail.
#include "station/data/station_counters.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/base/runtime/log.h"

#include "core/base/convert/utils_text.h"
#include "core/base/system/program_instance.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_services.h"

namespace station {

namespace {

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Null, empty text, "0", "False" and "false" are false; any other text is true, since the
// comparison is exact.
bool Truthy(const rtl::Variant& v)
{
    if (v.IsNull() || v.IsEmpty())
        return false;
    const std::string text = rtl::VarToStr(v);
    return !(text.empty() || text == "0" || text == "False" || text == "false");
}

}  // namespace

// The first call for a name inserts 0, stores 1 and returns 0; the second reads 1, stores 2 and
// returns 1. The UPDATE below serves both the new and the existing row, so the INSERT need only
// supply the starting 0.
std::int64_t NextAutoincrement(db::IDeskConnection& db, const std::string& name)
{
    const std::vector<rtl::Variant> key{rtl::Variant(name)};
    const auto rows = db.Query("SELECT incValue FROM Autoincrements WHERE UPPER(name) = UPPER(?)", key);
    std::int64_t value = 0;
    if (rows.Rows.empty() || rows.Rows.front().empty() || rows.Rows.front().front().IsNull())
        db.Exec("INSERT INTO Autoincrements (name, incValue) VALUES (?, 0)", key);
    else
        value = std::stoll(rtl::VarToStr(rows.Rows.front().front()));
    db.Exec("UPDATE Autoincrements SET incValue = ? WHERE UPPER(name) = UPPER(?)",
            {rtl::Variant(static_cast<std::int64_t>(value + 1)), rtl::Variant(name)});
    return value;
}

bool UpgradeVat18To20(db::IDeskConnection& db, rtl::TDateTime today, const std::function<void()>& shopUpdate)
{
    if (today < rtl::EncodeDateTime(2019, 1, 1, 0, 0, 0, 0))
        return false;
    // The configuration row the data module calls RudCfg is the table afscfg.
    const auto flag = db.Query("select VAT18Upgraded from afscfg");
    // A null flag reads as not yet done, so a database that has never been through the change goes
    // on to the updates.
    if (!flag.Rows.empty() && !flag.Rows.front().empty() && Truthy(flag.Rows.front().front()))
        return false;
    // The tax rate column of the products is optional: a station without
    // it has no product rate to change, only the shop's and the flag.
    bool productRates = false;
    for (const auto& column : db.Query("PRAGMA table_info(products)").Rows)
        productRates = productRates || (column.size() > 1 && rtl::text::SameText(rtl::VarToStr(column[1]), "VAT"));
    if (productRates)
        db.Exec("update products set VAT = 20 where VAT is not null and VAT = 18");
    if (shopUpdate)
        shopUpdate();
    // The flag is written last. If the product update or the shop's update throws, it stays unset
    // and the next call tries again; products already moved to 20 no longer match VAT = 18, so a
    // repeat does not touch them.
    db.Exec("update afscfg set VAT18Upgraded = 1");
    return true;
}

TSenderEmail SenderEmail(const std::string& configured, const std::function<std::optional<std::string>()>& ask)
{
    TSenderEmail result;
    std::string email = Trim(configured);
    if (!core::utils::IsValidEmail(email, true)) {
        // ask is called without a test for emptiness, so the caller must pass a callable whenever
        // the configured address may be rejected.
        const auto answer = ask();
        if (!answer) {
            result.abandon = true;
            return result;
        }
        email = Trim(*answer);
    }
    // This second check covers both sources: the configured address that passed above and the
    // answer just typed. A rejected answer leaves sender empty and sets error; the question is not
    // repeated here.
    if (core::utils::IsValidEmail(email, true))
        result.sender = email;
    else
        result.error = "Неправильный e-mail отправителя. Введите e-mail организации в конфигурации АЗС";
    return result;
}


bool InsertUsedCoupon(db::IDeskConnection& db, std::uint16_t seriesId, std::int32_t number, std::int32_t code,
                      const TCouponKindNumbering& bySeries)
{
    if (code == -1) {
        // The series table comes with the coupon kinds; a station without it
        // still keeps the coupon under its series.
        try {
            const auto rows = db.Query("select CouponCode from CouponSeries where SeriesID = ?",
                                       {rtl::Variant(static_cast<std::int32_t>(seriesId))});
            // No row or a null CouponCode leaves code at -1, the same result as a failed lookup,
            // and the coupon is then numbered by its series.
            if (!rows.Rows.empty() && !rows.Rows.front().empty() && !rows.Rows.front().front().IsNull())
                code = static_cast<std::int32_t>(std::stol(rtl::VarToStr(rows.Rows.front().front())));
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Серия талонов не найдена: ") + e.what());
        }
    }
    // numbering has a value only when the kind is known: a code was given or found, bySeries is
    // set, and it recognised the code.
    const std::optional<bool> numbering = code == -1 || !bySeries ? std::nullopt : bySeries(code);
    // An unknown kind goes in as code -1 with true, whatever code the caller gave. With code 7 and
    // an answer of false, the call receives 7 and false; with code 7 and no answer, it receives -1
    // and true.
    const std::int32_t id = CouponNumberingId(seriesId, numbering ? code : -1, numbering.value_or(true));
    const std::vector<rtl::Variant> key{rtl::Variant(id), rtl::Variant(number)};
    // A coupon is identified by numbering id and number together, so the same number may be used
    // once under each numbering id. A repeat returns false and writes nothing.
    if (!db.Query("select 1 from UsedCoupons where NumberingID = ? and CouponNumber = ?", key).Rows.empty())
        return false;
    db.Exec("insert into UsedCoupons(NumberingID,CouponNumber) values (?,?)", key);
    return true;
}

int ReadUsedCouponFile(db::IDeskConnection& db, const std::string& path, const TCouponKindNumbering& bySeries)
{
    // Deletes the file when the function is left, by return or by exception. The write permission
    // is added first because Windows refuses to remove a read-only file. The error_code overloads
    // keep the destructor from throwing file system errors, which during another exception would
    // end the program.
    struct Remove {
        const std::string& path;
        ~Remove()
        {
            std::error_code ignored;
            std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
            std::filesystem::remove(path, ignored);
        }
    } remove{path};
    // The inner block closes the stream before anything is parsed. Windows normally cannot delete
    // a file that is still open, so the removal at the end depends on this.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("Cannot open file " + path);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int added = 0;
    // Only new rows are counted; a coupon already held is passed over without an error.
    ReadUsedCoupons(bytes, [&](std::uint16_t series, std::int32_t number) {
        if (InsertUsedCoupon(db, series, number, -1, bySeries))
            ++added;
    });
    return added;
}

int ImportUsedCouponFiles(db::IDeskConnection& db, const std::string& inboundDir, bool backupRunning,
                          const TCouponKindNumbering& bySeries)
{
    // The backup copies the station database file; rows written meanwhile
    // could be half in the copy.
    if (backupRunning)
        return 0;
    // The paths are collected before any file is read, because reading deletes the file and a
    // directory changed during iteration may or may not show the change.
    std::vector<std::string> files;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields an empty listing, so the
    // result is 0 rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(inboundDir, error)) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored))
            continue;
        // The extension is lowercased, so "A.UCN" is taken as well as "a.ucn".
        const std::string extension = core::utils::AsLowercase(entry.path().extension().string());
        if (extension == ".ucn")
            files.push_back(entry.path().string());
    }
    // By name: the listing's own order differs between file systems.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        ReadUsedCouponFile(db, file, bySeries);
    return static_cast<int>(files.size());
}

bool UpdateTradeConfigRelayId(bool shopOnFirebird, std::optional<std::int32_t> relayId,
                              const std::function<void(const std::string&)>& shopExec)
{
    if (!shopOnFirebird || !shopExec)
        return false;
    // Without a shift id 0 is written. An exception of any type ends in false, so the caller
    // cannot tell a failed statement from one that was not attempted.
    try {
        // An integer of our own: nothing outside reaches the statement.
        shopExec("UPDATE tradeConfig SET RELAY_ID = " + std::to_string(relayId.value_or(0)));
        return true;
    } catch (const std::exception& e) {
        core::Log("APP", std::string("UpdateTradeConfigRelayId: ") + e.what());
    } catch (...) {
    }
    return false;
}

TOfficeAddressCheck CheckOfficeAddress(db::IDeskConnection& db, bool devMachine,
                                       const std::function<bool(const std::string&)>& confirm)
{
    if (!devMachine)
        return TOfficeAddressCheck::untouched;
    const auto rows = db.Query("select OfficeServerAddress from afscfg");
    if (rows.Rows.empty() || rows.Rows.front().empty() || rows.Rows.front().front().IsNull())
        return TOfficeAddressCheck::untouched;
    const std::string address = Trim(rtl::VarToStr(rows.Rows.front().front()));
    if (!core::IsForeignOfficeAddress(address))
        return TOfficeAddressCheck::untouched;
    // A missing confirm counts as a refusal. On halt the stored address stays as it was, so the
    // next start asks again.
    if (!confirm || !confirm(std::string(core::kForeignOfficeAddressQuestion)))
        return TOfficeAddressCheck::halt;
    db.Exec("update afscfg set OfficeServerAddress = ''");
    return TOfficeAddressCheck::cleared;
}

}  // namespace station
