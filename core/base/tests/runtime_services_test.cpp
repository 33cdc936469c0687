// The heap export as a loaded library sees it, the settings adapter over
// the process-wide settings, and the text and pointer conversions.
#include "core/base/runtime_services.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/codec.h"
#include "platform/rtl/format_settings.h"

namespace {

// RTLD_DEFAULT searches the global symbols of the running program, as a loaded library would. The
// lookup succeeds only if the program exports the function under its unmangled name, so it guards
// the link settings as well as the code.
TEST(RuntimeServicesTest, HostMemoryManagerFoundByName)
{
    auto get = reinterpret_cast<NrGetHostMemoryManagerFunc>(dlsym(RTLD_DEFAULT, "GetHostMemoryManager"));
    ASSERT_NE(get, nullptr) << "the export is not visible to loaded libraries";
    NrHostMemoryManager manager{};
    // The caller states its record size before the call, because the callee fills only the entries
    // that fit in it. With the size left at zero no pointer could be expected back.
    manager.header.size = sizeof manager;
    ASSERT_EQ(get(&manager), &manager);
    EXPECT_EQ(manager.header.level, static_cast<std::uint32_t>(NR_HOST_MEMORY_LEVEL));
    ASSERT_NE(manager.allocate, nullptr);
    ASSERT_NE(manager.resize, nullptr);
    ASSERT_NE(manager.release, nullptr);
    // A block from the program's heap, grown and given back through it.
    auto* block = static_cast<char*>(manager.allocate(16));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789abcdef", 16);
    // Growing may move the block, so the returned pointer replaces the old one, and the first 16
    // bytes must arrive with it.
    block = static_cast<char*>(manager.resize(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    manager.release(block);
}

// A caller built against a shorter record must not have memory written past its end. The stated
// size decides how many of the three pointers are filled.
TEST(RuntimeServicesTest, HostMemoryManagerRespectsTheRecordSize)
{
    struct Case {
        const char* name;
        std::uint32_t size;
        bool filled;
        int entries;
    };
    // With 8-byte pointers the second row states the header plus 8 bytes: room for one pointer, so
    // one is set and two stay null. A header alone still succeeds with no entries, while 4 bytes
    // cannot hold the header and give a null result.
    const Case cases[] = {
        {"whole record", sizeof(NrHostMemoryManager), true, 3},
        {"header and the first entry", sizeof(NrAbiHeader) + sizeof(void*), true, 1},
        {"header only", sizeof(NrAbiHeader), true, 0},
        {"smaller than the header", 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed anew for each row, so a non-null pointer below can only come from this call.
        NrHostMemoryManager manager{};
        manager.header.size = c.size;
        NrHostMemoryManager* result = GetHostMemoryManager(&manager);
        EXPECT_EQ(result != nullptr, c.filled);
        const int entries = (manager.allocate != nullptr) + (manager.release != nullptr) + (manager.resize != nullptr);
        EXPECT_EQ(entries, c.entries);
    }
    EXPECT_EQ(GetHostMemoryManager(nullptr), nullptr);
}

// The adapter keeps no copy of the settings. A change made through it shows in the process
// settings, and a change made there shows through it at once.
TEST(RuntimeServicesTest, FormatSettingsAdapterReadsTheProcessSettings)
{
    // These settings are shared by the whole process, so they are copied here and put back on the
    // last line. The checks between do not stop the test, so the restore is reached even when one
    // fails.
    const rtl::FormatSettings saved = rtl::DefaultFormatSettings();
    core::Td7FormatSettingsAdapter& adapter = core::FormatSettingsAdapter();
    EXPECT_EQ(&adapter, &core::FormatSettingsAdapter());
    EXPECT_EQ(adapter.GetDecimalSeparator(), ",");
    EXPECT_EQ(adapter.GetCurrencyDecimals(), 2);
    EXPECT_EQ(adapter.GetCurrencyString(), "р.");
    adapter.SetCurrencyString("₸");
    EXPECT_EQ(rtl::DefaultFormatSettings().currencyString, "₸");
    rtl::DefaultFormatSettings().decimalSeparator = ".";
    rtl::DefaultFormatSettings().currencyDecimals = 0;
    EXPECT_EQ(adapter.GetDecimalSeparator(), ".");
    EXPECT_EQ(adapter.GetCurrencyDecimals(), 0);
    rtl::DefaultFormatSettings() = saved;
}

// Conversion is to code page 1251, one byte per character, with ? for a character it lacks. A
// surrogate pair is two UTF-16 units but gives one ? and counts once.
TEST(RuntimeServicesTest, WideToAnsi)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::string expected;
        std::uint64_t unmappable;
    };
    const Case cases[] = {
        {"Cyrillic and ASCII", u"Цена 5", "\xD6\xE5\xED\xE0 5", 0},
        {"euro and number sign are in 1251", u"\u20AC\u2116", "\x88\xB9", 0},
        {"a character 1251 lacks becomes ?", u"Öl", "?l", 1},
        {"a surrogate pair is one character", u"a\U0001F600b", "a?b", 1},
        {"empty", u"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is process-wide and runs on, so each row compares the growth and not the
        // total. For "Öl" it must grow by 1.
        const std::uint64_t before = rtl::codec::UnmappableCount();
        EXPECT_EQ(core::WideToAnsi(c.text), c.expected);
        EXPECT_EQ(rtl::codec::UnmappableCount() - before, c.unmappable);
    }
}

TEST(RuntimeServicesTest, PointerAndTextHelpers)
{
    std::string text = "abc";
    // Positions count from 1: position 3 of "abc" is data() + 2. Positions 0 and 4 give null, not
    // a pointer to the terminator.
    EXPECT_EQ(core::CharPtrAt(text, 1), text.data());
    EXPECT_EQ(core::CharPtrAt(text, 3), text.data() + 2);
    EXPECT_EQ(core::CharPtrAt(text, 0), nullptr);
    EXPECT_EQ(core::CharPtrAt(text, 4), nullptr);
    std::u16string wide = u"xy";
    EXPECT_EQ(core::WideCharPtrAt(wide, 2), wide.data() + 1);
    EXPECT_EQ(core::WideCharPtrAt(wide, 3), nullptr);
    // Empty text differs by width: the narrow helper gives null, the wide one a valid pointer to a
    // terminating zero.
    EXPECT_EQ(core::StrPtrOf(std::string()), nullptr);
    EXPECT_EQ(core::StrPtrOf(text), text.c_str());
    const std::u16string emptyWide;
    ASSERT_NE(core::WideStrPtrOf(emptyWide), nullptr);
    EXPECT_EQ(*core::WideStrPtrOf(emptyWide), u'\0');
    int object = 0;
    EXPECT_EQ(core::IntToObj(core::ptr2int(&object)), &object);
    EXPECT_TRUE(core::VarIsNonOleStr(rtl::Variant(std::string("text"))));
    EXPECT_FALSE(core::VarIsNonOleStr(rtl::Variant(42)));
}

}  // namespace
