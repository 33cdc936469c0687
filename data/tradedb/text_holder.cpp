/*
 * Turns a list of text lines into a stored form and back, either as plain lines or as a scrambled
 * block with a checksum. Store and Load each wrap a form in a small filer and pass it to
 * DefineProperties, which hands the filer callbacks into the holder. The encoded flag picks the
 * form that is written, while reading accepts both.
 */
#include "data/tradedb/text_holder.h"

#include "core/checksums/crc16.h"

namespace data::tradedb {

namespace {

// Each byte is mixed with a key that depends on its position, so equal
// characters do not show as equal bytes; XOR keeps the length and undoes
// itself.
std::uint8_t KeyAt(std::size_t i)
{
    // Unsigned arithmetic wraps modulo 2^32, so large positions are well defined. Position 0 gives
    // x = 0x5B, the shifts give 0 and 2, and the key is 0xA5.
    const std::uint32_t x = static_cast<std::uint32_t>(i) * 0x9E3779B1u + 0x5Bu;
    return static_cast<std::uint8_t>((x >> 13) ^ (x >> 5) ^ 0xA7u);
}

std::string Xor(const std::string& in)
{
    std::string out = in;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) ^ KeyAt(i));
    return out;
}

}  // namespace

std::string ScrambleText(const std::string& plain) { return Xor(plain); }
std::string UnscrambleText(const std::string& scrambled) { return Xor(scrambled); }

std::string TTextHolder::Text() const
{
    if (lines_.size() == 1) return lines_[0];
    std::string text;
    // The last line gets its CR LF too; SetText adds no empty line for it, so "a", "b" survives
    // the round trip.
    for (const std::string& line : lines_) text += line + "\r\n";
    return text;
}

void TTextHolder::SetText(const std::string& text)
{
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines_.push_back(text.substr(start));
            break;
        }
        lines_.push_back(text.substr(start, end - start));
        // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b"; the bounds test keeps
        // a final CR from looking past the end.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
}

void TTextHolder::DefineProperties(ITextHolderFiler& filer)
{
    const bool reading = filer.Reading();
    const bool hasData = !lines_.empty();
    auto readPlain = [this](const std::vector<std::string>& lines) { ReadPlainData(lines); };
    auto writePlain = [this] { return WritePlainData(); };
    auto readData = [this](const std::string& block) { ReadEncodedData(block); };
    auto writeData = [this] { return WriteEncodedData(); };
    // Writing offers just the form chosen by encoded_, and an empty holder writes neither.
    if (reading || !encoded_) filer.DefineLinesProperty("PlainLines", readPlain, writePlain, !reading && hasData);
    if (reading || encoded_) filer.DefineBinaryProperty("Data", readData, writeData, !reading && hasData);
}

void TTextHolder::ReadPlainData(const std::vector<std::string>& lines)
{
    // Text that came in plain is written plain again by the next Store.
    encoded_ = false;
    lines_ = lines;
}

std::string TTextHolder::WriteEncodedData() const
{
    const std::string scrambled = ScrambleText(Text());
    const std::uint16_t crc = core::CalcCRC16(scrambled.data(), static_cast<std::int64_t>(scrambled.size()), 0);
    std::string block(1, '\0');
    block += scrambled;
    block += static_cast<char>(crc & 0xFF);
    block += static_cast<char>(crc >> 8);
    return block;
}

void TTextHolder::ReadEncodedData(const std::string& block)
{
    // Too short, another form, or no text at all: the text stays.
    if (block.size() <= 3 || block[0] != '\0') return;
    // Drops the form byte and two CRC bytes: a block of 10 holds 7 text bytes. The size check
    // above keeps the subtraction from wrapping.
    const std::string scrambled = block.substr(1, block.size() - 3);
    // The casts to unsigned stop a byte of 0x80 or more from being sign-extended into the other
    // half; bytes 34 12 (hex) give 0x1234.
    const std::uint16_t stored = static_cast<std::uint16_t>(static_cast<std::uint8_t>(block[block.size() - 2]) |
                                                            static_cast<std::uint8_t>(block[block.size() - 1]) << 8);
    // The CRC covers the scrambled bytes, so it is checked before lines_ is touched.
    if (core::CalcCRC16(scrambled.data(), static_cast<std::int64_t>(scrambled.size()), 0) != stored) return;
    SetText(UnscrambleText(scrambled));
}

namespace {

// Runs the callbacks at once, inside the Define call; when reading, an absent property leaves the
// holder as it was.
class TFormFiler final : public ITextHolderFiler {
public:
    TFormFiler(TTextHolderForm& form, bool reading) : form_(form), reading_(reading) {}
    bool Reading() const override { return reading_; }
    void DefineLinesProperty(const std::string&, const std::function<void(const std::vector<std::string>&)>& read,
                             const std::function<std::vector<std::string>()>& write, bool hasData) override
    {
        if (reading_) {
            if (form_.plainLines) read(*form_.plainLines);
        } else if (hasData) {
            form_.plainLines = write();
        }
    }
    void DefineBinaryProperty(const std::string&, const std::function<void(const std::string&)>& read,
                              const std::function<std::string()>& write, bool hasData) override
    {
        if (reading_) {
            if (form_.data) read(*form_.data);
        } else if (hasData) {
            form_.data = write();
        }
    }

private:
    TTextHolderForm& form_;
    bool reading_;
};

}  // namespace

TTextHolderForm TTextHolder::Store()
{
    TTextHolderForm form;
    TFormFiler filer(form, false);
    DefineProperties(filer);
    return form;
}

void TTextHolder::Load(const TTextHolderForm& form)
{
    // The filer needs a form it may write to, hence the copy of the const argument.
    TTextHolderForm copy = form;
    TFormFiler filer(copy, true);
    DefineProperties(filer);
}

}  // namespace data::tradedb
