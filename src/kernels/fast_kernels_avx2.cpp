// Built with AVX2 and FMA enabled; reached only when the processor has both.
#include "kernels/simd_ops.h"

using Ops = Avx2Ops;
#include "kernels/fast_kernels_impl.h"

const KernelSet& avx2_kernel_set() noexcept {
  static const KernelSet set{"avx2", cell_trial_kernel, combo_total_kernel, compact_combo_total_kernel,
                               assign_cells_kernel};
  return set;
}
