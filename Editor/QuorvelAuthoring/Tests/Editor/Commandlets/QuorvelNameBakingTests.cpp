/*
 * Tests the bake that replaces the names a Mod adds with runtime names of its own, calling the
 * work functions directly and not through a commandlet. A typical test makes assets under a
 * mounted Mod root, writes the catalog files that list their packages, runs BakeModNames, and then
 * inspects the changed assets, the name map and the files on disk. Runtime names come from the
 * original name and the Mod's GUID, so expected values are computed with the same function. The
 * mount point, the command line and the class alias registry are process-wide, which is why
 * TearDown resets all three.
 */
#include "Editor/Commandlets/QuorvelNameBaking.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelNameTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"

#include "Animation/Skeleton.h"
#include "Components/SkeletalMeshComponent.h"
#include "Curves/CurveVector.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "K2Node_Event.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

namespace Texts = QuorvelNameBakingTexts;

namespace
{
	// A bake stage of its own Mod (a GUID name, its content mounted), with the catalog run's two
	// files in its output folder and a project descriptor that overrides nothing.
	class QuorvelNameBakingTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			PreviousCommandLine = FCommandLine::Get();
			// A fixed GUID gives the same runtime names on each run. Its Digits form has 32 hex
			// digits and no hyphens, here 0B4E0001000000020000000300000004, and the Mod's name is
			// QV_ followed by that.
			Guid = FGuid(0x0B4E0001, 0x2, 0x3, 0x4);
			ModName = TEXT("QV_") + Guid.ToString(EGuidFormats::Digits);
			ModRoot = TEXT("/") + ModName + TEXT("/");
			ContentDir = Workspace.Root() / TEXT("Bake/Content/");
			// Only the path is set. The folder is left uncreated, because the refusal test takes
			// its absence as proof that nothing was written.
			Out = Workspace.Root() / TEXT("Bake/Out");
			ProjectFile = Workspace.Root() / TEXT("Bake/Mod.qvelproject");
			IFileManager::Get().MakeDirectory(*ContentDir, true);
			FPackageName::RegisterMountPoint(ModRoot, ContentDir);
			Workspace.WriteText(ProjectFile, TEXT(R"({"pluginName": "x", "overridePackages": []})"));
			// Has to follow the assignment of ProjectFile, whose path it puts on the command line.
			UseBakeStage(true);
		}

		void TearDown() override
		{
			FPackageName::UnRegisterMountPoint(ModRoot, ContentDir);
			FCommandLine::Set(*PreviousCommandLine);
			// A test that stops halfway can leave entries it registered itself, and the next test
			// would find them.
			QuorvelNameMetadata::ClassAliases().Empty();
			FQuorvelProtectionFixture::TearDown();
		}

		void UseBakeStage(bool bBake) const
		{
			// The project stays on the command line either way, so the two forms differ in the
			// bake switch alone.
			FCommandLine::Set(*FString::Printf(TEXT("%s-QuorvelProject=\"%s\""), bBake ? TEXT("-QuorvelBakeStage ") : TEXT(""), *ProjectFile));
		}

		// The catalog run's files: host usage with a key of its own, the selection listing Packages.
		void WriteCatalogFiles(const TArray<FString>& Packages) const
		{
			FString List;
			for (const FString& Package : Packages)
			{
				// Two packages A and B become "A", "B", and an empty list leaves the JSON array
				// empty. Nothing is escaped, so a package name must not hold quotes or
				// backslashes.
				List += (List.IsEmpty() ? TEXT("\"") : TEXT(", \"")) + Package + TEXT("\"");
			}
			Workspace.WriteText(Out / TEXT("host-usage.json"), TEXT(R"({"formatVersion": 1, "socketPatches": []})"));
			Workspace.WriteText(Out / TEXT("selected-packages.json"), FString::Printf(TEXT(R"({"packages": [%s], "sourceOnlyPackages": []})"), *List));
		}

		TSharedPtr<FJsonObject> ReadOut(const TCHAR* File) const
		{
			TSharedPtr<FJsonObject> Object;
			FString Error;
			// An ASSERT can't be used in a function that returns a value, so a failed read is
			// recorded and the function goes on; the caller must check the pointer, which may
			// still be null.
			EXPECT_TRUE(QuorvelFiles::ReadJson(Out / File, 1 << 20, Object, Error)) << ToDisplay(Error);
			return Object;
		}

		FName Runtime(const TCHAR* Name) const { return UQuorvelNames::GetModRuntimeName(FName(Name), Guid); }
		FString NameMapFile() const { return ContentDir / TEXT("__Quorvel/DA_NameMap.uasset"); }

		FGuid Guid;
		FString ModName;
		FString ModRoot;
		FString ContentDir;
		FString Out;
		FString ProjectFile;
		FString PreviousCommandLine;
	};
}

TEST_F(QuorvelNameBakingTest, RefusesOutsideABakeStageOrWithoutAModGuidAndReadsNothing)
{
	struct FCase
	{
		const char* Name;
		bool bBake;
		FString Mod;
	};
	// The bad names are close misses: one digit short, the full 32 characters with a G at the end
	// that is no hex digit, and the right GUID in braces and hyphens. Neither the length nor being
	// readable as a GUID is enough by itself; the name must be in the plain digit form.
	const FCase Cases[] = {
		{"no bake switch", false, ModName},
		{"all zero GUID", true, TEXT("QV_00000000000000000000000000000000")},
		{"31 digits", true, ModName.LeftChop(1)},
		{"a non-digit", true, ModName.LeftChop(1) + TEXT("G")},
		{"braced GUID", true, TEXT("QV_{") + Guid.ToString(EGuidFormats::DigitsWithHyphens) + TEXT("}")},
	};
	for (const FCase& Case : Cases)
	{
		UseBakeStage(Case.bBake);
		// Filled beforehand so that the comparison fails if the refusal leaves the text alone or
		// appends to it.
		FString Error = TEXT("stale");
		EXPECT_FALSE(QuorvelCommandletWork::BakeModNames(Case.Mod, Out, Error)) << Case.Name;
		EXPECT_EQ(Error, Texts::NotIsolated) << Case.Name;
	}
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*Out)) << "nothing was written";
}

// A missing catalog file or project is refused with the reader's own text.
TEST_F(QuorvelNameBakingTest, ReportsTheReadersTextForAMissingInput)
{
	FString Expected;
	TSharedPtr<FJsonObject> Unused;
	// The expected text comes from making the same failing read here, path and size limit
	// included, so the reader's wording isn't repeated. Both catalog files are missing at this
	// point, and the text for host-usage.json is the one that must come back.
	ASSERT_FALSE(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), QuorvelCommandletWork::MaxCatalogFileBytes, Unused, Expected));
	FString Error;
	EXPECT_FALSE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error));
	EXPECT_EQ(Error, Expected);

	// With the catalog files in place the project file is the one input still missing, so the text
	// must now be about that.
	WriteCatalogFiles({});
	IFileManager::Get().Delete(*ProjectFile);
	ASSERT_FALSE(QuorvelFiles::ReadJson(ProjectFile, QuorvelCommandletWork::MaxProjectBytes, Unused, Expected));
	EXPECT_FALSE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error));
	EXPECT_EQ(Error, Expected);
}

TEST_F(QuorvelNameBakingTest, SocketPatchWithoutItsTargetStopsBeforeAnySave)
{
	UQuorvelSocketPatch* Patch = MakeAsset<UQuorvelSocketPatch>(ModRoot + TEXT("__Quorvel/DA_Sockets"), TEXT("DA_Sockets"));
	// No asset is made at this path, so the target can't be loaded.
	Patch->Target = FSoftObjectPath(TEXT("/Game/Bake/SM_Gone.SM_Gone"));
	WriteCatalogFiles({Patch->GetOutermost()->GetName()});
	FString Error;
	EXPECT_FALSE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error));
	EXPECT_EQ(Error, Texts::MissingSocketTarget);
	// Both files are checked: a patch on disk without its name map would be a half-finished bake.
	EXPECT_FALSE(IFileManager::Get().FileExists(*(ContentDir / TEXT("__Quorvel/DA_Sockets.uasset"))));
	EXPECT_FALSE(IFileManager::Get().FileExists(*NameMapFile()));
}

// The project's override packages are typed text: one longer than any name names no package and
// is passed over; the bake goes on with the others.
TEST_F(QuorvelNameBakingTest, OverridePackagesThatCannotBeNamesArePassedOver)
{
	MakeAsset<UStaticMesh>(TEXT("/Game/Bake/SM_Crate"), TEXT("SM_Crate"));
	// With the six characters of /Game/ the first entry is 1106 characters long and the last 1023,
	// on either side of the engine's name buffer of 1024. The third repeats the crate in other
	// letter case, which is the same package, since FName compares without case.
	Workspace.WriteText(ProjectFile, FString::Printf(TEXT(R"({"pluginName": "x", "overridePackages": ["/Game/%s", "/Game/Bake/SM_Crate", "/game/bake/SM_CRATE", "/Game/%s"]})"),
										 *FString::ChrN(1100, TEXT('L')), *FString::ChrN(1017, TEXT('M'))));
	WriteCatalogFiles({});
	FString Error;
	ASSERT_TRUE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error)) << ToDisplay(Error);
	EXPECT_TRUE(IFileManager::Get().FileExists(*NameMapFile()));
}

// Socket and slot patches get runtime names, the name map binds each added name once, the Mod's
// own meshes and skeletons bind theirs (the engine's default slot and group excepted), default
// curves are pinned, and both catalog files record the map; a second run lists its package again.
TEST_F(QuorvelNameBakingTest, BakesPatchesAndTheModsOwnNamesIntoOneNameMap)
{
	UStaticMesh* Crate = MakeAsset<UStaticMesh>(TEXT("/Game/Bake/SM_Crate"), TEXT("SM_Crate"));
	USkeleton* Hero = MakeAsset<USkeleton>(TEXT("/Game/Bake/SK_Hero"), TEXT("SK_Hero"));
	// Puts the group Upper on the host skeleton before the bake. The slot Wave joins it below, and
	// because the group isn't the Mod's own its name must stay as it is.
	Hero->SetSlotGroupName(TEXT("Idle"), TEXT("Upper"));

	UQuorvelSocketPatch* Sockets = MakeAsset<UQuorvelSocketPatch>(ModRoot + TEXT("__Quorvel/DA_Sockets"), TEXT("DA_Sockets"));
	Sockets->Target = FSoftObjectPath(Crate);
	UQuorvelSkeletonSlotPatch* Slots = MakeAsset<UQuorvelSkeletonSlotPatch>(ModRoot + TEXT("__Quorvel/DA_Slots"), TEXT("DA_Slots"));
	Slots->Skeleton = FSoftObjectPath(Hero);
	// The patches as the author's catalog run leaves them (the socket added twice).
	const auto Author = [Sockets, Slots]() {
		// The lambda runs again before the second bake. It has to clear the arrays first, as the
		// first bake leaves runtime names in them and the second must start from the author's
		// names.
		Sockets->AddedSockets.Reset();
		for (int32 Copy = 0; Copy < 2; ++Copy)
		{
			Sockets->AddedSockets.AddDefaulted_GetRef().SocketName = TEXT("Grip");
		}
		Slots->AddedGroups = {TEXT("Weapon")};
		Slots->AddedSlots.Reset();
		for (const TPair<const TCHAR*, const TCHAR*>& Slot : {TPair<const TCHAR*, const TCHAR*>(TEXT("Fire"), TEXT("Weapon")), TPair<const TCHAR*, const TCHAR*>(TEXT("Wave"), TEXT("Upper"))})
		{
			FQuorvelSkeletonSlotAddition& Added = Slots->AddedSlots.AddDefaulted_GetRef();
			Added.SlotName = Slot.Key;
			Added.GroupName = Slot.Value;
		}
	};
	Author();

	UStaticMesh* OwnMesh = MakeAsset<UStaticMesh>(ModRoot + TEXT("SM_Own"), TEXT("SM_Own"));
	FQuorvelSocketDefinition Handle;
	Handle.SocketName = TEXT("Handle");
	// This socket sits on the Mod's own mesh with no patch behind it, and the name map must bind
	// it all the same.
	QuorvelSockets::Add(OwnMesh, Handle);
	USkeleton* OwnSkeleton = MakeAsset<USkeleton>(ModRoot + TEXT("SK_Own"), TEXT("SK_Own"));
	// The engine's own slot and group must give no binding. The next line puts Kick into that same
	// default group, so it gives a slot binding and no group binding.
	OwnSkeleton->SetSlotGroupName(FAnimSlotGroup::DefaultSlotName, FAnimSlotGroup::DefaultGroupName);
	OwnSkeleton->SetSlotGroupName(TEXT("Kick"), FAnimSlotGroup::DefaultGroupName);
	UCurveVector* Ramp = MakeAsset<UCurveVector>(ModRoot + TEXT("CV_Ramp"), TEXT("CV_Ramp"));

	const TArray<FString> Packages = {Sockets->GetOutermost()->GetName(), Slots->GetOutermost()->GetName(), OwnMesh->GetOutermost()->GetName(),
		OwnSkeleton->GetOutermost()->GetName(), Ramp->GetOutermost()->GetName()};
	WriteCatalogFiles(Packages);
	// An entry left over from before the bake, which must be gone afterwards together with those
	// the bake registers.
	QuorvelNameMetadata::RegisterClassAlias(TEXT("/Script/Stale.Class"), TEXT("/Script/Stale.Host"), {});
	FString Error;
	ASSERT_TRUE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error)) << ToDisplay(Error);
	EXPECT_TRUE(Error.IsEmpty());
	EXPECT_EQ(QuorvelNameMetadata::ClassAliases().Num(), 0) << "the implementation registry lives only while baking runs";

	EXPECT_EQ(Sockets->ModGuid, Guid);
	// Both copies of Grip stay in the patch; it is the name map that reduces them to one binding.
	ASSERT_EQ(Sockets->AddedSockets.Num(), 2);
	// The runtime name takes the place of SocketName, so the author's name survives only in
	// OriginalName.
	EXPECT_EQ(Sockets->AddedSockets[0].OriginalName, FName(TEXT("Grip")));
	EXPECT_EQ(Sockets->AddedSockets[0].SocketName, Runtime(TEXT("Grip")));
	EXPECT_EQ(Slots->ModGuid, Guid);
	EXPECT_EQ(Slots->OriginalGroups, TArray<FName>{TEXT("Weapon")});
	EXPECT_EQ(Slots->AddedGroups, TArray<FName>{Runtime(TEXT("Weapon"))});
	EXPECT_EQ(Slots->AddedSlots[0].OriginalName, FName(TEXT("Fire")));
	EXPECT_EQ(Slots->AddedSlots[0].SlotName, Runtime(TEXT("Fire")));
	EXPECT_EQ(Slots->AddedSlots[0].GroupName, Runtime(TEXT("Weapon"))) << "a slot in a group the Mod adds";
	EXPECT_EQ(Slots->AddedSlots[1].GroupName, FName(TEXT("Upper"))) << "a slot in an existing group";

	const FString MapPath = ModRoot + TEXT("__Quorvel/DA_NameMap.DA_NameMap");
	const UQuorvelNameMap* Map = FindObject<UQuorvelNameMap>(nullptr, *MapPath);
	ASSERT_NE(Map, nullptr);
	EXPECT_EQ(Map->ModGuid, Guid);
	TArray<FString> Bindings;
	for (const FQuorvelNameBinding& Binding : Map->Bindings)
	{
		EXPECT_EQ(Binding.RuntimeName, UQuorvelNames::GetModRuntimeName(Binding.OriginalName, Guid));
		// The kind is printed as its number. In the expected strings 0 goes with sockets, 1 with
		// slots and 2 with slot groups.
		Bindings.Add(FString::Printf(TEXT("%s %d %s"), *Binding.Target.ToString(), int32(Binding.Kind), *Binding.OriginalName.ToString()));
	}
	const FString Own = ModRoot;
	// The order is compared too: first the patches as listed, with the skeleton's added group
	// ahead of its slots, then the Mod's own mesh and skeleton. Grip was added twice and appears
	// once, while Idle and Upper, which were on the host skeleton already, don't appear.
	EXPECT_EQ(Bindings, (TArray<FString>{TEXT("/Game/Bake/SM_Crate.SM_Crate 0 Grip"), TEXT("/Game/Bake/SK_Hero.SK_Hero 2 Weapon"),
							TEXT("/Game/Bake/SK_Hero.SK_Hero 1 Fire"), TEXT("/Game/Bake/SK_Hero.SK_Hero 1 Wave"), Own + TEXT("SM_Own.SM_Own 0 Handle"),
							Own + TEXT("SK_Own.SK_Own 1 Kick")}))
		<< ToDisplay(FString::Join(Bindings, TEXT("\n")));

	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		// The test itself adds no keys to Ramp. The count is asserted because the next lines read
		// the middle key at index 1, which must exist.
		ASSERT_EQ(Ramp->FloatCurves[Axis].GetNumKeys(), 3) << Axis;
		EXPECT_EQ(Ramp->FloatCurves[Axis].GetConstRefOfKeys()[1].Time, 0.5f);
		EXPECT_EQ(Ramp->FloatCurves[Axis].GetConstRefOfKeys()[1].Value, 0.5f);
	}
	for (const TCHAR* File : {TEXT("__Quorvel/DA_Sockets.uasset"), TEXT("__Quorvel/DA_Slots.uasset"), TEXT("SK_Own.uasset"), TEXT("CV_Ramp.uasset"),
			 TEXT("__Quorvel/DA_NameMap.uasset")})
	{
		EXPECT_TRUE(IFileManager::Get().FileExists(*(ContentDir / File))) << ToDisplay(File);
	}
	EXPECT_TRUE(IFileManager::Get().FileExists(*FPackageName::LongPackageNameToFilename(TEXT("/Game/Bake/SM_Crate"), TEXT(".uasset"))))
		<< "the patch target is a build copy too";

	const TSharedPtr<FJsonObject> Usage = ReadOut(TEXT("host-usage.json"));
	ASSERT_TRUE(Usage.IsValid());
	EXPECT_EQ(Usage->GetStringField(TEXT("nameMapAsset")), MapPath);
	EXPECT_EQ(Usage->GetArrayField(TEXT("socketPatches")).Num(), 0) << "other keys are kept";
	const FString MapPackage = ModRoot + TEXT("__Quorvel/DA_NameMap");
	TArray<FString> Expected = Packages;
	// The map's package goes to the end, and the packages already listed keep their order.
	Expected.Add(MapPackage);
	const auto Listed = [this]() {
		TArray<FString> Names;
		const TSharedPtr<FJsonObject> Selected = ReadOut(TEXT("selected-packages.json"));
		for (const TSharedPtr<FJsonValue>& Value : Selected->GetArrayField(TEXT("packages")))
		{
			Names.Add(Value->AsString());
		}
		return Names;
	};
	EXPECT_EQ(Listed(), Expected);

	Author();
	ASSERT_TRUE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error)) << ToDisplay(Error);
	// Map still points at the object found after the first run, so the second bake must refill
	// that same asset. The count stays at six because the bindings are replaced, not added to.
	EXPECT_EQ(Map->Bindings.Num(), Bindings.Num());
	// The catalog files aren't written afresh between the runs, so the list still has the first
	// run's entry. It ends with five asset packages and the map's package twice, seven entries in
	// all.
	Expected.Add(MapPackage);
	EXPECT_EQ(Listed(), Expected) << "a second run appends the name map again";
}

// A Mod Blueprint's component attached at a socket the Mod adds to a game mesh: the bake renames the
// attachment in the Blueprint, and the recompile carries the runtime name into the generated class's
// copy of the construction script, which spawned actors follow. A socket the Mod does not add keeps
// its name.
TEST_F(QuorvelNameBakingTest, RenamedAttachmentSocketReachesTheRecompiledClass)
{
	USkeletalMesh* Hero = MakeAsset<USkeletalMesh>(TEXT("/Game/Bake/SKM_Hero"), TEXT("SKM_Hero"));
	UQuorvelSocketPatch* Sockets = MakeAsset<UQuorvelSocketPatch>(ModRoot + TEXT("__Quorvel/DA_Sockets"), TEXT("DA_Sockets"));
	Sockets->Target = FSoftObjectPath(Hero);
	Sockets->AddedSockets.AddDefaulted_GetRef().SocketName = TEXT("Grip");

	UBlueprint* Rack = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*(ModRoot + TEXT("BP_Rack"))), TEXT("BP_Rack"), BPTYPE_Normal);
	ASSERT_NE(Rack, nullptr);
	Rack->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Rack);
	// Makes a node with its component template but doesn't place it in the tree; the caller does
	// that with AddChildNode, or with AddNode for the root.
	const auto AddNode = [Rack](UClass* Class, const TCHAR* Variable, const TCHAR* Socket) {
		USCS_Node* Node = Rack->SimpleConstructionScript->CreateNode(Class, FName(Variable));
		Node->ComponentTemplate = NewObject<UObject>(Rack, Class, FName(FString(Variable) + TEXT("_Template")), RF_Transactional);
		// NAME_None means no socket. As text it reads None, which is what the final loop expects
		// for Body.
		Node->AttachToName = Socket != nullptr ? FName(Socket) : NAME_None;
		return Node;
	};
	USCS_Node* Body = AddNode(USkeletalMeshComponent::StaticClass(), TEXT("Body"), nullptr);
	// This ties the attachments to the patch. The children carry nothing but a socket name, and it
	// is the parent's mesh, the patch's target, that shows which Grip is meant.
	Cast<USkeletalMeshComponent>(Body->ComponentTemplate)->SkeletalMesh = Hero;
	Body->AddChildNode(AddNode(USceneComponent::StaticClass(), TEXT("Held"), TEXT("Grip")));
	// No patch adds Muzzle, so this attachment must come through the bake unchanged although it
	// hangs on the same mesh.
	Body->AddChildNode(AddNode(USceneComponent::StaticClass(), TEXT("Spare"), TEXT("Muzzle")));
	Rack->SimpleConstructionScript->AddNode(Body);
	// Compiled while the socket is still called Grip, so finding the runtime name in the class
	// later proves that the bake compiled again. Garbage collection is skipped because the
	// collector can't see the plain local pointers this test holds.
	FKismetEditorUtilities::CompileBlueprint(Rack, EBlueprintCompileOptions::SkipGarbageCollection, nullptr);
	ASSERT_NE(Rack->Status, BS_Error);

	WriteCatalogFiles({Sockets->GetOutermost()->GetName(), Rack->GetOutermost()->GetName()});
	FString Error;
	ASSERT_TRUE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error)) << ToDisplay(Error);
	ASSERT_NE(Rack->Status, BS_Error);
	const UBlueprintGeneratedClass* Class = Cast<UBlueprintGeneratedClass>(Rack->GeneratedClass.Get());
	ASSERT_NE(Class, nullptr);
	ASSERT_NE(Class->SimpleConstructionScript, nullptr);
	// Both scripts matter: a rename in the Blueprint alone wouldn't reach spawned actors, and one
	// in the class alone would be lost at the next compile.
	for (const USimpleConstructionScript* Script : {static_cast<const USimpleConstructionScript*>(Rack->SimpleConstructionScript), static_cast<const USimpleConstructionScript*>(Class->SimpleConstructionScript)})
	{
		TMap<FString, FString> Attachments;
		for (const USCS_Node* Node : Script->GetAllNodes())
		{
			Attachments.Add(Node->GetVariableName().ToString(), Node->AttachToName.ToString());
		}
		// FindRef gives an empty string for a node that isn't there, so a lost node fails these
		// comparisons as well.
		EXPECT_EQ(Attachments.FindRef(TEXT("Held")), Runtime(TEXT("Grip")).ToString()) << (Script == Class->SimpleConstructionScript ? "the class's copy" : "the Blueprint");
		EXPECT_EQ(Attachments.FindRef(TEXT("Spare")), TEXT("Muzzle"));
		EXPECT_EQ(Attachments.FindRef(TEXT("Body")), TEXT("None"));
	}
	EXPECT_TRUE(IFileManager::Get().FileExists(*(ContentDir / TEXT("BP_Rack.uasset"))));
}

// Function patch defaults are read back whole from the implementation class, through a struct and
// as a whole struct.
TEST_F(QuorvelNameBakingTest, ReadsFunctionPatchDefaultsBackFromTheImplementationClass)
{
	// The value is written into the class default object, which is shared by the whole process and
	// outlives the test, so the last line sets it back to None.
	GetMutableDefault<UQuorvelBakedDefaults>()->Row.Label = TEXT("Grip");
	UQuorvelFunctionPatch* Patch = MakeAsset<UQuorvelFunctionPatch>(ModRoot + TEXT("__Quorvel/DA_Functions"), TEXT("DA_Functions"));
	Patch->ImplementationClass = FSoftClassPath(UQuorvelBakedDefaults::StaticClass());
	Patch->Defaults.AddDefaulted_GetRef().PropertyPath = TEXT("Row.Label");
	Patch->Defaults.AddDefaulted_GetRef().PropertyPath = TEXT("Row");
	WriteCatalogFiles({Patch->GetOutermost()->GetName()});
	FString Error;
	ASSERT_TRUE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error)) << ToDisplay(Error);
	EXPECT_EQ(Patch->Defaults[0].Value, TEXT("Grip"));
	// A struct default is exported whole, its members at their zero values included.
	const FString& Row = Patch->Defaults[1].Value;
	// The parts are looked for one by one, so neither the order of the members nor further members
	// affect the result.
	EXPECT_TRUE(Row.StartsWith(TEXT("(")) && Row.Contains(TEXT("Mesh=None")) && Row.Contains(TEXT("Socket=None")) && Row.Contains(TEXT("Label=Grip"))) << ToDisplay(Row);

	// The first two paths still resolve, so this one alone must cause the failure. The path breaks
	// off in the middle, yet the error has to quote it in full.
	Patch->Defaults.AddDefaulted_GetRef().PropertyPath = TEXT("Row.Nothing.Label");
	EXPECT_FALSE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error));
	EXPECT_EQ(Error, FString(Texts::MissingDefaultField) + TEXT("Row.Nothing.Label"));
	EXPECT_EQ(QuorvelNameMetadata::ClassAliases().Num(), 0) << "emptied on a failed return too";

	// The bad path from the step above is still in Defaults, yet the missing class is the error
	// expected, so the class must be resolved before the defaults are read.
	Patch->ImplementationClass = FSoftClassPath(TEXT("/QV_Gone/BP_Gone.BP_Gone_C"));
	EXPECT_FALSE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error));
	EXPECT_EQ(Error, Texts::MissingImplementation);
	GetMutableDefault<UQuorvelBakedDefaults>()->Row.Label = NAME_None;
}

// While baking compiles the Mod's Blueprints, the registry holds each function patch's
// implementation class and each of its executor classes, all aliased to the host class with their
// functions' names (an executor only its own); an entry from before is gone, and none is left after.
TEST_F(QuorvelNameBakingTest, FunctionPatchesAliasTheirClassesToTheHostWhileBlueprintsCompile)
{
	// No class is made at this path: the alias must be registered from the path's text alone.
	const FString Executor = ModRoot + TEXT("__QuorvelFunctions/Executor_1.Executor_1_C");
	UQuorvelFunctionPatch* Patch = MakeAsset<UQuorvelFunctionPatch>(ModRoot + TEXT("__Quorvel/DA_Functions"), TEXT("DA_Functions"));
	Patch->TargetClass = FSoftClassPath(TEXT("/Game/Host/BP_Host.BP_Host_C"));
	Patch->ImplementationClass = FSoftClassPath(UQuorvelBakedDefaults::StaticClass());
	// Each row gives the implementation's function name, the host's function name and the executor
	// class.
	const FString Replacements[][3] = {{TEXT("Greet_Impl"), TEXT("Greet"), FString()}, {TEXT("Cheer_Impl"), TEXT("OnCheer"), Executor}};
	for (const FString(&Names)[3] : Replacements)
	{
		FQuorvelFunctionReplacement& Function = Patch->Functions.AddDefaulted_GetRef();
		Function.ImplementationName = FName(*Names[0]);
		Function.FunctionName = FName(*Names[1]);
		Function.ExecutorClass = FSoftClassPath(Names[2]);
	}
	UBlueprint* Poker = MakeBlueprint(ModRoot + TEXT("BP_Poker"), UQuorvelRuleTestBase::StaticClass());
	// The override event is what makes this Blueprint useful: compiling it calls the hook bound
	// below, the one point where the registry can be seen while the bake is running.
	AddGraphNode<UK2Node_Event>(Poker->UbergraphPages[0], [](UK2Node_Event& Node) {
		Node.EventReference.SetExternalMember(FName(TEXT("OnPoke")), UQuorvelRuleTestBase::StaticClass());
		Node.bOverrideFunction = true;
	});
	WriteCatalogFiles({Patch->GetOutermost()->GetName(), Poker->GetOutermost()->GetName()});
	QuorvelNameMetadata::RegisterClassAlias(TEXT("/Script/Stale.Class"), TEXT("/Script/Stale.Host"), {});

	// The registry as the compile of the Blueprint's event override finds it.
	TMap<FString, QuorvelNameMetadata::FClassAlias> Seen;
	struct FRestoreHook
	{
		// Copies the current hook when Restore is built, before the test binds its own. The
		// destructor puts it back even when an ASSERT returns early; otherwise the static hook
		// would keep a lambda that refers to Seen after that local is gone. Restore is declared
		// after Seen and so is destroyed first.
		decltype(FEditorHookSlots::FunctionOverride) Previous = FEditorHookSlots::FunctionOverride;
		~FRestoreHook() { FEditorHookSlots::FunctionOverride = Previous; }
	} Restore;
	FEditorHookSlots::FunctionOverride.BindLambda([&Seen](const UBlueprint*, const UFunction*) {
		// A copy is needed because the registry is emptied before BakeModNames returns. Each call
		// overwrites the last, so Seen ends up with the state at the final call.
		Seen = QuorvelNameMetadata::ClassAliases();
		return true;
	});
	FString Error;
	ASSERT_TRUE(QuorvelCommandletWork::BakeModNames(ModName, Out, Error)) << ToDisplay(Error);
	EXPECT_NE(Poker->Status, BS_Error);

	TArray<FString> Classes;
	Seen.GetKeys(Classes);
	// Exactly these two keys, the implementation class first: the stale entry registered above
	// must be dropped before the Blueprints compile, not merely by the end of the bake.
	EXPECT_EQ(Classes, TArray<FString>({UQuorvelBakedDefaults::StaticClass()->GetPathName(), Executor}));
	// FString keys in a TMap are hashed and compared without case, so the upper-case path must
	// find the entry. The lower-case greet_impl below relies on the same property of FName.
	const QuorvelNameMetadata::FClassAlias* Implementation = Seen.Find(UQuorvelBakedDefaults::StaticClass()->GetPathName().ToUpper());
	ASSERT_NE(Implementation, nullptr) << "looked up without regard to case";
	EXPECT_EQ(Implementation->AliasClassPath, TEXT("/Game/Host/BP_Host.BP_Host_C"));
	EXPECT_EQ(Implementation->FunctionAliases.FindRef(FName(TEXT("greet_impl"))), FName(TEXT("Greet")));
	EXPECT_EQ(Implementation->FunctionAliases.FindRef(FName(TEXT("Cheer_Impl"))), FName(TEXT("OnCheer")));
	const QuorvelNameMetadata::FClassAlias* OnExecutor = Seen.Find(Executor);
	ASSERT_NE(OnExecutor, nullptr);
	EXPECT_EQ(OnExecutor->AliasClassPath, TEXT("/Game/Host/BP_Host.BP_Host_C"));
	// Only Cheer_Impl names this executor, so it has one alias, while the implementation class
	// above has both.
	EXPECT_EQ(OnExecutor->FunctionAliases.Num(), 1);
	EXPECT_EQ(OnExecutor->FunctionAliases.FindRef(FName(TEXT("Cheer_Impl"))), FName(TEXT("OnCheer")));
	EXPECT_EQ(QuorvelNameMetadata::ClassAliases().Num(), 0);
}

// A named build copy of a world, or of another object of a map's package (its Level Blueprint, say),
// is saved as the map's file, of any other asset as an asset package; an object of the transient
// package has nothing to save, and a package that cannot be written is refused with its name.
TEST_F(QuorvelNameBakingTest, NamedBuildCopiesTakeTheirKindsExtension)
{
	UWorld* World = MakeMap(ModRoot + TEXT("Maps/L_Yard"));
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(ModRoot + TEXT("Meshes/SM_Post"), TEXT("SM_Post"));
	// A mesh by class but inside a map's package, which sets the two apart: the file's extension
	// must follow the package, so L_Gate is saved as a map.
	UStaticMesh* InGate = NewObject<UStaticMesh>(MakeMap(ModRoot + TEXT("Maps/L_Gate"))->GetOutermost(), TEXT("GateScript"), RF_Public);
	FString Error;
	ASSERT_TRUE(QuorvelCommandletWork::SaveNamedBuildCopy(World, Error)) << ToDisplay(Error);
	ASSERT_TRUE(QuorvelCommandletWork::SaveNamedBuildCopy(Mesh, Error)) << ToDisplay(Error);
	ASSERT_TRUE(QuorvelCommandletWork::SaveNamedBuildCopy(InGate, Error)) << ToDisplay(Error);
	TArray<FString> Files;
	// The last two arguments ask for files and leave out directories, so the folders Maps and
	// Meshes don't show up in the list.
	IFileManager::Get().FindFilesRecursive(Files, *ContentDir, TEXT("*"), true, false);
	for (FString& File : Files)
	{
		// ContentDir ends in a slash, so cutting its length leaves a relative path such as
		// Maps/L_Yard.umap. The sort afterwards makes the comparison independent of the order in
		// which the file system returns entries.
		File = File.Mid(ContentDir.Len());
	}
	Files.Sort();
	EXPECT_EQ(Files, TArray<FString>({TEXT("Maps/L_Gate.umap"), TEXT("Maps/L_Yard.umap"), TEXT("Meshes/SM_Post.uasset")}));

	EXPECT_TRUE(QuorvelCommandletWork::SaveNamedBuildCopy(NewObject<UStaticMesh>(GetTransientPackage()), Error));
	// A folder where the package file belongs.
	UStaticMesh* Blocked = MakeAsset<UStaticMesh>(ModRoot + TEXT("Meshes/SM_Blocked"), TEXT("SM_Blocked"));
	// A file can't be opened for writing where a directory has the same name, which makes the save
	// fail without changing any permissions.
	IFileManager::Get().MakeDirectory(*(ContentDir / TEXT("Meshes/SM_Blocked.uasset")), true);
	EXPECT_FALSE(QuorvelCommandletWork::SaveNamedBuildCopy(Blocked, Error));
	// The error ends in the long package name, not the path on disk.
	EXPECT_EQ(Error, FString(Texts::SaveFailed) + ModRoot + TEXT("Meshes/SM_Blocked"));
}
