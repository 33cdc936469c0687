// The credit tables file: what a good file gives, how damaged ones are
// refused (and that a set that fails keeps what it held), the accessors'
// bounds, change notification and a round trip.
#include <gtest/gtest.h>

#include <fstream>

#include "drivers/proccard/proccard_remote_config.h"
#include "core/xml/xml_document.h"
#include "platform/os/tests/test_folder.h"

namespace proccard::remote_config_test {
namespace {

// A good file with things a reader has to step over: a Record directly under CreditTables, a
// Comment element, a Table without id and a product with only a code. Fractions use a decimal
// comma. The root's tableID 2 differs from the product's 1, so mixing up the two would show.
const char* const kTables =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ProccardDrvCfg tableID=\"2\">\n"
    "  <CreditTables>\n"
    "    <Record volume=\"99\"/>\n"
    "    <Table id=\"1\" name=\"Основная\"><Record volume=\"10\" discount=\"5\"/><Record volume=\"20,5\" discount=\"7,25\"/></Table>\n"
    "    <Comment/>\n"
    "    <Table name=\"Без кода\"/>\n"
    "  </CreditTables>\n"
    "  <Products>\n"
    "    <Record Code=\"95\" name=\"ДТ\" tableID=\"1\"/>\n"
    "    <Record Code=\"92\"/>\n"
    "  </Products>\n"
    "</ProccardDrvCfg>\n";

// An empty result means that the text was loaded; otherwise it is the message of the exception.
std::string LoadError(TProccardDriverRemoteConfig& c, const std::string& text)
{
    try {
        c.LoadFromText(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(ProccardCreditTables, ReadsTablesAndProducts)
{
    TProccardDriverRemoteConfig c("ProccardDrvCfg");
    c.LoadFromText(kTables);
    EXPECT_EQ(c.TableId(), 2) << "the root's table stays after the sets are read";
    ASSERT_EQ(c.CreditTables().GetCount(), 2) << "a Record outside a Table is skipped";
    const TProccardCreditTable& t = c.CreditTables().GetTable(0);
    EXPECT_EQ(t.Id(), 1);
    EXPECT_EQ(t.TableName(), "Основная");
    ASSERT_EQ(t.GetCount(), 2);
    EXPECT_DOUBLE_EQ(t.GetRecord(0).Volume(), 10);
    EXPECT_DOUBLE_EQ(t.GetRecord(0).Discount(), 5);
    EXPECT_DOUBLE_EQ(t.GetRecord(1).Volume(), 20.5);
    EXPECT_DOUBLE_EQ(t.GetRecord(1).Discount(), 7.25);
    EXPECT_EQ(c.CreditTables().GetTable(1).Id(), -1) << "a Table without id";
    EXPECT_EQ(c.CreditTables().GetTable(1).GetCount(), 0);
    ASSERT_EQ(c.Products().GetProductCount(), 2);
    EXPECT_EQ(c.Products().GetProductParams(0).Code(), 95);
    EXPECT_EQ(c.Products().GetProductParams(0).ProductName(), "ДТ");
    EXPECT_EQ(c.Products().GetProductParams(0).TableId(), 1);
    // An attribute that is absent gives -1, here as for the table without id above. An attribute
    // that is present but empty is an error, as the damaged files below show.
    EXPECT_EQ(c.Products().GetProductParams(1).TableId(), -1);

    // Through a file, and written back the same.
    const std::string dir = os::testing::FreshTestFolder("proccard_tables");
    // Binary mode writes the text byte for byte, and the temporary stream is closed before the
    // file is read back.
    std::ofstream(dir + "/proccarddrvcfg.xml", std::ios::binary) << c.SaveToText();
    TProccardDriverRemoteConfig again("ProccardDrvCfg");
    again.LoadFromFile(dir + "/proccarddrvcfg.xml");
    // Comparing the saved texts covers every value that is written, including the ones not checked
    // one by one above.
    EXPECT_EQ(again.SaveToText(), c.SaveToText());
    EXPECT_EQ(again.CreditTables().GetTable(0).GetRecord(1).Volume(), 20.5);
}

TEST(ProccardCreditTables, DamagedFilesAreRefusedWithTheirTexts)
{
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Shared start of the volume errors: the attribute and its node first, then on a new line the
    // reason from the number conversion.
    const std::string bad = "Error loading value \"volume\" from node \"Record\"\r\n";
    // Three stages can refuse a file: text that is not whole XML, a root with another name, and a
    // value that does not convert. "1.5" fails at the last stage because the decimal sign is a
    // comma.
    const Case cases[] = {
        {"empty", "", "Файл поврежден или имеет неправильный формат"},
        {"no XML", "volume=10", "Файл поврежден или имеет неправильный формат"},
        {"unclosed", "<ProccardDrvCfg><Products>", "Файл поврежден или имеет неправильный формат"},
        {"other root", "<Config/>", "Неправильный заголовок файла (\"Config\")"},
        {"volume no number", "<ProccardDrvCfg><CreditTables><Table><Record volume=\"ten\"/></Table></CreditTables></ProccardDrvCfg>",
         bad + "'ten' is not a valid floating point value"},
        {"volume with a dot", "<ProccardDrvCfg><CreditTables><Table><Record volume=\"1.5\"/></Table></CreditTables></ProccardDrvCfg>",
         bad + "'1.5' is not a valid floating point value"},
        {"code no integer", "<ProccardDrvCfg><Products><Record Code=\"9x\"/></Products></ProccardDrvCfg>",
         "Error loading value \"Code\" from node \"Record\"\r\n'9x' is not a valid integer value"},
        {"root table", "<ProccardDrvCfg tableID=\"\"/>",
         "Error loading value \"tableID\" from node \"ProccardDrvCfg\"\r\n'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        TProccardDriverRemoteConfig config("ProccardDrvCfg");
        EXPECT_EQ(LoadError(config, c.text), c.error) << c.what;
    }
    TProccardDriverRemoteConfig config("ProccardDrvCfg");
    // The name given to the constructor decides which root is accepted, so the class name is
    // refused here. A configuration made without a name, as below, expects exactly that class
    // name.
    EXPECT_EQ(LoadError(config, "<ProccardDriverRemoteConfig/>"), "Неправильный заголовок файла (\"ProccardDriverRemoteConfig\")");
    TProccardDriverRemoteConfig byClass;
    EXPECT_EQ(byClass.GetRootName(), "ProccardDriverRemoteConfig");
    EXPECT_EQ(LoadError(byClass, "<ProccardDriverRemoteConfig tableID=\"4\"/>"), "");
    EXPECT_EQ(byClass.TableId(), 4);
    const std::string missing = os::testing::FreshTestFolder("proccard_tables_missing") + "/proccarddrvcfg.xml";
    try {
        byClass.LoadFromFile(missing);
        ADD_FAILURE() << "a missing file loads";
    } catch (const std::exception& e) {
        // Only the beginning with the path is compared, because the reason after it is not fixed
        // by the test.
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка загрузки данных из файла " + missing + ":\r\n", 0), 0u) << e.what();
    }
}

// The first new record is good and the second is not. The table must still show its two old
// records, with volume 10 and not 1 in the first, so records read before the failure must not
// replace the old ones.
TEST(ProccardCreditTables, AFailingSetKeepsWhatItHeld)
{
    TProccardDriverRemoteConfig c("ProccardDrvCfg");
    c.LoadFromText(kTables);
    TProccardCreditTable& t = c.CreditTables().GetTable(0);
    core::TXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromString("<Table id=\"7\"><Record volume=\"1\"/><Record volume=\"x\"/></Table>"));
    EXPECT_THROW(t.LoadFromXml(*doc.GetRoot()), std::exception);
    EXPECT_EQ(t.GetCount(), 2);
    EXPECT_DOUBLE_EQ(t.GetRecord(0).Volume(), 10);
}

TEST(ProccardCreditTables, AccessorsRefuseIndexesOutsideTheirRange)
{
    TProccardDriverRemoteConfig c("ProccardDrvCfg");
    c.LoadFromText(kTables);
    // Gives the message of the exception, or an empty string when the call goes through, so an
    // index accepted by mistake fails the comparison.
    auto text = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The count is the first index refused: with two tables, 0 and 1 are good and 2 is not.
    // Negative indexes get the same message.
    EXPECT_EQ(text([&] { c.CreditTables().GetTable(2); }), "Несуществующий индекс (2) таблицы кредитования");
    EXPECT_EQ(text([&] { c.CreditTables().GetTable(0).GetRecord(-1); }),
              "Несуществующий индекс (-1) таблицы кредитования");
    EXPECT_EQ(text([&] { c.Products().GetProductParams(5); }), "Product params index (5) out of bounds (2)");
    // The root has a single value, at index 0, so index 1 is already outside.
    EXPECT_EQ(text([&] { c.GetValueByIndex(1); }), "Can't get value: index (1) out of bounds");
    EXPECT_EQ(text([&] { c.SetIntValue(3, 1); }), "Can't set value: index (3) out of bounds");
}

TEST(ProccardCreditTables, ListenersHearOneChangePerUpdate)
{
    TProccardDriverRemoteConfig c("ProccardDrvCfg");
    int calls = 0;
    int data = 0;
    // The pointer given at registration comes back unchanged with each call, so one callback can
    // serve several owners.
    c.AddListener([&](void* userData, TProccardConfigNode&) {
        EXPECT_EQ(userData, &data);
        ++calls;
    }, &data);
    c.SetIntValue(0, 5);
    EXPECT_EQ(calls, 1);
    c.SetIntValue(0, 5);
    EXPECT_EQ(calls, 1) << "the same value again is no change";
    // Between BeginUpdate and EndUpdate changes are held back. The new value and the added table
    // together give one call, made by EndUpdate, so calls goes from 1 to 2.
    c.BeginUpdate();
    c.SetIntValue(0, 6);
    c.CreditTables().Add();
    EXPECT_EQ(calls, 1);
    c.EndUpdate();
    EXPECT_EQ(calls, 2);
    // Clear resets the table id to -1 and empties the sets, yet listeners hear of it once.
    c.Clear();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(c.TableId(), -1);
    EXPECT_EQ(c.CreditTables().GetCount(), 0);
    calls = 0;
    c.LoadFromText(kTables);
    // Loading has to be reported, but how many calls it takes is left open.
    EXPECT_GE(calls, 1);
}

}  // namespace
}  // namespace proccard::remote_config_test
