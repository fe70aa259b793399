// A loop vectorised where the processor can: the function compiled twice,
// with AVX2 and without, the one to run chosen when the program starts.
// (g++ only: clang takes target_clones without the optimize attribute.)
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VECTOR_CLONES [[gnu::target_clones("avx2", "default"), gnu::optimize("O3")]]
#else
#define VECTOR_CLONES
#endif
