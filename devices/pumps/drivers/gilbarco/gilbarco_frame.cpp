// The Gilbarco two-wire bytes; see the header.
#include "devices/pumps/drivers/gilbarco/gilbarco_frame.h"

namespace pumps::gilbarco {

std::uint8_t CheckWord(const std::uint8_t* bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(0xE0 | ((0u - sum) & 0x0F));
}

std::string FrameBlock(const Words& words)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() + 4);
    bytes.push_back(kWordStart);
    bytes.insert(bytes.end(), words.begin(), words.end());
    bytes.push_back(kWordCheck);
    bytes.push_back(CheckWord(bytes.data(), bytes.size()));
    bytes.push_back(kWordEnd);
    return std::string(bytes.begin(), bytes.end());
}

void AppendDigits(Words& words, std::int64_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        words.push_back(DigitWord(static_cast<int>(value % 10)));
        value /= 10;
    }
}

bool FitsDigits(std::int64_t value, int count)
{
    std::int64_t limit = 1;
    for (int i = 0; i < count; ++i) limit *= 10;
    return value >= 0 && value < limit;
}

Words PriceBlock(int priceLevel, int grade, std::int64_t unitPrice)
{
    Words w{0xE5, priceLevel == 1 ? kWordLevel1 : kWordLevel2, kWordGrade, DigitWord(grade - 1), kWordUnitPrice};
    AppendDigits(w, unitPrice, 4);
    return w;
}

Words PriceLevelBlock(int level)
{
    return {0xEC, ControlWord(level)};
}

Words LiftedNozzleQuery()
{
    return {0xE9, 0xFE, 0xE0, 0xE1, 0xE0};
}

bool IsLiftedNozzleQuery(const Words& words)
{
    return words.size() == 5 && words[1] == 0xFE;
}

Words PresetBlock(const PresetRequest& r)
{
    const int digits = r.sixDigits ? 6 : 5;
    Words w;
    if (r.version == 1) {
        if (r.byMoney) {
            w = {static_cast<std::uint8_t>(r.sixDigits ? 0xE5 : 0xE6), kWordMoneyPreset, kWordAmount};
        } else {
            w = {static_cast<std::uint8_t>(r.sixDigits ? 0xE1 : 0xE2), kWordVolumePreset, kWordLevel1};
            if (!r.noGrade) {
                w.push_back(kWordGrade);
                w.push_back(DigitWord(r.nozzle < 3 ? r.nozzle : r.nozzle + 1));
            }
            w.push_back(0xE3);
            w.push_back(kWordAmount);
        }
        AppendDigits(w, r.amount, digits);
        return w;
    }
    // Version 2: the first word counts the block's words, so it is filled
    // in at the end.
    w.push_back(0);
    w.push_back(r.byMoney ? kWordMoneyPreset : kWordVolumePreset);
    if (r.level > 0) w.push_back(ControlWord(r.level));
    if (r.grade) {
        w.push_back(kWordGrade);
        if (r.byMoney && r.alt) {
            const int mask = 1 << ((r.ownNozzle - 1) & 0x0F);
            w.push_back(DigitWord(mask & 0x0F));
            w.push_back(DigitWord((mask >> 4) & 0x0F));
        } else {
            w.push_back(DigitWord((r.nozzle - 1) & 0x0F));
        }
    }
    w.push_back(kWordAmount);
    AppendDigits(w, r.amount, digits);
    w[0] = DigitWord(14 - static_cast<int>(w.size()));
    return w;
}

std::int64_t RoundToTens(std::int64_t v)
{
    const std::int64_t rest = v % 10;
    return rest < 5 ? v - rest : v - rest + 10;
}

std::optional<std::int64_t> DigitsValue(const std::uint8_t* bytes, int count)
{
    std::int64_t v = 0;
    for (int i = count - 1; i >= 0; --i) {
        const int d = bytes[i] & 0x0F;
        if (d > 9) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

AnswerError DecodeTransaction(const std::uint8_t* bytes, std::size_t count, TransactionData& out)
{
    if (count < static_cast<std::size_t>(kTransactionLength)) return AnswerError::BadData;
    if (bytes[31] != CheckWord(bytes, 31)) return AnswerError::Check;
    const auto volume = DigitsValue(bytes + 17, 6);
    if (!volume) return AnswerError::BadData;
    out.nozzle = (bytes[9] & 0x0F) + 1;
    out.volume = RoundToTens(*volume);
    return AnswerError::None;
}

int LiftedNozzleOf(const std::uint8_t* bytes, std::size_t count)
{
    if (count < static_cast<std::size_t>(kLiftedAnswerLength)) return 0;
    return bytes[14] & 0x0F;
}

TotalsDecoder::Step TotalsDecoder::Feed(std::uint8_t byte)
{
    ++received_;
    switch (part_) {
    case Part::First:
        if (byte != kWordStart) {
            part_ = Part::Finished;
            return Step::BadStart;
        }
        sum_ = byte;
        part_ = Part::BlockOrEnd;
        return Step::More;
    case Part::BlockOrEnd:
        sum_ += byte;
        if (byte == kWordCheck) {
            part_ = Part::Check;
            return Step::More;
        }
        // Sixteen grade codes at most: a line that keeps sending blocks is
        // not a dispenser's totals.
        if (grades_.size() >= static_cast<std::size_t>(kMaxGrades)) {
            part_ = Part::Finished;
            return Step::BadData;
        }
        block_.assign(1, byte);
        part_ = Part::Block;
        return Step::More;
    case Part::Block: {
        sum_ += byte;
        block_.push_back(byte);
        if (block_.size() < static_cast<std::size_t>(kTotalsBlockLength)) return Step::More;
        const auto total = DigitsValue(block_.data() + 3, 8);
        if (!total) {
            part_ = Part::Finished;
            return Step::BadData;
        }
        grades_.push_back({block_[1] & 0x0F, *total * 10});
        part_ = Part::BlockOrEnd;
        return Step::More;
    }
    case Part::Check:
        checkOk_ = byte == static_cast<std::uint8_t>(0xE0 | ((0u - sum_) & 0x0F));
        part_ = Part::Last;
        return Step::More;
    case Part::Last:
        part_ = Part::Finished;
        return checkOk_ ? Step::Done : Step::BadCheck;
    case Part::Finished:
        break;
    }
    return Step::BadData;
}

}  // namespace pumps::gilbarco
