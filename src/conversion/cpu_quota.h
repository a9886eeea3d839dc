#pragma once
// The processors a container's CPU quota allows (docker --cpus, Kubernetes
// limits): a cgroup may hold a process to a share of the machine that its
// affinity mask does not show, and threads beyond the share only queue.

#include <string>

// The whole processors a quota of quota microseconds in each period allows,
// rounded up (1.5 processors' worth lets 2 threads run at times); 0 for no
// quota (a quota of "max", or one not positive).
int processors_of_quota(long long quota, long long period) noexcept;

// From a cgroup v2 cpu.max file ("max 100000", "150000 100000"); 0 for none
// or for text that is not of that form.
int processors_of_cpu_max(const std::string& text) noexcept;

// The least quota on the process's own cgroup and on those above it, read
// from self_cgroup (as /proc/self/cgroup lists them) under the cgroup file
// systems at root (as /sys/fs/cgroup): cgroup v2's cpu.max, v1's
// cpu.cfs_quota_us over cpu.cfs_period_us. 0 when no quota is set or none
// can be read.
int cgroup_processor_quota(const std::string& root, const std::string& self_cgroup) noexcept;
