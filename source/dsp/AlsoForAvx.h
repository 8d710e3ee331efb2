#pragma once

// A function compiled twice on x86-64, plain and for AVX, the copy taken when the library loads
// by what the processor has. Only for loops whose vector form keeps every operation's order, so
// both copies give the same result. Elsewhere the one plain copy; also with clang, which wants
// the attribute on the first declaration as well, and under ThreadSanitizer, whose runtime is not
// up yet when the loader picks the copy (the program crashes before main).
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
 #define MARLO_ALSO_FOR_AVX __attribute__ ((target_clones ("avx", "default")))
#else
 #define MARLO_ALSO_FOR_AVX
#endif
