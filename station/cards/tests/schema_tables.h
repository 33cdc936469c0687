// The station tables of the bonus and discount schemas with the ware
// catalogue and the delayed bonus additions, as the schema tests and the
// schema benchmark create them (desktop SQL, one "name (columns)" each).
#pragma once

#include <vector>

namespace station {

// Hands out one shared list of table definitions, so the code that creates the tables needs no
// copy of its own. Each entry is a table name followed by its columns in parentheses, without the
// words that create a table. Because the function is inline, all the sources that include it share
// the same list.
inline const std::vector<const char*>& SchemaTables()
{
    // Built once, on the first call, and never changed. Neighbouring string literals are joined by
    // the compiler, so a long definition may span several lines, and the comma alone ends an
    // entry: leaving one out would silently merge two tables into one broken definition.
    static const std::vector<const char*> tables = {
        "BonusAddSchema (SchemaId INTEGER, DateBegin TIMESTAMP, DateEnd TIMESTAMP, SaleType INTEGER, "
        "CardCategory INTEGER, DefaultFormula CHAR(200))",
        "PurseBonusAddFormula (SchemaId INTEGER, PurseCode INTEGER, formula CHAR(200))",
        "BonusSchemCardRange (SchemaId INTEGER, firstCardNumber INTEGER, lastCardNumber INTEGER)",
        "BonusSchPayTypes (SchemaId INTEGER, PaymentType INTEGER)",
        "BonusShemaWares (SchemaId INTEGER, WareCode INTEGER, RecordType INTEGER)",
        "TimeLimitForBonus (SchemaId INTEGER, LimitType INTEGER, WkDay INTEGER, LimitDate DATE, "
        "TimeBeg TIME, TimeEnd TIME)",
        "CalcDiscountSchema (SchemaId INTEGER, DateBegin TIMESTAMP, DateEnd TIMESTAMP, SaleType INTEGER, "
        "CardCategory INTEGER, IsBonusDiscount BOOLEAN, DynamicDiscountCalc BOOLEAN, DiscountType INTEGER, "
        "BorderFormula CHAR(200), BonusToBorderFormula CHAR(200))",
        "CalcDiscountTable (SchemaId INTEGER, PurseCode INTEGER, formula CHAR(200), Border INTEGER, "
        "TableId INTEGER, DefaultDiscountValue FLOAT)",
        "BorderValueForDiscount (TableId INTEGER, Border INTEGER, Discount FLOAT)",
        "DiscountSchemCardRange (SchemaId INTEGER, firstCardNumber INTEGER, lastCardNumber INTEGER)",
        "DscSchPayTypes (SchemaId INTEGER, PaymentType INTEGER)",
        "DiscountSchemaWares (SchemaId INTEGER, WareCode INTEGER, RecordType INTEGER)",
        "TimeLimitForDiscount (SchemaId INTEGER, LimitType INTEGER, WkDay INTEGER, LimitDate DATE, "
        "TimeBeg TIME, TimeEnd TIME)",
        "Wares (Code INTEGER, GroupCode INTEGER)",
        "WareGroups (GroupCode INTEGER, ParentGroupCode INTEGER)",
        "DelayedBonusAdds (RecID INTEGER, GlobalID INTEGER, AccountNumber INTEGER, AddData CHAR(20), "
        "AddTime TIMESTAMP)",
    };
    // The reference stays valid after the call because the list is static.
    return tables;
}

}  // namespace station
