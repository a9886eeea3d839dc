// Built for WebAssembly with relaxed SIMD, for the engines that have it; the
// page loads the module built with these kernels only where it validates.
#include "kernels/simd_ops.h"

using Ops = Relaxed128Ops;
#include "kernels/fast_kernels_impl.h"

const KernelSet& relaxed_simd128_kernel_set() noexcept {
  static const KernelSet set{"relaxed_simd128", cell_trial_kernel, combo_total_kernel, compact_combo_total_kernel,
                               assign_cells_kernel};
  return set;
}
