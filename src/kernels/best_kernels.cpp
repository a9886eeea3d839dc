#include "kernels/fast_kernels.h"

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
