// Cooks the sample game's content: every readable asset under the content source becomes a package
// of the engine's format under the cooked content folder (see ReadableAssetCooker.h).
//
//   SampleGameCook <content source> <cooked content> [--proof <capability proof file>]
//
// The Contract takes the engine version it is cooked with, and with --proof the game's capability
// proof for its target, replacing an earlier one.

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
#include "ReadableAssetCooker.h"
#include "SampleArenaContent.h"
#include "SampleHostContent.h"
#include "Templates/Casts.h"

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

	// Engine-stamped values of the Contract, and the host content and Blueprint API it publishes.
	void FinishContract(UQuorvelContract& Contract, const FQuorvelCapabilityProofInfo* Proof, const FSampleHostContent& Host, const FSampleArenaContent& Arena)
	{
		Host.Publish(Contract);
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
	if (ArgC != 3 && !(ArgC == 5 && FString(UTF8_TO_TCHAR(ArgV[3])) == TEXT("--proof")))
	{
		return Fail(TEXT("usage: SampleGameCook <content source> <cooked content> [--proof <capability proof file>]"));
	}
	const FString Source = FPaths::ConvertRelativePathToFull(UTF8_TO_TCHAR(ArgV[1]));
	const FString Output = FPaths::ConvertRelativePathToFull(UTF8_TO_TCHAR(ArgV[2]));
	FQuorvelCapabilityProofInfo Proof;
	FString Error;
	if (ArgC == 5 && !ReadProof(UTF8_TO_TCHAR(ArgV[4]), Proof, Error))
	{
		return Fail(TEXT("cannot read the capability proof: ") + Error);
	}

	// The host Blueprints, item table and Blueprint API are made in code, as the game's editor
	// compiles them.
	const FSampleHostContent Host(TEXT("/Game/"));
	const FSampleArenaContent Arena(TEXT("/Game/"));
	TArray<FString> Cooked;
	FString BaselineError;
	const bool bCooked = FReadableAssetCooker::CookFolder(Source, TEXT("/Game/"), Output, [&](UObject& Object) {
		if (UQuorvelContract* Contract = Cast<UQuorvelContract>(&Object))
		{
			FinishContract(*Contract, ArgC == 5 ? &Proof : nullptr, Host, Arena);
			(void)PublishBaselines(*Contract, BaselineError);
		}
	}, Cooked, Error);
	if (!bCooked || !BaselineError.IsEmpty() || !Host.Save(Output, Error) || !Arena.Save(Output, Error))
	{
		return Fail(!BaselineError.IsEmpty() ? BaselineError : Error);
	}
	Cooked.Append({TEXT("Blueprints/BP_HostBase.uasset"), TEXT("Blueprints/BP_Host.uasset"), TEXT("Data/DT_Items.uasset")});
	Cooked.Append(FSampleArenaContent::Files());
	std::printf("SampleGameCook: %d assets cooked into %s\n", Cooked.Num(), TCHAR_TO_UTF8(*Output));
	return 0;
}
