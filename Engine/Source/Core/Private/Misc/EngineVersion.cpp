/*
 * Compares, prints and parses versions made of major, minor, patch, changelist and branch, and
 * keeps the process-wide current version behind a mutex. Parse accepts the full text that ToString
 * writes, as well as the form that ends at the patch or the changelist.
 */
#include "Misc/EngineVersion.h"

#include <mutex>

namespace
{
	std::mutex GCurrentMutex;

	// A function-local static is built on first use, so initialisers in other files can ask for
	// the version whatever order they run in.
	FEngineVersion& CurrentStorage()
	{
		static FEngineVersion Version(5, 0, 3, 0, FString());
		return Version;
	}

	// Decimal digits at Text[Pos] up to a value of Max; false when there are none or too many.
	bool ReadNumber(const FString& Text, int32& Pos, uint64 Max, uint64& Out)
	{
		const int32 Start = Pos;
		uint64 Value = 0;
		while (Pos < Text.Len() && Text[Pos] >= '0' && Text[Pos] <= '9')
		{
			Value = Value * 10 + static_cast<uint64>(Text[Pos] - '0');
			// Testing after each digit keeps Value from overflowing: it is at most Max before the
			// next multiplication, and callers here pass no more than 32 bits. With a Max of
			// 65535, the text 65536 fails at its last digit.
			if (Value > Max)
			{
				return false;
			}
			++Pos;
		}
		Out = Value;
		return Pos > Start;
	}
}

// The first part that differs decides, from major downwards: 5.1.0 beats 5.0.9 at Minor.
// OutComponent may be null and otherwise receives the deciding part.
EVersionComparison FEngineVersionBase::GetNewest(const FEngineVersionBase& First, const FEngineVersionBase& Second, EVersionComponent* OutComponent)
{
	auto Result = [OutComponent](EVersionComponent Component, EVersionComparison Comparison)
	{
		if (OutComponent)
		{
			*OutComponent = Component;
		}
		return Comparison;
	};
	if (First.Major != Second.Major)
	{
		return Result(EVersionComponent::Major, First.Major > Second.Major ? EVersionComparison::First : EVersionComparison::Second);
	}
	if (First.Minor != Second.Minor)
	{
		return Result(EVersionComponent::Minor, First.Minor > Second.Minor ? EVersionComparison::First : EVersionComparison::Second);
	}
	if (First.Patch != Second.Patch)
	{
		return Result(EVersionComponent::Patch, First.Patch > Second.Patch ? EVersionComparison::First : EVersionComparison::Second);
	}
	// Changelists count only when both sides have one; otherwise versions with equal numbers tie.
	if (First.HasChangelist() && Second.HasChangelist() && First.Changelist != Second.Changelist)
	{
		return Result(EVersionComponent::Changelist, First.Changelist > Second.Changelist ? EVersionComparison::First : EVersionComparison::Second);
	}
	// A tie is reported with Branch as the component, though no branch is compared here.
	return Result(EVersionComponent::Branch, EVersionComparison::Neither);
}

FEngineVersion::FEngineVersion(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch)
{
	Set(InMajor, InMinor, InPatch, InChangelist, InBranch);
}

void FEngineVersion::Set(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch)
{
	Major = InMajor;
	Minor = InMinor;
	Patch = InPatch;
	Changelist = InChangelist;
	Branch = InBranch;
}

void FEngineVersion::Empty()
{
	Set(0, 0, 0, 0, FString());
}

FString FEngineVersion::ToString(EVersionComponent LastComponent) const
{
	switch (LastComponent)
	{
	case EVersionComponent::Major:
		return FString::Printf(TEXT("%d"), int32(Major));
	case EVersionComponent::Minor:
		return FString::Printf(TEXT("%d.%d"), int32(Major), int32(Minor));
	case EVersionComponent::Patch:
		return FString::Printf(TEXT("%d.%d.%d"), int32(Major), int32(Minor), int32(Patch));
	case EVersionComponent::Changelist:
		return FString::Printf(TEXT("%d.%d.%d-%u"), int32(Major), int32(Minor), int32(Patch), Changelist);
	// Leaves the switch for the full form below, which prints the plus sign even when the branch
	// is empty.
	case EVersionComponent::Branch:
		break;
	}
	return FString::Printf(TEXT("%d.%d.%d-%u+%s"), int32(Major), int32(Minor), int32(Patch), Changelist, *Branch);
}

bool FEngineVersion::Parse(const FString& Text, FEngineVersion& OutVersion)
{
	int32 Pos = 0;
	uint64 NewMajor = 0, NewMinor = 0, NewPatch = 0, NewChangelist = 0;
	// Three numbers are required. Each length test stands before the Text[Pos++] it guards, so the
	// text is never indexed past its end.
	if (!ReadNumber(Text, Pos, 0xFFFF, NewMajor) || Pos >= Text.Len() || Text[Pos++] != '.' || !ReadNumber(Text, Pos, 0xFFFF, NewMinor)
		|| Pos >= Text.Len() || Text[Pos++] != '.' || !ReadNumber(Text, Pos, 0xFFFF, NewPatch))
	{
		return false;
	}
	FString NewBranch;
	if (Pos < Text.Len())
	{
		if (Text[Pos++] != '-' || !ReadNumber(Text, Pos, 0xFFFFFFFFu, NewChangelist))
		{
			return false;
		}
		// A branch can only follow a changelist: 5.0.3-7+Main parses, but 5.0.3+Main fails at the
		// missing hyphen. Everything after the plus sign is taken unchecked as the branch.
		if (Pos < Text.Len())
		{
			if (Text[Pos++] != '+')
			{
				return false;
			}
			NewBranch = Text.RightChop(Pos);
		}
	}
	// Reached only when the whole text has parsed, so a failure leaves OutVersion alone. The casts
	// lose nothing, because ReadNumber capped each value.
	OutVersion.Set(static_cast<uint16>(NewMajor), static_cast<uint16>(NewMinor), static_cast<uint16>(NewPatch), static_cast<uint32>(NewChangelist), NewBranch);
	return true;
}

bool FEngineVersion::ExactMatch(const FEngineVersion& Other) const
{
	// Stricter than GetNewest: a changelist on one side only is a difference, and so is the letter
	// case of the branch.
	return Major == Other.Major && Minor == Other.Minor && Patch == Other.Patch && Changelist == Other.Changelist
		&& Branch.Equals(Other.Branch, ESearchCase::CaseSensitive);
}

const FEngineVersion& FEngineVersion::Current()
{
	std::lock_guard<std::mutex> Lock(GCurrentMutex);
	return CurrentStorage();
}

void FEngineVersion::SetCurrent(const FEngineVersion& Version)
{
	std::lock_guard<std::mutex> Lock(GCurrentMutex);
	CurrentStorage() = Version;
}
