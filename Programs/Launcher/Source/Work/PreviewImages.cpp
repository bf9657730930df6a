/*
 * Decodes image files on the calling thread into small bitmaps that the result owns.
 * LoadPreviewImages takes the paths from the result's JSON and LoadThumbnail returns null for each
 * image it cannot use, so a bad picture never fails the load. GDI+ must be started before these
 * calls.
 */
#include "Work/PreviewImages.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>

// Defined here because deletion needs the complete Bitmap type, which the header only declares.
void BitmapDeleter::operator()(Gdiplus::Bitmap* bitmap) const
{
    delete bitmap;
}

OwnedBitmap LoadThumbnail(const std::wstring& path)
{
    if (path.empty())
    {
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return nullptr;
    }
    std::unique_ptr<Gdiplus::Bitmap> source(Gdiplus::Bitmap::FromFile(path.c_str()));
    if (source == nullptr || source->GetLastStatus() != Gdiplus::Ok)
    {
        return nullptr;
    }
    const UINT width = source->GetWidth();
    const UINT height = source->GetHeight();
    if (width == 0 || height == 0 || width > PreviewImageLimits::MaxSourceSide || height > PreviewImageLimits::MaxSourceSide)
    {
        return nullptr;
    }
    // Shrinks but never enlarges. If ThumbnailSide were 100, 400x200 would become 100x50, and
    // 1000x3 would become 100x1, as a side of 0 is raised to 1.
    const double scale = std::min(1.0, PreviewImageLimits::ThumbnailSide / static_cast<double>(std::max(width, height)));
    const INT thumbWidth = std::max(1, static_cast<INT>(width * scale));
    const INT thumbHeight = std::max(1, static_cast<INT>(height * scale));
    OwnedBitmap thumbnail(new Gdiplus::Bitmap(thumbWidth, thumbHeight, PixelFormat32bppPARGB));
    if (thumbnail->GetLastStatus() != Gdiplus::Ok)
    {
        return nullptr;
    }
    Gdiplus::Graphics graphics(thumbnail.get());
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    if (graphics.DrawImage(source.get(), 0, 0, thumbWidth, thumbHeight) != Gdiplus::Ok)
    {
        return nullptr;
    }
    return thumbnail;
}

void LoadPreviewImages(WorkResult& result)
{
    result.icon = LoadThumbnail(result.json.Member(L"iconPath").text);
    for (const JsonValue& mod : result.json.Member(L"mods").items)
    {
        const std::wstring& key = mod.Member(L"modProject").text;
        // The first Mod with a source package keeps its cover.
        if (result.covers.find(key) == result.covers.end())
        {
            // A cover that fails to load is stored as null and still takes the key.
            result.covers.emplace(key, LoadThumbnail(mod.Member(L"coverPath").text));
        }
    }
}
