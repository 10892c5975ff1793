#include "core/utils/process_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void configureProcessHeap() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
    // A fixed threshold also stops the library from raising it after each large free.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void returnFreeHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
