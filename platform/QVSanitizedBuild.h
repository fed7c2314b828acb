#pragma once
// QV_SANITIZED_ALLOCATOR is 1 in a build under AddressSanitizer,
// ThreadSanitizer or MemorySanitizer, where every allocation goes to the
// sanitizer's own allocator (which checks each use), else 0.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef QV_SANITIZED_ALLOCATOR
#define QV_SANITIZED_ALLOCATOR 0
#endif
