/*
 * Reads the image path of a process and normalises it with GetFullPath before comparing, so
 * AbsolutePath must have gone through GetFullPath too. The buffer holds 32767 characters plus the
 * terminating null.
 */
#include "OwnerProcess.h"

#include "OwnerStrings.h"

#include <vector>

namespace QuorvelOwner
{
bool IsProcessImage(HANDLE Process, const std::wstring& AbsolutePath)
{
    std::vector<wchar_t> Buffer(32768);
    DWORD Length = static_cast<DWORD>(Buffer.size());
    if (!QueryFullProcessImageNameW(Process, 0, Buffer.data(), &Length))
    {
        return false;
    }
    const std::wstring Image = GetFullPath(std::wstring(Buffer.data(), Length));
    return !Image.empty() && EqualsIgnoringCase(Image, AbsolutePath);
}
} // namespace QuorvelOwner
