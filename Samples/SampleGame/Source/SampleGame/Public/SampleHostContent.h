#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UBlueprintGeneratedClass;
class UDataTable;
class UQuorvelContract;

// The sample game's host content that Mods may patch, made as the game's editor compiles it,
// published in the game's Contract and shipped cooked with the game:
//
//   Blueprints/BP_HostBase (Actor)   Greet() -> int: return 7
//   Blueprints/BP_Host (BP_HostBase) Bonus = 3, Cheers = 0
//                                    Compute(Input, out Out) -> int: Out = Bonus; return Input
//                                    CallCompute(Input, out Out) -> int: return Compute(Input, Out)
//                                    OnCheer(Times), the host event "SampleGame.Host.Cheer":
//                                    Cheers = Times
//   Data/DT_Items (FSampleItemRow)   rows Sword and Shield
//
// BP_Host is open to function, event and default changes; DT_Items to cell changes and new rows,
// except Sword's weight, which Mods may read but not change.
struct SAMPLEGAME_API FSampleHostContent
{
	// Makes the content in packages below Root: "/Game/" for the game; tests pass roots of their own
	// so that each gets fresh content.
	explicit FSampleHostContent(const FString& InRoot);

	// Writes each package as the package writer saves it, below ContentFolder, the folder of Root.
	bool Save(const FString& ContentFolder, FString& OutError) const;

	// Publishes the content in the Contract: BP_Host's type with its members, and the asset
	// policies of BP_Host (its functions, event and default) and of DT_Items (its row schema).
	void Publish(UQuorvelContract& Contract) const;

	// The host packages that Mods may change, as the settings' AllowedOverridePackages list them.
	TArray<FString> OverridePackages() const;

	// Signature texts of BP_Host's functions, as the Contract publishes them.
	static const TCHAR* const ComputeSignature;
	static const TCHAR* const GreetSignature;
	static const TCHAR* const CheerSignature;
	static const TCHAR* const CheerEventId;

	FString Root;
	UBlueprint* BaseBlueprint = nullptr;
	UBlueprintGeneratedClass* Base = nullptr;
	UBlueprint* HostBlueprint = nullptr;
	UBlueprintGeneratedClass* Host = nullptr;
	UDataTable* Items = nullptr;
};
