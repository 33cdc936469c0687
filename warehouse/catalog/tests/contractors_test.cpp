// Contractors, manufacturers, providers and clients on the demo station's
// desktop tables and a current trade database, reached through the
// warehouse database module: the list rows and their search, the checks
// before a delete (some on Firebird), and the card's loads and saves with
// their events.
#include "warehouse/catalog/contractors.h"

#include <gtest/gtest.h>

#include "data/events/catalogue_records.h"
#include "warehouse/catalog/tests/catalog_fixture.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

using rtl::Variant;

// Works on two databases: Desk and DeskValue reach the desktop tables, while Sql and Ware fill the
// trade database whose documents can block a delete. The rows are few and fixed, so the tests can
// name codes and counts outright.
class PartnersTest : public testing::CatalogTest {
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // The demo station's own rows go first, since the tests rely on exact lists and on the
        // next free code.
        for (const char* table : {"Contractors", "Manufacturers", "Providers", "Clients"})
            Desk(std::string("DELETE FROM \"") + table + "\"", {});
        // The four contractors cover the combinations of INN and KPP: neither, both, INN alone and
        // KPP alone. Row 0 is the "undefined" entry.
        Contractor(0, "Неопределено", Variant::Null(), Variant::Null());
        Contractor(1, "ООО Ромашка", Variant(std::string("7701000001")), Variant(std::string("770101001")));
        Contractor(2, "ИП Лютиков", Variant(std::string("500100000002")), Variant::Null());
        Contractor(3, "Без ИНН", Variant::Null(), Variant(std::string("770101003")));
        Desk("UPDATE \"Contractors\" SET \"FullName\" = 'Общество Ромашка', \"Note\" = 'старое' WHERE \"ID\" = 1", {});
        Desk("UPDATE \"Contractors\" SET \"FullName\" = 'Васильки и партнёры' WHERE \"ID\" = 2", {});
        // A manufacturer has no name or code of its own here, just the ID of its contractor.
        Desk("INSERT INTO \"Manufacturers\" (\"ContractorId\") VALUES (1)", {});
        // Provider codes and contractor IDs are crossed on purpose: provider 1 belongs to
        // contractor 2 and provider 2 to contractor 1, so mixing the two up shows at once.
        // Provider 1 is for fuel, provider 2 is an importer and sells wares.
        Desk("INSERT INTO \"Providers\" (\"ProviderCode\", \"ProviderName\", \"ContractorID\", \"IsImporter\", "
             "\"IsFuelProvider\", \"IsWareProvider\") VALUES (0, 'Поставщик', 0, 0, 0, 0), (1, 'Нефтебаза', 2, 0, 1, "
             "0), (2, 'Ромашка', 1, 1, 0, 1)",
             {});
        // Client 2 is the own organisation and has neither INN nor KPP. Client 1 has a KPP and a
        // balance of 150, which a later save must leave alone.
        Desk("INSERT INTO \"Clients\" (\"ClientCode\", \"ClientName\", \"INN\", \"KPP\", \"CurrentBalance\", "
             "\"IsOurFirm\") VALUES (1, 'Автобаза', '7702000001', '770201001', 150, 0), (2, 'Таксопарк', NULL, NULL, "
             "0, 1)",
             {});
        context.Dbm = dbm_.get();
        context.EventLog = &log;
        context.Confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
    }
    void Desk(const std::string& sql, const std::vector<Variant>& params) { dbm_->AFSDB().Exec(sql, params); }
    // Values are bound as parameters, so a NULL variant is stored as NULL and not as an empty
    // text. The row captions depend on that difference.
    void Contractor(int id, const std::string& name, const Variant& inn, const Variant& kpp)
    {
        Desk("INSERT INTO \"Contractors\" (\"ID\", \"Name\", \"INN\", \"KPP\") VALUES (?, ?, ?, ?)",
             {Variant(id), Variant(name), inn, kpp});
    }
    // Gives the first column of the first row. A query without rows also gives Null, so a missing
    // row and a NULL value look the same to the caller.
    Variant DeskValue(const std::string& sql)
    {
        const auto rows = dbm_->AFSDB().Query(sql, {});
        return rows.Rows.empty() ? Variant::Null() : rows.Rows[0][0];
    }
    // Joins code and caption in one text, so a single comparison checks both.
    std::vector<std::string> Names(TPartnerList& list)
    {
        std::vector<std::string> names;
        for (const auto& r : list.Reload())
            names.push_back(std::to_string(r.Code) + " " + r.Name);
        return names;
    }

    TPartnerContext context;
    testing::TMemoryShopLog log;
    std::vector<std::string> questions;
    bool answer = true;
};

TEST(PartnerRowName, InnThenKppOnlyWithAnInn)
{
    struct Case {
        Variant inn, kpp;
        const char* expected;
    };
    // A NULL INN hides the KPP as well, even when there is one. An empty text is not NULL, so the
    // last case still prints both labels with nothing after them.
    const std::vector<Case> cases{
        {Variant(std::string("7701")), Variant(std::string("7702")), "Ромашка    ИНН: 7701/КПП: 7702"},
        {Variant(std::string("7701")), Variant::Null(), "Ромашка    ИНН: 7701"},
        {Variant::Null(), Variant(std::string("7702")), "Ромашка"},
        {Variant(std::string("")), Variant(std::string("")), "Ромашка    ИНН: /КПП: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartnerRowName("Ромашка", c.inn, c.kpp), c.expected);
}

TEST_F(PartnersTest, EveryKindListsItsRowsWithInnAndKpp)
{
    struct Case {
        std::int32_t kind;
        std::vector<std::string> names;
    };
    // Providers appear under their contractor's name, not their own: provider 1 is stored as
    // "Нефтебаза" but listed as "ИП Лютиков". Importers are provider 2 plus provider 0, which is
    // listed although its importer flag is 0.
    const std::vector<Case> cases{
        {pkContractor,
         {"0 Неопределено", "1 ООО Ромашка    ИНН: 7701000001/КПП: 770101001", "2 ИП Лютиков    ИНН: 500100000002",
          "3 Без ИНН"}},
        {pkManufacturer, {"1 ООО Ромашка    ИНН: 7701000001/КПП: 770101001"}},
        {pkProvider,
         {"0 Неопределено", "1 ИП Лютиков    ИНН: 500100000002", "2 ООО Ромашка    ИНН: 7701000001/КПП: 770101001"}},
        {pkImporter, {"0 Неопределено", "2 ООО Ромашка    ИНН: 7701000001/КПП: 770101001"}},
        {pkClient, {"1 Автобаза    ИНН: 7702000001/КПП: 770201001", "2 Таксопарк"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TPartnerList list(context, c.kind, false);
        auto names = Names(list);
        // Sorted because the order of the rows is not what this test checks. Sorting as text works
        // while the codes have one digit.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
    TPartnerList providers(context, pkProvider, false);
    providers.Reload();
    const auto& rows = providers.Rows();
    const auto at = std::find_if(rows.begin(), rows.end(), [](const TPartnerRow& r) { return r.Code == 1; });
    ASSERT_NE(at, rows.end());
    EXPECT_TRUE(at->IsFuelProvider);
    EXPECT_FALSE(at->IsWareProvider);
    // The row keeps the contractor's ID beside its own code, here 2 for provider 1.
    EXPECT_EQ(at->ContractorId, 2);
}

TEST_F(PartnersTest, TheSearchComparesUpperCaseNamesFullNamesAndInn)
{
    struct Case {
        std::int32_t kind;
        const char* search;
        bool importersOnly;
        std::vector<std::int32_t> codes;
    };
    // "ромаш" finds "ООО Ромашка", so case is ignored for Cyrillic too. "%" is passed on as a
    // wildcard and matches all four contractors. Provider 1 matches "лют" but is no importer, so
    // with importers only it drops out and provider 0 alone remains. Without that filter provider
    // 0 has to match like the others.
    const std::vector<Case> cases{
        {pkContractor, "ромаш", false, {1}},
        {pkContractor, "ВАСИЛЬКИ", false, {2}},   // the full name
        {pkContractor, "5001", false, {2}},       // the INN
        {pkContractor, "O'Brien", false, {}},     // a quote stays inside the literal
        {pkContractor, "%", false, {0, 1, 2, 3}},
        {pkClient, "такс", false, {2}},
        {pkClient, "7702", false, {1}},
        {pkProvider, "лют", true, {0}},           // provider 0 is always listed with importers only
        {pkProvider, "лют", false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        TPartnerList list(context, c.kind, true);
        list.SetSearch(c.search);
        list.SetImportersOnly(c.importersOnly);
        std::vector<std::int32_t> codes;
        for (const auto& r : list.Reload())
            codes.push_back(r.Code);
        std::sort(codes.begin(), codes.end());
        // The SQL text is printed on a mismatch, which shows how the search was built in.
        EXPECT_EQ(codes, c.codes) << list.SelectSql();
    }
}

TEST_F(PartnersTest, TheImportersListHidesItsBox)
{
    // The importer kind is turned into the provider kind with the filter fixed on. Callers that
    // branch on Kind() therefore see a provider, and the attempt below to switch the filter off
    // has no effect.
    TPartnerList importers(context, pkImporter, true);
    EXPECT_EQ(importers.Kind(), pkProvider);
    EXPECT_FALSE(importers.ImportersBoxShown());
    importers.SetImportersOnly(false);
    EXPECT_TRUE(importers.ImportersOnly());
    TPartnerList providers(context, pkProvider, false);
    EXPECT_TRUE(providers.ImportersBoxShown());
    // Entry 0 cannot be opened, and a list created with true as its third argument opens nothing
    // that the same list with false would.
    EXPECT_FALSE(providers.CanOpen({0}));
    EXPECT_TRUE(providers.CanOpen({2}));
    EXPECT_FALSE(TPartnerList(context, pkProvider, true).CanOpen({2}));
}

TEST_F(PartnersTest, DeletesAreRefusedWhileTheRowIsUsed)
{
    // These rows give each refusal its cause: ware 50 uses manufacturer 1 and importer 2, a
    // receipt names provider 1, an expenditure names client 1, and a reservation names client 2.
    Ware({.code = 50, .name = "Сидр", .group = 0, .units = 1, .manufacturer = Variant(1)});
    Sql("UPDATE Wares SET AlcoImporterCode = 2 WHERE Code = 50");
    Sql("INSERT INTO WareComings (Code, DocNo, ProviderCode) VALUES (1, 'П-1', 1)");
    Sql("INSERT INTO WareCashlessExpenditure (Code, DocNo, ClientCode, SupplierCode) VALUES (1, 'Р-1', 1, 0)");
    Sql("INSERT INTO ReservingWares (Code, DocNo, ClientCode) VALUES (1, 'Б-1', 2)");
    struct Case {
        std::int32_t kind;
        std::int32_t code;
        const char* text;
    };
    // Contractors 1 and 2 are blocked by the desktop tables: 1 is a manufacturer and also provider
    // 2, and 2 is provider 1. Provider 0 is refused outright, whatever uses it.
    const std::vector<Case> cases{
        {pkProvider, 0, "Действие невозможно."},
        {pkProvider, 1, "Нельзя удалить этого поставщика/импортера (есть приходные документы)"},
        {pkProvider, 2, "Нельзя удалить этого поставщика/импортера.\n\rТ.к. он используется в качестве импортера у товаров."},
        {pkClient, 1, "Нельзя удалить этого клиента (есть расходные документы)"},
        {pkClient, 2, "Нельзя удалить этого клиента (на его имя зарезервированы товары)"},
        {pkManufacturer, 1, "Нельзя удалить этого производителя, т.к. он используется."},
        {pkContractor, 1, "Нельзя удалить этого контрагента, т.к. он используется."},
        {pkContractor, 2, "Нельзя удалить этого контрагента, т.к. он используется."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TPartnerList list(context, c.kind, false);
        list.Reload();
        const auto& rows = list.Rows();
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const TPartnerRow& r) { return r.Code == c.code; });
        ASSERT_NE(at, rows.end());
        // Delete takes the position in the loaded rows and not the code, so the row is looked up
        // first and turned into an index.
        const auto stop = list.Delete(static_cast<std::size_t>(at - rows.begin()));
        ASSERT_TRUE(stop.has_value());
        EXPECT_EQ(stop->Text, c.text);
        EXPECT_EQ(list.Rows().size(), rows.size());
    }
    // The checks run before the confirmation: a user is not asked about a delete that cannot
    // happen, and nothing is logged.
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(log.Types().empty());
}

TEST_F(PartnersTest, ADeleteAsksAndLogsByKind)
{
    struct Case {
        std::int32_t kind;
        std::int32_t code;
        bool answer;
        const char* question;
        std::vector<int> events;
        const char* remaining;  // a desktop count that must be 0 after
    };
    // The cases share one database and run in order. Contractor 3 must survive the declined delete
    // for the second case to remove it. No trade documents are added here, so provider 1 and
    // client 1, refused in the test above, can go. Deleting a client logs no event.
    const std::vector<Case> cases{
        {pkContractor, 3, false, "Вы действительно хотите удалить контрагента?", {}, nullptr},
        {pkContractor, 3, true, "Вы действительно хотите удалить контрагента?", {59},
         "SELECT COUNT(*) FROM \"Contractors\" WHERE \"ID\" = 3"},
        {pkProvider, 1, true, "Вы действительно хотите удалить поставщика/Импортера?", {59},
         "SELECT COUNT(*) FROM \"Providers\" WHERE \"ProviderCode\" = 1"},
        {pkClient, 1, true, "Вы действительно хотите удалить клиента?", {},
         "SELECT COUNT(*) FROM \"Clients\" WHERE \"ClientCode\" = 1"},
        {pkManufacturer, 1, true, "Вы действительно хотите удалить производителя?", {59},
         "SELECT COUNT(*) FROM \"Manufacturers\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // Questions and events pile up in the fixture, so they are cleared to let each case be
        // compared with an exact list.
        questions.clear();
        log.stored.clear();
        answer = c.answer;
        TPartnerList list(context, c.kind, false);
        list.Reload();
        const auto& rows = list.Rows();
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const TPartnerRow& r) { return r.Code == c.code; });
        ASSERT_NE(at, rows.end());
        const std::size_t before = rows.size();
        const auto stop = list.Delete(static_cast<std::size_t>(at - rows.begin()));
        EXPECT_EQ(questions, (std::vector<std::string>{c.question}));
        EXPECT_EQ(log.Types(), c.events);
        if (!c.answer) {
            ASSERT_TRUE(stop.has_value());
            // A declined delete returns a stop with an empty text. It differs from success, which
            // returns nothing, and leaves the caller no message to show.
            EXPECT_EQ(stop->Text, "");
            EXPECT_EQ(list.Rows().size(), before);
            // Leaves the loop body early because this case has no count query: its pointer is null
            // and must not reach DeskValue.
            continue;
        }
        EXPECT_FALSE(stop.has_value());
        // The deleted row also leaves the list's loaded rows, without another Reload by the
        // caller.
        EXPECT_EQ(list.Rows().size(), before - 1);
        EXPECT_EQ(rtl::VarToInt(DeskValue(c.remaining)), 0);
    }
}

TEST_F(PartnersTest, ANewContractorIsCheckedByInnAndNameAndItsEventCarriesTheNote)
{
    struct Case {
        const char* name;
        const char* inn;
        const char* refusal;
    };
    // The third case has an unused INN but a taken name, so passing the INN check does not skip
    // the name check. The last one has an empty INN and is accepted although contractors 0 and 3
    // have none either: a blank INN is no duplicate. Its quote also has to survive the insert.
    const std::vector<Case> cases{
        {"Новый", "7701000001", "Невозможно создать контрагента, т.к. контрагент с таким ИНН уже существует."},
        {"ИП Лютиков", "", "Невозможно создать контрагента, т.к. контрагент с таким именем уже существует."},
        {"ИП Лютиков", "999", "Невозможно создать контрагента, т.к. контрагент с таким именем уже существует."},
        {"O'Hara", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.stored.clear();
        TPartnerCard card(context, pkContractor);
        // A code of -1 opens a card for a new row.
        card.Load(-1, -1);
        EXPECT_EQ(card.Caption(), "Контрагент [Новый]");
        card.Name() = c.name;
        card.FullName() = "Полное";
        // Fields are found by name, so the test does not depend on their order. The reference
        // matters, as a copy would leave the card unchanged.
        for (auto& d : card.Details()) {
            if (d.Field == "INN")
                d.Value = c.inn;
            if (d.Field == "Note")
                d.Value = "примечание";
            if (d.Field == "KPP")
                d.Value = "123";
        }
        const auto stop = card.Save();
        EXPECT_EQ(stop ? stop->Text : "", c.refusal);
        if (*c.refusal) {
            EXPECT_TRUE(log.Types().empty());
        }
    }
    // The highest ID was 3, so the accepted contractor gets 4. The three refused attempts before
    // it used up no number.
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"Note\" FROM \"Contractors\" WHERE \"ID\" = 4")), "примечание");
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"Name\" FROM \"Contractors\" WHERE \"ID\" = 4")), "O'Hara");
    const auto records = log.Records();
    // The log was cleared at the start of the last case, so this is the event of the accepted
    // contractor alone.
    ASSERT_EQ(records.size(), 1u);
    const auto* rec = dynamic_cast<data::TContractorChangedRec*>(records[0].get());
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->ia);
    EXPECT_EQ(rec->id, 4);
    EXPECT_EQ(rec->n, "O'Hara");
    EXPECT_EQ(rec->kpp, "123");
    EXPECT_EQ(rec->ns, "примечание");
}

TEST_F(PartnersTest, AnExistingContractorsCardSavesOnlyAChange)
{
    TPartnerCard card(context, pkContractor);
    card.Load(1, 1);
    EXPECT_EQ(card.Name(), "ООО Ромашка");
    EXPECT_EQ(card.FullName(), "Общество Ромашка");
    EXPECT_EQ(card.Caption(), "Контрагент [Редактирование]");
    EXPECT_FALSE(card.Changed());
    // Saving an unchanged card succeeds without logging, so pressing OK on an untouched card
    // leaves no trace in the journal.
    EXPECT_EQ(card.Save(), std::nullopt);
    EXPECT_TRUE(log.Types().empty()) << "an unchanged card logs nothing";
    // Position 0 is the phones field, as the query below shows.
    card.Details()[0].Value = "+7 495 000";
    ASSERT_TRUE(card.Changed());
    EXPECT_EQ(card.Save(), std::nullopt);
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"Phones\" FROM \"Contractors\" WHERE \"ID\" = 1")), "+7 495 000");
    // A field the user did not touch keeps its stored value through the save.
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"INN\" FROM \"Contractors\" WHERE \"ID\" = 1")), "7701000001");
    EXPECT_EQ(log.Types(), (std::vector<int>{112}));
    // A successful save makes the current values the new starting point, so a second save would
    // find nothing to do.
    EXPECT_FALSE(card.Changed());
}

TEST_F(PartnersTest, AClientsSaveKeepsItsStoredKppAndBalance)
{
    TPartnerCard card(context, pkClient);
    card.Load(1, -1);
    EXPECT_EQ(card.Name(), "Автобаза");
    EXPECT_FALSE(card.FullNameShown());
    // The card offers no KPP for a client, so the save has no value for it and must leave the
    // stored one in place. The balance is in the same position.
    for (const auto& d : card.Details())
        EXPECT_NE(d.Field, "KPP");
    card.Name() = "Автобаза №2";
    EXPECT_EQ(card.Save(), std::nullopt);
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"ClientName\" FROM \"Clients\" WHERE \"ClientCode\" = 1")),
              "Автобаза №2");
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"KPP\" FROM \"Clients\" WHERE \"ClientCode\" = 1")), "770201001");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(DeskValue("SELECT \"CurrentBalance\" FROM \"Clients\" WHERE \"ClientCode\" = 1")),
                     150);
    EXPECT_TRUE(log.Types().empty()) << "clients log no event";
}

TEST_F(PartnersTest, OnlyOneClientIsTheOwnOrganisation)
{
    TPartnerCard card(context, pkClient);
    card.Load(1, -1);
    ASSERT_EQ(card.Flags().size(), 1u);
    // Client 2 already holds the flag, so setting it on client 1 has to be refused.
    card.Flags()[0].Value = true;
    const auto stop = card.Save();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->Text, "Невозможно сохранить клиента. Т.к. флаг \"собственная организация\" уже установлен у "
                          "другого клиента.");
    TPartnerCard own(context, pkClient);
    own.Load(2, -1);
    // An edit is needed because an unchanged card might be skipped before the check. The check
    // must leave out the card's own row, or client 2 could not be saved while holding the flag.
    own.Details()[1].Value = "Москва";
    EXPECT_EQ(own.Save(), std::nullopt) << "the own organisation itself may be saved";

    TPartnerCard added(context, pkClient);
    added.Load(-1, -1);
    added.Name() = "Новый клиент";
    EXPECT_EQ(added.Save(), std::nullopt);
    // The highest client code was 2, so the new one gets 3. Its flag is left off, so the existing
    // own organisation does not stand in its way.
    EXPECT_EQ(added.Code(), 3);
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"ClientName\" FROM \"Clients\" WHERE \"ClientCode\" = 3")),
              "Новый клиент");
}

TEST_F(PartnersTest, ANewProviderTakesItsContractorAndStartsWithFlagsCleared)
{
    TPartnerCard card(context, pkProvider);
    // The second argument is the contractor the new provider is made for. The name comes from
    // contractor 3, and the details cannot be edited here since they belong to that contractor.
    card.Load(-1, 3);
    EXPECT_EQ(card.Name(), "Без ИНН");
    EXPECT_FALSE(card.DetailsEditable());
    ASSERT_EQ(card.Flags().size(), 3u);
    // A new role starts with no flag set, so the user has to choose what the provider is for.
    for (const auto& f : card.Flags())
        EXPECT_FALSE(f.Value) << f.Field;
    card.Flags()[2].Value = true;  // importer
    EXPECT_EQ(card.Save(), std::nullopt);
    // Providers 0 to 2 exist, so the next code is 3. It equals the contractor's ID by coincidence,
    // so these checks alone would not reveal the two being swapped.
    EXPECT_EQ(card.Code(), 3);
    EXPECT_EQ(rtl::VarToInt(DeskValue("SELECT \"ContractorID\" FROM \"Providers\" WHERE \"ProviderCode\" = 3")), 3);
    EXPECT_EQ(rtl::VarToInt(DeskValue("SELECT \"IsImporter\" FROM \"Providers\" WHERE \"ProviderCode\" = 3")), 1);
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"ProviderName\" FROM \"Providers\" WHERE \"ProviderCode\" = 3")),
              "Без ИНН");
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    const auto* rec = dynamic_cast<data::TProviderChangeRec*>(records[0].get());
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->add);
    EXPECT_EQ(rec->pcd, 3);
    EXPECT_EQ(rec->cid, 3);
    EXPECT_TRUE(rec->isi);
    EXPECT_FALSE(rec->isfp);

    TPartnerCard existing(context, pkProvider);
    existing.Load(1, 2);
    EXPECT_EQ(existing.Caption(), "Поставщик/Импортер [Редактирование] [Код контрагента - 2]");
    // Flag 0 is the fuel flag that the fixture set for provider 1, and flag 1 is the ware flag, as
    // the query after the save shows.
    EXPECT_TRUE(existing.Flags()[0].Value);
    existing.Flags()[1].Value = true;
    EXPECT_EQ(existing.Save(), std::nullopt);
    EXPECT_EQ(rtl::VarToInt(DeskValue("SELECT \"IsWareProvider\" FROM \"Providers\" WHERE \"ProviderCode\" = 1")), 1);
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"ProviderName\" FROM \"Providers\" WHERE \"ProviderCode\" = 1")),
              "Нефтебаза") << "the role's save keeps the name the station's programs show";
}

TEST_F(PartnersTest, ANewManufacturerIsItsContractor)
{
    TPartnerCard card(context, pkManufacturer);
    card.Load(-1, 2);
    EXPECT_EQ(card.FullName(), "Васильки и партнёры");
    EXPECT_FALSE(card.FlagsShown());
    // Nothing was edited, yet the row is written: a new card is saved even without changes, unlike
    // an existing one.
    EXPECT_EQ(card.Save(), std::nullopt);
    // The new row's code is the contractor's ID, so no number is assigned and contractor 2 becomes
    // manufacturer 2.
    EXPECT_EQ(card.Code(), 2);
    EXPECT_EQ(rtl::VarToInt(DeskValue("SELECT COUNT(*) FROM \"Manufacturers\" WHERE \"ContractorId\" = 2")), 1);
    EXPECT_EQ(log.Types(), (std::vector<int>{111}));
    // Adding the manufacturer role leaves the contractor's own name as it was.
    EXPECT_EQ(rtl::VarToStr(DeskValue("SELECT \"Name\" FROM \"Contractors\" WHERE \"ID\" = 2")), "ИП Лютиков");
}

}  // namespace
}  // namespace warehouse
