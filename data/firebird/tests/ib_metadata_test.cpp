/*
 * Checks how rows of the system tables become descriptions of columns, relations, keys and
 * procedures. The first tests feed hand-made rows to the parsing functions and need no server; the
 * last one reads a real schema through the database's cache. Column descriptions come first in
 * both, because key weights are sums of the column sizes found there.
 */
#include <gtest/gtest.h>

#include "data/firebird/ib_metadata.h"
#include "fb_fixture.h"

namespace data {
namespace {

TEST(IbMetadataRules, DescriptionDirectives)
{
    // The texts of a row are parsed in order into one field description, domain before column. A
    // later directive replaces only what it names: the column's label wins while the domain's
    // format "#" stays. In the last row "{$F 0.00}" has no colon, so the scan ends there with
    // label "a" and no format.
    struct Row {
        const char* name;
        std::vector<std::string> texts;
        const char* label;
        const char* format;
    } rows[] = {
        {"label and format", {"Цена {$T:Код}{$F:0.00} прочее"}, "Код", "0.00"},
        {"unclosed directive gives nothing", {"{$T:Код"}, "", ""},
        {"column overrides domain", {"{$T:Домен}{$F:#}", "{$t:Колонка}"}, "Колонка", "#"},
        {"scan stops at the first incomplete one", {"{$T:a}{$F 0.00}{$X:y}"}, "a", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFieldInfo f;
        for (const auto& t : r.texts)
            f.ParseFieldDescription(t);
        EXPECT_EQ(r.label, f.DisplayLabel());
        EXPECT_EQ(r.format, f.DisplayFormat());
    }
}

TEST(IbMetadataRules, KindsAndStorage)
{
    EXPECT_EQ(TFieldInfo::kindBoolean, FieldKindOf("BOOLEAN_FLAG", 0, 7, 2));
    EXPECT_EQ(TFieldInfo::kindCurrency, FieldKindOf("D_MONEY", -2, 16, 8));
    EXPECT_EQ(TFieldInfo::kindCurrency, FieldKindOf("MONEY_BOOL", 0, 7, 2)) << "currency is tested first";
    // The name alone does not decide: D_GUID with a length of 16 is a GUID, with 38 it is plain.
    EXPECT_EQ(TFieldInfo::kindGuid, FieldKindOf("D_GUID", 0, 14, 16));
    EXPECT_EQ(TFieldInfo::kindPlain, FieldKindOf("D_GUID", 0, 14, 38));
    std::uint8_t cls = 0;
    std::int32_t size = 0;
    StorageClassOf(8, 4, cls, size);
    EXPECT_EQ(4, cls);
    EXPECT_EQ(4, size);
    StorageClassOf(37, 40, cls, size);
    EXPECT_EQ(2, cls);
    // 82 agrees with 2 * 40 + 2, the weight a VARCHAR(40) has in the key test further down.
    EXPECT_EQ(82, size);
    StorageClassOf(99, 4, cls, size);
    // The variables still hold 2 and 82 from the call before, so the zeros show that an unknown
    // type resets both outputs.
    EXPECT_EQ(0, cls);
    EXPECT_EQ(0, size);
}

// The rows the server answers, read without a server; odd values from a
// damaged or hostile server read without overflow or failure.
TEST(IbMetadataRules, RowsAsTheServerSendsThem)
{
    using rtl::Variant;
    const Variant null = Variant::Null();
    // The values stand in this order: name, not-null flag, computed source, column default, domain
    // default, domain name, type, length, scale, column description, domain description. A row may
    // end early; what is absent reads as null.
    struct Row {
        const char* name;
        std::vector<Variant> values;
        const char* fieldName;
        bool nullable;
        bool computed;
        const char* defaultSource;
        int kind;
        std::int32_t size;
        const char* label;
    } rows[] = {
        {"boolean column with a default and hints",
         {Variant("FLAG   "), Variant(1), null, Variant("DEFAULT 0"), Variant("DEFAULT 1"), Variant("BOOLEAN_FLAG"),
          Variant(7), Variant(2), Variant(0), Variant("{$T:Колонка}"), Variant("{$T:Домен}")},
         "FLAG", false, false, "0", TFieldInfo::kindBoolean, 2, "Колонка"},
        {"column default missing: the domain's", {Variant("N"), null, null, null, Variant("default 5"), Variant("D")},
         "N", true, false, "5", TFieldInfo::kindPlain, 0, ""},
        {"computed column", {Variant("C"), Variant(0), Variant("blr"), null, null, Variant("D"), Variant(8), Variant(4)},
         "C", true, true, "", TFieldInfo::kindPlain, 4, ""},
        {"length beyond SMALLINT does not overflow",
         {Variant("W"), null, null, null, null, Variant("D"), Variant(37), Variant(0x7FFFFFFF)}, "W", true, false, "",
         TFieldInfo::kindPlain, 0x7FFFFFFF, ""},
        {"negative length", {Variant("X"), null, null, null, null, Variant("D"), Variant(14), Variant(-0x7FFFFFFF)},
         "X", true, false, "", TFieldInfo::kindPlain, -0x7FFFFFFF - 1, ""},
        {"row cut short", {Variant("S")}, "S", true, false, "", TFieldInfo::kindPlain, 0, ""},
        {"empty row", {}, "", true, false, "", TFieldInfo::kindPlain, 0, ""},
    };
    // The first row shows most of the rules together: the padding of "FLAG   " is cut, the word
    // DEFAULT is removed, and the column's default and label win over the domain's. The two
    // extreme lengths must end at the limits of a 32-bit integer and not wrap round.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto f = TableColumnOfRow(r.values);
        EXPECT_EQ(f->fieldName, r.fieldName);
        EXPECT_EQ(f->nullable, r.nullable);
        EXPECT_EQ(f->computed, r.computed);
        EXPECT_EQ(f->defaultSource, r.defaultSource);
        EXPECT_EQ(f->kind, r.kind);
        EXPECT_EQ(f->size, r.size);
        EXPECT_EQ(f->DisplayLabel(), r.label);
    }
    // A missing value is tolerated, but text in the place of the not-null flag is an error.
    EXPECT_THROW(TableColumnOfRow(std::vector<Variant>{Variant("A"), Variant("не число")}), rtl::Exception);

    // Keys: one index over two columns outweighs a single-column one.
    TRelationInfo info;
    // FLAG with size 2 and C with size 4 supply the weights, so they have to be added before any
    // key refers to them.
    info.AddFieldInfo(TableColumnOfRow(rows[0].values));
    info.AddFieldInfo(TableColumnOfRow(rows[2].values));
    // Carries the constraint name from one call to the next: the same name extends the last key, a
    // different one starts a new key. Rows of one constraint must therefore arrive together.
    std::string current;
    AddUniqueKeyColumn(info, current, std::vector<Variant>{Variant("U1"), Variant("FLAG"), Variant("UNIQUE")});
    AddUniqueKeyColumn(info, current, std::vector<Variant>{Variant("PK"), Variant("C"), Variant("PRIMARY KEY")});
    AddUniqueKeyColumn(info, current, std::vector<Variant>{Variant("PK"), Variant("FLAG"), Variant("PRIMARY KEY")});
    // An empty row still counts as a key of its own, which makes three.
    AddUniqueKeyColumn(info, current, std::vector<Variant>{});
    SortUniqueKeys(info);
    ASSERT_EQ(info.uniqueKeys.size(), 3u);
    // PK weighs 4 + 2 = 6 and moves ahead of U1 with 2. Its columns keep the order in which they
    // arrived, C before FLAG.
    EXPECT_EQ(info.uniqueKeys[0], (std::pair<std::string, std::int32_t>{"C;FLAG", 6}));
    EXPECT_EQ(info.primaryKeyFields, "C;FLAG");

    const auto view = RelationOfRow(std::vector<Variant>{Variant("select"), Variant(8), Variant("V  "), null});
    EXPECT_EQ(view->relationType, TRelationType::rtSingleTableView);
    EXPECT_EQ(view->name, "V");
    // Without any values the relation falls back to a base table.
    EXPECT_EQ(RelationOfRow(std::vector<Variant>{})->relationType, TRelationType::rtBaseTable);
    const auto viewColumn = ViewColumnOfRow(
        std::vector<Variant>{Variant("VC"), Variant("GOODS "), Variant("CODE "), Variant("D"), null, null, null,
                             Variant("{$F:0}")});
    EXPECT_EQ(viewColumn->baseRelation, "GOODS");
    EXPECT_EQ(viewColumn->baseFieldName, "CODE");
    EXPECT_EQ(viewColumn->DisplayFormat(), "0");
    TProcedureInfo procedure;
    AddProcedureParam(procedure, std::vector<Variant>{Variant("IN1 "), Variant(0)});
    AddProcedureParam(procedure, std::vector<Variant>{Variant("OUT1"), Variant(1)});
    // A missing direction counts as 0, an input, so there are two inputs and the last name is
    // empty.
    AddProcedureParam(procedure, std::vector<Variant>{});
    EXPECT_EQ(procedure.inputCount, 2);
    EXPECT_EQ(procedure.outputCount, 1);
    EXPECT_EQ(procedure.paramNames, (std::vector<std::string>{"IN1", "OUT1", ""}));
}

class IbMetadata : public testing::FirebirdTest {};

// Goes through the cache from a miss to a discard, so the order of the steps is part of the test.
// The schema gives each kind of column, a table with two keys and a view joining two tables.
TEST_F(IbMetadata, TablesViewsKeysAndProcedures)
{
    auto db = CreateAndOpen();
    Exec(*db, "CREATE DOMAIN BOOLEAN_FLAG AS SMALLINT");
    Exec(*db, "CREATE DOMAIN D_MONEY AS NUMERIC(15,2)");
    Exec(*db,
         "CREATE TABLE WARE (A INTEGER NOT NULL, B INTEGER NOT NULL, CODE VARCHAR(40) NOT NULL, "
         "ACTIVE BOOLEAN_FLAG DEFAULT 1, PRICE D_MONEY, CALC COMPUTED BY (A + B), "
         "CONSTRAINT PK_WARE PRIMARY KEY (A, B), CONSTRAINT UQ_WARE UNIQUE (CODE))");
    Exec(*db, "COMMENT ON COLUMN WARE.CODE IS '{$T:Код}{$F:0.00}'");
    Exec(*db, "CREATE TABLE GRP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    Exec(*db, "CREATE VIEW WV (WA, WB, WCODE, GID, GNAME, X) AS SELECT W.A, W.B, W.CODE, G.ID, G.NAME, W.A * 2 "
              "FROM WARE W JOIN GRP G ON G.ID = W.A");
    Exec(*db, "CREATE PROCEDURE P (I1 INTEGER, I2 INTEGER) RETURNS (O1 INTEGER) AS BEGIN O1 = I1; END");

    // The failed lookup is remembered, so creating the table afterwards does not change the
    // answer.
    EXPECT_EQ(nullptr, db->GetRelationInfo("NOPE"));
    Exec(*db, "CREATE TABLE NOPE (I INTEGER)");
    EXPECT_FALSE(db->TableExists("nope")) << "a missing table stays missing until the cache is discarded";
    // Two things hide the new table: the remembered miss, which this call drops, and the old
    // snapshot, which ends when the pending work runs. Both have to go before the next lookup.
    db->DiscardMetadataCache();
    dispatcher_.ProcessPending();  // the internal transaction's snapshot ends
    EXPECT_TRUE(db->TableExists("nope"));

    auto ware = db->GetRelationInfo("ware");
    ASSERT_TRUE(ware);
    // The same object comes back whichever case the name is written in, so callers share one
    // cached item.
    EXPECT_EQ(ware, db->GetRelationInfo("WARE"));
    EXPECT_EQ(TRelationType::rtBaseTable, ware->relationType);
    ASSERT_EQ(6u, ware->fields.size());
    // The primary key is kept apart from the sorted list, where the heavier CODE comes first.
    EXPECT_EQ("A;B", ware->primaryKeyFields);
    ASSERT_EQ(2u, ware->uniqueKeys.size());
    EXPECT_EQ("CODE", ware->uniqueKeys[0].first) << "VARCHAR(40) weighs 82, two INTEGERs 8";
    EXPECT_EQ(82, ware->uniqueKeys[0].second);
    EXPECT_EQ(8, ware->uniqueKeys[1].second);
    auto code = ware->FieldInfo("code");
    ASSERT_TRUE(code);
    EXPECT_EQ("Код", code->DisplayLabel());
    EXPECT_EQ("0.00", code->DisplayFormat());
    EXPECT_FALSE(code->nullable);
    EXPECT_TRUE(ware->FieldInfo("ACTIVE")->IsBoolean());
    EXPECT_EQ("1", ware->FieldInfo("ACTIVE")->defaultSource);
    EXPECT_TRUE(ware->FieldInfo("PRICE")->IsCurrency());
    EXPECT_TRUE(ware->FieldInfo("CALC")->computed);
    // The name is found without regard to case but quoted in its stored form, since quoted names
    // are case-sensitive in SQL. An unknown column raises and gives no text.
    EXPECT_EQ("\"CODE\"", ware->QuotedFieldName("code"));
    EXPECT_THROW(ware->QuotedFieldName("nope"), EDatabaseError);

    auto view = db->GetRelationInfo("WV");
    ASSERT_TRUE(view);
    EXPECT_EQ(TRelationType::rtMultiTableView, view->relationType);
    // FieldInfo returns the general column type; the base relation and base column exist only in
    // the view's own type.
    auto wcode = std::dynamic_pointer_cast<TViewFieldInfo>(view->FieldInfo("WCODE"));
    ASSERT_TRUE(wcode);
    EXPECT_EQ("WARE", wcode->baseRelation);
    EXPECT_EQ("CODE", wcode->baseFieldName);
    EXPECT_EQ("Код", wcode->DisplayLabel()) << "the base column's directive";
    // X is W.A * 2 and has no single base column behind it.
    EXPECT_TRUE(view->FieldInfo("X")->computed);
    ASSERT_EQ(1u, view->uniqueKeys.size());
    // GRP comes before WARE. GRP gives ID, seen in the view as GID. WARE gives its heaviest key
    // CODE, seen as WCODE, although A and B are mapped too. A joined row needs both parts to be
    // unique.
    EXPECT_EQ("GID;WCODE", view->uniqueKeys[0].first) << "base relations in name order, each its first mapped key";

    auto proc = db->GetProcedureInfo("p");
    ASSERT_TRUE(proc);
    EXPECT_EQ(2, proc->inputCount);
    EXPECT_EQ(1, proc->outputCount);
    EXPECT_EQ((std::vector<std::string>{"I1", "I2", "O1"}), proc->paramNames);
    EXPECT_EQ(nullptr, db->GetProcedureInfo("NO_PROC"));
    // An item a caller holds outlives the discarded cache.
    db->DiscardMetadataCache();
    // The caller's shared pointer keeps the item alive; the cache has only let go of its own
    // reference.
    EXPECT_EQ("A;B", ware->primaryKeyFields);
    dispatcher_.ProcessPending();
    // The internal transaction ends in the dispatcher's pending work, so this holds only after
    // ProcessPending.
    EXPECT_FALSE(db->InternalTransaction().Active());
}

}  // namespace
}  // namespace data
