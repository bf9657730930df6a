// One editable Mod of the SDK preview, as the picker lists it, and the list of them.
#pragma once

#include "Work/OwnedBitmap.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Its texts are views into the text block of the ModEntries that holds it.
struct ModEntry
{
    std::wstring_view id;
    std::wstring_view name;
    std::wstring_view authorName;
    std::wstring_view supportedGameVersions;
    // The editable Mod source package.
    std::wstring_view modProject;
    std::wstring_view coverPath;
    OwnedBitmap cover;
};

// The Mods of one preview in two allocations whatever their number: the entries, and one block
// with all their texts. Freeing thousands of Mods thus frees two blocks instead of a block per
// text, which under Wine's heap costs more per Mod the more Mods there are. Moved, never
// copied: the block moves with the entries, so their views stay valid.
class ModEntries
{
public:
    ModEntries() = default;
    ModEntries(ModEntries&& other) noexcept;
    ModEntries& operator=(ModEntries&& other) noexcept;
    ModEntries(const ModEntries&) = delete;
    ModEntries& operator=(const ModEntries&) = delete;

    // Empties the list and makes room for this many entries and code units of text at once:
    // the block never grows, as growing would move the texts the views point to.
    void Reset(std::size_t count, std::size_t textLength);
    // A copy of the text in the block; throws std::length_error when the block has no room left.
    std::wstring_view Keep(std::wstring_view text);
    void Add(ModEntry entry) { entries.push_back(std::move(entry)); }

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    ModEntry& operator[](std::size_t index) { return entries[index]; }
    const ModEntry& operator[](std::size_t index) const { return entries[index]; }
    void clear() { Reset(0, 0); }
    void swap(ModEntries& other) noexcept;

private:
    std::vector<ModEntry> entries;
    std::unique_ptr<wchar_t[]> texts;
    std::size_t textUsed = 0;
    std::size_t textCapacity = 0;
};

// The texts one after another, as one string (an entry's texts joined with others for showing).
std::wstring Joined(std::initializer_list<std::wstring_view> parts);
