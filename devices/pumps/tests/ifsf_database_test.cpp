// The IFSF database table: the seven databases with their address bytes,
// second lists and data identifiers, the data type names, and addresses
// matched to databases.
#include "devices/pumps/ifsf_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pumps {
namespace {

// Type 20 is the last with a name; numbers outside the range, on either side, give an empty string
// and not an error.
TEST(IfsfDatabaseTest, DataTypeNames)
{
    const std::pair<int, const char*> rows[] = {
        {0, "Bin8"}, {1, "Bin16"}, {2, "Bcd2"}, {6, "Bcd12"}, {7, "Volume"}, {9, "UnitPrice"}, {12, "LongNumber"},
        {15, "Address"}, {16, "Address table"}, {18, "Asc12"}, {19, "Cmd"}, {20, "None"}, {21, ""}, {-1, ""},
    };
    for (auto [type, name] : rows) EXPECT_EQ(IfsfDataTypeName(type), name) << type;
}

// Compares the first seven records by position, so the order of registration is part of what is
// checked. The later test that registers a database adds to the same table.
TEST(IfsfDatabaseTest, TheSevenDatabases)
{
    struct Row {
        const char* name;
        int addressBytes;
        int dataIds;
        int secondBytes;
    };
    const Row rows[] = {
        {"COMM DB", 1, 5, 1},           {"CALC DB", 1, 13, 1},           {"PRODUCT DB", 1, 1, 1},
        {"PRODUCT PER FM DB", 6, 4, 6}, {"FUELLING POINT DB", 1, 27, 1}, {"LOGICAL NOZZLE DB", 1, 3, 1},
        {"FUELLING TRANSACTION DB", 4, 9, 4},
    };
    const auto records = IfsfDbRecs();
    // At least seven, not exactly seven: the table may already hold the extra record if the tests
    // run in another order.
    ASSERT_GE(records.size(), 7u);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(records[i]->Name, rows[i].name) << "registration order";
        // There is one set of allowed values for each address byte, so this size is the length an
        // address must have: six bytes for PRODUCT PER FM DB, four for a transaction.
        EXPECT_EQ(static_cast<int>(records[i]->AddressSets.size()), rows[i].addressBytes);
        EXPECT_EQ(static_cast<int>(records[i]->DataIds.size()), rows[i].dataIds);
        EXPECT_EQ(static_cast<int>(records[i]->SecondSets.size()), rows[i].secondBytes);
    }
    // The list has one entry, but that entry allows no value, so the size check above passes and
    // yet no second address is ever accepted.
    EXPECT_TRUE(FindIfsfDbRec("COMM DB")->SecondSets[0].none()) << "an empty second set";
}

// An identifier has meaning only within its database: 2 is Prod_Nb in PRODUCT DB but Prod_Price in
// PRODUCT PER FM DB. The answer type is idtNone in these rows except for Add_RecipientAddr, a
// command that is answered with an address.
TEST(IfsfDatabaseTest, DataIdentifiers)
{
    struct Row {
        const char* database;
        int id;
        const char* name;
        int type;
        int answer;
    };
    const Row rows[] = {
        {"COMM DB", 3, "Recipient_Addr_Table", idtAddressTable, idtNone},
        {"COMM DB", 11, "Add_RecipientAddr", idtCmd, idtAddress},
        {"CALC DB", 6, "Country_Code", idtBcd4, idtNone},
        {"CALC DB", 54, "Appl_Software_Ver", idtAsc12, idtNone},
        {"CALC DB", 59, "SW_Change_Date", idtBcd8, idtNone},
        {"PRODUCT DB", 2, "Prod_Nb", idtBcd8, idtNone},
        {"PRODUCT PER FM DB", 2, "Prod_Price", idtUnitPrice, idtNone},
        {"FUELLING POINT DB", 22, "Assign_Contr_ID", idtAddress, idtNone},
        {"FUELLING POINT DB", 35, "Current_Volume", idtAmount, idtNone},
        {"FUELLING POINT DB", 41, "Transaction_Sequnce_Nb", idtBcd4, idtNone},
        {"FUELLING POINT DB", 100, "FP_Status_Message", idtCmd, idtNone},
        {"LOGICAL NOZZLE DB", 20, "Log_Noz_Vol_Total", idtLongVolume, idtNone},
        {"FUELLING TRANSACTION DB", 5, "TR_Amount", idtAmount, idtNone},
        {"FUELLING TRANSACTION DB", 32, "Unlock_Transaction", idtCmd, idtNone},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TDBRegRec* db = FindIfsfDbRec(r.database);
        // Checked with ASSERT because the pointer is used next; a missing database ends the whole
        // test, not just this row.
        ASSERT_NE(db, nullptr);
        const TDataID* d = db->FindDataId(r.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Name, r.name);
        EXPECT_EQ(d->DataType, r.type);
        EXPECT_EQ(d->AnswerType, r.answer);
    }
    // An unknown identifier and an unknown database both give nullptr, so callers must check
    // before using the result.
    EXPECT_EQ(FindIfsfDbRec("CALC DB")->FindDataId(7), nullptr);
    EXPECT_EQ(FindIfsfDbRec("NO SUCH DB"), nullptr);
}

// An address belongs to a database only if its length fits and every byte is in the set for its
// position. So 0x41 alone is product 1, but 0x41 0x00 matches nothing, and a transaction whose
// last byte is 0x9A fails on that byte alone.
TEST(IfsfDatabaseTest, AddressesFindTheirDatabase)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> address;
        const char* database;  // nullptr: none
    };
    const Row rows[] = {
        {"communication", {0x00}, "COMM DB"},
        {"calculator", {0x01}, "CALC DB"},
        {"product 1", {0x41}, "PRODUCT DB"},
        {"product 8", {0x48}, "PRODUCT DB"},
        {"product 9 does not exist", {0x49}, nullptr},
        {"price per fuelling mode", {0x61, 0x12, 0x34, 0x56, 0x78, 0x11}, "PRODUCT PER FM DB"},
        {"fuelling mode 9 does not exist", {0x61, 0x12, 0x34, 0x56, 0x78, 0x19}, nullptr},
        {"fuelling point 1 comes first", {0x21}, "FUELLING POINT DB"},
        {"fuelling point 5 does not exist", {0x25}, nullptr},
        {"transaction", {0x22, 0x21, 0x00, 0x99}, "FUELLING TRANSACTION DB"},
        {"transaction number byte above 0x99", {0x22, 0x21, 0x00, 0x9A}, nullptr},
        {"wrong length", {0x41, 0x00}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TDBRegRec* db = IfsfDbRecForAddress(r.address.data(), static_cast<int>(r.address.size()));
        if (r.database == nullptr) {
            EXPECT_EQ(db, nullptr);
        } else {
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(db->Name, r.database);
        }
    }
    // The group forms, such as 0x40 for all products, are accepted through the second sets. COMM
    // DB refuses the same byte because its second set is empty.
    const std::uint8_t allProducts[] = {0x40};
    EXPECT_TRUE(FindIfsfDbRec("PRODUCT DB")->AcceptsSecondAddress(allProducts, 1));
    const std::uint8_t allNozzles[] = {0x10};
    EXPECT_TRUE(FindIfsfDbRec("LOGICAL NOZZLE DB")->AcceptsSecondAddress(allNozzles, 1));
    EXPECT_FALSE(FindIfsfDbRec("COMM DB")->AcceptsSecondAddress(allProducts, 1));
}

// The description of an address on a device of a subnet: the dispensers
// (subnet 1) hold the fuelling databases, any device its communication
// database; the group forms and the nozzles' two-byte addresses are no
// pattern of their own.
TEST(IfsfDatabaseTest, AddressesUnderTheirSubnet)
{
    struct Row {
        int subnet;
        std::vector<std::uint8_t> address;
        const char* database;  // nullptr: none
    };
    const Row rows[] = {
        {1, {0x21}, "FUELLING POINT DB"},
        {1, {0x21, 0x11}, nullptr},
        {5, {0x00}, "COMM DB"},
        {5, {0x01}, nullptr},
        {1, {0x01}, "CALC DB"},
        {1, {0x21, 0x21, 0x00, 0x05}, "FUELLING TRANSACTION DB"},
        {1, {0x21, 0x20, 0x00, 0x01}, nullptr},
        {2, {0x21}, nullptr},
    };
    for (const Row& r : rows) {
        // These rows have no name, so the subnet and the address length mark the failing one.
        SCOPED_TRACE(r.subnet);
        SCOPED_TRACE(static_cast<int>(r.address.size()));
        const TDBRegRec* db = FindIfsfDbRec(r.subnet, r.address.data(), static_cast<int>(r.address.size()));
        if (r.database == nullptr) {
            // The name is read only when the check fails, and then db is not null.
            EXPECT_EQ(db, nullptr) << db->Name;
        } else {
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(db->Name, r.database);
        }
    }
}

TEST(IfsfDatabaseTest, RegisterMore)
{
    // The size is compared with the one before, since the table is shared by the whole process and
    // the record added here stays in it.
    const size_t before = IfsfDbRecs().size();
    const TDBRegRec& added = RegisterIfsfDbRec("TEST DB", {IfsfByte(0x7E)}, {{1, idtBin16, "Test_Value", idtNone}}, {});
    EXPECT_EQ(IfsfDbRecs().size(), before + 1);
    // The reference returned and the pointer found are the same object, so the table hands out its
    // own record and not a copy.
    EXPECT_EQ(FindIfsfDbRec("TEST DB"), &added);
    EXPECT_EQ(IfsfDbRecs().front()->Name, "COMM DB") << "the standard ones stay first";
}

}  // namespace
}  // namespace pumps
