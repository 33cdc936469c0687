// The SHA family against FIPS 180 example values (empty, "abc", the 448- and
// 896-bit messages and one million "a"), padding boundaries around the
// one-block/two-block edge, and the behaviour of the object itself (split
// updates, texts as 1251 bytes, the hex form and the bit-count check).
#include "core/checksums/sha.h"
#include "core/base/base_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"

namespace {

using namespace core;

// ToHEX writes capital digits, so the expected digests in the tables are in capitals too.
std::string Hex(const std::string& bytes) { return TSHA::ToHEX(bytes); }

// The bytes count up from 0, so a block or word taken from the wrong place changes the digest,
// which a message of equal bytes could hide.
std::string Bytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
    return s;
}

TEST(ShaTest, Fips180Vectors) {
    struct Case {
        const char* name;
        int bits;
        const char* message;
        // The message is fed this many times, each in its own Update call. It is 1 except in the
        // rows with a million "a".
        int repeat;
        const char* digest;
    };
    // The 448-bit message is 56 bytes, the shortest that pushes the padding of a 64-byte block
    // into a second one. The 896-bit message, 112 bytes, does the same for the 128-byte block of
    // SHA-384 and SHA-512.
    const Case cases[] = {
        {"SHA-1 empty", 160, "", 1,
         "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"SHA-1 abc", 160, "abc", 1,
         "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"SHA-1 448-bit", 160, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"SHA-1 896-bit", 160, "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu", 1,
         "A49B2446A02C645BF419F995B67091253A04A259"},
        {"SHA-1 million a", 160, "a", 1000000,
         "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        {"SHA-256 empty", 256, "", 1,
         "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"SHA-256 abc", 256, "abc", 1,
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"SHA-256 448-bit", 256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {"SHA-256 896-bit", 256, "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu", 1,
         "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
        {"SHA-256 million a", 256, "a", 1000000,
         "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
        {"SHA-384 empty", 384, "", 1,
         "38B060A751AC96384CD9327EB1B1E36A21FDB71114BE07434C0CC7BF63F6E1DA274EDEBFE76F65FBD51AD2F14898B95B"},
        {"SHA-384 abc", 384, "abc", 1,
         "CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7"},
        {"SHA-384 448-bit", 384, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "3391FDDDFC8DC7393707A65B1B4709397CF8B1D162AF05ABFE8F450DE5F36BC6B0455A8520BC4E6F5FE95B1FE3C8452B"},
        {"SHA-384 896-bit", 384, "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu", 1,
         "09330C33F71147E83D192FC782CD1B4753111B173B3B05D22FA08086E3B0F712FCC7C71A557E2DB966C3E9FA91746039"},
        {"SHA-384 million a", 384, "a", 1000000,
         "9D0E1809716474CB086E834E310A4A1CED149E9C00F248527972CEC5704C2A5B07B8B3DC38ECC4EBAE97DDD87F3D8985"},
        {"SHA-512 empty", 512, "", 1,
         "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
        {"SHA-512 abc", 512, "abc", 1,
         "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
        {"SHA-512 448-bit", 512, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "204A8FC6DDA82F0A0CED7BEB8E08A41657C16EF468B228A8279BE331A703C33596FD15C13B1B07F9AA1D3BEA57789CA031AD85C7A71DD70354EC631238CA3445"},
        {"SHA-512 896-bit", 512, "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu", 1,
         "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD26545E96E55B874BE909"},
        {"SHA-512 million a", 512, "a", 1000000,
         "E718483D0CE769644E2E42C7BC15B4638E1F98B13B2044285632A803AFA973EBDE0FF244877EA60A4CB0432CE577C31BEB009C5C2C49AA2E4EADB217AD8CC09B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sha = TSHA::CreateForBits(c.bits);
        // DigestLength counts bytes while the table counts bits: 20 * 8 = 160 for SHA-1.
        EXPECT_EQ(sha->DigestLength() * 8, c.bits);
        const std::string m = c.message;
        // A million one-byte updates make 15625 full blocks of 64 bytes, so the padding there
        // takes a block of its own. With 128-byte blocks, 64 bytes are left over. For the empty
        // message Update is called once with size 0 and must add nothing.
        for (int i = 0; i < c.repeat; ++i) sha->Update(m.data(), m.size());
        EXPECT_EQ(Hex(sha->Final()), c.digest);
    }
}

// Messages of 0, 1, ..., n-1: 55 bytes pad into one 64-byte block, 56 into
// two; 111 and 112 are the same edge for the 128-byte block.
TEST(ShaTest, PaddingBoundaries) {
    struct Case {
        int bits;
        int length;
        const char* digest;
    };
    // The marker byte and length field take 9 bytes with the 64-byte block: 55 + 9 = 64, but 56 +
    // 9 = 65. With the 128-byte block they take 17: 111 + 17 = 128, but 112 + 17 = 129. Lengths 64
    // and 128 leave no partial block for the smaller size, and 128 leaves none for the larger.
    // Each length is run with all four digests, so an edge for one block size is an ordinary
    // length for the other.
    const Case cases[] = {
        {160, 55, "8AE2D46729CFE68FF927AF5EEC9C7D1B66D65AC2"},
        {256, 55, "463EB28E72F82E0A96C0A4CC53690C571281131F672AA229E0D45AE59B598B59"},
        {384, 55, "DCEDB6B590EDB4EFA849C801E6B6490657A5C1E64F69269F5F63C9267F6223DE24CEA7AAA6B267D9BCECC15147B6C875"},
        {512, 55, "6856647F269C2EE3D8128F0B25427659D880641EF343300DD3CD4679168F58D6527FDA70B4EBC854E2065E172B7D58C1536992C0810599259BA84A2B40C65414"},
        {160, 56, "636E2EC698DAC903498E648BD2F3AF641D3C88CB"},
        {256, 56, "DA2AE4D6B36748F2A318F23E7AB1DFDF45ACDC9D049BD80E59DE82A60895F562"},
        {384, 56, "7B9132D597B8873AD55BBC30F18ED3F2C9F340E7DE69FB5774056C71A06D9BC2B14137E9E1C68B6B645FED28B188249D"},
        {512, 56, "8B12B2F6FE400A51D29656E2B8C42A1BBFE6FCF3E425DA430DB05D1A2DDA14790DEE20FA8B22D8762AFFFE4988A5C98A4430D22A17E41E23D90FA61AB75671A9"},
        {160, 63, "6D942DA0C4392B123528F2905C713A3CE28364BD"},
        {256, 63, "29AF2686FD53374A36B0846694CC342177E428D1647515F078784D69CDB9E488"},
        {384, 63, "DD66B519F51A925814407A449C60B34C553D7652D41783EE903A810A4C9F833B8181C91C7F12283EACD6A5F8A2639DDF"},
        {512, 63, "9DC9C5598E55DC42955695320839788E353F1D7F6BA74DF74C80A8A52F463C0697F57F68835D1418F4CE9B6530CD79BD0F4C6F7E13C93FEB1218C0B65C2C0561"},
        {160, 64, "C6138D514FFA2135BFCE0ED0B8FAC65669917EC7"},
        {256, 64, "FDEAB9ACF3710362BD2658CDC9A29E8F9C757FCF9811603A8C447CD1D9151108"},
        {384, 64, "9F2C9EB7116B3D7A4BA84A74A4D4EFF8A5EFCF54B6D7B662693C38577914C73A214766F0A175339BB0895A863824FC0A"},
        {512, 64, "EE4320EBAF3FDB4F2C832B137200C08E235E0FA7BBD0EB1740C7063BA8A0D151DA77E003398E1714A955D475B05E3E950B639503B452EC185DE4229BC4873949"},
        {160, 111, "BC544E24573D592290FDAFF8ECF3F7F2B00CD483"},
        {256, 111, "60780E9451BDC43CF4530FFC95CBB0C4EB24DAE2C39F55F334D679E076C08065"},
        {384, 111, "F5F9FE110D809D34029DE262A01B208356CAEC6E054C7F926B2591F6C9780579D4B59F5578C6F531A84F158A33660CEF"},
        {512, 111, "A1A111449B198D9B1F538BAD7F3FC1022B3A5B1A5E90A0BC860DE8512746CBC31599E6C834DE3A3235327AF0B51FF57BF7ACF1974A73014D9C3953812EDC7C8D"},
        {160, 112, "E4CE142D09A84A8645338DD6535CBFAAF800D320"},
        {256, 112, "09373F127D34E61DBBAA8BC4499C87074F2DDB10E1B465F506D7D70A15011979"},
        {384, 112, "33BA080EC0CCB378E4E95FED3B26C23AA1A280476E007519EE47F60CD9C5C8A65D627259A9AA2FD33CA06D3C14EE5548"},
        {512, 112, "C5FBD731D19D2AE1180F001BE72C2C1AABA1D7B094B3748880E24593B8E117A750E11C1BD867CC2F96DACE8C8B74ABD2D5C4F236BE444E77D30D1916174070B9"},
        {160, 127, "89D7312A903F65CD2B3E34A975E55DBEA9033353"},
        {256, 127, "92CA0FA6651EE2F97B884B7246A562FA71250FEDEFE5EBF270D31C546BFEA976"},
        {384, 127, "D5FCFE2FCF6B3EF375EDE37C8123D9B78065FECC1D55197E2F7721E6E9A93D0BA4D7FD15F9B96DEA2744DF24141BA2EF"},
        {512, 127, "EAB89674FEAA34E27AEBEEFF3C0A4D70070BB872D5E9F186CF1DBBDEE517B6E35724D629FF025A5B07185E911ADA7E3C8ACF830AA0E4F71777BD2D44F504F7F0"},
        {160, 128, "E6434BC401F98603D7EDA504790C98C67385D535"},
        {256, 128, "471FB943AA23C511F6F72F8D1652D9C880CFA392AD80503120547703E56A2BE5"},
        {384, 128, "CA2385773319124534111A36D0581FC3F00815E907034B90CFF9C3A861E126A741D5DFCFF65A417B6D7296863AC0EC17"},
        {512, 128, "1DFFD5E3ADB71D45D2245939665521AE001A317A03720A45732BA1900CA3B8351FC5C9B4CA513EBA6F80BC7B1D1FDAD4ABD13491CB824D61B08D8C0E1561B3F7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.length) + " bytes");
        auto sha = TSHA::CreateForBits(c.bits);
        const std::string m = Bytes(c.length);
        // The whole message goes in with one call, so from 64 bytes on, SHA-1 and SHA-256 get at
        // least one full block at once.
        sha->Update(m.data(), m.size());
        EXPECT_EQ(Hex(sha->Final()), c.digest);
        // The same message a byte at a time goes through the partial-block path.
        sha->Init();
        // The object is used a second time after Final, which works only because Init has cleared
        // the finished state. Each block now has to be collected over 64 or 128 calls, and the
        // digest must not change.
        for (char ch : m) sha->Update(&ch, 1);
        EXPECT_EQ(Hex(sha->Final()), c.digest);
    }
}

TEST(ShaTest, TextHelpers) {
    EXPECT_EQ(SHA256HEX(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(SHA256HEX("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // CalcSHA takes the bit count first and returns raw bytes, so its result goes through Hex
    // before the comparison.
    EXPECT_EQ(Hex(CalcSHA(160, "abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // SHA256 gives the 32 raw bytes, not the 64 digits that SHA256HEX gives.
    EXPECT_EQ(SHA256("abc").size(), 32u);
    // A Cyrillic text is hashed as its code page 1251 bytes, as stored
    // password hashes were made: SHA-256 of EF E0 F0 EE EB FC.
    EXPECT_EQ(SHA256HEX("пароль"), "A5C3436D827B45765A53B36A6B569D83C132565DFD38841C3E540F5F1C2F02D0");
}

TEST(ShaTest, UpdateStrInPiecesEqualsOnce) {
    // The pieces are 16, 0, 28 and 12 bytes, together the 56 bytes hashed in one go below. The
    // empty piece must leave the state as it is.
    const char* pieces[] = {"abcdbcdecdefdefg", "", "efghfghighijhijkijkljklmklmn", "lmnomnopnopq"};
    for (int bits : {160, 256, 384, 512}) {
        SCOPED_TRACE(bits);
        auto split = TSHA::CreateForBits(bits);
        // UpdateStr adds to the message and does not start a new one. The text is ASCII, so
        // converting it piece by piece gives the same bytes as converting it whole.
        for (const char* p : pieces) split->UpdateStr(p);
        auto once = TSHA::CreateForBits(bits);
        once->UpdateStr("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
        // No fixed digest is needed: the two objects only have to agree. The known values for this
        // message are in the table of Fips180Vectors.
        EXPECT_EQ(split->Final(), once->Final());
    }
}

TEST(ShaTest, InitAfterFinalStartsANewMessage) {
    TSHA256 sha;
    // No Init comes before this call, as the constructor leaves the object ready for a first
    // message.
    sha.UpdateStr("first message");
    // The digest is dropped on purpose. The call is there to bring the object into its finished
    // state.
    sha.Final();
    sha.Init();
    sha.UpdateStr("abc");
    // FinalInto writes the digest through a bare pointer, so the string must already have all 32
    // bytes.
    std::string digest(32, '\0');
    sha.FinalInto(digest.data());
    EXPECT_EQ(Hex(digest), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(ShaTest, InvalidBitCounts) {
    // A bit count is matched exactly, not rounded or taken without its sign: 257 and -256 are
    // refused next to the valid 256. So is 224, a digest size of the SHA-2 family that this class
    // does not offer.
    for (int bits : {0, 1, 128, 224, 257, -256}) {
        SCOPED_TRACE(bits);
        try {
            TSHA::CreateForBits(bits);
            // This is reached only when nothing was thrown. By default it records the failure
            // without throwing, and the loop goes on to the next count.
            ADD_FAILURE() << "no exception";
        } catch (const rtl::Exception& e) {
            // The text is compared exactly, so a change to the message in the class has to be made
            // here too.
            EXPECT_EQ(e.Message(), "Invalid SHA bit count");
        }
    }
}

TEST(ShaTest, ToHexTable) {
    struct Case {
        const char* name;
        // A std::string rather than a char pointer, because the zero byte row needs a length that
        // does not end at the first '\0'.
        std::string bytes;
        const char* hex;
    };
    // Each byte gives two digits and keeps its leading zero, so 0x0A is "0A". Empty input is the
    // exception: it gives "00", the same text as a single zero byte, so the two cannot be told
    // apart from the result.
    const Case cases[] = {
        {"empty gives 00", "", "00"},
        {"0A FF", std::string("\x0A\xFF", 2), "0AFF"},
        {"zero byte", std::string(1, '\0'), "00"},
        {"high nibble first", "\x12\xAB", "12AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TSHA::ToHEX(c.bytes), c.hex);
    }
}

TEST(ShaTest, ByteSwaps) {
    // The order of the bytes is reversed, not that of the bits or digits: 0x11 moves from the top
    // to the bottom and stays 0x11. A second swap would restore the value.
    EXPECT_EQ(SwapDWord(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapQWord(0x1122334455667788ull), 0x8877665544332211ull);
}

}  // namespace
