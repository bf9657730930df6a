#pragma once

#include "CoreTypes.h"
#include "Containers/ArrayView.h"
#include "Containers/Map.h"
#include "Containers/StringView.h"
#include "Containers/UnrealString.h"
#include "Internationalization/TextKey.h"

// The entries one load gathers: for each text identity, the translation that wins.
//
// Rules of AddEntry: for one identity the entry with the lowest priority value wins; of entries with
// equal priority the one added first stays. The source string is kept with the entry, and a text
// shows the localized string only while its own source string equals it exactly (a text whose
// source was edited keeps showing its new source until it is translated again).
class CORE_API FTextLocalizationResource
{
public:
	struct FEntry
	{
		FString LocalizedString;
		FString SourceString;
		// Where the entry came from (a .locres path or a source's own id); may be empty.
		FTextKey LocResID;
		int32 Priority = 0;
	};

	void AddEntry(const FTextKey& InNamespace, const FTextKey& InKey, const FString& InSourceString, const FString& InLocalizedString,
		const int32 InPriority, const FTextKey& InLocResID = FTextKey());

	// One entry for AddEntries; its strings are the caller's, read during the call.
	struct FNewEntry
	{
		FTextId Id;
		FStringView SourceString;
		FStringView LocalizedString;
		int32 Priority = 0;
	};
	// AddEntry of each entry in turn, with the same rules and the same result. The texts of a few
	// entries are looked up together before those entries are added, so that in a table of a million
	// entries their reads of memory overlap instead of waiting one after another.
	void AddEntries(TArrayView<const FNewEntry> InEntries, const FTextKey& InLocResID = FTextKey());

	// Adds every entry of another resource under the same rules, in its order.
	void Append(const FTextLocalizationResource& Other);

	// Compiled resource files (".locres"). The format is this engine's own: UTF-8 text, the line
	// "LocRes 1", then one line per entry with namespace, key, source string and localized string
	// separated by tabs; a backslash, a tab, a line feed and a carriage return inside a field are
	// written as a backslash followed by "\\", "t", "n" and "r". Entries are written in the resource's order.
	bool SaveToFile(const FString& Filename) const;
	// Adds the file's entries with the given priority and the file name as their resource id. False,
	// with nothing added, when the file is missing or not in the format.
	bool LoadFromFile(const FString& Filename, const int32 InPriority);

	bool IsEmpty() const { return Entries.IsEmpty(); }
	const FEntry* FindEntry(const FTextId& InTextId) const { return Entries.Find(InTextId); }

	TMap<FTextId, FEntry> Entries;
};
