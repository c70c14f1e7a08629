#pragma once
// Waits (without sleeping) until a condition set by another thread holds.

#include <chrono>
#include <thread>

namespace wendlow::test {

/// True once `done` holds; false when it still does not after `limit`: a limit against a hang only, with room for
/// two cores at a load of 50.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace wendlow::test
