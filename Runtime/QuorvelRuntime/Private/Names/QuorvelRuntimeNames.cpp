#include "QuorvelNames.h"

#include "QuorvelEntry.h"
#include "QuorvelLog.h"
#include "Names/QuorvelNameRegistry.h"
#include "Names/QuorvelNameTargetTable.h"
#include "Names/QuorvelRuntimeNameRule.h"
#include "Templates/Casts.h"

#include "UObject/Class.h"
#include "UObject/Package.h"

// The runtime name rule, the Mod identity of a calling object and the name-map registry.

namespace
{
	// The GUID named by the first "QV_" in the package name: exactly 32 hexadecimal digits after
	// it, not all zero.
	bool PackageGuid(const UObject* Object, FGuid& OutGuid)
	{
		const UPackage* Package = Object ? Object->GetOutermost() : nullptr;
		if (Package == nullptr)
		{
			return false;
		}
		const FString PackageName = Package->GetName();
		const int32 Start = PackageName.Find(TEXT("QV_"), ESearchCase::IgnoreCase);
		if (Start == INDEX_NONE || PackageName.Len() < Start + 3 + 32)
		{
			return false;
		}
		FGuid Guid;
		if (!FGuid::ParseExact(PackageName.Mid(Start + 3, 32), EGuidFormats::Digits, Guid) || !Guid.IsValid())
		{
			return false;
		}
		OutGuid = Guid;
		return true;
	}

	// Typed-name and runtime keys of ValidateMap: the target (numbered by its text ignoring
	// case), the kind and the name (names compare ignoring case).
	struct FBindingKey
	{
		int32 Target = INDEX_NONE;
		EQuorvelNameKind Kind = EQuorvelNameKind::Socket;
		FName Name;

		friend bool operator==(const FBindingKey& A, const FBindingKey& B) { return A.Target == B.Target && A.Kind == B.Kind && A.Name == B.Name; }
		friend uint32 GetTypeHash(const FBindingKey& Key)
		{
			return HashCombineFast(HashCombineFast(static_cast<uint32>(Key.Target), static_cast<uint32>(Key.Kind)), GetTypeHash(Key.Name));
		}
	};
}

namespace
{
	// Whether the path's asset name (after the first "." of its asset part) is not empty, read in
	// its text (Text = Path.ToString()). That first "." has a unit after it unless it is the only
	// "." and the last unit, so the text is read from its end: past the asset's short name, not
	// along its package path.
	bool NamesAnAsset(const FSoftObjectPath& Path, const FString& Text)
	{
		const int32 AssetLen = Path.GetSubPathString().IsEmpty() ? Text.Len() : Text.Len() - Path.GetSubPathString().Len() - 1;
		const TCHAR* const Chars = *Text;
		int32 Index = AssetLen - 1;
		if (Index >= 0 && Chars[Index] == TEXT('.'))
		{
			--Index;
		}
		for (; Index >= 0; --Index)
		{
			if (Chars[Index] == TEXT('.'))
			{
				return true;
			}
		}
		return false;
	}

	// The typed-name and runtime keys of a map's bindings, each once. A key can only meet the keys
	// of bindings on the same target, and a map lists the names of one target together: while every
	// target keeps to one run of bindings, a binding is compared with the earlier ones of its run
	// alone, with no table. A target met again after another one, or a long run, fills the two sets
	// with the keys of every binding so far, and the sets answer from then on.
	class FBindingKeyCheck
	{
	public:
		explicit FBindingKeyCheck(const TArray<FQuorvelNameBinding>& InBindings)
			: Bindings(InBindings)
		{
		}

		// Binding Index on target Target (BindingTargets holds the targets of the bindings before
		// it; bNewTarget: Target first numbered for this binding). False when one of its keys was
		// seen already.
		bool AddOnce(int32 Index, int32 Target, bool bNewTarget, TConstArrayView<int32> BindingTargets)
		{
			const FQuorvelNameBinding& Binding = Bindings[Index];
			if (!bSets && Target != RunTarget)
			{
				if (bNewTarget)
				{
					RunTarget = Target;
					RunStart = Index;
				}
				else
				{
					FillSets(Index, BindingTargets);
				}
			}
			if (!bSets && Index - RunStart >= MaxRunCompared)
			{
				FillSets(Index, BindingTargets);
			}
			if (bSets)
			{
				bool bTypedTwice = false;
				bool bRuntimeTwice = false;
				TypedKeys.Add(FBindingKey{Target, Binding.Kind, Binding.OriginalName}, &bTypedTwice);
				return !bTypedTwice && (RuntimeKeys.Add(FBindingKey{Target, Binding.Kind, Binding.RuntimeName}, &bRuntimeTwice), !bRuntimeTwice);
			}
			for (int32 Earlier = RunStart; Earlier < Index; ++Earlier)
			{
				const FQuorvelNameBinding& Other = Bindings[Earlier];
				if (Other.Kind == Binding.Kind && (Other.OriginalName == Binding.OriginalName || Other.RuntimeName == Binding.RuntimeName))
				{
					return false;
				}
			}
			return true;
		}

	private:
		// Longer runs are checked through the sets, so no run costs more than this per binding.
		static constexpr int32 MaxRunCompared = 16;

		void FillSets(int32 Count, TConstArrayView<int32> BindingTargets)
		{
			bSets = true;
			TypedKeys.Reserve(Bindings.Num());
			RuntimeKeys.Reserve(Bindings.Num());
			for (int32 Earlier = 0; Earlier < Count; ++Earlier)
			{
				const FQuorvelNameBinding& Other = Bindings[Earlier];
				TypedKeys.Add(FBindingKey{BindingTargets[Earlier], Other.Kind, Other.OriginalName});
				RuntimeKeys.Add(FBindingKey{BindingTargets[Earlier], Other.Kind, Other.RuntimeName});
			}
		}

		const TArray<FQuorvelNameBinding>& Bindings;
		int32 RunTarget = INDEX_NONE;
		int32 RunStart = 0;
		bool bSets = false;
		TSet<FBindingKey> TypedKeys;
		TSet<FBindingKey> RuntimeKeys;
	};
}

FName UQuorvelNames::GetModRuntimeName(FName Name, FGuid ModGuid)
{
	if (Name.IsNone())
	{
		return NAME_None;
	}
	if (!ModGuid.IsValid())
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), QuorvelNameMessages::NeedsGuid);
		return NAME_None;
	}
	FString Scratch;
	return QuorvelRuntimeNameRule::Apply(Name, QuorvelRuntimeNameRule::Suffix(ModGuid), Scratch);
}

FString QuorvelRuntimeNameRule::Suffix(const FGuid& ModGuid)
{
	return TEXT("_") + ModGuid.ToString(EGuidFormats::Digits).ToLower();
}

namespace
{
	// Name's runtime text in Scratch; false for None.
	bool RuntimeText(FName Name, const FString& Suffix, FString& Scratch)
	{
		if (Name.IsNone())
		{
			return false;
		}
		Scratch.Reset();
		Name.AppendString(Scratch);
		if (!Scratch.EndsWith(Suffix, ESearchCase::IgnoreCase))
		{
			Scratch.Append(Suffix);
		}
		return true;
	}

	// A runtime text too long for a name (an original of more than 990 units gains the 33-unit
	// suffix) names nothing. It ends in the suffix, never in a number, so its whole length counts.
	bool FitsName(const FString& RuntimeText)
	{
		return RuntimeText.Len() < NAME_SIZE;
	}
}

FName QuorvelRuntimeNameRule::Apply(FName Name, const FString& Suffix, FString& Scratch)
{
	return RuntimeText(Name, Suffix, Scratch) && FitsName(Scratch) ? FName(Scratch.Len(), *Scratch) : NAME_None;
}

bool QuorvelRuntimeNameRule::Matches(FName Original, FName Runtime, const FString& Suffix, FString& Scratch)
{
	if (!RuntimeText(Original, Suffix, Scratch))
	{
		return Runtime.IsNone();
	}
	if (!FitsName(Scratch))
	{
		return false;
	}
	// A name the table lacks is no name that exists, so Runtime cannot be it.
	const FName Expected(Scratch.Len(), *Scratch, FNAME_Find);
	return !Expected.IsNone() && Expected == Runtime;
}

int32 QuorvelRuntimeNameRule::Length(FName Name, FString& Scratch)
{
	Scratch.Reset();
	Name.AppendString(Scratch);
	return Scratch.Len();
}

FName UQuorvelNames::GetSocketRuntimeName(FName Name, const UObject* ModContext)
{
	return GetModRuntimeName(Name, ContextGuid(ModContext));
}

FName UQuorvelNames::GetAnimSlotRuntimeName(FName Name, const UObject* ModContext)
{
	return GetModRuntimeName(Name, ContextGuid(ModContext));
}

FName UQuorvelNames::GetAnimSlotGroupRuntimeName(FName Name, const UObject* ModContext)
{
	return GetModRuntimeName(Name, ContextGuid(ModContext));
}

FGuid UQuorvelNames::GetCurrentModGuid(const UObject* ModContext)
{
	const FGuid Guid = ContextGuid(ModContext);
	if (!Guid.IsValid())
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), QuorvelNameMessages::NoIdentity);
	}
	return Guid;
}

FGuid UQuorvelNames::GetBoundModGuid(FGuid ModGuid)
{
	return ModGuid;
}

FGuid UQuorvelNames::ContextGuid(const UObject* Context)
{
	if (Context == nullptr)
	{
		return FGuid();
	}
	if (const UQuorvelEntry* Entry = Cast<UQuorvelEntry>(Context))
	{
		FGuid Guid;
		if (FGuid::Parse(Entry->ModId.Mid(4), Guid))
		{
			return Guid;
		}
	}
	FGuid Guid;
	for (const UObject* Object = Context; Object != nullptr; Object = Object->GetOuter())
	{
		if (PackageGuid(Object, Guid))
		{
			return Guid;
		}
	}
	for (const UStruct* Class = Context->GetClass(); Class != nullptr; Class = Class->GetSuperStruct())
	{
		if (PackageGuid(Class, Guid))
		{
			return Guid;
		}
	}
	return FGuid();
}

bool UQuorvelNames::ValidateMap(const UQuorvelNameMap* Map, const FGuid& ModGuid, FString& OutError)
{
	FQuorvelValidatedNameMap Validated;
	return ValidateMap(Map, ModGuid, OutError, Validated);
}

bool UQuorvelNames::ValidateMap(const UQuorvelNameMap* Map, const FGuid& ModGuid, FString& OutError, FQuorvelValidatedNameMap& OutValidated,
	TConstArrayView<const FString*> KnownTargetTexts)
{
	checkf(KnownTargetTexts.IsEmpty() || (Map != nullptr && KnownTargetTexts.Num() == Map->Bindings.Num()),
		TEXT("ValidateMap may only be given known target texts one per binding"));
	if (Map == nullptr || Map->ModGuid != ModGuid || !ModGuid.IsValid() || Map->Bindings.Num() > QuorvelNameLimits::MaxBindings)
	{
		OutError = QuorvelNameMessages::MapIdentity;
		return false;
	}
	const FString Suffix = QuorvelRuntimeNameRule::Suffix(ModGuid);
	FString Scratch;
	const TArray<FQuorvelNameBinding>& Bindings = Map->Bindings;
	// Targets by their text ignoring case, numbered in order of first use; the previous binding's
	// target is kept, as a map lists the names of one target together. The table keeps no text: a
	// text the caller made is read where it is, one made here is written over one buffer, and an
	// earlier target's text is read again (or made again) only when its hash meets a new one's.
	TUniquePtr<FQuorvelNameTargetTable> Targets = MakeUnique<FQuorvelNameTargetTable>();
	Targets->Reserve(Bindings.Num());
	TArray<int32> BindingTargets;
	BindingTargets.Reserve(Bindings.Num());
	FString MadeText;
	FString EarlierText;
	const auto KnownText = [&KnownTargetTexts](int32 Index) { return KnownTargetTexts.IsEmpty() ? nullptr : KnownTargetTexts[Index]; };
	const auto Equals = [&Bindings, &Targets, &KnownText, &EarlierText](int32 Target, const FString& Text)
	{
		const int32 First = Targets->FirstBinding(Target);
		if (const FString* Known = KnownText(First))
		{
			return *Known == Text;
		}
		FQuorvelNameTargetTable::MakeText(Bindings[First].Target, EarlierText);
		return EarlierText == Text;
	};
	const FSoftObjectPath* PreviousTarget = nullptr;
	int32 TargetId = INDEX_NONE;
	bool bTargetNamed = false;
	// The shape of each pair of names, judged once: many targets share a name, and the bindings in
	// a row often share both.
	TMap<FQuorvelNamePair, bool> NameShapes;
	FQuorvelNamePair PreviousNames;
	bool bPreviousNamesOk = false;
	FBindingKeyCheck Keys(Bindings);
	for (int32 Index = 0; Index < Bindings.Num(); ++Index)
	{
		const FQuorvelNameBinding& Binding = Bindings[Index];
		bool bNewTarget = false;
		if (PreviousTarget == nullptr || !(*PreviousTarget == Binding.Target))
		{
			const FString* Text = KnownText(Index);
			if (Text == nullptr)
			{
				FQuorvelNameTargetTable::MakeText(Binding.Target, MadeText);
				Text = &MadeText;
			}
			bTargetNamed = NamesAnAsset(Binding.Target, *Text);
			TargetId = Targets->FindOrAdd(*Text, Index, bNewTarget, Equals);
			PreviousTarget = &Binding.Target;
		}
		const FQuorvelNamePair Names{Binding.OriginalName, Binding.RuntimeName};
		bool bNamesOk = bPreviousNamesOk;
		if (Index == 0 || !(Names == PreviousNames))
		{
			const bool* KnownShape = NameShapes.Find(Names);
			bNamesOk = KnownShape != nullptr ? *KnownShape
				: NameShapes.Add(Names, !Binding.OriginalName.IsNone()
					&& QuorvelRuntimeNameRule::Length(Binding.OriginalName, Scratch) <= QuorvelNameLimits::MaxOriginalNameLength
					&& QuorvelRuntimeNameRule::Matches(Binding.OriginalName, Binding.RuntimeName, Suffix, Scratch));
			PreviousNames = Names;
			bPreviousNamesOk = bNamesOk;
		}
		const bool bShapeOk = bTargetNamed && bNamesOk && static_cast<uint8>(Binding.Kind) <= static_cast<uint8>(EQuorvelNameKind::AnimationSlotGroup);
		if (!bShapeOk || !Keys.AddOnce(Index, TargetId, bNewTarget, BindingTargets))
		{
			OutError = QuorvelNameMessages::MapDefinition;
			return false;
		}
		BindingTargets.Add(TargetId);
	}
	OutValidated.Targets = MoveTemp(Targets);
	OutValidated.BindingTargets = MoveTemp(BindingTargets);
	return true;
}

void UQuorvelNames::RegisterMap(const UQuorvelNameMap* Map)
{
	if (Map != nullptr)
	{
		FQuorvelNameRegistry::Get().Register(Map->ModGuid, Map->Bindings);
	}
}

uint32 UQuorvelNames::RegisterMap(const UQuorvelNameMap* Map, FQuorvelValidatedNameMap&& Validated)
{
	return Map != nullptr ? FQuorvelNameRegistry::Get().Register(Map->ModGuid, Map->Bindings, MoveTemp(Validated.Targets), Validated.BindingTargets) : 0;
}

FQuorvelValidatedNameMap::FQuorvelValidatedNameMap() = default;
FQuorvelValidatedNameMap::FQuorvelValidatedNameMap(FQuorvelValidatedNameMap&& Other) = default;
FQuorvelValidatedNameMap& FQuorvelValidatedNameMap::operator=(FQuorvelValidatedNameMap&& Other) = default;
FQuorvelValidatedNameMap::~FQuorvelValidatedNameMap() = default;

void UQuorvelNames::UnregisterMap(const FGuid& ModGuid)
{
	FQuorvelNameRegistry::Get().Unregister(ModGuid);
}
