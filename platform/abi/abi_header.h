/* The opening every record and interface table handed across a library
 * boundary shares. `size` is the byte size the writer knows of the struct,
 * `level` the interface level it was written for; a reader touches a field
 * only when the level that added it is present, never by byte offset, so
 * host and library may be built from different versions of a header.
 *
 * Rules for every header in this folder: plain C, natural alignment with
 * native 64-bit pointers, fixed-width integers, texts zero-terminated in
 * code page 1251 with an explicit buffer length beside every buffer the
 * other side writes, and no exception crosses an entry: failures are
 * results. */
#ifndef NR_ABI_HEADER_H
#define NR_ABI_HEADER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NrAbiHeader {
    uint32_t size;
    uint32_t level;
} NrAbiHeader;

/* Exports of our libraries are visible whatever the build's default. */
#define NR_ABI_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
}
#endif

#endif
