// Values read from and written to byte buffers at any offset: record images,
// row slots and wire buffers put fields wherever their layout says, so a
// plain pointer cast would be undefined behaviour on misaligned offsets.
// Host byte order; explicit little-endian work belongs to the stream helpers.
#pragma once

#include <cstring>
#include <type_traits>

// Files that read many fields bring the two names in with
// "using core::unaligned::Load;" so that layouts read as tables.
namespace core::unaligned {

template <class T>
T Load(const void* p)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(void* p, T v)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &v, sizeof v);
}

}  // namespace core::unaligned
