// A GDI+ bitmap with one owner: the worker decodes it, the window draws it and frees it.
#pragma once

#include <memory>

namespace Gdiplus
{
class Bitmap;
}

struct BitmapDeleter
{
    void operator()(Gdiplus::Bitmap* bitmap) const;
};
using OwnedBitmap = std::unique_ptr<Gdiplus::Bitmap, BitmapDeleter>;
