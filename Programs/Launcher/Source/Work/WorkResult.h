// The outcome of one background operation of the picker, handed from the worker thread to the
// window in one piece.
#pragma once

#include "LauncherJson.h"
#include "Picker/ModEntry.h"
#include "Work/OwnedBitmap.h"

#include <map>
#include <string>
#include <vector>

struct WorkResult
{
    JsonValue json;
    bool ok = false;
    bool editorStarted = false;
    bool buildOk = true;
    std::wstring error;
    std::wstring gameDirectory;
    std::wstring selectSource;
    std::wstring notice;
    OwnedBitmap icon;
    // Keyed by the Mod's source package path; a null bitmap means the placeholder is drawn.
    std::map<std::wstring, OwnedBitmap> covers;
    // What the window applies of a preview, taken out of json and covers on the worker
    // (TakePreviewRows) before the result is posted, so that the window neither walks nor frees
    // the parsed document: the texts it shows and the Mods it lists, each holding its cover.
    std::wstring sdkFile;
    std::wstring gameDisplayName;
    std::wstring gameVersion;
    std::wstring engineVersion;
    ModEntries mods;

    WorkResult() = default;
    WorkResult(WorkResult&&) = default;
    WorkResult& operator=(WorkResult&&) = default;
    WorkResult(const WorkResult&) = delete;
    WorkResult& operator=(const WorkResult&) = delete;
};
