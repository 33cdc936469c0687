// The shift export: the document byte for byte, its archive, and the
// document read back through the XML reader.
#include "station/data/relay_export.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

#include "core/streams/zip.h"
#include "core/xml/xml_document.h"
#include "platform/rtl/stream.h"

namespace {

// Rows for the writer's awkward cases: an integer, a text with markup characters, Cyrillic and a
// tab, and a null. The second section has a column but no row, so it has to come out as an empty
// pair of tags.
std::vector<station::TRelaySection> Sections()
{
    return {
        {"Relay", {"RelayID", "Operator", "Closed"},
         {{rtl::Variant(std::int32_t{42}), rtl::Variant(std::string("Иванов <\"А&Б\"> 'ст'\tX")), rtl::Variant::Null()}}},
        {"Input", {"Code"}, {}},
    };
}

TEST(RelayExport, DocumentBytes)
{
    const std::string xml = station::WriteRelayDataXml("1207", 42, Sections());
    // Cyrillic is UTF-8 in this source and one windows-1251 byte per letter in the document, so
    // the expected letters are spelled as hex escapes. A hex escape swallows every hex digit after
    // it, so keep a non-hex character or a split literal behind the last one. The document ends at
    // the root's closing tag, without a line break.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<RelayData FileVer = \"1.0\" RudID=\"1207\" RelayID=\"42\">\r\n"
        " <Relay>\r\n"
        "  <rec>\r\n"
        "   <RelayID>42</RelayID>\r\n"
        "   <Operator>\xc8\xe2\xe0\xed\xee\xe2 &lt;&quot;\xc0&amp;\xc1&quot;&gt; &apos;\xf1\xf2&apos;&#9;X</Operator>\r\n"
        "   <Closed></Closed>\r\n"
        "  </rec>\r\n"
        " </Relay>\r\n"
        " <Input>\r\n"
        " </Input>\r\n"
        "</RelayData>";
    EXPECT_EQ(xml, expected);

    const auto queries = station::RelayDataQueries(42);
    ASSERT_EQ(queries.size(), 9u);
    EXPECT_EQ(queries[0].second, "select * from relay where RelayID = 42");
    EXPECT_EQ(queries[2].second, "select * from Input");
    EXPECT_EQ(queries[8].first, "AccTrans");
}

TEST(RelayExport, ArchiveReadsBack)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::string folder = std::string(root ? root : "/tmp/nrt-relay") + "/outbound";
    std::filesystem::create_directories(folder);
    const std::string xml = station::WriteRelayDataXml("1207", 42, Sections());
    // An older archive of that name is replaced.
    station::ExportRelayData(folder, 42, "old", rtl::EncodeDateTime(2024, 1, 1, 0, 0, 0, 0));
    const std::string path = station::ExportRelayData(folder, 42, xml, rtl::EncodeDateTime(2024, 3, 5, 7, 9, 10, 0));
    EXPECT_EQ(path, folder + "/RelayData42.zip");

    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    rtl::TMemoryStream file(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    file.Seek(0, rtl::SeekOrigin::Begin);
    core::TZip zip;
    zip.OpenOn(file);
    // Two exports went to the same name, so a single entry shows that the second replaced the
    // archive rather than adding to it.
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Entry(0).name, "RelayData42.xml");
    rtl::TMemoryStream content;
    zip.Extract(0, content);
    EXPECT_EQ(content.Data(), xml) << "byte for byte";

    core::TXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromString(content.Data()));
    EXPECT_EQ(doc.GetRoot()->GetName(), "RelayData");
    EXPECT_EQ(doc.GetRoot()->GetAttributeByName("RudID")->GetValue(), "1207");
    EXPECT_EQ(doc.GetNodeValueByPathDef("RelayData/Relay/rec/Operator", "?"), "Иванов <\"А&Б\"> 'ст'\tX");
}

}  // namespace
