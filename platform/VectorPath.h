// The image loops (line operations, the image views' pass over a buffer, the roughness sums,
// a context's rows of pixels from samples) are compiled twice: for the baseline instruction set
// and for AVX2, which runs when the processor has it. Both copies give the same bytes and
// figures; ForceBaseline lets tests run the baseline copy on any machine and compare the two.
#pragma once

namespace VectorPath
{
// TRUE when the wide copies run: the processor has AVX2 and the baseline is not forced.
bool UseWide();
// The baseline copies run from now on (force), or the processor decides again.
void ForceBaseline(bool force);
} // namespace VectorPath

#if defined(__x86_64__) || defined(__i386__)
#define TESSARO_WIDE_PATH 1
#define TESSARO_WIDE_TARGET gnu::target("avx2")
#else
#define TESSARO_WIDE_PATH 0
#endif

// A loop body written once as an always-inline function Body: these define static functions
// name##Wide (compiled for AVX2) and name##Base, and name, which calls the copy to run.
#if TESSARO_WIDE_PATH
#define TESSARO_VECTOR_DISPATCH(result, name, Body, params, args)                                                     \
    [[maybe_unused, TESSARO_WIDE_TARGET]] static result name##Wide params { return Body args; }                         \
    [[maybe_unused]] static result name##Base params { return Body args; }                                             \
    [[maybe_unused]] static result name params { return VectorPath::UseWide() ? name##Wide args : name##Base args; }
// The same where name##Wide is written out for AVX2 by hand and Body is the baseline copy.
#define TESSARO_VECTOR_DISPATCH_WRITTEN(result, name, Body, params, args)                                             \
    [[maybe_unused]] static result name##Base params { return Body args; }                                             \
    [[maybe_unused]] static result name params { return VectorPath::UseWide() ? name##Wide args : name##Base args; }
#else
#define TESSARO_VECTOR_DISPATCH(result, name, Body, params, args)                                                     \
    [[maybe_unused]] static result name params { return Body args; }
#define TESSARO_VECTOR_DISPATCH_WRITTEN TESSARO_VECTOR_DISPATCH
#endif

#define TESSARO_INLINE_LOOP [[gnu::always_inline]] inline
