#include "QuorvelNames.h"

#include "QuorvelEntry.h"
#include "QuorvelLog.h"
#include "Names/QuorvelNameRegistry.h"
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
	// its text (Text = Path.ToString()).
	bool NamesAnAsset(const FSoftObjectPath& Path, const FString& Text)
	{
		const int32 AssetLen = Path.GetSubPathString().IsEmpty() ? Text.Len() : Text.Len() - Path.GetSubPathString().Len() - 1;
		for (int32 Index = 0; Index < AssetLen; ++Index)
		{
			if (Text[Index] == TEXT('.'))
			{
				return Index + 1 < AssetLen;
			}
		}
		return false;
	}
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
}

FName QuorvelRuntimeNameRule::Apply(FName Name, const FString& Suffix, FString& Scratch)
{
	return RuntimeText(Name, Suffix, Scratch) ? FName(Scratch.Len(), *Scratch) : NAME_None;
}

bool QuorvelRuntimeNameRule::Matches(FName Original, FName Runtime, const FString& Suffix, FString& Scratch)
{
	if (!RuntimeText(Original, Suffix, Scratch))
	{
		return Runtime.IsNone();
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
	// Targets by their text ignoring case, numbered in order of first use; the previous binding's
	// target is kept, as a map lists the names of one target together.
	TMap<FString, int32> Targets;
	Targets.Reserve(Map->Bindings.Num());
	TArray<int32> BindingTargets;
	BindingTargets.Reserve(Map->Bindings.Num());
	const FSoftObjectPath* PreviousTarget = nullptr;
	int32 TargetId = INDEX_NONE;
	bool bTargetNamed = false;
	// The shape of each pair of names, judged once: many targets share a name.
	TMap<FQuorvelNamePair, bool> NameShapes;
	TSet<FBindingKey> TypedKeys;
	TSet<FBindingKey> RuntimeKeys;
	TypedKeys.Reserve(Map->Bindings.Num());
	RuntimeKeys.Reserve(Map->Bindings.Num());
	for (int32 Index = 0; Index < Map->Bindings.Num(); ++Index)
	{
		const FQuorvelNameBinding& Binding = Map->Bindings[Index];
		if (PreviousTarget == nullptr || !(*PreviousTarget == Binding.Target))
		{
			// A text the caller made already is copied only when it is new.
			if (const FString* Known = KnownTargetTexts.IsEmpty() ? nullptr : KnownTargetTexts[Index])
			{
				bTargetNamed = NamesAnAsset(Binding.Target, *Known);
				TargetId = Targets.FindOrAdd(*Known, Targets.Num());
			}
			else
			{
				FString Text = Binding.Target.ToString();
				bTargetNamed = NamesAnAsset(Binding.Target, Text);
				TargetId = Targets.FindOrAdd(MoveTemp(Text), Targets.Num());
			}
			PreviousTarget = &Binding.Target;
		}
		const FQuorvelNamePair Names{Binding.OriginalName, Binding.RuntimeName};
		const bool* KnownShape = NameShapes.Find(Names);
		const bool bNamesOk = KnownShape != nullptr ? *KnownShape
			: NameShapes.Add(Names, !Binding.OriginalName.IsNone()
				&& QuorvelRuntimeNameRule::Length(Binding.OriginalName, Scratch) <= QuorvelNameLimits::MaxOriginalNameLength
				&& QuorvelRuntimeNameRule::Matches(Binding.OriginalName, Binding.RuntimeName, Suffix, Scratch));
		const bool bShapeOk = bTargetNamed && bNamesOk && static_cast<uint8>(Binding.Kind) <= static_cast<uint8>(EQuorvelNameKind::AnimationSlotGroup);
		const FBindingKey TypedKey{TargetId, Binding.Kind, Binding.OriginalName};
		const FBindingKey RuntimeKey{TargetId, Binding.Kind, Binding.RuntimeName};
		bool bTypedTwice = false;
		bool bRuntimeTwice = false;
		if (!bShapeOk || (TypedKeys.Add(TypedKey, &bTypedTwice), bTypedTwice) || (RuntimeKeys.Add(RuntimeKey, &bRuntimeTwice), bRuntimeTwice))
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

void UQuorvelNames::RegisterMap(const UQuorvelNameMap* Map, FQuorvelValidatedNameMap&& Validated)
{
	if (Map != nullptr)
	{
		FQuorvelNameRegistry::Get().Register(Map->ModGuid, Map->Bindings, MoveTemp(Validated.Targets), Validated.BindingTargets);
	}
}

void UQuorvelNames::UnregisterMap(const FGuid& ModGuid)
{
	FQuorvelNameRegistry::Get().Unregister(ModGuid);
}
