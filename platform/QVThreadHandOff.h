#pragma once
// Hand-offs between threads that ThreadSanitizer cannot see by itself. Qt
// is not built with it: a task queued on a QThreadPool, or a block posted
// to the main thread's event queue, crosses threads through Qt's own locks,
// so the checker would take everything the task reads of what its sender
// wrote for a race. The dispatch layer, the one place work crosses
// threads, marks each hand-off with these; elsewhere they do nothing.

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

#ifdef QV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
// What the calling thread did so far happens before whatever follows a
// QVHandOffReceived() of the same address.
inline void QVHandOffSent(const void *address) { __tsan_release(const_cast<void *>(address)); }
inline void QVHandOffReceived(const void *address) { __tsan_acquire(const_cast<void *>(address)); }
#else
inline void QVHandOffSent(const void *) {}
inline void QVHandOffReceived(const void *) {}
#endif
