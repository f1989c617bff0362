// What each fuzz target does with one input, shared by the libFuzzer
// programs and by the test that replays every input that ever crashed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sv::fuzz {

// Any bytes as the archive: lookups end and never read outside.
void Archive(const std::uint8_t* data, std::size_t size);
// Any bytes as one picture member: the loaders fail cleanly or give a
// picture whose pixels match its size.
void Pictures(const std::uint8_t* data, std::size_t size);
// Any bytes as the archive of a whole start-up: every set-up step, the
// picture table, one frame of every slot and of the closing fade, and the
// timeline laying its cards and overlays over every part of the schedule.
void Startup(const std::uint8_t* data, std::size_t size);

// Removes the scratch files the targets wrote (one per target and process).
// Also done at exit; a process that leaves by _exit calls it first.
void RemoveScratchFiles();

}  // namespace sv::fuzz
