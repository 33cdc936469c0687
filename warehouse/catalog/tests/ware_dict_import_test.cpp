// The ware dictionary import: the reader over malformed files, the VAT
// texts, and runs on a current trade database with the log read back.
#include "warehouse/catalog/ware_dict_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/xml/xml_document.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"

namespace warehouse {
namespace {

// The lines become one text with a newline after each, so that EXPECT_EQ on two logs compares
// everything at once and gtest can show a failure as a line diff instead of two long vectors.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// A text that the XML loader refuses is handed on as an empty document, so the refusal still comes
// from ReadWareDict. The "no document" case below, with "<<<", depends on this.
TWareDictReadResult Read(const std::string& xml)
{
    core::TXMLDocument doc;
    if (!doc.LoadFromString(xml))
        return ReadWareDict(core::TXMLDocument());
    return ReadWareDict(doc);
}

TEST(WareDictReader, MalformedFilesAreRefusedWithTheirReason)
{
    struct Case {
        const char* name;
        const char* xml;
        TWareDictError expected;
    };
    // Prefix of the messages for missing or unreadable attributes and for a file that is no XML.
    // Those cases carry an empty second text, while the faults of structure carry two worded
    // texts.
    const char* const exc = "Произошла исключительная ситуация: ";
    // The element name in a message is the one found in the file, here g, w or p. A number too
    // large for 32 bits, 99999999999 against a maximum of 2147483647, gets the same message as
    // "x1", so an overflowing code is refused and not cut down to some other code.
    const std::vector<Case> cases{
        {"another root", "<dict/>",
         {"Неправильный формат файла: ожидается корневой элемент wareDict, встречен dict", "Неправильный формат файла"}},
        {"no groups", "<wareDict><wares/></wareDict>", {"Не найден элемент groups", "Не найдены описания групп товаров"}},
        {"group without wares", "<wareDict><groups><g name=\"Соки\" parentName=\"\"/></groups></wareDict>",
         {"Не найден элемент wares елемента groups под именем Соки", "Не найдены описания товаров группы Соки"}},
        {"group without name", "<wareDict><groups><g parentName=\"\"><wares/></g></groups></wareDict>",
         {std::string(exc) + "у элемента g нет атрибута name", ""}},
        {"group without parentName", "<wareDict><groups><g name=\"A\"><wares/></g></groups></wareDict>",
         {std::string(exc) + "у элемента g нет атрибута parentName", ""}},
        {"group code no number",
         "<wareDict><groups><g name=\"A\" parentName=\"\" code=\"x1\"><wares/></g></groups></wareDict>",
         {std::string(exc) + "\"x1\" не является целым числом (атрибут code элемента g)", ""}},
        {"group code beyond 32 bits",
         "<wareDict><groups><g name=\"A\" parentName=\"\" code=\"99999999999\"><wares/></g></groups></wareDict>",
         {std::string(exc) + "\"99999999999\" не является целым числом (атрибут code элемента g)", ""}},
        {"ware without name",
         "<wareDict><groups><g name=\"A\" parentName=\"\"><wares><w code=\"1\"/></wares></g></groups></wareDict>",
         {std::string(exc) + "у элемента w нет атрибута name", ""}},
        {"unit code no number",
         "<wareDict><groups><g name=\"A\" parentName=\"\"><wares><w name=\"B\" unitCode=\"1.5\"/></wares></g>"
         "</groups></wareDict>",
         {std::string(exc) + "\"1.5\" не является целым числом (атрибут unitCode элемента w)", ""}},
        {"property code no number",
         "<wareDict><groups><g name=\"A\" parentName=\"\"><wares><w name=\"B\"><props><p code=\"z\" value=\"1\"/>"
         "</props></w></wares></g></groups></wareDict>",
         {std::string(exc) + "\"z\" не является целым числом (атрибут code элемента p)", ""}},
        {"no document", "<<<", {std::string(exc) + "файл не является документом XML", ""}},
    };
    for (const Case& c : cases) {
        // A refused file gives no dictionary at all, even where some of its groups were sound.
        // Both texts of the error are compared together, and the case name tells which row failed.
        const TWareDictReadResult r = Read(c.xml);
        EXPECT_FALSE(r.dict) << c.name;
        EXPECT_EQ(r.error, c.expected) << c.name;
    }
}

// The reader goes by position in the tree, not by tag: group and any both count as groups, ware
// and x as wares, p and q as properties.
TEST(WareDictReader, ReadsEveryChildWhateverItsName)
{
    // Of the four properties two survive: the one with code 2 but no value and the one with a
    // value but no code are dropped without an error. The later q with code 2 is kept, so the
    // dropped p does not block its code.
    const TWareDictReadResult r = Read(
        "<wareDict><groups>"
        "<group name=\"Соки\" parentName=\"Напитки\" code=\" 12 \"><wares>"
        "<ware name=\"Сок\" code=\"-1\" unitCode=\"2\" nds=\"10,00\"><props>"
        "<p code=\"1\" value=\"красный\"/><p code=\"2\"/><p value=\"без кода\"/><q code=\"2\" value=\"1 л\"/>"
        "</props></ware><x name=\"Вода\"/></wares></group>"
        "<any name=\"Напитки\" parentName=\"\"><wares/></any>"
        "</groups></wareDict>");
    // An ASSERT, because the lines below dereference the dictionary and would be undefined on an
    // empty one. The size checks guard the indexing in the same way.
    ASSERT_TRUE(r.dict);
    ASSERT_EQ(r.dict->groups.size(), 2u);
    const TWareDictGroup& g = r.dict->groups[0];
    EXPECT_EQ(g.name, "Соки");
    EXPECT_EQ(g.parentName, "Напитки");
    // The attribute is " 12 ", so blanks around a number are accepted.
    EXPECT_EQ(g.code, 12);
    ASSERT_EQ(g.wares.size(), 2u);
    EXPECT_EQ(g.wares[0].code, -1);
    EXPECT_EQ(g.wares[0].unitCode, 2);
    // VAT stays the text of the file at this stage; turning it into a number is left to
    // ParseWareDictNds.
    EXPECT_EQ(g.wares[0].nds, "10,00");
    EXPECT_EQ(g.wares[0].props, (std::vector<TWareDictProp>{{1, "красный"}, {2, "1 л"}}));
    // A ware needs nothing but a name. The absent attributes come out as two empty optionals and a
    // zero, and the missing props element as an empty list.
    EXPECT_EQ(g.wares[1], (TWareDictWare{"Вода", std::nullopt, 0, std::nullopt, {}}));
    // An empty wares element is valid; it is a missing one that gets the file refused.
    EXPECT_TRUE(r.dict->groups[1].wares.empty());
}

TEST(WareDictReader, VatTexts)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // An empty optional means the text is no VAT value, which differs from "0", a valid rate of
    // zero. Comma and point both serve as the decimal mark, but "1e2" and "nan", which the usual C
    // conversions would accept, are refused, as is a number with anything after it, such as "18%".
    const std::vector<Case> cases{{"18", 18},    {"18,00", 18}, {"18.00", 18},        {" 10.5 ", 10.5},
                                  {"0", 0},      {"", {}},      {"восемнадцать", {}}, {"18%", {}},
                                  {"1e2", {}},   {"nan", {}},   {"1,2,3", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseWareDictNds(c.text), c.expected) << c.text;
}

// Runs the import against the database of the ware card fixture and records what it reports
// through its callbacks. The base class supplies the storage, the query helpers and failOn, which
// makes a matching SQL statement fail.
class WareDictImportTest : public testing::WareCardTest {
public:
    // The base goes first, since the import context takes a raw pointer to the storage. The
    // callbacks capture this and write into the fields below.
    void SetUp() override
    {
        WareCardTest::SetUp();
        lines.clear();
        boxes.clear();
        resets = 0;
        import.storage = storage.get();
        import.log = [this](const std::string& l) { lines.push_back(l); };
        import.error = [this](const std::string& t) { boxes.push_back(t); };
        import.resetWaresVer = [this] { ++resets; };
    }
    // Clearing first means that lines and boxes describe the latest run alone, which tests with
    // two runs rely on. The text has to be well-formed XML, though its structure may be wrong.
    // "dict.xml" is just the name that the log shows; no file is opened.
    bool Run(const std::string& xml)
    {
        lines.clear();
        boxes.clear();
        core::TXMLDocument doc;
        EXPECT_TRUE(doc.LoadFromString(xml));
        return ImportWareDict(import, doc, "dict.xml");
    }
    std::string Str(const std::string& sql) { return rtl::VarToStr(Value(sql)); }

    TWareImportContext import;
    // Log lines in the order they were reported.
    std::vector<std::string> lines;
    // Texts passed to the error callback, kept apart from the log because the two can word the
    // same failure differently.
    std::vector<std::string> boxes;
    // Number of times the import asked for the ware version to be reset; Run does not clear it.
    int resets = 0;
};

// Covers the ways a row is matched: "Сок яблочный" has no code and is found by name as ware 5,
// "Сок томатный" is unknown and gets created, and the group with code 3 and ware 6 are found by
// code, so the differing group name becomes a rename.
const char* const kDictFile =
    "<wareDict><groups>"
    // A group before its parent: loop A maps both before loop B.
    "<g name=\"Соки\" parentName=\"Напитки новые\"><wares>"
    "<w name=\"Сок яблочный\" unitCode=\"1\" nds=\"18,00\"><props><p code=\"1\" value=\"зелёный\"/></props></w>"
    "<w name=\"Сок томатный\" nds=\"18.00\"/>"
    "</wares></g>"
    "<g name=\"Напитки новые\" parentName=\"\" code=\"3\"><wares>"
    "<w name=\"Вода\" code=\"6\" unitCode=\"2\" nds=\"десять\"/>"
    "</wares></g>"
    "</groups></wareDict>";

TEST_F(WareDictImportTest, ARunLogsEveryChangeAndASecondRunChangesNothing)
{
    // Gives ware 6 a property to lose: the file lists none for it, so the run drops this row.
    // Without the row there would be no reset line for ware 6, just as the second run below has
    // none.
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (6, 2, NULL)");
    ASSERT_TRUE(Run(kDictFile));
    // The order is part of the check. Group 4 is created with parent 0 and moved under 3
    // afterwards, because its parent comes later in the file. The VAT text "десять" is reported as
    // unreadable and the ware still goes from 0 to 18, the rate used in its place. The unit code 1
    // of ware 5 equals the stored one and leaves no line.
    const std::vector<std::string> expected{
        "Начат импорт из файла dict.xml",
        "Первый проход: обработка групп",
        "Создана группа \"Соки\" с кодом 4",
        "Перемещаем группу 4: код старого предка = 0, код нового предка = 3",
        "Изменено название группы с кодом 3: старое имя = \"Напитки\", новое имя = \"Напитки новые\"",
        "Второй проход: обработка товаров",
        "Изменён код группы для товара \"Сок яблочный\" с кодом 5: старый код = \"3\", новый код = \"4\"",
        "Изменён НДС для товара \"Сок яблочный\" с кодом 5: старый НДС = 10, новый НДС = 18",
        "К товару с кодом 5 добавлено свойство с кодом 1 и значением \"зелёный\"",
        "Создан товар \"Сок томатный\" с кодом 8",
        "Нераспознанное значение НДС = \"десять\"",
        "Изменён код единицы измерения для товара \"Вода\" с кодом 6: старый код ед. изм. = \"1\", новый код ед. "
        "изм. = \"2\"",
        "Изменён НДС для товара \"Вода\" с кодом 6: старый НДС = 0, новый НДС = 18",
        "У товара с кодом 6 сброшены все свойства",
        "Импорт справочника товаров и услуг завершён",
    };
    EXPECT_EQ(Joined(lines), Joined(expected));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Str("SELECT GroupName FROM WareGroups WHERE GroupCode = 3"), "Напитки новые");
    EXPECT_EQ(Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 4"), 3);
    EXPECT_EQ(Count("SELECT GroupCode FROM Wares WHERE Code = 8"), 4);
    EXPECT_EQ(Count("SELECT NDS FROM Wares WHERE Code = 8"), 18);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 6"), 0);
    // The property row holds the code of a value, not its text, so the text has to be fetched
    // through WARE_PROP_VALUES.
    EXPECT_EQ(Str("SELECT v.Prop_Value FROM WareProps p JOIN WARE_PROP_VALUES v ON v.Code = p.Prop_Value_Code "
                  "WHERE p.WareCode = 5 AND p.PropCode = 1"),
              "зелёный");

    // The same file again: "Соки" and "Сок томатный" are now found by name, so nothing is created
    // twice.
    ASSERT_TRUE(Run(kDictFile));
    // Properties are dropped and added again even when they are equal, hence the two lines for
    // ware 5. The unreadable VAT is reported on each run, but 18 is already stored, so no change
    // line follows it.
    const std::vector<std::string> again{
        "Начат импорт из файла dict.xml",
        "Первый проход: обработка групп",
        "Второй проход: обработка товаров",
        "У товара с кодом 5 сброшены все свойства",
        "К товару с кодом 5 добавлено свойство с кодом 1 и значением \"зелёный\"",
        "Нераспознанное значение НДС = \"десять\"",
        "Импорт справочника товаров и услуг завершён",
    };
    EXPECT_EQ(Joined(lines), Joined(again));
    // Two groups and three wares of the fixture plus the one of each made by the first run.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares"), 4);
}

TEST_F(WareDictImportTest, AParentThatExistsNowhereEndsTheRunBeforeAnyWare)
{
    EXPECT_FALSE(Run("<wareDict><groups><g name=\"Соки\" parentName=\"Нет такой\"><wares>"
                     "<w name=\"Сок яблочный\" nds=\"20\"/></wares></g></groups></wareDict>"));
    // The refusal is the last line, so no closing line of a finished import follows. The message
    // names both places searched, the file and the database.
    EXPECT_EQ(lines.back(), "Группа \"Нет такой\" отсутствует в файле справочника и в БД, но используется в качестве "
                            "родительской для группы \"Соки\"");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Не найдена родительская группа: Нет такой"}));
    // The file asks for 20; the stored 10 shows that the wares pass was not reached.
    EXPECT_EQ(Count("SELECT NDS FROM Wares WHERE Code = 5"), 10);
}

// The groups pass runs in one transaction: a run that ends in it keeps the
// groups it made and says so, and a group's rename refused on a database
// fault leaves the other groups' changes in place.
TEST_F(WareDictImportTest, WhatTheGroupsPassMadeStaysWhenTheRunEndsInIt)
{
    EXPECT_FALSE(Run("<wareDict><groups>"
                     "<g name=\"Новая\" parentName=\"\"><wares/></g>"
                     "<g name=\"Соки\" parentName=\"Нет такой\"><wares/></g>"
                     "</groups></wareDict>"));
    // The code is read back from the table and then looked for in the log line, so the test does
    // not depend on which number the new group received.
    const int made = Count("SELECT groupCode FROM WareGroups WHERE groupName = 'Новая'");
    EXPECT_GT(made, 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Создана группа \"Новая\" с кодом " + std::to_string(made)),
              lines.end());
    // rfind with position 0 can match at the start of the string alone, which makes it a prefix
    // test.
    EXPECT_EQ(lines.back().rfind("Группа \"Нет такой\" отсутствует", 0), 0u) << lines.back();

    // The group can still be looked up and created, but moving it under its parent fails. Unlike
    // an unknown parent, this does not end the run, which returns true.
    failOn = "UPDATE WareGroups SET parentGroupCode";
    // "Соки" is not in this file. It is found as a parent because the first run, although it
    // failed, left the group in the database.
    EXPECT_TRUE(Run("<wareDict><groups>"
                    "<g name=\"Новая\" parentName=\"Соки\"><wares/></g>"
                    "<g name=\"Вторая\" parentName=\"\"><wares/></g>"
                    "</groups></wareDict>"));
    failOn.clear();
    // The refused move leaves "Новая" at the top level with parent 0, while "Вторая", handled in
    // the same run, is created.
    EXPECT_EQ(Count("SELECT parentGroupCode FROM WareGroups WHERE groupName = 'Новая'"), 0);
    EXPECT_GT(Count("SELECT groupCode FROM WareGroups WHERE groupName = 'Соки'"), 0);
    EXPECT_GT(Count("SELECT groupCode FROM WareGroups WHERE groupName = 'Вторая'"), 0);
}

TEST_F(WareDictImportTest, RefusedRenames)
{
    // A group rename onto a taken name goes on; a ware rename ends the run.
    EXPECT_FALSE(Run("<wareDict><groups><g name=\"Все\" parentName=\"\" code=\"3\"><wares>"
                     "<w name=\"Вода\" code=\"5\"/><w name=\"Новое\"/></wares></g></groups></wareDict>"));
    const std::string group = "Нельзя установить новое название группы с кодом 3, так как уже существует группа с "
                              "новым названием \"Все\"";
    const std::string ware = "Нельзя установить новое наименование товара с кодом 5, так как уже существует товар с "
                             "новым наименованием \"Вода\"";
    // Two boxes in this order show that the run went on after the refused group name and reached
    // the wares, where the second refusal stopped it.
    EXPECT_EQ(boxes, (std::vector<std::string>{group, ware}));
    EXPECT_EQ(lines.back(), ware);
    EXPECT_EQ(Str("SELECT GroupName FROM WareGroups WHERE GroupCode = 3"), "Напитки");
    // "Новое" stands after the refused ware in the file, so it must not have been created.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Name = 'Новое'"), 0);
}

// The file is read in full before anything is written. The first group here is sound and the
// second lacks its wares element, yet "Новая" is not created and the count stays at the two groups
// of the fixture.
TEST_F(WareDictImportTest, AMalformedFileWritesNothing)
{
    EXPECT_FALSE(Run("<wareDict><groups><g name=\"Новая\" parentName=\"\"><wares/></g>"
                     "<g name=\"Другая\" parentName=\"\"/></groups></wareDict>"));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Не найдены описания товаров группы Другая"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups"), 2);
}

// A code that matches no row does not lead to a new row under that code. The entry is skipped with
// a log line and the run still succeeds. The ware inside the skipped group gets a line of its own,
// so skipping a group does not hide its wares.
TEST_F(WareDictImportTest, CodesThatNameNoRowAreSkipped)
{
    ASSERT_TRUE(Run("<wareDict><groups><g name=\"Призрак\" parentName=\"\" code=\"40\"><wares>"
                    "<w name=\"Тень\" code=\"77\"/></wares></g></groups></wareDict>"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Группа с кодом 40 отсутствует в БД, группа \"Призрак\" пропущена"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Товар с кодом 77 отсутствует в БД, товар \"Тень\" пропущен"),
              lines.end());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares"), 3);
}

TEST_F(WareDictImportTest, AFailedPropertyInsertKeepsTheWaresProperties)
{
    // The property that has to survive. The new one in the file has code 1, so a row with code 2
    // can only be this one.
    Exec(*db, "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (6, 2, NULL)");
    failOn = "INSERT INTO WareProps";
    // Group, unit and VAT repeat what ware 6 already has, which leaves the replacement of its
    // properties as the change under test.
    EXPECT_FALSE(Run("<wareDict><groups><g name=\"Напитки\" parentName=\"\"><wares>"
                     "<w name=\"Вода\" unitCode=\"1\" nds=\"0\"><props><p code=\"1\" value=\"синий\"/></props></w>"
                     "</wares></g></groups></wareDict>"));
    failOn.clear();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 6 AND PropCode = 2"), 1);
    // The log must not claim a reset that was rolled back, so even the line of the deletion that
    // preceded the failed insert is absent.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "У товара с кодом 6 сброшены все свойства"), lines.end());
    EXPECT_EQ(lines.back().rfind("Произошла исключительная ситуация: ", 0), 0u) << lines.back();
}

TEST_F(WareDictImportTest, ADatabaseFailureRollsBackTheWaresOfItsGroupOnly)
{
    failOn = "INSERT INTO Wares";
    // The first group merely updates a ware and commits. The second updates "Вода" and then fails
    // on creating "Новый", so there is a change to undo.
    EXPECT_FALSE(Run("<wareDict><groups>"
                     "<g name=\"Напитки\" parentName=\"\"><wares><w name=\"Сок яблочный\" unitCode=\"1\" nds=\"20\"/>"
                     "</wares></g>"
                     "<g name=\"Все\" parentName=\"\"><wares><w name=\"Вода\" unitCode=\"1\" nds=\"20\"/>"
                     "<w name=\"Новый\"/></wares></g>"
                     "</groups></wareDict>"));
    failOn.clear();
    EXPECT_EQ(Count("SELECT NDS FROM Wares WHERE Code = 5"), 20) << "the first group committed";
    // One number checks two columns: VAT 0 plus group 3 gives 3. Had the new VAT of 20 stayed, the
    // sum would be at least 20.
    EXPECT_EQ(Count("SELECT COALESCE(NDS, 0) + GroupCode FROM Wares WHERE Code = 6"), 3) << "the failed group rolled back";
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Изменён НДС для товара \"Сок яблочный\" с кодом 5: старый НДС = 10, новый НДС = 20"),
              lines.end());
    // No line may mention "Вода", since her changes were undone with the group; log lines reach
    // the callback for committed work.
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("\"Вода\""), std::string::npos) << l;
    EXPECT_EQ(lines.back().rfind("Произошла исключительная ситуация: ", 0), 0u) << lines.back();
}

// The wares pass commits its groups in batches: a fault many groups on
// still leaves every group before it written and said, on both sides of a
// batch's end.
TEST_F(WareDictImportTest, AFaultManyGroupsOnKeepsEveryGroupBeforeIt)
{
    std::string xml = "<wareDict><groups>";
    // All 70 groups list the same ware, so each takes it from the one before: from group 3 to Г1,
    // then Г2, up to Г70. The VAT of 10 equals the stored one and adds no lines.
    for (int g = 1; g <= 70; ++g)
        xml += "<g name=\"Г" + std::to_string(g) + "\" parentName=\"\"><wares><w name=\"Сок яблочный\" nds=\"10\"/>"
               "</wares></g>";
    // The last group needs a new ware, the statement made to fail below. Creating the groups
    // themselves is not hit, as their insert names another table.
    xml += "<g name=\"Последняя\" parentName=\"\"><wares><w name=\"Новый\"/></wares></g></groups></wareDict>";
    failOn = "INSERT INTO Wares";
    EXPECT_FALSE(Run(xml));
    failOn.clear();
    const int last = Count("SELECT groupCode FROM WareGroups WHERE groupName = 'Г70'");
    // The ware rests in Г70, the last group before the failure, so nothing committed or still
    // pending ahead of it was lost.
    EXPECT_EQ(Count("SELECT groupCode FROM Wares WHERE Code = 5"), last);
    int moves = 0;
    for (const std::string& l : lines) {
        if (l.rfind("Изменён код группы для товара \"Сок яблочный\"", 0) == 0)
            ++moves;
        EXPECT_EQ(l.find("\"Новый\""), std::string::npos) << l;
    }
    // One move line for each of the 70 groups: none missing and none repeated when the failure is
    // handled.
    EXPECT_EQ(moves, 70);
    EXPECT_EQ(lines.back().rfind("Произошла исключительная ситуация: ", 0), 0u) << lines.back();
}

// With no file to read the run returns false and logs nothing, but the version reset has already
// been requested once.
TEST_F(WareDictImportTest, TheFileRunResetsTheWareVersionAndIgnoresAMissingFile)
{
    EXPECT_FALSE(ImportWareDictFile(import, "/nonexistent/dict.xml"));
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace warehouse
