// Feeds arbitrary bytes as a Mod's "catalog.json" to the catalog reader, for a content Mod and a
// translation Mod of one manifest, against a Contract with a published game class and the
// "blueprint" capability. Besides memory and undefined-behaviour faults it stops on a broken
// contract: a failure carries one QV-coded message; a success yields one record per class, each
// inside the Mod's namespace, owned by the Mod, never open to inheritance, with the entry class
// among them.
#include "QuorvelContract.h"
#include "QuorvelManifest.h"

#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

namespace
{
	struct FScratch
	{
		FFuzzScratch Folder{"quorvel-catalog-fuzz"};
		FString Dir = Folder.Dir();
		FQuorvelManifest Manifest;
		UQuorvelContract* Contract = nullptr;

		FScratch()
		{

			Manifest.Id = TEXT("mod.0123456789abcdef0123456789abcdef");
			Manifest.PluginName = TEXT("QV_0123456789abcdef0123456789abcdef");
			Manifest.EntryClass = TEXT("/QV_0123456789abcdef0123456789abcdef/Entry.Entry_C");

			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			FQuorvelTypeInfo& Host = Contract->Types.AddDefaulted_GetRef();
			Host.ClassPath = FSoftClassPath(TEXT("/Script/Game.Creature"));
			Host.bAllowInheritance = true;
			Host.bAllowModDescendants = true;
			Host.bAllowInstantiation = true;
			Host.Members.AddDefaulted_GetRef().Name = TEXT("Roar");
			Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
		}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FScratch Scratch;
	Scratch.Folder.Write("catalog.json", Data, Size);
	const FString Root = TEXT("/") + Scratch.Manifest.PluginName + TEXT("/");
	for (const bool bTranslation : {false, true})
	{
		Scratch.Manifest.bTranslationOnly = bTranslation;
		TArray<FQuorvelTypeInfo> Types;
		FString Error;
		if (!Scratch.Manifest.ReadCatalog(Scratch.Dir, Scratch.Contract, 64, Types, Error))
		{
			FuzzRequire(Error.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive));
			continue;
		}
		FuzzRequire(Error.IsEmpty());
		FuzzRequire(!bTranslation || Types.Num() == 0);
		bool bEntry = bTranslation;
		for (const FQuorvelTypeInfo& Type : Types)
		{
			const FString ClassPath = Type.ClassPath.ToString();
			FuzzRequire(ClassPath.StartsWith(Root, ESearchCase::IgnoreCase));
			FuzzRequire(Type.SourceModId == Scratch.Manifest.Id && !Type.bAllowInheritance && !Type.bAllowModDescendants);
			FuzzRequire(Type.Ancestors.Num() >= 1 && Type.Ancestors[0].Equals(Type.ParentClassPath, ESearchCase::IgnoreCase));
			bEntry = bEntry || ClassPath.Equals(Scratch.Manifest.EntryClass, ESearchCase::IgnoreCase);
		}
		FuzzRequire(bEntry);
	}
	return 0;
}
