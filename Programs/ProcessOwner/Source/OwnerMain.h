// Entry of the process owner: reads the process command line and runs one of the two modes.
#pragma once

namespace QuorvelOwner
{
int OwnerMain();
} // namespace QuorvelOwner
