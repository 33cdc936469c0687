// Locate and Lookup of Firebird data sets. The search reads cached rows
// directly (fetching pages as it walks) rather than moving the cursor
// record by record; a sorted cache (the table's kept order) is searched by
// its first key field and fetches only as far as the key requires. Calculated
// or lookup key fields need field values, so then the walk reads each
// record into the temporary buffer.
#include <algorithm>
#include <cstring>

#include "data/firebird/ib_dataset.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// Text fields are compared by Russian collation in DoCompare; a memo counts as text, so its
// content is compared, not its blob id.
bool IsTextField(const db::TField& f)
{
    return db::IsStringType(f.DataType()) || f.DataType() == db::TFieldType::ftMemo;
}

// With one key field the whole variant is the key, even when it is itself an array, such as the
// bytes of a byte field. With several, element i belongs to field i, counted from zero.
rtl::Variant KeyOf(const rtl::Variant& keyValues, size_t index, size_t count)
{
    return count == 1 ? keyValues : rtl::VarArrayGet(keyValues, static_cast<std::int32_t>(index));
}

bool IsBytesField(const db::TField& f)
{
    return f.DataType() == db::TFieldType::ftBytes || f.DataType() == db::TFieldType::ftVarBytes;
}

// A byte field's value (a byte array) or a key given as a byte array or a
// string of raw bytes.
std::string RawBytesOf(const rtl::Variant& v)
{
    // Null and empty give zero bytes, so a null key matches both a null and a zero-length value.
    if (v.IsNull() || v.IsEmpty())
        return {};
    if (v.IsArray()) {
        const auto bytes = rtl::VarArrayBytes(v);
        return std::string(bytes.begin(), bytes.end());
    }
    return rtl::VarToStr(v);
}

}  // namespace

// Returns -1, 0 or 1 for value against key. Callers here test only for 0, so a failed conversion
// answers 1 and reads as "no match" instead of ending the search.
int TibcDataSet::DoCompare(const db::TField& field, const rtl::Variant& value, const rtl::Variant& key,
                           bool caseInsensitive, bool partial)
{
    if (IsTextField(field)) {
        // Null text is treated as an empty string, so a null key finds null and empty values
        // alike.
        std::string v = value.IsNull() || value.IsEmpty() ? std::string() : rtl::VarToStr(value);
        const std::string k = key.IsNull() || key.IsEmpty() ? std::string() : rtl::VarToStr(key);
        // Only the value is cut, to the key's length: "Иванов" against the key "Ива" becomes "Ива"
        // and matches. An empty key therefore matches every text.
        if (partial)
            v = rtl::text::Left(v, rtl::text::Length(k));
        const int r = caseInsensitive ? rtl::text::CollateRuNoCase(v, k) : rtl::text::CollateRu(v, k);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (IsBytesField(field)) {
        // Bytes compare as bytes: no collation, no case.
        std::string v, k;
        try {
            v = RawBytesOf(value);
            k = RawBytesOf(key);
        } catch (const rtl::EVariantError&) {
            return 1;
        }
        // A prefix match again, counted in bytes: a 2-byte key is compared with the first 2 bytes
        // of the value.
        if (partial)
            v = v.substr(0, k.size());
        const int r = v.compare(k);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // Numbers, dates and the rest ignore both options. Values that are neither less nor equal,
    // including those with no order between them, give 1.
    try {
        switch (rtl::VarCompareValue(value, key)) {
        case rtl::TVariantRelationship::vrLessThan: return -1;
        case rtl::TVariantRelationship::vrEqual: return 0;
        default: return 1;
        }
    } catch (const rtl::EVariantError&) {
        return 1;
    }
}

// Stops at the first field that differs. Works on the raw row, so it takes data fields only;
// LocateRecord sends calculated and lookup fields another way.
bool TibcDataSet::RecordMatches(RecordPtr record, const std::vector<db::TField*>& fields,
                                const rtl::Variant& keyValues, db::TLocateOptions options)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const db::TField& f = *fields[i];
        // FieldNo counts from one, statement columns from zero. A blob's value is read through the
        // statement rather than taken from the row by ColumnValue.
        const rtl::Variant value = f.IsBlob() ? selectStatement_->GetFieldValueFrom(f.FieldNo() - 1, reinterpret_cast<const char*>(record))
                                              : ColumnValue(f, record);
        if (DoCompare(f, value, KeyOf(keyValues, i, fields.size()), options.caseInsensitive, options.partialKey) != 0)
            return false;
    }
    return true;
}

// A candidate found on the raw row must also pass the filters in force.
bool TibcDataSet::CandidateAccepted(RecordPtr record)
{
    if (!RawRowAccepted(record))
        return false;
    // These filters need field values, not a raw row. The row and its link are copied to the
    // temporary buffer first, so the filter sees the candidate as an ordinary record.
    if (IsProcFiltering() || (IsLocalFiltering() && !filterExpression_->IsRaw())) {
        db::TRecordBuffer temp = TempBuffer();
        SetLinkOf(temp, record);
        std::memcpy(RowOf(temp), record, static_cast<size_t>(rowSize_));
        return RecordAccepted(temp, record);
    }
    return true;
}

// The result says whether the sorted search could be used; found says whether a record matched. On
// false the caller must walk the records itself.
bool TibcDataSet::LocateInCache(const std::vector<db::TField*>& fields, const rtl::Variant& keyValues, bool& found)
{
    found = false;
    if (!cache_->IsSorted())
        return false;
    const int mainKey = cache_->GetMainKeyIndex();
    // fields.size() stands for "not among the key fields". The sort column may be at any position
    // in the list.
    size_t keyIndex = fields.size();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->IsDataField() && fields[i]->FieldNo() - 1 == mainKey)
            keyIndex = i;
    if (keyIndex == fields.size())
        return false;
    std::uint8_t* keyRow = RowOf(TempBuffer());
    selectStatement_->ClearFetchBuffer(reinterpret_cast<char*>(keyRow));
    selectStatement_->SetFieldValueAt(mainKey, reinterpret_cast<char*>(keyRow), KeyOf(keyValues, keyIndex, fields.size()));
    // While the key sorts after the last cached row, its record may still be on the server, so
    // pages are fetched until the key falls within the cache or the fetch yields nothing.
    while (!AllFetched() && cache_->BeyondLast(keyRow))
        if (!FetchNextPage())
            break;
    RecordPtr r = cache_->FindFirst(keyRow);
    while (r) {
        // With a single field the cache's key search has already compared it; with more, the other
        // fields still need checking.
        if ((fields.size() == 1 || RecordMatches(r, fields, keyValues, {})) && CandidateAccepted(r)) {
            currentRecord_ = r;
            found = true;
            return true;
        }
        RecordPtr next = cache_->FindNext(r, keyRow);
        // Records with an equal key can continue on the next page. If the run ends at the last
        // cached record, one more page is fetched and the step is repeated.
        if (!next && r == cache_->Last() && !AllFetched() && FetchNextPage())
            next = cache_->FindNext(r, keyRow);
        r = next;
    }
    return true;
}

// On success currentRecord_ stays on the match; on failure or an exception it returns to where it
// was. bufferFilled tells the caller whether the temporary buffer already holds the found record.
bool TibcDataSet::LocateRecord(const std::string& keyFields, const rtl::Variant& keyValues,
                               db::TLocateOptions options, bool& bufferFilled)
{
    bufferFilled = false;
    const std::vector<db::TField*> fields = GetFieldList(keyFields);
    const RecordPtr saved = currentRecord_;
    bool found = false;
    try {
        const bool needFields = std::any_of(fields.begin(), fields.end(), [](const db::TField* f) { return !f->IsDataField(); });
        if (needFields) {
            db::TRecordBuffer temp = TempBuffer();
            filterBuffer_ = temp;
            currentRecord_ = kBeginCrack;
            while (!found && GetRecord(temp, db::TGetMode::gmNext, true) == db::TGetResult::grOK) {
                found = true;
                for (size_t i = 0; i < fields.size() && found; ++i)
                    found = DoCompare(*fields[i], fields[i]->AsVariant(), KeyOf(keyValues, i, fields.size()),
                                      options.caseInsensitive, options.partialKey) == 0;
            }
            bufferFilled = found;
        } else {
            bool applied = false;
            // Only an exact search may use the sort order: a partial or case-insensitive match
            // need not lie where the exact key would.
            if (options.Empty())
                applied = LocateInCache(fields, keyValues, found);
            if (!applied) {
                currentRecord_ = kBeginCrack;
                for (RecordPtr r = SeekToNextRecord(); r; r = SeekToNextRecord()) {
                    // SeekToNextRecord goes on from currentRecord_, so the position must advance
                    // before the tests, also for records that are rejected.
                    currentRecord_ = r;
                    if (RecordMatches(r, fields, keyValues, options) && CandidateAccepted(r)) {
                        found = true;
                        break;
                    }
                }
            }
        }
    } catch (...) {
        filterBuffer_ = nullptr;
        currentRecord_ = saved;
        throw;
    }
    filterBuffer_ = nullptr;
    if (!found)
        currentRecord_ = saved;
    return found;
}

// DoAfterScroll follows DoBeforeScroll on each path: found, not found or exception. The buffers
// are resynchronised only when a record was found.
bool TibcDataSet::Locate(const std::string& keyFields, const rtl::Variant& keyValues, db::TLocateOptions options)
{
    UseGuard guard(*this);
    CheckBrowseMode();
    DoBeforeScroll();
    bool filled = false;
    bool found = false;
    try {
        found = LocateRecord(keyFields, keyValues, options, filled);
        if (found) {
            CursorPosChanged();
            db::TDataSet::Resync(db::TResyncMode::ExactCenter);
        }
    } catch (...) {
        DoAfterScroll();
        throw;
    }
    DoAfterScroll();
    return found;
}

// Unlike Locate, raises no scroll events and restores the position on every path. Gives Null when
// no record matches.
rtl::Variant TibcDataSet::Lookup(const std::string& keyFields, const rtl::Variant& keyValues,
                                 const std::string& resultFields)
{
    UseGuard guard(*this);
    CheckActive();
    const RecordPtr saved = currentRecord_;
    rtl::Variant result = rtl::Variant::Null();
    try {
        bool filled = false;
        if (LocateRecord(keyFields, keyValues, {}, filled)) {
            // The raw-row searches set only the position, so the record must be loaded before its
            // fields can be read.
            if (!filled)
                GetRecord(TempBuffer(), db::TGetMode::gmCurrent, true);
            filterBuffer_ = TempBuffer();
            result = FieldValues(resultFields);
            filterBuffer_ = nullptr;
        }
    } catch (...) {
        filterBuffer_ = nullptr;
        currentRecord_ = saved;
        throw;
    }
    currentRecord_ = saved;
    return result;
}

}  // namespace data
