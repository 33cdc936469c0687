/*
 * Answers questions about field types from fixed lists: how many bytes a value takes in a record
 * buffer, whether a type is a blob or 8-bit text, and what it is called in messages.
 */
#include "platform/db/db_types.h"

namespace db {

int NativeDataSize(TFieldType type, int size)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: return size + 1;
    // Two bytes per unit plus a two-byte terminator: size 10 gives 22.
    case TFieldType::ftWideString: return size * 2 + 2;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean: return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime: return 4;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
    case TFieldType::ftLargeint:
    case TFieldType::ftBCD: return 8;
    case TFieldType::ftBytes: return size;
    // The two extra bytes hold the length: size 20 gives 22.
    case TFieldType::ftVarBytes: return size + 2;
    case TFieldType::ftGuid: return 16;
    default: return 0;
    }
}

bool IsBlobType(TFieldType type)
{
    return type == TFieldType::ftBlob || type == TFieldType::ftMemo || type == TFieldType::ftGraphic ||
           type == TFieldType::ftFmtMemo;
}

bool IsStringType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar;
}

const char* FieldTypeName(TFieldType type)
{
    // Indexed by the enum's value, so the names must keep the order of TFieldType; a new type
    // needs its name at the same position.
    static const char* const names[] = {"Unknown", "String", "SmallInt", "Integer", "Word", "Boolean",
                                        "Float", "Currency", "BCD", "Date", "Time", "DateTime", "Bytes",
                                        "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo",
                                        "FixedChar", "WideString", "LargeInt", "ADT", "Guid"};
    auto i = static_cast<size_t>(type);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "Unknown";
}

}  // namespace db
