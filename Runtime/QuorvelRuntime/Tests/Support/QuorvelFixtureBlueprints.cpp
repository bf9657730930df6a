/*
 * Assembles three Blueprint classes in memory from hand-written script, saves them as packages and
 * returns their bytes with a catalog record for each. Files is the way in: it looks in a cache and
 * calls Make on a miss. Make builds the data class, the actor and then the entry, because the
 * entry's script refers to the data class. All three are saved before any is renamed out of the
 * way, which frees the Mod's package paths for loading.
 */
#include "QuorvelFixtureBlueprints.h"

#include "BlueprintClassBuilder.h"
#include "QuorvelActor.h"
#include "QuorvelEntry.h"
#include "QuorvelLifetimeLibrary.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelTestSupport.h"

#include "Engine/LatentActionManager.h"
#include "Kismet/GameplayStatics.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet/KismetSystemLibrary.h"
#include "UObject/CoreStructs.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	// Namespace "QV_x" and Name "BP_ModData" give "/QV_x/Blueprints/BP_ModData".
	FString AssetPath(const std::string& Namespace, const TCHAR* Name)
	{
		return TEXT("/") + ToFString(Namespace) + TEXT("/Blueprints/") + Name;
	}

	// Stops at once on a misspelt name, rather than letting a null function get into the script.
	UFunction* Find(UClass* Class, const TCHAR* Name)
	{
		UFunction* Function = Class->FindFunctionByName(FName(Name));
		checkf(Function, TEXT("Internal error: %s has no function %s"), *Class->GetName(), Name);
		return Function;
	}

	// Counter += 1.
	void Increment(FScriptAssembler& A, FProperty* Counter)
	{
		// Let takes the property, then the destination, then the expression for the value, here
		// Add_IntInt with its two arguments closed by EndParms.
		A.Let(Counter).Instance(Counter).CallMath(Find(UKismetMathLibrary::StaticClass(), TEXT("Add_IntInt"))).Instance(Counter).IntConst(1).EndParms();
	}

	void Print(FScriptAssembler& A, const FString& Text)
	{
		// The two flags turn printing to the screen off and printing to the log on, where tests
		// can look for the line.
		A.CallMath(Find(UKismetSystemLibrary::StaticClass(), TEXT("PrintString"))).Self().StringConst(Text).BoolConst(false).BoolConst(true).EndParms();
	}

	// A function without parameters whose body the writer adds.
	template <typename BodyType>
	void AddBody(UFunction* Function, BodyType&& Body)
	{
		// Linking comes first, so parameters and locals must already have been added to the
		// function, as MakeEntry does with Created and Make with Linkage.
		FBlueprintClassBuilder::LinkFunction(Function);
		FScriptAssembler A(Function);
		Body(A);
		A.Return().Nothing().EndOfScript();
		A.Finish();
	}

	// The package goes through a real file, which disappears with Temp on return. The string is
	// built from iterators, so zero bytes in the package do not cut it short.
	std::string Save(FBlueprintClassBuilder& Builder)
	{
		FScopedTempDir Temp;
		const FString File = Temp / TEXT("Blueprint.uasset");
		EXPECT_TRUE(UPackage::SavePackage(Builder.Package, Builder.Blueprint, RF_Standalone, *File)) << ToUtf8(Builder.Package->GetName());
		const std::vector<uint8> Bytes = ReadBytes(File);
		return std::string(Bytes.begin(), Bytes.end());
	}

	// Moves a saved package aside in memory, so that the Mod's own package is the one that loads
	// from its Pak; nothing holds the draft afterwards.
	void SetAside(FBlueprintClassBuilder& Builder)
	{
		// The counter lives across calls, so drafts of different Mods never get the same name.
		static int32 Drafts = 0;
		Builder.Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelFixtureBlueprintDraft%d"), ++Drafts));
		Builder.Blueprint->ClearFlags(RF_Standalone);
		Builder.Blueprint->MarkAsGarbage();
	}

	std::string CatalogType(const std::string& ModId, const std::string& Namespace, const TCHAR* Name, UClass* Class, bool bAbstract)
	{
		std::string Ancestors;
		// Runs from the direct parent up to UObject and leaves out the class itself. For
		// BP_ModData the list is just "/Script/CoreUObject.Object".
		for (const UClass* Super = Class->GetSuperClass(); Super; Super = Super->GetSuperClass())
		{
			Ancestors += std::string(Ancestors.empty() ? "" : ",") + Quoted(ToUtf8(Super->GetPathName()));
		}
		return "{\"classPath\":" + Quoted(ToUtf8(QuorvelFixtureBlueprints::ClassPath(Namespace, Name))) + ",\"stableId\":" + Quoted(ModId + "::" + ToUtf8(AssetPath(Namespace, Name)))
			+ ",\"parentClassPath\":" + Quoted(ToUtf8(Class->GetSuperClass()->GetPathName())) + ",\"ancestors\":[" + Ancestors + "],\"abstract\":" + (bAbstract ? "true" : "false") + "}";
	}

	using QuorvelFixtureBlueprints::EEntry;

	// The entry's start and stop, its Mod's GUID and its start-up actor.
	void MakeEntry(FBlueprintClassBuilder& Entry, const std::string& ModId, const FGuid& ModGuid, const std::string& Namespace, FBlueprintClassBuilder& Data)
	{
		const FString Id = ToFString(ModId);
		// The Mod's GUID as a class default: the script machine has no constant of the GUID's
		// unsigned parts.
		FProperty* GuidProperty = Entry.AddVariable<FGuid>(TEXT("ModGuid"));
		UFunction* Start = Entry.AddOverride(TEXT("OnModStart"));
		FProperty* Created = FScriptAssembler::AddObjectProperty(Start, TEXT("Created"), UObject::StaticClass());
		AddBody(Start, [&](FScriptAssembler& A) {
			// A final call runs the parent's function itself; a virtual call would come back to
			// this override without end.
			A.CallFinal(Find(UQuorvelEntry::StaticClass(), TEXT("OnModStart"))).EndParms();
			Print(A, TEXT("start ") + Id);
			// The entry is passed as the outer of the new object, whose pointer is kept in the
			// local for the tracking call below.
			A.Let(Created).Local(Created).CallMath(Find(UGameplayStatics::StaticClass(), TEXT("SpawnObject"))).ObjectConst(Data.Class).Self().EndParms();
			A.CallMath(Find(UQuorvelLifetimeLibrary::StaticClass(), TEXT("TrackCreatedModObject"))).Self().Instance(GuidProperty);
			A.Local(Created).EndParms();
		});
		AddBody(Entry.AddOverride(TEXT("OnModStop")), [&](FScriptAssembler& A) {
			// Printed before the parent's stop, the reverse of OnModStart, so both lines fall
			// inside the default start and stop.
			Print(A, TEXT("stop ") + Id);
			A.CallFinal(Find(UQuorvelEntry::StaticClass(), TEXT("OnModStop"))).EndParms();
		});
		Entry.Finish();
		*GuidProperty->ContainerPtrToValuePtr<FGuid>(Entry.Class->GetDefaultObject()) = ModGuid;
		// Set on the default object after Finish and before Save, so that it is saved with the
		// class. A soft path is only a name, so it keeps pointing at the Mod's actor after the
		// draft is renamed.
		CastChecked<UQuorvelEntry>(Entry.Class->GetDefaultObject())
			->StartupActors.Add(TSoftClassPtr<AActor>(FSoftObjectPath(QuorvelFixtureBlueprints::ClassPath(Namespace, TEXT("BP_ModActor")))));
	}

	std::vector<QuorvelFixtureBlueprints::FBlueprintFile> Make(const std::string& ModId, const FGuid& ModGuid, const std::string& Namespace, EEntry Kind)
	{
		FBlueprintClassBuilder Data(*AssetPath(Namespace, TEXT("BP_ModData")), UObject::StaticClass());
		Data.Finish();

		FBlueprintClassBuilder Actor(*AssetPath(Namespace, TEXT("BP_ModActor")), AQuorvelActor::StaticClass());
		FProperty* TimerCalls = Actor.AddVariable<int32>(TEXT("TimerCalls"));
		FProperty* DelayCalls = Actor.AddVariable<int32>(TEXT("DelayCalls"));
		AddBody(Actor.AddFunction(TEXT("OnTimer")), [&](FScriptAssembler& A) { Increment(A, TimerCalls); });
		UFunction* DelayDone = Actor.AddFunction(TEXT("OnDelayDone"));
		// The latent action manager passes the linkage number to the function it calls back, so
		// the function needs this int parameter even though the body ignores it.
		FScriptAssembler::AddProperty<int32>(DelayDone, TEXT("Linkage"), CPF_Parm);
		AddBody(DelayDone, [&](FScriptAssembler& A) { Increment(A, DelayCalls); });
		AddBody(Actor.AddOverride(TEXT("OnQuorvelBegin")), [&](FScriptAssembler& A) {
			A.CallFinal(Find(AQuorvelActor::StaticClass(), TEXT("OnQuorvelBegin"))).EndParms();
			A.CallMath(Find(UKismetSystemLibrary::StaticClass(), TEXT("K2_SetTimer"))).Self().StringConst(TEXT("OnTimer")).FloatConst(0.5f).BoolConst(true).EndParms();
			A.CallMath(Find(UKismetSystemLibrary::StaticClass(), TEXT("Delay"))).Self().FloatConst(2.0f);
			// The fields follow the struct's order: linkage, unique id, function to call and
			// target object. The name must match the function added above, because the callback is
			// looked up by name.
			A.StructConst(FLatentActionInfo::StaticStruct()).IntConst(1).IntConst(1).NameConst(TEXT("OnDelayDone")).Self().EndStructConst();
			A.EndParms();
		});
		Actor.Finish();

		// Even the plain object keeps the name BP_ModEntry, so only its parent class tells it from
		// a real entry.
		FBlueprintClassBuilder Entry(*AssetPath(Namespace, TEXT("BP_ModEntry")), Kind == EEntry::NotAnEntry ? UObject::StaticClass() : UQuorvelEntry::StaticClass());
		if (Kind == EEntry::NotAnEntry)
		{
			Entry.Finish();
		}
		else
		{
			MakeEntry(Entry, ModId, ModGuid, Namespace, Data);
		}
		// Both kinds save an abstract class. They differ in the record: Abstract writes true,
		// ChangedAfterCatalog writes false, so there the package and the catalog disagree.
		const bool bAbstract = Kind == EEntry::Abstract || Kind == EEntry::ChangedAfterCatalog;
		if (bAbstract)
		{
			Entry.Class->ClassFlags |= CLASS_Abstract;
		}
		// Saved together before any is set aside, so that references between them keep the Mod's paths.
		std::vector<QuorvelFixtureBlueprints::FBlueprintFile> Files;
		for (FBlueprintClassBuilder* Builder : {&Entry, &Actor, &Data})
		{
			const FString Name = Builder->Blueprint->GetName();
			// The catalog records what the author compiled; a class changed afterwards differs from it.
			const bool bCatalogAbstract = Builder->Class->HasAnyClassFlags(CLASS_Abstract) && !(Builder == &Entry && Kind == EEntry::ChangedAfterCatalog);
			Files.push_back({"Blueprints/" + ToUtf8(Name) + ".uasset", Save(*Builder), CatalogType(ModId, Namespace, *Name, Builder->Class, bCatalogAbstract)});
		}
		for (FBlueprintClassBuilder* Builder : {&Entry, &Actor, &Data})
		{
			SetAside(*Builder);
		}
		return Files;
	}
}

// For "QV_x" and "BP_ModEntry" this is "/QV_x/Blueprints/BP_ModEntry.BP_ModEntry_C"; the ending _C
// names the generated class, not the Blueprint asset.
FString QuorvelFixtureBlueprints::ClassPath(const std::string& Namespace, const TCHAR* Name)
{
	return AssetPath(Namespace, Name) + TEXT(".") + Name + TEXT("_C");
}

const std::vector<QuorvelFixtureBlueprints::FBlueprintFile>& QuorvelFixtureBlueprints::Files(const std::string& ModId, const FGuid& ModGuid, const std::string& Namespace,
	EEntry Entry)
{
	static std::map<std::string, std::vector<FBlueprintFile>> Made;
	// ModId and ModGuid are not part of the key, so a namespace must stay with one Mod: a later
	// call with another id gets the files of the first. Returned references stay valid, because
	// adding to a std::map does not move its other entries.
	const std::string Key = Namespace + "|" + std::to_string(static_cast<int>(Entry));
	if (const auto Found = Made.find(Key); Found != Made.end())
	{
		return Found->second;
	}
	return Made[Key] = Make(ModId, ModGuid, Namespace, Entry);
}
