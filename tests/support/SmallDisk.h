// A disk of a fixed size for one child run of a test program: a tmpfs
// mounted on a folder in a mount namespace of the child's own, made before
// the child's program starts and gone with it, so that a test meets a full
// disk for real without filling the machine's. Free functions; the test's
// own thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Whether such a disk can be made here (a mount namespace and a tmpfs of
// our own); why not, when it cannot.
bool smallDisksHere(std::string* why);

// The command line that runs argv with a disk of `bytes` mounted on folder,
// which must exist, and seen by argv and its children only.
std::vector<std::string> onSmallDisk(int64_t bytes, const std::string& folder, const std::vector<std::string>& argv);

// This program's own file, for a child run of itself; empty when unknown.
std::string thisProgram();

}  // namespace testsupport
