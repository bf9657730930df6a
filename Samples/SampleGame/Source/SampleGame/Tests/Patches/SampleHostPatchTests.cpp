// Signed Mods change the sample game's host Blueprint and item table through function and
// data-table patches in their content Paks; the game applies them when its Mods become ready and
// takes them out again, leaving the host packages as they were.
#include "SampleHostContent.h"
#include "SampleItemRow.h"

#include "EngineTestFixture.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelEventExecutor.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "TestScope.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Packages/QuorvelFunctionPatchTexts.h"

#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Logging/LogCapture.h"
#include "Misc/PackageName.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// CPF_ReferenceParm is the difference between the two sets: an out parameter is bound to the
	// caller's variable, while a return value carries CPF_ReturnParm instead.
	const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	// The parameter block that ProcessEvent reads and writes as raw memory, so order and types
	// must match the parameters of Compute: Input, Out, ReturnValue, as MakeImplementation also
	// declares them.
	struct FComputeParms
	{
		int32 Input = 0;
		int32 Out = 0;
		int32 ReturnValue = 0;
	};

	// Calls Compute, or CallCompute (which calls Compute from bytecode), through ProcessEvent.
	FComputeParms Call(UObject* Object, const TCHAR* Function, int32 Input)
	{
		FComputeParms Parms;
		Parms.Input = Input;
		// Out starts at -1, so a body that never writes its out parameter cannot pass for one that
		// wrote 0 or copied the input.
		Parms.Out = -1;
		// The look-up goes through the object's own class, so a subclass instance also finds
		// inherited functions. The result is used unchecked: Function must name a function of that
		// class whose parameters fit FComputeParms.
		Object->ProcessEvent(Object->GetClass()->FindFunctionByName(Function), &Parms);
		return Parms;
	}

	// Greet takes no input, so its whole parameter block is the returned int32. The start value -1
	// differs from each result the tests expect, 7 from the host and 100 from a Mod.
	int32 Greet(UObject* Object)
	{
		int32 Result = -1;
		Object->ProcessEvent(Object->GetClass()->FindFunctionByName(TEXT("Greet")), &Result);
		return Result;
	}

	// OnCheer's parameter block is one int32, so the address of the by-value argument serves as
	// the block.
	void Cheer(UObject* Object, int32 Times)
	{
		Object->ProcessEvent(Object->GetClass()->FindFunctionByName(TEXT("OnCheer")), &Times);
	}

	// Reads an int32 property by reflection. The name must exist on the object's class and really
	// be an int32, because neither the look-up nor the type is checked.
	int32 IntValue(const UObject* Object, const TCHAR* Name)
	{
		return *Object->GetClass()->FindPropertyByName(Name)->ContainerPtrToValuePtr<int32>(Object);
	}

	// The package as the package writer saves it.
	std::vector<uint8> Saved(UObject* Asset, const FScopedTempDir& Temp)
	{
		// Each call writes the same file name, so the bytes are read back at once and tests
		// compare the returned vectors, not files. A later save with the same Temp overwrites the
		// earlier one.
		const FString File = Temp / TEXT("Saved.uasset");
		EXPECT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File));
		return ReadBytes(File);
	}

	// A host function outside its route: flags and native entry.
	struct FFunctionState
	{
		EFunctionFlags Flags;
		FNativeFuncPtr Native;
		// Both values are copied here, so a state taken before the Mods load can be compared with
		// the live function after they have been removed.
		explicit FFunctionState(const UFunction* Function) : Flags(Function->FunctionFlags), Native(Function->GetNativeFunc()) {}
		bool operator==(const FFunctionState& Other) const { return Flags == Other.Flags && Native == Other.Native; }
	};

	// Every function a class has or inherits, by name, with its flags and native entry.
	std::vector<std::tuple<std::string, EFunctionFlags, FNativeFuncPtr>> FunctionStates(const UClass* Class)
	{
		// The list starts with the class's own functions and goes on to each parent's. Comparing
		// two lists therefore also catches a function that was added, removed or moved, not just
		// one whose flags or entry changed.
		std::vector<std::tuple<std::string, EFunctionFlags, FNativeFuncPtr>> States;
		for (const UStruct* Struct = Class; Struct != nullptr; Struct = Struct->GetSuperStruct())
		{
			for (const UField* Field = Struct->Children; Field != nullptr; Field = Field->Next)
			{
				if (const UFunction* Function = Cast<UFunction>(Field))
				{
					// The full path name keeps an override apart from the parent's function of the
					// same name.
					States.emplace_back(ToUtf8(Function->GetPathName()), Function->FunctionFlags, Function->GetNativeFunc());
				}
			}
		}
		return States;
	}

	// A Blueprint asset with its generated class "<Name>_C", below Parent.
	UBlueprintGeneratedClass* MakeBlueprintClass(const FString& PackageName, UClass* Parent)
	{
		// The asset takes the last part of the package path: a package ending in "/BP_HostChild"
		// holds the Blueprint BP_HostChild and the class BP_HostChild_C.
		const FString Name = FPackageName::GetShortName(PackageName);
		UPackage* Package = CreatePackage(*PackageName);
		UBlueprint* Blueprint = NewObject<UBlueprint>(Package, FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
		Blueprint->ParentClass = Parent;
		UBlueprintGeneratedClass* Class = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(*(Name + TEXT("_C"))), Parent, Blueprint);
		Blueprint->GeneratedClass = Class;
		// The class is returned unlinked. The caller adds its properties and functions first and
		// then calls LinkGeneratedClass.
		return Class;
	}

	// Publishes OnCheer of the host a second time, under an id that Mod manifests can sign.
	FString PublishCheerEvent(UQuorvelContract& Contract, const FSampleHostContent& Host)
	{
		// The host's asset policy is looked up by package name, so the host content must already
		// be published in this Contract, as SetUp does.
		FQuorvelAssetInfo* Policy = Contract.AssetPolicies.FindByPredicate(
			[&Host](const FQuorvelAssetInfo& P) { return P.PackagePath == Host.Host->GetOutermost()->GetName(); });
		check(Policy != nullptr);
		// Event refers into the policy's own array, so it must be filled in before another event
		// is added there.
		FQuorvelEventInfo& Event = Policy->Events.AddDefaulted_GetRef();
		Event.EventId = Host.Root + TEXT("Events/Cheer");
		Event.FunctionName = TEXT("OnCheer");
		Event.Signature = FSampleHostContent::CheerSignature;
		Event.bOverridable = true;
		return Event.EventId;
	}

	// The saved bytes of Asset's package; the package is then moved aside in memory, so that the
	// Mod's own copy loads from its Pak.
	std::string PakFile(UObject* Asset)
	{
		FScopedTempDir Temp;
		const FString File = Temp / TEXT("Asset.uasset");
		EXPECT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File));
		const std::vector<uint8> Bytes = ReadBytes(File);
		static int32 Drafts = 0;
		// The bytes were saved before this rename and so still carry the Mod's path. Afterwards
		// the asset's path name is the draft's, so callers must take any path they need before
		// they come here. The counter gives each draft a package name of its own for the whole
		// process.
		Asset->GetOutermost()->Rename(*FString::Printf(TEXT("/Temp/SampleHostPatchDraft%d"), ++Drafts));
		return std::string(Bytes.begin(), Bytes.end());
	}

	// EventId and ExecutorClass keep their defaults here; AddExecutorPatch sets them for a
	// replacement that runs on an executor.
	FQuorvelFunctionReplacement Replace(const TCHAR* Function, const TCHAR* Implementation, const TCHAR* Signature)
	{
		FQuorvelFunctionReplacement Entry;
		Entry.FunctionName = Function;
		Entry.ImplementationName = Implementation;
		Entry.Signature = Signature;
		return Entry;
	}

	// The value is text that is imported into the property when the patch is applied, so "40"
	// becomes the int32 40 and "4 x" is refused.
	FQuorvelDefaultReplacement Default(const TCHAR* Path, const TCHAR* Signature, const TCHAR* Value)
	{
		FQuorvelDefaultReplacement Entry;
		Entry.PropertyPath = Path;
		Entry.Signature = Signature;
		Entry.Value = Value;
		return Entry;
	}

	// Field may be a dotted path into a nested struct, such as "Stats.Speed". Value is an FString
	// because reference cells build their paths at run time.
	FQuorvelTableCell Cell(const TCHAR* Row, const TCHAR* Field, const TCHAR* Signature, const FString& Value)
	{
		FQuorvelTableCell Entry;
		Entry.Row = Row;
		Entry.Field = Field;
		Entry.Signature = Signature;
		Entry.Value = Value;
		return Entry;
	}

	// One Mod of the scenario: its fixture record, the contents of its content Pak and the patch
	// references of its manifest.
	struct FPatchMod
	{
		FQuorvelFixtureMod Fixture;
		// Pairs of patch asset path and target path, in the order the patches were added; Write
		// turns them into the manifest's reference lists.
		std::vector<std::pair<std::string, std::string>> FunctionPatches;
		std::vector<std::pair<std::string, std::string>> DataPatches;
		// The manifest's host events and signed stateful replacements, as JSON array elements.
		std::vector<std::string> UsedEvents;
		std::vector<std::string> AsyncPatches;

		FPatchMod(uint32 Number, const char* Name) : Fixture(Number, Name) {}

		FString Root() const { return Fixture.ContentRoot(); }
		// Each patch carries this id as its ModGuid. A patch with another id is refused with the
		// ManifestMismatch text, as the two "OfAnotherMod" cases check.
		FGuid Guid() const
		{
			FGuid Guid;
			FGuid::ParseExact(ToFString(Fixture.GuidDigits()), EGuidFormats::Digits, Guid);
			return Guid;
		}

		// Adds the asset's package to the content Pak, at its path below the Mod's root.
		void Ship(UObject* Asset)
		{
			// Cuts the Mod's root off the package name, so the asset must lie below Root(): Root()
			// + "Patches/FP_Host" becomes "Patches/FP_Host.uasset". This has to happen before
			// PakFile renames the package.
			const FString Relative = Asset->GetOutermost()->GetName().Mid(Root().Len()) + TEXT(".uasset");
			// The bytes are fixed at this moment, so edits made to the asset after Ship do not
			// reach the Pak.
			Fixture.Content.emplace_back(ToUtf8(Relative), PakFile(Asset));
		}

		// An implementation Blueprint beside the host: Compute_Mod(Input, out Out) -> int: Out =
		// Input; return Result, and Greet_Mod() -> int: return Result.
		UBlueprintGeneratedClass* MakeImplementation(const FSampleHostContent& Host, int32 Result)
		{
			const FString PackageName = Root() + TEXT("Patches/BP_Impl");
			UPackage* Package = CreatePackage(*PackageName);
			UBlueprint* Blueprint = NewObject<UBlueprint>(Package, TEXT("BP_Impl"), EObjectFlags(RF_Public | RF_Standalone));
			// The implementation derives from the host's parent, not from the host itself, so it
			// is a sibling whose functions are named as replacements rather than overrides.
			Blueprint->ParentClass = Host.Base;
			UBlueprintGeneratedClass* Class = UBlueprintGeneratedClass::CreateGeneratedClass(Package, TEXT("BP_Impl_C"), Host.Base, Blueprint);
			Blueprint->GeneratedClass = Class;
			FScriptAssembler::AddProperty<int32>(Class, TEXT("Bonus"), CPF_Edit);
			// The parameters are added in the order of FComputeParms and linked before the body is
			// assembled, because the body refers to them through the linked properties.
			UFunction* Compute = FScriptAssembler::CreateFunction(Class, TEXT("Compute_Mod"));
			FProperty* Input = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Input"), CPF_Parm);
			FProperty* Out = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Out"), OutFlags);
			FScriptAssembler::AddProperty<int32>(Compute, TEXT("ReturnValue"), ReturnFlags);
			FScriptAssembler::LinkFunction(Compute);
			{
				FScriptAssembler A(Compute);
				// Let takes the property, then the destination, then the source, which gives Out =
				// Input.
				A.Let(Out).LocalOut(Out).Local(Input);
				// The constant identifies the Mod: the main test gives A's bodies 100 and B's 200,
				// so a returned value tells which body ran.
				A.Return().IntConst(Result).EndOfScript();
				A.Finish();
			}
			UFunction* GreetMod = FScriptAssembler::CreateFunction(Class, TEXT("Greet_Mod"));
			FScriptAssembler::AddProperty<int32>(GreetMod, TEXT("ReturnValue"), ReturnFlags);
			FScriptAssembler::LinkFunction(GreetMod);
			{
				FScriptAssembler A(GreetMod);
				A.Return().IntConst(Result).EndOfScript();
				A.Finish();
			}
			// Linking the class comes last, once both functions and the property are in place.
			Class->LinkGeneratedClass();
			return Class;
		}

		// A function patch of the host with the given replacements (host function, implementation
		// function, signature) and defaults (path, type word, value), shipped with its implementation.
		void AddFunctionPatch(const FSampleHostContent& Host, int32 Result, std::initializer_list<FQuorvelFunctionReplacement> Functions,
			std::initializer_list<FQuorvelDefaultReplacement> Defaults = {}, const std::function<void(UQuorvelFunctionPatch&)>& Edit = {})
		{
			// The implementation is made first because the patch stores its class path. Both asset
			// names are fixed, so one Mod has room for one function patch.
			UBlueprintGeneratedClass* Implementation = MakeImplementation(Host, Result);
			UQuorvelFunctionPatch* Patch = NewObject<UQuorvelFunctionPatch>(CreatePackage(*(Root() + TEXT("Patches/FP_Host"))), TEXT("FP_Host"),
				EObjectFlags(RF_Public | RF_Standalone));
			Patch->ModGuid = Guid();
			Patch->TargetClass = FSoftClassPath(Host.Host);
			Patch->ImplementationClass = FSoftClassPath(Implementation);
			Patch->Functions = Functions;
			Patch->Defaults = Defaults;
			// Edit runs after all the regular fields are set and before anything is saved. It can
			// therefore override any of them, or change the implementation class, and have the
			// change end up in the Pak.
			if (Edit)
			{
				Edit(*Patch);
			}
			// The patch's path is recorded for the manifest before Ship moves its package to a
			// draft name; afterwards GetPathName would give the draft's path.
			FunctionPatches.emplace_back(ToUtf8(Patch->GetPathName()), ToUtf8(Host.Host->GetPathName()));
			// ClassGeneratedBy is the Blueprint, whose package also holds the generated class, so
			// one Ship call covers both. The patch keeps naming the original path, since its soft
			// class path was taken before the move.
			Ship(Implementation->ClassGeneratedBy);
			Ship(Patch);
		}

		// An event executor of the Mod: OnCheer_Exec(Times): Last = Times. Returns its class path.
		FString MakeExecutor()
		{
			UBlueprintGeneratedClass* Class = MakeBlueprintClass(Root() + TEXT("Patches/BP_CheerExec"), AQuorvelEventExecutor::StaticClass());
			// Last is the state that lives on the executor between calls; the test reads it to see
			// where the body ran and with which argument.
			FProperty* Last = FScriptAssembler::AddProperty<int32>(Class, TEXT("Last"), CPF_Edit);
			UFunction* Body = FScriptAssembler::CreateFunction(Class, TEXT("OnCheer_Exec"));
			FProperty* Times = FScriptAssembler::AddProperty<int32>(Body, TEXT("Times"), CPF_Parm);
			FScriptAssembler::LinkFunction(Body);
			{
				FScriptAssembler A(Body);
				// The destination is an instance variable, so the value lands on the object that
				// runs the body, the executor, and not on the host.
				A.Let(Last).Instance(Last).Local(Times);
				A.Return().Nothing().EndOfScript();
				A.Finish();
			}
			Class->LinkGeneratedClass();
			// Taken before Ship, which renames the class's package; the patch and the manifest
			// need the path the Pak will have.
			const FString Path = Class->GetPathName();
			Ship(Class->ClassGeneratedBy);
			return Path;
		}

		// A patch whose replacement of the host event OnCheer runs on the Mod's executor, signed in
		// the manifest under EventId, an id the Contract publishes for OnCheer.
		FString AddExecutorPatch(const FSampleHostContent& Host, const FString& EventId, bool bSigned = true)
		{
			const FString Executor = MakeExecutor();
			// Name and signature are those of the host event, but the replacement body is on
			// another class than the implementation Blueprint, so the entry also names the event
			// id and the executor class.
			FQuorvelFunctionReplacement Entry = Replace(TEXT("OnCheer"), TEXT("OnCheer_Exec"), FSampleHostContent::CheerSignature);
			Entry.EventId = EventId;
			Entry.ExecutorClass = FSoftClassPath(Executor);
			// The 100 plays no part here: the implementation's Compute_Mod and Greet_Mod are
			// shipped, but no entry refers to them.
			AddFunctionPatch(Host, 100, {Entry});
			// The used event is listed in both cases. With bSigned false just the executor's
			// record below is left out, so that the compiled patch and the manifest disagree on
			// that point alone.
			UsedEvents.push_back("{\"eventId\":" + Quoted(ToUtf8(EventId)) + ",\"signature\":" + Quoted(ToUtf8(FSampleHostContent::CheerSignature)) + "}");
			if (bSigned)
			{
				// FunctionPatches.back() is the patch that AddFunctionPatch has just recorded, so
				// this must follow that call.
				AsyncPatches.push_back("{\"patchAsset\":" + Quoted(FunctionPatches.back().first) + ",\"functionName\":\"OnCheer\",\"eventId\":"
					+ Quoted(ToUtf8(EventId)) + ",\"executorClass\":" + Quoted(ToUtf8(Executor)) + "}");
			}
			return Executor;
		}

		// A data-table patch of the item table with the given cells; Shipped lists further assets
		// of the Mod that go into its Pak.
		UQuorvelDataTablePatch* AddDataPatch(const FSampleHostContent& Host, std::initializer_list<FQuorvelTableCell> Cells)
		{
			// The patch is returned without being shipped, so a caller can still change it. Each
			// caller must pass it to Ship itself, or the manifest names an asset that the Pak does
			// not hold.
			UQuorvelDataTablePatch* Patch = NewObject<UQuorvelDataTablePatch>(CreatePackage(*(Root() + TEXT("Patches/DP_Items"))), TEXT("DP_Items"),
				EObjectFlags(RF_Public | RF_Standalone));
			Patch->ModGuid = Guid();
			Patch->TargetTable = FSoftObjectPath(Host.Items);
			// The schema is computed from the table's live row struct, so a patch made here fits
			// the host until a test changes one side.
			Patch->RowSchema = QuorvelDataTablePatches::Schema(Host.Items->GetRowStruct());
			Patch->Cells = Cells;
			// The manifest reference is taken from the host table now. A caller that changes
			// TargetTable later gets an asset that differs from its manifest.
			DataPatches.emplace_back(ToUtf8(Patch->GetPathName()), ToUtf8(Host.Items->GetPathName()));
			return Patch;
		}

		// Builds a JSON array of objects. TargetKey is the name of the second member, which
		// differs between function and data patches.
		static std::string References(const std::vector<std::pair<std::string, std::string>>& Patches, const char* TargetKey)
		{
			std::string Text = "[";
			for (const auto& [Asset, Target] : Patches)
			{
				// Text starts as "[", so a size above 1 means that an element is already there and
				// a comma is needed.
				Text += std::string(Text.size() > 1 ? "," : "") + "{\"assetPath\":" + Quoted(Asset) + ",\"" + TargetKey + "\":" + Quoted(Target) + "}";
			}
			return Text + "]";
		}

		void Write(FQuorvelModFolderFixture& Folder) const
		{
			// The package is built from the fixture record here, so all Ship calls must be done
			// before Write. The manifest lists below are set just where the Mod has entries;
			// otherwise the package's own value stays.
			FQuorvelCachePackage Package = Folder.Package(Fixture);
			if (!FunctionPatches.empty())
			{
				Package.Runtime.Set("functionPatches", References(FunctionPatches, "targetClassPath"));
			}
			if (!DataPatches.empty())
			{
				Package.Runtime.Set("dataPatches", References(DataPatches, "targetTablePath"));
			}
			// Joins ready-made JSON elements: "a" and "b" give "[a,b]".
			const auto Join = [](const std::vector<std::string>& Elements) {
				std::string Text;
				for (const std::string& Element : Elements)
				{
					Text += (Text.empty() ? "" : ",") + Element;
				}
				return "[" + Text + "]";
			};
			if (!UsedEvents.empty())
			{
				// The raw string leaves the object open after "events":, and the final "}" closes
				// it behind the joined array.
				Package.Runtime.Set("usedHost", R"({"types":[],"members":[],"assets":[],"maps":[],"events":)" + Join(UsedEvents) + "}");
			}
			if (!AsyncPatches.empty())
			{
				Package.Runtime.Set("asyncExecutionPatches", Join(AsyncPatches));
			}
			Folder.Write(Fixture, Package);
		}
	};
}

// The sample game's host content in a project of its own, published in the project's Contract,
// with Mods that patch it.
class SampleHostPatches : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		Folder = std::make_unique<FQuorvelModFolderFixture>();
		Content = std::make_unique<FSampleHostContent>(TEXT("/Game/SampleHost/"));
		FString Error;
		// Mid(6) drops the six characters of "/Game/", so "/Game/SampleHost/" is saved below the
		// project's Content folder as "SampleHost/". The package names then lead to these files.
		ASSERT_TRUE(Content->Save(Folder->ProjectDir() / TEXT("Content") / Content->Root.Mid(6), Error)) << ToUtf8(Error);
		// Publishing adds the asset policies that PublishCheerEvent and PolicyOf look up, so it
		// must come before a test touches the Contract.
		Content->Publish(*Folder->Contract());
		GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = Content->OverridePackages();
		// Counts each change the table announces, so a test can tell a table that was never
		// touched from one that was changed and put back.
		Content->Items->OnDataTableChanged().AddLambda([this] { ++TableChanges; });
	}

	void TearDown() override
	{
		// The base class tears down before the folder is released, so the game goes before the
		// files that its Mods came from.
		FEngineTestFixture::TearDown();
		Folder.reset();
	}

	// Starts a game on the Mods written so far and pumps until the subsystem reports ready, so the
	// Mods must be in the folder beforehand. A refused Mod does not keep it from becoming ready;
	// the hostile cases read their errors afterwards.
	UQuorvelSubsystem* StartGame()
	{
		UGameInstance* GameInstance = CreateGameInstance();
		UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		FScopedLogCapture Quiet;
		// This is EXPECT and not ASSERT because the fatal macros return without a value and so do
		// not compile in a function that returns one.
		EXPECT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 40, 0.05f)) << ToUtf8(Subsystem->GetLastError());
		return Subsystem;
	}

	// Each call makes a world of its own. Its game instance and world type matter to the tests:
	// the same host class runs replaced functions in a patched game's world, and its own functions
	// in an editor world or under a game instance without Mods.
	AActor* SpawnHost(UGameInstance* GameInstance, UClass* Class, EWorldType::Type WorldType = EWorldType::Game)
	{
		UWorld* World = CreatePlayWorld(WorldType, nullptr, GameInstance);
		const FTransform Identity;
		return World->SpawnActor(Class, &Identity);
	}

	// FindChecked stops the process on an unknown id. The reference points into the subsystem's
	// registry and shows later changes of the record; the record stays there after a roll-back.
	static const FQuorvelModRecord& Record(UQuorvelSubsystem& Subsystem, const FPatchMod& Mod)
	{
		return FAccess::Registry(Subsystem).Records.FindChecked(ToFString(Mod.Fixture.Id()));
	}

	// Dereferences the found row unchecked, so a test must first make sure that a row added by a
	// Mod exists, as the main test does for Axe.
	const FSampleItemRow& Row(const TCHAR* Name) const { return *Content->Items->FindRow<FSampleItemRow>(FName(Name), TEXT("test")); }

	// Reads the host's class default object, which every game instance in the process shares. It
	// is 3 as the host ships and 40 while Patch B is applied.
	int32 DefaultBonus() const
	{
		return *Content->Host->FindPropertyByName(TEXT("Bonus"))->ContainerPtrToValuePtr<int32>(Content->Host->GetDefaultObject());
	}

	// The host content and the Mods' Blueprints go with the test, after the game and the folder.
	FTestScope Scope{ETestScope::Packages};
	// Folder and Content are pointers so that SetUp can create them after the base fixture is up,
	// and TearDown can release the folder at a chosen point.
	std::unique_ptr<FQuorvelModFolderFixture> Folder;
	std::unique_ptr<FSampleHostContent> Content;
	int32 TableChanges = 0;
};

// One continuous run: baselines, a game with five Mods, the checks of who wins, the roll-back of
// E, B, C, A and D in that order, then A applied once more by hand. Later steps rest on the state
// that earlier ones leave, so blocks cannot be reordered freely.
TEST_F(SampleHostPatches, SignedModsPatchTheHostBlueprintAndTableUntilTheyAreRemoved)
{
	FScopedTempDir Temp;
	// The baselines are taken before any Mod is loaded; the end of the test compares the saved
	// packages with them byte for byte.
	const std::vector<uint8> PristineHost = Saved(Content->HostBlueprint, Temp);
	const std::vector<uint8> PristineBase = Saved(Content->BaseBlueprint, Temp);
	const std::vector<uint8> PristineItems = Saved(Content->Items, Temp);
	const FFunctionState Compute(Content->Host->FindFunctionByName(TEXT("Compute")));
	const auto PristineFunctions = FunctionStates(Content->Host);
	// A subclass of the host whose function look-ups were cached before the Mods came.
	UBlueprintGeneratedClass* Child = MakeBlueprintClass(Content->Root + TEXT("Blueprints/BP_HostChild"), Content->Host);
	Child->LinkGeneratedClass();
	// This call is what fills the subclass's look-up. Without it, the later check on ChildActor
	// would not show that an earlier cached result gives way to the replacement.
	ASSERT_EQ(Greet(Child->GetDefaultObject()), 7);

	FPatchMod A(0x501, "Patch A");
	A.AddFunctionPatch(*Content, 100,
		{Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature),
			Replace(TEXT("Greet"), TEXT("Greet_Mod"), FSampleHostContent::GreetSignature)});
	A.Ship(A.AddDataPatch(*Content, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("10"))}));
	FPatchMod B(0x502, "Patch B");
	// B competes with A for Compute and for Sword's Count, and loses both. Its Bonus default and
	// its Stats.Speed cell have no rival, so they apply although A loads first.
	B.AddFunctionPatch(*Content, 200, {Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)},
		{Default(TEXT("Bonus"), TEXT("int32"), TEXT("40"))});
	B.Ship(B.AddDataPatch(*Content,
		{Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("20")), Cell(TEXT("Sword"), TEXT("Stats.Speed"), TEXT("float"), TEXT("2.5"))}));
	FPatchMod C(0x503, "Patch C");
	// Axe is not a row of the host's table, so this cell adds one. That row is followed separately
	// below, because rolling C back does not remove it.
	C.Ship(C.AddDataPatch(*Content, {Cell(TEXT("Axe"), TEXT("Count"), TEXT("int32"), TEXT("5"))}));
	FPatchMod D(0x504, "Patch D");
	UObject* Mesh = NewObject<UObject>(CreatePackage(*(D.Root() + TEXT("Meshes/SM_Shield"))), TEXT("SM_Shield"), EObjectFlags(RF_Public | RF_Standalone));
	// The path is taken before Ship renames the mesh's package, so it names the asset as the Pak
	// holds it.
	const FSoftObjectPath MeshPath(Mesh);
	D.Ship(Mesh);
	UQuorvelDataTablePatch* MeshPatch = D.AddDataPatch(*Content, {Cell(TEXT("Shield"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), MeshPath.ToString())});
	// A cell that refers to an asset must also declare it here; the UndeclaredReference case shows
	// the refusal otherwise.
	MeshPatch->ReferencedAssets.Add(MeshPath);
	D.Ship(MeshPatch);
	// E replaces the host event OnCheer with a stateful body that runs on its own executor.
	FPatchMod E(0x505, "Patch E");
	// The event has to be in the Contract before the game starts, since E's manifest and patch
	// both name its id.
	const FString CheerEvent = PublishCheerEvent(*Folder->Contract(), *Content);
	const FString ExecutorPath = E.AddExecutorPatch(*Content, CheerEvent);
	for (const FPatchMod* Mod : {&A, &B, &C, &D, &E})
	{
		Mod->Write(*Folder);
	}

	UQuorvelSubsystem* Subsystem = StartGame();
	for (const FPatchMod* Mod : {&A, &B, &C, &D, &E})
	{
		// The error text is compared before the state, so a failing run shows why the Mod was
		// refused.
		EXPECT_EQ(ToUtf8(Record(*Subsystem, *Mod).Info.Error), "") << Mod->Fixture.Name;
		EXPECT_NE(Record(*Subsystem, *Mod).Info.State, EQuorvelState::Failed) << Mod->Fixture.Name;
	}
	const TArray<FString>& Order = FAccess::Mounted(*Subsystem).MountedModIds;
	// The count is asserted first because the next check indexes the array.
	ASSERT_EQ(Order.Num(), 5);
	ASSERT_EQ(ToUtf8(Order[0]), A.Fixture.Id()) << "the Mods load in the order of their ids";

	// A wins Compute and Greet; B's default is the only one.
	AActor* Actor = SpawnHost(Subsystem->GetGameInstance(), Content->Host);
	ASSERT_NE(Actor, nullptr);
	for (const TCHAR* Caller : {TEXT("Compute"), TEXT("CallCompute")})
	{
		// With input 6, A's body gives Out 6 and returns 100. B's would return 200, and the host's
		// own would return 6 with Out 40, so the pair of values identifies the body.
		const FComputeParms Parms = Call(Actor, Caller, 6);
		EXPECT_EQ(Parms.ReturnValue, 100) << ToUtf8(Caller);
		EXPECT_EQ(Parms.Out, 6) << ToUtf8(Caller) << ": A's out value";
	}
	// Greet is declared on the host's parent, so the replacement has to take effect for the host
	// without the host having a function of its own to change.
	EXPECT_EQ(Greet(Actor), 100) << "the inherited function is replaced in the host";
	EXPECT_EQ(DefaultBonus(), 40);
	AActor* ChildActor = SpawnHost(Subsystem->GetGameInstance(), Child);
	ASSERT_NE(ChildActor, nullptr);
	EXPECT_EQ(Greet(ChildActor), 100) << "a subclass sees the replaced inherited function";
	EXPECT_EQ(Call(ChildActor, TEXT("CallCompute"), 6).ReturnValue, 100);

	// E's replacement acts on one executor per host, in the host's world, until that world ends.
	UWorld* CheerWorld = CreatePlayWorld(EWorldType::Game, nullptr, Subsystem->GetGameInstance());
	// Play begins in this world before the host is spawned, unlike in the worlds that SpawnHost
	// makes.
	CheerWorld->BeginPlay();
	const FTransform Identity;
	AActor* Cheered = CheerWorld->SpawnActor(Content->Host, &Identity);
	ASSERT_NE(Cheered, nullptr);
	// The draft class was moved aside when it was shipped, so this path leads to the Mod's own
	// class, the one whose instances the world holds.
	UClass* ExecutorClass = LoadObject<UClass>(nullptr, *ExecutorPath);
	ASSERT_NE(ExecutorClass, nullptr);
	// Searches the world afresh on each call, so a count taken after the cheers includes whatever
	// they spawned.
	const auto Executors = [CheerWorld, ExecutorClass] {
		std::vector<AActor*> Found;
		for (TActorIterator<AActor> It(CheerWorld, ExecutorClass); It; ++It)
		{
			Found.push_back(*It);
		}
		return Found;
	};
	// Two calls with different values: one executor whose Last is 6 means that the second call
	// reached the same executor as the first.
	Cheer(Cheered, 5);
	Cheer(Cheered, 6);
	ASSERT_EQ(Executors().size(), 1u) << "one executor serves the host";
	AActor* Executor = Executors()[0];
	EXPECT_EQ(IntValue(Executor, TEXT("Last")), 6) << "the Mod's body ran on its executor";
	EXPECT_EQ(IntValue(Cheered, TEXT("Cheers")), 0) << "the host's own event body did not run";
	CheerWorld->DestroyWorld(false);
	{
		FScopedLogCapture Log;
		// With the world gone there is no executor to run on. The call logs one error naming the
		// host function and the Mod, and it does not fall back to the host's own body, so Cheers
		// stays 0.
		Cheer(Cheered, 9);
		const FString Expected = FString::Printf(QuorvelFunctionPatchMessages::ExecutorUnavailableFormat,
			*Content->Host->FindFunctionByName(TEXT("OnCheer"))->GetPathName(), *ToFString(E.Fixture.Id()));
		EXPECT_TRUE(Log.ContainsMessage(Expected)) << ToUtf8(Expected);
		EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Error), 1);
	}
	EXPECT_EQ(IntValue(Executor, TEXT("Last")), 6) << "nothing ran once the world ended";
	EXPECT_EQ(IntValue(Cheered, TEXT("Cheers")), 0);

	// Rows read the winning values; the table announced each applied patch.
	EXPECT_EQ(Row(TEXT("Sword")).Count, 10);
	// Conflicts are settled per cell, not per row: Count is A's 10 while Speed in the same row is
	// B's 2.5.
	EXPECT_EQ(Row(TEXT("Sword")).Stats.Speed, 2.5f);
	ASSERT_NE(Content->Items->FindRow<FSampleItemRow>(TEXT("Axe"), TEXT("test")), nullptr);
	EXPECT_EQ(Row(TEXT("Axe")).Count, 5);
	EXPECT_EQ(Row(TEXT("Shield")).Mesh.ToSoftObjectPath(), MeshPath);
	// One announcement for each of A, B, C and D, although B's patch has two cells; E has no table
	// patch.
	EXPECT_EQ(TableChanges, 4);

	// Both conflicts, with their exact texts.
	const TArray<FQuorvelConflictInfo> Conflicts = Subsystem->GetModConflicts();
	std::vector<std::string> Rows;
	for (const FQuorvelConflictInfo& Conflict : Conflicts)
	{
		// Each conflict becomes one line of path, description, all Mod ids and the winner, so a
		// mismatch shows the full texts. The vector comparison also fixes the order: the function
		// conflict before the table conflict.
		Rows.push_back(ToUtf8(Conflict.PackagePath + TEXT(" | ") + Conflict.Description + TEXT(" | ") + FString::Join(Conflict.ModIds, TEXT(","))
			+ TEXT(" | ") + Conflict.WinningModId));
	}
	const std::string Ids = A.Fixture.Id() + "," + B.Fixture.Id() + " | " + A.Fixture.Id();
	// Compute and Sword's Count are the two targets that both A and B name. Bonus, Stats.Speed and
	// Greet have one Mod each and so must not appear.
	EXPECT_EQ(Rows, (std::vector<std::string>{
						ToUtf8(Content->Host->FindFunctionByName(TEXT("Compute"))->GetPathName()) + " | "
							+ ToUtf8(QuorvelFunctionPatchMessages::FunctionConflict) + " | " + Ids,
						ToUtf8(Content->Items->GetPathName()) + "::Sword::Count | " + ToUtf8(QuorvelDataTablePatchMessages::Conflict) + " | " + Ids,
					}));

	// A game instance without Mods and a world that is not a game run the host's own functions.
	GetMutableDefault<UQuorvelSettings>()->bDiscoverOnStartup = false;
	// Discovery was switched off just before, so this instance finds no Mods, while the first game
	// keeps the ones it has already loaded.
	UGameInstance* Plain = CreateGameInstance();
	ASSERT_TRUE(Plain->GetSubsystem<UQuorvelSubsystem>()->IsReady());
	for (AActor* Baseline : {SpawnHost(Plain, Content->Host), SpawnHost(Subsystem->GetGameInstance(), Content->Host, EWorldType::Editor)})
	{
		ASSERT_NE(Baseline, nullptr);
		const FComputeParms Parms = Call(Baseline, TEXT("CallCompute"), 6);
		EXPECT_EQ(Parms.ReturnValue, 6);
		// Replaced functions depend on the calling object's game and world, but a replaced default
		// is written to the shared class default object, so even these two actors see 40.
		EXPECT_EQ(Parms.Out, 40) << "the host's body reads the class default that B set";
		EXPECT_EQ(Greet(Baseline), 7);
	}

	// The roll-back's call removes E, then B: B's default and cells go, A keeps winning, and the
	// host is as A alone leaves it (compared below).
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(E.Fixture.Id()));
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(B.Fixture.Id()));
	// Saved while A is still applied, for comparison with a run in which A is applied alone: the
	// two must be equal if B and E left nothing behind.
	const std::vector<uint8> HostWithA = Saved(Content->HostBlueprint, Temp);
	const std::vector<uint8> BaseWithA = Saved(Content->BaseBlueprint, Temp);
	const auto FunctionsWithA = FunctionStates(Content->Host);
	// 3 is the host's own Bonus. B's value was the one in force, so removing B brings the original
	// back.
	EXPECT_EQ(DefaultBonus(), 3);
	EXPECT_EQ(Call(Actor, TEXT("Compute"), 6).ReturnValue, 100);
	EXPECT_EQ(Row(TEXT("Sword")).Count, 10);
	// 1.25 is the table's own Speed for Sword; no other Mod had a value waiting for that cell.
	EXPECT_EQ(Row(TEXT("Sword")).Stats.Speed, 1.25f);
	// Rolling C back keeps its added row and reports that a restart is needed to be rid of it; its
	// unused names go with it, so the restart comes from the row alone.
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(C.Fixture.Id()));
	EXPECT_TRUE(Record(*Subsystem, C).Info.bRestartRequired);
	// The last argument turns off the warning for a missing row; the check after RemoveOwner looks
	// for the same row when it should be gone.
	EXPECT_NE(Content->Items->FindRow<FSampleItemRow>(TEXT("Axe"), TEXT("test"), false), nullptr);
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Subsystem, ToFString(C.Fixture.Id()))) << "nothing of C is left to remove";
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(A.Fixture.Id()));
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(D.Fixture.Id()));
	EXPECT_EQ(Call(Actor, TEXT("Compute"), 6).ReturnValue, 6);
	EXPECT_EQ(Greet(Actor), 7);
	// The subclass must also lose the replacement, so its look-ups have to be refreshed on removal
	// as well as on applying.
	EXPECT_EQ(Greet(ChildActor), 7);
	EXPECT_TRUE(FFunctionState(Content->Host->FindFunctionByName(TEXT("Compute"))) == Compute);
	EXPECT_EQ(FunctionStates(Content->Host), PristineFunctions);
	// The table is left out of this comparison because C's Axe row is still in it; it is compared
	// after RemoveOwner at the end.
	EXPECT_EQ(Saved(Content->HostBlueprint, Temp), PristineHost) << "the host package saves as before";
	EXPECT_EQ(Saved(Content->BaseBlueprint, Temp), PristineBase);

	// A run with A alone leaves the host as it was after B's removal.
	const UQuorvelFunctionPatch* PatchA = LoadObject<UQuorvelFunctionPatch>(nullptr, *ToFString(A.FunctionPatches[0].first));
	ASSERT_NE(PatchA, nullptr);
	FString Error;
	// Applies A's patch directly, without starting another game, so B and E cannot have had any
	// influence on this second state.
	ASSERT_TRUE(QuorvelFunctionPatches::Apply(Subsystem, ToFString(A.Fixture.Id()), 0, PatchA, Subsystem->GetContract(), Error)) << ToUtf8(Error);
	EXPECT_EQ(Saved(Content->HostBlueprint, Temp), HostWithA);
	EXPECT_EQ(Saved(Content->BaseBlueprint, Temp), BaseWithA);
	EXPECT_EQ(FunctionStates(Content->Host), FunctionsWithA);
	// Removing the patch a second time must restore the functions and the saved package again, so
	// applying and removing can be repeated.
	QuorvelFunctionPatches::RemoveMod(Subsystem, ToFString(A.Fixture.Id()));
	EXPECT_EQ(FunctionStates(Content->Host), PristineFunctions);
	EXPECT_EQ(Saved(Content->HostBlueprint, Temp), PristineHost);

	// The added row goes with its owner.
	QuorvelDataTablePatches::RemoveOwner(Subsystem);
	EXPECT_EQ(Content->Items->FindRow<FSampleItemRow>(TEXT("Axe"), TEXT("test"), false), nullptr);
	EXPECT_EQ(Saved(Content->Items, Temp), PristineItems) << "the table package saves as before";
}

namespace
{
	// A Mod whose patch the game refuses, with the text its record gets.
	struct FHostileCase
	{
		using FMake = std::function<void(FPatchMod&, FSampleHostContent&, UQuorvelContract&)>;
		using FError = std::function<std::string(const FSampleHostContent&, const FPatchMod&)>;

		// The second constructor takes the pair that CellCase returns, so that a one-cell case
		// fits on one line of the table below.
		FHostileCase(const char* InName, FMake InMake, FError InError) : Name(InName), Make(MoveTemp(InMake)), Error(MoveTemp(InError)) {}
		FHostileCase(const char* InName, std::pair<FMake, FError> Parts) : FHostileCase(InName, MoveTemp(Parts.first), MoveTemp(Parts.second)) {}

		// Used as the name of the test instance, so it must be unique and consist of letters and
		// digits, which GoogleTest requires of such names.
		const char* Name;
		// Makes the Mod's patches; may close the host in the Contract.
		FMake Make;
		// Computes the expected text after the run, because it contains paths of the host and of
		// the Mod that do not exist while the table of cases is built.
		FError Error;
	};

	// A function patch that is valid as it stands; a case adds a single flaw to it, in its
	// defaults or in the Contract.
	void ComputePatch(FPatchMod& Mod, FSampleHostContent& Host, std::initializer_list<FQuorvelDefaultReplacement> Defaults = {})
	{
		Mod.AddFunctionPatch(Host, 100, {Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)}, Defaults);
	}

	// The asset must already be published, since the result is dereferenced unchecked. The
	// reference points into AssetPolicies and may not be kept while policies are added.
	FQuorvelAssetInfo& PolicyOf(UQuorvelContract& Contract, const UObject* Asset)
	{
		return *Contract.AssetPolicies.FindByPredicate([Asset](const FQuorvelAssetInfo& P) { return P.PackagePath == Asset->GetOutermost()->GetName(); });
	}

	std::string TablePath(const FSampleHostContent& Host) { return ToUtf8(Host.Items->GetPathName()); }

	std::string HostFunctionError(const FSampleHostContent& Host, const char* Function)
	{
		return ToUtf8(QuorvelFunctionPatchMessages::SignatureOrPermission) + ToUtf8(Host.Host->GetPathName()) + " :: " + Function;
	}

	// A field path of 33 segments: "Stats" 32 times, then "Speed".
	FString PathOf33Segments()
	{
		// 32 times "Stats." and then "Speed" make 33 segments, joined by 32 dots.
		FString Path;
		for (int32 Index = 0; Index < 32; ++Index)
		{
			Path += TEXT("Stats.");
		}
		return Path + TEXT("Speed");
	}

	// A table patch of one bad cell, refused with QV1901 for the cell key Key.
	std::pair<FHostileCase::FMake, FHostileCase::FError> CellCase(const FQuorvelTableCell& Bad, const std::string& Key)
	{
		// Both lambdas capture by value: they run long after this call, when the cell passed in
		// has gone out of scope.
		return {[Bad](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) { Mod.Ship(Mod.AddDataPatch(Host, {Bad})); },
			[Key](const FSampleHostContent& Host, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::InvalidCell) + TablePath(Host) + " :: " + Key; }};
	}

	// The array is built during static initialisation, before a fixture exists. Everything that
	// needs engine objects therefore sits inside the lambdas, which run within the test.
	const FHostileCase HostileCases[] = {
		{"BlueprintClosedByTheContract",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract& Contract) {
				ComputePatch(Mod, Host);
				// The patch itself stays valid; closing the policy after it was made models a host
				// that withdrew a permission which the Mod relies on.
				PolicyOf(Contract, Host.Host).bEditable = false;
			},
			[](const FSampleHostContent& Host, const FPatchMod&) { return "QV1118: used Blueprint editing permission removed: " + ToUtf8(Host.Host->GetPathName()); }},
		{"TableClosedByTheContract",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract& Contract) {
				Mod.Ship(Mod.AddDataPatch(Host, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("2"))}));
				PolicyOf(Contract, Host.Items).bEditable = false;
			},
			[](const FSampleHostContent& Host, const FPatchMod&) { return "QV1119: used Data Table editing permission removed: " + TablePath(Host); }},
		{"DefaultWithTrailingText",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) { ComputePatch(Mod, Host, {Default(TEXT("Bonus"), TEXT("int32"), TEXT("4 x"))}); },
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelFunctionPatchMessages::DefaultImport) + "Bonus"; }},
		{"FunctionPatchOfAnotherMod",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				Mod.AddFunctionPatch(Host, 100, {Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)}, {},
					[](UQuorvelFunctionPatch& Patch) { Patch.ModGuid = FGuid(0, 0, 0xC0DE, 0x5FF); });
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelFunctionPatchMessages::ManifestMismatch); }},
		{"TablePatchOfAnotherMod",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				// AddDataPatch has filled in the Mod's own id, so it is replaced before Ship
				// writes the bytes.
				UQuorvelDataTablePatch* Patch = Mod.AddDataPatch(Host, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("2"))});
				Patch->ModGuid = FGuid(0, 0, 0xC0DE, 0x5FF);
				Mod.Ship(Patch);
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::ManifestMismatch); }},
		{"ReadOnlyCell",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				Mod.Ship(Mod.AddDataPatch(Host, {Cell(TEXT("Sword"), TEXT("Weight"), TEXT("float"), TEXT("9"))}));
			},
			[](const FSampleHostContent& Host, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::InvalidCell) + TablePath(Host) + " :: Sword.Weight"; }},
		{"ValueWithTrailingBlank",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				Mod.Ship(Mod.AddDataPatch(Host, {Cell(TEXT("Shield"), TEXT("Count"), TEXT("int32"), TEXT("2 "))}));
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::InvalidValue) + "Shield.Count"; }},
		{"UndeclaredReference",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				// The path lies in the Mod's own root but is not added to ReferencedAssets, and
				// that omission is what the expected text reports.
				Mod.Ship(Mod.AddDataPatch(Host, {Cell(TEXT("Shield"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), Mod.Root() + TEXT("Meshes/SM.SM"))}));
			},
			[](const FSampleHostContent&, const FPatchMod& Mod) {
				return ToUtf8(QuorvelDataTablePatchMessages::UnpublishedReference) + ToUtf8(Mod.Root()) + "Meshes/SM.SM";
			}},

		{"MalformedBytecode",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				Mod.AddFunctionPatch(Host, 100, {Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)}, {},
					[](UQuorvelFunctionPatch& Patch) {
						// This runs as the Edit step, before the implementation is shipped, so the
						// byte put in front of Compute_Mod's bytecode is saved into the Pak.
						UClass* Implementation = Cast<UClass>(Patch.ImplementationClass.ResolveObject());
						Implementation->FindFunctionByName(TEXT("Compute_Mod"))->Script.Insert(0xEE, 0);
					});
			},
			// The package reader refuses a body it cannot walk, so the implementation class never
			// loads: the patch is refused before any body is copied.
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelFunctionPatchMessages::InvalidPatch); }},
		{"DuplicateEntry",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				const FQuorvelFunctionReplacement Entry = Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature);
				// Each entry alone would be accepted; the refusal names the function that is
				// listed twice.
				Mod.AddFunctionPatch(Host, 100, {Entry, Entry});
			},
			[](const FSampleHostContent& Host, const FPatchMod&) { return HostFunctionError(Host, "Compute"); }},
		{"MissingHostFunction",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				Mod.AddFunctionPatch(Host, 100, {Replace(TEXT("Absent"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)});
			},
			[](const FSampleHostContent& Host, const FPatchMod&) { return HostFunctionError(Host, "Absent"); }},
		{"OtherParameterLayout",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				// The signature text is the right one for Greet, but Compute_Mod has the
				// parameters Input and Out, which Greet lacks. The compiled parameters must
				// therefore be compared too, not just the text.
				Mod.AddFunctionPatch(Host, 100, {Replace(TEXT("Greet"), TEXT("Compute_Mod"), FSampleHostContent::GreetSignature)});
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelFunctionPatchMessages::ParameterLayout) + "Greet"; }},
		{"FourThousandNinetySevenFunctions",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				// SetNum keeps the one valid entry and appends 4096 default ones.
				Mod.AddFunctionPatch(Host, 100, {Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)}, {},
					[](UQuorvelFunctionPatch& Patch) { Patch.Functions.SetNum(4097); });
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelFunctionPatchMessages::InvalidPatch); }},
		{"OversizedDefault",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				// 1048577 is 1024 * 1024 + 1 characters. The expected text is the permission one,
				// not the import one, so the value is refused before an import is tried.
				ComputePatch(Mod, Host, {Default(TEXT("Bonus"), TEXT("int32"), *FString::ChrN(1048577, TEXT('1')))});
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelFunctionPatchMessages::DefaultPermission) + "Bonus"; }},
		{"UnsignedStatefulReplacement",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract& Contract) {
				Mod.AddExecutorPatch(Host, PublishCheerEvent(Contract, Host), false);
			},
			[](const FSampleHostContent&, const FPatchMod& Mod) {
				return "QV1128: compiled async event differs from signed metadata: " + Mod.FunctionPatches[0].first + "::OnCheer";
			}},
		{"SchemaUnlikeTheContract",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract& Contract) {
				Mod.Ship(Mod.AddDataPatch(Host, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("2"))}));
				// The table and the patch still agree with each other; the Contract's recorded
				// schema is what no longer matches them.
				PolicyOf(Contract, Host.Items).Fields[0].BaselineValue = TEXT("DataTableSchema.v2:") + FString::ChrN(64, TEXT('0'));
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::HostSchemaChanged); }},
		{"SixteenThousandThreeHundredEightyFiveCells",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				UQuorvelDataTablePatch* Patch = Mod.AddDataPatch(Host, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("2"))});
				// The first cell stays valid and 16384 default cells follow it. Ship comes after
				// this, so the Pak holds the enlarged list.
				Patch->Cells.SetNum(16385);
				Mod.Ship(Patch);
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::InvalidPatch); }},
		{"MistypedField", CellCase(Cell(TEXT("Sword"), TEXT("Count"), TEXT("float"), TEXT("2")), "Sword.Count")},
		{"MissingField", CellCase(Cell(TEXT("Sword"), TEXT("Absent"), TEXT("int32"), TEXT("2")), "Sword.Absent")},
		{"StructField", CellCase(Cell(TEXT("Sword"), TEXT("Stats"), TEXT("struct"), TEXT("()")), "Sword.Stats")},
		{"DottedRow", CellCase(Cell(TEXT("Sw.ord"), TEXT("Count"), TEXT("int32"), TEXT("2")), "Sw.ord.Count")},
		{"RowOf129Characters", CellCase(Cell(*FString::ChrN(129, TEXT('R')), TEXT("Count"), TEXT("int32"), TEXT("2")), std::string(129, 'R') + ".Count")},
		{"PathOf33Segments", CellCase(Cell(TEXT("Sword"), *PathOf33Segments(), TEXT("float"), TEXT("2")), "Sword." + ToUtf8(PathOf33Segments()))},
		{"OneCellTwiceInOtherCase",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				// Field names count as equal whatever their case, so the second cell repeats the
				// first; the expected text names the second, in its own spelling.
				Mod.Ship(Mod.AddDataPatch(
					Host, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("2")), Cell(TEXT("Sword"), TEXT("COUNT"), TEXT("int32"), TEXT("3"))}));
			},
			[](const FSampleHostContent& Host, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::InvalidCell) + TablePath(Host) + " :: Sword.COUNT"; }},
		{"ReferenceToAnUnpublishedHostAsset",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract& Contract) {
				FQuorvelAssetInfo& Secret = Contract.AssetPolicies.AddDefaulted_GetRef();
				Secret.PackagePath = Host.Root + TEXT("Secret/SM_Secret");
				Secret.ObjectPath = Secret.PackagePath + TEXT(".SM_Secret");
				Secret.bPublic = false;
				UQuorvelDataTablePatch* Patch = Mod.AddDataPatch(Host, {Cell(TEXT("Shield"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), Secret.ObjectPath)});
				// The reference is declared, so this refusal cannot come from a missing
				// declaration; what is left is that the Contract marks the asset as not public.
				Patch->ReferencedAssets.Add(FSoftObjectPath(Secret.ObjectPath));
				Mod.Ship(Patch);
			},
			[](const FSampleHostContent& Host, const FPatchMod&) {
				return ToUtf8(QuorvelDataTablePatchMessages::UnpublishedReference) + ToUtf8(Host.Root) + "Secret/SM_Secret.SM_Secret";
			}},
		{"LazyReferenceToAnUnpublishedHostAsset",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract& Contract) {
				// Neither loaded nor mounted: only the path the lazy reference holds can name it.
				FQuorvelAssetInfo& Secret = Contract.AssetPolicies.AddDefaulted_GetRef();
				Secret.PackagePath = Host.Root + TEXT("Secret/SM_Hidden");
				Secret.ObjectPath = Secret.PackagePath + TEXT(".SM_Hidden");
				Secret.bPublic = false;
				UQuorvelDataTablePatch* Patch = Mod.AddDataPatch(Host, {Cell(TEXT("Shield"), TEXT("Model"), TEXT("TLazyObjectPtr<UObject>"), Secret.ObjectPath)});
				// Declared like the soft reference in the case before, so that the lazy reference
				// is judged by the Contract's policy as well.
				Patch->ReferencedAssets.Add(FSoftObjectPath(Secret.ObjectPath));
				Mod.Ship(Patch);
			},
			[](const FSampleHostContent& Host, const FPatchMod&) {
				return ToUtf8(QuorvelDataTablePatchMessages::UnpublishedReference) + ToUtf8(Host.Root) + "Secret/SM_Hidden.SM_Hidden";
			}},
		{"UnusableDeclaredDependency",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				UQuorvelDataTablePatch* Patch = Mod.AddDataPatch(Host, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("2"))});
				// The cell is valid and does not use this asset. The declaration alone fails the
				// patch, for a path outside both the Mod's root and the host content's root.
				Patch->ReferencedAssets.Add(FSoftObjectPath(TEXT("/Game/Elsewhere/SM_Other.SM_Other")));
				Mod.Ship(Patch);
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::InvalidDependency) + "/Game/Elsewhere/SM_Other.SM_Other"; }},
		{"AnotherTableThanTheManifest",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract&) {
				UQuorvelDataTablePatch* Patch = Mod.AddDataPatch(Host, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("2"))});
				// AddDataPatch has already recorded the real table for the manifest, so the asset
				// now names a different target from its manifest entry.
				Patch->TargetTable = FSoftObjectPath(Host.Root + TEXT("Data/DT_Other.DT_Other"));
				Mod.Ship(Patch);
			},
			[](const FSampleHostContent&, const FPatchMod&) { return ToUtf8(QuorvelDataTablePatchMessages::ManifestMismatch); }},	};

	class SampleHostHostilePatches : public SampleHostPatches, public ::testing::WithParamInterface<FHostileCase>
	{
	};
}

// A refused patch fails its Mod with its exact text and leaves the host as it was.
TEST_P(SampleHostHostilePatches, FailTheirModAndChangeNothing)
{
	FScopedTempDir Temp;
	const std::vector<uint8> PristineHost = Saved(Content->HostBlueprint, Temp);
	const std::vector<uint8> PristineItems = Saved(Content->Items, Temp);
	const FHostileCase& Case = GetParam();
	// A namespace of its own per case: a Mod's content stays mounted while the process runs.
	static uint32 Number = 0x510;
	// The counter is raised before use, so the first case gets 0x511. The 28 cases end at 0x52C,
	// clear of the numbers 0x501 to 0x505 and 0x5A1 to 0x5A2 in the other tests.
	FPatchMod Mod(++Number, "Hostile");
	// Make may change the Contract as well as the Mod, so it runs after SetUp has published the
	// host and before the game starts.
	Case.Make(Mod, *Content, *Folder->Contract());
	Mod.Write(*Folder);

	UQuorvelSubsystem* Subsystem = StartGame();
	const FQuorvelModRecord& Result = Record(*Subsystem, Mod);
	EXPECT_EQ(Result.Info.State, EQuorvelState::Failed);
	EXPECT_EQ(ToUtf8(Result.Info.Error), Case.Error(*Content, Mod));
	EXPECT_EQ(Saved(Content->HostBlueprint, Temp), PristineHost);
	EXPECT_EQ(Saved(Content->Items, Temp), PristineItems);
	// Zero announcements mean that the table was not changed even for a moment; the comparison of
	// saved bytes alone would miss a change that was undone.
	EXPECT_EQ(TableChanges, 0);
	EXPECT_EQ(DefaultBonus(), 3);
}

// The case name replaces the default numeric suffix, so a failure names the refused patch
// directly.
INSTANTIATE_TEST_SUITE_P(Cases, SampleHostHostilePatches, ::testing::ValuesIn(HostileCases),
	[](const ::testing::TestParamInfo<FHostileCase>& Info) { return std::string(Info.param.Name); });

// A Mod whose dependency failed its own function patch is refused before any of its patches is
// applied, with the dependency text, and the host keeps its bodies and defaults.
TEST_F(SampleHostPatches, AFunctionPatchWhoseDependencyFailedChangesNothing)
{
	FScopedTempDir Temp;
	const std::vector<uint8> PristineHost = Saved(Content->HostBlueprint, Temp);
	const auto PristineFunctions = FunctionStates(Content->Host);
	FPatchMod Base(0x5A1, "Failing Base");
	// The patch names a function that the host lacks, so Base passes through loading like any
	// other Mod and fails when its function patch is checked.
	Base.AddFunctionPatch(*Content, 100, {Replace(TEXT("Absent"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)});
	FPatchMod Dependent(0x5A2, "Dependent");
	Dependent.Fixture.DependsOn(Base.Fixture);
	// Dependent's own patch is valid and would set Bonus to 40 and replace Compute, so the
	// unchanged functions and the Bonus of 3 below show that no part of it was applied.
	ComputePatch(Dependent, *Content, {Default(TEXT("Bonus"), TEXT("int32"), TEXT("40"))});
	Base.Write(*Folder);
	Dependent.Write(*Folder);

	UQuorvelSubsystem* Subsystem = StartGame();
	EXPECT_EQ(Record(*Subsystem, Base).Info.State, EQuorvelState::Failed);
	// Base keeps the text of its own failure, while Dependent gets the dependency text, so each
	// record names its own cause.
	EXPECT_EQ(ToUtf8(Record(*Subsystem, Base).Info.Error), HostFunctionError(*Content, "Absent"));
	const FQuorvelModRecord& Result = Record(*Subsystem, Dependent);
	EXPECT_EQ(Result.Info.State, EQuorvelState::Failed);
	EXPECT_EQ(ToUtf8(Result.Info.Error), "QV1645: function patch dependency failed");
	EXPECT_EQ(FunctionStates(Content->Host), PristineFunctions);
	EXPECT_EQ(Saved(Content->HostBlueprint, Temp), PristineHost);
	EXPECT_EQ(DefaultBonus(), 3);
}
