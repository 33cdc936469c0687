// The terminal's money path: receipt codes and the texts that carry them,
// then, on the demo station with a front database file, jobs, advances,
// banknotes and the start after an abrupt end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/checksums/rc4.h"
#include "data/events/account_records.h"
#include "data/modules/front_db.h"
#include "data/modules/pt_store.h"
#include "data/sqlite/sq_connection.h"
#include "core/channels/com_port.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "devices/station/cash/bill_acceptor.h"
#include "devices/station/cash/bill_acceptor_emulator.h"
#include "devices/station/cash/ccnet_driver.h"
#include "devices/station/cash/ccnet_simulator.h"
#include "platform/os/folders.h"
#include "platform/os/tests/com_table.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/tests/services_test_support.h"
#include "station/terminal/pt_acceptor.h"
#include "station/terminal/pt_money.h"
#include "station/terminal/pt_receipts.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/demo_ecr_tape.h"
#include "station/terminal/pt_screens.h"
#include "station/terminal/pt_voice.h"
#include "station/terminal/tests/pt_test_support.h"

namespace st = station::terminal;

namespace {

using namespace station::terminal::testing;

// Writes each byte as two lowercase digits, high half first, so n bytes give 2n characters: the
// byte 0xA1 becomes "a1". The receipt tests compare against this form, which is also the form of a
// receipt code.
std::string Hex(const std::uint8_t* p, std::size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
        s += d[p[k] >> 4];
        s += d[p[k] & 15];
    }
    return s;
}

// Log lines of a scope at level Log.
class LogLines {
public:
    // Takes over the one process-wide log hook and remembers the hook and level found there. The
    // new hook doesn't pass lines on, so while a second LogLines lives inside the scope of a
    // first, the outer one collects nothing.
    LogLines() : level_(core::GetLogLevel())
    {
        core::SetLogLevel(core::kLogLevelLog);
        // The hook holds this object's address, so the object has to stay where it is until its
        // destructor takes the hook out again.
        previous_ = core::SetOnLogLine([this](const std::string& l) { lines.push_back(l); });
    }
    // Puts back what the constructor found. Nested objects must end in reverse order of their
    // making, as locals do; otherwise an older hook would be put back over a newer one.
    ~LogLines()
    {
        core::SetOnLogLine(previous_);
        core::SetLogLevel(level_);
    }
    // Looks for the part anywhere in a line, over everything collected since construction. Nothing
    // is dropped between calls, so a match may come from an earlier step of the same test.
    bool Has(const std::string& part) const
    {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    int level_;
    core::LogLineHook previous_;
};

// ---- receipt codes ----

TEST(PtReceipts, TheBlockTheCipherAndTheCode)
{
    const st::TReceiptIdentity id{1, 2, 3};
    const auto block = st::ReceiptBlock(id);
    // The block is 16 bytes with the low byte first in each number: eight for fn, then four for fp
    // and four for i. With 1, 2 and 3 that reads 01 and seven zero bytes, 02 and three, 03 and
    // three. A change of layout would change the code of each receipt already given out.
    EXPECT_EQ(Hex(block.data(), block.size()), "01000000000000000200000003000000");
    // The standard RC4 of the block under the key's little-endian bytes.
    const std::uint64_t key = 0x0807060504030201ULL;
    // The same number as the key above, written out from its lowest byte: 0x01 comes first and
    // 0x08 last. Spelled out by hand, it also pins the byte order the code must use, whatever the
    // machine's own order is.
    std::uint8_t keyBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto expected = block;
    core::TRc4 rc4;
    rc4.Init(keyBytes, 8);
    // The cipher works in place, so the copy of the block turns into the expected code bytes while
    // the block itself stays readable for comparison.
    rc4.Crypt(expected.data(), expected.size());
    const std::string code = st::ReceiptCode(id, key);
    EXPECT_EQ(code, Hex(expected.data(), expected.size()));
    // 16 block bytes at two digits each; the stream cipher adds no padding.
    ASSERT_EQ(code.size(), 32u);
    for (char c : code) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << code;
    EXPECT_EQ(st::ReceiptCode(id, key), code) << "one identity, one code";
    EXPECT_NE(st::ReceiptCode(id, key + 1), code);
    // A neighbouring identity, with only i one higher, must give another code, because the code is
    // what the store looks advances and jobs up by.
    EXPECT_NE(st::ReceiptCode({1, 2, 4}, key), code);
}

TEST(PtReceipts, TheCipherGivesThePublishedKeystreams)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    for (const Case& c : {Case{"Key", "Plaintext", "bbf316e8d940af0ad3"}, Case{"Wiki", "pedia", "1021bf0420"},
                          Case{"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}}) {
        // The text is copied into a string because the cipher overwrites its input.
        std::string text = c.plain;
        core::TRc4 rc4;
        // The key length comes from strlen, so the closing zero of the literal isn't part of the
        // key. With it included the keystream would differ and the row would fail.
        rc4.Init(c.key, std::strlen(c.key));
        rc4.Crypt(text.data(), text.size());
        EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), c.cipher) << c.key;
    }
}

TEST(PtReceipts, TicketTextsAndScannedTexts)
{
    // The numbers are chosen to cross the limits of narrower types: 7 * 4294967296 + 1234 is
    // 30064772306, past 32 bits, and 4000000000 is past the signed 32-bit range. The ticket has to
    // print both as plain unsigned decimals and read back unchanged.
    const st::TReceiptIdentity id{(std::uint64_t(7) << 32) | 1234, 250000000, 4000000000u};
    const std::string ticket = st::TicketText(id);
    EXPECT_EQ(ticket, "&tck=1&fn=30064772306&fp=250000000&i=4000000000");
    st::TReceiptIdentity back;
    ASSERT_TRUE(st::ParseReceiptText(ticket, back));
    EXPECT_EQ(back, id);

    struct Case {
        const char* text;
        bool receipt;
        st::TReceiptIdentity id;
    };
    // Each row is a scanned text, whether it counts as a receipt, and the identity expected. All
    // three of fn, fp and i must be there in lower case, in whatever order, and other fields are
    // passed over. fp and i keep their low 32 bits: 4294967298 is 4294967296 + 2 and reads as 2,
    // and -1 reads as 0xFFFFFFFF. fn must fit 64 bits, so 18446744073709551616, which is 2 to the
    // 64th, is refused.
    const Case cases[] = {
        {"&tck=1&fn=1&fp=2&i=3", true, {1, 2, 3}},
        {"&tck=1&fn=1&fp=2", false, {}},
        {"t=20260510T1530&s=600.00&fn=9999078900004792&i=1234&fp=567890123&n=1", true, {9999078900004792ULL, 567890123, 1234}},
        {"fn=1&fp=4294967298&i=-1", true, {1, 2, 0xFFFFFFFFu}},
        // A negative number keeps its bits, and the unsigned form our own
        // ticket prints for them reads back as the same identity.
        {"fn=-66&fp=0&i=0", true, {static_cast<std::uint64_t>(-66), 0, 0}},
        {"fn=18446744073709551550&fp=0&i=0", true, {static_cast<std::uint64_t>(-66), 0, 0}},
        {"fn=18446744073709551616&fp=0&i=0", false, {}},
        {"fn=1&fp=2&i=3x", false, {}},
        {"fn=&fp=2&i=3", false, {}},
        {"fn=99999999999999999999&fp=2&i=3", false, {}},
        {"", false, {}},
        {"&&&", false, {}},
        {"fn1fp2i3", false, {}},
        {"FN=1&FP=2&I=3", false, {}},
    };
    for (const Case& c : cases) {
        st::TReceiptIdentity got;
        EXPECT_EQ(st::ParseReceiptText(c.text, got), c.receipt) << c.text;
        // The identity is compared for accepted texts alone; what a refused text leaves in the
        // output is not part of what this test promises.
        if (c.receipt) {
            EXPECT_EQ(got, c.id) << c.text;
        }
    }
}

TEST(PtReceipts, EmailAddresses)
{
    struct Case {
        const char* text;
        bool valid;
    };
    for (const Case& c : {Case{"a@b.c", true}, Case{"a@bc", false}, Case{"a@.bc", false}, Case{"a@bc.", false},
                          Case{"@b.c", false}, Case{"abc", false}, Case{"a@b.c.", true}, Case{"a@b", false},
                          Case{"ivan@mail.ru", true}, Case{"", false}})
        EXPECT_EQ(st::IsValidReceiptEmail(c.text), c.valid) << c.text;
}

TEST(PtReceipts, IdentitiesExpiryAndTheKeySetting)
{
    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 5, 10, 15, 30, 0, 0);
    const st::TReceiptIdentity id = st::NewReceiptIdentity(1234, 7, now, 0x1122334455667788LL);
    // fn carries the installation number in its high half and the station number in its low half,
    // so two installations of one station don't share receipt identities.
    EXPECT_EQ(id.fn, (std::uint64_t(7) << 32) | 1234u);
    // fp counts the seconds from a fixed day to the moment of issue, so on its own it can't tell
    // apart two receipts made within the same second.
    EXPECT_EQ(id.fp, std::uint32_t(core::timeutil::TimeDiffSeconds(now, rtl::EncodeDate(2019, 1, 1))));
    // i is the low half of the microsecond counter: 0x1122334455667788 is cut to 0x55667788. It's
    // the part that separates receipts of the same second, as the next check shows.
    EXPECT_EQ(id.i, 0x55667788u);
    EXPECT_NE(st::NewReceiptIdentity(1234, 7, now, 1).i, st::NewReceiptIdentity(1234, 7, now, 2).i);
    // The time of day is dropped and the day after the thirtieth is taken. Thirty days from the
    // 10th of a 31-day month lead to the 9th, and the expiry is the midnight that begins the 10th,
    // so the afternoon hour of issue costs the customer nothing.
    EXPECT_DOUBLE_EQ(st::AdvanceExpiryDate(now, 30).Value(), rtl::EncodeDate(2026, 6, 10).Value());

    struct Case {
        const char* text;
        bool ok;
        std::uint64_t key;
    };
    // A key is exactly 16 hexadecimal digits. The rows with a 0x prefix and with a minus sign are
    // also 16 characters long, so a check of the length alone, or a lenient number parser, would
    // let them through.
    for (const Case& c : {Case{"00112233445566ff", true, 0x00112233445566ffULL}, Case{"0x112233445566ff", false, 0},
                          Case{"", false, 0}, Case{"00112233445566ff0", false, 0}, Case{"zz112233445566ff", false, 0},
                          Case{"-0112233445566ff", false, 0}}) {
        // 99 marks the output as untouched: a refused text must leave the caller's value alone,
        // and the check below expects the 99 back.
        std::uint64_t key = 99;
        EXPECT_EQ(st::ParseReceiptCodeKey(c.text, key), c.ok) << c.text;
        EXPECT_EQ(key, c.ok ? c.key : 99u) << c.text;
    }
    {
        LogLines log;
        // Parts left at their defaults are enough to build the object; with no key among them it
        // falls back to the built-in one and warns in the log while it is being constructed.
        st::TPtMoney builtIn(st::TPtMoneyParts{});
        EXPECT_EQ(builtIn.ReceiptKey(), st::kBuiltInReceiptCodeKey);
        EXPECT_TRUE(log.Has("используется встроенный ключ")) << "warned while the built-in key is in use";
        st::TPtMoneyParts own;
        own.receiptKey = 0xA1B2C3D4E5F60718ULL;
        // A second collector is needed here, as the first already holds the warning from the
        // object above. From this point the new lines go to this one.
        LogLines quiet;
        st::TPtMoney set(std::move(own));
        EXPECT_FALSE(quiet.Has("встроенный ключ"));
        EXPECT_EQ(set.ReceiptCode(id), st::ReceiptCode(id, 0xA1B2C3D4E5F60718ULL));
    }
    st::TPtParams params;
    params.LoadText("ReceiptCodeKey=A1B2C3D4E5F60718\r\n");
    ASSERT_TRUE(params.ReceiptCodeKey.has_value());
    EXPECT_EQ(*params.ReceiptCodeKey, 0xA1B2C3D4E5F60718ULL);
    // The second load replaces a good key with an unusable text. The setting must then be empty,
    // not keep the value of the earlier load.
    params.LoadText("ReceiptCodeKey=secret\r\n");
    EXPECT_FALSE(params.ReceiptCodeKey.has_value());
}

// ---- what the screens show and decide ----

TEST(PtScreens, MoneyLineHintsAndChecks)
{
    // A raw unit of Currency is a ten-thousandth, so 12345 is 1.2345 roubles and the line shows
    // the whole rouble alone.
    EXPECT_EQ(st::MoneyLine(rtl::Currency::FromRaw(12345)), "Получено: 1 р.");
    EXPECT_EQ(st::MoneyLine(rtl::Currency::FromInt(600)), "Получено: 600 р.");
    EXPECT_EQ(st::MoneyLine(rtl::Currency()), "") << "no money: no line, no refund button";

    const rtl::Currency price = rtl::Currency::FromInt(50);
    struct Hint {
        std::int32_t ml;
        double amount;
        bool moneyMode;
        const char* text;
    };
    // 20000 ml at 50 a litre cost 1000.00. Against that, 995.00 is a discount of 5.00 and 1001.00
    // a surcharge of 1.00, while the half rouble at 999.50 is too small to mention. The mode picks
    // the closing words: entering money offers the key for litres, entering litres offers the key
    // for money.
    for (const Hint& h : {Hint{20000, 995.00, true, "Скидка: 5,00 р.\r\nНажмите [Л] для ввода литров"},
                          Hint{20000, 999.50, true, "Нажмите [Л] для ввода литров"},
                          Hint{20000, 1001.00, false, "Надбавка: 1,00 р.\r\nНажмите [Р] для ввода суммы"},
                          Hint{20000, 1000.00, false, "Нажмите [Р] для ввода суммы"}})
        EXPECT_EQ(st::CardOrderHint(h.ml, rtl::Currency::FromDouble(h.amount), price, h.moneyMode), h.text) << h.amount;

    // The limit itself may still be ordered: 31000 ml is over 30000 and gives the text, with the
    // limit in whole litres, and exactly 30000 gives an empty text, which means no error.
    EXPECT_EQ(st::BonusLimitError(31000, 30000, "л"), "Заказать можно не более 30 л");
    EXPECT_EQ(st::BonusLimitError(30000, 30000, "л"), "");
    // The cash must cover one whole unit at the pump's price: 49 against 50 is refused and an
    // exact 50 is enough.
    EXPECT_FALSE(st::CashStartAllowed(price, rtl::Currency::FromInt(49)));
    EXPECT_TRUE(st::CashStartAllowed(price, rtl::Currency::FromInt(50)));
    EXPECT_EQ(st::ReceiptTypeOnTimeout(0), 0) << "printing";
    EXPECT_EQ(st::ReceiptTypeOnTimeout(2), 2);

    // A price below one kopeck, 0.001 for example, is refused like zero and negative ones; 0.01 is
    // accepted.
    for (double p : {0.0, 0.001, -5.0}) EXPECT_FALSE(st::PriceChangeValid(p)) << p;
    EXPECT_TRUE(st::PriceChangeValid(0.01));
    // The free volume is rounded to whole litres, 1234.6 to 1235. A negative volume drops the
    // bracketed part instead of printing a number nobody could use.
    EXPECT_EQ(st::TankCaption(2, "АИ-95", 1234.6, "л"), "Резервуар 2 - АИ-95 [Свободно: 1235л]");
    EXPECT_EQ(st::TankCaption(2, "АИ-95", -3, "л"), "Резервуар 2 - АИ-95");
    // State 2 puts the temperature and the countdown into its text. State 4 has a fixed text that
    // uses neither number, and state 1 shows nothing.
    EXPECT_EQ(st::CritTemperatureText(2, 61, 30),
              "Температура достигла критической отметки (61°C). Принудительный выход через 30 сек.");
    EXPECT_EQ(st::CritTemperatureText(4, 61, 30),
              "СБОЙ МОДУЛЯ ТЕРМОКОНТРОЛЯ ТК3. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!");
    EXPECT_EQ(st::CritTemperatureText(1, 20, 0), "");
}

TEST(PtScreens, TheGuardsOfPowerAndTemperature)
{
    struct Case {
        std::uint8_t state;
        bool aborts;
    };
    // Both guards share one table: states 2 and 3 abort the operation, 0, 1 and 4 let it go on.
    // State 4, which has a warning text of its own on the screen, is therefore no reason to block.
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}, Case{4, false}}) {
        try {
            st::CheckPowerFailure(c.state);
            // Reached only when the guard returned. With the check in the handler it covers both
            // directions: a guard that fails to throw is caught here, one that throws when it
            // shouldn't is caught there.
            EXPECT_FALSE(c.aborts) << int(c.state);
        } catch (const rtl::EAbort& e) {
            EXPECT_TRUE(c.aborts) << int(c.state);
            EXPECT_EQ(e.Message(), "Операция запрещена ввиду сбоя электропитания");
        }
        try {
            st::CheckCriticalTemperature(c.state);
            EXPECT_FALSE(c.aborts) << int(c.state);
        } catch (const rtl::EAbort& e) {
            EXPECT_TRUE(c.aborts) << int(c.state);
            EXPECT_EQ(e.Message(), "Операция запрещена ввиду показаний температурного датчика: критическая температура");
        }
    }
}

// ---- voice prompts ----

std::string Wav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const std::string& pcm)
{
    // Gives the low n bytes of a number, lowest first, as a WAV header stores them: le(8000, 4) is
    // 40 1F 00 00 in hexadecimal.
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s += char((v >> (8 * k)) & 0xFF);
        return s;
    };
    // The 16 bytes of a PCM format chunk: format 1, channels, rate, bytes a second, bytes a frame,
    // bits a sample. For two channels of 16 bits a frame is 2 * 16 / 8 = 4 bytes.
    const std::string fmt = le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
                            le(channels * bits / 8, 2) + le(bits, 2);
    // The header is 44 bytes long, so the fields sit at fixed places the damaged-file cases rely
    // on: format at 20, channels at 22, rate at 24, bits at 34, data length at 40, samples from
    // 44. The RIFF length counts everything after itself, hence 4 for "WAVE" and 8 for the head of
    // each chunk.
    return "RIFF" + le(std::uint32_t(4 + 8 + fmt.size() + 8 + pcm.size()), 4) + "WAVE" + "fmt " + le(16, 4) + fmt +
           "data" + le(std::uint32_t(pcm.size()), 4) + pcm;
}

class RecordingWavOutput final : public st::IWavOutput {
public:
    // Keeps a reference, so the vector must outlive the output and the voice that owns it. The
    // sizes end up in the test's own vector because the output itself belongs to the player.
    explicit RecordingWavOutput(std::vector<std::size_t>& sizes) : sizes_(sizes) {}
    // Notes the number of sample bytes and plays nothing. The prompts in the test are recordings
    // of different lengths, so the length tells which one was played.
    void Play(const st::TWavSound& s) override { sizes_.push_back(s.samples.size()); }

private:
    std::vector<std::size_t>& sizes_;
};

TEST(PtVoice, RecordingsAndDamagedFiles)
{
    st::TWavSound s;
    std::string why;
    ASSERT_TRUE(st::ReadWav(Wav(1, 8000, 16, std::string(100, 'x')), s, why)) << why;
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.rate, 8000u);
    EXPECT_EQ(s.samples.size(), 100u);
    // A frame of two 16-bit channels takes 4 bytes; of 7 bytes one whole frame is kept and the 3
    // left over are cut, because a partial frame can't be played.
    ASSERT_TRUE(st::ReadWav(Wav(2, 22050, 16, std::string(7, 'x')), s, why));
    EXPECT_EQ(s.samples.size(), 4u) << "whole frames only";
    const std::string good = Wav(1, 8000, 8, std::string(10, 'x'));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each damaged copy changes one header field and leaves the rest valid, so a refusal can be
    // put down to that field. Here the format number at offset 20 becomes 2, which is not plain
    // PCM.
    std::string adpcm = good;
    adpcm[20] = 2;
    std::string longData = good;
    // The length field now claims 100 bytes while 10 follow it. A reader that trusted it would run
    // past the end of the string.
    longData[40] = 100;
    std::string threeChannels = good;
    threeChannels[22] = 3;
    std::string twelveBits = good;
    twelveBits[34] = 12;
    std::string tinyRate = good;
    // 8000 is stored as 40 1F hexadecimal at offsets 24 and 25, so both bytes have to be changed
    // to make the rate 1.
    tinyRate[24] = 1;
    tinyRate[25] = 0;
    const Case cases[] = {
        {"empty", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
        {"header only", good.substr(0, 12)},
        {"format cut", good.substr(0, 30)},
        {"not PCM", adpcm},
        {"data longer than the file", longData},
        {"three channels", threeChannels},
        {"twelve bits", twelveBits},
        {"rate 1 Hz", tinyRate},
        {"data before format", "RIFF" + std::string(4, '\0') + "WAVE" + "data" + std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a reason left over from the row before can't pass for this
        // one's.
        why.clear();
        EXPECT_FALSE(st::ReadWav(c.bytes, s, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(PtVoice, PromptsPlayInOrderByTheVoiceTypeAndMissingOnesAreSkipped)
{
    const std::string dir = os::testing::FreshTestFolder("pt_voice");
    os::ForceFolders(dir + "/sounds");
    auto write = [&](const std::string& name, std::size_t bytes) {
        std::ofstream(dir + "/sounds/" + name, std::ios::binary) << Wav(1, 8000, 8, std::string(bytes, 'x'));
    };
    // The 8-bit mono files hold 11, 12, 21, 22 and 23 samples. Each length occurs once, so the
    // recorded sizes name the files played and their order.
    write("m_scan_check.wav", 11);
    write("scan_check.wav", 12);
    write("f_select_fuel_type.wav", 21);
    write("f_select_payment_type.wav", 22);
    write("f_can_start_fueling.wav", 23);
    // This file exists under the right name, so the search by name finds it and the refusal has to
    // come from reading it. The prompt queued after it must still be played.
    std::ofstream(dir + "/sounds/f_enter_PIN.wav") << "not a recording";
    // Voice type 1 takes the file with the m_ prefix and type 2 the one with no prefix. The f_
    // files are those the default voice type plays further down.
    EXPECT_EQ(st::PromptFile(dir, 1, "scan_check"), dir + "/sounds/m_scan_check.wav");
    EXPECT_EQ(st::PromptFile(dir, 2, "scan_check"), dir + "/sounds/scan_check.wav");

    std::vector<std::size_t> played;
    // The output is made through a callback so that the test can put in its recorder. The callback
    // refers to the vector declared above, which as the earlier local is destroyed after the
    // voice.
    st::TPtVoice voice(dir, [&played] { return std::make_unique<RecordingWavOutput>(played); });
    // The parameters are shared by the whole process. They are set to defaults here and again at
    // the end, so neither an earlier test nor a later one sees this test's voice settings.
    st::PtParams() = st::TPtParams();
    voice.Play("select_fuel_type");
    EXPECT_EQ(voice.Player(), nullptr) << "voice off: nothing, not even the player";
    st::PtParams().EnableVoice = true;
    for (const char* p : {"select_fuel_type", "select_payment_type", "no_such_prompt", "enter_PIN", "can_start_fueling"})
        voice.Play(p);
    // The player comes into being with the first prompt played while voice is on; before that the
    // pointer is null.
    ASSERT_NE(voice.Player(), nullptr);
    // Prompts are queued, not played within the call, so the recorded list is read once the queue
    // is empty. The limit of ten seconds turns a stuck player into a failed check instead of a
    // hang.
    EXPECT_TRUE(voice.Player()->WaitIdle(10000));
    EXPECT_EQ(played, (std::vector<std::size_t>{21, 22, 23})) << "queued order; a damaged file is skipped";
    st::PtParams().VoiceType = 1;
    voice.Play("scan_check");
    st::PtParams().VoiceType = 2;
    voice.Play("scan_check");
    EXPECT_TRUE(voice.Player()->WaitIdle(10000));
    EXPECT_EQ(played, (std::vector<std::size_t>{21, 22, 23, 11, 12}));
    st::PtParams() = st::TPtParams();
}

// ---- the money path on the demo station ----

class RecordingMoneyRegister final : public st::IPtMoneyRegister {
public:
    bool accepts = true;
    std::vector<rtl::Currency> advances;
    std::vector<std::string> printed;
    // Returning true means the register has taken the request, not that the receipt is printed.
    // The outcome comes separately: a test calls OnAdvanceRegistered on the money path itself,
    // with success or failure as it needs.
    bool RegisterAdvance(rtl::Currency amount) override
    {
        if (!accepts) return false;
        advances.push_back(amount);
        return true;
    }
    // Flattens a document into one string, with a bar before each line. An empty line therefore
    // shows as two bars in a row, which the report test uses to check the layout.
    void PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines) override
    {
        std::string s = title + ":";
        for (const std::string& l : lines) s += "|" + l;
        printed.push_back(s);
    }
};

class RecordingAcceptorState final : public st::IPtAcceptorState {
public:
    // Starts at -1, which no real count can be, so a state that was never reported can't be
    // mistaken for an empty cassette.
    std::int32_t count = -1;
    bool over = false;
    void SetCashCount(std::int32_t c, bool o) override
    {
        count = c;
        over = o;
    }
};

// Runs the terminal's money path over the demo station of the base fixture, with recorders in
// place of the screen, voice, acceptor and register. What the recorders note belongs to the
// fixture and not to the program, so it survives Drop and can be compared before and after a
// simulated restart.
class PtMoneyTest : public station::testing::ServicesFixture {
protected:
    RecordingRegister ecr;
    ScriptedAcceptor acceptor;
    ScriptedScreens screens;
    RecordingVoice voice;
    RecordingMoneyRegister moneyEcr;
    RecordingAcceptorState acceptorState;
    std::vector<data::TFuelAdvanceOperationRec> advanceRecords;
    std::vector<std::string> audits;
    int bells = 0, collections = 0;
    data::TFrontDbPtr db;
    std::unique_ptr<st::TPtApp> app;
    std::unique_ptr<st::TPtMoney> money;
    std::unique_ptr<st::TPtJobNotices> notices;
    // Time stands still during a test unless the test changes this field, so expiry dates can be
    // checked exactly.
    rtl::TDateTime now = rtl::EncodeDateTime(2026, 5, 10, 15, 30, 0, 0);
    // Grows with each reading and isn't reset by Make. As the clock is frozen, this counter is
    // what keeps the identities of different receipts apart, also across a restart.
    std::int64_t micros = 1000;

    void SetUp() override
    {
        ServicesFixture::SetUp();
        st::PtParams() = st::TPtParams();
        st::PtParams().AllowFuelSelection = true;
        // No operator closes a stopped job at a self-service terminal.
        data->Forecourt().site.unattendedMode = true;
        // The pump needs some turns of the station before it reports itself idle. The loop is
        // bounded, so a pump that never gets there leads to failed checks later and not to a hang.
        for (int i = 0; i < 30 && Point(1).EnabledPumps().front()->GetCtlState() != pumps::psIdle; ++i) Turn();
        // The store has to be open before Make, which hands its address to the money path.
        OpenStore();
        Make();
    }
    void TearDown() override
    {
        // The money path holds a plain pointer to the store and the notices are registered with
        // the forecourt, so the program goes first, then the store, then the station of the base
        // class.
        Drop();
        db.reset();
        ServicesFixture::TearDown();
    }
    void OpenStore()
    {
        // The file name is the same at each call, so opening again after a Drop finds the rows the
        // earlier run left. The restart test relies on this and on the set-up step keeping
        // existing tables.
        db = data::OpenLocalFrontDb(folder + "/front.db3");
        data::InitLocalStoreDb(*db);
    }
    // The program as the terminal runs it: the application, its money path
    // and the pumps' notices.
    void Make(st::IPtBillAcceptor* billAcceptor = nullptr, st::IPtAcceptorState* acceptorDiagnostics = nullptr)
    {
        // Builds the objects in the order they depend on each other: application, money path,
        // notices. Without arguments the scripted acceptor and the recording state are used; a
        // test with a real acceptor port passes it for both roles.
        st::TPtAppParts parts;
        parts.forecourt = &data->Forecourt();
        parts.ecr = &ecr;
        parts.billAcceptor = billAcceptor ? billAcceptor : &acceptor;
        parts.screens = &screens;
        parts.voice = &voice;
        parts.station.relayState = [] { return std::uint8_t(1); };
        parts.station.advanceCouponExists = true;
        app = std::make_unique<st::TPtApp>(std::move(parts));
        st::TPtMoneyParts m;
        m.app = app.get();
        m.store = db.get();
        m.wsid = 0;
        m.stationNumber = 1234;
        m.installation = 7;
        // Shortfalls are measured against this dose of 100 ml; the test of the minimal return dose
        // chooses its volumes around it.
        m.minReturnDoseMl = 100;
        // The key is the same at each Make. A ticket printed before a Drop must give the same code
        // afterwards, or its job and advance couldn't be found again.
        m.receiptKey = 0x1122334455667788ULL;
        m.ecr = &moneyEcr;
        m.acceptor = acceptorDiagnostics ? acceptorDiagnostics : &acceptorState;
        m.logAdvance = [this](const data::TFuelAdvanceOperationRec& r) { advanceRecords.push_back(r); };
        m.auditLog = [this](const std::string& t) { audits.push_back(t); };
        m.collectCash = [this] { ++collections; };
        m.ringBell = [this] { ++bells; };
        m.now = [this] { return now; };
        m.micros = [this] { return ++micros; };
        money = std::make_unique<st::TPtMoney>(std::move(m));
        // The application and the money path need each other, so the application is built first
        // and learns of its jobs here, before Create starts its work.
        app->SetJobs(money.get());
        notices = std::make_unique<st::TPtJobNotices>(*app, *money);
        // From here the pumps' events reach the terminal. Drop must take this pointer out again,
        // as the forecourt outlives the program's objects.
        data->Forecourt().services.notices = notices.get();
        app->Create();
        dispatcher.ProcessPending();
    }
    // The program ends without a word (kill -9): nothing of it runs again.
    void Drop()
    {
        // Clears the pointer only while it is still ours; a forecourt that is gone or has other
        // notices is left alone. Skipping this would leave the pumps reporting to a destroyed
        // object.
        if (notices && data && data->Forecourt().services.notices == notices.get())
            data->Forecourt().services.notices = nullptr;
        // Destroyed in the reverse order of Make: the notices refer to the other two, and the
        // money path points to the application.
        notices.reset();
        money.reset();
        app.reset();
    }
    pumps::TFuelingPoint& Point(std::int32_t n) { return *data->Forecourt().fuelingPoints.Find(n); }
    // Looks the pump up at each call. After a Restart the station's objects are new, so a
    // reference kept from before it must not be used.
    pumps::TPump& Pump1() { return *Point(1).EnabledPumps().front(); }
    // Reads one number from the front store. Cash in pt_inserted_cash is kept in ten-thousandths
    // of a rouble, so 600 roubles read as 6000000.
    std::int64_t Int(const std::string& sql) { return rtl::VarToInt64(db->SelectValue(sql)); }
    double Dbl(const std::string& sql) { return rtl::VarToDouble(db->SelectValue(sql)); }
    // Moves the station and the terminal forward together until the condition holds or the turns
    // run out. It reports nothing in the second case, so a caller has to check the condition again
    // afterwards. If the condition already holds, no turn is made.
    void TurnUntil(const std::function<bool()>& done, int turns = 600)
    {
        for (int i = 0; i < turns && !done(); ++i) {
            Turn();
            app->FpPollTimer();
        }
    }
    std::string Scan(const st::TReceiptIdentity& id) { return st::TicketText(id); }
    // An advance written straight into the store.
    void StoreAdvance(const std::string& code, double initial, double remains, rtl::TDateTime expires,
                      rtl::TDateTime repaid = {})
    {
        st::TPtAdvanceRecord a;
        a.receipt_id = code;
        a.initial_sum = initial;
        a.remains = remains;
        a.created = now;
        a.expires = expires;
        money->InsertAdvance(a);
        // A date of zero stands for an advance that was not repaid; otherwise the mark is set
        // through the same call the office's repayment uses, after the row exists.
        if (repaid.Value() != 0) {
            ASSERT_TRUE(data::MarkAdvanceRepaidAtOffice(*db, code, repaid));
        }
    }
    // Fuelling point 1's first fuel, paid in cash with the ticket.
    void OrderWithCash()
    {
        st::PtParams().UseTickets = 2;
        app->SelectFuelingPoint(1);
        app->SelectFuel(Pump1().ProductCode());
        app->SelectPaymentMethod(st::pmCash);
        // An ASSERT in a helper ends the helper and not the test, so the callers check the
        // resulting state again themselves.
        ASSERT_EQ(app->State(), st::ptsCashInput);
        app->ConfirmOrder(false);
    }
};

TEST_F(PtMoneyTest, ACashJobThatStopsShortLeavesAnAdvanceWhoseCodePaysTheRest)
{
    LogLines log;
    // The customer inserts 500 and 100 through the acceptor's emulator.
    devices::TBillAcceptorEmulator emulator;
    st::TPtAcceptorWaits waits;
    // The pumps' clock is the fixture's frozen one; the late-banknote wait
    // runs in real time.
    waits.clockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    st::TPtAcceptorPort port(emulator, waits);
    // SetUp has already built the program on the scripted acceptor. The acceptor is given at
    // construction, so the program is taken down and made again on this port, and only then can
    // the port be bound to the new objects.
    Drop();
    Make(&port, &port);
    port.Bind(*money, *app);
    st::PtParams().UseTickets = 2;
    app->SelectFuelingPoint(1);
    app->SelectFuel(Pump1().ProductCode());
    app->SelectPaymentMethod(st::pmCash);
    ASSERT_EQ(app->State(), st::ptsCashInput);
    ASSERT_FALSE(emulator.IsIdle()) << "the cash screen takes banknotes";
    emulator.ClickNote(500);
    emulator.ClickNote(100);
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(600));
    EXPECT_TRUE(log.Has("Получена купюра ")) << "each banknote is logged";
    EXPECT_EQ(Int("select counter from pt_bill_counters where wsid = 0 and bill_denomination = 500"), 1);
    EXPECT_EQ(Int("select counter from pt_bill_counters where wsid = 0 and bill_denomination = 100"), 1);
    EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 6000000) << "written with each banknote";
    app->StartCashOrder();
    EXPECT_TRUE(emulator.IsIdle()) << "stopped before the start";
    port.Unbind();
    ASSERT_EQ(app->State(), st::ptsPumpStart);
    voice.played.clear();
    const std::string ticket = app->TicketText();
    st::TReceiptIdentity id;
    ASSERT_TRUE(st::ParseReceiptText(ticket, id));
    const std::string code = money->ReceiptCode(id);
    TurnUntil([&] { return app->State() == st::ptsFuelingStarted; });
    ASSERT_EQ(app->State(), st::ptsFuelingStarted);
    EXPECT_EQ(Int("select count(*) from pt_jobs where state = 0 and receipt_id = '" + code + "'"), 1);
    // The prompts of state 23: the fuelling point first, the nozzle last.
    ASSERT_GE(voice.played.size(), 4u);
    EXPECT_EQ(voice.played.front(), "trk_no1");
    const std::vector<std::string> tail(voice.played.end() - 3, voice.played.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"can_start_fueling", "dont_forget_get_check", "dont_forget_to_return_nozzle"}));
    EXPECT_EQ(app->InsertedCash(), rtl::Currency());
    EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 0);

    // The dispenser stops short of the dose.
    pumps::TPump& pump = Pump1();
    // Waits for more than two litres, so the stop leaves both a delivered part and a shortfall far
    // above the minimal return dose.
    TurnUntil([&] { return pump.GetOutputSoFar() > 2000; });
    pump.StopWithReason(true);
    TurnUntil([&] { return money->OpenJobs().empty(); });
    ASSERT_TRUE(money->OpenJobs().empty());
    st::TPtJobRecord job;
    job.Load(*db, static_cast<std::int32_t>(Int("select rec_id from pt_jobs where receipt_id = '" + code + "'")));
    EXPECT_EQ(job.state, 1);
    EXPECT_EQ(job.payment_method, st::pmCash);
    EXPECT_NEAR(job.req_sum, 600, 0.05) << "the money of the dose the cash bought";
    EXPECT_GT(job.actual_vol, 2.0);
    EXPECT_LT(job.actual_sum, job.req_sum);
    const auto advance = st::FindAdvanceByCode(*db, code);
    ASSERT_TRUE(advance.has_value()) << "the remainder under the receipt's code";
    EXPECT_EQ(advance->kind, st::faJobRemainder);
    // In whole kopecks: the remainder kept is the ordered money less the
    // books' (the shortfall the job screen shows) and the cash the dose did
    // not use (600 buys a dose of 599.98): the terminal gives no change.
    const rtl::Currency change =
        rtl::Currency::FromInt(600) - core::ucy::RoundCurrency(rtl::Currency::FromDouble(job.req_sum));
    EXPECT_GT(change, rtl::Currency());
    // The two parts are added as rounded money. With 600 inserted and a dose worth 599.98, the
    // change is 0.02, so the advance is the undelivered money plus two kopecks.
    EXPECT_EQ(rtl::Currency::FromDouble(advance->remains), job.Remainder() + change);
    EXPECT_EQ(job.Remainder(), core::ucy::RoundCurrency(rtl::Currency::FromDouble(job.req_sum)) -
                                   core::ucy::RoundCurrency(rtl::Currency::FromDouble(job.actual_sum)));
    EXPECT_DOUBLE_EQ(advance->expires.Value(), rtl::EncodeDate(2026, 6, 10).Value());
    // One record goes to the office when the advance is made, with reason 0 and a positive amount;
    // using it further down adds a second one with reason 1. The two amounts add up to what is
    // left on the receipt.
    ASSERT_EQ(advanceRecords.size(), 1u);
    EXPECT_EQ(advanceRecords[0].reason, 0);
    EXPECT_EQ(advanceRecords[0].identifier, code);
    EXPECT_NEAR(advanceRecords[0].amount, advance->initial_sum, 0.001);

    // The nozzle goes back; the customer scans the ticket at home: the job.
    TurnUntil([&] { return !Point(1).IsBusy(); });
    app->SetState(st::ptsReset);
    app->BarcodeScanned(ticket);
    EXPECT_EQ(app->State(), st::ptsJobInfo);
    ASSERT_TRUE(money->ManagedJob().has_value());
    EXPECT_EQ(money->ManagedJob()->receipt_id, code);
    std::vector<std::string> lines;
    EXPECT_TRUE(money->AdvanceInfoLines(code, lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Оставшаяся сумма: ", 0), 0u);
    const st::TPtJobScreen screen = st::JobScreen(*app, *money->ManagedJob(), lines);
    EXPECT_EQ(screen.subCaption.rfind(st::PtStrs().FuelingPointN + "1: ", 0), 0u);
    ASSERT_GE(screen.lines.size(), 6u);
    EXPECT_EQ(screen.lines[0], "Оплата: Наличные");
    EXPECT_EQ(screen.lines[2].rfind("Заправлено: ", 0), 0u);
    EXPECT_EQ(screen.lines[3].rfind("Недолив: ", 0), 0u);
    const std::string shown = " на " + core::utils::CurrStr(job.Remainder(), true);
    EXPECT_EQ(screen.lines[3].substr(screen.lines[3].size() - shown.size()), shown) << screen.lines[3];
    EXPECT_EQ(screen.lines[4].rfind("Заправка завершена: ", 0), 0u);
    EXPECT_EQ(screen.lines.back(), st::PtStrs().RemainsCanBeUsedByAdvancePaymentSelection);
    // Less than 0.01 short: no shortfall line; a pump that is gone: nothing.
    st::TPtJobRecord near = *money->ManagedJob();
    // Half a kopeck short is under the 0.01 that counts as a shortfall, though the two sums are
    // not equal.
    near.actual_sum = near.req_sum - 0.005;
    for (const std::string& l : st::JobScreen(*app, near, {}).lines) EXPECT_NE(l.rfind("Недолив: ", 0), 0u) << l;
    near.pump_id = 9999;
    EXPECT_EQ(st::JobScreen(*app, near, {}).lines, std::vector<std::string>{"Информация по ТРК не найдена"});

    // The same ticket pays the rest on a second fuelling.
    app->SetState(st::ptsReset);
    // Both conditions are needed before the same pump can be chosen again: the pump idle and its
    // fuelling point no longer busy.
    TurnUntil([&] { return Pump1().GetCtlState() == pumps::psIdle && !Point(1).IsBusy(); });
    app->SelectFuelingPoint(1);
    app->SelectFuel(Pump1().ProductCode());
    app->SelectPaymentMethod(st::pmReceipt);
    ASSERT_EQ(app->State(), st::ptsScanReceipt);
    app->BarcodeScanned(ticket);
    ASSERT_EQ(app->State(), st::ptsConfirmAdvancePayment) << (screens.errors.empty() ? "" : screens.errors.back());
    EXPECT_NEAR(app->Jobs()->AdvanceRemaining().ToDouble(), advance->remains, 0.001);
    app->ConfirmOrder(false);
    TurnUntil([&] { return app->State() == st::ptsFuelingStarted; });
    ASSERT_EQ(app->State(), st::ptsFuelingStarted);
    // What the remains buy is used; less than the money of one step of the
    // volume may stay on the receipt.
    const std::string second = " from pt_jobs where advance_receipt_id = '" + code + "' and payment_method = 2";
    EXPECT_EQ(Int("select count(*)" + second), 1);
    const double used = Dbl("select req_sum" + second);
    // The volume goes in hundredths of a litre, so the advance may not divide evenly. At a price
    // of 52.40 a step costs 0.524, and any rest below that stays on the receipt. The tiny
    // tolerance allows for sums held as doubles.
    const double left = advance->remains - used;
    EXPECT_GE(left, -1e-9);
    EXPECT_LT(left, Pump1().GetPrice().ToDouble() / 100 + 1e-9);
    EXPECT_NEAR(Dbl("select remains from pt_advances where receipt_id = '" + code + "'"), left, 0.001);
    ASSERT_EQ(advanceRecords.size(), 2u);
    EXPECT_EQ(advanceRecords[1].reason, 1);
    EXPECT_NEAR(advanceRecords[1].amount, -used, 0.001) << "money used is logged as negative";
    TurnUntil([&] { return money->OpenJobs().empty(); });
    EXPECT_TRUE(money->OpenJobs().empty());
    // The second job delivered its whole dose, so its completion must put nothing back and leave
    // the remains as the start left them.
    EXPECT_NEAR(Dbl("select remains from pt_advances where receipt_id = '" + code + "'"), left, 0.001);
}

TEST_F(PtMoneyTest, TheShortfallMustExceedTheMinimalReturnDose)
{
    pumps::TPump& pump = Pump1();
    const double price = pump.GetPrice().ToDouble();
    struct Case {
        std::int32_t deliveredMl;
        bool advance;
    };
    int n = 0;
    // Of 10000 ml ordered, 9900 leave 100 short, which equals the minimal dose and gives no
    // advance; 9890 leave 110 and do. A full dose gives none.
    for (const Case& c : {Case{9900, false}, Case{9890, true}, Case{10000, false}}) {
        st::TPtJobRecord job;
        job.receipt_id = "short" + std::to_string(++n);
        job.pump_id = pump.ID();
        job.payment_method = st::pmCash;
        job.req_vol = 10;
        job.req_sum = price * 10;
        // Setting the final dose by hand stands in for a fuelling: the completion takes the
        // delivered volume from the pump's job.
        pump.Job.FinalDose = c.deliveredMl;
        money->CompleteJob(job, pump);
        EXPECT_EQ(st::FindAdvanceByCode(*db, job.receipt_id).has_value(), c.advance) << c.deliveredMl;
        // The first completion marks the record as done, and a second one must throw, or the same
        // shortfall could be credited twice.
        EXPECT_THROW(money->CompleteJob(job, pump), rtl::Exception) << "completed once";
    }
    // A receipt job's shortfall goes back onto its advance; a missing one
    // does not fail the completion.
    StoreAdvance("adv", 500, 0, st::AdvanceExpiryDate(now, 30));
    st::TPtJobRecord job;
    job.pump_id = pump.ID();
    job.payment_method = st::pmReceipt;
    job.advance_receipt_id = "adv";
    job.req_vol = 10;
    job.req_sum = price * 10;
    pump.Job.FinalDose = 8000;
    money->CompleteJob(job, pump);
    EXPECT_NEAR(st::FindAdvanceByCode(*db, "adv")->remains, price * 2, 0.01);
    // Reopens the record by hand, since a completed one would throw before the missing advance was
    // even looked for.
    job.state = 0;
    job.advance_receipt_id = "gone";
    EXPECT_NO_THROW(money->CompleteJob(job, pump));
    pump.Job.FinalDose = 0;
}

TEST_F(PtMoneyTest, ScannedReceiptsByWhatTheStoreHolds)
{
    // The expired case uses the midnight that began the current day. The clock stands at 15:30, so
    // that moment is already past.
    const rtl::TDateTime later = st::AdvanceExpiryDate(now, 30), past = rtl::DateOf(now);
    struct Case {
        const char* what;
        double remains;
        rtl::TDateTime expires;
        bool repaid;
        const char* warning;  // nullptr: the confirmation screen
    };
    // The used-up row holds half a kopeck: an amount that can't be paid out counts as nothing,
    // though it's above zero.
    const Case cases[] = {
        {"valid", 250, later, false, nullptr},
        {"used up", 0.005, later, false, "ВНИМАНИЕ!: Остаток по этому чеку израсходован"},
        {"expired", 100, past, false, "ВНИМАНИЕ!: Этот чек просрочен. \r\nОстаток "},
        {"repaid", 100, later, true, "ВНИМАНИЕ!: По этому чеку уже был осуществлён возврат в офисе организации."},
    };
    std::uint32_t i = 100;
    for (const Case& c : cases) {
        // A new number for each row gives each one a code of its own, so the advances of earlier
        // rows can't be found in its place.
        const st::TReceiptIdentity id{42, 7, ++i};
        StoreAdvance(money->ReceiptCode(id), 300, c.remains, c.expires,
                     c.repaid ? rtl::EncodeDateTime(2026, 5, 9, 10, 0, 0, 0) : rtl::TDateTime{});
        app->SetState(st::ptsReset);
        app->SelectFuelingPoint(1);
        app->SelectFuel(Pump1().ProductCode());
        app->SelectPaymentMethod(st::pmReceipt);
        ASSERT_EQ(app->State(), st::ptsScanReceipt) << c.what;
        // Cleared just before the scan, after the steps that lead to the screen, so the lists hold
        // what the scan itself caused.
        screens.errors.clear();
        screens.infos.clear();
        app->BarcodeScanned(Scan(id));
        // The warnings come in the plain information dialog, never the red
        // error one.
        EXPECT_TRUE(screens.errors.empty()) << c.what;
        if (!c.warning) {
            EXPECT_EQ(app->State(), st::ptsConfirmAdvancePayment) << c.what;
            EXPECT_NEAR(money->AdvanceRemaining().ToDouble(), c.remains, 0.0001);
            EXPECT_TRUE(screens.infos.empty());
        } else {
            EXPECT_EQ(app->State(), st::ptsScanReceipt) << c.what;
            ASSERT_EQ(screens.infos.size(), 1u) << c.what;
            // Compared as a beginning, because the warning for an expired receipt goes on with the
            // amount left.
            EXPECT_EQ(screens.infos[0].rfind(c.warning, 0), 0u) << screens.infos[0];
        }
    }
    // Jobs without an advance, nothing at all, and no receipt.
    st::TPtJobRecord done, running;
    done.receipt_id = money->ReceiptCode({42, 8, 1});
    done.state = 1;
    done.Insert(*db);
    done.Update(*db);
    running.receipt_id = money->ReceiptCode({42, 8, 2});
    running.Insert(*db);
    running.Update(*db);
    struct Plain {
        std::string text;
        const char* warning;
        int bells;
    };
    for (const Plain& p : {Plain{Scan({42, 8, 1}), "ВНИМАНИЕ!: По этому чеку не было недолива", 0},
                           Plain{Scan({42, 8, 2}), "ВНИМАНИЕ!: Заправка по этому чеку еще не окончена", 0},
                           Plain{Scan({42, 8, 3}), "ВНИМАНИЕ!: По этому чеку нет данных", 0},
                           Plain{"&tck=1&fn=1&fp=2", "ВНИМАНИЕ!: ШТРИХ-КОД НЕ РАСПОЗНАН", 1}}) {
        screens.errors.clear();
        screens.infos.clear();
        bells = 0;
        // Calls the money path directly, without the scan screen. The bell rings for a text that
        // can't be read as a receipt; a readable one with no data gives its warning in silence.
        money->UseReceipt(p.text);
        EXPECT_TRUE(screens.errors.empty()) << p.text;
        ASSERT_EQ(screens.infos.size(), 1u) << p.text;
        EXPECT_EQ(screens.infos[0], p.warning);
        EXPECT_EQ(bells, p.bells);
    }
}

TEST_F(PtMoneyTest, ScanningAtHomeShowsTheJobOrTheAdvance)
{
    const st::TReceiptIdentity refused{42, 9, 1};
    StoreAdvance(money->ReceiptCode(refused), 300, 300, st::AdvanceExpiryDate(now, 30));
    // From the start screen a scan informs and changes nothing: the advance is shown as a message
    // with its issue and its last use, and no order begins.
    app->SetState(st::ptsReset);
    app->BarcodeScanned(Scan(refused));
    EXPECT_EQ(app->State(), st::ptsMessage);
    EXPECT_EQ(app->MessageTitle(), "Информация по чеку");
    EXPECT_NE(app->MessageBody().find("Чек выдан "), std::string::npos);
    EXPECT_NE(app->MessageBody().find("Чек может быть использован для заправки до "), std::string::npos);
    app->SetState(st::ptsReset);
    bells = 0;
    app->BarcodeScanned(Scan({42, 9, 2}));
    EXPECT_EQ(screens.errors.back(), "ВНИМАНИЕ!: По этому коду не найдено данных");
    // Here, unlike on the payment screen, a readable code without data does ring the bell, and its
    // text goes to the error dialog.
    EXPECT_EQ(bells, 1);
    // The same refusal's scan while paying by receipt leads to the start.
    app->SelectFuelingPoint(1);
    app->SelectFuel(Pump1().ProductCode());
    app->SelectPaymentMethod(st::pmReceipt);
    app->BarcodeScanned(Scan(refused));
    EXPECT_EQ(app->State(), st::ptsConfirmAdvancePayment);
}

TEST_F(PtMoneyTest, ARefusalGivesAnAdvanceReceiptOrAnExpiredCodeWhenItCannotPrint)
{
    money->OnBanknote(200);
    screens.confirmAnswer = true;
    money->RefuseFuelling();
    EXPECT_EQ(app->State(), st::ptsAdvancePrinting);
    ASSERT_EQ(moneyEcr.advances.size(), 1u);
    EXPECT_EQ(moneyEcr.advances[0], rtl::Currency::FromInt(200));
    // On success the identity is the one the register printed, not one the terminal made up. The
    // advance is stored under the code of that identity, so scanning the register's receipt finds
    // it.
    const st::TReceiptIdentity printed{9999078900004792ULL, 3456, 17};
    money->OnAdvanceRegistered(true, printed);
    auto a = st::FindAdvanceByCode(*db, money->ReceiptCode(printed));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->kind, st::faAbortedCash);
    EXPECT_DOUBLE_EQ(a->remains, 200);
    EXPECT_EQ(app->InsertedCash(), rtl::Currency());
    EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 0);
    EXPECT_EQ(app->MessageTitle(), "Авансовый чек");

    // The register fails: the advance exists, already expired, its code shown.
    money->OnBanknote(100);
    money->RefuseFuelling();
    // With no printed receipt there is no identity to take, so the terminal makes its own code and
    // shows it in the message.
    money->OnAdvanceRegistered(false, {});
    EXPECT_EQ(app->MessageTitle(), "ОШИБКА");
    const std::string body = app->MessageBody();
    // The code stands alone on the last line of the message, so it's everything after the last
    // line break.
    const std::string code = body.substr(body.rfind('\n') + 1);
    a = st::FindAdvanceByCode(*db, code);
    ASSERT_TRUE(a.has_value()) << body;
    EXPECT_EQ(a->kind, st::faAbortedWithoutEcrCash);
    // The expiry is the midnight that began today, already past, so the terminal won't accept this
    // code for fuel, while the record of the money remains in the store.
    EXPECT_DOUBLE_EQ(a->expires.Value(), rtl::DateOf(now).Value());
    // No answer to the confirmation: nothing.
    screens.confirmAnswer = false;
    money->OnBanknote(100);
    money->RefuseFuelling();
    // Still the two requests from before: without the customer's consent nothing is sent to the
    // register and the 100 stays available for fuelling.
    EXPECT_EQ(moneyEcr.advances.size(), 2u);
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(100));
}

TEST_F(PtMoneyTest, AStoreThatFailsLosesNeitherTheJobNorTheBanknote)
{
    // The tables out of reach, as behind a broken link to the main computer.
    db->ExecDDL("alter table pt_bill_counters rename to pt_bill_counters_away");
    db->ExecDDL("alter table pt_jobs rename to pt_jobs_away");
    db->ExecDDL("alter table pt_advances rename to pt_advances_away");
    EXPECT_NO_THROW(money->OnBanknote(500));
    EXPECT_NO_THROW(money->OnBanknote(100));
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(600)) << "the banknote counts for the customer";
    OrderWithCash();
    TurnUntil([&] { return app->State() == st::ptsFuelingStarted; });
    ASSERT_EQ(app->State(), st::ptsFuelingStarted) << "the fuelling goes on";
    ASSERT_EQ(money->OpenJobs().size(), 1u) << "the job is kept";
    // The code is read from memory, as the store has no row to ask at this point.
    const std::string code = money->OpenJobs()[0].receipt_id;
    pumps::TPump& pump = Pump1();
    TurnUntil([&] { return pump.GetOutputSoFar() > 2000; });
    pump.StopWithReason(true);
    TurnUntil([&] { return money->OpenJobs().empty(); });
    // The writes are kept in memory and tried again later. While the tables are away, Flush
    // reports false and must lose none of them.
    EXPECT_GE(money->PendingWrites(), 3u) << "job, advance and counts wait";
    EXPECT_FALSE(money->Flush());

    db->ExecDDL("alter table pt_bill_counters_away rename to pt_bill_counters");
    db->ExecDDL("alter table pt_jobs_away rename to pt_jobs");
    db->ExecDDL("alter table pt_advances_away rename to pt_advances");
    EXPECT_TRUE(money->Flush());
    EXPECT_EQ(money->PendingWrites(), 0u);
    // One banknote of 500 and one of 100 make 2. A retry that wrote the same count again would
    // show a larger sum.
    EXPECT_EQ(Int("select sum(counter) from pt_bill_counters where wsid = 0"), 2) << "each banknote counted once";
    EXPECT_EQ(Int("select count(*) from pt_jobs where state = 1 and receipt_id = '" + code + "'"), 1);
    const auto advance = st::FindAdvanceByCode(*db, code);
    ASSERT_TRUE(advance.has_value()) << "the shortfall still became an advance";
    // More than one rouble shows that the undelivered fuel is in it, and not just the few kopecks
    // of cash the dose couldn't use.
    EXPECT_GT(advance->remains, 1);
    ASSERT_EQ(advanceRecords.size(), 1u) << "logged once, when written";
    EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 0);
}

TEST_F(PtMoneyTest, BanknoteCountsTheirReportAndTheCollection)
{
    st::PtParams().BillsThresholdToWarning = 3;
    money->PrintBillReport(false);
    ASSERT_EQ(moneyEcr.printed.size(), 1u);
    // Two bars in a row are an empty line. With no banknotes counted the report says so in words
    // and has no total.
    EXPECT_EQ(moneyEcr.printed[0], "Покупюрный отчет:||Отчет без инкассации||Банкноты в денежном ящике отсутствуют.");
    money->OnBanknote(500);
    money->OnBanknote(100);
    EXPECT_EQ(acceptorState.count, 2);
    EXPECT_FALSE(acceptorState.over);
    // The third banknote brings the count to the threshold of 3. The warning comes on when the
    // threshold is reached, not when it's passed; with two it was still off.
    money->OnBanknote(500);
    EXPECT_EQ(acceptorState.count, 3);
    EXPECT_TRUE(acceptorState.over) << "at the threshold";
    // The collection prints the counts and then resets them, so the report must still hold 2 * 500
    // + 1 * 100 = 1100 while the store shows zero afterwards.
    app->ExecuteServiceMenuItem(3);
    EXPECT_EQ(collections, 1);
    ASSERT_EQ(moneyEcr.printed.size(), 2u);
    const std::string& r = moneyEcr.printed[1];
    EXPECT_EQ(r.rfind("Покупюрный отчет:||Отчет с инкассацией|", 0), 0u) << r;
    EXPECT_NE(r.find("|Банкнот по 500 руб.: 2 шт."), std::string::npos) << r;
    EXPECT_NE(r.find("|Банкнот по 100 руб.: 1 шт."), std::string::npos) << r;
    EXPECT_NE(r.find("||Общая сумма: 1100 руб."), std::string::npos) << r;
    EXPECT_EQ(Int("select sum(counter) from pt_bill_counters where wsid = 0"), 0);
    EXPECT_EQ(acceptorState.count, 0);
    EXPECT_FALSE(acceptorState.over);
}

TEST_F(PtMoneyTest, AcceptorStatesAndTheCassette)
{
    LogLines log;
    app->SelectFuelingPoint(1);
    app->SelectFuel(Pump1().ProductCode());
    app->SelectPaymentMethod(st::pmCash);
    ASSERT_EQ(app->State(), st::ptsCashInput);
    acceptor.calls.clear();
    // A state with code 5 is written to the log and has no other effect, though it's flagged as an
    // error. The two device codes appear as two hexadecimal digits each, 0x02 as "02".
    money->OnStateInfo(5, "Busy", 0x1a, 0x02, true);
    EXPECT_TRUE(acceptor.calls.empty()) << "only logged";
    EXPECT_TRUE(log.Has("BillAcceptor: Error: Busy; with code: 5; and device error codes: 1A, 02"));
    EXPECT_EQ(app->State(), st::ptsCashInput);
    // Code 3 does act: the acceptor is stopped first, and as no cash was inserted the terminal
    // leaves the sale. With cash in, there would be money to account for.
    money->OnStateInfo(3, "Jam", 0, 0, true);
    EXPECT_EQ(acceptor.calls.front(), "stop");
    EXPECT_EQ(app->State(), st::ptsFpSelection) << "no cash: home";
    money->OnCassette(true, rtl::EncodeDateTime(2026, 5, 10, 15, 0, 0, 0));
    money->OnCassette(false, {});
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0].rfind("BillAcceptor: Кассета купюроприемника отсутствует, время снятия: ", 0), 0u);
    EXPECT_EQ(audits[1], "BillAcceptor: Кассета купюроприемника присутствует");
}

TEST_F(PtMoneyTest, AfterAnAbruptEndTheJobsTheCodesAndTheCashComeBack)
{
    LogLines log;
    // A customer fuels; a second one has put money in when the program dies.
    money->OnBanknote(500);
    OrderWithCash();
    TurnUntil([&] { return app->State() == st::ptsFuelingStarted; });
    ASSERT_EQ(app->State(), st::ptsFuelingStarted);
    const std::string code = money->OpenJobs().at(0).receipt_id;
    const std::string ticket = app->TicketText();
    StoreAdvance("older", 300, 120, st::AdvanceExpiryDate(now, 30));
    money->OnBanknote(100);
    pumps::TPump& pump = Pump1();
    TurnUntil([&] { return pump.GetOutputSoFar() > 1000; });
    // The program and its store go away while the station keeps running, so the reference to the
    // pump stays valid and the pump goes on with its sale.
    Drop();
    db.reset();

    // The next start: the store as it was left, the pump still on its job.
    OpenStore();
    Make();
    // Checked before Recover, so it shows what the store itself kept, before the start has changed
    // anything.
    EXPECT_EQ(Int("select count(*) from pt_jobs where receipt_id = '" + code + "' and state = 0"), 1);
    EXPECT_TRUE(st::FindAdvanceByCode(*db, "older").has_value());
    money->Recover();
    // The job is taken back as open and not settled on the spot, because the pump is still pouring
    // and its final volume isn't known yet.
    ASSERT_EQ(money->OpenJobs().size(), 1u);
    EXPECT_TRUE(log.Has("будет завершено по итогу отпуска ТРК"));
    EXPECT_TRUE(log.Has("Внесенные наличные "));
    ASSERT_EQ(moneyEcr.advances.size(), 1u) << "unused cash back as an advance receipt";
    EXPECT_EQ(moneyEcr.advances[0], rtl::Currency::FromInt(100));
    const st::TReceiptIdentity printed{9999078900004792ULL, 77, 5};
    money->OnAdvanceRegistered(true, printed);
    EXPECT_EQ(st::FindAdvanceByCode(*db, money->ReceiptCode(printed))->kind, st::faAbortedCash);
    EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 0);

    // The pump's own end settles the job; its ticket still shows it.
    pump.StopWithReason(true);
    TurnUntil([&] { return money->OpenJobs().empty(); });
    ASSERT_TRUE(money->OpenJobs().empty());
    EXPECT_EQ(Int("select state from pt_jobs where receipt_id = '" + code + "'"), 1);
    EXPECT_TRUE(st::FindAdvanceByCode(*db, code).has_value());
    TurnUntil([&] { return !Point(1).IsBusy(); });
    app->SetState(st::ptsReset);
    app->BarcodeScanned(ticket);
    EXPECT_EQ(app->State(), st::ptsJobInfo);

    // A running job whose pump knows nothing of it stays open, logged.
    st::TPtJobRecord lost;
    lost.receipt_id = "lost";
    lost.pump_id = 9999;
    lost.Insert(*db);
    lost.Update(*db);
    // The store stays open this time; the new program objects alone have to read the leftover job
    // from it.
    Drop();
    Make();
    money->Recover();
    // The job can't be followed without its pump, so it isn't taken into memory. Its row keeps
    // state 0, because no delivered volume is known that could settle it.
    EXPECT_TRUE(money->OpenJobs().empty());
    EXPECT_TRUE(log.Has("задание оставлено открытым"));
    EXPECT_EQ(Int("select state from pt_jobs where receipt_id = 'lost'"), 0);

    // Killed after that advance was stored but before the cash was reset:
    // the next start only resets it, the cash does not come back twice.
    db->ExecSQL("update pt_inserted_cash set cash = 1000000, modified = '2000-01-01 00:00:00' where wsid = 0");
    {
        Drop();
        Make();
        money->Recover();
        EXPECT_EQ(moneyEcr.advances.size(), 1u) << "no second advance receipt for the same cash";
        EXPECT_TRUE(log.Has("уже оформлены авансом"));
        EXPECT_EQ(Int("select count(*) from pt_advances where kind = 1 and initial_sum = 100"), 1);
        EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 0);
    }
}

// The terminal killed while a customer fuels, and started again: the
// dispenser kept its sale, the pump takes the job back from the event log
// and the terminal's job is settled at the start, once the pump's
// controller tells the volume, with no customer picking the pump (the
// terminal activates a pump only then). Before, it stayed running in the
// store (state 0) and the next customer of the pump was told "Топливо
// недоступно".
class PtMoneyRestartTest : public PtMoneyTest {
protected:
    void TearDown() override
    {
        // The folder is a process-wide setting; left set, it would make the demo dispensers of
        // later tests pick up this test's sales.
        pumps::SetDemoPumpStateFolder("");
        PtMoneyTest::TearDown();
    }
    // The program's data module and services made again on the same
    // station, as a new start makes them: the demo dispensers over the
    // sales they kept beside the station database, no pump activated.
    void Restart()
    {
        // Taken down from the users to what they use: the program, the timers, the services, the
        // pollers, the data module. Pointers and references to pumps from before this call are
        // dead afterwards. The front store stays open, and the caller runs Make.
        Drop();
        timers.reset();
        services.reset();
        station::testing::DetachPollers();
        data.reset();
        // Set before the data module is made, so that the new dispensers find the sales kept
        // there.
        pumps::SetDemoPumpStateFolder(station.DbFolder);
        data = std::make_unique<station::TData>(*connection);
        data->ShiftServices().dialogs = &shiftDialogs;
        station::testing::StartDemoData(*data);
        station::TStationServicesOptions o;
        o.dataDir = station.StationFolder + "data/";
        o.dbDir = station.DbFolder;
        services = std::make_unique<station::TStationServices>(*data, *connection, o);
        services->Start();
        timers = std::make_unique<station::TDataTimers>(*data, services->TimerServices());
        timers->EnableTimers();
        // The setting belongs to the data module just replaced, so the one made in SetUp is gone
        // and it has to be given again.
        data->Forecourt().site.unattendedMode = true;
    }
};

TEST_F(PtMoneyRestartTest, AJobCutOffByAKillIsSettledAtTheStart)
{
    LogLines log;
    // The dispensers keep their sales from now on, as the program's do.
    Restart();
    station::testing::PostFirstPumpActivations(data->Forecourt());
    for (int i = 0; i < 30 && Pump1().GetCtlState() != pumps::psIdle; ++i)
        Turn();
    ASSERT_EQ(Pump1().GetCtlState(), pumps::psIdle);
    Make();
    money->OnBanknote(500);
    OrderWithCash();
    TurnUntil([&] { return app->State() == st::ptsFuelingStarted; });
    ASSERT_EQ(app->State(), st::ptsFuelingStarted);
    const std::string code = money->OpenJobs().at(0).receipt_id;
    TurnUntil([&] { return Pump1().GetOutputSoFar() > 1000; });
    // A lower bound: the dispenser may have poured more than the last reading shows, so the
    // settled volume is checked as at least this much.
    const std::int32_t cutAt = Pump1().GetOutputSoFar();
    ASSERT_GT(cutAt, 1000);

    Restart();
    // The new dispensers have already been made with the folder, so it can be taken away without
    // touching the sale they took over.
    pumps::SetDemoPumpStateFolder("");
    ASSERT_TRUE(Pump1().AwaitsSettling());
    ASSERT_EQ(Pump1().GetCtlState(), pumps::psInactive) << "nobody picked it yet";
    Make();
    money->Recover();
    EXPECT_TRUE(log.Has("будет завершено по итогу отпуска ТРК"));
    TurnUntil([&] { return money->OpenJobs().empty(); });
    EXPECT_TRUE(money->OpenJobs().empty()) << "settled without a customer";
    EXPECT_EQ(Int("select state from pt_jobs where receipt_id = '" + code + "'"), 1);
    // The pump counts in millilitres and the store in litres, hence the division by 1000.
    EXPECT_GE(Dbl("select actual_vol from pt_jobs where receipt_id = '" + code + "'"), cutAt / 1000.0);
    TurnUntil([&] { return Pump1().GetCtlState() == pumps::psIdle && !Pump1().HasJob(); });
    EXPECT_EQ(Pump1().GetCtlState(), pumps::psIdle) << "free for the next customer";
}

// The terminal killed right after a cash job started, before the dispenser
// poured anything: at the next start the pump takes the job back and
// settles it at nothing delivered, and the customer's advance is the whole
// note. The job taken back knew only the dose's money (99.53 of the 100.00
// of diesel), and the 0.47 the dose did not use went to nobody.
TEST_F(PtMoneyRestartTest, ACashJobTakenBackAfterAKillOwesTheWholeNote)
{
    Restart();
    station::testing::PostFirstPumpActivations(data->Forecourt());
    pumps::TPump* diesel = Point(1).FindByProduct(50);
    ASSERT_NE(diesel, nullptr);
    for (int i = 0; i < 30 && diesel->GetCtlState() != pumps::psIdle; ++i) Turn();
    Make();
    st::PtParams().UseTickets = 2;
    app->SelectFuelingPoint(1);
    // The point has several fuels and this one isn't its first pump, so it is activated explicitly
    // and has to become idle before its fuel is chosen.
    diesel->Activate(data->Forecourt().site.wsid);
    TurnUntil([&] { return diesel->GetCtlState() == pumps::psIdle; });
    app->SelectFuel(50);
    app->SelectPaymentMethod(st::pmCash);
    ASSERT_EQ(app->State(), st::ptsCashInput);
    money->OnBanknote(100);
    app->ConfirmOrder(false);
    // Stops turning as soon as the job is open, so that the program can be cut off before the
    // dispenser runs; the check of the output below makes sure of it.
    TurnUntil([&] { return !money->OpenJobs().empty(); });
    ASSERT_EQ(money->OpenJobs().size(), 1u);
    const std::string code = money->OpenJobs().at(0).receipt_id;
    ASSERT_EQ(diesel->GetOutputSoFar(), 0) << "killed before the fuel ran";
    EXPECT_DOUBLE_EQ(Dbl("select cash_received from pt_jobs where receipt_id = '" + code + "'"), 100.0)
        << "the note is in the store with the job";
    // 100 at 63.80 a litre buys 1.56 l in steps of 0.01, and 1.56 * 63.80 is 99.528, rounded to
    // 99.53.
    EXPECT_NEAR(Dbl("select req_sum from pt_jobs where receipt_id = '" + code + "'"), 99.53, 1e-9);

    Restart();
    pumps::SetDemoPumpStateFolder("");
    // The pump is looked up again, as the pointer taken before belonged to the data module the
    // restart destroyed.
    ASSERT_TRUE(Point(1).FindByProduct(50)->AwaitsSettling());
    Make();
    money->Recover();
    TurnUntil([&] { return money->OpenJobs().empty(); });
    ASSERT_TRUE(money->OpenJobs().empty()) << "settled at the start";
    EXPECT_EQ(Int("select state from pt_jobs where receipt_id = '" + code + "'"), 1);
    EXPECT_DOUBLE_EQ(Dbl("select actual_vol from pt_jobs where receipt_id = '" + code + "'"), 0.0);
    const auto advance = st::FindAdvanceByCode(*db, code);
    ASSERT_TRUE(advance.has_value());
    EXPECT_EQ(advance->kind, st::faJobRemainder);
    // With nothing delivered the advance is the dose's 99.53 and the unused 0.47 together. Both
    // sides are compared as money, which keeps the noise of the stored double out.
    EXPECT_EQ(rtl::Currency::FromDouble(advance->remains), rtl::Currency::FromInt(100)) << advance->remains;
    EXPECT_EQ(rtl::Currency::FromDouble(advance->initial_sum), rtl::Currency::FromInt(100));
    ASSERT_FALSE(advanceRecords.empty());
    EXPECT_NEAR(advanceRecords.back().amount, 100.0, 1e-9) << "the office hears of the whole note";
    EXPECT_EQ(Int("select count(*) from pt_advances"), 1) << "one advance, no second one for the note";
}

TEST_F(PtMoneyTest, BanknotesThroughTheCcnetDriverOnAPtyAndOneInTheLateWindowCountedOnce)
{
    constexpr int kCom = 43;
    devices::TCcnetSimulator validator;
    // Maps the port number to the simulator's end of the pseudo-terminal, so the driver opens it
    // like an ordinary serial port. The simulator must exist first, as its path is asked for here.
    os::testing::ComTable table("pt_ccnet", kCom, validator.SlavePath());
    auto driver = std::make_unique<devices::TCCNETBillAcceptorDriver>(std::make_unique<core::TComPort>(), kCom, "");
    driver->CreateDenominations();
    driver->ApplyDenominationParams();
    devices::TBillAcceptor device(1, 1, std::move(driver));
    int frames = 0;
    st::TPtAcceptorWaits waits;
    // The stop waits on the thread that also handles the notices queued by the device's thread.
    // They have to be handled during the wait, or a banknote reported in that time would still be
    // uncounted when the stop returns.
    waits.processMessages = [this] { dispatcher.ProcessPending(); };
    waits.waitFrame = [&frames](bool shown) { frames += shown ? 1 : 0; };
    // The pumps' clock is the fixture's frozen one; the acceptor runs on
    // its own thread in real time.
    waits.clockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    st::TPtAcceptorPort port(device, waits);
    Drop();
    Make(&port, &port);
    port.Bind(*money, *app);
    device.Start();
    // Waits in real time, up to 500 rounds of 10 ms, and handles queued messages in each. It
    // doesn't turn the station, whose clock has nothing to do with the acceptor's thread.
    auto serve = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            dispatcher.ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    serve([&] { return device.IsConnected(); });
    ASSERT_TRUE(device.IsConnected());
    port.StopAndWait();
    EXPECT_EQ(frames, 0) << "an idle acceptor shows no wait frame";

    app->SelectFuelingPoint(1);
    app->SelectFuel(Pump1().ProductCode());
    app->SelectPaymentMethod(st::pmCash);
    ASSERT_EQ(app->State(), st::ptsCashInput);
    // Banknotes are queued after the driver has enabled its types; before that the validator isn't
    // in the state in which it would report one taken.
    serve([&] { return !device.IsIdle() && !validator.EnabledTypes().empty(); });
    validator.QueuePollState(0x81, 0x05);  // 500
    validator.QueuePollState(0x81, 0x04);  // 100
    serve([&] { return app->InsertedCash() == rtl::Currency::FromInt(600); });
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(600));
    EXPECT_EQ(Int("select counter from pt_bill_counters where bill_denomination = 500"), 1);
    EXPECT_EQ(Int("select counter from pt_bill_counters where bill_denomination = 100"), 1);
    EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 6000000);

    // A banknote taken as the customer presses start: the validator
    // reports it stacked while the stop is on its way to the device, in
    // the last poll of accepting or in the one the stop makes itself; it
    // is counted once either way.
    validator.QueuePollState(0x81, 0x04);
    port.StopAndWait();
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(700)) << "counted by the time the stop returns";
    // Handles whatever is still queued after the stop. If the same banknote had been reported
    // along both ways, the sum would rise to 800 here.
    dispatcher.ProcessPending();
    EXPECT_EQ(app->InsertedCash(), rtl::Currency::FromInt(700));
    EXPECT_EQ(Int("select counter from pt_bill_counters where bill_denomination = 100"), 2);
    // One banknote of 500 and two of 100, in agreement with the 700 kept as inserted cash.
    EXPECT_EQ(Int("select sum(counter) from pt_bill_counters where wsid = 0"), 3);
    EXPECT_EQ(Int("select cash from pt_inserted_cash where wsid = 0"), 7000000);
    port.Unbind();
}

TEST_F(PtMoneyTest, TheCashStartNeedsTheMoneyOfAUnitAndStopsTheAcceptorFirst)
{
    st::PtParams().UseTickets = 2;
    app->SelectFuelingPoint(1);
    app->SelectFuel(Pump1().ProductCode());
    app->SelectPaymentMethod(st::pmCash);
    ASSERT_EQ(app->State(), st::ptsCashInput);
    acceptor.calls.clear();
    const rtl::Currency price = Pump1().GetPrice();
    // A raw amount of 100 is one kopeck, so the cash is the smallest step below the price of a
    // unit.
    app->SetInsertedCash(price - rtl::Currency::FromRaw(100));
    screens.errors.clear();
    app->StartCashOrder();
    EXPECT_EQ(app->State(), st::ptsCashInput) << "less than a unit's price: no start";
    // The refusal leaves the acceptor running, so the customer can add the missing money on the
    // same screen.
    EXPECT_TRUE(acceptor.calls.empty());
    // "Далее >>" says why (it did nothing and said nothing).
    ASSERT_EQ(screens.errors.size(), 1u);
    EXPECT_EQ(screens.errors[0], "ОШИБКА: Внесенной суммы недостаточно: цена 1 " +
                                     Pump1().ProductState()->GetUnitName() + " " + core::utils::CurrStr(price, true) +
                                     ", внесено " + core::utils::CurrStr(price - rtl::Currency::FromRaw(100), true));
    money->OnBanknote(100);
    app->StartCashOrder();
    EXPECT_EQ(app->State(), st::ptsPumpStart);
    ASSERT_FALSE(acceptor.calls.empty());
    EXPECT_EQ(acceptor.calls.front(), "stop");
    // Once stopped for the start, the acceptor must not be switched on again, or a banknote could
    // come in after the dose was fixed.
    EXPECT_EQ(std::count(acceptor.calls.begin(), acceptor.calls.end(), "accept"), 0) << "left the cash screen";
}

}  // namespace

namespace {

// A cash order through the terminal's order path on the demo pump and the
// demo register: the dispenser fuels the dose the cash buys (its cost never
// above the cash), and the books, the terminal's job and the fiscal receipt
// all hold that dose and its money. The cash given to the dispenser itself
// was poured by its own rounding: 100.00 of diesel gave 1.57 l booked at
// 100.17 while the receipt said 1,560 l for 99.53.
TEST_F(PtMoneyTest, ACashOrderFuelsBooksAndPrintsTheSameDoseWithinTheCash)
{
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr && ecr->IsPresent());
    // The tape belongs to the demo driver and not to the general register interface, so the test
    // needs the concrete type to read what was printed.
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    ASSERT_NE(demo, nullptr);
    // The first row leaves change: 100 / 63.80 is 1.567, cut to 1.56 l, worth 99.53, with 0.47
    // over. In the second, 131 / 52.40 is exactly 2.5 l, so there must be neither change nor an
    // advance.
    struct Case {
        const char* name;
        std::int32_t product;
        int cash;
        std::int32_t ml;
        std::int64_t kopecks;
        const char* cost;      // as the receipt prints it
        const char* quantity;  // the receipt's line
    } cases[] = {
        {"100 of diesel at 63.80: 1.57 l would cost 100.17", 50, 100, 1560, 9953, "99.53", "1,560 X 63.80"},
        {"a sum that buys a whole step", 92, 131, 2500, 13100, "131.00", "2,500 X 52.40"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // A kopeck is 100 raw units, so 9953 becomes 995300, which is 99.53.
        const rtl::Currency cost = rtl::Currency::FromRaw(c.kopecks * 100);
        pumps::TPump* pump = nullptr;
        pumps::TFuelingPoint* point = nullptr;
        // Takes the first enabled pump that has the product, together with its point, which is
        // needed to choose it on the screen. Later matches are passed over because the pump is
        // already set.
        for (pumps::TFuelingPoint* fp : data->Forecourt().fuelingPoints.Items())
            for (pumps::TPump* p : fp->EnabledPumps())
                if (!pump && p->ProductCode() == c.product) pump = p, point = fp;
        ASSERT_NE(pump, nullptr);
        // Empties the tape, so the searches further down can't match the receipt of the row
        // before.
        demo->Tape()->ClearTape();
        // With this setting the cash order goes through the choice of a receipt type before the
        // pump starts, the way that leads to a receipt at the register.
        st::PtParams().UseTickets = 0;
        app->SetState(st::ptsReset);
        app->SelectFuelingPoint(point->ID());
        pump->Activate(data->Forecourt().site.wsid);
        TurnUntil([&] { return pump->GetCtlState() == pumps::psIdle; });
        app->SelectFuel(c.product);
        app->SelectPaymentMethod(st::pmCash);
        ASSERT_EQ(app->State(), st::ptsCashInput);
        money->OnBanknote(c.cash);
        app->StartCashOrder();
        ASSERT_EQ(app->State(), st::ptsReceiptType);
        app->SelectReceiptType(0);
        ASSERT_TRUE(pump->HasJob()) << (screens.errors.empty() ? "" : screens.errors.back());
        EXPECT_EQ(pump->Job.Dose, c.ml);
        TurnUntil([&] { return !pump->HasJob() && pump->GetCtlState() == pumps::psIdle; }, 3000);
        ASSERT_FALSE(pump->HasJob()) << "the fuelling ran to its end";
        // The register finishes its receipt after the pump is done and at its own pace, so the
        // tape is read once it is idle.
        dispatcher.WaitUntil([&] { return ecr->IsIdle(); }, 20000);
        dispatcher.ProcessPending();

        // The books.
        const db::TDeskRows out = connection->Query("SELECT \"Amount\", \"Cost\" FROM \"output\" WHERE \"PumpNo\" = " +
                                                    std::to_string(pump->ID()));
        ASSERT_EQ(out.Rows.size(), 1u);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][0]), c.ml / 1000.0) << "what the dispenser poured";
        EXPECT_EQ(rtl::Currency::FromDouble(rtl::VarToDouble(out.Rows[0][1])), cost);
        EXPECT_LE(cost, rtl::Currency::FromInt(c.cash));
        // The terminal's job.
        const std::string job = " from pt_jobs where fuel_code = " + std::to_string(c.product);
        EXPECT_DOUBLE_EQ(Dbl("select actual_vol" + job), c.ml / 1000.0);
        EXPECT_DOUBLE_EQ(Dbl("select req_vol" + job), c.ml / 1000.0);
        EXPECT_NEAR(Dbl("select actual_sum" + job), cost.ToDouble(), 1e-9);
        EXPECT_NEAR(Dbl("select req_sum" + job), cost.ToDouble(), 1e-9);
        // The terminal gives no change: the cash the dose did not use stays
        // the customer's on the receipt's code.
        const auto advance = st::FindAdvanceByCode(*db, rtl::VarToStr(db->SelectValue("select receipt_id" + job)));
        const rtl::Currency change = rtl::Currency::FromInt(c.cash) - cost;
        // There is an advance exactly when some change is left: 0.47 in the first row gives one,
        // nothing in the second gives none.
        ASSERT_EQ(advance.has_value(), change > rtl::Currency()) << change.ToDouble();
        if (advance) {
            EXPECT_EQ(advance->kind, st::faJobRemainder);
            EXPECT_NEAR(advance->remains, change.ToDouble(), 1e-9);
            EXPECT_NEAR(advance->initial_sum, change.ToDouble(), 1e-9);
        }
        // The receipt.
        std::string tape;
        for (const std::string& line : demo->Tape()->TapeLines()) tape += line + "\n";
        EXPECT_NE(tape.find(c.quantity), std::string::npos) << tape;
        EXPECT_NE(tape.find("=" + std::string(c.cost)), std::string::npos) << tape;
        // It is paid with the dose's money and gives no change; the rest is
        // on it as the job screen shows the advance.
        EXPECT_EQ(tape.find("СДАЧА"), std::string::npos) << tape;
        std::vector<std::string> shown;
        if (advance) {
            ASSERT_TRUE(money->AdvanceInfoLines(advance->receipt_id, shown));
            ASSERT_GE(shown.size(), 2u);
            EXPECT_EQ(shown[0], "Оставшаяся сумма: " + core::utils::CurrStr(change, true));
            // The register breaks long lines where it must.
            auto unbroken = [](std::string text) {
                text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\n'; }),
                           text.end());
                return text;
            };
            for (const std::string& line : shown)
                EXPECT_NE(unbroken(tape).find(unbroken(line)), std::string::npos) << line << "\n" << tape;
        } else {
            EXPECT_EQ(tape.find("Оставшаяся сумма"), std::string::npos) << tape;
        }
        // One job for each row so far; a second record for the same order would show here.
        EXPECT_EQ(static_cast<int>(Int("select count(*) from pt_jobs")), n);
    }
}

}  // namespace
