// Code built for a wider instruction set than the build's baseline, the same
// way under GCC and Clang.  Every function between
//
//     GLOAM_TARGET_BEGIN("avx2")
//     ...
//     GLOAM_TARGET_END
//
// is compiled for the named features (GCC: its target pragma; Clang: the
// target attribute put on each function declared in between), so the
// stretch may use their intrinsics and may only run on a processor that has
// them.  Headers included before the stretch are untouched.
#pragma once

#define GLOAM_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define GLOAM_TARGET_BEGIN(features) \
    GLOAM_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define GLOAM_TARGET_END GLOAM_PRAGMA(clang attribute pop)
// The AVX-512 set that also widens GCC's own vectorisation to 512 bits
// (Clang takes no vector width in a target).
#define GLOAM_AVX512_WIDE "avx512f,avx512bw,avx512dq,avx512vl"
// A function whose loops stay scalar: GCC takes it on the function, Clang on
// each loop (GLOAM_SCALAR_LOOP before the loop).
#define GLOAM_SCALAR_FUNCTION
#define GLOAM_SCALAR_LOOP GLOAM_PRAGMA(clang loop vectorize(disable) interleave(disable))
// GCC-only warnings named in diagnostic pragmas.
#define GLOAM_IGNORE_GCC_WARNING(name)
#else
#define GLOAM_TARGET_BEGIN(features) GLOAM_PRAGMA(GCC push_options) GLOAM_PRAGMA(GCC target(features))
#define GLOAM_TARGET_END GLOAM_PRAGMA(GCC pop_options)
#define GLOAM_AVX512_WIDE "avx512f,avx512bw,avx512dq,avx512vl,prefer-vector-width=512"
#define GLOAM_SCALAR_FUNCTION __attribute__((optimize("no-tree-vectorize")))
#define GLOAM_SCALAR_LOOP
#define GLOAM_IGNORE_GCC_WARNING(name) GLOAM_PRAGMA(GCC diagnostic ignored name)
#endif
