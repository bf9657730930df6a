// One editable Mod of the SDK preview, as the picker lists it.
#pragma once

#include "Work/WorkResult.h"

#include <string>

struct ModEntry
{
    std::wstring id;
    std::wstring name;
    std::wstring authorName;
    std::wstring supportedGameVersions;
    // The editable Mod source package.
    std::wstring modProject;
    std::wstring coverPath;
    OwnedBitmap cover;

    ModEntry() = default;
    ModEntry(ModEntry&&) = default;
    ModEntry& operator=(ModEntry&&) = default;
    ModEntry(const ModEntry&) = delete;
    ModEntry& operator=(const ModEntry&) = delete;
};
