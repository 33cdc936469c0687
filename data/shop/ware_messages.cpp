/*
 * Writes ware operations, their answers, alternative-group operations and ware descriptions field
 * by field and reads them back in the same order, so a reader and its writer must be changed
 * together. A list travels as a count followed by its items, and a reader passes the count through
 * ReadCount before it sizes or loops. TWareOp and TWareDesc open with a version that must match
 * exactly; an answer has none and instead tolerates a missing last field. A TWareOp has its kind
 * checked against its flags both when it is built in code and when it is read from a stream.
 */
#include "data/shop/ware_messages.h"

#include "platform/rtl/format.h"

namespace data {

namespace {

using core::TpsMemStream;

// Puts the common prefix before the detail. Being noreturn, it lets callers go straight on after a
// failed check without a return of their own.
[[noreturn]] void BadData(const std::string& detail)
{
    throw EInvalidStream(rtl::Format("Неверные данные потока: %s", {detail}));
}

// A count read from the stream, checked against what is left: a damaged or
// hostile count must not make the reader allocate or loop for nothing.
std::size_t ReadCount(TpsMemStream& s, std::int64_t minItemSize, const char* what)
{
    const std::int32_t n = s.GetInt();
    // The product is formed in 64 bits, since a large count times the item size would overflow 32.
    // With 100 bytes left and 29-byte items, 3 items pass (87) and 4 fail (116). Zero passes and
    // gives an empty list.
    if (n < 0 || static_cast<std::int64_t>(n) * minItemSize > s.Remains())
        BadData(std::string("неверное число элементов (") + what + ")");
    return static_cast<std::size_t>(n);
}

}  // namespace

// ---- TWareForOp ----

void TWareForOp::ImportFromStream(TpsMemStream& s)
{
    // The fields take 4 + 3 * 8 + 1 = 29 bytes, which is kStreamSize. Adding or widening a field
    // here means changing that constant, or the count checks of the lists would use a wrong size.
    code = s.GetInt();
    quantity = s.GetDbl();
    price = s.GetDbl();
    cost = s.GetDbl();
    component = s.GetBool();
}

void TWareForOp::ExportToStream(rtl::TStream& s) const
{
    TpsMemStream::PutInt(s, code);
    TpsMemStream::PutDbl(s, quantity);
    TpsMemStream::PutDbl(s, price);
    TpsMemStream::PutDbl(s, cost);
    TpsMemStream::PutBool(s, component);
}

// ---- TWareOp ----

TWareOp::TWareOp(std::uint8_t k, TWareOpFlags f) : kind(k), flags(f) { CheckFlags(); }

// Leaves `missing` null when the kind has what it needs. Kinds that no case lists, such as reserve
// and release, ask for no flag and pass.
void TWareOp::CheckFlags() const
{
    const char* missing = nullptr;
    switch (kind) {
    case wokQuantityChange:
    case wokQuantitySet:
    case wokStatChange:
    case wokStatChangeReversed:
        if (!Has(wofQuantity))
            missing = "у товаров отсутствует флажок количества";
        break;
    case wokPriceSet:
        // Either price flag is enough; the operation is refused only when both are absent.
        if (!Has(wofRetailPrice) && !Has(wofCostPrice))
            missing = "у товаров отсутствует флажок себестоимости и розничной цены";
        break;
    default:
        break;
    }
    if (missing)
        throw EInvalidOp(rtl::Format("Неверная товарная операция: %s", {std::string(missing)}));
}

// Reads version, kind, flags, lines, document part and client code in that order. The flags are
// checked against the kind before the lines, so an impossible operation is refused without reading
// its wares.
TWareOp::TWareOp(TpsMemStream& s)
{
    const std::int32_t version = s.GetInt();
    if (version != kStreamVersion)
        throw EInvalidStream(rtl::Format("Неверная версия потока данных товарной операции: ожидается %d, получена %d",
                                         {kStreamVersion, version}));
    kind = s.GetByte();
    // A flag travels as one byte holding its number, not as a bit mask, hence the item size of 1.
    const std::size_t flagCount = ReadCount(s, 1, "флажки");
    for (std::size_t i = 0; i < flagCount; ++i) {
        const std::uint8_t f = s.GetByte();
        // The set holds 0 to 8; a larger number names no flag and would
        // land on bits the operation never looks at.
        if (f > wofNoRemainderControl)
            BadData("флажок товарной операции вне используемого диапазона");
        // Numbers become bits: flags 0 and 4 give 1 + 16 = 17. A number sent twice sets the same
        // bit again and changes nothing.
        flags |= WareOpFlag(static_cast<TWareOpFlag>(f));
    }
    CheckFlags();
    const std::size_t lineCount = ReadCount(s, TWareForOp::kStreamSize, "товары");
    lines.resize(lineCount);
    for (TWareForOp& line : lines)
        line.ImportFromStream(s);
    const std::int32_t action = s.GetInt();
    // The range is tested on the full int32, before the cast to a byte below; otherwise 256 would
    // shrink to 0 and pass for daNone.
    if (action < daNone || action > daWareCashlessExpenditure)
        BadData("Выход типа действия над документом из используемого диапазона");
    docAction = static_cast<std::uint8_t>(action);
    // Code and completeness are in the stream only when there is an action. The writer uses the
    // same condition; if the two differed, the client code would be read from the wrong bytes.
    if (docAction != daNone) {
        docCode = s.GetInt();
        docComplete = s.GetBool();
    }
    // The client code travels as 8 bytes but is kept as 32 bits, so only the low half is taken: -1
    // stays -1, and 4294967301 (2^32 + 5) becomes 5.
    clientCode = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(s.GetInt64())));
}

void TWareOp::ExportToStream(rtl::TStream& s) const
{
    TpsMemStream::PutInt(s, kStreamVersion);
    TpsMemStream::PutByte(s, kind);
    std::int32_t count = 0;
    // The count goes out before the flags, so the bits are walked twice. Both loops must keep the
    // same bounds, or the count would not match the bytes that follow.
    for (int f = 0; f <= wofNoRemainderControl; ++f)
        count += (flags >> f) & 1;
    TpsMemStream::PutInt(s, count);
    for (int f = 0; f <= wofNoRemainderControl; ++f)
        if ((flags >> f) & 1)
            TpsMemStream::PutByte(s, static_cast<std::uint8_t>(f));
    TpsMemStream::PutInt(s, static_cast<std::int32_t>(lines.size()));
    for (const TWareForOp& line : lines)
        line.ExportToStream(s);
    TpsMemStream::PutInt(s, docAction);
    if (docAction != daNone) {
        TpsMemStream::PutInt(s, docCode);
        TpsMemStream::PutBool(s, docComplete);
    }
    // Widened with its sign, so -1 (no client set) is written as a 64-bit -1, which the reader
    // narrows back to -1.
    TpsMemStream::PutInt64(s, clientCode);
}

// The new line starts with the defaults of TWareForOp. The reference is good only until `lines`
// grows again, so fill the line before adding another.
TWareForOp& TWareOp::Add() { return lines.emplace_back(); }

// ---- TWareOpResult ----

TWareOpResult TWareOpResult::CreateFromStream(TpsMemStream& s)
{
    TWareOpResult r;
    r.ok = s.GetBool();
    r.errorText = s.GetStr();
    const std::size_t n = ReadCount(s, TWareForOp::kStreamSize, "товары");
    r.lines.resize(n);
    for (TWareForOp& line : r.lines)
        line.ImportFromStream(s);
    // Older senders end the answer before this field.
    r.insufficient = s.AtEnd() ? false : s.GetBool();
    return r;
}

// Writes `insufficient` unconditionally, though the reader accepts its absence. It has to stay
// last, because the reader recognises the short form by the stream ending there.
void TWareOpResult::ExportToStream(rtl::TStream& s) const
{
    TpsMemStream::PutBool(s, ok);
    TpsMemStream::PutStr(s, errorText);
    TpsMemStream::PutInt(s, static_cast<std::int32_t>(lines.size()));
    for (const TWareForOp& line : lines)
        line.ExportToStream(s);
    TpsMemStream::PutBool(s, insufficient);
}

// `component` keeps its default false; a caller that needs it sets it through the returned
// reference, before the next AddWare can move the lines.
TWareForOp& TWareOpResult::AddWare(std::int32_t code, double quantity, double price, double cost)
{
    TWareForOp& line = lines.emplace_back();
    line.code = code;
    line.quantity = quantity;
    line.price = price;
    line.cost = cost;
    return line;
}

// ---- TAltGroupsOp ----

TAltGroupsOp TAltGroupsOp::ReadFromStream(TpsMemStream& s)
{
    TAltGroupsOp op;
    s.GetByte();  // format mark, not looked at
    op.groupCode = s.GetInt();
    op.name = s.GetStr();
    op.wareCode = s.GetInt();
    op.parentCode = s.GetInt();
    op.baseGroupCode = s.GetInt();
    op.kind = s.GetInt();
    // The kind is the last field, so the message has been consumed in full when an unknown kind is
    // refused. Both 0 and 6 are accepted.
    if (op.kind < 0 || op.kind > 6)
        throw EInvalidStream("(АЗС)Неизвестный тип операции над альтернативными группами: " + std::to_string(op.kind));
    return op;
}

void TAltGroupsOp::ExportToStream(rtl::TStream& s) const
{
    // Fills the byte the reader skips; without it the group code would be read one byte too late.
    TpsMemStream::PutByte(s, 1);
    TpsMemStream::PutInt(s, groupCode);
    TpsMemStream::PutStr(s, name);
    TpsMemStream::PutInt(s, wareCode);
    TpsMemStream::PutInt(s, parentCode);
    TpsMemStream::PutInt(s, baseGroupCode);
    TpsMemStream::PutInt(s, kind);
}

// ---- TWareDesc ----

rtl::Variant TWareDesc::VNDS() const { return vatRate < 0 ? rtl::Variant::Null() : rtl::Variant(vatRate); }

// Accepts version 16 alone and then reads a fixed sequence with no optional fields. A field added
// here and in the writer therefore needs a new kStreamVersion.
TWareDesc TWareDesc::ReadFromStream(TpsMemStream& s)
{
    TWareDesc d;
    const std::int32_t version = s.GetInt();
    if (version != kStreamVersion)
        throw EInvalidStream(rtl::Format("Неверная версия потока данных описания товара: ожидается %d, получена %d",
                                         {kStreamVersion, version}));
    d.code = s.GetInt();
    d.name = s.GetStr();
    d.unitCode = s.GetInt();
    d.groupCode = s.GetInt();
    d.isService = s.GetBool();
    d.vatRate = s.GetDbl();
    d.keepInternalBarcodes = s.GetBool();
    d.saleOnlyInBundling = s.GetBool();
    d.enableFreePrice = s.GetBool();
    // A barcode takes at least 13 bytes (empty text, unit, multiplier), a
    // property at least 5.
    d.barcodes.resize(ReadCount(s, 13, "штрихкоды"));
    for (TBarcodeDesc& b : d.barcodes) {
        b.barcode = s.GetStr();
        b.unitCode = s.GetInt();
        b.multiplier = s.GetDbl();
    }
    // This count can be checked only after the barcodes are read, since Remains() must cover just
    // what follows them.
    d.props.resize(ReadCount(s, 5, "свойства"));
    for (TWarePropDesc& p : d.props) {
        p.propCode = s.GetInt();
        p.value = s.GetStr();
    }
    d.minRemainder = s.GetDbl();
    d.description = s.GetStr();
    d.costPrice = s.GetDbl();
    d.optimalQty = s.GetDbl();
    d.disabled = s.GetBool();
    d.hotKey = s.GetInt();
    const std::size_t present = ReadCount(s, 4, "признаки наличия");
    for (std::size_t i = 0; i < present; ++i) {
        const std::int32_t e = s.GetInt();
        // The set is 32 bits; a number outside it marks nothing.
        if (e < 0 || e > 31)
            BadData("элемент признаков наличия вне используемого диапазона");
        // The unsigned 1 lets element 31 set the top bit, and the check above keeps the shift
        // below the 32 bits of the set. Repeated elements are harmless.
        d.presence |= 1u << e;
    }
    d.analogGroupCode = s.GetInt();
    d.manufacturerCode = s.GetInt();
    d.isAlco = s.GetBool();
    d.alcoWareTypeCode = s.GetInt();
    d.alcoVolume = s.GetDbl();
    d.alcoImporterCode = s.GetInt();
    d.extIdentifier = s.GetStr();
    d.originId = s.GetInt();
    d.wareType = s.GetInt();
    d.writeOffNorm = s.GetDbl();
    d.forbidIncome = s.GetBool();
    d.ecrItemType = s.GetInt();
    // Consumed although unused, so that the stream stands just behind the description for whatever
    // is read next.
    s.GetInt64();  // reserved
    return d;
}

void TWareDesc::ExportToStream(rtl::TStream& s) const
{
    TpsMemStream::PutInt(s, kStreamVersion);
    TpsMemStream::PutInt(s, code);
    TpsMemStream::PutStr(s, name);
    TpsMemStream::PutInt(s, unitCode);
    TpsMemStream::PutInt(s, groupCode);
    TpsMemStream::PutBool(s, isService);
    TpsMemStream::PutDbl(s, vatRate);
    TpsMemStream::PutBool(s, keepInternalBarcodes);
    TpsMemStream::PutBool(s, saleOnlyInBundling);
    TpsMemStream::PutBool(s, enableFreePrice);
    TpsMemStream::PutInt(s, static_cast<std::int32_t>(barcodes.size()));
    for (const TBarcodeDesc& b : barcodes) {
        TpsMemStream::PutStr(s, b.barcode);
        TpsMemStream::PutInt(s, b.unitCode);
        TpsMemStream::PutDbl(s, b.multiplier);
    }
    TpsMemStream::PutInt(s, static_cast<std::int32_t>(props.size()));
    for (const TWarePropDesc& p : props) {
        TpsMemStream::PutInt(s, p.propCode);
        TpsMemStream::PutStr(s, p.value);
    }
    TpsMemStream::PutDbl(s, minRemainder);
    TpsMemStream::PutStr(s, description);
    TpsMemStream::PutDbl(s, costPrice);
    TpsMemStream::PutDbl(s, optimalQty);
    TpsMemStream::PutBool(s, disabled);
    TpsMemStream::PutInt(s, hotKey);
    // Only elements 0 to 27 travel.
    std::int32_t count = 0;
    // A presence of 5 (bits 0 and 2) is written as count 2, then 0 and 2. The counting and writing
    // loops must keep equal bounds.
    for (int e = 0; e <= 27; ++e)
        count += (presence >> e) & 1;
    TpsMemStream::PutInt(s, count);
    for (int e = 0; e <= 27; ++e)
        if ((presence >> e) & 1)
            TpsMemStream::PutInt(s, e);
    TpsMemStream::PutInt(s, analogGroupCode);
    TpsMemStream::PutInt(s, manufacturerCode);
    TpsMemStream::PutBool(s, isAlco);
    TpsMemStream::PutInt(s, alcoWareTypeCode);
    TpsMemStream::PutDbl(s, alcoVolume);
    TpsMemStream::PutInt(s, alcoImporterCode);
    TpsMemStream::PutStr(s, extIdentifier);
    TpsMemStream::PutInt(s, originId);
    TpsMemStream::PutInt(s, wareType);
    TpsMemStream::PutDbl(s, writeOffNorm);
    TpsMemStream::PutBool(s, forbidIncome);
    TpsMemStream::PutInt(s, ecrItemType);
    TpsMemStream::PutInt64(s, 0);
}

}  // namespace data
