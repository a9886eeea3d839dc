// Built for WebAssembly with SIMD128, which every engine the page runs in has.
#include "kernels/simd_ops.h"

using Ops = Simd128Ops;
#include "kernels/fast_kernels_impl.h"

const KernelSet& simd128_kernel_set() noexcept {
  static const KernelSet set{"simd128", cell_trial_kernel, combo_total_kernel, compact_combo_total_kernel,
                               assign_cells_kernel};
  return set;
}
