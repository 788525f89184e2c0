/*
 * Tracks the current host without owning it; the default pause blocks the calling thread.
 */
#include "machine/host.h"

#include <chrono>
#include <thread>

namespace machine {
namespace {

Host* installedHost = nullptr;

}  // namespace

// Lifetimes must nest, since ending out of order reinstates a stale host.
InstalledHost::InstalledHost(Host* host) : before_(installedHost) { installedHost = host; }
InstalledHost::~InstalledHost() { installedHost = before_; }

Host* CurrentHost() { return installedHost; }

void Host::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace machine
