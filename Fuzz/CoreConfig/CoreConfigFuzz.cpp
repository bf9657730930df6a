// Ini text comes from files that people and other programs edit. The reader must take any text,
// and whatever it read must survive being written and read again: every section is rewritten from
// the parsed entries and parsed a second time.

#include "Misc/ConfigCacheIni.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	TArray<TCHAR> Units;
	for (size_t Index = 0; Index + 1 < Size; Index += 2)
	{
		const TCHAR Unit = static_cast<TCHAR>(Data[Index] | (Data[Index + 1] << 8));
		if (Unit != 0)
		{
			Units.Add(Unit);
		}
	}
	const FString Text(Units.Num(), Units.GetData());

	FConfigFile Parsed;
	Parsed.ProcessInputFileContents(Text);

	// Unchanged content is written back exactly as it was read.
	const FString Unchanged = Parsed.GenerateText();
	FConfigFile Again;
	Again.ProcessInputFileContents(Unchanged);
	Require(Again.GenerateText().Equals(Unchanged, ESearchCase::CaseSensitive));

	// Rewrite every section from its entries.
	TArray<FString> Names;
	Parsed.GetSectionNames(Names);
	FConfigFile Rewritten = Parsed;
	for (const FString& Name : Names)
	{
		const TArray<FConfigEntry> Entries = Parsed.FindSection(Name)->GetEntries();
		Rewritten.EmptySection(*Name);
		for (const FConfigEntry& Entry : Entries)
		{
			TArray<FString> Values;
			Parsed.GetArray(*Name, *Entry.Key, Values);
			Rewritten.SetArray(*Name, *Entry.Key, Values);
		}
	}
	FConfigFile Reread;
	Reread.ProcessInputFileContents(Rewritten.GenerateText());
	for (const FString& Name : Names)
	{
		const FConfigSection* Original = Parsed.FindSection(Name);
		const FConfigSection* Result = Reread.FindSection(Name);
		Require(Result != nullptr);
		// Values of one key keep their order; keys may be regrouped, so compare per key.
		for (const FConfigEntry& Entry : Original->GetEntries())
		{
			TArray<FString> Before;
			TArray<FString> After;
			Original->MultiFind(Entry.Key, Before);
			Result->MultiFind(Entry.Key, After);
			Require(Before.Num() == After.Num());
			for (int32 Index = 0; Index < Before.Num(); ++Index)
			{
				Require(Before[Index].Equals(After[Index], ESearchCase::CaseSensitive));
			}
		}
		Require(Original->Num() == Result->Num());
	}
	return 0;
}
