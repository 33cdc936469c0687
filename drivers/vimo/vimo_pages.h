// The terminal's display pages and the key maps of a terminal's settings.
//
// The terminal keeps its pages (two rows of 20 characters, an optional
// variable-text place, input field and sound) in its own memory; the driver
// selects a page by number and supplies the variable text. Pages are
// described as XML and written into the terminal with WRITE_PAGE; the
// program carries one page set of its own (menu version 257, shown as
// 1.01). A key map ties terminal keys to fuel products: the product keys
// are 1..4, the digit keys 1..9 their character codes 49..57.
//
// What a reader must know before changing this:
//  1. The built-in page set is constant data; a test pins every row of it,
//     because a terminal whose menu differs shows the customer other
//     questions than the driver asks.
//  2. Fixed texts go to the terminal in code page 1251, cut or padded with
//     blanks to exactly 40 bytes, so a Cyrillic letter is one byte there.
//  3. A key text never set is not written to XML; reading a record without
//     one gives the product name, as the key text of such a record is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class TXMLNode;
}

namespace vimo {

class TVimoMenuConnection;

constexpr std::uint32_t kBuiltInMenuVersion = 257;
constexpr std::int32_t kWritePageDataLength = 51;
constexpr std::int32_t kPageTextLength = 40;

// Flag bits of a page description.
constexpr std::uint8_t kPageFixedText = 0x01;
constexpr std::uint8_t kPageVarText = 0x02;
constexpr std::uint8_t kPageInput = 0x04;
constexpr std::uint8_t kPageSound = 0x08;

struct TVimoPageDescr {
    std::uint8_t PageID = 255;
    std::string Name;
    std::uint8_t Flags = 0;
    std::string FixedText;
    std::int32_t VarTextCol = 0, VarTextRow = 0;
    std::int32_t InputType = 0, InputCol = 0, InputRow = 0, InputLen = 0, CursorType = 0;
    std::int32_t SoundID = 255;

    void Clear() { *this = TVimoPageDescr(); }
    // A number that is no number raises rtl::EConvertError; a missing one
    // keeps its default.
    void LoadFromXml(core::TXMLNode* node);
};

// The data bytes of the page's WRITE_PAGE request.
std::array<std::uint8_t, kWritePageDataLength> WritePageData(const TVimoPageDescr& page);

class TVimoPageDescrCollection {
public:
    std::int32_t GetCount() const { return static_cast<std::int32_t>(pages_.size()); }
    const TVimoPageDescr& GetPageDescr(std::int32_t index) const;
    void Clear() { pages_.clear(); }
    // Every PageDescr child in document order; a page that fails to load
    // fails the whole load (the collection then holds the pages before it).
    void LoadFromXml(core::TXMLNode* node);

private:
    std::vector<TVimoPageDescr> pages_;
};

// The built-in page set as the lines of its XML text, and loaded.
const std::vector<std::string_view>& BuiltInPageSetLines();
void LoadBuiltInPageSet(TVimoPageDescrCollection& pages);
// StartStore, every page, EndStore.
void StorePageSet(TVimoMenuConnection& menu, std::uint32_t version, const TVimoPageDescrCollection& pages);

struct TVimoKeyMapRecord {
    std::int32_t ProductCode = -1;
    std::string ProductName;
    std::int32_t KeyCode = -1;
    std::optional<std::string> KeyText;

    void Clear() { *this = TVimoKeyMapRecord(); }
    const std::string& GetKeyText() const { return KeyText ? *KeyText : ProductName; }
    void SaveToXml(core::TXMLNode* node) const;
    void LoadFromXml(core::TXMLNode* node);
};

class TVimoKeyMap {
public:
    void Clear() { records_.clear(); }
    std::int32_t GetCount() const { return static_cast<std::int32_t>(records_.size()); }
    const TVimoKeyMapRecord& GetRecord(std::int32_t index) const;
    void SaveToXml(core::TXMLNode* node) const;
    // A missing node gives an empty map.
    void LoadFromXml(core::TXMLNode* node);
    const TVimoKeyMapRecord* FindByKeyCode(std::int32_t code) const;
    // The key codes joined with ",".
    std::string KeyCodesStr() const;
    // Each key code less 48 (the digit of a digit key) joined with ",".
    std::string NumKeyProdCodesStr() const;
    void AddRecord(std::int32_t keyCode, std::int32_t productCode, const std::string& productName);
    void AddRecord(std::int32_t keyCode, std::int32_t productCode, const std::string& keyText,
                   const std::string& productName);

private:
    std::vector<TVimoKeyMapRecord> records_;
};

}  // namespace vimo
