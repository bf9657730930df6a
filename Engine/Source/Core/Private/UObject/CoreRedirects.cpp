/*
 * Maps old names of objects, classes, properties, packages and the like to new ones, using rules
 * kept in one process-wide list behind a mutex. Rules come from the CoreRedirects section of a
 * config file, where an entry is parsed into an old and a new name, or straight from a caller;
 * both ways end in AddRedirectList. A lookup takes a name already split into package, outer and
 * object, finds the first rule whose type and old name fit, and lays that rule's new name over it.
 */
#include "UObject/CoreRedirects.h"

#include "Logging/CoreLogCategories.h"
#include "Misc/ConfigCacheIni.h"
#include "Templates/Tuple.h"

#include <mutex>

namespace
{
	struct FRedirectStore
	{
		// Guards Redirects. A std::mutex is not recursive, so code holding it must not call a
		// function that locks it again.
		std::mutex Mutex;
		TArray<FCoreRedirect> Redirects;
	};

	FRedirectStore& GetStore()
	{
		// Created on first use and never deleted, so the store stays usable while other static
		// objects are destroyed at exit.
		static FRedirectStore* Store = new FRedirectStore();
		return *Store;
	}

	struct FListKind
	{
		const TCHAR* Key;
		ECoreRedirectFlags Flags;
	};

	const FListKind GListKinds[] = {
		{TEXT("ObjectRedirects"), ECoreRedirectFlags::Type_Object},
		{TEXT("ClassRedirects"), ECoreRedirectFlags::Type_Class},
		{TEXT("StructRedirects"), ECoreRedirectFlags::Type_Struct},
		{TEXT("EnumRedirects"), ECoreRedirectFlags::Type_Enum},
		{TEXT("FunctionRedirects"), ECoreRedirectFlags::Type_Function},
		{TEXT("PropertyRedirects"), ECoreRedirectFlags::Type_Property},
		{TEXT("PackageRedirects"), ECoreRedirectFlags::Type_Package},
	};

	// Scans from the end and treats "." and ":" alike: "B:C.D" gives 3, which parts "B:C" from
	// "D".
	int32 FindLastDelimiter(const FString& Text)
	{
		for (int32 Index = Text.Len() - 1; Index >= 0; --Index)
		{
			if (Text[Index] == TEXT('.') || Text[Index] == TEXT(':'))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// Reads the fields of "(Key=Value,Key="Quoted",Key=(Nested))" into key/value pairs; false when the
	// text is not in that form.
	bool ParseStructText(const FString& Text, TArray<TPair<FString, FString>>& OutFields)
	{
		const FString Trimmed = Text.TrimStartAndEnd();
		// The length test comes first because the index reads after it need a character to look
		// at. "()" passes and yields no fields.
		if (Trimmed.Len() < 2 || Trimmed[0] != TEXT('(') || Trimmed[Trimmed.Len() - 1] != TEXT(')'))
		{
			return false;
		}
		int32 Index = 1;
		const int32 End = Trimmed.Len() - 1;
		while (Index < End)
		{
			while (Index < End && (Trimmed[Index] == TEXT(' ') || Trimmed[Index] == TEXT(',') || Trimmed[Index] == TEXT('\t')))
			{
				++Index;
			}
			if (Index >= End)
			{
				break;
			}
			const int32 KeyStart = Index;
			while (Index < End && Trimmed[Index] != TEXT('='))
			{
				++Index;
			}
			if (Index >= End)
			{
				// Text left over without a "=" fails the whole parse. Pairs read before it stay in
				// OutFields, so callers must heed the result.
				return false;
			}
			const FString Key = Trimmed.Mid(KeyStart, Index - KeyStart).TrimStartAndEnd();
			++Index;
			FString Value;
			if (Index < End && Trimmed[Index] == TEXT('"'))
			{
				++Index;
				while (Index < End && Trimmed[Index] != TEXT('"'))
				{
					// The backslash is dropped and the next character taken as it is, so an
					// escaped quote does not end the value.
					if (Trimmed[Index] == TEXT('\\') && Index + 1 < End)
					{
						++Index;
					}
					Value.AppendChar(Trimmed[Index++]);
				}
				if (Index >= End)
				{
					return false;
				}
				++Index;
			}
			else
			{
				int32 Depth = 0;
				bool bInQuotes = false;
				const int32 ValueStart = Index;
				// A comma ends the value only outside quotes and brackets: in "(A=(X=1,Y=2),B=3)"
				// the value of A is "(X=1,Y=2)", brackets included.
				while (Index < End && (bInQuotes || Depth > 0 || Trimmed[Index] != TEXT(',')))
				{
					const TCHAR Char = Trimmed[Index];
					if (Char == TEXT('"'))
					{
						bInQuotes = !bInQuotes;
					}
					else if (!bInQuotes && Char == TEXT('('))
					{
						++Depth;
					}
					else if (!bInQuotes && Char == TEXT(')'))
					{
						--Depth;
					}
					++Index;
				}
				// Catches an unclosed bracket or quote, and a surplus ")" that left Depth below
				// zero.
				if (Depth != 0 || bInQuotes)
				{
					return false;
				}
				Value = Trimmed.Mid(ValueStart, Index - ValueStart).TrimStartAndEnd();
			}
			if (Key.IsEmpty())
			{
				return false;
			}
			OutFields.Add(TPair<FString, FString>(Key, Value));
		}
		return true;
	}
}

// A leading "/" marks a package name that runs to the first "."; the last delimiter in the rest
// parts outer from object. "/Game/A.B:C" gives package "/Game/A", outer "B" and object "C", while
// "/Game/A" gives only a package and "Speed" only an object.
FCoreRedirectObjectName::FCoreRedirectObjectName(const FString& InString)
{
	FString Rest = InString.TrimStartAndEnd();
	if (Rest.StartsWith(TEXT("/")))
	{
		int32 Dot = INDEX_NONE;
		if (!Rest.FindChar(TEXT('.'), Dot))
		{
			PackageName = FName(*Rest);
			return;
		}
		PackageName = FName(*Rest.Left(Dot));
		Rest = Rest.Mid(Dot + 1);
	}
	const int32 Split = FindLastDelimiter(Rest);
	if (Split == INDEX_NONE)
	{
		ObjectName = Rest.IsEmpty() ? FName() : FName(*Rest);
		return;
	}
	OuterName = FName(*Rest.Left(Split));
	ObjectName = FName(*Rest.Mid(Split + 1));
}

// Joins the parts that are set: package "/Game/A", outer "B:C" and object "D" give
// "/Game/A.B:C.D". Without a package the last joint is ".", so "B:C" parsed and written again
// reads "B.C".
FString FCoreRedirectObjectName::ToString() const
{
	FString Result;
	if (!PackageName.IsNone())
	{
		Result = PackageName.ToString();
	}
	if (!OuterName.IsNone())
	{
		if (!Result.IsEmpty())
		{
			Result += TEXT(".");
		}
		Result += OuterName.ToString();
	}
	if (!ObjectName.IsNone())
	{
		if (!OuterName.IsNone())
		{
			// ":" follows the first object below the package, "." any deeper one.
			const bool bFirstBelowPackage = !PackageName.IsNone() && !OuterName.ToString().Contains(TEXT(":"));
			Result += bFirstBelowPackage ? TEXT(":") : TEXT(".");
		}
		else if (!Result.IsEmpty())
		{
			Result += TEXT(".");
		}
		Result += ObjectName.ToString();
	}
	return Result;
}

// A part unset in this name is a wildcard, and a part set here must be equal in Other. The test is
// therefore one-way: "Speed" matches "Actor.Speed", but not the reverse.
bool FCoreRedirectObjectName::Matches(const FCoreRedirectObjectName& Other) const
{
	return (ObjectName.IsNone() || ObjectName == Other.ObjectName) && (OuterName.IsNone() || OuterName == Other.OuterName)
		&& (PackageName.IsNone() || PackageName == Other.PackageName);
}

FCoreRedirect::FCoreRedirect(ECoreRedirectFlags InRedirectFlags, const FString& InOldName, const FString& InNewName)
	: RedirectFlags(InRedirectFlags)
{
	// A package name is stored whole, since parsing would file one without a leading "/" under
	// ObjectName.
	if (EnumHasAnyFlags(InRedirectFlags, ECoreRedirectFlags::Type_Package))
	{
		OldName.PackageName = FName(*InOldName.TrimStartAndEnd());
		NewName.PackageName = FName(*InNewName.TrimStartAndEnd());
	}
	else
	{
		OldName = FCoreRedirectObjectName(InOldName);
		NewName = FCoreRedirectObjectName(InNewName);
	}
}

// Replaces only the parts NewName sets: "Pace" turns "/Game/A.B:Speed" into "/Game/A.B:Pace". It
// does not test for a match; GetRedirectedName does so first.
FCoreRedirectObjectName FCoreRedirect::RedirectName(const FCoreRedirectObjectName& OldObjectName) const
{
	FCoreRedirectObjectName Result = OldObjectName;
	if (!NewName.ObjectName.IsNone())
	{
		Result.ObjectName = NewName.ObjectName;
	}
	if (!NewName.OuterName.IsNone())
	{
		Result.OuterName = NewName.OuterName;
	}
	if (!NewName.PackageName.IsNone())
	{
		Result.PackageName = NewName.PackageName;
	}
	return Result;
}

// Returns how many rules were stored. A missing file or section gives 0 without a warning.
int32 FCoreRedirects::ReadRedirectsFromIni(const FString& IniName)
{
	if (!GConfig)
	{
		UE_LOG(LogCore, Warning, TEXT("Core redirects: the config system is not initialized; nothing read from %s"), *IniName);
		return 0;
	}
	const FConfigFile* File = GConfig->Find(IniName);
	const FConfigSection* Section = File ? File->FindSection(TEXT("CoreRedirects")) : nullptr;
	if (!Section)
	{
		return 0;
	}
	// Gathered first and added in one call, so the store is locked once and not during parsing.
	TArray<FCoreRedirect> Redirects;
	for (const FConfigEntry& Entry : Section->GetEntries())
	{
		const FListKind* Kind = nullptr;
		for (const FListKind& Candidate : GListKinds)
		{
			if (Entry.Key == Candidate.Key)
			{
				Kind = &Candidate;
			}
		}
		if (!Kind)
		{
			UE_LOG(LogCore, Warning, TEXT("Core redirects: unknown list %s in %s"), *Entry.Key, *IniName);
			continue;
		}
		TArray<TPair<FString, FString>> Fields;
		FString OldText;
		FString NewText;
		bool bSubstring = false;
		if (ParseStructText(Entry.Value, Fields))
		{
			for (const TPair<FString, FString>& Field : Fields)
			{
				if (Field.Key == TEXT("OldName"))
				{
					OldText = Field.Value;
				}
				else if (Field.Key == TEXT("NewName"))
				{
					NewText = Field.Value;
				}
				else if (Field.Key == TEXT("MatchSubstring"))
				{
					bSubstring = Field.Value.ToBool();
				}
			}
		}
		// An entry that failed to parse also lands here, as both texts are still empty.
		if (OldText.IsEmpty() || NewText.IsEmpty())
		{
			UE_LOG(LogCore, Warning, TEXT("Core redirects: %s=%s in %s needs OldName and NewName; skipped"), *Entry.Key, *Entry.Value, *IniName);
			continue;
		}
		ECoreRedirectFlags Flags = Kind->Flags;
		if (bSubstring)
		{
			Flags |= ECoreRedirectFlags::Option_MatchSubstring;
		}
		Redirects.Add(FCoreRedirect(Flags, OldText, NewText));
	}
	return AddRedirectList(Redirects, IniName);
}

// Appends without looking for duplicates: a second rule for the same type and old name is stored
// and counted, but the earlier one wins in lookups.
int32 FCoreRedirects::AddRedirectList(const TArray<FCoreRedirect>& Redirects, const FString& SourceString)
{
	(void)SourceString;
	FRedirectStore& Store = GetStore();
	std::lock_guard<std::mutex> Lock(Store.Mutex);
	int32 Added = 0;
	for (const FCoreRedirect& Redirect : Redirects)
	{
		if (!Redirect.OldName.IsValid() || !Redirect.NewName.IsValid())
		{
			continue;
		}
		Store.Redirects.Add(Redirect);
		++Added;
	}
	return Added;
}

FCoreRedirectObjectName FCoreRedirects::GetRedirectedName(ECoreRedirectFlags Type, const FCoreRedirectObjectName& OldObjectName)
{
	FRedirectStore& Store = GetStore();
	std::lock_guard<std::mutex> Lock(Store.Mutex);
	// Option bits are dropped so that only types are compared; one shared type bit is enough.
	const ECoreRedirectFlags WantedTypes = Type & ECoreRedirectFlags::Type_AllMask;
	// The order of adding decides, and a result is not looked up again: with A to B and B to C
	// stored, A gives B.
	for (const FCoreRedirect& Redirect : Store.Redirects)
	{
		if (EnumHasAnyFlags(Redirect.RedirectFlags & ECoreRedirectFlags::Type_AllMask, WantedTypes) && Redirect.OldName.Matches(OldObjectName))
		{
			return Redirect.RedirectName(OldObjectName);
		}
	}
	return OldObjectName;
}

// Compares result and input, so a rule that maps a name to itself does not count.
bool FCoreRedirects::IsRedirected(ECoreRedirectFlags Type, const FCoreRedirectObjectName& OldObjectName)
{
	return !(GetRedirectedName(Type, OldObjectName) == OldObjectName);
}

int32 FCoreRedirects::GetNumRedirects()
{
	FRedirectStore& Store = GetStore();
	std::lock_guard<std::mutex> Lock(Store.Mutex);
	return Store.Redirects.Num();
}

void FCoreRedirects::Reset()
{
	FRedirectStore& Store = GetStore();
	std::lock_guard<std::mutex> Lock(Store.Mutex);
	Store.Redirects.Reset();
}
