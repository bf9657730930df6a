/*
 * Answers which name kind rule applies to a class, function or struct member by searching the
 * usage assets a Mod can see. Each rule look-up first obtains that asset list, from the cache
 * while a scope is open and from the asset registry otherwise, then returns the first match in
 * asset order and rule order. The cache and the alias registry are process-wide statics without a
 * lock. An alias has an effect only on look-ups made after its registration.
 */
#include "Compiler/QuorvelNameUsageLookup.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Blueprint.h"
#include "QuorvelContract.h"
#include "QuorvelNameUsage.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtr.h"
#include "Common/QuorvelSDKWorkspace.h"

namespace
{
	struct FKindWord
	{
		const TCHAR* Text;
		EQuorvelNameKind Kind;
	};
	// Two spellings may share a kind: "slotgroup" parses to AnimationSlotGroup, and KindWord gives
	// back the long form "AnimationSlotGroup".
	constexpr FKindWord KindWords[] = {
		{TEXT("Socket"), EQuorvelNameKind::Socket},
		{TEXT("AnimationSlot"), EQuorvelNameKind::AnimationSlot},
		{TEXT("Slot"), EQuorvelNameKind::AnimationSlot},
		{TEXT("AnimationSlotGroup"), EQuorvelNameKind::AnimationSlotGroup},
		{TEXT("SlotGroup"), EQuorvelNameKind::AnimationSlotGroup},
	};

	// The name usage assets the Mod can see, loaded, in the registry's order: its own (under
	// "/QV_<guid>/") and those whose package the Contract publishes.
	TArray<const UQuorvelNameUsage*> FindVisibleUsageAssets(const FGuid& ModGuid)
	{
		TArray<const UQuorvelNameUsage*> Visible;
		TArray<FAssetData> Assets;
		IAssetRegistry::Get().GetAssetsByClass(UQuorvelNameUsage::StaticClass()->GetFName(), Assets, true);
		if (Assets.IsEmpty())
		{
			return Visible;
		}
		// The closing slash makes the prefix cover a whole path segment, so a longer root that
		// merely starts with the same text is not taken for the Mod's own.
		const FString ModRoot = TEXT("/QV_") + ModGuid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
		// Without a Contract nothing counts as published, and only the Mod's own assets remain.
		const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
		for (const FAssetData& Asset : Assets)
		{
			const FString Package = Asset.PackageName.ToString();
			const bool bOwn = Package.StartsWith(ModRoot, ESearchCase::IgnoreCase);
			const bool bPublished = Contract != nullptr
				&& Contract->PublicAssetPackages.ContainsByPredicate([&Package](const FString& Published) { return Published.Equals(Package, ESearchCase::IgnoreCase); });
			if (!bOwn && !bPublished)
			{
				continue;
			}
			// An object already in memory is used as it is; loading is the fallback. If that fails
			// too, the cast below gives null and the asset is left out without an error.
			UObject* Object = FindObject<UObject>(nullptr, *Asset.ObjectPath.ToString());
			if (Object == nullptr)
			{
				Object = LoadObject<UObject>(nullptr, *Asset.ObjectPath.ToString());
			}
			if (const UQuorvelNameUsage* Usage = Cast<UQuorvelNameUsage>(Object))
			{
				Visible.Add(Usage);
			}
		}
		return Visible;
	}

	// The assets found within the open look-up scopes, per Mod.
	struct FUsageLookupCache
	{
		// Number of open scopes. At zero ByMod is neither read nor filled.
		int32 Depth = 0;
		// Weak pointers, because the cache must not keep assets alive; a garbage collection
		// between two look-ups can therefore clear entries.
		TMap<FGuid, TArray<TWeakObjectPtr<const UQuorvelNameUsage>>> ByMod;
	};

	FUsageLookupCache& LookupCache()
	{
		static FUsageLookupCache Cache;
		return Cache;
	}

	TArray<const UQuorvelNameUsage*> VisibleUsageAssets(const FGuid& ModGuid)
	{
		FUsageLookupCache& Cache = LookupCache();
		if (Cache.Depth == 0)
		{
			return FindVisibleUsageAssets(ModGuid);
		}
		if (const TArray<TWeakObjectPtr<const UQuorvelNameUsage>>* Kept = Cache.ByMod.Find(ModGuid))
		{
			TArray<const UQuorvelNameUsage*> Visible;
			Visible.Reserve(Kept->Num());
			for (const TWeakObjectPtr<const UQuorvelNameUsage>& Asset : *Kept)
			{
				// One collected asset discards the whole list: returning the rest would silently
				// lose that asset's rules.
				if (!Asset.IsValid())
				{
					Visible.Reset();
					break;
				}
				Visible.Add(Asset.Get());
			}
			// After a discard the counts differ (0 against, say, 3) and the search below runs
			// again. A kept list that is empty compares 0 with 0 and is a hit, so a Mod without
			// usage assets is not searched for repeatedly.
			if (Visible.Num() == Kept->Num())
			{
				return Visible;
			}
		}
		TArray<const UQuorvelNameUsage*> Visible = FindVisibleUsageAssets(ModGuid);
		TArray<TWeakObjectPtr<const UQuorvelNameUsage>>& Kept = Cache.ByMod.FindOrAdd(ModGuid);
		Kept.Reset(Visible.Num());
		for (const UQuorvelNameUsage* Asset : Visible)
		{
			Kept.Add(Asset);
		}
		return Visible;
	}

	// A Blueprint's skeleton class stands for its generated class.
	FString ClassKey(const UClass* Class)
	{
		if (Class == nullptr)
		{
			return FString();
		}
		// Both classes of a Blueprint must give the same key, or an alias registered under the
		// generated class would be missed when the caller holds the skeleton. Without a generated
		// class the class's own path is used.
		if (const UBlueprint* Blueprint = Cast<UBlueprint>(Class->ClassGeneratedBy); Blueprint != nullptr && Blueprint->GeneratedClass != nullptr)
		{
			return Blueprint->GeneratedClass->GetPathName();
		}
		return Class->GetPathName();
	}
}

QuorvelNameMetadata::FUsageLookupScope::FUsageLookupScope()
	: bOutermost(LookupCache().Depth == 0)
{
	// The initializer above has read Depth before this increment, so only a scope opened at depth
	// 0 becomes the outermost.
	++LookupCache().Depth;
}

QuorvelNameMetadata::FUsageLookupScope::~FUsageLookupScope()
{
	FUsageLookupCache& Cache = LookupCache();
	--Cache.Depth;
	// Inner scopes leave the lists to the outer one. This relies on scopes closing in reverse
	// order of opening, as locals do.
	if (bOutermost)
	{
		Cache.ByMod.Reset();
	}
}

bool QuorvelNameMetadata::ParseNameKind(const FString& Text, EQuorvelNameKind& OutKind)
{
	for (const FKindWord& Word : KindWords)
	{
		// The whole text must match, without trimming. When no word does, OutKind keeps the
		// caller's value.
		if (Text.Equals(Word.Text, ESearchCase::IgnoreCase))
		{
			OutKind = Word.Kind;
			return true;
		}
	}
	return false;
}

FString QuorvelNameMetadata::KindWord(EQuorvelNameKind Kind)
{
	switch (Kind)
	{
	case EQuorvelNameKind::AnimationSlot:
		return TEXT("AnimationSlot");
	case EQuorvelNameKind::AnimationSlotGroup:
		return TEXT("AnimationSlotGroup");
	default:
		return TEXT("Socket");
	}
}

TMap<FString, QuorvelNameMetadata::FClassAlias>& QuorvelNameMetadata::ClassAliases()
{
	static TMap<FString, FClassAlias> Registry;
	return Registry;
}

void QuorvelNameMetadata::RegisterClassAlias(const FString& ClassPath, const FString& AliasClassPath, const TMap<FName, FName>& FunctionAliases)
{
	ClassAliases().Add(ClassPath, FClassAlias{AliasClassPath, FunctionAliases});
}

bool QuorvelNameMetadata::FindNameUsage(const UClass* OwnerClass, FName& Function, FName Member, const FGuid& ModGuid, FQuorvelNameUsageRule& OutRule)
{
	const TArray<const UQuorvelNameUsage*> Assets = VisibleUsageAssets(ModGuid);
	// Leaving here keeps Function as it was passed, since aliases are applied only below.
	if (Assets.IsEmpty())
	{
		return false;
	}
	FString AliasClassPath;
	// The alias is looked up for OwnerClass itself, not for its parents.
	if (const FClassAlias* Alias = ClassAliases().Find(ClassKey(OwnerClass)))
	{
		AliasClassPath = Alias->AliasClassPath;
		if (const FName* Mapped = Alias->FunctionAliases.Find(Function))
		{
			// The caller's Function is rewritten even when no rule is found afterwards.
			Function = *Mapped;
		}
	}
	for (const UQuorvelNameUsage* Asset : Assets)
	{
		for (const FQuorvelNameUsageRule& Rule : Asset->Rules)
		{
			if (Rule.Function != Function || Rule.Member != Member)
			{
				continue;
			}
			const FString RuleOwner = Rule.OwnerClass.ToString();
			// Through the alias only the aliased class itself matches; the walk below climbs the
			// parents of OwnerClass, not those of the alias.
			if (!AliasClassPath.IsEmpty() && AliasClassPath.Equals(RuleOwner, ESearchCase::IgnoreCase))
			{
				OutRule = Rule;
				return true;
			}
			// A rule for a parent class also covers its children. Rule order outranks closeness:
			// with a rule for Parent listed before one for Child, a look-up on Child returns
			// Parent's.
			for (const UClass* Class = OwnerClass; Class != nullptr; Class = Class->GetSuperClass())
			{
				if (UQuorvelNames::TargetPath(Class).Equals(RuleOwner, ESearchCase::IgnoreCase))
				{
					OutRule = Rule;
					return true;
				}
			}
		}
	}
	return false;
}

bool QuorvelNameMetadata::FindStructNameUsage(const UScriptStruct* Struct, FName Member, const FGuid& ModGuid, FQuorvelNameUsageRule& OutRule)
{
	// Also covers a null Struct, and ensures that a rule whose member resolves to nothing cannot
	// match by comparing null with null below.
	const FProperty* Property = FindMemberProperty(Struct, Member);
	if (Property == nullptr)
	{
		return false;
	}
	const FString StructPath = Struct->GetPathName();
	for (const UQuorvelNameUsage* Asset : VisibleUsageAssets(ModGuid))
	{
		for (const FQuorvelNameUsageRule& Rule : Asset->Rules)
		{
			// Comparing resolved properties lets the rule use the internal name and the caller the
			// authored one, or the reverse.
			if (Rule.OwnerClass.IsNull() && Rule.Function.IsNone() && Rule.OwnerStruct.ToSoftObjectPath().ToString().Equals(StructPath, ESearchCase::IgnoreCase)
				&& FindMemberProperty(Struct, Rule.Member) == Property)
			{
				OutRule = Rule;
				return true;
			}
		}
	}
	return false;
}

FProperty* QuorvelNameMetadata::FindMemberProperty(const UStruct* Owner, FName Name)
{
	if (Owner == nullptr)
	{
		return nullptr;
	}
	if (!Name.IsNone())
	{
		// An exact internal name wins even if another property has the same text as its authored
		// name.
		if (FProperty* Exact = FindFProperty<FProperty>(Owner, Name))
		{
			return Exact;
		}
	}
	FProperty* Authored = nullptr;
	const FString Text = Name.ToString();
	for (TFieldIterator<FProperty> It(Owner); It; ++It)
	{
		if (It->GetAuthoredName() == Text)
		{
			// Two properties with one authored name are ambiguous, so neither is chosen.
			if (Authored != nullptr)
			{
				return nullptr;
			}
			Authored = *It;
		}
	}
	return Authored;
}

bool QuorvelNameMetadata::HoldsTypedNames(const FProperty* Property, const FGuid& ModGuid, int32 Depth)
{
	if (Property == nullptr)
	{
		return false;
	}
	// Bounds the recursion: depths 0 to 32 are examined, and a property at depth 33 is answered
	// with true unexamined.
	if (Depth > MaxNesting || Property->HasMetaData(KindKey))
	{
		return true;
	}
	// A property declared by a class or function fails this cast, so for it only metadata and
	// nested contents count, not class rules.
	if (const UScriptStruct* Owner = Cast<UScriptStruct>(Property->GetOwnerStruct()))
	{
		FQuorvelNameUsageRule Rule;
		if (FindStructNameUsage(Owner, Property->GetFName(), ModGuid, Rule))
		{
			return true;
		}
	}
	if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
	{
		for (TFieldIterator<FProperty> It(Struct->Struct); It; ++It)
		{
			if (HoldsTypedNames(*It, ModGuid, Depth + 1))
			{
				return true;
			}
		}
		return false;
	}
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		return HoldsTypedNames(Array->Inner, ModGuid, Depth + 1);
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		return HoldsTypedNames(Set->ElementProp, ModGuid, Depth + 1);
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		// Values count here as well, unlike in NameValueProperty, which follows the key alone.
		return HoldsTypedNames(Map->KeyProp, ModGuid, Depth + 1) || HoldsTypedNames(Map->ValueProp, ModGuid, Depth + 1);
	}
	return false;
}

const FProperty* QuorvelNameMetadata::NameValueProperty(const FProperty* Property)
{
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		return Array->Inner;
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		return Set->ElementProp;
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		// A map from int32 to FName thus yields its integer key, which ValidateNameUsage refuses.
		return Map->KeyProp;
	}
	return Property;
}
