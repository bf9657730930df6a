/*
 * Reads the lists and required strings that the manifest readers share, checking each value before
 * it is stored. The string helpers build on one another: ReadRequired decides, RequireString adds
 * the message, and the dependency reader calls RequireString for each entry. ReadIdentifierList
 * likewise runs ReadStringList first and then checks the characters. The readers stop at the first
 * bad entry, and the lists keep what was added before it, so a caller has to drop the output after
 * a failure.
 */
#include "Packages/QuorvelManifestInternal.h"

#include "Common/QuorvelFailure.h"
#include "Packages/QuorvelManifestMessages.h"
#include "Common/QuorvelAscii.h"
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"
#include "QuorvelVersionRange.h"

#include "Misc/PackageName.h"

#include <cmath>

using QuorvelFailure::Fail;

namespace
{
	using QuorvelManifest::FJsonArray;
	using QuorvelManifest::ElementObject;
	using QuorvelManifest::RequireString;

	// Checked against the JSON array of one call, before anything is appended; entries already in
	// OutList do not count towards it.
	constexpr int32 MaxStringListEntries = 4096;
	constexpr int32 MaxDependencies = 128;

	// The two lists of Mods a manifest names with versions.
	enum class EDependencyList : uint8
	{
		Dependencies,
		Conflicts,
	};

	// Reads the "dependencies" or "conflicts" list into Out.
	bool ReadDependencyList(const FJsonObject& Root, EDependencyList List, FQuorvelManifest& Out, QuorvelManifest::EVersionRules Rules, FString& OutError)
	{
		// Out.Id must already be read, because an entry that names the manifest itself is refused
		// below.
		const bool bConflicts = List == EDependencyList::Conflicts;
		const bool bRanges = Rules == QuorvelManifest::EVersionRules::Ranges;
		const TCHAR* Key = bConflicts ? TEXT("conflicts") : TEXT("dependencies");
		if (!Root.HasField(Key))
		{
			return true;
		}
		const FJsonArray* Entries = nullptr;
		// Under ExactVersions an empty "conflicts" array still passes; one entry is enough to
		// refuse it.
		if (!Root.TryGetArrayField(Key, Entries) || Entries->Num() > MaxDependencies || (bConflicts && !bRanges && Entries->Num() > 0))
		{
			return Fail(OutError, QuorvelManifestMessages::InvalidDependencyList);
		}
		TMap<FString, FString>& Into = bConflicts ? Out.Conflicts : Out.Dependencies;
		for (const TSharedPtr<FJsonValue>& Value : *Entries)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FString Id;
			FString Version;
			if (!RequireString(*Entry, TEXT("id"), Id, OutError) || !RequireString(*Entry, TEXT("version"), Version, OutError))
			{
				return false;
			}
			bool bOptional = false;
			// Without the key the entry is a required dependency. A conflict may not carry
			// "optional" at all, not even as false, while a dependency under ExactVersions may say
			// false but not true.
			const bool bOptionalOk = !Entry->HasField(TEXT("optional"))
				|| (Entry->TryGetBoolField(TEXT("optional"), bOptional) && !bConflicts && (bRanges || !bOptional));
			const bool bVersionOk = bRanges ? QuorvelVersions::IsValidRange(Version) : QuorvelFiles::IsVersion(Version);
			if (!bOptionalOk || !QuorvelFiles::IsId(Id) || Id == Out.Id || Into.Contains(Id) || !bVersionOk)
			{
				return Fail(OutError, QuorvelManifestMessages::InvalidDependency);
			}
			Into.Add(Id, Version);
			if (bOptional)
			{
				Out.OptionalDependencies.Add(Id);
			}
		}
		return true;
	}
}

FString QuorvelManifest::MissingString(const TCHAR* Key)
{
	return FString(QuorvelManifestMessages::InvalidString) + Key + TEXT("'");
}

// Reads into a local first, so Out keeps its old value when the key is missing, empty or too long.
// TryGetStringField also converts a JSON number or Boolean to text; RequireStrictString is the
// variant that refuses those.
bool QuorvelManifest::ReadRequired(const FJsonObject& Object, const TCHAR* Key, FString& Out)
{
	FString Value;
	if (!Object.TryGetStringField(Key, Value) || Value.IsEmpty() || Value.Len() > QuorvelManifest::MaxRequiredString)
	{
		return false;
	}
	Out = MoveTemp(Value);
	return true;
}

bool QuorvelManifest::RequireString(const FJsonObject& Object, const TCHAR* Key, FString& Out, FString& OutError)
{
	return ReadRequired(Object, Key, Out) || Fail(OutError, MissingString(Key));
}

bool QuorvelManifest::IsRequiredStringValue(const TSharedPtr<FJsonValue>& Value)
{
	return Value.IsValid() && Value->Type == EJson::String && !Value->AsString().IsEmpty()
		&& Value->AsString().Len() <= QuorvelManifest::MaxRequiredString;
}

bool QuorvelManifest::RequireStrictString(const FJsonObject& Object, const TCHAR* Key, FString& Out, FString& OutError)
{
	// An absent key gives a null value here, which IsRequiredStringValue refuses along with the
	// wrong kinds.
	const TSharedPtr<FJsonValue> Value = Object.TryGetField(Key);
	if (!IsRequiredStringValue(Value))
	{
		return Fail(OutError, MissingString(Key));
	}
	Out = Value->AsString();
	return true;
}

// Callers cast the number to an integer afterwards, so Max has to fit the target type. With bounds
// 5 and 11, 9.0 passes, 9.5 fails because it truncates to 9, and 12 fails the range.
bool QuorvelManifest::IsWholeNumber(double Value, double Min, double Max)
{
	return std::isfinite(Value) && std::trunc(Value) == Value && Value >= Min && Value <= Max;
}

TSharedPtr<FJsonObject> QuorvelManifest::ElementObject(const TSharedPtr<FJsonValue>& Value)
{
	return Value.IsValid() ? Value->AsObject() : MakeShared<FJsonObject>();
}

bool QuorvelManifest::ElementString(const TSharedPtr<FJsonValue>& Value, FString& Out)
{
	return Value.IsValid() && Value->TryGetString(Out);
}

FString QuorvelManifest::GuidDigits(const FGuid& Guid)
{
	return Guid.ToString(EGuidFormats::Digits);
}

// With the root "/QV_1/" the path "/QV_1/Foo.Foo" loses its first 6 characters and is judged as
// "/Game/Foo.Foo". An empty root is refused first, since every path would start with it.
bool QuorvelManifest::IsOwnedObjectPath(const FString& Path, const FString& NamespaceRoot)
{
	if (NamespaceRoot.IsEmpty() || !Path.StartsWith(NamespaceRoot) || Path.Contains(TEXT("..")) || Path.Contains(TEXT(":")))
	{
		return false;
	}
	return FPackageName::IsValidObjectPath(TEXT("/Game/") + Path.RightChop(NamespaceRoot.Len()));
}

bool QuorvelManifest::ReadStringList(const FJsonObject& Object, const FString& Key, TArray<FString>& OutList)
{
	const FJsonArray* Values = nullptr;
	if (!Object.TryGetArrayField(Key, Values) || Values->Num() > MaxStringListEntries)
	{
		return false;
	}
	TSet<FString> Seen;
	// Entries from earlier calls count as duplicates too, so several keys can be read into one
	// list without repeats between them.
	for (const FString& Existing : OutList)
	{
		Seen.Add(Existing);
	}
	OutList.Reserve(OutList.Num() + Values->Num());
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		FString Text;
		if (!ElementString(Value, Text) || Text.Len() > QuorvelManifest::MaxRequiredString || Seen.Contains(Text))
		{
			return false;
		}
		Seen.Add(Text);
		OutList.Add(MoveTemp(Text));
	}
	return true;
}

bool QuorvelManifest::ReadIdentifierList(const FJsonObject& Root, const FString& Key, TArray<FString>& OutList, int32 MaxCount, EIdentifierKind Kind)
{
	const bool bCapabilityIds = Kind == EIdentifierKind::CapabilityId;
	if (!Root.HasField(Key))
	{
		return true;
	}
	// The count covers the whole of OutList, including entries it held before the call.
	if (!ReadStringList(Root, Key, OutList) || OutList.Num() > MaxCount)
	{
		return false;
	}
	const int32 MaxLength = bCapabilityIds ? 64 : 128;
	for (const FString& Entry : OutList)
	{
		if (Entry.IsEmpty() || Entry.Len() > MaxLength)
		{
			return false;
		}
		// Digits and the separator are accepted only after the first character: as a CapabilityId
		// "net-2" passes, "2-net" fails at index 0 and "Net" fails on its capital.
		for (int32 Index = 0; Index < Entry.Len(); ++Index)
		{
			const TCHAR Char = Entry[Index];
			const bool bLetter = bCapabilityIds ? (Char >= 'a' && Char <= 'z') : QuorvelAscii::IsLetter(Char);
			const bool bOther = QuorvelAscii::IsDigit(Char) || Char == (bCapabilityIds ? TCHAR('-') : TCHAR('_'));
			if (!(bLetter || (Index > 0 && bOther)))
			{
				return false;
			}
		}
	}
	return true;
}

bool QuorvelManifest::ReadDependencies(const TSharedPtr<FJsonObject>& Root, FQuorvelManifest& Out, EVersionRules Rules, FString& OutError)
{
	if (!Root.IsValid())
	{
		return Fail(OutError, QuorvelManifestMessages::InvalidDependencyList);
	}
	return ReadDependencyList(*Root, EDependencyList::Dependencies, Out, Rules, OutError)
		&& ReadDependencyList(*Root, EDependencyList::Conflicts, Out, Rules, OutError);
}
