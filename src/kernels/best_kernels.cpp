#include "kernels/fast_kernels.h"

// Which kernel sets this build and this processor have, and which the search
// runs. Compiled where a program is linked: each of the web page's modules
// defines the sets its engine validates.

#if defined(TESSERA_HAVE_AVX2_KERNELS)
const KernelSet& avx2_kernel_set() noexcept;
#endif

const KernelSet* avx2_kernels() noexcept {
#if defined(TESSERA_HAVE_AVX2_KERNELS)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &avx2_kernel_set();
#endif
  return nullptr;
}

#if defined(TESSERA_HAVE_SIMD128_KERNELS)
const KernelSet& simd128_kernel_set() noexcept;
#endif

const KernelSet* simd128_kernels() noexcept {
#if defined(TESSERA_HAVE_SIMD128_KERNELS)
  return &simd128_kernel_set();
#else
  return nullptr;
#endif
}

#if defined(TESSERA_HAVE_RELAXED_SIMD128_KERNELS)
const KernelSet& relaxed_simd128_kernel_set() noexcept;
#endif

const KernelSet* relaxed_simd128_kernels() noexcept {
#if defined(TESSERA_HAVE_RELAXED_SIMD128_KERNELS)
  return &relaxed_simd128_kernel_set();
#else
  return nullptr;
#endif
}

const KernelSet& best_kernels() noexcept {
  if (const KernelSet* relaxed = relaxed_simd128_kernels()) return *relaxed;
  if (const KernelSet* avx2 = avx2_kernels()) return *avx2;
  if (const KernelSet* simd128 = simd128_kernels()) return *simd128;
  return scalar_kernels();
}
