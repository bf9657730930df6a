// Identity of the process the owner acts for.
#pragma once

#include <windows.h>

#include <string>

namespace QuorvelOwner
{
// True when Process runs the executable AbsolutePath (compared folding ASCII letters). A process
// whose image name cannot be read is never a match.
bool IsProcessImage(HANDLE Process, const std::wstring& AbsolutePath);
} // namespace QuorvelOwner
