#pragma once
// The BT.601 luma weights scaled by 1000, applied to squared channel
// differences of linear values.

constexpr int WEIGHT_RED = 299;
constexpr int WEIGHT_GREEN = 587;
constexpr int WEIGHT_BLUE = 114;
