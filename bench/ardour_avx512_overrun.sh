#!/usr/bin/env bash
# Shows the fault behind Ardour 7.3's heap aborts at the end of an export on a CPU
# with AVX-512: its AVX-512 routines for mixing and copying audio write past the
# end of the buffer when they are given fewer than eight samples. Calls each of
# libardour's mix and copy routines the way a wrapping delay line does (a few
# samples, both pointers 4-, 16- or 32-byte aligned) and counts the samples each
# changed beyond the ones it was given.
#   bench/ardour_avx512_overrun.sh
# Prints one line per routine; the AVX-512 ones need a CPU that has AVX-512F
# (grep -w avx512f /proc/cpuinfo), else they are skipped.
set -euo pipefail
lib=/usr/lib/ardour7/libardour.so.3
[ -f "$lib" ] || { echo "ardour_avx512_overrun: Ardour 7 is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/overrun.cpp" <<'EOF'
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <initializer_list>

// libardour names these entry points of the Ardour program; a routine never calls them.
void vstfx_exit() {}
void vstfx_init (void*) {}
struct _VSTState;
void vstfx_destroy_editor (_VSTState*) {}

using Mix = void (*) (float*, const float*, uint32_t);

int main (int argc, char** argv)
{
    void* lib = dlopen (argv[1], RTLD_LAZY);
    if (lib == nullptr)
    {
        std::printf ("%s\n", dlerror());
        return 1;
    }
    for (int i = 2; i < argc; ++i)
    {
        auto* routine = reinterpret_cast<Mix> (dlsym (lib, argv[i]));
        if (routine == nullptr)
        {
            std::printf ("%s: not in libardour\n", argv[i]);
            continue;
        }
        alignas (64) static float dst[96], src[96];
        int calls = 0, beyond = 0, worst = 0;
        for (int offset : { 8, 4, 1 }) // 32-, 16- and 4-byte aligned pointers
            for (uint32_t frames = 1; frames <= 8; ++frames)
            {
                for (int s = 0; s < 96; ++s)
                    dst[s] = 0.0f, src[s] = 1.0f;
                routine (dst + offset, src + offset, frames);
                int changed = 0;
                for (int s = offset + (int) frames; s < 96; ++s)
                    changed += dst[s] != 0.0f;
                ++calls;
                beyond += changed;
                worst = changed > worst ? changed : worst;
            }
        std::printf ("%-44s %d calls of 1-8 samples: %d samples written past the end (at most %d in one call)\n",
                     argv[i], calls, beyond, worst);
    }
}
EOF
g++ -O1 -rdynamic -o "$work/overrun" "$work/overrun.cpp" -ldl

routines=(x86_sse_mix_buffers_no_gain x86_sse_avx_mix_buffers_no_gain x86_sse_avx_copy_vector)
if grep -qw avx512f /proc/cpuinfo; then
  routines+=(_Z31x86_avx512f_mix_buffers_no_gainPfPKfj _Z23x86_avx512f_copy_vectorPfPKfj)
else
  echo "ardour_avx512_overrun: this CPU has no AVX-512F; its routines are skipped"
fi
LD_LIBRARY_PATH=/usr/lib/ardour7 "$work/overrun" "$lib" "${routines[@]}"
