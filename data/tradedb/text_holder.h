// TTextHolder: a multi-line text kept inside its owner's stored form,
// either as plain lines ("PlainLines") or as a scrambled binary block
// ("Data"). The trade database upgrader keeps step 86's script in one.
//
// Neither form goes through the ordinary published-property storage: the
// holder defines the two custom properties on the filer it is given
// (DefineProperties), as a component does for its owner's form stream.
//
// The Data block: byte 0 is the form byte, 0; then the bytes of Text
// scrambled by position (ours: reversible and length-keeping); then the
// CRC-16 of the scrambled bytes (core::CalcCRC16 from 0), low byte first.
// A block that is too short (no text bytes), has another form byte or
// fails the check is ignored: the text stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace data::tradedb {

// The custom-property side of an owner's form stream.
class ITextHolderFiler {
public:
    virtual ~ITextHolderFiler() = default;
    // Whether the owner is being read (else written).
    virtual bool Reading() const = 0;
    // A property stored as a list of strings; write is called only when
    // hasData is set.
    virtual void DefineLinesProperty(const std::string& name,
                                     const std::function<void(const std::vector<std::string>&)>& read,
                                     const std::function<std::vector<std::string>()>& write, bool hasData) = 0;
    // A property stored as a binary block.
    virtual void DefineBinaryProperty(const std::string& name, const std::function<void(const std::string&)>& read,
                                      const std::function<std::string()>& write, bool hasData) = 0;
};

// A holder's stored form as it lies in the stream: each property present
// or absent.
struct TTextHolderForm {
    std::optional<std::vector<std::string>> plainLines;
    std::optional<std::string> data;
    bool operator==(const TTextHolderForm&) const = default;
};

class TTextHolder {
public:
    TTextHolder() = default;

    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(const std::vector<std::string>& lines) { lines_ = lines; }
    // One line: that line; otherwise every line ended by CR LF.
    std::string Text() const;
    // Split at CR LF, LF or CR.
    void SetText(const std::string& text);
    bool Encoded() const { return encoded_; }
    void SetEncoded(bool encoded) { encoded_ = encoded; }
    // Copies another holder's lines.
    void Assign(const TTextHolder& source) { lines_ = source.lines_; }

    void DefineProperties(ITextHolderFiler& filer);
    void ReadPlainData(const std::vector<std::string>& lines);
    std::vector<std::string> WritePlainData() const { return lines_; }
    void ReadEncodedData(const std::string& block);
    std::string WriteEncodedData() const;

    // The holder's stored form, and the holder read from one.
    TTextHolderForm Store();
    void Load(const TTextHolderForm& form);

private:
    std::vector<std::string> lines_;
    bool encoded_ = true;
};

// The scramble of the Data block and its inverse.
std::string ScrambleText(const std::string& plain);
std::string UnscrambleText(const std::string& scrambled);

}  // namespace data::tradedb
