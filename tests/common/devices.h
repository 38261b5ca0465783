// Test support: device nodes of a test's own.
//
// A test that writes to a device makes a node of its own in its scratch
// directory, of the system's null device (major 1, minor 3: discards what it
// is given) or full device (minor 7: every write fails as on a full disk),
// and points the program at it, never at /dev/null or /dev/full, so that no
// fault of the program can replace or remove the system's device files.
// Only root may make a node: make_device_node is false for another user
// (the caller skips its test then) and fails the test when root cannot.
#pragma once

#include <filesystem>

namespace zephsol::test {

inline constexpr unsigned kNullDevice = 3;
inline constexpr unsigned kFullDevice = 7;

bool make_device_node(const std::filesystem::path& path, unsigned minor);

// Whether path is still that device node (not replaced by another file).
bool is_device_node(const std::filesystem::path& path, unsigned minor);

}  // namespace zephsol::test
