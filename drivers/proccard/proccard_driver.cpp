#include "drivers/proccard/proccard_driver.h"

#include "drivers/proccard/proccard_texts.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/rounding.h"

namespace proccard {

namespace {

std::int64_t HalfEvenDiv(std::int64_t value, std::int64_t step)
{
    return rtl::RoundToMultiple(value, step, rtl::MoneyRounding::Bankers) / step;
}

std::string Digits(std::int64_t value, int width)
{
    if (value < 0) value = 0;  // the fields carry no sign
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) > width)
        throw rtl::ERangeError(rtl::Format("Значение %s не помещается в поле из %d цифр", {s, width}));
    return std::string(width - s.size(), '0') + s;
}

}  // namespace

std::int64_t KopecksOf(rtl::Currency amount) { return HalfEvenDiv(amount.Raw(), 100); }

std::int64_t CentilitresOf(std::int64_t ml) { return HalfEvenDiv(ml, 10); }

void TProccardCardReaderDriver::Begin(char letter)
{
    BeginRequest();
    AddChar(letter);
    AddStr(rtl::Format("%.4d", {PacketNumber()}));
}

void TProccardCardReaderDriver::Exchange() { SendRequestAndReceiveAnswer(0); }

void TProccardCardReaderDriver::CheckAnswer(char request)
{
    const std::string& ans = GetAnsStr();
    const std::size_t minimum = (request == 'M' || request == 'X') ? 6 : 7;
    if (ans.size() < minimum) SignalError("Неправильный ответ");
    const char letter = ans[0];
    const char expected = AnswerLetterFor(request);
    if (letter != expected) {
        switch (letter) {
        case 'B':
        case 'L':
        case 'O':
            SignalError("Неправильный тип ответа");
        case 'S':
        case 'U':
        case 'Z':
        case 'a':
        case 'j':
            SignalError("Неправильный тип ответа ТУ");
        case 'd':
            SignalError("Неправлиьный тип ответа ТУ");
        default:
            SignalError(std::string("Неопознанный ответ: ") + letter);
        }
    }
    // Every answer but "B" repeats the request's packet number after its
    // letter. One with another number answers an earlier request (a late
    // answer to a wait that was given up): its balance or card is not this
    // request's, so it is refused.
    if (letter != 'B') {
        const std::string request = RequestText();
        if (request.size() >= 5 && ans.compare(1, 4, request, 1, 4) != 0) {
            ++StaleAnswers;
            SignalError("Ответ на другой пакет: " + ans.substr(1, 4) + " вместо " + request.substr(1, 4));
        }
    }
    const int status = StatusPosition(letter);
    if (status >= 0 && ans[status] != '0') SignalError(StatusText(ans[status]));
    auto field = [&](std::size_t from, std::size_t to) {
        if (to >= ans.size()) SignalError("Неправильный ответ");
        return ans.substr(from, to - from + 1);
    };
    auto number = [&](const std::string& s) {
        std::int64_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') throw rtl::EConvertError("'" + s + "' is not a valid integer value");
            v = v * 10 + (c - '0');
        }
        return v;
    };
    switch (letter) {
    case 'B':
        CardId = field(2, 21);
        CardNumber = number(field(12, 21));
        break;
    case 'L':
        CardId = field(9, 18);
        CardNumber = number(CardId);
        break;
    case 'O':
    case 'a':
        CardId = field(6, 25);
        CardNumber = number(field(16, 25));
        break;
    case 'S':
        CardId = field(8, 27);
        CardNumber = number(field(18, 27));
        break;
    default:
        break;
    }
}

void TProccardCardReaderDriver::ValidateAnswer()
{
    const std::string req = RequestText();
    CheckAnswer(req.empty() ? 0 : req[0]);
}

std::string TProccardCardReaderDriver::LoggedText(bool outgoing, std::string_view text) const
{
    return MaskPacket(outgoing, text);
}

double TProccardCardReaderDriver::DebitCard(int product, std::int64_t quantityMl, char mode, rtl::Currency amount)
{
    Begin('A');
    AddStr("01");
    AddChar(mode);
    AddStr(Digits(KopecksOf(amount), 11));
    AddStr(Digits(CentilitresOf(quantityMl), 8));
    AddStr(Digits(product, 2));
    Exchange();
    Pos = 42;
    return static_cast<double>(GetInt(11)) / 100;
}

void TProccardCardReaderDriver::CreditCard(int purse, char mode, double litres)
{
    Begin('H');
    AddStr("01");
    AddChar(mode);
    AddStr(Digits(rtl::RoundToInt64(static_cast<long double>(litres) * 100, rtl::Rounding::HalfEven), 11));
    AddStr("000000000000");
    AddStr(Digits(purse - 1, 2));
    Exchange();
}

void TProccardCardReaderDriver::RefundCard(int purse, std::int64_t value, char mode)
{
    Begin('H');
    AddStr("01");
    AddChar(mode);
    AddStr(Digits(HalfEvenDiv(value, 10), 11));
    AddStr("000000000000");
    AddStr(Digits(purse - 1, 2));
    Exchange();
}

void TProccardCardReaderDriver::ReadPurseInfo(int purse, char mode)
{
    if (DisableInfoCheck) DisableNextCheck();
    Begin('K');
    AddChar(mode);
    AddStr(Digits(purse - 1, 2));
    Exchange();
}

TPurseInfo TProccardCardReaderDriver::ReadPurseAnswer(int purse)
{
    TPurseInfo info;
    info.purse = purse;
    Pos = 9;
    info.cardPart1 = GetInt(4);
    info.cardPart2 = GetInt(6);
    GetChars(12);
    if (static_cast<std::size_t>(Pos) >= GetAnsStr().size()) return info;
    info.open = true;
    info.balance = static_cast<double>(GetInt(11)) / 100;
    info.lowerBound = -static_cast<double>(GetInt(11)) / 100;
    info.third = static_cast<double>(GetInt(11)) / 100;
    info.dailyLimit = static_cast<double>(GetInt(11)) / 100;
    return info;
}

TPurseInfo TProccardCardReaderDriver::GetPurseInfo(int purse, char mode)
{
    ReadPurseInfo(purse, mode);
    return ReadPurseAnswer(purse);
}

TRefundInfo TProccardCardReaderDriver::Refund(const std::string& cardId, char kind, char flag, rtl::Currency amount,
                                              std::int64_t quantityMl, int product)
{
    Begin('R');
    AddChar('0');
    AddChar(kind == '3' ? RefundWithoutCardFlag : flag);
    AddChar(kind);
    AddChar('R');
    std::string id = cardId.size() > 20 ? cardId.substr(cardId.size() - 20) : cardId;
    AddStr(std::string(20 - id.size(), '0') + id);
    AddStr(Digits(KopecksOf(amount), 10));
    AddStr(Digits(CentilitresOf(quantityMl), 8));
    AddStr(Digits(product, 2));
    Exchange();
    return ReadRefundAnswer();
}

TRefundInfo TProccardCardReaderDriver::ReadRefundAnswer()
{
    TRefundInfo r;
    Pos = 6;
    r.field1 = static_cast<int>(GetInt(2));
    r.cardId = GetChars(20);
    r.field2 = static_cast<int>(GetInt(3));
    r.balanceBefore = static_cast<double>(GetInt(11));
    r.balanceAfter = static_cast<double>(GetInt(11));
    return r;
}

TCardLimit TProccardCardReaderDriver::ReadLimit()
{
    TCardLimit l;
    l.kind = static_cast<int>(GetInt(1));
    l.date = GetDate();
    l.maximum = static_cast<double>(GetInt(10)) / 100;
    l.second = static_cast<double>(GetInt(10)) / 100;
    return l;
}

TCardInfo TProccardCardReaderDriver::ReadCardInfo(char mode, int mask, int a, int b, int c)
{
    if (DisableInfoCheck) DisableNextCheck();
    Begin('X');
    AddChar(mode);
    AddStr(rtl::Format("%.4X", {mask & 0xFFFF}));
    AddStr(Digits(a, 2));
    AddStr(rtl::Format("%.2X", {b & 0xFF}));
    AddStr(rtl::Format("%.6X", {c & 0xFFFFFF}));
    Exchange();
    return ReadCardInfoAnswer();
}

TCardInfo TProccardCardReaderDriver::ReadCardInfoAnswer()
{
    TCardInfo info;
    Pos = 6;
    info.cardId = GetChars(20);
    info.flags = static_cast<int>(GetHex(4));
    if (info.flags & 0x01) {
        const int len = static_cast<int>(GetInt(2));
        info.clientName = TranslateClientInfo(GetChars(len));
    }
    if (info.flags & 0x02) info.clientType = static_cast<int>(GetInt(3));
    if (info.flags & 0x04) info.clientNumber = GetInt(10);
    if (info.flags & 0x08) info.startDate = GetDate();
    if (info.flags & 0x10) info.endDate = GetDate();
    if (info.flags & 0x20) {
        const int n = static_cast<int>(GetInt(1));
        for (int i = 0; i < n; ++i) info.limits.push_back(ReadLimit());
    }
    if (info.flags & 0x40) info.value = GetInt(10);
    const int purses = static_cast<int>(GetInt(2));
    for (int i = 0; i < purses; ++i) {
        TCardPurseRecord p;
        p.flags = static_cast<int>(GetHex(2));
        if (p.flags & 0x01) p.balance = static_cast<double>(GetInt(11)) / 100;
        if (p.flags & 0x02) p.maximum = static_cast<double>(GetInt(11)) / 100;
        if (p.flags & 0x04) p.minimum = static_cast<double>(GetInt(11)) / 100;
        if (p.flags & 0x08) p.value1 = static_cast<int>(GetInt(1));
        if (p.flags & 0x10) {
            const int n = static_cast<int>(GetInt(1));
            for (int k = 0; k < n; ++k) p.limits.push_back(ReadLimit());
        }
        if (p.flags & 0x20) p.value2 = static_cast<int>(GetInt(1));
        if (p.flags & 0x40) {
            const int n = static_cast<int>(GetInt(1));
            p.purseNumber = static_cast<int>(GetInt(2));
            for (int k = 0; k < n; ++k) p.services.push_back(static_cast<int>(GetInt(2)));
        }
        if (p.flags & 0x80) p.value3 = static_cast<int>(GetInt(5));
        info.purses.push_back(std::move(p));
    }
    return info;
}

TLnrCardData TProccardCardReaderDriver::ReadLnrAnswer(bool byMoney)
{
    TLnrCardData d;
    Pos = 6;
    d.emitter = static_cast<int>(GetInt(4));
    d.cardNumber = GetChars(16);
    GetChars(3);
    // The first value is what the terminal made of the debit: the litres a
    // sum bought, or the money the litres cost; the second the money the
    // card gave.
    const std::int64_t first = GetInt(10);
    if (byMoney) d.quantityMl = first * 10;
    else d.amount = first * 100;
    d.secondAmount = GetInt(10) * 100;
    d.price = GetInt(8) * 100;
    d.discountedPrice = GetInt(8) * 100;
    d.priceDifference = d.price - d.discountedPrice;
    d.discountKind = static_cast<int>(GetInt(2));
    const std::int64_t value = GetInt(8);
    d.discountValue = static_cast<double>(value) / (d.discountKind != 0 ? 100 : 10);
    return d;
}

void TProccardCardReaderDriver::DebitLnrCard(bool preDebit, TLnrCardData& card, char mode, rtl::Currency amount,
                                             std::int64_t quantityMl, int product, bool byMoney)
{
    Begin('N');
    AddChar(mode);
    AddChar(byMoney ? (preDebit ? 'V' : '*') : (preDebit ? 'M' : '-'));
    AddStr(Digits(byMoney ? KopecksOf(amount) : 0, 10));
    AddStr(Digits(byMoney ? 0 : CentilitresOf(quantityMl), 8));
    AddStr(Digits(product, 2));
    AddStr("00030000000000000000");
    Exchange();
    card = ReadLnrAnswer(byMoney);
    if (!byMoney) card.quantityMl = quantityMl;
}

void TProccardCardReaderDriver::ReturnLnrCard(TLnrCardData& card, int purse, std::int64_t quantityMl)
{
    const bool whole = quantityMl == card.quantityMl;
    Begin('N');
    AddChar(whole ? '3' : '1');
    AddChar('+');
    AddStr("0000000000");
    AddStr(Digits(CentilitresOf(card.quantityMl), 8));
    AddStr(Digits(purse, 2));
    AddStr(Digits(card.emitter, 4));
    AddStr(card.cardNumber.substr(0, 16) + std::string(16 - std::min<std::size_t>(16, card.cardNumber.size()), '0'));
    Exchange();
    if (whole) {
        const std::int64_t debited = card.quantityMl;
        card = ReadLnrAnswer(false);
        card.quantityMl = debited;
        card.priceDifference = 0;
        return;
    }
    const std::int64_t rest = card.quantityMl - quantityMl;
    TLnrCardData again;
    DebitLnrCard(false, again, '2', rtl::Currency::FromRaw(0), rest, purse, false);
    card = again;
}

void TProccardCardReaderDriver::ReturnLnrCardBySum(TLnrCardData& card, int purse, rtl::Currency amount)
{
    Begin('N');
    AddStr("1+");
    AddStr(Digits(KopecksOf(rtl::Currency::FromRaw(card.amount)), 10));
    AddStr("00000000");
    AddStr(Digits(purse, 2));
    AddStr(Digits(card.emitter, 4));
    AddStr(card.cardNumber.substr(0, 16) + std::string(16 - std::min<std::size_t>(16, card.cardNumber.size()), '0'));
    Exchange();
    Pos = 29;
    const std::int64_t returned = GetInt(10);
    if (amount.Raw() < card.amount) {
        TLnrCardData again;
        DebitLnrCard(false, again, '2', rtl::Currency::FromRaw(card.amount - amount.Raw()), 0, purse, true);
        card = again;
        return;
    }
    card.amount = returned * 100;
    card.quantityMl = returned * 10;
}

namespace {

std::string ZerosLeft(const std::string& s, std::size_t width)
{
    const std::string t = s.size() > width ? s.substr(s.size() - width) : s;
    return std::string(width - t.size(), '0') + t;
}

std::string ZerosRight(const std::string& s, std::size_t width)
{
    const std::string t = s.substr(0, std::min(s.size(), width));
    return t + std::string(width - t.size(), '0');
}

}  // namespace

TMpsCardResponse TProccardCardReaderDriver::ReadMpsAnswer()
{
    TMpsCardResponse r;
    Pos = 7;
    r.resultKind = GetChars(1)[0];
    r.hostResult = GetChars(4);
    r.terminalResult = static_cast<int>(GetInt(4));
    GetChars(1);
    r.cardType = static_cast<int>(GetInt(3));
    r.pan = GetChars(20);
    r.amount = GetInt(11);
    r.value1 = GetInt(10);
    r.value2 = GetInt(10);
    r.value3 = static_cast<int>(GetInt(2));
    r.currency = GetChars(3);
    r.terminalReference = GetChars(10);
    r.value4 = GetInt(10);
    if (r.terminalResult == 0) {
        r.authCode = GetChars(6);
        r.referenceNumber = GetChars(12);
        r.text1 = GetChars(static_cast<int>(GetInt(2)));
        r.text2 = GetChars(static_cast<int>(GetInt(2)));
    }
    return r;
}

TMpsCardResponse TProccardCardReaderDriver::Perform_i_Command(int operation, int product, TMpsTranData& data,
                                                             std::int64_t quantityMl, rtl::Currency amount,
                                                             int currency)
{
    const bool opening = operation == 1 || operation == 3;
    if (opening) {
        data.product = product;
        data.quantityMl = quantityMl;
        data.amount = KopecksOf(amount);
    }
    std::string reference;
    if (operation == 2 || operation == 4) reference = ZerosRight(data.referenceNumber, 12);
    else if (operation == 5) reference = RefundAsCancel ? ZerosRight(data.referenceNumber, 12) : ZerosRight(data.authCode, 12);
    Begin('i');
    AddChar(operation == 2 ? '0' : '3');
    AddStr(Digits(operation, 2));
    AddStr(Digits(opening ? 0 : data.cardType, 3));
    AddStr(opening ? std::string(20, '0') : ZerosLeft(data.pan, 20));
    AddStr(Digits(KopecksOf(amount), 10));
    AddStr(Digits(CentilitresOf(quantityMl), 8));
    AddStr(Digits(product, 2));
    AddStr(Digits(currency, 3));
    AddStr(opening ? std::string(12, '0') : ZerosLeft(reference, 12));
    AddStr(opening ? std::string(10, '0') : ZerosLeft(data.terminalReference, 10));
    AddStr("00");
    Exchange();
    const TMpsCardResponse r = ReadMpsAnswer();
    data.hostResult = r.hostResult;
    data.terminalResult = r.terminalResult;
    if (opening) {
        const std::size_t a = r.text1.find('^');
        if (a != std::string::npos) {
            const std::size_t b = r.text1.find('^', a + 1);
            data.clientName = r.text1.substr(a + 1, std::min<std::size_t>(27, (b == std::string::npos ? r.text1.size() : b) - a - 1));
        }
        if (r.terminalResult == 0) {
            data.cardType = r.cardType;
            data.pan = r.pan;
            data.amount = r.amount;
            data.value1 = r.value1;
            data.value2 = r.value2;
            data.authCode = r.authCode;
            data.referenceNumber = r.referenceNumber;
            data.terminalReference = r.terminalReference;
        }
    }
    CardNumber = 0;
    CardId = PanToStr(r.pan);
    return r;
}

TProccardCardReaderStatus TProccardCardReaderDriver::ReadStatus()
{
    Begin('W');
    AddStr("001");
    Exchange();
    return ReadStatusAnswer();
}

TProccardCardReaderStatus TProccardCardReaderDriver::ReadStatusAnswer()
{
    TProccardCardReaderStatus st;
    Pos = 8;
    const int total = static_cast<int>(GetInt(3));
    st.networkAddress = static_cast<int>(GetInt(3));
    st.printerStatus = static_cast<int>(GetHex(2));
    const int versionLength = static_cast<int>(GetInt(2));
    if (versionLength > 0) {
        st.version = GetStr(versionLength);
        const int identLength = total - versionLength - 7;
        if (identLength > 0) st.identification = GetStr(identLength);
    }
    return st;
}

void TProccardCardReaderDriver::SetDateTime(const std::tm& t)
{
    Begin('T');
    AddStr("0212");
    AddStr(Digits(t.tm_mday, 2));
    AddStr(Digits(t.tm_mon + 1, 2));
    AddStr(Digits((t.tm_year + 1900) % 100, 2));
    AddStr(Digits(t.tm_hour, 2));
    AddStr(Digits(t.tm_min, 2));
    AddStr(Digits(t.tm_sec, 2));
    Exchange();
    if (SetTimePause > 0) Sleep(SetTimePause);
}

void TProccardCardReaderDriver::SafeSetDateTime(const std::tm& t)
{
    try {
        SetDateTime(t);
    } catch (...) {
        // the clock is a courtesy: a terminal that refuses it still serves cards
    }
}

void TProccardCardReaderDriver::SetProductPrice(int product, rtl::Currency price)
{
    Begin('T');
    AddStr("0111");
    AddStr(Digits(product, 2));
    const int decimals = rtl::DefaultFormatSettings().currencyDecimals;
    AddStr(Digits(decimals < 0 ? 0 : decimals % 10, 1));
    AddStr(Digits(KopecksOf(price), 8));
    Exchange();
}

void TProccardCardReaderDriver::DisableNextCheck()
{
    try {
        Begin('M');
        AddStr("01");
        AddChar('\x1E');
        Exchange();
    } catch (...) {
        // only the receipt of the next request is at stake
    }
}

void TProccardCardReaderDriver::PrintLastCheck()
{
    try {
        Begin('M');
        AddStr("01");
        AddChar('\x1F');
        Exchange();
    } catch (...) {
    }
}

}  // namespace proccard
