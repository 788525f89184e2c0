/*
 * Follows a DOS path down the host's directories, replacing each entry by the name found there
 * before the next directory is listed.
 */
#include "machine/name_lookup.h"

#include <algorithm>

#include "machine/platform_files.h"

namespace machine::names {
namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  // Only A to Z fold; any other byte must match exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string MatchEntry(const std::string& directory, const std::string& entry) {
  std::vector<std::string> listed;
  if (!platform::ListDirectory(directory, listed)) return entry;
  std::string match;
  for (const std::string& name : listed) {
    if (name == entry) return entry;
    // Listing order is not fixed, so the smallest name wins: for A.TXT, a.txt and A.txt in either
    // order give A.txt.
    if (EqualIgnoringCase(name, entry) && (match.empty() || name < match)) match = name;
  }
  return match.empty() ? entry : match;
}

std::string HostPathOf(const std::string& root, const std::vector<std::string>& entries) {
  std::string path = root;
  for (const std::string& entry : entries) path += "/" + MatchEntry(path, entry);
  return path;
}

}  // namespace machine::names
