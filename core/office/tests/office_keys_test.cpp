// Office keys and confirmations, peer.cnf and the office server address: a
// test office signs confirmations with its own key pairs; damaged, replayed
// and foreign ones delete nothing and are removed and logged.
#include "core/office/office_keys.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "core/base/runtime/log.h"
#include "core/office/exchange_files.h"
#include "core/office/rsa.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"

namespace {

using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

using namespace core;

// Four bytes, low byte first: the form of the key number in front of a confirmation and of the two
// numbers inside it.
std::string U32(std::uint32_t v)
{
    std::string s(4, '\0');
    rtl::PutU32LE(s.data(), v);
    return s;
}

// Collects the log lines written while it lives.
struct LogLines {
    std::vector<std::string> lines;
    LogLineHook previous;
    // The hook holds this, so the object must stay where it was built. It does not pass lines on
    // to the previous hook, and nested collectors have to end in reverse order for the restoring
    // to work.
    LogLines() { previous = SetOnLogLine([this](const std::string& line) { lines.push_back(line); }); }
    ~LogLines() { SetOnLogLine(previous); }
    bool Has(const std::string& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// The office's side: key pairs and signed confirmations.
struct TestOffice {
    TRsaPublicKey pub{};
    TRsaPrivateKey priv{};
    // With 512 bits a sealed block is 64 bytes, so a well-formed confirmation here is 4 + 64 = 68
    // bytes long.
    TestOffice() { RsaGenerateKeyPair(pub, priv, 512); }
    static std::string Plain(std::uint32_t package, std::uint32_t length)
    {
        // 8 filler bytes, the package number, the length and 4 filler bytes make 8 + 4 + 4 + 4 =
        // 20, the only size of plain text that is accepted.
        return std::string(8, 'h') + U32(package) + U32(length) + std::string(4, 't');
    }
    static std::string Sign(const TRsaPrivateKey& key, std::uint32_t keyNumber, const std::string& plain)
    {
        std::string sealed;
        // Signing is RSA with the private key, so the station checks it by deciphering with the
        // public key. The key number goes in front unsealed, as the station needs it to choose
        // that key.
        RsaEncrypt(&key, plain, sealed);
        return U32(keyNumber) + sealed;
    }
};

class OfficeKeysTest : public ::testing::Test {
protected:
    // Fresh folders for each test, so keys and packages of one do not show up in the next.
    void SetUp() override
    {
        install = os::testing::FreshTestFolder("office_keys_install");
        folders.InitBoxPaths(os::testing::FreshTestFolder("office_keys_boxes"));
    }
    void Package(std::uint32_t number, std::uint32_t length)
    {
        TDsHeader h;
        h.Number = number;
        h.Format = 0x10001;
        // A confirmation is compared with this header field and not with the file's size: the body
        // is the four bytes of "body" whatever length is claimed.
        h.BodyLength = length;
        WriteFileBytes(DsFileName(folders.OutboundDirName(), 7, number), EncodeDsHeader(h) + "body");
    }
    bool HasPackage(std::uint32_t number) { return os::FileExists(DsFileName(folders.OutboundDirName(), 7, number)); }

    std::string install;
    TExchangeFolders folders;
};

TEST_F(OfficeKeysTest, MissingKeyFileTakesTheBuiltInKeyAndWritesIt)
{
    LogLines log;
    TOfficeKeyStore keys(install);
    // False means that no usable key file was found, not that there is no key: the built-in one is
    // in use afterwards.
    EXPECT_FALSE(keys.LoadPublicKey());
    EXPECT_TRUE(keys.UsingBuiltInKey());
    EXPECT_TRUE(log.Has("встроенный ключ"));
    const std::string file = ReadFileBytes(install + "/pubkey");
    // 520 bytes are the 4-byte key number and the 516-byte key structure, which is compared from
    // offset 4.
    ASSERT_EQ(file.size(), 520u);
    TRsaPublicKey builtIn;
    RsaInitDefaultPublicKey(builtIn);
    EXPECT_EQ(std::memcmp(file.data() + 4, &builtIn, 516), 0);
    // A short file counts as damaged.
    WriteFileBytes(install + "/pubkey", file.substr(0, 519));
    TOfficeKeyStore again(install);
    EXPECT_FALSE(again.LoadPublicKey());
    EXPECT_EQ(ReadFileBytes(install + "/pubkey"), file);
}

TEST_F(OfficeKeysTest, SetKeyKeepsEarlierKeys)
{
    TestOffice first, second;
    TOfficeKeyStore keys(install);
    keys.LoadPublicKey();
    keys.SetKey(5, first.pub);
    EXPECT_FALSE(os::FileExists(install + "/keys/pubkey.0")) << "the built-in key is not kept";
    // Replacing key 5 files it away under its number, which is what lets LoadPubKey(5) find it
    // below; number 4 was never installed and stays unknown.
    keys.SetKey(6, second.pub);
    EXPECT_EQ(keys.KeyNumber(), 6u);
    TRsaPublicKey got;
    ASSERT_TRUE(keys.LoadPubKey(5, got));
    EXPECT_EQ(std::memcmp(&got, &first.pub, sizeof got), 0);
    EXPECT_FALSE(keys.LoadPubKey(4, got));
    // A second store on the same folder stands for a restart: it knows only what SetKey wrote to
    // disk.
    TOfficeKeyStore restarted(install);
    EXPECT_TRUE(restarted.LoadPublicKey());
    EXPECT_EQ(restarted.KeyNumber(), 6u);
    EXPECT_FALSE(restarted.UsingBuiltInKey());
}

TEST_F(OfficeKeysTest, ConfirmationsDeleteExactlyTheirPackage)
{
    TestOffice office, earlier, foreign;
    TRsaPrivateKey builtInPriv;
    RsaInitDefaultPrivateKey(builtInPriv);
    TOfficeKeyStore keys(install);
    keys.LoadPublicKey();
    keys.SetKey(2, earlier.pub);
    keys.SetKey(3, office.pub);
    // Packages 1 to 9 claim lengths 1001 to 1009, so a confirmation fits only if its number and
    // its length belong together.
    for (std::uint32_t n = 1; n <= 9; ++n) Package(n, 1000 + n);
    std::string sealedBlock = TestOffice::Sign(office.priv, 3, TestOffice::Plain(1, 1001));
    std::string badPadding = sealedBlock;
    // Byte 10 lies behind the 4-byte key number, so the damage is in the sealed block and the
    // right key is still chosen.
    badPadding[10] ^= 0x40;
    // The signed content picks the package, not the file name: 7-6.ids names package 55, which
    // does not exist, and package 6 stays. 7-5.ids names an existing package, but its 9999 differs
    // from 1005. 7-7.ids claims key 3 but was sealed with another private key, so the number alone
    // gains nothing.
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        std::uint32_t package;  // 0: none is deleted
    } cases[] = {
        {"sound, key in use", "7-1.ids", sealedBlock, 1},
        {"signed with an earlier key", "7-2.ids", TestOffice::Sign(earlier.priv, 2, TestOffice::Plain(2, 1002)), 2},
        {"size is not one key block", "7-3.ids", TestOffice::Sign(office.priv, 3, TestOffice::Plain(3, 1003)) + "x", 0},
        {"damaged padding", "7-4.ids", badPadding, 0},
        {"length differs (replayed)", "7-5.ids", TestOffice::Sign(office.priv, 3, TestOffice::Plain(5, 9999)), 0},
        {"package gone (replayed)", "7-6.ids", TestOffice::Sign(office.priv, 3, TestOffice::Plain(55, 1055)), 0},
        {"another installation's key", "7-7.ids", TestOffice::Sign(foreign.priv, 3, TestOffice::Plain(7, 1007)), 0},
        {"built-in key after an office key", "7-8.ids", TestOffice::Sign(builtInPriv, 0, TestOffice::Plain(8, 1008)), 0},
        {"unknown key number falls back to nothing", "7-9.ids", TestOffice::Sign(builtInPriv, 77, TestOffice::Plain(9, 1009)), 0},
        {"plain text not 20 bytes", "7-10.ids", TestOffice::Sign(office.priv, 3, TestOffice::Plain(9, 1009) + "x"), 0},
        {"empty", "7-11.ids", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what an earlier case deleted, so each case starts with all nine packages.
        for (std::uint32_t n = 1; n <= 9; ++n)
            if (!HasPackage(n)) Package(n, 1000 + n);
        WriteFileBytes(folders.InboundDirName() + "/" + c.file, c.bytes);
        LogLines log;
        const TConfirmationResult r = DeleteConfirmedDstreams(folders.InboundDirName(), true, 7, folders, keys);
        EXPECT_EQ(r.confirmed, c.package ? 1 : 0);
        EXPECT_EQ(r.invalid, c.package ? 0 : 1);
        // Checks all nine, so deleting a wrong package fails as surely as missing the right one;
        // with c.package at 0 all must remain.
        for (std::uint32_t n = 1; n <= 9; ++n) EXPECT_EQ(HasPackage(n), n != c.package) << n;
        // The confirmation is removed whether it was accepted or not, so a bad one is not met
        // again at the next pass.
        EXPECT_FALSE(os::FileExists(folders.InboundDirName() + "/" + c.file));
        if (!c.package) {
            EXPECT_TRUE(log.Has(c.file));
        }
    }
}

TEST_F(OfficeKeysTest, BuiltInKeyConfirmsOnlyWhileInUse)
{
    TRsaPrivateKey builtInPriv;
    RsaInitDefaultPrivateKey(builtInPriv);
    TOfficeKeyStore keys(install);
    keys.LoadPublicKey();
    Package(4, 44);
    // Key number 12 is not known, but the built-in key is still in use and is taken for it. With
    // an office key installed the same fallback is refused, as with number 77 in the test above.
    WriteFileBytes(folders.InboundDirName() + "/7-4.ids", TestOffice::Sign(builtInPriv, 12, TestOffice::Plain(4, 44)));
    // Another station's confirmation is not this station's to take.
    WriteFileBytes(folders.InboundDirName() + "/8-4.ids", "x");
    const TConfirmationResult r = DeleteConfirmedDstreams(folders.InboundDirName(), true, 7, folders, keys);
    EXPECT_EQ(r.confirmed, 1);
    EXPECT_FALSE(HasPackage(4));
    EXPECT_TRUE(os::FileExists(folders.InboundDirName() + "/8-4.ids"));
}

TEST_F(OfficeKeysTest, WrongKeyWarnsTheOperatorOnMedia)
{
    TestOffice office, foreign;
    TOfficeKeyStore keys(install);
    keys.SetKey(3, office.pub);
    const std::string medium = os::testing::FreshTestFolder("office_keys_medium");
    Package(1, 11);
    // A block under another key deciphers to noise; about one in 256 such
    // blocks happens to have the padding's shape, so take one that has not.
    std::string signedElsewhere, plain;
    do {
        signedElsewhere = TestOffice::Sign(foreign.priv, 3, TestOffice::Plain(1, 11));
    } while (RsaDecrypt(&office.pub, signedElsewhere.substr(4), plain) == rsaOk);
    WriteFileBytes(medium + "/7-1.ids", signedElsewhere);
    std::vector<std::string> warnings;
    // Here the third-from-last choice is the operator's check, so the wrong key is reported
    // through the callback, exactly once, and the package stays.
    DeleteConfirmedDstreams(medium, false, 7, folders, keys, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(warnings, std::vector<std::string>{kWrongKeyWarning});
    EXPECT_TRUE(HasPackage(1));

    // Held by another program: quiet waits, the operator's check drops it.
    WriteFileBytes(medium + "/7-1.ids", TestOffice::Sign(office.priv, 3, TestOffice::Plain(1, 11)));
    {
        // Even a reader that denies nothing to others makes the file count as held. Neither the
        // file nor the package is touched, so the next pass, after the stream closes at the brace,
        // can confirm it.
        os::TFileStream holder(medium + "/7-1.ids", os::fmOpenRead | os::fmShareDenyNone);
        EXPECT_EQ(DeleteConfirmedDstreams(medium, true, 7, folders, keys).held, 1);
        EXPECT_TRUE(os::FileExists(medium + "/7-1.ids"));
    }
    EXPECT_EQ(DeleteConfirmedDstreams(medium, true, 7, folders, keys).confirmed, 1);
    EXPECT_FALSE(HasPackage(1));
}

TEST(PeerLinkConfig, Lines)
{
    LogLines log;
    // Comments and blank lines alone count as no configuration, just like a missing file.
    const TPeerLinkConfig none = ParsePeerLinkConfig("# comment\n\n   \n#x\n", 5);
    EXPECT_FALSE(none.present);
    EXPECT_TRUE(none.peers.empty());

    const TPeerLinkConfig c = ParsePeerLinkConfig(
        "# station link\r\n secret \r\n"
        "0 84951234567\r\n"
        "7 \\\\OFFICE-PC\r\n"
        "7 10.0.0.7\r\n"
        "5 own.station\r\n"
        "abc 10.0.0.9\r\n"
        "-3 x\r\n"
        "12\r\n"
        "9   host.local   peerpw  \r\n",
        5);
    EXPECT_TRUE(c.present);
    EXPECT_EQ(c.password, "secret");
    // Only stations 7 and 9 remain. The second line for 7 is refused, so the first address stands.
    ASSERT_EQ(c.peers.size(), 2u);
    EXPECT_EQ(c.peers[0].number, 7);
    EXPECT_EQ(c.peers[0].address, "\\\\OFFICE-PC");
    EXPECT_EQ(c.peers[0].password, "");
    EXPECT_EQ(c.peers[1].number, 9);
    EXPECT_EQ(c.peers[1].address, "host.local");
    EXPECT_EQ(c.peers[1].password, "peerpw");
    EXPECT_TRUE(log.Has("Ошибка в строке 3 файла peer.cnf: неправильный идентификатор объекта"));
    EXPECT_TRUE(log.Has("Ошибка в строке 5 файла peer.cnf: повторяющийся идентификатор объекта"));
    EXPECT_TRUE(log.Has("Ошибка в строке 7 файла peer.cnf: неправильный идентификатор объекта"));
    EXPECT_TRUE(log.Has("Ошибка в строке 8 файла peer.cnf: неправильный идентификатор объекта"));
    EXPECT_TRUE(log.Has("Ошибка в строке 9 файла peer.cnf: неправильный идентификатор объекта"));
    EXPECT_FALSE(log.Has("строке 6"));
}

TEST(PeerLinkConfig, FileOwnerOnly)
{
    const std::string install = os::testing::FreshTestFolder("office_peer_cnf");
    TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_peer_boxes"));
    WriteFileBytes(install + "/peer.cnf", "pw\n4 host4\n");
    ::chmod((install + "/peer.cnf").c_str(), 0640);
    LogLines log;
    EXPECT_FALSE(ReadPeerLinkConfig(install, 1, folders).present);
    EXPECT_TRUE(log.Has("peer.cnf"));
    ::chmod((install + "/peer.cnf").c_str(), 0600);
    const TPeerLinkConfig c = ReadPeerLinkConfig(install, 1, folders);
    ASSERT_EQ(c.peers.size(), 1u);
    // Reading the file also creates the outbound folder of each listed peer, here that of station
    // 4.
    EXPECT_TRUE(os::DirExists(folders.UserOutboundDirName() + "/4"));
    EXPECT_FALSE(ReadPeerLinkConfig(install + "/none", 1, folders).present);
}

TEST(OfficeServerAddress, Forms)
{
    // A port that is no number or does not fit 16 bits, such as 70000, is logged and replaced by
    // the default 4322 while the host is kept. Blanks around the pieces go, but the one inside
    // "Dial Office" stays.
    struct Case {
        const char* name;
        const char* address;
        const char* host;
        std::uint16_t port;
        const char* entry;
        bool logged;
    } cases[] = {
        {"host only", "office.local", "office.local", 4322, "", false},
        {"host and port", " office.local : 5000 ", "office.local", 5000, "", false},
        {"host and entry", "office.local/Dial Office ", "office.local", 4322, "Dial Office", false},
        {"letters as port", "office.local:abc", "office.local", 4322, "", true},
        {"port, entry", "10.1.1.1:4400/vpn", "10.1.1.1", 4400, "vpn", false},
        {"port out of range", "h:70000", "h", 4322, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        const TOfficeServerAddress a = ParseOfficeServerHostAndPort(c.address, 4322);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.dialUpEntry, c.entry);
        // Compared both ways, so a good address that logs an error fails too.
        EXPECT_EQ(log.Has("Ошибка в адресе офисного сервера: "), c.logged);
    }
}

}  // namespace
