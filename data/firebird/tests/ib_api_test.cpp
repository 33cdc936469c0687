/*
 * Checks the table of client library entry points and the small helpers beside it. An entry that
 * could not be bound stays callable and raises an exception, so a missing library or export is
 * noticed at the call and not at load time. The tests load a library that does not exist, the real
 * client and an unrelated library to cover each degree of binding. The rest checks structure
 * sizes, name quoting, token splitting, variant checks and the SQL trace.
 */
#include <gtest/gtest.h>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_util.h"
#include "fb_fixture.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

// Compared character for character with what a stub raises, wording included.
const char* kMissing = "JRD interface DLL (neither fbclient or gds32) not found";

TEST(IbApi, NoLibraryEveryEntryRaisesTheFixedText)
{
    IbApi api;
    EXPECT_FALSE(api.InitJrdInterface("libnr-no-such-fbclient.so"));
    EXPECT_FALSE(api.Loaded());
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    try {
        api.isc_attach_database(status, 0, "x", &db, 0, nullptr);
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(kMissing, e.what());
        // A handler for EDatabaseError would not catch this exception; callers have to catch the
        // general one.
        EXPECT_EQ(nullptr, dynamic_cast<const EDatabaseError*>(&e)) << "the general exception, not a database error";
    }
}

TEST(IbApi, LibraryLackingAnExportFailsOnlyAtThatCall)
{
    testing::EnsureFirebirdRoot();
    IbApi api;
    ASSERT_TRUE(api.InitJrdInterface(kClientLibraryName));
    // The library never exported isc_array_set_slice: its entry is the stub.
    EXPECT_EQ(1, api.MissingCount());
    ISC_STATUS_ARRAY status{};
    EXPECT_THROW(api.isc_array_set_slice(status, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), rtl::Exception);
    // Everything else is bound: a harmless real call works.
    const char bytes[] = {0x34, 0x12};
    // The low byte comes first: 0x34 + 0x12 * 256 = 0x1234.
    EXPECT_EQ(0x1234, api.isc_vax_integer(bytes, 2));
}

TEST(IbApi, LoadedLibraryWithoutTheExportsIsStillLoaded)
{
    // A library that loads but exports none of the names: loaded, all stubs,
    // and no fallback to the legacy name.
    IbApi api;
    ASSERT_TRUE(api.InitJrdInterface("libz.so.1"));
    EXPECT_TRUE(api.Loaded());
    // Loaded() tells only that a library was opened; MissingCount() tells how much of it is
    // usable.
    EXPECT_EQ(IbApi::kEntryCount, api.MissingCount());
    EXPECT_THROW(api.isc_service_start(nullptr, nullptr, nullptr, 0, nullptr), rtl::Exception);
}

TEST(IbApi, DescriptorAreaLengthIsThe64BitLayout)
{
    static_assert(sizeof(XSQLVAR) == 160, "64-bit XSQLVAR");
    static_assert(sizeof(ISC_STATUS) == 8, "64-bit status words");
    static_assert(sizeof(isc_db_handle) == 4 && sizeof(isc_stmt_handle) == 4, "handles stay 4 bytes");
    // The area grows by one XSQLVAR for each column, so going from 1 to 2 columns adds 160 bytes
    // and from 1 to 10 adds 1440.
    for (int n : {1, 2, 10}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(static_cast<std::int32_t>(XSQLDA_LENGTH(n)), XSQLDA_LENGTH_N(n));
    }
}

TEST(IbUtil, QuoteIdentTokensAndSeparators)
{
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    } rows[] = {
        {"empty name", "", "\"\""},
        {"plain", "WARE", "\"WARE\""},
        {"inner quote doubled", "a\"b", "\"a\"\"b\""},
        {"Cyrillic kept", "Товар", "\"Товар\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.out, QuoteIdent(r.in));
    }
    // Positions count from 1, and each call moves pos past the separator it stopped at: after "a"
    // it skips the ';' at 2 and stands at 3. The last ';' is followed by nothing, so the third
    // call gives an empty token.
    int pos = 1;
    EXPECT_EQ("a", strtok(';', "a;bc;", pos));
    EXPECT_EQ(3, pos);
    EXPECT_EQ("bc", strtok(';', "a;bc;", pos));
    EXPECT_EQ("", strtok(';', "a;bc;", pos));
    EXPECT_EQ("", MayBeSep("", ";"));
    EXPECT_EQ(";", MayBeSep("x", ";"));
}

TEST(IbUtil, VRecToVariantRefusesInterfaces)
{
    EXPECT_EQ(rtl::Variant(5), VRecToVariant(rtl::Variant(5), "bad"));
    EXPECT_EQ(rtl::Variant("x"), VRecToVariant(rtl::Variant("x"), "bad"));
    try {
        // The refusal carries the text the caller passed in, not one of the helper's own.
        VRecToVariant(rtl::Variant::Error(1), "Unsupported parameter value");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Unsupported parameter value", e.what());
    }
}

TEST(IbUtil, SqlTraceGoesToTheSink)
{
    std::vector<std::string> lines;
    auto previous = SetSqlTraceSink([&](const std::string& l) { lines.push_back(l); });
    SqlLog("PREPARE: %s", "SELECT 1");
    SqlLog("plain");
    // The sink holds a reference to the local vector, so it has to be replaced before the test
    // returns; later log calls would otherwise write into a dead object.
    SetSqlTraceSink(previous);
    SqlLog("dropped");
    EXPECT_EQ((std::vector<std::string>{"PREPARE: SELECT 1", "plain"}), lines);
}

}  // namespace
}  // namespace data
