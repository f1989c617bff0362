// Every picture of the show and the fire palette, drawn by our own code.
#pragma once

#include <vector>

#include "assets/archive_writer.h"

namespace sv::data {

// All archive members, in the order they are stored.
std::vector<ArchiveMember> BuildArchiveMembers();

}  // namespace sv::data
