// Exchange folders and files: the file record and trailer bytes, refused
// names and kinds, resumed receptions, the offer order, package headers and
// the enciphered copy for removable media.
#include "core/office/exchange_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/system/named_mutex.h"
#include "core/office/rsa.h"
#include "core/office/rud_guid.h"
#include "core/streams/compression_streams.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"

namespace {

using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

using namespace core;

// Pins the exact byte layout, so a change to the field order or widths fails here even if encoder
// and decoder still agree with each other. The head is 15 bytes: kind (1), size (4), time (8) and
// name length (2), with the numbers little-endian, and the name follows with no terminator.
TEST(ExchangeFileRecord, LiteralBytes)
{
    TFileRecord record;
    record.Kind = 2;
    record.Size = 0x01020304;
    record.Time = 0x1122334455667788;
    record.Name = "Акт.txt";
    const std::string bytes = EncodeFileRecord(record);
    // The explicit count of 15 is needed because the head ends in a zero byte, which a plain
    // literal conversion would drop. The length field says 7: the name is written in Windows-1251,
    // one byte per Cyrillic letter, so three letters plus ".txt". In UTF-8 the same name would
    // take 10 bytes.
    const std::string expected = std::string("\x02\x04\x03\x02\x01\x88\x77\x66\x55\x44\x33\x22\x11\x07\x00", 15) +
                                 "\xC0\xEA\xF2.txt";
    EXPECT_EQ(bytes, expected);
    std::size_t pos = 0;
    TFileRecord back;
    ASSERT_TRUE(DecodeFileRecord(bytes, pos, back));
    EXPECT_EQ(pos, bytes.size());
    EXPECT_EQ(back.Name, record.Name);
    EXPECT_EQ(back.Size, record.Size);
    EXPECT_EQ(back.Time, record.Time);
}

TEST(ExchangeFileRecord, MalformedBytes)
{
    // This record is 21 bytes, a 15-byte head and a 6-byte name, so the cuts below fall one byte
    // short of the head and one byte short of the name. Starting at 26 checks that the remaining
    // length is not computed by an unsigned subtraction that wraps.
    const std::string good = EncodeFileRecord({1, 10, 5, "1-2.ds"});
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t start;
        bool ok;
    } cases[] = {
        {"empty", "", 0, false},
        {"head cut", good.substr(0, 14), 0, false},
        {"name cut", good.substr(0, good.size() - 1), 0, false},
        {"length beyond the data", std::string(13, '\0') + "\xFF\xFF" + "abc", 0, false},
        {"start past the end", good, good.size() + 5, false},
        {"empty name", std::string(15, '\0'), 0, true},
        {"two records, the second read", good + good, good.size(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t pos = c.start;
        TFileRecord record;
        EXPECT_EQ(DecodeFileRecord(c.bytes, pos, record), c.ok);
        if (!c.ok) {
            // A failed decode must leave the position where it was, so the caller still knows
            // where the undecoded record starts.
            EXPECT_EQ(pos, c.start);
        }
    }
}

TEST(ExchangeNames, UnsafeNamesAndKindsHaveNoPath)
{
    // An empty path is how MakeFilename refuses a name or kind. Names with a slash, a backslash or
    // two dots in a row are refused, even "a..b", which could not climb anywhere. Kinds 1 to 4 are
    // accepted, while 0 and 5 on either side of that range are not.
    TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_names"));
    struct Case {
        const char* name;
        std::string file;
        int kind;
        bool joined;
    } cases[] = {
        {"plain", "7-1.ds", 1, true},
        {"parent folder", "..", 2, false},
        {"climbs out", "../../etc/passwd", 4, false},
        {"dots inside", "a..b", 3, false},
        {"slash", "a/b", 2, false},
        {"backslash", "a\\b", 2, false},
        {"empty", "", 2, false},
        {"kind 0", "a.txt", 0, false},
        {"kind 5", "a.txt", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!folders.MakeFilename(c.file, c.kind, true).empty(), c.joined);
    }
    // The optional last argument selects a numbered sub-folder of the user box. Asking for the
    // path also creates that folder, as the next check shows, so a caller can open the file
    // straight away.
    EXPECT_EQ(folders.MakeFilename("x.txt", 2, true, 14), folders.UserInboundDirName() + "/14/x.txt");
    EXPECT_TRUE(os::DirExists(folders.UserInboundDirName() + "/14"));
    EXPECT_EQ(folders.MakeFilename("w.ftn", 4, true), folders.InboundDirName() + "/w.ftn");
    EXPECT_EQ(folders.MakeFilename("m", 3, false), folders.OutboundMsgDirName() + "/m");
    // The box paths are also published in the process environment, and these values must agree
    // with what the folder object returns.
    EXPECT_STREQ(std::getenv("NR_INBOX"), folders.InboundDirName().c_str());
    EXPECT_STREQ(std::getenv("NR_OUTBOX"), folders.OutboundDirName().c_str());
}

TEST(ExchangeFolders, BoxesRootAndFilesToSend)
{
    const std::string install = os::testing::FreshTestFolder("office_install");
    const std::string data = os::testing::FreshTestFolder("office_data");
    // With no boxes.ini the data folder itself is the root. Once the file exists, the key is
    // matched regardless of case and surrounding spaces, and a trailing slash is cut, so later
    // joins with "/" do not double it. An empty value counts as no setting.
    EXPECT_EQ(ReadBoxesRoot(install, data), data);
    WriteFileBytes(install + "/boxes.ini", "other=1\r\n PATH = " + data + "/boxes/\r\n");
    EXPECT_EQ(ReadBoxesRoot(install, data), data + "/boxes");
    WriteFileBytes(install + "/boxes.ini", "path=\r\n");
    EXPECT_EQ(ReadBoxesRoot(install, data), data);

    TExchangeFolders folders;
    folders.InitBoxPaths(data + "/boxes");
    EXPECT_FALSE(folders.ThereIsFilesToSend(7));
    // The returned path is dropped; the call is here so that sub-folder 3 is in place before a
    // file is written into it.
    folders.FolderOfKind(ekUser, false, 3);
    WriteFileBytes(folders.UserOutboundDirName() + "/3/for_peer.txt", "x");
    EXPECT_FALSE(folders.ThereIsFilesToSend(7)) << "a peer's sub-folder is not searched";
    WriteFileBytes(folders.OutboundDirName() + "/8-1.ds", "x");
    EXPECT_FALSE(folders.ThereIsFilesToSend(7)) << "another station's package";
    WriteFileBytes(folders.OutboundDirName() + "/7-1.ds", "x");
    EXPECT_TRUE(folders.ThereIsFilesToSend(7));
}

TEST(ExchangeFolders, OfferOrderAndHeldFiles)
{
    // The number is what stands between the dash and ".ds". A name without a dash, with a
    // non-numeric part or without the extension gives -1, which cannot be mistaken for a package
    // number.
    EXPECT_EQ(ExtractID("7-12.ds"), 12);
    EXPECT_EQ(ExtractID("nodash.ds"), -1);
    EXPECT_EQ(ExtractID("7-x.ds"), -1);
    EXPECT_EQ(ExtractID("7-12"), -1);
    TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_offer"));
    // Each file holds its own name as content, which is where the size of 6 expected for "7-9.ds"
    // further down comes from.
    for (const char* name : {"7-10.ds", "7-9.ds", "7-100.ds"}) WriteFileBytes(folders.OutboundDirName() + "/" + name, name);
    WriteFileBytes(folders.AppOutboundDirName() + "/b.ucn", "bb");
    WriteFileBytes(folders.AppOutboundDirName() + "/a.bas", "a");
    WriteFileBytes(folders.OutboundMsgDirName() + "/m1", "m");
    WriteFileBytes(folders.UserOutboundDirName() + "/u1", "u");
    WriteFileBytes(folders.UserOutboundDirName() + "/held", "h");
    // The handle stays open to the end of the test, so "held" is in use while the list is built.
    // It must be missing from the offer although this reader denies nothing to others: a file
    // somebody still has open may be incomplete.
    os::TFileStream holder(folders.UserOutboundDirName() + "/held", os::fmOpenRead | os::fmShareDenyNone);
    const std::vector<TFileRecord> files = ListOfferedFiles(folders, 7, 0);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(std::to_string(f.Kind) + ":" + f.Name);
    // The kinds go out in the order 1, 4, 3, 2, not by value. Packages are sorted by number, since
    // plain text order would put 7-10 and 7-100 before 7-9. Within kind 4 the order is by name.
    EXPECT_EQ(names, (std::vector<std::string>{"1:7-9.ds", "1:7-10.ds", "1:7-100.ds", "4:a.bas", "4:b.ucn", "3:m1",
                                               "2:u1"}));
    EXPECT_EQ(files[0].Size, 6u);
    EXPECT_GT(files[0].Time, 0);

    folders.FolderOfKind(ekUser, false, 5);
    WriteFileBytes(folders.UserOutboundDirName() + "/5/z", "z");
    WriteFileBytes(folders.UserOutboundDirName() + "/5/a", "a");
    names.clear();
    // With a peer number given, the offer shrinks to that peer's sub-folder of user files; the
    // packages and messages still lying in the boxes are not listed.
    for (const auto& f : ListOfferedFiles(folders, 7, 5)) names.push_back(std::to_string(f.Kind) + ":" + f.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"2:a", "2:z"}));

    // The result counts the files removed, not the numbers passed in: 9 and 100 have files and 55
    // has none, which gives 2 without an error. Package 10 was not named and has to survive.
    EXPECT_EQ(DiscardDstreams(folders, 7, {9, 100, 55}), 2);
    EXPECT_FALSE(os::FileExists(folders.OutboundDirName() + "/7-9.ds"));
    EXPECT_TRUE(os::FileExists(folders.OutboundDirName() + "/7-10.ds"));
}

TEST(ExchangePartFile, ResumeFromTheTrailer)
{
    const std::string dir = os::testing::FreshTestFolder("office_part");
    const std::string target = dir + "/f.bin";
    // A part file may be continued if its trailer carries this same size and time, 10 and 777.
    // Otherwise the bytes could belong to a different edition of the file, and reception starts
    // again from 0. A part without a matching trailer is still continued when it is shorter than
    // the announced size, as "abc" is.
    const TFileRecord record{2, 10, 777, "f.bin"};
    struct Case {
        const char* name;
        std::string part;  // "<none>" for no part file
        std::int32_t resume;
    } cases[] = {
        {"no part file", "<none>", 0},
        {"own trailer", "abcd" + EncodePartTrailer(10, 777), 4},
        {"trailer of another size", "abcd" + EncodePartTrailer(11, 777), 0},
        {"trailer of another time", "abcd" + EncodePartTrailer(10, 778), 0},
        {"20 bytes without a trailer", std::string(20, 'q'), 0},
        {"short part kept", "abc", 3},
        {"longer than the file", std::string(11, 'q'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a part that a failed case may have left. The finished target is not removed, so
        // from the second case on Finish also has to replace an existing file.
        os::DeleteFile(target + ".dnl");
        if (c.part != "<none>") WriteFileBytes(target + ".dnl", c.part);
        TPartFile part(target, record);
        EXPECT_EQ(part.ResumeOffset(), c.resume);
        const std::string whole = "0123456789";
        // The sender continues from the offset it was told, so only the remainder is appended.
        // With offset 4 that is "456789", giving "abcd456789".
        part.Append(whole.substr(static_cast<std::size_t>(c.resume)));
        EXPECT_TRUE(part.Finish());
        EXPECT_FALSE(os::FileExists(target + ".dnl"));
        const std::string got = ReadFileBytes(target);
        // The exact size shows that the old trailer was cut off before new data was added. Only
        // the tail is compared below, because the resumed bytes, such as "abcd", deliberately
        // differ from the start of the whole text.
        EXPECT_EQ(got.size(), 10u);
        EXPECT_EQ(got.substr(static_cast<std::size_t>(c.resume)), whole.substr(static_cast<std::size_t>(c.resume)));
    }
}

TEST(ExchangePartFile, CutReceptionResumesNextSession)
{
    const std::string dir = os::testing::FreshTestFolder("office_cut");
    const std::string target = dir + "/cfg.bin";
    WriteFileBytes(target, "old version");
    const TFileRecord record{4, 8, 42, "cfg.bin"};
    {
        // The inner block destroys the first object before the part file is read and opened again,
        // as happens between two sessions.
        TPartFile part(target, record);
        EXPECT_EQ(part.ResumeOffset(), 0);
        part.Append("ABC");  // the line breaks here
        EXPECT_FALSE(part.Finish());
    }
    // The existing target stays untouched until a reception is complete, and the three received
    // bytes wait in the part file followed by the trailer that lets the next session recognise
    // them.
    EXPECT_EQ(ReadFileBytes(target), "old version");
    EXPECT_EQ(ReadFileBytes(target + ".dnl"), "ABC" + EncodePartTrailer(8, 42));
    TPartFile again(target, record);
    EXPECT_EQ(again.ResumeOffset(), 3);
    // Five bytes are missing and seven arrive. The two beyond the announced size of 8 are dropped,
    // not written.
    again.Append("DEFGHxx");
    EXPECT_TRUE(again.Finish());
    EXPECT_EQ(ReadFileBytes(target), "ABCDEFGH");

    // An empty file announced with size 0 is complete at once.
    const TFileRecord empty{4, 0, 1, "e"};
    TPartFile none(dir + "/e", empty);
    // An offset of -1 means there is nothing to ask the sender for, unlike 0, which asks for the
    // whole file. Finish succeeds without any Append.
    EXPECT_EQ(none.ResumeOffset(), -1);
    EXPECT_TRUE(none.Finish());
    EXPECT_EQ(ReadFileBytes(dir + "/e"), "");
}

TEST(ExchangePackages, HeaderAndEncipheredCopy)
{
    TDsHeader header;
    header.Number = 5;
    header.Format = 0x10001;
    header.BodyLength = 0x1234;
    // The header is six little-endian 32-bit fields, 24 bytes in all. The key number was not set
    // above, so its default of 0xFFFFFFFF is written, and a header one byte short is refused.
    const std::string head = EncodeDsHeader(header);
    EXPECT_EQ(head, std::string("\x05\0\0\0\0\0\0\0\x01\0\x01\0\xFF\xFF\xFF\xFF\0\0\0\0\x34\x12\0\0", 24));
    TDsHeader back;
    EXPECT_FALSE(DecodeDsHeader(head.substr(0, 23), back));
    ASSERT_TRUE(DecodeDsHeader(head, back));
    EXPECT_EQ(back.Number, 5u);
    EXPECT_EQ(back.KeyNumber, 0xFFFFFFFFu);

    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    RsaInitDefaultPublicKey(pub);
    RsaInitDefaultPrivateKey(priv);
    // The length makes the last chunk partial. Two full chunks take 7424 bytes, and the remaining
    // 2576 need 45 blocks of 64 bytes, or 2880. With the 24-byte header and 8192 bytes for the
    // full chunks, the copy is 11096 bytes.
    std::string body(10000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 + 7);
    rtl::TMemoryStream source(head + body), target;
    std::vector<int> percents;
    // The header is copied in the clear with the given key number put in, so the receiver can pick
    // the private key before deciphering. The package number stays as it was.
    CopyDataStreamWithEncryption(source, target, 3, &pub, [&](int p) { percents.push_back(p); });
    const std::string copy(target.Memory(), static_cast<std::size_t>(target.Size()));
    TDsHeader copied;
    ASSERT_TRUE(DecodeDsHeader(copy, copied));
    EXPECT_EQ(copied.KeyNumber, 3u);
    EXPECT_EQ(copied.Number, 5u);
    // 4096 bytes hold 64 blocks of 58 payload bytes: 3712 a chunk.
    EXPECT_EQ(copy.size(), 24u + 4096 * 2 + (10000 - 2 * 3712 + 57) / 58 * 64);
    std::string plain;
    // The chunks are deciphered in a single call, which works because each chunk ends on a block
    // boundary.
    ASSERT_EQ(RsaDecrypt(&priv, copy.substr(24), plain), rsaOk);
    EXPECT_EQ(plain, body);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

}  // namespace

namespace {

TEST(ExchangePackages, RemovableMediumCopyDeciphersToTheEventFile)
{
    using namespace core;
    TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_media_boxes"));
    const std::string medium = os::testing::FreshTestFolder("office_media");
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    // A 512-bit key gives 64-byte cipher blocks.
    RsaGenerateKeyPair(pub, priv, 512);
    std::vector<std::string> errors, infos, waits;
    // The callbacks are matched by position: errors, information, wait messages. They share one
    // signature, so swapping two would still compile.
    TMediaCopyUi ui{[&](const std::string& s) { errors.push_back(s); }, [&](const std::string& s) { infos.push_back(s); },
                    [&](const std::string& s) { waits.push_back(s); }};
    EXPECT_TRUE(SendDataToExtDisk(folders, 7, medium, 4, &pub, ui));
    EXPECT_EQ(infos, std::vector<std::string>{"Данных для копирования на внешний диск нет"});
    // The boxes are still empty here, yet the result is an error rather than the "nothing to copy"
    // success above. The medium is therefore checked before the packages are looked up.
    EXPECT_FALSE(SendDataToExtDisk(folders, 7, "", 4, &pub, ui));
    EXPECT_EQ(errors, std::vector<std::string>{"Не задан диск для обмена данными"});

    // Two packages: a zlib stream of an event file behind each header.
    std::string eventFile[2];
    for (int p = 0; p < 2; ++p) {
        eventFile[p].resize(20000 + 5000 * p);
        for (std::size_t i = 0; i < eventFile[p].size(); ++i) eventFile[p][i] = static_cast<char>((i * i + p) % 251);
        rtl::TMemoryStream packed;
        {
            // The compressor must be finished before the packed bytes are taken, otherwise the end
            // of the zlib stream could be missing.
            TCompressionStream zip(TCompressionLevel::clMax, packed);
            zip.WriteBuffer(eventFile[p].data(), static_cast<std::int64_t>(eventFile[p].size()));
            zip.Finish();
        }
        TDsHeader h;
        // The packages are created as 12 and then 11, so copying in creation order would fail the
        // check on the first message.
        h.Number = static_cast<std::uint32_t>(12 - p);
        h.Format = 0x10001;
        // This is the length of the event file before packing, not of the zlib stream behind the
        // header. The receiving side uses it to size its buffer.
        h.BodyLength = static_cast<std::uint32_t>(eventFile[p].size());
        WriteFileBytes(DsFileName(folders.OutboundDirName(), 7, h.Number), EncodeDsHeader(h) + packed.Data());
    }
    infos.clear();
    waits.clear();
    ASSERT_TRUE(SendDataToExtDisk(folders, 7, medium, 4, &pub, ui));
    EXPECT_EQ(infos, std::vector<std::string>{"Все данные скопированы успешно"});
    // One message opens the copy, at least one reports a package, and an empty one at the end
    // clears the wait display.
    ASSERT_GE(waits.size(), 3u);
    EXPECT_EQ(waits.front(), "Копирование данных на внешний диск");
    EXPECT_EQ(waits[1].rfind("Копирование пакета данных №11 на сменный носитель...", 0), 0u) << "lower number first";
    EXPECT_EQ(waits.back(), "");
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const std::uint32_t number = static_cast<std::uint32_t>(12 - p);
        EXPECT_TRUE(os::FileExists(DsFileName(folders.OutboundDirName(), 7, number))) << "stays until confirmed";
        const std::string copy = ReadFileBytes(DsFileName(medium, 7, number));
        TDsHeader h;
        ASSERT_TRUE(DecodeDsHeader(copy, h));
        EXPECT_EQ(h.KeyNumber, 4u);
        // The office's side: decipher, then inflate.
        std::string body;
        ASSERT_EQ(RsaDecrypt(&priv, copy.substr(24), body), rsaOk);
        rtl::TMemoryStream source(body);
        TDecompressionStream unzip(source);
        std::string plain(h.BodyLength, '\0');
        unzip.ReadBuffer(plain.data(), h.BodyLength);
        EXPECT_EQ(plain, eventFile[p]);
    }
    // A medium that cannot be written: the error names the file.
    errors.clear();
    EXPECT_FALSE(SendDataToExtDisk(folders, 7, medium + "/missing", 4, &pub, ui));
    // Two packages are waiting but a single error is expected, so copying stops at the first
    // failure, package 11. The text after the opening bracket is left unchecked.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Не удалось записать файл " + medium + "/missing/7-11.ds (", 0), 0u);
}

}  // namespace

namespace {

TEST(ExchangeConfig, PackageStaysUntilInstalled)
{
    using namespace core;
    TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("office_config"));
    std::string package, path;
    EXPECT_FALSE(GetNewConfig(folders, 7, package, path));
    WriteFileBytes(folders.InboundDirName() + "/config.new", "generic");
    ASSERT_TRUE(GetNewConfig(folders, 7, package, path));
    EXPECT_EQ(package, "generic");
    WriteFileBytes(folders.InboundDirName() + "/7-config.new", "own");
    // Both packages now exist, and the one carrying the station number in its name wins over the
    // generic one.
    ASSERT_TRUE(GetNewConfig(folders, 7, package, path));
    EXPECT_EQ(package, "own");
    // An installation that failed leaves the package for the next try.
    ASSERT_TRUE(GetNewConfig(folders, 7, package, path));
    // Reading does not consume a package; this call does. It takes the path returned by the latest
    // lookup, so the station's own file goes and the generic one, still in the box, is found next.
    RemoveInstalledConfig(path);
    ASSERT_TRUE(GetNewConfig(folders, 7, package, path));
    EXPECT_EQ(package, "generic");
}

}  // namespace

namespace {

// Unpacks without knowing the final length: it reads in 4096-byte pieces until the stream returns
// nothing more.
std::string Inflate(const std::string& packed)
{
    rtl::TMemoryStream source(packed);
    TDecompressionStream zip(source);
    std::string out, chunk(4096, '\0');
    for (std::int64_t n; (n = zip.Read(chunk.data(), 4096)) > 0;) out.append(chunk.data(), static_cast<std::size_t>(n));
    return out;
}

TEST(ExchangeOfficeFiles, UsedCouponsArePackedAndTheFileEmptied)
{
    TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("coupons_boxes"));
    const std::string dir = os::testing::FreshTestFolder("coupons_data");
    const std::string coupons = dir + "/UsedCoupons.dat";
    EXPECT_EQ(PackUsedCoupons(folders, coupons, 7), "") << "no file";
    // The data contains zero bytes, so the length of 12 has to be spelled out or the string would
    // end early.
    const std::string records("\x02\x00\x39\x30\x00\x00\x03\x00\x40\x42\x0F\x00", 12);
    WriteFileBytes(coupons, records);
    const std::string path = PackUsedCoupons(folders, coupons, 7);
    ASSERT_FALSE(path.empty());
    const std::string name = path.substr(path.rfind('/') + 1);
    ASSERT_EQ(name.size(), 16u + 4);
    EXPECT_EQ(name.substr(16), ".ucn");
    TRudGuid guid = 0;
    ASSERT_TRUE(StringToRudGuid(name.substr(0, 16), guid));
    EXPECT_TRUE(IsValidRudGuid(7, guid));
    const std::string package = ReadFileBytes(path);
    // Guards the two four-byte reads below. The package starts with a signature and the unpacked
    // length, and the zlib stream begins at offset 8.
    ASSERT_GT(package.size(), 8u);
    EXPECT_EQ(rtl::GetU32LE(package.data()), kUsedCouponsSignature);
    EXPECT_EQ(rtl::GetU32LE(package.data() + 4), records.size());
    EXPECT_EQ(Inflate(package.substr(8)), records);
    // Once packed, the coupons must leave the source file, or the next call would send them a
    // second time.
    EXPECT_EQ(ReadFileBytes(coupons), "");
    EXPECT_EQ(PackUsedCoupons(folders, coupons, 7), "") << "an empty file gives no package";

    // A package that cannot be written keeps the coupons for the next try.
    WriteFileBytes(coupons, records);
    TExchangeFolders broken;
    broken.InitBoxPaths(os::testing::FreshTestFolder("coupons_broken"));
    // Putting an ordinary file where the folder should be makes creating the package fail whatever
    // rights the test runs with. The coupons must still be there after the exception, so the
    // source may be emptied only once the package is written.
    os::RemoveTree(broken.AppOutboundDirName());
    WriteFileBytes(broken.AppOutboundDirName(), "not a folder");
    EXPECT_ANY_THROW(PackUsedCoupons(broken, coupons, 7));
    EXPECT_EQ(ReadFileBytes(coupons), records);
}

TEST(ExchangeOfficeFiles, RevaluationVersionsAreTakenAndTheirFilesDeleted)
{
    TExchangeFolders folders;
    folders.InitBoxPaths(os::testing::FreshTestFolder("reval_boxes"));
    EXPECT_EQ(TakeRevalDocsVersion(folders), -1);
    const std::string in = folders.UserInboundDirName();
    // The version is the first four bytes, little-endian. Bytes after it are ignored, so b.rdc
    // gives 0x109, the larger of the two readable versions.
    WriteFileBytes(in + "/a.rdc", std::string("\x05\x00\x00\x00", 4));
    WriteFileBytes(in + "/b.rdc", std::string("\x09\x01\x00\x00zz", 6));
    WriteFileBytes(in + "/short.rdc", std::string("\x07\x07", 2));
    WriteFileBytes(in + "/keep.txt", "x");
    EXPECT_EQ(TakeRevalDocsVersion(folders), 0x109);
    EXPECT_FALSE(os::FileExists(in + "/a.rdc"));
    EXPECT_FALSE(os::FileExists(in + "/b.rdc"));
    // A file too short to hold a version adds nothing to the result but is deleted too, so it does
    // not come up again on later calls.
    EXPECT_FALSE(os::FileExists(in + "/short.rdc"));
    EXPECT_TRUE(os::FileExists(in + "/keep.txt"));
    // The files are gone after the first call, so a version is handed over once and the caller has
    // to keep it.
    EXPECT_EQ(TakeRevalDocsVersion(folders), -1);
}

}  // namespace
