// Which sanitizer instruments this build, the same under both compilers:
// g++ says so with __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang
// through __has_feature. PLAT_SANITIZE_ADDRESS and PLAT_SANITIZE_THREAD are
// 1 under that sanitizer, else 0.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PLAT_SANITIZE_ADDRESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_SANITIZE_ADDRESS 1
#endif
#endif
#ifndef PLAT_SANITIZE_ADDRESS
#define PLAT_SANITIZE_ADDRESS 0
#endif

#if defined(__SANITIZE_THREAD__)
#define PLAT_SANITIZE_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLAT_SANITIZE_THREAD 1
#endif
#endif
#ifndef PLAT_SANITIZE_THREAD
#define PLAT_SANITIZE_THREAD 0
#endif
