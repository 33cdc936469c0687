#include "data/db/db_result_set.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace data {

const rtl::ClassInfo& TDBResultSet::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TDBResultSet>("TDBResultSet", &TArrayRecordSet::StaticClassInfo()).Build();
    return info;
}

void TDBResultSet::Requery(std::string_view) { throw rtl::Exception("RecordSet is not requeryable"); }

std::string TDBResultSet::PreProcessSQL(std::string_view sql)
{
    const std::string trimmed = rtl::text::Trim(sql);
    for (unsigned char c : trimmed)
        if (c <= 32)
            return std::string(sql);
    return "SELECT * FROM " + trimmed;
}

void TDBResultSet::Open(std::string_view sql)
{
    Requery(PreProcessSQL(sql));
    Rewind();
}

void TDBResultSet::OpenRow(std::string_view sql)
{
    Open(sql);
    FetchNext();
}

std::int32_t TDBResultSet::FirstInt(std::string_view sql)
{
    Open(sql);
    if (!FetchNext())
        return 0;
    return GetIntFieldValue(rtl::Variant(0));
}

}  // namespace data
