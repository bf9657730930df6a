/*
 * Stores a list of Mods with their texts packed into one block that the entries view. Reset must
 * size the block before Keep copies texts into it, and it invalidates the views handed out
 * earlier.
 */
#include "Picker/ModEntry.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

ModEntries::ModEntries(ModEntries&& other) noexcept
{
    swap(other);
}

ModEntries& ModEntries::operator=(ModEntries&& other) noexcept
{
    // After the swap the temporary holds the previous contents and frees them on return; assigning
    // a list to itself leaves it unchanged.
    ModEntries moved(std::move(other));
    swap(moved);
    return *this;
}

void ModEntries::Reset(std::size_t count, std::size_t textLength)
{
    entries.clear();
    entries.shrink_to_fit();
    entries.reserve(count);
    texts.reset(textLength == 0 ? nullptr : new wchar_t[textLength]);
    textUsed = 0;
    textCapacity = textLength;
}

std::wstring_view ModEntries::Keep(std::wstring_view text)
{
    // Comparing with the room left avoids a sum that could overflow: with 7 of 10 units used, 3
    // more fit and 4 throw.
    if (text.size() > textCapacity - textUsed)
    {
        throw std::length_error("Mod texts over their block");
    }
    wchar_t* const copy = texts.get() + textUsed;
    std::copy(text.begin(), text.end(), copy);
    textUsed += text.size();
    return {copy, text.size()};
}

void ModEntries::swap(ModEntries& other) noexcept
{
    entries.swap(other.entries);
    texts.swap(other.texts);
    std::swap(textUsed, other.textUsed);
    std::swap(textCapacity, other.textCapacity);
}

std::wstring Joined(std::initializer_list<std::wstring_view> parts)
{
    std::size_t length = 0;
    for (const std::wstring_view part : parts)
    {
        length += part.size();
    }
    std::wstring joined;
    joined.reserve(length);
    for (const std::wstring_view part : parts)
    {
        joined += part;
    }
    return joined;
}
