// Drive C:'s 8.3 entries on a host directory whose names may differ in case.
#pragma once

#include <string>
#include <vector>

namespace machine::names {

// The host name in directory for an 8.3 entry: the entry itself when it is
// there as written (or the directory cannot be listed, or nothing matches),
// otherwise the first in sorted order of the names that differ only in
// case.
std::string MatchEntry(const std::string& directory, const std::string& entry);

// The host path of a path of entries under root, each matched in turn.
std::string HostPathOf(const std::string& root, const std::vector<std::string>& entries);

}  // namespace machine::names
