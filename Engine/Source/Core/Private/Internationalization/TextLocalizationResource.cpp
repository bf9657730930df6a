#include "Internationalization/TextLocalizationResource.h"

#include "Math/UnrealMathUtility.h"
#include "Misc/FileHelper.h"

namespace
{
	const TCHAR* const LocResHeader = TEXT("LocRes 1");

	void AppendEscaped(FString& Out, const FString& Text)
	{
		for (const TCHAR Char : Text)
		{
			switch (Char)
			{
			case TEXT('\\'):
				Out += TEXT("\\\\");
				break;
			case TEXT('\t'):
				Out += TEXT("\\t");
				break;
			case TEXT('\n'):
				Out += TEXT("\\n");
				break;
			case TEXT('\r'):
				Out += TEXT("\\r");
				break;
			default:
				Out += Char;
				break;
			}
		}
	}

	// Splits one entry line into its four unescaped fields; false for anything else.
	bool ParseLine(const FString& Line, FString (&OutFields)[4])
	{
		int32 Field = 0;
		for (int32 Index = 0; Index < Line.Len(); ++Index)
		{
			const TCHAR Char = Line[Index];
			if (Char == TEXT('\t'))
			{
				if (++Field > 3)
				{
					return false;
				}
				continue;
			}
			if (Char != TEXT('\\'))
			{
				OutFields[Field] += Char;
				continue;
			}
			if (++Index >= Line.Len())
			{
				return false;
			}
			switch (Line[Index])
			{
			case TEXT('\\'):
				OutFields[Field] += TEXT('\\');
				break;
			case TEXT('t'):
				OutFields[Field] += TEXT('\t');
				break;
			case TEXT('n'):
				OutFields[Field] += TEXT('\n');
				break;
			case TEXT('r'):
				OutFields[Field] += TEXT('\r');
				break;
			default:
				return false;
			}
		}
		return Field == 3;
	}

	// AddEntry over views of the strings: the entry copies them only when it takes them.
	void AddOne(TMap<FTextId, FTextLocalizationResource::FEntry>& Entries, const FTextId& Id, FStringView SourceString, FStringView LocalizedString,
		const int32 Priority, const FTextKey& LocResID)
	{
		// One search of the table finds the entry or makes it: a refresh adds every text of every
		// source here, into tables of up to millions of entries.
		const int32 CountBefore = Entries.Num();
		FTextLocalizationResource::FEntry& Entry = Entries.FindOrAdd(Id);
		// Lower values win; an equal value keeps the entry that came first.
		if (Entries.Num() == CountBefore && Priority >= Entry.Priority)
		{
			return;
		}
		Entry.LocalizedString = FString(LocalizedString);
		Entry.SourceString = FString(SourceString);
		Entry.LocResID = LocResID;
		Entry.Priority = Priority;
	}
}

void FTextLocalizationResource::AddEntry(const FTextKey& InNamespace, const FTextKey& InKey, const FString& InSourceString,
	const FString& InLocalizedString, const int32 InPriority, const FTextKey& InLocResID)
{
	AddOne(Entries, FTextId(InNamespace, InKey), InSourceString, InLocalizedString, InPriority, InLocResID);
}

void FTextLocalizationResource::AddEntries(TArrayView<const FNewEntry> InEntries, const FTextKey& InLocResID)
{
	// A look-up waits on the table's memory twice (its bucket, then its chain), and one after
	// another the waits add up. Looking a group up first, with nothing waiting on each result, lets
	// the group's reads overlap; the adds then find what they read in the cache. Adding can grow
	// the table or add a text a later entry of the group names, so the results are not kept.
	constexpr int32 GroupSize = 16;
	for (int32 First = 0; First < InEntries.Num(); First += GroupSize)
	{
		const int32 End = FMath::Min(First + GroupSize, InEntries.Num());
		uintptr_t Found = 0;
		for (int32 Index = First; Index < End; ++Index)
		{
			Found ^= reinterpret_cast<uintptr_t>(Entries.Find(InEntries[Index].Id));
		}
		// Kept, so that the look-ups are made.
		volatile uintptr_t Sink = Found;
		(void)Sink;
		for (int32 Index = First; Index < End; ++Index)
		{
			const FNewEntry& New = InEntries[Index];
			AddOne(Entries, New.Id, New.SourceString, New.LocalizedString, New.Priority, InLocResID);
		}
	}
}

void FTextLocalizationResource::Append(const FTextLocalizationResource& Other)
{
	for (const auto& Pair : Other.Entries)
	{
		AddEntry(Pair.Key.GetNamespace(), Pair.Key.GetKey(), Pair.Value.SourceString, Pair.Value.LocalizedString, Pair.Value.Priority, Pair.Value.LocResID);
	}
}

bool FTextLocalizationResource::SaveToFile(const FString& Filename) const
{
	FString Text = LocResHeader;
	Text += TEXT('\n');
	for (const auto& Pair : Entries)
	{
		AppendEscaped(Text, Pair.Key.GetNamespace().ToString());
		Text += TEXT('\t');
		AppendEscaped(Text, Pair.Key.GetKey().ToString());
		Text += TEXT('\t');
		AppendEscaped(Text, Pair.Value.SourceString);
		Text += TEXT('\t');
		AppendEscaped(Text, Pair.Value.LocalizedString);
		Text += TEXT('\n');
	}
	return FFileHelper::SaveStringToFile(Text, *Filename, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
}

bool FTextLocalizationResource::LoadFromFile(const FString& Filename, const int32 InPriority)
{
	TArray<FString> Lines;
	if (!FFileHelper::LoadFileToStringArray(Lines, *Filename) || Lines.IsEmpty() || Lines[0] != LocResHeader)
	{
		return false;
	}
	FTextLocalizationResource Loaded;
	for (int32 Index = 1; Index < Lines.Num(); ++Index)
	{
		if (Lines[Index].IsEmpty() && Index == Lines.Num() - 1)
		{
			break;
		}
		FString Fields[4];
		if (!ParseLine(Lines[Index], Fields))
		{
			return false;
		}
		Loaded.AddEntry(Fields[0], Fields[1], Fields[2], Fields[3], InPriority, Filename);
	}
	Append(Loaded);
	return true;
}
