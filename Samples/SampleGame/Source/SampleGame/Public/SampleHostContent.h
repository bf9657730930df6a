#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UBlueprintGeneratedClass;
class UDataTable;
class UQuorvelContract;

// The sample game's host content that Mods may patch, made in code as the game's editor compiles
// it, for tests of the runtime's patches against it:
//
//   Blueprints/BP_HostBase (Actor)   Greet() -> int: return 7
//   Blueprints/BP_Host (BP_HostBase) Bonus = 3, Cheers = 0
//                                    Compute(Input, out Out) -> int: Out = Bonus; return Input
//                                    CallCompute(Input, out Out) -> int: return Compute(Input, Out)
//                                    OnCheer(Times), a host event: Cheers = Times
//   Data/DT_Items (FSampleItemRow)   rows Sword and Shield
//
// BP_Host is open to function, event and default changes; DT_Items to cell changes and new rows,
// except Sword's weight, which Mods may read but not change. The game ships the item table made
// here (MakeItems); its host Blueprints it cooks from their graphs under Content/Blueprints, and
// the Contract publishes what the editor computes of those graphs and of the table (PublishItems
// is the short form the tests publish).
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

	// The item table in the package "<Root>Data/DT_Items", and its policy in the Contract: its row
	// schema, every cell open but Sword's weight.
	static UDataTable* MakeItems(const FString& Root);
	static void PublishItems(UQuorvelContract& Contract, const UDataTable& Items);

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
