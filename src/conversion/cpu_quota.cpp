#include "conversion/cpu_quota.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The first line of a small file, or empty.
std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool exists(const std::string& path) {
  std::ifstream in(path);
  return static_cast<bool>(in);
}

bool read_number(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str() && (*end == '\0' || *end == '\n' || *end == ' ');
}

// The cgroup's own folder and those above it, up to the file system's root.
std::vector<std::string> folder_and_parents(const std::string& mount, std::string path) {
  std::vector<std::string> folders;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    folders.push_back(mount + path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) break;
    path.erase(slash);
  }
  return folders;
}

// The least of the quotas on the folders, 0 where none is set.
int least(int a, int b) { return a == 0 ? b : b == 0 ? a : (a < b ? a : b); }

int v2_quota(const std::string& root, const std::string& path) {
  // Unified alone at root, or beside the v1 hierarchies ("hybrid") under it.
  const std::string mount = exists(root + "/cgroup.controllers") ? root : root + "/unified";
  int quota = 0;
  for (const std::string& folder : folder_and_parents(mount, path))
    quota = least(quota, processors_of_cpu_max(first_line(folder + "/cpu.max")));
  return quota;
}

int v1_quota(const std::string& root, const std::string& path) {
  int quota = 0;
  for (const char* name : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"}) {
    const std::string mount = root + name;
    if (!exists(mount + "/cpu.cfs_period_us")) continue;
    for (const std::string& folder : folder_and_parents(mount, path)) {
      long long q = 0;
      long long p = 0;
      if (read_number(first_line(folder + "/cpu.cfs_quota_us"), q) &&
          read_number(first_line(folder + "/cpu.cfs_period_us"), p))
        quota = least(quota, processors_of_quota(q, p));
    }
    break;
  }
  return quota;
}

bool names_cpu_controller(const std::string& controllers) {
  std::stringstream list(controllers);
  std::string one;
  while (std::getline(list, one, ','))
    if (one == "cpu") return true;
  return false;
}

}  // namespace

int processors_of_quota(long long quota, long long period) noexcept {
  if (quota <= 0 || period <= 0) return 0;
  // Rounded up without adding first: a quota near the largest number would
  // overflow quota + period.
  const long long whole = quota / period + (quota % period != 0 ? 1 : 0);
  constexpr long long MOST = 1 << 20;  // far past any count of threads asked for
  return static_cast<int>(whole < 1 ? 1 : whole > MOST ? MOST : whole);
}

int processors_of_cpu_max(const std::string& text) noexcept {
  std::istringstream in(text);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  long long q = 0;
  if (!read_number(quota, q)) return 0;
  return processors_of_quota(q, period);
}

int cgroup_processor_quota(const std::string& root, const std::string& self_cgroup) noexcept try {
  std::ifstream in(self_cgroup);
  std::string line;
  int quota = 0;
  // "ID:CONTROLLERS:PATH": ID 0 with no controllers is cgroup v2.
  while (std::getline(in, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (id == "0" && controllers.empty()) {
      quota = least(quota, v2_quota(root, path));
    } else if (names_cpu_controller(controllers)) {
      quota = least(quota, v1_quota(root, path));
    }
  }
  return quota;
} catch (...) {
  return 0;  // out of memory while reading: as if no quota were set
}
