#include "QuorvelNames.h"

#include "QuorvelEntry.h"
#include "QuorvelLog.h"
#include "Names/QuorvelNameRegistry.h"
#include "Templates/Casts.h"

#include "UObject/Class.h"
#include "UObject/Package.h"

// The runtime name rule, the Mod identity of a calling object and the name-map registry.

namespace
{
	FString RuntimeSuffix(const FGuid& ModGuid)
	{
		return TEXT("_") + ModGuid.ToString(EGuidFormats::Digits).ToLower();
	}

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

	// Typed-name and runtime keys of ValidateMap: target text, "|", kind, "|", lower-case name.
	FString BindingKey(const FString& TargetText, EQuorvelNameKind Kind, FName Name)
	{
		return FString::Printf(TEXT("%s|%u|%s"), *TargetText, static_cast<uint32>(Kind), *Name.ToString().ToLower());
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
	const FString Suffix = RuntimeSuffix(ModGuid);
	const FString Text = Name.ToString();
	return FName(*(Text.EndsWith(Suffix, ESearchCase::IgnoreCase) ? Text : Text + Suffix));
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
	if (Map == nullptr || Map->ModGuid != ModGuid || !ModGuid.IsValid() || Map->Bindings.Num() > QuorvelNameLimits::MaxBindings)
	{
		OutError = QuorvelNameMessages::MapIdentity;
		return false;
	}
	TSet<FString> TypedKeys;
	TSet<FString> RuntimeKeys;
	TypedKeys.Reserve(Map->Bindings.Num());
	RuntimeKeys.Reserve(Map->Bindings.Num());
	for (const FQuorvelNameBinding& Binding : Map->Bindings)
	{
		const FString TargetText = Binding.Target.ToString();
		const bool bShapeOk = !Binding.Target.GetAssetName().IsEmpty() && !Binding.OriginalName.IsNone()
			&& Binding.OriginalName.ToString().Len() <= QuorvelNameLimits::MaxOriginalNameLength
			&& static_cast<uint8>(Binding.Kind) <= static_cast<uint8>(EQuorvelNameKind::AnimationSlotGroup)
			&& Binding.RuntimeName == GetModRuntimeName(Binding.OriginalName, ModGuid);
		// Keys are lower-cased text, so the sets compare them ignoring case.
		const FString TypedKey = BindingKey(TargetText.ToLower(), Binding.Kind, Binding.OriginalName);
		const FString RuntimeKey = BindingKey(TargetText.ToLower(), Binding.Kind, Binding.RuntimeName);
		if (!bShapeOk || TypedKeys.Contains(TypedKey) || RuntimeKeys.Contains(RuntimeKey))
		{
			OutError = QuorvelNameMessages::MapDefinition;
			return false;
		}
		TypedKeys.Add(TypedKey);
		RuntimeKeys.Add(RuntimeKey);
	}
	return true;
}

void UQuorvelNames::RegisterMap(const UQuorvelNameMap* Map)
{
	if (Map != nullptr)
	{
		FQuorvelNameRegistry::Get().Register(Map->ModGuid, Map->Bindings);
	}
}

void UQuorvelNames::UnregisterMap(const FGuid& ModGuid)
{
	FQuorvelNameRegistry::Get().Unregister(ModGuid);
}
