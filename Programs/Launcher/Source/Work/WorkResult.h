// The outcome of one background operation of the picker, handed from the worker thread to the
// window in one piece.
#pragma once

#include "LauncherJson.h"

#include <map>
#include <memory>
#include <string>

namespace Gdiplus
{
class Bitmap;
}

struct BitmapDeleter
{
    void operator()(Gdiplus::Bitmap* bitmap) const;
};
using OwnedBitmap = std::unique_ptr<Gdiplus::Bitmap, BitmapDeleter>;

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

    WorkResult() = default;
    WorkResult(WorkResult&&) = default;
    WorkResult& operator=(WorkResult&&) = default;
    WorkResult(const WorkResult&) = delete;
    WorkResult& operator=(const WorkResult&) = delete;
};
