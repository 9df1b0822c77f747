#pragma once
// Taking a snapshot: the places walked in order, each folder's and key's entries sorted, every
// record streamed to the file as it is found.
#include "draft/snapshot_format.h"
#include "draft/snapshot_places.h"

#include <cstdint>
#include <functional>
#include <string>

struct SnapshotTotals {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t links = 0;
    std::uint64_t keys = 0;
    std::uint64_t values = 0;
    std::uint64_t spoolerEntries = 0;
    std::uint64_t unreadable = 0; // folders and keys that could not be listed
    std::uint64_t bytes = 0;      // the snapshot file's size
    std::uint64_t entries() const { return files + folders + links + keys + values + spoolerEntries; }
};

// Told after each place: its name, how many places are done of how many, the totals so far.
using SnapshotProgress =
    std::function<void(const std::wstring& place, std::size_t done, std::size_t of, const SnapshotTotals& totals)>;

// This machine's identity as snapshots record it: its name and its machine identifier.
std::wstring MachineIdentity();
bool RunningUnderWow64();

// Records the places into a new snapshot file at `path`, leaving out the excluded places.
SnapshotTotals TakeSnapshot(const std::wstring& path, const SnapshotPlaces& places, const ExcludedPlaces& excluded,
                            const SnapshotProgress& progress);
