// LUMRA_UNDER_ASAN is defined when the test is built with AddressSanitizer,
// under gcc's and clang's spellings of that fact.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define LUMRA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMRA_UNDER_ASAN 1
#endif
#endif
