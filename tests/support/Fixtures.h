#pragma once
// Captured wire replies, kept as files under tests/data/ (one per endpoint reply), shared by the kit
// tests, the fake servers (tests and tools/fake-server) and the benchmarks. Generated accounts for
// measurements come from SampleAccount instead.

#include <filesystem>
#include <string>
#include <string_view>

namespace wendlow::test {

/// The folder holding the fixtures (tests/data of the source tree).
std::filesystem::path fixtureFolder();

/// The text of tests/data/<name>; throws std::runtime_error naming the file when it cannot be read.
std::string fixture(std::string_view name);

}  // namespace wendlow::test
