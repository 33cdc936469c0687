// Run-time services; see the header.
#include "core/base/runtime_services.h"

#include <stdlib.h>

#include <cstddef>

#include "platform/rtl/codec.h"
#include "platform/rtl/format_settings.h"

namespace core {

// Gives callers the process-wide settings, pointers into texts and the heap functions in the forms
// they need. The settings adapter keeps no state: a change made elsewhere shows at its next call.
// The pointer helpers return addresses inside the caller's own text, which hold only until that
// text is changed or destroyed.
std::string Td7FormatSettingsAdapter::GetDecimalSeparator() const
{
    return rtl::DefaultFormatSettings().decimalSeparator;
}

int Td7FormatSettingsAdapter::GetCurrencyDecimals() const
{
    return rtl::DefaultFormatSettings().currencyDecimals;
}

std::string Td7FormatSettingsAdapter::GetCurrencyString() const
{
    return rtl::DefaultFormatSettings().currencyString;
}

void Td7FormatSettingsAdapter::SetCurrencyString(std::string_view text)
{
    rtl::DefaultFormatSettings().currencyString = std::string(text);
}

Td7FormatSettingsAdapter& FormatSettingsAdapter()
{
    static Td7FormatSettingsAdapter adapter;
    return adapter;
}

char* CharPtrAt(std::string& text, std::int32_t position)
{
    // In a text of three bytes the positions 1 to 3 give offsets 0 to 2; 0 and 4 give nullptr.
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) return nullptr;
    return text.data() + (position - 1);
}

char16_t* WideCharPtrAt(std::u16string& text, std::int32_t position)
{
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) return nullptr;
    return text.data() + (position - 1);
}

const char* StrPtrOf(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

const char16_t* WideStrPtrOf(const std::u16string& text)
{
    return text.c_str();
}

std::string WideToAnsi(std::u16string_view text)
{
    return rtl::codec::FromUtf16(text);
}

bool VarIsNonOleStr(const rtl::Variant& value)
{
    return value.VType() == rtl::varString;
}

}  // namespace core

extern "C" NR_ABI_EXPORT NrHostMemoryManager* GetHostMemoryManager(NrHostMemoryManager* manager)
{
    // A stated size smaller than the header leaves no certain place for the level, so nothing is
    // written at all.
    if (manager == nullptr || manager->header.size < sizeof(NrAbiHeader)) return nullptr;
    // Fill only what the caller's record has room for.
    const std::size_t size = manager->header.size;
    if (size >= offsetof(NrHostMemoryManager, allocate) + sizeof manager->allocate) manager->allocate = &malloc;
    if (size >= offsetof(NrHostMemoryManager, release) + sizeof manager->release) manager->release = &free;
    if (size >= offsetof(NrHostMemoryManager, resize) + sizeof manager->resize) manager->resize = &realloc;
    // Written whatever the size was, so the level alone does not tell which of the pointers were
    // filled.
    manager->header.level = NR_HOST_MEMORY_LEVEL;
    return manager;
}
