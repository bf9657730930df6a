/*
 * Edits and reads a table of source strings by key. The methods that change it call Modify first
 * so the transaction system can record the earlier state, and FindText turns an entry into a
 * localizable text under the table's namespace.
 */
#include "Internationalization/StringTable.h"

void UStringTable::SetNamespace(const FString& InNamespace)
{
	Modify();
	Namespace = InNamespace;
}

bool UStringTable::GetSourceString(const FString& Key, FString& OutSourceString) const
{
	const FString* Found = Entries.Find(Key);
	if (!Found)
	{
		return false;
	}
	OutSourceString = *Found;
	return true;
}

void UStringTable::SetSourceString(const FString& Key, const FString& SourceString)
{
	Modify();
	if (FString* Found = Entries.Find(Key))
	{
		*Found = SourceString;
		return;
	}
	Entries.Add(Key, SourceString);
}

bool UStringTable::RemoveSourceString(const FString& Key)
{
	if (!Entries.Contains(Key))
	{
		return false;
	}
	// Modify comes only after the key is known to exist, so a failed removal leaves the object
	// untouched.
	Modify();
	Entries.Remove(Key);
	return true;
}

void UStringTable::ClearSourceStrings()
{
	Modify();
	Entries.Empty();
}

void UStringTable::EnumerateSourceStrings(const TFunctionRef<bool(const FString& Key, const FString& SourceString)>& Callback) const
{
	for (const TPair<FString, FString>& Entry : Entries)
	{
		if (!Callback(Entry.Key, Entry.Value))
		{
			return;
		}
	}
}

FText UStringTable::FindText(const FString& Key) const
{
	const FString* Found = Entries.Find(Key);
	return Found ? FText::AsLocalizable_Advanced(*Namespace, *Key, *Found) : FText();
}
