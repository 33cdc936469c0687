// The XML tree: names, lookups, removal, integer values, files.
#include "core/xml/xml_document.h"

#include <gtest/gtest.h>
#include <filesystem>

#include <string>

#include "platform/os/file_stream.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace core {
namespace {

// Turns a refusal into a value that a table can compare: the text of the EXMLError, or "" when the
// name was taken. An exception of another type isn't caught here and fails the calling test.
std::string NameError(std::string_view name)
{
    TXMLDocument document;
    try {
        document.CreateNewRoot(name);
    } catch (const EXMLError& e) {
        return e.what();
    }
    return "";
}

TEST(XmlDocument, NameCheck)
{
    const std::string bad = "Недопустимый символ в имени элемента или атрибута: ";
    struct Row {
        const char* name;
        std::string input;
        // Empty for a name that is accepted. The malformed UTF-8 row expects EF BF BD, the UTF-8
        // form of U+FFFD: a stray byte is reported as the replacement character, which keeps the
        // message itself valid UTF-8.
        std::string error;
    } rows[] = {
        {"empty", "", "Имя элемента или атрибута не может быть пустым"},
        {"blank", "a b", bad + " "},
        {"double quote", "a\"", bad + "\""},
        {"apostrophe", "a'", bad + "'"},
        {"comma", "a,b", bad + ","},
        {"semicolon", "a;", bad + ";"},
        {"less", "<a", bad + "<"},
        {"greater", "a>", bad + ">"},
        {"first bad character is named", "a;b c", bad + ";"},
        {"equals would end the name", "a=b", bad + "="},
        {"slash would close the tag", "a/b", bad + "/"},
        {"ampersand", "a&b", bad + "&"},
        {"control character", "a\tb", bad + "\t"},
        {"leading digit", "1a", bad + "1"},
        {"malformed UTF-8", "a\xFF", bad + "\xEF\xBF\xBD"},
        {"letters digits and marks", "a1-b.c:d_e", ""},
        {"leading underscore", "_x", ""},
        {"Cyrillic", "Цена", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NameError(row.input), row.error);
    }
}

TEST(XmlDocument, FailedCreationsChangeNothing)
{
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("root");
    root->AddChild("keep");
    // The name has to be checked before the old tree is dropped. The next line compares pointers,
    // so a fresh root that merely looked the same would not pass.
    EXPECT_THROW(document.CreateNewRoot("bad name"), EXMLError);
    EXPECT_EQ(document.GetRoot(), root);
    try {
        root->AddChild("a b");
        ADD_FAILURE() << "no error";
    } catch (const EXMLError& e) {
        // Two blanks end the message: one belongs to its wording, the other is the refused
        // character.
        EXPECT_STREQ(e.what(), "Недопустимый символ в имени элемента или атрибута:  ");
    }
    EXPECT_THROW(root->AddAttribute("a b", "1"), EXMLError);
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetAttributeCount(), 0);
    EXPECT_THROW(root->SetName("x y"), EXMLError);
    EXPECT_EQ(root->GetName(), "root");
    root->SetName("renamed");
    EXPECT_EQ(root->GetName(), "renamed");
}

TEST(XmlDocument, LookupsAndSiblings)
{
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("r");
    TXMLNode* a = root->AddChild("a", "1");
    TXMLNode* b = root->AddChild("b");
    TXMLNode* a2 = root->AddChild("a", "2");
    EXPECT_EQ(root->GetChildByName("a"), a);
    EXPECT_EQ(root->ChildByName("A"), nullptr);
    EXPECT_EQ(a->GetParent(), root);
    EXPECT_EQ(root->getPrevSibling(), nullptr);
    EXPECT_EQ(a->getPrevSibling(), nullptr);
    EXPECT_EQ(b->getPrevSibling(), a);
    EXPECT_EQ(b->getNextSibling(), a2);
    EXPECT_EQ(a2->getNextSibling(), nullptr);

    root->AddAttribute("x", "1");
    // A repeated name is added as a second attribute, not written over the first. The list is now
    // x=1, x=2, then Цена=3 after the next line, and a lookup of x stops at index 0.
    root->AddAttribute("x", "2");
    root->AddAttribute("Цена", "3");
    EXPECT_EQ(root->GetAttributeByName("x")->GetValue(), "1");
    EXPECT_EQ(root->AttributeByName("X"), nullptr);
    EXPECT_EQ(root->AttrByName("x"), root->GetAttribute(0));
    EXPECT_EQ(root->GetAttributeByNameIgnoreCase("X"), root->GetAttribute(0));
    // Ignoring case has to cover Cyrillic letters too; folding only ASCII would not find this one.
    EXPECT_EQ(root->GetAttributeByNameIgnoreCase("ЦЕНА")->GetValue(), "3");
    EXPECT_EQ(root->GetAttribute(0)->GetNode(), root);
    EXPECT_EQ(root->AttrValue("x").StrValue(), "1");
    EXPECT_TRUE(root->AttrValue("none").IsNull());

    // The later children move down one place: b to 0, a2 to 1. The pointer a must not be used from
    // here on, as its place may be given to a new item.
    root->RemoveChild(0);
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(root->GetChildCount(), 2);
    root->RemoveAttribute(1);
    EXPECT_EQ(root->GetAttribute(1)->GetName(), "Цена");
    root->RemoveAllAttributes();
    EXPECT_EQ(root->GetAttributeCount(), 0);
    // Valid indexes run from 0 to count - 1. Two children are left, so 2 is the first bad index,
    // and with no attributes even 0 is refused.
    EXPECT_THROW(root->GetChild(2), rtl::EListError);
    EXPECT_THROW(root->RemoveChild(-1), rtl::EListError);
    EXPECT_THROW(root->GetAttribute(0), rtl::EListError);
}

// A document's elements and attributes share the document's store: those
// removed (a subtree, a failed creation, a replaced root) make room for new
// ones, and no item still in the tree is handed out again or touched.
TEST(XmlDocument, RemovedItemsMakeRoomAndTheRestStayWhole)
{
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("r");
    // The number of a child is worked into its name, value and attributes, so an item mixed up
    // with another shows. Child 7 is c7 with seven v's and the attributes 70, 71 and 72; value
    // lengths run from 0 to 39.
    for (int i = 0; i < 300; ++i) {
        TXMLNode* child = root->AddChild("c" + std::to_string(i), std::string(i % 40, 'v'));
        for (int a = 0; a < 3; ++a) child->AddAttribute("a" + std::to_string(a), std::to_string(i * 10 + a));
        child->AddChild("leaf")->AddAttribute("n", i);
    }
    // Going down keeps the indexes still to be visited in place; going up, each removal would
    // shift them. The odd children go, which leaves the 150 from c0 to c298.
    for (int i = 299; i >= 0; i -= 2) root->RemoveChild(i);
    // Taking the middle attribute leaves a0 at index 0 and a2 at index 1.
    for (int i = 0; i < root->GetChildCount(); ++i) root->GetChild(i)->RemoveAttribute(1);
    EXPECT_THROW(root->AddChild("bad name"), EXMLError);
    EXPECT_THROW(root->GetChild(0)->AddAttribute("bad name", "1"), EXMLError);
    // The 150 new nodes, n300 to n449, go behind the kept ones, to indexes 150 to 299.
    for (int i = 300; i < 450; ++i) root->AddChild("n" + std::to_string(i))->AddAttribute("k", i);

    ASSERT_EQ(root->GetChildCount(), 300);
    for (int k = 0; k < 150; ++k) {
        SCOPED_TRACE(k);
        // Position k holds the child first numbered 2k: at k = 3 that is c6, with six v's and the
        // attributes 60 and 62.
        const int i = k * 2;
        const TXMLNode* kept = root->GetChild(k);
        EXPECT_EQ(kept->GetName(), "c" + std::to_string(i));
        EXPECT_EQ(kept->GetValue(), std::string(i % 40, 'v'));
        ASSERT_EQ(kept->GetAttributeCount(), 2);
        EXPECT_EQ(kept->GetAttribute(0)->GetValue(), std::to_string(i * 10));
        EXPECT_EQ(kept->GetAttribute(1)->GetValue(), std::to_string(i * 10 + 2));
        EXPECT_EQ(kept->GetAttribute(1)->GetNode(), kept);
        EXPECT_EQ(kept->GetChild(0)->GetAttribute(0)->GetIntValue(), i);
        EXPECT_EQ(kept->GetChild(0)->GetParent(), kept);
        const TXMLNode* added = root->GetChild(150 + k);
        EXPECT_EQ(added->GetName(), "n" + std::to_string(300 + k));
        EXPECT_EQ(added->GetAttribute(0)->GetIntValue(), 300 + k);
    }
    // A new root made while the old tree stands, then the document emptied
    // and filled again.
    TXMLNode* other = document.CreateNewRoot("other");
    other->AddChild("x", "1");
    EXPECT_EQ(document.AsString(), "<other>\r\n    <x>1</x>\r\n</other>");
    document.Clear();
    EXPECT_EQ(document.GetRoot(), nullptr);
    ASSERT_TRUE(document.LoadFromString("<a b='1'><c/></a>"));
    EXPECT_EQ(document.GetRoot()->GetAttribute(0)->GetValue(), "1");
    EXPECT_EQ(document.GetRoot()->GetChild(0)->GetName(), "c");
    // Read again and again, small and large, as the templates loader reads
    // every file of a round into one document.
    std::string large = "<list>";
    for (int i = 0; i < 2000; ++i) large += "<row n='" + std::to_string(i) + "'/>";
    large += "</list>";
    // A large, a small and a broken text go into one document in turn. Anything left over from the
    // load before would show as a wrong count, a stale value or a root that should be gone.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(document.LoadFromString(large));
        ASSERT_EQ(document.GetRoot()->GetChildCount(), 2000);
        EXPECT_EQ(document.GetRoot()->GetChild(1999)->GetAttribute(0)->GetValue(), "1999");
        ASSERT_TRUE(document.LoadFromString("<a b='2'/>"));
        EXPECT_EQ(document.GetRoot()->GetAttribute(0)->GetValue(), "2");
        EXPECT_FALSE(document.LoadFromString("<a b='2'>"));
        EXPECT_EQ(document.GetRoot(), nullptr);
    }
}

TEST(XmlDocument, IntegerValues)
{
    struct Row {
        const char* name;
        const char* value;
        // GetIntValue answers -1 for a text it can't read, so a caller can't tell that from a
        // stored -1. AsInteger raises instead. 99999999999 is above 2147483647 and counts as
        // unreadable; it isn't cut down to 32 bits.
        std::int32_t intValue;
        bool asIntegerRaises;
        std::int32_t asInteger;
    } rows[] = {
        {"plain", "42", 42, false, 42},
        {"negative", "-7", -7, false, -7},
        {"line breaks", "\r\n42\r\n", 42, false, 42},
        {"empty", "", -1, true, 0},
        {"text", "abc", -1, true, 0},
        {"too large", "99999999999", -1, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        TXMLNode* root = document.CreateNewRoot("r");
        root->SetValue(row.value);
        EXPECT_EQ(root->GetIntValue(), row.intValue);
        if (row.asIntegerRaises)
            EXPECT_THROW(root->AsInteger(), rtl::EConvertError);
        else
            EXPECT_EQ(root->AsInteger(), row.asInteger);
    }
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("r");
    root->SetIntValue(-12);
    EXPECT_EQ(root->GetValue(), "-12");
    // The value needs more than 32 bits: squeezed into 32 it would come out as 705032704.
    EXPECT_EQ(root->AddAttribute("n", 5000000000)->GetValue(), "5000000000");
}

// Fixture for the tests that need real files. gtest makes a new object and runs SetUp for each
// test, so dir_ is set before a test body starts.
class XmlFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = os::testing::FreshTestFolder("xml_files"); }
    // The stream ends with this function, before a test opens the file by name. fmCreate replaces
    // an earlier file of the same name, which ProbablyXml relies on when it rewrites one file row
    // after row.
    void Write(const std::string& name, std::string_view bytes)
    {
        os::TFileStream file(dir_ + "/" + name, os::fmCreate);
        file.WriteBytes(bytes);
    }
    std::string dir_;
};

TEST_F(XmlFiles, SaveAndLoad)
{
    TXMLDocument document;
    document.WriteDeclaration = true;
    document.CreateNewRoot("cfg")->AddChild("port", "COM1");
    const std::string path = dir_ + "/cfg.xml";
    document.SaveToFile(path);

    TXMLDocument back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.GetRoot()->GetChild(0)->GetValue(), "COM1");
    EXPECT_FALSE(back.LoadFromFile(dir_ + "/missing.xml"));
    EXPECT_EQ(back.GetRoot(), nullptr);
}

// A path that names no file (nothing there, a folder) reads as nothing and
// leaves no tree; a file that is there but refused (held without sharing)
// is raised, not taken for a missing one.
TEST_F(XmlFiles, LoadingWhatIsNoFileAndWhatIsRefused)
{
    // Well formed on purpose: only the refused opening can make this load fail.
    Write("held.xml", "<held/>");
    std::filesystem::create_directories(dir_ + "/folder.xml");
    for (const std::string name : {"missing.xml", "folder.xml"}) {
        TXMLDocument document;
        document.CreateNewRoot("before");
        EXPECT_FALSE(document.LoadFromFile(dir_ + "/" + name)) << name;
        EXPECT_EQ(document.GetRoot(), nullptr) << name;
    }
    // The holder has to stay alive until the load has been tried, as its exclusive hold is what
    // causes the refusal.
    os::TFileStream holder(dir_ + "/held.xml", os::fmOpenReadWrite | os::fmShareExclusive);
    TXMLDocument document;
    EXPECT_THROW(document.LoadFromFile(dir_ + "/held.xml"), rtl::EFOpenError);
}

// A file is read whole and parsed where its bytes stand: files larger than
// one read step, 1251 texts and broken files load exactly as the same bytes
// from a stream read a block at a time, and fail at the same place.
TEST_F(XmlFiles, FileLoadsAsItsBytesFromAStream)
{
    std::string big = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<list>\n";
    for (int i = 0; i < 400; ++i)
        big += "  <ware code=\"" + std::to_string(i) + "\" name=\"\xCC\xE0\xF1\xEB\xEE &amp; \xEC\xE0\xF0\xEA\xE0\">\xD2\xE5\xEA\xF1\xF2</ware>\n";
    const std::string broken = big + "  <ware code=\"1\">x</wire>\n</list>\n";
    big += "</list>\n";
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Only the first loads. The others fail by a wrong closing name, by text after the root, and
    // by an end inside an open element whose 1251 bytes no declaration announces.
    const Row rows[] = {
        {"big.xml", big},
        {"broken.xml", broken},
        {"tail.xml", "<a>1</a>\n x"},
        {"cut.xml", "<a><b>\xD2\xE5"},
    };
    for (const Row& row : rows) {
        Write(row.name, row.bytes);
        TXMLDocument fromFile, fromStream;
        const bool loaded = fromFile.LoadFromFile(dir_ + "/" + row.name);
        rtl::TMemoryStream stream(row.bytes);
        EXPECT_EQ(fromStream.LoadFromStream(stream), loaded) << row.name;
        EXPECT_EQ(fromFile.LastLoadError().message, fromStream.LastLoadError().message) << row.name;
        EXPECT_EQ(fromFile.LastLoadError().line, fromStream.LastLoadError().line) << row.name;
        EXPECT_EQ(fromFile.LastLoadError().column, fromStream.LastLoadError().column) << row.name;
        EXPECT_EQ(fromFile.LastLoadError().foundName, fromStream.LastLoadError().foundName) << row.name;
        if (loaded) {
            EXPECT_EQ(fromFile.AsString(), fromStream.AsString()) << row.name;
        }
    }
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromFile(dir_ + "/big.xml"));
    ASSERT_EQ(document.GetRoot()->GetChildCount(), 400);
    const TXMLNode* last = document.GetRoot()->GetChild(399);
    EXPECT_EQ(last->GetAttributeByName("name")->GetValue(), "Масло & марка");
    EXPECT_EQ(last->GetValue(), "Текст");
    EXPECT_EQ(last->GetSourceLine(), 402);
    TXMLDocument bad;
    EXPECT_FALSE(bad.LoadFromFile(dir_ + "/broken.xml"));
    EXPECT_EQ(bad.LastLoadError().line, 403);
    EXPECT_EQ(bad.LastLoadError().foundName, "wire");
}

TEST_F(XmlFiles, SavingWithoutRootLeavesTheFile)
{
    Write("keep.xml", "<old/>");
    TXMLDocument empty;
    // The missing root has to be noticed before the file is opened for writing, since creating the
    // file would already have emptied it.
    EXPECT_THROW(empty.SaveToFile(dir_ + "/keep.xml"), EXMLError);
    TXMLDocument back;
    ASSERT_TRUE(back.LoadFromFile(dir_ + "/keep.xml"));
    EXPECT_EQ(back.GetRoot()->GetName(), "old");
}

TEST_F(XmlFiles, ProbablyXml)
{
    struct Row {
        const char* name;
        std::string bytes;
        // The first byte that isn't a blank or line break decides, and it has to be "<". Nothing
        // more is asked: a lone declaration passes although it has no root, and a byte-order mark
        // fails, as it does in the reader.
        bool expected;
    } rows[] = {
        {"element", "<a/>", true},
        {"after blanks and line breaks", " \t\r\n<a/>", true},
        {"declaration", "<?xml version=\"1.0\"?>", true},
        {"empty file", "", false},
        {"only blanks", "  \r\n\t", false},
        {"text", "x<a/>", false},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Write("probe.xml", row.bytes);
        EXPECT_EQ(ProbablyXmlFile(dir_ + "/probe.xml"), row.expected);
    }
    // Unlike LoadFromFile, which answers false for a missing file, this raises.
    EXPECT_THROW(ProbablyXmlFile(dir_ + "/missing.xml"), rtl::EStreamError);
}

TEST(XmlDocument, CreateXmlDocumentHasTheDefaults)
{
    const auto document = CreateXMLDocument();
    EXPECT_EQ(document->GetRoot(), nullptr);
    EXPECT_FALSE(document->WriteDeclaration);
    // This default is not what reading assumes: a text without a declaration is read as UTF-8.
    EXPECT_EQ(document->Encoding, "Windows-1251");
    EXPECT_TRUE(document->Indented);
    EXPECT_FALSE(document->AllowUnquotedValues);
}

}  // namespace
}  // namespace core
