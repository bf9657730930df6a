#include "Work/PreviewRows.h"

#include "LauncherPaths.h"

#include <string_view>
#include <utility>

namespace
{
// One Mod's texts, taken out of the document before they are copied into the entries' block.
struct TakenMod
{
    std::wstring id;
    std::wstring name;
    std::wstring authorName;
    std::wstring supportedGameVersions;
    std::wstring modProject;
    std::wstring coverPath;

    std::size_t Length() const
    {
        return id.size() + name.size() + authorName.size() + supportedGameVersions.size() + modProject.size() + coverPath.size();
    }
};

std::wstring JoinTexts(const JsonValue& array)
{
    std::wstring joined;
    for (const JsonValue& item : array.items)
    {
        joined += (joined.empty() ? L"" : L", ") + item.text;
    }
    return joined;
}

// The texts moved out of one Mod of the preview in a single pass over its members (a look-up per
// field would visit the members again for each).
TakenMod TakeMod(JsonValue& element)
{
    TakenMod mod;
    for (auto& [key, value] : element.members)
    {
        const std::wstring_view name(key);
        if (name == L"id")
        {
            mod.id = std::move(value.text);
        }
        else if (name == L"name")
        {
            mod.name = std::move(value.text);
        }
        else if (name == L"modProject")
        {
            mod.modProject = std::move(value.text);
        }
        else if (name == L"authorName")
        {
            mod.authorName = std::move(value.text);
        }
        else if (name == L"supportedGameVersions")
        {
            mod.supportedGameVersions = JoinTexts(value);
        }
        else if (name == L"coverPath")
        {
            mod.coverPath = std::move(value.text);
        }
    }
    return mod;
}
} // namespace

void TakePreviewRows(WorkResult& result)
{
    if (!result.ok)
    {
        return;
    }
    JsonValue& json = result.json;
    result.sdkFile = json.Member(L"sdkFile").text;
    result.gameDisplayName = json.Member(L"gameInfo").Member(L"displayName").text;
    if (result.gameDisplayName.empty())
    {
        result.gameDisplayName = json.Member(L"gameId").text;
    }
    result.gameVersion = json.Member(L"gameVersion").text;
    result.engineVersion = json.Member(L"engineVersion").text;

    std::vector<TakenMod> listed;
    std::size_t textLength = 0;
    if (const auto mods = json.members.find(L"mods"); mods != json.members.end())
    {
        listed.reserve(mods->second.items.size());
        for (JsonValue& element : mods->second.items)
        {
            TakenMod mod = TakeMod(element);
            if (mod.id.empty() || mod.name.empty() || !EndsWithNoCase(mod.modProject, L".umod"))
            {
                continue;
            }
            textLength += mod.Length();
            listed.push_back(std::move(mod));
        }
    }
    // The document is freed here, on the worker, where it was made.
    result.json = JsonValue{};

    result.mods.Reset(listed.size(), textLength);
    for (const TakenMod& mod : listed)
    {
        ModEntry entry;
        entry.id = result.mods.Keep(mod.id);
        entry.name = result.mods.Keep(mod.name);
        entry.authorName = result.mods.Keep(mod.authorName);
        entry.supportedGameVersions = result.mods.Keep(mod.supportedGameVersions);
        entry.modProject = result.mods.Keep(mod.modProject);
        entry.coverPath = result.mods.Keep(mod.coverPath);
        // A second Mod with the same source finds the cover already taken and draws the placeholder.
        if (const auto cover = result.covers.find(mod.modProject); cover != result.covers.end())
        {
            entry.cover = std::move(cover->second);
        }
        result.mods.Add(std::move(entry));
    }
    result.covers.clear();
}
