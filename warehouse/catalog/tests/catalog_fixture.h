// The catalogue's tests on a current trade database and the demo station:
// groups, units, wares, barcodes, reservations and bundles written as the
// program writes them, and manufacturers in the station's Contractors.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse::testing {

// Rows are written with plain SQL, and a test creates the groups and wares it needs. Only Wares
// and WareGroups are emptied first; other tables keep what ServicesTest left in them.
class CatalogTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // Wares name their group, so they go first and none is left pointing at a deleted group.
        Sql("DELETE FROM Wares");
        Sql("DELETE FROM WareGroups");
    }

    void Group(std::int32_t code, std::int32_t parent, const std::string& name)
    {
        Exec("INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName, AnotherEcr) VALUES (?, ?, ?, 0)",
             {rtl::Variant(code), rtl::Variant(parent), rtl::Variant(name)});
    }
    void Unit(std::int32_t code, const std::string& name)
    {
        Exec("INSERT INTO UnitDict (Code, Name) VALUES (?, ?)", {rtl::Variant(code), rtl::Variant(name)});
    }
    // The defaults describe an enabled ware that is no service, in group 0, without price or
    // stock, so a test sets only the fields it is about.
    struct TWare {
        std::int32_t code = 0;
        std::string name;
        std::int32_t group = 0;
        std::int32_t units = 0;
        bool isService = false;
        std::int32_t wareType = 0;
        bool disabled = false;
        double price = 0;
        double amount = 0;
        double mainQty = 0;
        // A Variant, so that no manufacturer is written as NULL and not as code 0.
        rtl::Variant manufacturer = rtl::Variant::Null();
    };
    void Ware(const TWare& w)
    {
        Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Is_Disabled, Price, Amount, "
             "MainQty, ManufacturerCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {rtl::Variant(w.code), rtl::Variant(w.name), rtl::Variant(w.group), rtl::Variant(w.units),
              rtl::Variant(w.isService ? 1 : 0), rtl::Variant(w.wareType), rtl::Variant(w.disabled ? 1 : 0),
              rtl::Variant(w.price), rtl::Variant(w.amount), rtl::Variant(w.mainQty), w.manufacturer});
    }
    void Barcode(const std::string& barcode, std::int32_t ware)
    {
        Exec("INSERT INTO BarCodes (BarCode, WareCode) VALUES (?, ?)", {rtl::Variant(barcode), rtl::Variant(ware)});
    }
    void Bundle(std::int32_t service, std::int32_t ware)
    {
        Exec("INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (?, ?, 1)",
             {rtl::Variant(service), rtl::Variant(ware)});
    }
    void Reserve(std::int32_t document, std::int32_t line, std::int32_t ware, double quantity)
    {
        // The document row is written only once, so calls with the same document add lines to it:
        // Reserve(1, 1, ...) and Reserve(1, 2, ...) give one document with two lines. The line
        // number is the detail row's own Code, not a position within the document.
        if (dbm_->SelectRowsFb("SELECT 1 FROM ReservingWares WHERE Code = ?", {rtl::Variant(document)}).Rows.empty())
            Exec("INSERT INTO ReservingWares (Code, DocNo) VALUES (?, 'Р-1')", {rtl::Variant(document)});
        Exec("INSERT INTO ReservingWaresDetails (Code, ReservingWaresCode, WareCode, WareQuantity) VALUES (?, ?, ?, ?)",
             {rtl::Variant(line), rtl::Variant(document), rtl::Variant(ware), rtl::Variant(quantity)});
    }
    void Manufacturer(std::int32_t id, const std::string& name)
    {
        // Contractors are in the station's own database, so this goes through AFSDB() with bound
        // values and not through Exec below.
        dbm_->AFSDB().Exec("INSERT INTO \"Contractors\" (\"ID\", \"Name\") VALUES (?, ?)",
                           {rtl::Variant(id), rtl::Variant(name)});
    }
    // The test's own values written as literals in place of each "?".
    void Exec(const std::string& sql, const std::vector<rtl::Variant>& params)
    {
        std::string text;
        std::size_t next = 0;
        for (char c : sql) {
            // Every question mark is taken as a placeholder, even one inside quotes, so the
            // statement's own text must not contain any. Inserted values are not scanned again and
            // may.
            if (c != '?') {
                text += c;
                continue;
            }
            // at() throws when there are fewer values than placeholders; surplus values are
            // ignored.
            const rtl::Variant& v = params.at(next++);
            if (v.IsNull() || v.IsEmpty()) {
                // Fits a VALUES list; in a comparison, "= NULL" would match no row.
                text += "NULL";
            } else if (v.VType() == rtl::varString || v.VType() == rtl::varOleStr) {
                std::string quoted = "'";
                // An apostrophe is doubled so that it does not end the literal: it's becomes
                // 'it''s'.
                for (char q : rtl::VarToStr(v))
                    quoted += q == '\'' ? std::string("''") : std::string(1, q);
                text += quoted + "'";
            } else {
                char number[64];
                // Whole numbers take this path too, so 5 is written as 5.000000, and a fraction is
                // rounded to six places: 0.1234567 becomes 0.123457.
                std::snprintf(number, sizeof number, "%.6f", rtl::VarToDouble(v));
                text += number;
            }
        }
        dbm_->ExecSQL(text);
    }
};

}  // namespace warehouse::testing
