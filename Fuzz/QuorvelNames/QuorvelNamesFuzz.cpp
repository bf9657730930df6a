// Runtime names, socket patches and skeleton slot patches as a Mod ships them, against a fixed host:
// a static mesh with the socket Lid, a skeleton with the bone hand_r and BaseSlot in BaseGroup, and
// a skeletal mesh of it, all published with socket baselines, socket additions and editable slot
// groups. The input is UTF-8 text in sections, each opened by a line of its name:
//   "#map", "#socket", "#slot": one property per line as "Name=value" in the engine's property text,
//       read into a fresh name map, socket patch or slot patch of the Mod's namespace;
//   "#format": the manifest's format version (7 when absent);
//   "#baseline": the rest of the section is a socket baseline text;
//   "#keys": one name per line, the keys of a map adapted for the static mesh.
// The map goes through ValidateMap, the baseline through ReadBaseline, the keys through
// AdaptMapKeysRaw, the patches through both passes. A refusal carries its coded text and changes
// nothing; what an accepted pass added is taken away again, and the host's sockets and slot groups
// come back exactly.
#include "Containers/StringConv.h"
#include "Patches/QuorvelNamedPatches.h"
#include "QuorvelContract.h"
#include "QuorvelManifest.h"
#include "QuorvelNames.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelSubsystem.h"

#include "Animation/ReferenceSkeleton.h"
#include "Animation/Skeleton.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	const TCHAR* const ModNamespace = TEXT("/QV_0000000000000000000000000000F022/");
	const FGuid ModGuid(0, 0, 0, 0xF022);

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	struct FHost
	{
		UStaticMesh* Crate = nullptr;
		USkeleton* Skeleton = nullptr;
		USkeletalMesh* Hero = nullptr;
		UQuorvelContract* Contract = nullptr;
		const FMapProperty* KeyMap = nullptr;

		template <typename T>
		static T* Asset(const TCHAR* Name)
		{
			T* Object = NewObject<T>(CreatePackage(*(FString(TEXT("/Game/FuzzNames/")) + Name)), FName(Name), EObjectFlags(RF_Public | RF_Standalone));
			Object->AddToRoot();
			return Object;
		}

		FHost()
		{
			Crate = Asset<UStaticMesh>(TEXT("SM_Crate"));
			Skeleton = Asset<USkeleton>(TEXT("SK_Hero"));
			Hero = Asset<USkeletalMesh>(TEXT("SKM_Hero"));
			FQuorvelSocketDefinition Lid;
			Lid.OriginalName = Lid.SocketName = TEXT("Lid");
			Lid.RelativeLocation = FVector(0.0, 0.0, 10.0);
			QuorvelSockets::Add(Crate, Lid);
			FQuorvelSocketDefinition Hand;
			Hand.OriginalName = Hand.SocketName = TEXT("Hand");
			Hand.BoneName = TEXT("hand_r");
			QuorvelSockets::Add(Skeleton, Hand);
			FReferenceSkeletonModifier(Skeleton->GetReferenceSkeleton(), Skeleton).Add(FMeshBoneInfo(TEXT("hand_r"), INDEX_NONE), FTransform::Identity);
			Hero->SetSkeleton(Skeleton);
			Hero->SetRefSkeleton(Skeleton->GetReferenceSkeleton());
			Skeleton->SlotGroups = {FAnimSlotGroup(TEXT("BaseGroup"))};
			Skeleton->SlotGroups[0].SlotNames = {TEXT("BaseSlot")};

			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			for (UObject* Object : {static_cast<UObject*>(Crate), static_cast<UObject*>(Skeleton), static_cast<UObject*>(Hero)})
			{
				FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
				Policy.ObjectPath = Object->GetPathName();
				Policy.bAllowSocketAdditions = true;
				FQuorvelAssetFieldInfo& Sockets = Policy.Fields.AddDefaulted_GetRef();
				Sockets.Path = TEXT("$Sockets");
				Sockets.BaselineValue = QuorvelSockets::Baseline(Object);
				FQuorvelAssetFieldInfo& Slots = Policy.Fields.AddDefaulted_GetRef();
				Slots.Path = TEXT("SlotGroups");
				Slots.BaselineValue = SlotGroupsText();
			}
			KeyMap = CastField<FMapProperty>(UQuorvelNames::StaticClass()->FindFunctionByName(TEXT("AdaptMapKeys"))->FindPropertyByName(TEXT("Name")));
			Require(KeyMap != nullptr);
		}

		FString SlotGroupsText() const
		{
			FString Text;
			USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"))->ExportText_Direct(Text, &Skeleton->SlotGroups, nullptr, nullptr, PPF_None);
			return Text;
		}

		// Everything of the host a pass may change.
		FString State() const
		{
			return QuorvelSockets::Baseline(Crate) + QuorvelSockets::Baseline(Skeleton) + QuorvelSockets::Baseline(Hero) + SlotGroupsText();
		}
	};

	struct FInput
	{
		TMap<FString, FString> Sections;
		int32 Format = 7;
	};

	FInput Split(const FString& Text)
	{
		FInput Input;
		TArray<FString> Lines;
		Text.ParseIntoArray(Lines, TEXT("\n"), false);
		FString* Current = nullptr;
		for (const FString& Line : Lines)
		{
			if (Line.StartsWith(TEXT("#")))
			{
				Current = &Input.Sections.FindOrAdd(Line.Mid(1).TrimEnd());
				continue;
			}
			if (Current)
			{
				*Current += Line + TEXT("\n");
			}
		}
		if (const FString* Format = Input.Sections.Find(TEXT("format")))
		{
			Input.Format = FCString::Atoi(**Format);
		}
		return Input;
	}

	template <typename T>
	T* Make(const TCHAR* Prefix, const FString* Properties)
	{
		static int32 Count = 0;
		const FString Name = FString::Printf(TEXT("%s_%d"), Prefix, ++Count);
		T* Object = NewObject<T>(CreatePackage(*(ModNamespace + Name)), FName(*Name), RF_Public);
		if (!Properties)
		{
			return Object;
		}
		TArray<FString> Lines;
		Properties->ParseIntoArray(Lines, TEXT("\n"), true);
		for (const FString& Line : Lines)
		{
			FString Key;
			FString Value;
			if (Line.Split(TEXT("="), &Key, &Value) && Key.Len() < NAME_SIZE)
			{
				if (const FProperty* Property = T::StaticClass()->FindPropertyByName(FName(*Key, FNAME_Find)))
				{
					(void)Property->ImportText_Direct(*Value, Property->ContainerPtrToValuePtr<void>(Object), Object, 0);
				}
			}
		}
		return Object;
	}

	void Forget(UObject* Object)
	{
		Object->MarkAsGarbage();
		Object->GetOutermost()->MarkAsGarbage();
	}

	void Keys(const FHost& Host, const FString& Text)
	{
		TArray<FString> Lines;
		Text.ParseIntoArray(Lines, TEXT("\n"), true);
		TMap<FName, int32> Source;
		for (const FString& Line : Lines)
		{
			if (Line.Len() < NAME_SIZE)
			{
				Source.Add(FName(*Line), Source.Num());
			}
		}
		TMap<FName, int32> Destination = {{TEXT("Kept"), -1}};
		FString Error;
		if (UQuorvelNames::AdaptMapKeysRaw(&Source, Host.KeyMap, &Destination, Host.KeyMap, ModGuid, EQuorvelNameKind::Socket, Host.Crate, Error))
		{
			Require(Destination.Num() == Source.Num());
		}
		else
		{
			Require(Error.StartsWith(TEXT("QV1626")) && Destination.Num() == 1 && Destination.FindRef(TEXT("Kept")) == -1);
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FHost Host;
	static const FString Pristine = Host.State();
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	const FInput Input = Split(FString(Converted.Length(), Converted.Get()));

	if (const FString* Baseline = Input.Sections.Find(TEXT("baseline")))
	{
		TArray<FQuorvelSocketDefinition> Read;
		(void)QuorvelSockets::ReadBaseline(*Baseline, Read);
		Require(Read.Num() <= 4096);
	}
	if (const FString* Text = Input.Sections.Find(TEXT("keys")))
	{
		Keys(Host, *Text);
	}

	UQuorvelNameMap* Map = Make<UQuorvelNameMap>(TEXT("DA_NameMap"), Input.Sections.Find(TEXT("map")));
	FString Error;
	if (!UQuorvelNames::ValidateMap(Map, ModGuid, Error))
	{
		Require(Error.StartsWith(TEXT("QV1621")));
	}

	FQuorvelManifest Manifest;
	Manifest.Guid = ModGuid;
	Manifest.PluginName = FString(ModNamespace).Mid(1, FCString::Strlen(ModNamespace) - 2);
	Manifest.FormatVersion = Input.Format;
	Manifest.NameMapAsset = Map->GetPathName();
	TArray<UObject*> Made = {Map};
	if (const FString* Properties = Input.Sections.Find(TEXT("socket")))
	{
		UQuorvelSocketPatch* Patch = Make<UQuorvelSocketPatch>(TEXT("DA_Socket"), Properties);
		Manifest.SocketPatches.Add({Patch->GetPathName(), Patch->Target.ToString()});
		Made.Add(Patch);
	}
	if (const FString* Properties = Input.Sections.Find(TEXT("slot")))
	{
		UQuorvelSkeletonSlotPatch* Patch = Make<UQuorvelSkeletonSlotPatch>(TEXT("DA_Slot"), Properties);
		Manifest.SlotPatches.Add({Patch->GetPathName(), Patch->Skeleton.ToString()});
		Made.Add(Patch);
	}

	FQuorvelCheckedSockets Sockets;
	Error.Reset();
	if (QuorvelSocketPatches::Check(Manifest, *Host.Contract, Sockets, Error))
	{
		Require(Host.State() == Pristine);
		TMap<FString, TObjectPtr<UQuorvelNameMap>> Maps;
		TArray<TObjectPtr<UObject>> Targets;
		TMap<FString, TArray<FQuorvelAppliedSocket>> Added;
		QuorvelSocketPatches::Apply(TEXT("mod.fuzz"), Sockets, Maps, Targets, Added);
		// A repeated apply adds nothing.
		const FString Applied = Host.State();
		QuorvelSocketPatches::Apply(TEXT("mod.fuzz"), Sockets, Maps, Targets, Added);
		Require(Host.State() == Applied);
		for (const FQuorvelAppliedSocket& Socket : Added.FindRef(TEXT("mod.fuzz")))
		{
			QuorvelSockets::Remove(Socket.Target.Get(), Socket.SocketName);
		}
		UQuorvelNames::UnregisterMap(ModGuid);
	}
	else
	{
		Require(Error.StartsWith(TEXT("QV162")));
	}
	Require(Host.State() == Pristine);

	TArray<FQuorvelCheckedSlotPatch> Slots;
	Error.Reset();
	if (QuorvelSlotPatches::Check(Manifest, *Host.Contract, Slots, Error))
	{
		Require(Host.State() == Pristine);
		const TArray<FAnimSlotGroup> Groups = Host.Skeleton->SlotGroups;
		FQuorvelSlotClaims Claims;
		TArray<TObjectPtr<UObject>> Skeletons;
		TArray<FQuorvelConflictInfo> Conflicts;
		QuorvelSlotPatches::Apply(TEXT("mod.fuzz"), Slots, Claims, Skeletons, Conflicts);
		Require(Conflicts.Num() == 0);
		// What was published stays where it was.
		Require(Host.Skeleton->GetSlotGroupName(TEXT("BaseSlot")) == FName(TEXT("BaseGroup")));
		Host.Skeleton->SlotGroups = Groups;
	}
	else
	{
		Require(Error.StartsWith(TEXT("QV161")));
	}
	Require(Host.State() == Pristine);

	for (UObject* Object : Made)
	{
		Forget(Object);
	}
	static int32 Runs = 0;
	if (++Runs % 256 == 0)
	{
		CollectGarbage(RF_NoFlags);
	}
	return 0;
}
