// A test plug-in in C++ whose exports raise, as a careless plug-in might:
// the host must report it and go on with the others.
#include <stdexcept>

#include "platform/abi/plugin_abi.h"

extern "C" {

NR_ABI_EXPORT void PluginOpeningRelay(void) { throw std::runtime_error("сбой модуля"); }

NR_ABI_EXPORT void PluginSetMainFormHandle(void*) { throw std::runtime_error("сбой модуля"); }

NR_ABI_EXPORT int32_t PluginHandleBarcode(const char*, int32_t, int32_t*, int32_t*, uint8_t*, double*, char*)
{
    throw std::runtime_error("сбой модуля");
}

NR_ABI_EXPORT int32_t PluginGetDiscountByQty(int32_t, int32_t, int64_t, uint8_t*, double*)
{
    throw 42;
}
}
