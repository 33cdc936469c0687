/* The program's heap handed to libraries loaded into the process: a library
 * that must free what the program allocated (or hand back blocks the
 * program frees) asks for these entry points instead of using its own
 * allocator. The program exports GetHostMemoryManager by name; a library
 * finds it with dlsym(RTLD_DEFAULT, "GetHostMemoryManager").
 *
 * The caller sets header.size to the size it knows of the record; the
 * program fills the entry points that fit in that size, sets header.level
 * and returns the record (NULL for a NULL record or one too small for the
 * header). */
#ifndef NR_HOST_MEMORY_H
#define NR_HOST_MEMORY_H

#include <stddef.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_HOST_MEMORY_LEVEL 1

typedef struct NrHostMemoryManager {
    NrAbiHeader header;
    /* Level 1. */
    void* (*allocate)(size_t size);
    void (*release)(void* block);
    void* (*resize)(void* block, size_t size);
} NrHostMemoryManager;

typedef NrHostMemoryManager* (*NrGetHostMemoryManagerFunc)(NrHostMemoryManager* manager);

NR_ABI_EXPORT NrHostMemoryManager* GetHostMemoryManager(NrHostMemoryManager* manager);

#ifdef __cplusplus
}
#endif

#endif
