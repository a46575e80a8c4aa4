#pragma once

#include <sys/types.h>

#include <string>

namespace vesker::test {

// How many live children of `parent` run a program whose name (as /proc shows it, at most
// 15 characters) starts with `namePrefix`.
int ChildrenNamed(pid_t parent, const std::string& namePrefix);

// Whether `pid` has a file mapped whose path holds `pathPart` (e.g. "libwebkit2gtk").
bool MapsFile(pid_t pid, const std::string& pathPart);

}  // namespace vesker::test
