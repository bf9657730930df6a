// Decoding the game icon and the Mod covers into small thumbnails, on the worker thread only, so
// that the window merely draws prepared bitmaps.
#pragma once

#include "Work/WorkResult.h"

#include <string>

namespace PreviewImageLimits
{
inline constexpr unsigned MaxSourceSide = 4096;
inline constexpr double ThumbnailSide = 512.0;
} // namespace PreviewImageLimits

// Null for an empty path, a missing file or folder, an image that does not decode, or one wider or
// taller than 4096 pixels; otherwise at most 512 x 512, never enlarged.
OwnedBitmap LoadThumbnail(const std::wstring& path);
// Fills icon and covers from the result's preview document.
void LoadPreviewImages(WorkResult& result);
