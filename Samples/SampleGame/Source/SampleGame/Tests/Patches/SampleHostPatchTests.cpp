// Signed Mods change the sample game's host Blueprint and item table through function and
// data-table patches in their content Paks; the game applies them when its Mods become ready and
// takes them out again, leaving the host packages as they were.
#include "SampleHostContent.h"
#include "SampleItemRow.h"

#include "EngineTestFixture.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Patches/QuorvelFunctionPatchTexts.h"

#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Logging/LogCapture.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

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
		Parms.Out = -1;
		Object->ProcessEvent(Object->GetClass()->FindFunctionByName(Function), &Parms);
		return Parms;
	}

	int32 Greet(UObject* Object)
	{
		int32 Result = -1;
		Object->ProcessEvent(Object->GetClass()->FindFunctionByName(TEXT("Greet")), &Result);
		return Result;
	}

	// The package as the package writer saves it.
	std::vector<uint8> Saved(UObject* Asset, const FScopedTempDir& Temp)
	{
		const FString File = Temp / TEXT("Saved.uasset");
		EXPECT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File));
		return ReadBytes(File);
	}

	// A host function outside its route: flags and native entry.
	struct FFunctionState
	{
		EFunctionFlags Flags;
		FNativeFuncPtr Native;
		explicit FFunctionState(const UFunction* Function) : Flags(Function->FunctionFlags), Native(Function->GetNativeFunc()) {}
		bool operator==(const FFunctionState& Other) const { return Flags == Other.Flags && Native == Other.Native; }
	};

	// The saved bytes of Asset's package; the package is then moved aside in memory, so that the
	// Mod's own copy loads from its Pak.
	std::string PakFile(UObject* Asset)
	{
		FScopedTempDir Temp;
		const FString File = Temp / TEXT("Asset.uasset");
		EXPECT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File));
		const std::vector<uint8> Bytes = ReadBytes(File);
		static int32 Drafts = 0;
		Asset->GetOutermost()->Rename(*FString::Printf(TEXT("/Temp/SampleHostPatchDraft%d"), ++Drafts));
		return std::string(Bytes.begin(), Bytes.end());
	}

	// One Mod of the scenario: its fixture record, the contents of its content Pak and the patch
	// references of its manifest.
	struct FPatchMod
	{
		FQuorvelFixtureMod Fixture;
		std::vector<std::pair<std::string, std::string>> FunctionPatches;
		std::vector<std::pair<std::string, std::string>> DataPatches;

		FPatchMod(uint32 Number, const char* Name) : Fixture(Number, Name) {}

		FString Root() const { return Fixture.ContentRoot(); }
		FGuid Guid() const
		{
			FGuid Guid;
			FGuid::ParseExact(ToFString(Fixture.GuidDigits()), EGuidFormats::Digits, Guid);
			return Guid;
		}

		// Adds the asset's package to the content Pak, at its path below the Mod's root.
		void Ship(UObject* Asset)
		{
			const FString Relative = Asset->GetOutermost()->GetName().Mid(Root().Len()) + TEXT(".uasset");
			Fixture.Content.emplace_back(ToUtf8(Relative), PakFile(Asset));
		}

		// An implementation Blueprint beside the host: Compute_Mod(Input, out Out) -> int: Out =
		// Input; return Result, and Greet_Mod() -> int: return Result.
		UBlueprintGeneratedClass* MakeImplementation(const FSampleHostContent& Host, int32 Result)
		{
			const FString PackageName = Root() + TEXT("Patches/BP_Impl");
			UPackage* Package = CreatePackage(*PackageName);
			UBlueprint* Blueprint = NewObject<UBlueprint>(Package, TEXT("BP_Impl"), EObjectFlags(RF_Public | RF_Standalone));
			Blueprint->ParentClass = Host.Base;
			UBlueprintGeneratedClass* Class = UBlueprintGeneratedClass::CreateGeneratedClass(Package, TEXT("BP_Impl_C"), Host.Base, Blueprint);
			Blueprint->GeneratedClass = Class;
			FScriptAssembler::AddProperty<int32>(Class, TEXT("Bonus"), CPF_Edit);
			UFunction* Compute = FScriptAssembler::CreateFunction(Class, TEXT("Compute_Mod"));
			FProperty* Input = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Input"), CPF_Parm);
			FProperty* Out = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Out"), OutFlags);
			FScriptAssembler::AddProperty<int32>(Compute, TEXT("ReturnValue"), ReturnFlags);
			FScriptAssembler::LinkFunction(Compute);
			{
				FScriptAssembler A(Compute);
				A.Let(Out).LocalOut(Out).Local(Input);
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
			Class->LinkGeneratedClass();
			return Class;
		}

		// A function patch of the host with the given replacements (host function, implementation
		// function, signature) and defaults (path, type word, value), shipped with its implementation.
		void AddFunctionPatch(const FSampleHostContent& Host, int32 Result, std::initializer_list<FQuorvelFunctionReplacement> Functions,
			std::initializer_list<FQuorvelDefaultReplacement> Defaults = {}, const std::function<void(UQuorvelFunctionPatch&)>& Edit = {})
		{
			UBlueprintGeneratedClass* Implementation = MakeImplementation(Host, Result);
			UQuorvelFunctionPatch* Patch = NewObject<UQuorvelFunctionPatch>(CreatePackage(*(Root() + TEXT("Patches/FP_Host"))), TEXT("FP_Host"),
				EObjectFlags(RF_Public | RF_Standalone));
			Patch->ModGuid = Guid();
			Patch->TargetClass = FSoftClassPath(Host.Host);
			Patch->ImplementationClass = FSoftClassPath(Implementation);
			Patch->Functions = Functions;
			Patch->Defaults = Defaults;
			if (Edit)
			{
				Edit(*Patch);
			}
			FunctionPatches.emplace_back(ToUtf8(Patch->GetPathName()), ToUtf8(Host.Host->GetPathName()));
			Ship(Implementation->ClassGeneratedBy);
			Ship(Patch);
		}

		// A data-table patch of the item table with the given cells; Shipped lists further assets
		// of the Mod that go into its Pak.
		UQuorvelDataTablePatch* AddDataPatch(const FSampleHostContent& Host, std::initializer_list<FQuorvelTableCell> Cells)
		{
			UQuorvelDataTablePatch* Patch = NewObject<UQuorvelDataTablePatch>(CreatePackage(*(Root() + TEXT("Patches/DP_Items"))), TEXT("DP_Items"),
				EObjectFlags(RF_Public | RF_Standalone));
			Patch->ModGuid = Guid();
			Patch->TargetTable = FSoftObjectPath(Host.Items);
			Patch->RowSchema = QuorvelDataTablePatches::Schema(Host.Items->GetRowStruct());
			Patch->Cells = Cells;
			DataPatches.emplace_back(ToUtf8(Patch->GetPathName()), ToUtf8(Host.Items->GetPathName()));
			return Patch;
		}

		static std::string References(const std::vector<std::pair<std::string, std::string>>& Patches, const char* TargetKey)
		{
			std::string Text = "[";
			for (const auto& [Asset, Target] : Patches)
			{
				Text += std::string(Text.size() > 1 ? "," : "") + "{\"assetPath\":" + Quoted(Asset) + ",\"" + TargetKey + "\":" + Quoted(Target) + "}";
			}
			return Text + "]";
		}

		void Write(FQuorvelModFolderFixture& Folder) const
		{
			FQuorvelCachePackage Package = Folder.Package(Fixture);
			if (!FunctionPatches.empty())
			{
				Package.Runtime.Set("functionPatches", References(FunctionPatches, "targetClassPath"));
			}
			if (!DataPatches.empty())
			{
				Package.Runtime.Set("dataPatches", References(DataPatches, "targetTablePath"));
			}
			Folder.Write(Fixture, Package);
		}
	};

	FQuorvelFunctionReplacement Replace(const TCHAR* Function, const TCHAR* Implementation, const TCHAR* Signature)
	{
		FQuorvelFunctionReplacement Entry;
		Entry.FunctionName = Function;
		Entry.ImplementationName = Implementation;
		Entry.Signature = Signature;
		return Entry;
	}

	FQuorvelDefaultReplacement Default(const TCHAR* Path, const TCHAR* Signature, const TCHAR* Value)
	{
		FQuorvelDefaultReplacement Entry;
		Entry.PropertyPath = Path;
		Entry.Signature = Signature;
		Entry.Value = Value;
		return Entry;
	}

	FQuorvelTableCell Cell(const TCHAR* Row, const TCHAR* Field, const TCHAR* Signature, const FString& Value)
	{
		FQuorvelTableCell Entry;
		Entry.Row = Row;
		Entry.Field = Field;
		Entry.Signature = Signature;
		Entry.Value = Value;
		return Entry;
	}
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
		static int32 Count = 0;
		Content = std::make_unique<FSampleHostContent>(FString::Printf(TEXT("/Game/SampleHost%d/"), ++Count));
		FString Error;
		ASSERT_TRUE(Content->Save(Folder->ProjectDir() / TEXT("Content") / Content->Root.Mid(6), Error)) << ToUtf8(Error);
		Content->Publish(*Folder->Contract());
		GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = Content->OverridePackages();
		Content->Items->OnDataTableChanged().AddLambda([this] { ++TableChanges; });
	}

	void TearDown() override
	{
		FEngineTestFixture::TearDown();
		Folder.reset();
	}

	UQuorvelSubsystem* StartGame()
	{
		UGameInstance* GameInstance = CreateGameInstance();
		UQuorvelSubsystem* Subsystem = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		FScopedLogCapture Quiet;
		EXPECT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 40, 0.05f)) << ToUtf8(Subsystem->GetLastError());
		return Subsystem;
	}

	AActor* SpawnHost(UGameInstance* GameInstance, UClass* Class, EWorldType::Type WorldType = EWorldType::Game)
	{
		UWorld* World = CreatePlayWorld(WorldType, nullptr, GameInstance);
		const FTransform Identity;
		return World->SpawnActor(Class, &Identity);
	}

	static const FQuorvelModRecord& Record(UQuorvelSubsystem& Subsystem, const FPatchMod& Mod)
	{
		return FAccess::ModRecords(Subsystem).FindChecked(ToFString(Mod.Fixture.Id()));
	}

	const FSampleItemRow& Row(const TCHAR* Name) const { return *Content->Items->FindRow<FSampleItemRow>(FName(Name), TEXT("test")); }

	int32 DefaultBonus() const
	{
		return *Content->Host->FindPropertyByName(TEXT("Bonus"))->ContainerPtrToValuePtr<int32>(Content->Host->GetDefaultObject());
	}

	std::unique_ptr<FQuorvelModFolderFixture> Folder;
	std::unique_ptr<FSampleHostContent> Content;
	int32 TableChanges = 0;
};

TEST_F(SampleHostPatches, SignedModsPatchTheHostBlueprintAndTableUntilTheyAreRemoved)
{
	FScopedTempDir Temp;
	const std::vector<uint8> PristineHost = Saved(Content->HostBlueprint, Temp);
	const std::vector<uint8> PristineBase = Saved(Content->BaseBlueprint, Temp);
	const std::vector<uint8> PristineItems = Saved(Content->Items, Temp);
	const FFunctionState Compute(Content->Host->FindFunctionByName(TEXT("Compute")));

	FPatchMod A(0x501, "Patch A");
	A.AddFunctionPatch(*Content, 100,
		{Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature),
			Replace(TEXT("Greet"), TEXT("Greet_Mod"), FSampleHostContent::GreetSignature)});
	A.Ship(A.AddDataPatch(*Content, {Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("10"))}));
	FPatchMod B(0x502, "Patch B");
	B.AddFunctionPatch(*Content, 200, {Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)},
		{Default(TEXT("Bonus"), TEXT("int32"), TEXT("40"))});
	B.Ship(B.AddDataPatch(*Content,
		{Cell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("20")), Cell(TEXT("Sword"), TEXT("Stats.Speed"), TEXT("float"), TEXT("2.5"))}));
	FPatchMod C(0x503, "Patch C");
	C.Ship(C.AddDataPatch(*Content, {Cell(TEXT("Axe"), TEXT("Count"), TEXT("int32"), TEXT("5"))}));
	FPatchMod D(0x504, "Patch D");
	UObject* Mesh = NewObject<UObject>(CreatePackage(*(D.Root() + TEXT("Meshes/SM_Shield"))), TEXT("SM_Shield"), EObjectFlags(RF_Public | RF_Standalone));
	const FSoftObjectPath MeshPath(Mesh);
	D.Ship(Mesh);
	UQuorvelDataTablePatch* MeshPatch = D.AddDataPatch(*Content, {Cell(TEXT("Shield"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), MeshPath.ToString())});
	MeshPatch->ReferencedAssets.Add(MeshPath);
	D.Ship(MeshPatch);
	for (const FPatchMod* Mod : {&A, &B, &C, &D})
	{
		Mod->Write(*Folder);
	}

	UQuorvelSubsystem* Subsystem = StartGame();
	for (const FPatchMod* Mod : {&A, &B, &C, &D})
	{
		EXPECT_EQ(ToUtf8(Record(*Subsystem, *Mod).Info.Error), "") << Mod->Fixture.Name;
		EXPECT_NE(Record(*Subsystem, *Mod).Info.State, EQuorvelState::Failed) << Mod->Fixture.Name;
	}
	const TArray<FString>& Order = FAccess::MountedModIds(*Subsystem);
	ASSERT_EQ(Order.Num(), 4);
	ASSERT_EQ(ToUtf8(Order[0]), A.Fixture.Id()) << "the Mods load in the order of their ids";

	// A wins Compute and Greet; B's default is the only one.
	AActor* Actor = SpawnHost(Subsystem->GetGameInstance(), Content->Host);
	ASSERT_NE(Actor, nullptr);
	for (const TCHAR* Caller : {TEXT("Compute"), TEXT("CallCompute")})
	{
		const FComputeParms Parms = Call(Actor, Caller, 6);
		EXPECT_EQ(Parms.ReturnValue, 100) << ToUtf8(Caller);
		EXPECT_EQ(Parms.Out, 6) << ToUtf8(Caller) << ": A's out value";
	}
	EXPECT_EQ(Greet(Actor), 100) << "the inherited function is replaced in the host";
	EXPECT_EQ(DefaultBonus(), 40);

	// Rows read the winning values; the table announced each applied patch.
	EXPECT_EQ(Row(TEXT("Sword")).Count, 10);
	EXPECT_EQ(Row(TEXT("Sword")).Stats.Speed, 2.5f);
	ASSERT_NE(Content->Items->FindRow<FSampleItemRow>(TEXT("Axe"), TEXT("test")), nullptr);
	EXPECT_EQ(Row(TEXT("Axe")).Count, 5);
	EXPECT_EQ(Row(TEXT("Shield")).Mesh.ToSoftObjectPath(), MeshPath);
	EXPECT_EQ(TableChanges, 4);

	// Both conflicts, with their exact texts.
	const TArray<FQuorvelConflictInfo> Conflicts = Subsystem->GetModConflicts();
	std::vector<std::string> Rows;
	for (const FQuorvelConflictInfo& Conflict : Conflicts)
	{
		Rows.push_back(ToUtf8(Conflict.PackagePath + TEXT(" | ") + Conflict.Description + TEXT(" | ") + FString::Join(Conflict.ModIds, TEXT(","))
			+ TEXT(" | ") + Conflict.WinningModId));
	}
	const std::string Ids = A.Fixture.Id() + "," + B.Fixture.Id() + " | " + A.Fixture.Id();
	EXPECT_EQ(Rows, (std::vector<std::string>{
						ToUtf8(Content->Host->FindFunctionByName(TEXT("Compute"))->GetPathName()) + " | "
							+ ToUtf8(QuorvelFunctionPatchMessages::FunctionConflict) + " | " + Ids,
						ToUtf8(Content->Items->GetPathName()) + "::Sword::Count | " + ToUtf8(QuorvelDataTablePatchMessages::Conflict) + " | " + Ids,
					}));

	// A game instance without Mods and a world that is not a game run the host's own functions.
	GetMutableDefault<UQuorvelSettings>()->bDiscoverOnStartup = false;
	UGameInstance* Plain = CreateGameInstance();
	ASSERT_TRUE(Plain->GetSubsystem<UQuorvelSubsystem>()->IsReady());
	for (AActor* Baseline : {SpawnHost(Plain, Content->Host), SpawnHost(Subsystem->GetGameInstance(), Content->Host, EWorldType::Editor)})
	{
		ASSERT_NE(Baseline, nullptr);
		const FComputeParms Parms = Call(Baseline, TEXT("CallCompute"), 6);
		EXPECT_EQ(Parms.ReturnValue, 6);
		EXPECT_EQ(Parms.Out, 40) << "the host's body reads the class default that B set";
		EXPECT_EQ(Greet(Baseline), 7);
	}

	// The roll-back's call removes B: its default and cells go, A keeps winning.
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(B.Fixture.Id()));
	EXPECT_EQ(DefaultBonus(), 3);
	EXPECT_EQ(Call(Actor, TEXT("Compute"), 6).ReturnValue, 100);
	EXPECT_EQ(Row(TEXT("Sword")).Count, 10);
	EXPECT_EQ(Row(TEXT("Sword")).Stats.Speed, 1.25f);
	// Rolling C back keeps its added row and reports that a restart is needed to be rid of it; its
	// unused names go with it, so the restart comes from the row alone.
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(C.Fixture.Id()));
	EXPECT_TRUE(Record(*Subsystem, C).Info.bRestartRequired);
	EXPECT_NE(Content->Items->FindRow<FSampleItemRow>(TEXT("Axe"), TEXT("test"), false), nullptr);
	EXPECT_TRUE(QuorvelDataTablePatches::RemoveMod(Subsystem, ToFString(C.Fixture.Id()))) << "nothing of C is left to remove";
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(A.Fixture.Id()));
	FAccess::RollbackFailedContributions(*Subsystem, ToFString(D.Fixture.Id()));
	EXPECT_EQ(Call(Actor, TEXT("Compute"), 6).ReturnValue, 6);
	EXPECT_EQ(Greet(Actor), 7);
	EXPECT_TRUE(FFunctionState(Content->Host->FindFunctionByName(TEXT("Compute"))) == Compute);
	EXPECT_EQ(Saved(Content->HostBlueprint, Temp), PristineHost) << "the host package saves as before";
	EXPECT_EQ(Saved(Content->BaseBlueprint, Temp), PristineBase);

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
		const char* Name;
		// Makes the Mod's patches; may close the host in the Contract.
		std::function<void(FPatchMod&, FSampleHostContent&, UQuorvelContract&)> Make;
		std::function<std::string(const FSampleHostContent&, const FPatchMod&)> Error;
	};

	void ComputePatch(FPatchMod& Mod, FSampleHostContent& Host, std::initializer_list<FQuorvelDefaultReplacement> Defaults = {})
	{
		Mod.AddFunctionPatch(Host, 100, {Replace(TEXT("Compute"), TEXT("Compute_Mod"), FSampleHostContent::ComputeSignature)}, Defaults);
	}

	FQuorvelAssetInfo& PolicyOf(UQuorvelContract& Contract, const UObject* Asset)
	{
		return *Contract.AssetPolicies.FindByPredicate([Asset](const FQuorvelAssetInfo& P) { return P.PackagePath == Asset->GetOutermost()->GetName(); });
	}

	std::string TablePath(const FSampleHostContent& Host) { return ToUtf8(Host.Items->GetPathName()); }

	const FHostileCase HostileCases[] = {
		{"BlueprintClosedByTheContract",
			[](FPatchMod& Mod, FSampleHostContent& Host, UQuorvelContract& Contract) {
				ComputePatch(Mod, Host);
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
				Mod.Ship(Mod.AddDataPatch(Host, {Cell(TEXT("Shield"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), Mod.Root() + TEXT("Meshes/SM.SM"))}));
			},
			[](const FSampleHostContent&, const FPatchMod& Mod) {
				return ToUtf8(QuorvelDataTablePatchMessages::UnpublishedReference) + ToUtf8(Mod.Root()) + "Meshes/SM.SM";
			}},
	};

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
	FPatchMod Mod(++Number, "Hostile");
	Case.Make(Mod, *Content, *Folder->Contract());
	Mod.Write(*Folder);

	UQuorvelSubsystem* Subsystem = StartGame();
	const FQuorvelModRecord& Result = Record(*Subsystem, Mod);
	EXPECT_EQ(Result.Info.State, EQuorvelState::Failed);
	EXPECT_EQ(ToUtf8(Result.Info.Error), Case.Error(*Content, Mod));
	EXPECT_EQ(Saved(Content->HostBlueprint, Temp), PristineHost);
	EXPECT_EQ(Saved(Content->Items, Temp), PristineItems);
	EXPECT_EQ(TableChanges, 0);
	EXPECT_EQ(DefaultBonus(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleHostHostilePatches, ::testing::ValuesIn(HostileCases),
	[](const ::testing::TestParamInfo<FHostileCase>& Info) { return std::string(Info.param.Name); });
