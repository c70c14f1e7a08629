#pragma once
// The launch snapshot of the 300-trip sample account that LaunchSnapshotBench reads, shared by its
// two source files.

#include <benchmark/benchmark.h>

#include <string>

namespace launchbench {

/// The snapshot file the app would write for the sample account, built once.
const std::string& snapshotBytes();
/// Reports the bytes read per iteration and the snapshot's size.
void setBytes(benchmark::State& state);

}  // namespace launchbench
