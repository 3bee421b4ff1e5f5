#include "inpaint/processor_features.h"

#if defined(__aarch64__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace skivo::runtime {

// ONNX Runtime's math library picks its kernels and its NCHWc block from these, and level ALL
// writes that block into the file's weights and shapes: 16 channels with AVX-512F, 8 on any
// other x86 processor. The other x86 entries choose the library's convolution, GEMM and
// quantised kernels (SSE4.1, AVX, AVX2 with FMA, the AVX-512 core set and VNNI). Only
// features the compiler's own check reads are listed, never /proc/cpuinfo's flags, whose
// list grows with the kernel and would refuse a model after a system update. The compiler's
// check also asks the system whether it saves the AVX and AVX-512 registers.
std::string processorFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
#if defined(__x86_64__)
    std::string record = "x86-64";
#else
    std::string record = "x86";
#endif
    const auto add = [&](bool present, const char* name) {
        if (present)
            record += std::string(" ") + name;
    };
    add(__builtin_cpu_supports("sse4.1"), "sse4.1");
    add(__builtin_cpu_supports("avx"), "avx");
    add(__builtin_cpu_supports("avx2"), "avx2");
    add(__builtin_cpu_supports("fma"), "fma");
    add(__builtin_cpu_supports("avx512f"), "avx512f");
    add(__builtin_cpu_supports("avx512bw"), "avx512bw");
    add(__builtin_cpu_supports("avx512dq"), "avx512dq");
    add(__builtin_cpu_supports("avx512vl"), "avx512vl");
    add(__builtin_cpu_supports("avx512vnni"), "avx512vnni");
    return record;
#elif defined(__aarch64__)
    std::string record = "aarch64";
#if defined(__linux__)
    // The library's ARM kernels are chosen by dot product, SVE and the 8-bit matrix products.
    const unsigned long caps = getauxval(AT_HWCAP);
    if (caps & HWCAP_ASIMDDP)
        record += " asimddp";
    if (caps & HWCAP_SVE)
        record += " sve";
#if defined(HWCAP2_I8MM)
    if (getauxval(AT_HWCAP2) & HWCAP2_I8MM)
        record += " i8mm";
#endif
#endif
    return record;
#else
    return "other";
#endif
}

} // namespace skivo::runtime
