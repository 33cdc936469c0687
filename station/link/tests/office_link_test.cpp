// The workstation's side of the office link: event packages written into
// the outbox (never over an unsent namesake) and configuration packages
// that leave the inbox only once installed.
#include "station/link/office_link.h"

#include <gtest/gtest.h>

#include "core/office/exchange_files.h"
#include "data/events/event_file_header.h"
#include "data/events/event_transfer.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

TEST(OfficePackager, WritesThePackageAndKeepsAnUnsentNamesake)
{
    core::TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_packager"));
    station::TOfficePackager packager(folders, [] { return 7; });
    std::string events = data::NewEventFileHeader(5, 3, rtl::TDateTime(46000.0)).ToBytes();
    for (int i = 0; i < 3000; ++i) events += static_cast<char>(i % 97);
    rtl::TMemoryStream office(events);
    packager.BuildEventPacket(office);
    const std::string name = core::DsFileName(folders.OutboundDirName(), 7, 5);
    const std::string package = ReadFileBytes(name);
    core::TDsHeader header;
    ASSERT_TRUE(core::DecodeDsHeader(package, header));
    EXPECT_EQ(header.Number, 5u);
    rtl::TMemoryStream source(package), back;
    data::DecompressEventStream(source, back, 0);
    EXPECT_EQ(back.Data(), events);

    // The same number again while the first is unsent: refused, kept.
    rtl::TMemoryStream again(events + "more");
    EXPECT_THROW(packager.BuildEventPacket(again), rtl::Exception);
    EXPECT_EQ(ReadFileBytes(name), package);
    EXPECT_FALSE(os::FileExists(name + ".tmp"));
}

TEST(OfficeLinkAdapter, ConfigurationLeavesTheInboxOnceInstalled)
{
    core::TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_link_config"));
    station::TOfficeLink link(nullptr, folders, [] { return 7; });
    EXPECT_EQ(link.LinkState(), 0);
    WriteFileBytes(folders.InboundDirName() + "/7-config.new", "package");
    std::string package;
    EXPECT_FALSE(link.TakeNewConfig(package)) << "no installer: the package waits";
    bool fail = true;
    link.SetInstaller([&](const std::string& p) -> std::uint64_t {
        if (fail) throw rtl::Exception("install failed");
        return p.size();
    });
    ASSERT_TRUE(link.TakeNewConfig(package));
    EXPECT_THROW(link.InstallConfig(package), rtl::Exception);
    EXPECT_TRUE(os::FileExists(folders.InboundDirName() + "/7-config.new"));
    fail = false;
    ASSERT_TRUE(link.TakeNewConfig(package));
    EXPECT_EQ(link.InstallConfig(package), 7u);
    EXPECT_FALSE(os::FileExists(folders.InboundDirName() + "/7-config.new"));
}

}  // namespace
