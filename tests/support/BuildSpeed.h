#pragma once

namespace tw::test
{

// False in the sanitizer builds and unoptimised ones, where tests that sweep much audio or many
// floats take a lighter load (GCC names the sanitizers by macros, clang by __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || ! defined(__OPTIMIZE__)
constexpr bool fullSpeedBuild = false;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool fullSpeedBuild = false;
 #else
constexpr bool fullSpeedBuild = true;
 #endif
#else
constexpr bool fullSpeedBuild = true;
#endif

} // namespace tw::test
