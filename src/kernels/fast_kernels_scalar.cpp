/*
 * Instantiates the shared kernels over ScalarOps, which must be named Ops before the include.
 */
#include "kernels/simd_ops.h"

using Ops = ScalarOps;
#include "kernels/fast_kernels_impl.h"

const KernelSet& scalar_kernels() noexcept {
  static const KernelSet set{"scalar", cell_trial_kernel, combo_total_kernel, compact_combo_total_kernel,
                               assign_cells_kernel};
  return set;
}
