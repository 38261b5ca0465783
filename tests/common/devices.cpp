/*
 * Makes a character device node of the memory-devices major with a chosen minor, and later checks
 * that a path is still exactly that node.
 */
#include "common/devices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zephsol::test {

constexpr unsigned kMemoryDevices = 1;

bool make_device_node(const std::filesystem::path& path, unsigned minor) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(kMemoryDevices, minor)) == 0) return true;
  // Only a failure as root counts against the test; for any other user mknod is expected to fail
  // and the caller skips.
  if (::geteuid() == 0) ADD_FAILURE() << "root cannot make the device node " << path << ": " << std::strerror(errno);
  return false;
}

bool is_device_node(const std::filesystem::path& path, unsigned minor) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(kMemoryDevices, minor);
}

}  // namespace zephsol::test
