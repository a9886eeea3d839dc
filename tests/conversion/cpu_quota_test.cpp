// The processors a cgroup's CPU quota allows, read from made-up cgroup
// trees of both versions, as a container would show them.

#include "conversion/cpu_quota.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_text.h"

namespace {

// A part of a processor counts as a whole one: 150000 / 100000 is 1.5 and gives 2, and a quota of
// 1 still gives 1. The result 0 means no quota, which is what a quota of 0 or -1 and a period of 0
// come to.
TEST(CpuQuota, WholeProcessorsRoundedUp) {
  struct Case {
    long long quota, period;
    int processors;
  } cases[] = {
      {200000, 100000, 2}, {150000, 100000, 2}, {50000, 100000, 1}, {1, 100000, 1}, {100000, 100000, 1},
      {-1, 100000, 0},     {0, 100000, 0},      {100000, 0, 0},     {6400000, 100000, 64},
      // Huge quotas: the count is capped at 2^20, and rounding up must not
      // overflow (the largest quota plus a period would).
      {9223372036854775807LL, 100000, 1 << 20}, {9223372036854775807LL, 9223372036854775807LL, 1},
      {9223372036854775806LL, 9223372036854775807LL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quota << " / " << c.period);
    EXPECT_EQ(processors_of_quota(c.quota, c.period), c.processors);
  }
}

// Text that is no quota gives 0: "max", an empty text, a word in place of the number. A number too
// large for long long is different: it is still a quota, a huge one, and ends at the cap of 2^20.
TEST(CpuQuota, CpuMaxText) {
  const std::pair<const char*, int> cases[] = {
      {"max 100000", 0}, {"200000 100000", 2}, {"250000 100000\n", 3}, {"", 0}, {"max", 0}, {"x 100000", 0},
      {"9223372036854775807 100000", 1 << 20}, {"99999999999999999999 100000", 1 << 20},
      {"9223372036854775807 9223372036854775807", 1},
  };
  for (const auto& [text, processors] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(processors_of_cpu_max(text), processors);
  }
}

// A made-up cgroup tree: files relative to the root, and the process's own
// /proc/self/cgroup.
struct Tree {
  const char* name;
  // Path and text of each file; the test adds the newline when it writes them.
  std::vector<std::pair<std::string, std::string>> files;
  std::string self_cgroup;
  // The count expected; 0 when no quota applies.
  int processors;
};

// Found by GoogleTest through the argument's type, so that a failure shows the tree's name and not
// the bytes of the struct.
void PrintTo(const Tree& tree, std::ostream* out) { *out << tree.name; }

// The least quota on the way from the process's group up to the root decides. A parent's 300000 /
// 100000 gives 3 although the child says max, and a child's 1.5, rounded up to 2, wins over its
// parent's 8. In the hybrid tree the v2 quota of 1 counts although v1 has none.
const Tree TREES[] = {
    {"v2 container, two processors", {{"cgroup.controllers", "cpu"}, {"cpu.max", "200000 100000"}}, "0::/\n", 2},
    {"v2 with no quota", {{"cgroup.controllers", "cpu"}, {"cpu.max", "max 100000"}}, "0::/\n", 0},
    {"v2, the quota on a parent",
     {{"cgroup.controllers", "cpu"},
      {"box/cpu.max", "300000 100000"},
      {"box/job/cpu.max", "max 100000"}},
     "0::/box/job\n",
     3},
    {"v2, the child's quota the lesser",
     {{"cgroup.controllers", "cpu"}, {"box/cpu.max", "800000 100000"}, {"box/job/cpu.max", "150000 100000"}},
     "0::/box/job\n",
     2},
    {"v1 cpu,cpuacct",
     {{"cpu,cpuacct/cpu.cfs_period_us", "100000"},
      {"cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "250000"},
      {"cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000"}},
     "4:memory:/docker/abc\n3:cpu,cpuacct:/docker/abc\n",
     3},
    {"v1 without a quota",
     {{"cpu/cpu.cfs_period_us", "100000"}, {"cpu/cpu.cfs_quota_us", "-1"}},
     "1:cpu:/\n2:cpuacct:/\n",
     0},
    {"hybrid: v2 under unified",
     {{"unified/cpu.max", "100000 100000"}, {"cpu/cpu.cfs_period_us", "100000"}, {"cpu/cpu.cfs_quota_us", "-1"}},
     "1:cpu:/\n0::/\n",
     1},
    {"nothing to read", {}, "0::/\n", 0},
};

class CgroupTrees : public testing::TestWithParam<Tree> {};

TEST_P(CgroupTrees, GiveTheLeastQuota) {
  const Tree& tree = GetParam();
  TempDir dir;
  for (const auto& [path, text] : tree.files) {
    const std::filesystem::path file = dir.path() / "root" / path;
    std::filesystem::create_directories(file.parent_path());
    write_file(file.string(), text + "\n");
  }
  // For the tree without files: the loop above made no folder, and the root should exist but be
  // empty. Where it exists already, this does nothing.
  std::filesystem::create_directories(dir.path() / "root");
  // Lies beside the root, not in it, so it is no part of the made-up tree.
  write_file(dir.file("self"), tree.self_cgroup);
  EXPECT_EQ(cgroup_processor_quota((dir.path() / "root").string(), dir.file("self")), tree.processors);
}

// GoogleTest takes just letters, digits and underscores in a test name, and the trees' names hold
// spaces and commas, hence parameter_name.
INSTANTIATE_TEST_SUITE_P(Trees, CgroupTrees, testing::ValuesIn(TREES),
                         [](const testing::TestParamInfo<Tree>& info) { return parameter_name(info.param.name); });

// Neither path exists, and the answer is the plain 0 of a system without a quota, not an error
// value.
TEST(CpuQuota, MissingSelfCgroupFileMeansNoQuota) {
  EXPECT_EQ(cgroup_processor_quota("/nonexistent", "/nonexistent/cgroup"), 0);
}

}  // namespace
