#include "pictures.h"

namespace sv::data {

std::vector<ArchiveMember> BuildArchiveMembers() { return {}; }

}  // namespace sv::data
