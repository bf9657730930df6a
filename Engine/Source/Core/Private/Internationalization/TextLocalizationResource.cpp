#include "Internationalization/TextLocalizationResource.h"

void FTextLocalizationResource::AddEntry(const FTextKey& InNamespace, const FTextKey& InKey, const FString& InSourceString,
	const FString& InLocalizedString, const int32 InPriority, const FTextKey& InLocResID)
{
	const FTextId Id(InNamespace, InKey);
	if (FEntry* Existing = Entries.Find(Id))
	{
		// Lower values win; an equal value keeps the entry that came first.
		if (InPriority >= Existing->Priority)
		{
			return;
		}
		Existing->LocalizedString = InLocalizedString;
		Existing->SourceString = InSourceString;
		Existing->LocResID = InLocResID;
		Existing->Priority = InPriority;
		return;
	}
	FEntry& Entry = Entries.Add(Id);
	Entry.LocalizedString = InLocalizedString;
	Entry.SourceString = InSourceString;
	Entry.LocResID = InLocResID;
	Entry.Priority = InPriority;
}

void FTextLocalizationResource::Append(const FTextLocalizationResource& Other)
{
	for (const auto& Pair : Other.Entries)
	{
		AddEntry(Pair.Key.GetNamespace(), Pair.Key.GetKey(), Pair.Value.SourceString, Pair.Value.LocalizedString, Pair.Value.Priority, Pair.Value.LocResID);
	}
}
