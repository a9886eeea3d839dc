#pragma once

#include "sequence/scene_split.h"

// The literal rendering, for the tests: every split with at most max_changes
// changes tried in order of changes and then of cut positions, every run's
// combinations tried in list order, the first strict minimum kept.
SceneSplit scene_split_plain(const SplitTable& table, int max_changes);
