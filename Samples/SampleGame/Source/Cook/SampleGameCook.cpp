// Cooks the sample game's content: every readable asset under the content source becomes a package
// of the engine's format under the cooked content folder (see ReadableAssetCooker.h).
//
//   SampleGameCook <content source> <cooked content> --editor <editor content> [--proof <capability proof file>]
//                  [--policies <file>]
//
// The host Blueprints are compiled from their graphs, as the game's editor compiles them; their
// editor form (graphs kept) goes below the editor content folder for the game's SDK, and the
// Contract publishes what the editor computes of them: the type of BP_Host and its policy
// snapshot (graphs, defaults and host events with their ids), and so of the host pawn
// BP_HostPawn, whose MoveForward event alone Mods may override. The published plaza map, made in
// code with its Level Blueprint (SamplePlazaMap.h), goes in both forms too, and the Contract
// publishes its scene. The Contract takes the engine version it is cooked with, and with --proof
// the game's capability proof for its target, replacing an earlier one. With --policies it writes the package of every asset policy the
// Contract publishes, as the "assetPolicies" of the SDK's Contract description:
// [{"packagePath": "/Game/..."}, ...].

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Misc/EngineVersion.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSocketPatch.h"
#include "Animation/Skeleton.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "Policy/QuorvelTypeRules.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "ReadableAssetCooker.h"
#include "SampleArenaContent.h"
#include "SampleCrowdLibrary.h"
#include "SampleHostContent.h"
#include "SamplePlazaMap.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

#include <cstdio>

namespace
{
	int Fail(const FString& Message)
	{
		std::fprintf(stderr, "SampleGameCook: %s\n", TCHAR_TO_UTF8(*Message));
		return 1;
	}

	bool ReadProof(const FString& Path, FQuorvelCapabilityProofInfo& Out, FString& OutError)
	{
		TSharedPtr<FJsonObject> Proof;
		if (!QuorvelFiles::ReadJson(Path, 1 << 20, Proof, OutError))
		{
			return false;
		}
		Out.Target = Proof->GetStringField(TEXT("target"));
		Out.ContractId = Proof->GetStringField(TEXT("contractId"));
		Out.PluginSourceSha256 = Proof->GetStringField(TEXT("pluginSourceSha256"));
		Out.ExecutableSha256 = Proof->GetStringField(TEXT("executableSha256"));
		for (const TSharedPtr<FJsonValue>& Module : Proof->GetArrayField(TEXT("modules")))
		{
			if (Module->AsObject()->GetBoolField(TEXT("linked")))
			{
				Out.LinkedModules.Add(Module->AsObject()->GetStringField(TEXT("name")));
			}
		}
		for (const TSharedPtr<FJsonValue>& Plugin : Proof->GetArrayField(TEXT("plugins")))
		{
			const TSharedPtr<FJsonObject> Entry = Plugin->AsObject();
			if (Entry->GetBoolField(TEXT("enabled")))
			{
				Out.EnabledPlugins.Add(Entry->GetStringField(TEXT("name")));
				Out.PluginEvidence.Add({Entry->GetStringField(TEXT("name")), Entry->GetStringField(TEXT("version")),
					Entry->GetStringField(TEXT("descriptorSha256"))});
			}
		}
		return true;
	}

	// The published baselines of the host assets that take additions: "$Sockets" holds an asset's
	// socket baseline, "SlotGroups" a skeleton's slot groups as property text. The assets are
	// cooked before the Contract, so they are in memory.
	bool PublishBaselines(UQuorvelContract& Contract, FString& OutError)
	{
		for (FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			for (FQuorvelAssetFieldInfo& Field : Policy.Fields)
			{
				if (Field.Path != TEXT("$Sockets") && Field.Path != TEXT("SlotGroups"))
				{
					continue;
				}
				UObject* Asset = FindObject<UObject>(nullptr, *Policy.ObjectPath);
				USkeleton* Skeleton = Cast<USkeleton>(Asset);
				if (!QuorvelSockets::Supports(Asset) || (Field.Path == TEXT("SlotGroups") && !Skeleton))
				{
					OutError = FString::Printf(TEXT("the Contract publishes %s of %s, which is not a cooked asset that has it"), *Field.Path, *Policy.ObjectPath);
					return false;
				}
				Field.BaselineValue.Reset();
				if (Skeleton && Field.Path == TEXT("SlotGroups"))
				{
					USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"))->ExportText_Direct(Field.BaselineValue, &Skeleton->SlotGroups, nullptr, nullptr, PPF_None);
				}
				else
				{
					Field.BaselineValue = QuorvelSockets::Baseline(Asset);
				}
			}
		}
		return true;
	}

	// What the Contract publishes of a host Blueprint, taken of its editor form: its type, open to
	// instantiation, and its policy snapshot, public and editable; Error names what failed.
	struct FBlueprintRecords
	{
		bool bTaken = false;
		FQuorvelTypeInfo Type;
		FQuorvelAssetInfo Policy;
		FString Error;

	protected:
		// The Blueprint's type under StableId with the member overrides given; false with Error when
		// its rule does not compile.
		bool TakeType(UBlueprint& Blueprint, const TCHAR* StableId, TArray<FQuorvelMemberOverride> Members)
		{
			FQuorvelClassRule Rule;
			Rule.ClassPath = FSoftClassPath(Blueprint.GeneratedClass->GetPathName());
			Rule.StableId = StableId;
			Rule.bAllowInstantiation = true;
			Rule.Members = MoveTemp(Members);
			return QuorvelCompiler::CompileTypeRule(Blueprint.GeneratedClass, Rule, Type, Error);
		}

		static FQuorvelAssetRule PublicEditableRule(const UBlueprint& Blueprint)
		{
			FQuorvelAssetRule AssetRule;
			AssetRule.AssetPath = FSoftObjectPath(Blueprint.GetPathName());
			AssetRule.bPublic = true;
			AssetRule.bEditable = true;
			return AssetRule;
		}

		// The policy snapshot under AssetRule; false with Error naming the Blueprint when it failed.
		bool TakePolicy(UBlueprint& Blueprint, const FQuorvelAssetRule& AssetRule, const TCHAR* Name)
		{
			QuorvelAssetPolicy::Snapshot(&Blueprint, AssetRule, Policy);
			if (const FQuorvelAssetFieldInfo* Failure = Policy.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == QuorvelAssetPolicy::SemanticErrorPath; }))
			{
				Error = FString::Printf(TEXT("the snapshot of %s failed: "), Name) + Failure->BaselineValue;
				return false;
			}
			return true;
		}
	};

	// What the Contract publishes of the host Blueprint BP_Host, taken of its editor form: its type
	// (Compute and Greet open to overrides, Tally not, its variables to Blueprint access; BP_Host
	// overrides BP_HostBase's Greet in a graph of its own, so a Mod changes Greet's body and never
	// BP_Host's declarations) and its policy snapshot, open to changes of its functions, events and
	// defaults.
	// The body of On Cheer, which Mods may change, sets Cheers: a Mod's save of the Blueprint is
	// checked by the Mod rules, so Cheers stays writable for them.
	struct FHostRecords : FBlueprintRecords
	{
		void Take(UBlueprint& Blueprint)
		{
			if (Blueprint.GetOutermost()->GetName() != TEXT("/Game/Blueprints/BP_Host"))
			{
				return;
			}
			bTaken = true;
			TArray<FQuorvelMemberOverride> Members;
			for (const TCHAR* Function : {TEXT("Compute"), TEXT("Greet")})
			{
				FQuorvelMemberOverride& Member = Members.AddDefaulted_GetRef();
				Member.Name = Function;
				Member.Override = EQuorvelDecision::Allow;
			}
			if (TakeType(Blueprint, TEXT("SampleGame.Host"), MoveTemp(Members)))
			{
				TakePolicy(Blueprint, PublicEditableRule(Blueprint), TEXT("BP_Host"));
			}
		}
	};

	// What the Contract publishes of the host pawn BP_HostPawn, taken of its editor form: its type,
	// open to instantiation, and its policy snapshot, public and editable, whose six events (the
	// four input axes, BeginPlay and Tick) are public and of which only MoveForward is open to a
	// Mod's override. The Speed getter feeds the MoveRight and Turn branches, so it stays the host's.
	struct FPawnRecords : FBlueprintRecords
	{
		static constexpr const TCHAR* Package = TEXT("/Game/Blueprints/BP_HostPawn");
		static constexpr const TCHAR* OverridableAxis = TEXT("MoveForward");

		void Take(UBlueprint& Blueprint)
		{
			if (Blueprint.GetOutermost()->GetName() != Package)
			{
				return;
			}
			bTaken = true;
			if (!TakeType(Blueprint, TEXT("SampleGame.HostPawn"), {}))
			{
				return;
			}
			FQuorvelAssetRule AssetRule = PublicEditableRule(Blueprint);
			// The events' ids come from the snapshot; each gets its rule.
			FQuorvelAssetInfo Open;
			QuorvelAssetPolicy::Snapshot(&Blueprint, AssetRule, Open);
			for (const FQuorvelEventInfo& Event : Open.Events)
			{
				FQuorvelEventRule& EventRule = AssetRule.Events.AddDefaulted_GetRef();
				EventRule.EventId = Event.EventId;
				EventRule.bAllowOverride = Event.FunctionName.ToString().StartsWith(FString(TEXT("InpAxisEvt_")) + OverridableAxis + TEXT("_"));
			}
			if (!TakePolicy(Blueprint, AssetRule, TEXT("BP_HostPawn")))
			{
				return;
			}
			const int32 Overridable = Policy.Events.FilterByPredicate([](const FQuorvelEventInfo& Event) { return Event.bOverridable; }).Num();
			if (Policy.Events.Num() != 6 || Overridable != 1)
			{
				Error = FString::Printf(TEXT("BP_HostPawn publishes %d events, %d of them overridable, not six with MoveForward alone overridable"), Policy.Events.Num(), Overridable);
			}
		}
	};

	// The engine and game functions Mods may call: integer addition (the game's own changes of
	// BP_Host's Compute take it as well), the Delay that BP_Host's On Cheer waits on, printing a line
	// to the log and the game's wait for a quiet crowd; no other function of those libraries.
	bool PublishEngineCalls(UQuorvelContract& Contract, FString& OutError)
	{
		struct FCalls
		{
			UClass* Library;
			const TCHAR* StableId;
			TArray<const TCHAR*> Functions;
		};
		const FCalls Libraries[] = {{UKismetMathLibrary::StaticClass(), TEXT("Engine.Math"), {TEXT("Add_IntInt")}},
			{UKismetSystemLibrary::StaticClass(), TEXT("Engine.System"), {TEXT("Delay"), TEXT("PrintString")}},
			{USampleCrowdLibrary::StaticClass(), TEXT("SampleGame.Crowd"), {TEXT("WaitForQuiet")}}};
		for (const FCalls& Published : Libraries)
		{
			FQuorvelClassRule Rule;
			Rule.ClassPath = FSoftClassPath(Published.Library);
			Rule.StableId = Published.StableId;
			Rule.bFollowBlueprintAccess = false;
			for (const TCHAR* Function : Published.Functions)
			{
				FQuorvelMemberOverride& Call = Rule.Members.AddDefaulted_GetRef();
				Call.Name = Function;
				Call.Call = EQuorvelDecision::Allow;
			}
			FQuorvelTypeInfo Type;
			if (!QuorvelCompiler::CompileTypeRule(Published.Library, Rule, Type, OutError))
			{
				return false;
			}
			Contract.Types.Add(Type);
		}
		return true;
	}

	// The game's component and widget Blueprints, published as types that Mods may instantiate and
	// derive from. They are cooked before the Contract, so they are in memory.
	bool PublishComponentAndWidget(UQuorvelContract& Contract, FString& OutError)
	{
		const TCHAR* const Published[][2] = {{TEXT("/Game/Blueprints/BP_ScoreComponent.BP_ScoreComponent_C"), TEXT("SampleGame.ScoreComponent")},
			{TEXT("/Game/Blueprints/WBP_Scoreboard.WBP_Scoreboard_C"), TEXT("SampleGame.Scoreboard")}};
		for (const auto& Entry : Published)
		{
			UClass* Class = FindObject<UClass>(nullptr, Entry[0]);
			if (Class == nullptr)
			{
				OutError = FString(TEXT("the Contract publishes ")) + Entry[0] + TEXT(", which is not cooked before it");
				return false;
			}
			FQuorvelClassRule Rule;
			Rule.ClassPath = FSoftClassPath(Class);
			Rule.StableId = Entry[1];
			Rule.bAllowInstantiation = true;
			Rule.bAllowInheritance = true;
			Rule.bAllowModDescendants = true;
			FQuorvelTypeInfo Type;
			if (!QuorvelCompiler::CompileTypeRule(Class, Rule, Type, OutError))
			{
				return false;
			}
			Contract.Types.Add(Type);
		}
		return true;
	}

	// Engine-stamped values of the Contract, and the host content and Blueprint API it publishes.
	void FinishContract(UQuorvelContract& Contract, const FQuorvelCapabilityProofInfo* Proof, const FHostRecords& Host, const FPawnRecords& Pawn,
		const UDataTable& Items, const FSampleArenaContent& Arena)
	{
		Contract.Types.Add(Host.Type);
		Contract.AssetPolicies.Add(Host.Policy);
		Contract.Types.Add(Pawn.Type);
		Contract.AssetPolicies.Add(Pawn.Policy);
		// The item table's policy is the editor's snapshot of it, open to changes but for the Sword's
		// weight: a Mod's table patch then carries only the cells its author changed.
		FQuorvelAssetRule TableRule;
		TableRule.AssetPath = FSoftObjectPath(Items.GetPathName());
		TableRule.bPublic = true;
		TableRule.bEditable = true;
		FQuorvelAssetFieldRule& Weight = TableRule.Fields.AddDefaulted_GetRef();
		Weight.Path = TEXT("Rows.Sword.Weight");
		Weight.bEditable = false;
		QuorvelAssetPolicy::Snapshot(const_cast<UDataTable*>(&Items), TableRule, Contract.AssetPolicies.AddDefaulted_GetRef());
		Arena.Publish(Contract);
		if (Contract.EngineVersion.IsEmpty())
		{
			Contract.EngineVersion = FEngineVersion::Current().ToString(EVersionComponent::Branch);
		}
		if (Proof)
		{
			Contract.RuntimeCapabilityProofs.RemoveAll([Proof](const FQuorvelCapabilityProofInfo& Old) { return Old.Target == Proof->Target; });
			Contract.RuntimeCapabilityProofs.Add(*Proof);
		}
	}
}

int main(int ArgC, char** ArgV)
{
	const auto Arg = [ArgV](int Index) { return FString(UTF8_TO_TCHAR(ArgV[Index])); };
	FString EditorContent;
	FString ProofFile;
	FString PoliciesFile;
	bool bUsage = ArgC < 5 || ArgC % 2 == 0;
	for (int Index = 3; !bUsage && Index + 1 < ArgC; Index += 2)
	{
		FString* Value = Arg(Index) == TEXT("--editor") ? &EditorContent
			: Arg(Index) == TEXT("--proof")			 ? &ProofFile
			: Arg(Index) == TEXT("--policies")		 ? &PoliciesFile
													 : nullptr;
		bUsage = Value == nullptr || !Value->IsEmpty();
		if (Value != nullptr)
		{
			*Value = Arg(Index + 1);
		}
	}
	if (bUsage || EditorContent.IsEmpty())
	{
		return Fail(TEXT("usage: SampleGameCook <content source> <cooked content> --editor <editor content> [--proof <capability proof file>] [--policies <file>]"));
	}
	const FString Source = FPaths::ConvertRelativePathToFull(Arg(1));
	const FString Output = FPaths::ConvertRelativePathToFull(Arg(2));
	FQuorvelCapabilityProofInfo Proof;
	FString Error;
	if (!ProofFile.IsEmpty() && !ReadProof(ProofFile, Proof, Error))
	{
		return Fail(TEXT("cannot read the capability proof: ") + Error);
	}

	// The item table and the arena's Blueprint API are made in code, as the game's editor makes
	// them; the host Blueprints are cooked from their graphs, before the Contract that publishes
	// them.
	UDataTable* Items = FSampleHostContent::MakeItems(TEXT("/Game/"));
	const FSampleArenaContent Arena(TEXT("/Game/"));
	FHostRecords Host;
	FPawnRecords Pawn;
	// The published plaza holds the crate, so it is made once the crate is cooked, with the Contract.
	FSamplePlazaMap Plaza;
	FReadableAssetCooker::FEditorForms EditorForms;
	EditorForms.Folder = FPaths::ConvertRelativePathToFull(EditorContent);
	EditorForms.Inspect = [&Host, &Pawn](UBlueprint& Blueprint) {
		Host.Take(Blueprint);
		Pawn.Take(Blueprint);
	};
	TArray<FString> Cooked;
	FString BaselineError;
	FString HostError;
	TArray<FString> PolicyPackages;
	const bool bCooked = FReadableAssetCooker::CookFolder(Source, TEXT("/Game/"), Output, [&](UObject& Object) {
		if (UQuorvelContract* Contract = Cast<UQuorvelContract>(&Object))
		{
			if (!Host.bTaken || !Host.Error.IsEmpty())
			{
				HostError = Host.bTaken ? Host.Error : TEXT("the Contract is cooked before the host Blueprint BP_Host it publishes");
				return;
			}
			if (!Pawn.bTaken || !Pawn.Error.IsEmpty())
			{
				HostError = Pawn.bTaken ? Pawn.Error : TEXT("the Contract is cooked before the host pawn BP_HostPawn it publishes");
				return;
			}
			if (!Plaza.Make(HostError))
			{
				return;
			}
			FinishContract(*Contract, ProofFile.IsEmpty() ? nullptr : &Proof, Host, Pawn, *Items, Arena);
			Plaza.Publish(*Contract);
			(void)(PublishBaselines(*Contract, BaselineError) && PublishEngineCalls(*Contract, BaselineError) && PublishComponentAndWidget(*Contract, BaselineError));
			for (const FQuorvelAssetInfo& Policy : Contract->AssetPolicies)
			{
				PolicyPackages.Add(FString::Printf(TEXT("{\"packagePath\":\"%s\"}"), *Policy.PackagePath));
			}
		}
	}, EditorForms, Cooked, Error);
	const FString ItemsFile = TEXT("Data/DT_Items.uasset");
	if (!bCooked || !HostError.IsEmpty() || !BaselineError.IsEmpty() || !Arena.Save(Output, Error))
	{
		return Fail(!HostError.IsEmpty() ? HostError : !BaselineError.IsEmpty() ? BaselineError : Error);
	}
	if (Plaza.World == nullptr || !Plaza.Save(Output, EditorForms.Folder, Error))
	{
		return Fail(Plaza.World == nullptr ? TEXT("the Contract that publishes the plaza was not cooked") : Error);
	}
	Cooked.Add(FSamplePlazaMap::File);
	if (!UPackage::SavePackage(Items->GetOutermost(), Items, RF_Standalone, *(Output / ItemsFile)))
	{
		return Fail(TEXT("cannot save ") + Items->GetOutermost()->GetName());
	}
	Cooked.Add(ItemsFile);
	if (!PoliciesFile.IsEmpty() && !QuorvelFiles::WriteUtf8Atomic(PoliciesFile, TEXT("[") + FString::Join(PolicyPackages, TEXT(",")) + TEXT("]\n"), Error))
	{
		return Fail(Error);
	}
	Cooked.Append(FSampleArenaContent::Files());
	std::printf("SampleGameCook: %d assets cooked into %s\n", Cooked.Num(), TCHAR_TO_UTF8(*Output));
	return 0;
}
