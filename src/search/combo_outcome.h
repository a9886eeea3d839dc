#pragma once
// What measuring one combination gives.

struct ComboOutcome {
  double total;       // exact, or ABANDONED when it cannot end below the bound
  bool brd_aux_ties;  // whether brd and aux scored alike in the work done
};
