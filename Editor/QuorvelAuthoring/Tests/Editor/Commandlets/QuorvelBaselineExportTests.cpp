/*
 * Runs the baseline export against a small SDK built on disk and checks the bytes it writes, the
 * error text it stops with and the override hook it holds while loading Blueprints. The fixture
 * saves two dependency assets; a test then publishes policies into the in-memory Contract, seals
 * the SDK with a plan, calls the export and reads the results back. Sealing chains digests from
 * the listed files to the inventory and from there to the receipt, so whatever is listed must be
 * on disk first, and a later write to it makes the export refuse. The remaining tests cover size
 * and list limits, recorded source roots, links in output paths and the commandlet's switches.
 */
#include "Editor/Commandlets/QuorvelBaselineExport.h"
#include "QuorvelCommandlets.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelHostEventGraph.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "GraphNodeTestUtils.h"
#include "HAL/FileManager.h"
#include "JsonObjectConverter.h"
#include "K2Node_Event.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/ScopedPathOverrides.h"
#include "Misc/Paths.h"
#include "PackageRoundTrip.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"

#include <filesystem>
#include <functional>

namespace
{
	using namespace QuorvelBaselineExportTexts;

	// Tests put Rock before Ash in the plan although Ash sorts first, so plan order and sorted
	// order give different results and a mix-up of the two shows.
	constexpr const TCHAR* Rock = TEXT("/Game/Deps/DA_Rock");
	constexpr const TCHAR* Ash = TEXT("/Game/Deps/DA_Ash");
	constexpr const TCHAR* Host = TEXT("/Game/Host/BP_Pawn");

	// Refusals about the plan, the seal, the dependencies and the outputs carry this prefix.
	// Errors about a declared graph or event, such as GraphChanged, are expected without it, so
	// those cases compare the bare text.
	FString Baseline(const FString& Reason)
	{
		return FString(QuorvelAssetPolicy::BaselinePrefix) + Reason;
	}

	// Expected texts are built with plain line feeds and converted once, just before they are
	// compared with the exported files. Text that already holds carriage returns would get them
	// doubled.
	FString Crlf(const FString& Text)
	{
		return Text.Replace(TEXT("\n"), TEXT("\r\n"));
	}

	// A hashing failure is recorded with EXPECT, because gtest's fatal ASSERT cannot be used in a
	// function that returns a value. The caller therefore carries on with whatever text was filled
	// in.
	FString Digest(const FString& Path)
	{
		FString Sha256;
		FString Error;
		EXPECT_TRUE(QuorvelFiles::Sha256File(Path, Sha256, Error)) << ToDisplay(Error);
		return Sha256;
	}

	FString Read(const FString& Path)
	{
		FString Text;
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *Path)) << ToDisplay(Path);
		return Text;
	}

	// The limit passed to the reader is 64 * 1024 * 1024 = 67108864 bytes. After a failed read the
	// result can be null, so a caller that must not crash tests it before dereferencing, as the
	// policy check in the first export test does.
	TSharedPtr<FJsonObject> ReadObject(const FString& Path)
	{
		TSharedPtr<FJsonObject> Object;
		FString Error;
		EXPECT_TRUE(QuorvelFiles::ReadJson(Path, 64 * 1024 * 1024, Object, Error)) << ToDisplay(Error);
		return Object;
	}

	// A sealed SDK in the fixture's project folder: its descriptor with the plan, the Contract
	// description, the file inventory and the receipt over it, so that the export authenticates it.
	class QuorvelBaselineExportTest : public FQuorvelProtectionFixture
	{
	public:
		using FQuorvelProtectionFixture::Workspace;

		// The base fixture comes first because the paths used below derive from its workspace. If
		// the build id cannot be read, the fatal assertion ends the setup and gtest skips the test
		// body, so no SDK is sealed with an empty id.
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			FString Error;
			ASSERT_TRUE(QuorvelSDKOffline::ReadEditorBuildId(BuildId, Error)) << ToDisplay(Error);
			SaveDependency(Rock);
			SaveDependency(Ash);
			// OutputsBehindALinkAreRefused replaces this folder with a link and therefore creates
			// it again at its end.
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(OutFile()), true);
		}
		void TearDown() override
		{
			// Mount points belong to the whole process, not to the fixture. A root left registered
			// would still resolve package names in later tests, to a folder of this workspace.
			for (const FString& Root : Mounts)
			{
				FPackageName::UnRegisterMountPoint(Root, FString());
			}
			FQuorvelProtectionFixture::TearDown();
		}

		FString Sdk(const FString& Relative) const { return Workspace.SdkDir() / Relative; }
		// This is the folder on disk. The exported JSON names the same files as
		// "resources/SDKPolicyBaselines/...", so expected entries cannot be built from this path.
		FString PolicyDir() const { return Sdk(TEXT("Resources/Quorvel/SDKPolicyBaselines")); }
		FString OutFile() const { return Workspace.Root() / TEXT("Out/baselines.json"); }

		// A dependency asset saved where its package name points; its package file.
		FString SaveDependency(const FString& Package)
		{
			UQuorvelPolicyTestAsset* Asset = MakeAsset<UQuorvelPolicyTestAsset>(Package, FPackageName::GetShortName(Package));
			// The name's length becomes the value, 18 for Rock and 17 for Ash, so the two assets
			// differ in content as well as in name.
			Asset->Health = Package.Len();
			const FString File = FPackageName::LongPackageNameToFilename(Package, FPackageName::GetAssetPackageExtension());
			EXPECT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Public | RF_Standalone, *File)) << ToDisplay(File);
			return File;
		}

		// Content mounted under Root from a folder outside the SDK's content.
		FString SaveMountedDependency(const FString& Root, const FString& Folder, const FString& Name)
		{
			// Registration has to precede the save, which turns the package name into a file name
			// through the mount points. Root must end in a slash, since the asset name is appended
			// directly: "/Outside/" and "DA_Far" give "/Outside/DA_Far".
			FPackageName::RegisterMountPoint(Root, Folder + TEXT("/"));
			Mounts.Add(Root);
			return SaveDependency(Root + Name);
		}

		// Plan is the JSON value of "plan" (empty: no plan); BuildIdText the descriptor's build id.
		void SealSdk(const FString& Plan, const FString& BuildIdText) const
		{
			// The member brings its own leading comma, so leaving it out still yields valid JSON.
			// That is how the "no plan" case gets a properly sealed descriptor without a plan.
			const FString PlanMember = Plan.IsEmpty() ? FString() : TEXT(", \"plan\": ") + Plan;
			Workspace.WriteText(Sdk(TEXT("sdk.json")), FString::Printf(TEXT("{\"formatVersion\": 2, \"editorBuildId\": \"%s\"%s}"), *BuildIdText, *PlanMember));
			Workspace.WriteText(Sdk(TEXT("Saved/Quorvel/Contract/api.json")), TEXT("{\"assetPolicies\": []}"));
			FString Listed;
			// Two fixed entries precede these in the inventory, so a comma before each one is
			// right even when the list is empty. The files are hashed here and must already be
			// saved.
			for (const FString& Relative : ListedFiles)
			{
				Listed += FString::Printf(TEXT(", \"%s\": \"%s\""), *Relative, *Digest(Sdk(Relative)));
			}
			Workspace.WriteText(Sdk(TEXT("Doc/SDK_Files.json")),
				FString::Printf(TEXT("{\"formatVersion\": 1, \"files\": {\"sdk.json\": \"%s\", \"Saved/Quorvel/Contract/api.json\": \"%s\"%s}, \"restartFiles\": {}}"),
					*Digest(Sdk(TEXT("sdk.json"))), *Digest(Sdk(TEXT("Saved/Quorvel/Contract/api.json"))), *Listed));
			// Written last, because it holds the digest of the finished inventory. Changing the
			// order of these writes would record digests of files that are absent or about to
			// change.
			Workspace.WriteText(Sdk(TEXT("Doc/SDK_Receipt.json")), FString::Printf(TEXT("{\"filesSha256\": \"%s\"}"), *Digest(Sdk(TEXT("Doc/SDK_Files.json")))));
		}
		// Packages is the JSON text of the array, brackets included, and is inserted unescaped.
		// This lets a test seal malformed entries such as the number 7.
		void SealPlan(const FString& Packages) const { SealSdk(TEXT("{\"automaticReadOnlyPackages\": ") + Packages + TEXT("}"), BuildId); }

		// The host pawn with a function graph, published with its events and graph records.
		FQuorvelAssetInfo& PublishHost()
		{
			// The graph object is kept in a member, so it outlives this call and is still there
			// while the test exports.
			HostGraph = MakeUnique<FQuorvelHostEventGraph>(Host);
			// This extra function graph is what gives the policy its graph record; the first test
			// expects exactly one entry in the exported "fields" because of it.
			UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(HostGraph->Blueprint, FName(TEXT("Spin")), UEdGraphSchema_K2::StaticClass());
			FBlueprintEditorUtils::AddFunctionGraph(HostGraph->Blueprint, Function, true, nullptr);
			return PublishSnapshot(HostGraph->Blueprint, true);
		}

		bool Export(FString& Error) const { return QuorvelCommandletWork::ExportAuthorBaselines(OutFile(), Error); }

		// The SDK tooling's part: the description's members and the payload entries of the index and
		// of every policy file merged into "sdk.json", and the plan the workspace was prepared with.
		void MergeIntoDescriptor(const FString& Packages) const
		{
			// Call this after the last export of a test. It rewrites "sdk.json" without sealing
			// again, so the inventory's digest no longer matches and a further export would stop
			// with a source mismatch.
			const TSharedPtr<FJsonObject> Descriptor = ReadObject(Sdk(TEXT("sdk.json")));
			const TSharedPtr<FJsonObject> Description = ReadObject(OutFile());
			// Values is indexed directly, which asserts when the key is absent. An export that
			// omitted either member would thus stop here instead of merging an empty value.
			Descriptor->SetField(TEXT("editorBaselines"), Description->Values[TEXT("editorBaselines")]);
			Descriptor->SetField(TEXT("automaticReadOnlyPolicies"), Description->Values[TEXT("automaticReadOnlyPolicies")]);
			const TSharedRef<FJsonObject> Files = MakeShared<FJsonObject>();
			TArray<FString> Names;
			IFileManager::Get().FindFiles(Names, *(PolicyDir() / TEXT("*.json")), true, false);
			// The wildcard also finds "index.json", so the index gets its digest and size recorded
			// in the same way as the policy files.
			for (const FString& Name : Names)
			{
				const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetStringField(TEXT("sha256"), Digest(PolicyDir() / Name));
				Entry->SetNumberField(TEXT("bytes"), double(IFileManager::Get().FileSize(*(PolicyDir() / Name))));
				Files->SetObjectField(FString(QuorvelCommandletWork::RecordedPolicyPrefix) + Name, Entry);
			}
			Descriptor->SetObjectField(TEXT("files"), Files);
			FString Text;
			ASSERT_TRUE(FJsonSerializer::Serialize(Descriptor.ToSharedRef(), TJsonWriterFactory<>::Create(&Text)));
			Workspace.WriteText(Sdk(TEXT("sdk.json")), Text);
			// The plan is repeated here from the same text that was sealed, so the descriptor's
			// plan and the prepared workspace's plan agree.
			Workspace.WriteText(Sdk(TEXT("Saved/Quorvel/Contract/sdk-plan.json")), TEXT("{\"automaticReadOnlyPackages\": ") + Packages + TEXT("}"));
		}

		// The running editor's own id, read in SetUp. Sealing with another text is how the build
		// mismatch is provoked.
		FString BuildId;
		// Further files the inventory lists, relative to the SDK.
		TArray<FString> ListedFiles;
		// Package roots registered by SaveMountedDependency, to be unregistered in TearDown.
		TArray<FString> Mounts;
		TUniquePtr<FQuorvelHostEventGraph> HostGraph;
	};

	// The index entry of one dependency as the layout prescribes it, from values measured here.
	FString ExpectedEntry(const FString& Package, const FString& PolicyDir, const FString& SourceFile, const FString& Relative)
	{
		// Policy files are named by the SHA-256 of the package path, not of their content. For
		// Rock the hashed text is "/Game/Deps/DA_Rock", while the object path in the same entry
		// reads "/Game/Deps/DA_Rock.DA_Rock".
		const FString Name = QuorvelFiles::Sha256Text(Package) + TEXT(".json");
		// Tabs and line feeds matter, since the whole index is compared as text. The digest and
		// size of the policy file are measured on disk, so this may run only after an export; they
		// show that the index agrees with the files, and the policy's content is checked
		// separately.
		return FString::Printf(TEXT("\t\t{\n\t\t\t\"packagePath\": \"%s\",\n\t\t\t\"objectPath\": \"%s.%s\",\n\t\t\t\"classPath\": \"%s\",\n")
							   TEXT("\t\t\t\"policyFile\": \"resources/SDKPolicyBaselines/%s\",\n\t\t\t\"policySha256\": \"%s\",\n\t\t\t\"policyBytes\": %lld,\n")
							   TEXT("\t\t\t\"mapPackages\": [],\n\t\t\t\"mapSourcePackages\": [],\n\t\t\t\"mapSourceRoots\": [],\n\t\t\t\"sourceFiles\": [\n")
							   TEXT("\t\t\t\t{\n\t\t\t\t\t\"root\": \"sdk\",\n\t\t\t\t\t\"path\": \"%s\",\n\t\t\t\t\t\"sha256\": \"%s\",\n\t\t\t\t\t\"bytes\": %lld\n\t\t\t\t}\n")
							   TEXT("\t\t\t]\n\t\t}"),
			*Package, *Package, *FPackageName::GetShortName(Package), *UQuorvelPolicyTestAsset::StaticClass()->GetPathName(), *Name, *Digest(PolicyDir / Name),
			IFileManager::Get().FileSize(*(PolicyDir / Name)), *Relative, *Digest(SourceFile), IFileManager::Get().FileSize(*SourceFile));
	}
}

// Follows one export from the sealed plan to the author's editor: index bytes, policy content,
// description, a repeated run, and finally registration from the merged descriptor.
TEST_F(QuorvelBaselineExportTest, WritesPolicyFilesIndexAndDescriptionThatAnAuthorsEditorRegisters)
{
	PublishHost();
	// The plan lists Rock before Ash; engine content and the Contract's own package are skipped.
	const FString Plan = FString::Printf(TEXT("[\"/Engine/BasicShapes/Cube\", \"%s\", \"%s\", \"%s\"]"), Host, Rock, Ash);
	// Four plan entries go in and two come out: the engine cube and the published host leave no
	// trace in the index, the manifest or the registry count.
	SealPlan(Plan);
	FString Error;
	ASSERT_TRUE(Export(Error)) << ToDisplay(Error);

	const FString RockFile = Sdk(TEXT("Content/Deps/DA_Rock.uasset"));
	const FString AshFile = Sdk(TEXT("Content/Deps/DA_Ash.uasset"));
	// The manifest digest takes Ash's line first: packages sorted by path, code unit by code unit.
	const FString Lines = FString::Printf(TEXT("%s\tsdk\tContent/Deps/DA_Ash.uasset\t%lld\t%s\n%s\tsdk\tContent/Deps/DA_Rock.uasset\t%lld\t%s\n"), Ash,
		IFileManager::Get().FileSize(*AshFile), *Digest(AshFile), Rock, IFileManager::Get().FileSize(*RockFile), *Digest(RockFile));
	// The block has neither a trailing comma nor a final line feed, because it is used twice: at
	// one tab in the index and, indented once more, inside the description.
	const FString Header = FString::Printf(TEXT("\t\"version\": 1,\n\t\"serializerVersion\": 1,\n\t\"contractId\": \"%s\",\n\t\"editorBuildId\": \"%s\",\n")
										   TEXT("\t\"sourceManifestSha256\": \"%s\""),
		FQuorvelWorkspaceFixture::ContractId, *BuildId, *QuorvelFiles::Sha256Text(Lines));
	// Rock stays ahead of Ash here, as in the plan. The sorted order applies to the manifest lines
	// alone, so the two orders must not be unified.
	const FString ExpectedIndex = TEXT("{\n") + Header + TEXT(",\n\t\"packages\": [\n") + ExpectedEntry(Rock, PolicyDir(), RockFile, TEXT("Content/Deps/DA_Rock.uasset"))
		+ TEXT(",\n") + ExpectedEntry(Ash, PolicyDir(), AshFile, TEXT("Content/Deps/DA_Ash.uasset")) + TEXT("\n\t]\n}");
	EXPECT_EQ(Read(PolicyDir() / TEXT("index.json")), Crlf(ExpectedIndex));

	// The policy file is the dependency's whole snapshot, public and granting nothing.
	FQuorvelAssetInfo Policy;
	const TSharedPtr<FJsonObject> PolicyJson = ReadObject(PolicyDir() / (QuorvelFiles::Sha256Text(Rock) + TEXT(".json")));
	// The validity test comes first and short-circuits, as ToSharedRef on a null pointer would
	// assert before the failure could be reported.
	ASSERT_TRUE(PolicyJson.IsValid() && FJsonObjectConverter::JsonObjectToUStruct(PolicyJson.ToSharedRef(), &Policy));
	EXPECT_EQ(Policy.ObjectPath, FString(Rock) + TEXT(".DA_Rock"));
	EXPECT_TRUE(Policy.bPublic);
	EXPECT_FALSE(Policy.bEditable);

	// The description: the host's editor baselines as this editor captures them, and the header.
	const TSharedPtr<FJsonObject> Description = ReadObject(OutFile());
	const FQuorvelAssetInfo& Published = Contract->AssetPolicies[0];
	const TArray<TSharedPtr<FJsonValue>> Baselines = Description->GetArrayField(TEXT("editorBaselines"));
	// The host is the one published policy. Rock and Ash belong to the read-only policies and must
	// not show up among the editor baselines.
	ASSERT_EQ(Baselines.Num(), 1);
	const TSharedPtr<FJsonObject> Entry = Baselines[0]->AsObject();
	EXPECT_EQ(Entry->GetStringField(TEXT("objectPath")), Published.ObjectPath);
	const TArray<TSharedPtr<FJsonValue>> Fields = Entry->GetArrayField(TEXT("fields"));
	ASSERT_EQ(Fields.Num(), 1) << "the function graph's record";
	EXPECT_EQ(Fields[0]->AsObject()->GetStringField(TEXT("path")), QuorvelCommandletWork::FindGraphField(Published.Fields)->Path);
	EXPECT_EQ(Fields[0]->AsObject()->GetStringField(TEXT("baseline")), QuorvelCommandletWork::FindGraphField(Published.Fields)->BaselineValue);
	const TArray<TSharedPtr<FJsonValue>> Events = Entry->GetArrayField(TEXT("events"));
	ASSERT_EQ(Events.Num(), Published.Events.Num());
	// Without this check a policy with no events would let the loop below pass without comparing
	// anything.
	ASSERT_GT(Published.Events.Num(), 0);
	for (int32 Index = 0; Index < Events.Num(); ++Index)
	{
		// Events and their shared nodes are matched by position, so the export has to keep the
		// Contract's order as well as its values.
		const TSharedPtr<FJsonObject> Event = Events[Index]->AsObject();
		EXPECT_EQ(Event->GetStringField(TEXT("eventId")), Published.Events[Index].EventId);
		EXPECT_EQ(Event->GetStringField(TEXT("baseline")), Published.Events[Index].Baseline);
		const TArray<TSharedPtr<FJsonValue>> Shared = Event->GetArrayField(TEXT("sharedNodes"));
		ASSERT_EQ(Shared.Num(), Published.Events[Index].SharedNodes.Num());
		for (int32 Node = 0; Node < Shared.Num(); ++Node)
		{
			EXPECT_EQ(Shared[Node]->AsObject()->GetStringField(TEXT("nodeGuid")), Published.Events[Index].SharedNodes[Node].NodeGuid.ToString(EGuidFormats::Digits));
		}
	}
	const FString Text = Read(OutFile());
	// Re-indents the header for its nested place. The first Replace adds a tab after each line
	// feed, which misses the first line as nothing precedes it; the second Replace gives "version"
	// its extra tab. The suffix comparison also fixes this object as the last member of the
	// description.
	EXPECT_TRUE(Text.EndsWith(Crlf(TEXT("\t\"automaticReadOnlyPolicies\": {\n") + Header.Replace(TEXT("\n\t"), TEXT("\n\t\t")).Replace(TEXT("\t\"version"), TEXT("\t\t\"version"))
									   + TEXT(",\n\t\t\"indexFile\": \"resources/SDKPolicyBaselines/index.json\"\n\t}\n}"))))
		<< ToDisplay(Text.Right(600));

	// A second export of the same SDK gives the same bytes.
	const FString FirstIndex = Read(PolicyDir() / TEXT("index.json"));
	// Removing the folder forces the second run to write the policy files and the index anew, so
	// the comparison cannot succeed on leftovers.
	IFileManager::Get().DeleteDirectory(*PolicyDir(), false, true);
	ASSERT_TRUE(Export(Error)) << ToDisplay(Error);
	EXPECT_EQ(Read(PolicyDir() / TEXT("index.json")), FirstIndex);
	EXPECT_EQ(Read(OutFile()), Text);

	// Merged into the descriptor, the author's editor registers both dependencies from the index
	// and reads their policies.
	MergeIntoDescriptor(Plan);
	ASSERT_TRUE(QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error)) << ToDisplay(Error);
	// Two matches the two index entries; the skipped engine and host packages are not registered
	// either.
	EXPECT_EQ(FQuorvelReadOnlyPolicyRegistry::Get().PoliciesByPackage.Num(), 2);
	for (const TCHAR* Package : {Rock, Ash})
	{
		const FQuorvelAssetInfo* Registered = QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Contract, Package, &Error);
		ASSERT_NE(Registered, nullptr) << ToDisplay(Error);
		EXPECT_EQ(Registered->PackagePath, Package);
	}
}

// Runs one prepared SDK per case through the export and compares the full error text. Some
// packages named in these plans are valid, so the check is on the index and the description being
// absent, not on single policy files.
TEST_F(QuorvelBaselineExportTest, HostilePlansStopWithTheirTextAndWriteNoIndexOrDescription)
{
	struct FCase
	{
		const char* Name;
		std::function<void(QuorvelBaselineExportTest&)> Prepare;
		// A function rather than a string, because two cases learn the path of their file only
		// when Prepare has saved it.
		std::function<FString(QuorvelBaselineExportTest&)> Expected;
	};
	// Both helpers capture their text by value. The strings passed in are temporaries that are
	// gone by the time the case runs.
	const auto Fixed = [](const FString& Text) { return [Text](QuorvelBaselineExportTest&) { return Text; }; };
	const auto Plan = [](const FString& Packages) { return [Packages](QuorvelBaselineExportTest& Test) { Test.SealPlan(Packages); }; };
	// These two are filled by Prepare and read by Expected through references, so they must be
	// declared before the table and outlive it.
	FString OutsideFile;
	FString SiblingFile;
	const FCase Cases[] = {
		{"one package twice in other case", Plan(TEXT("[\"/Game/Deps/DA_Rock\", \"/game/deps/da_rock\"]")), Fixed(Baseline(DuplicatePackage))},
		{"an invalid package name", Plan(TEXT("[\"/Game/Deps/DA.Rock\"]")), Fixed(Baseline(InvalidPackage))},
		{"an entry that is not a string", Plan(TEXT("[\"/Game/Deps/DA_Rock\", 7]")), Fixed(Baseline(InvalidPackage))},
		{"a dependency that does not load", Plan(TEXT("[\"/Game/Deps/DA_Gone\"]")), Fixed(Baseline(FString(DependencyCannotLoad) + TEXT("/Game/Deps/DA_Gone")))},
		{"a source outside both roots",
			[&OutsideFile](QuorvelBaselineExportTest& Test) {
				OutsideFile = Test.SaveMountedDependency(TEXT("/Outside/"), Test.Workspace.Root() / TEXT("Outside"), TEXT("DA_Far"));
				Test.SealPlan(TEXT("[\"/Outside/DA_Far\"]"));
			},
			[&OutsideFile](QuorvelBaselineExportTest&) { return Baseline(SourceOutside + QuorvelEditorPaths::NormalizeDirectory(OutsideFile)); }},
		{"a source in a sibling of the SDK folder",
			[&SiblingFile](QuorvelBaselineExportTest& Test) {
				// The folder's path is the SDK's path with "2" appended, so it begins with the
				// same characters without lying inside. A plain prefix comparison would accept it.
				SiblingFile = Test.SaveMountedDependency(TEXT("/Sibling/"), Test.Workspace.SdkDir() + TEXT("2/Content"), TEXT("DA_Near"));
				Test.SealPlan(TEXT("[\"/Sibling/DA_Near\"]"));
			},
			[&SiblingFile](QuorvelBaselineExportTest&) { return Baseline(SourceOutside + QuorvelEditorPaths::NormalizeDirectory(SiblingFile)); }},
		{"another editor build", [](QuorvelBaselineExportTest& Test) { Test.SealSdk(TEXT("{\"automaticReadOnlyPackages\": []}"), TEXT("OtherEditor-1")); },
			Fixed(Baseline(BuildIdMismatch))},
		{"no plan", [](QuorvelBaselineExportTest& Test) { Test.SealSdk(FString(), Test.BuildId); }, Fixed(Baseline(PlanMissing))},
		{"a descriptor changed after sealing",
			[](QuorvelBaselineExportTest& Test) {
				Test.SealPlan(TEXT("[]"));
				// The replacement comes after sealing on purpose: the inventory still holds the
				// old descriptor's digest, so the refusal names "sdk.json" and is not about the
				// missing plan.
				Test.Workspace.WriteText(Test.Sdk(TEXT("sdk.json")), TEXT("{}"));
			},
			Fixed(Baseline(FString(QuorvelSDKOffline::CompilerReason::SourceMismatch) + TEXT("sdk.json")))},
	};
	for (const FCase& Case : Cases)
	{
		// Outputs of the previous case are cleared first. Otherwise a file found afterwards could
		// not be attributed to this export.
		IFileManager::Get().DeleteDirectory(*PolicyDir(), false, true);
		IFileManager::Get().Delete(*OutFile());
		Case.Prepare(*this);
		FString Error;
		EXPECT_FALSE(Export(Error)) << Case.Name;
		// Expected is evaluated after Prepare and the export, when the captured file paths are
		// set.
		EXPECT_EQ(Error, Case.Expected(*this)) << Case.Name;
		EXPECT_FALSE(IFileManager::Get().FileExists(*(PolicyDir() / TEXT("index.json")))) << Case.Name;
		EXPECT_FALSE(IFileManager::Get().FileExists(*OutFile())) << Case.Name;
	}

	// A plan without packages exports an empty index bound to the empty manifest.
	SealPlan(TEXT("[]"));
	FString Error;
	ASSERT_TRUE(Export(Error)) << ToDisplay(Error);
	const TSharedPtr<FJsonObject> Index = ReadObject(PolicyDir() / TEXT("index.json"));
	EXPECT_TRUE(Index->GetArrayField(TEXT("packages")).IsEmpty());
	EXPECT_EQ(Index->GetStringField(TEXT("sourceManifestSha256")), QuorvelFiles::Sha256Text(FString()));
}

// The editor regenerates an SDK Blueprint as it loads it; here the test does that on each load, as
// the engine stand-in leaves it to its caller. A Blueprint of the sealed SDK that overrides an
// inherited event regenerates without error while the export's scope holds the override hook, and
// after every way out of the export, a refusal while bound and one before binding included, the
// handler bound before (which denies) decides again.
TEST_F(QuorvelBaselineExportTest, SdkBlueprintsRegenerateUnderTheBoundHookWhichComesBackOnEveryExit)
{
	constexpr const TCHAR* Gate = TEXT("/Game/Host/BP_Gate");
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(UQuorvelRuleTestBase::StaticClass(), CreatePackage(Gate), FName(TEXT("BP_Gate")), BPTYPE_Normal);
	// The node stands for the parent's OnPoke and is marked as an override, which is what makes
	// the compile ask the override hook for permission.
	AddGraphNode<UK2Node_Event>(Blueprint->UbergraphPages[0], [](UK2Node_Event& Node) {
		Node.EventReference.SetExternalMember(FName(TEXT("OnPoke")), UQuorvelRuleTestBase::StaticClass());
		Node.bOverrideFunction = true;
	});
	// A function graph gives the published policy a graph record, so the export loads the Blueprint.
	FBlueprintEditorUtils::AddFunctionGraph(Blueprint, FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Spin")), UEdGraphSchema_K2::StaticClass()), true, nullptr);
	// Compiled before the denying handler is bound below, so that the Blueprint is saved without
	// an error and a later denial stems from the handler.
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	ASSERT_NE(Blueprint->Status, BS_Error);
	ASSERT_NE(QuorvelCommandletWork::FindGraphField(PublishSnapshot(Blueprint, true).Fields), nullptr);
	const FString File = FPackageName::LongPackageNameToFilename(Gate, FPackageName::GetAssetPackageExtension());
	ASSERT_TRUE(UPackage::SavePackage(Blueprint->GetOutermost(), Blueprint, RF_Public | RF_Standalone, *File));
	TArray<FString> Saved;
	// The wildcard collects whatever files the save produced for this package. All are added to
	// the inventory before the cases seal the SDK.
	IFileManager::Get().FindFiles(Saved, *(FPaths::GetPath(File) / TEXT("BP_Gate.*")), true, false);
	ASSERT_FALSE(Saved.IsEmpty());
	for (const FString& Name : Saved)
	{
		ListedFiles.Add(TEXT("Content/Host/") + Name);
	}

	TArray<FString> Asked;
	// Stands for a handler that was there before the export. It denies, and it records who asked,
	// so the test can tell its answer from that of the export's scope.
	FEditorHookSlots::FunctionOverride.BindLambda([&Asked](const UBlueprint* Asking, const UFunction*) {
		Asked.Add(Asking->GetOutermost()->GetName());
		return false;
	});
	// Each loaded Blueprint regenerated: its package and whether the compile allowed the override.
	TArray<FString> Regenerated;
	// Removed on every way out of the test, so that no later load reaches this test's locals.
	struct FLoadHook
	{
		FDelegateHandle Handle;
		~FLoadHook() { FCoreUObjectDelegates::OnAssetLoaded.Remove(Handle); }
	};
	// Declared after Regenerated, so it is destroyed first and the delegate is gone before the
	// array it writes to.
	const FLoadHook OnLoad{FCoreUObjectDelegates::OnAssetLoaded.AddLambda([&Regenerated](UObject* Object) {
		if (UBlueprint* Loaded = Cast<UBlueprint>(Object))
		{
			FCompilerResultsLog Log;
			// This callback runs as part of a load, so the compile is told to skip garbage
			// collection and to treat the Blueprint as regenerating.
			FKismetEditorUtilities::CompileBlueprint(Loaded, EBlueprintCompileOptions::IsRegeneratingOnLoad | EBlueprintCompileOptions::SkipGarbageCollection, &Log);
			Regenerated.Add(Loaded->GetOutermost()->GetName() + (Log.NumErrors == 0 && Loaded->Status != BS_Error ? TEXT(" allowed") : TEXT(" denied")));
		}
	})};

	struct FCase
	{
		const char* Name;
		std::function<void(QuorvelBaselineExportTest&)> Prepare;
		FString Error;
		// False for the case that is refused before any Blueprint is loaded; there the list of
		// regenerated packages must stay empty.
		bool bLoadsBlueprint;
	};
	const FCase Cases[] = {
		{"the pristine SDK", [](QuorvelBaselineExportTest& Test) { Test.SealPlan(TEXT("[]")); }, FString(), true},
		{"a refusal while the hook is bound", [](QuorvelBaselineExportTest& Test) { Test.SealPlan(TEXT("[\"/Game/Deps/DA_Gone\"]")); },
			Baseline(FString(DependencyCannotLoad) + TEXT("/Game/Deps/DA_Gone")), true},
		{"a refusal before binding",
			[](QuorvelBaselineExportTest& Test) {
				Test.SealPlan(TEXT("[]"));
				Test.Workspace.WriteText(Test.Sdk(TEXT("sdk.json")), TEXT("{}"));
			},
			Baseline(FString(QuorvelSDKOffline::CompilerReason::SourceMismatch) + TEXT("sdk.json")), false},
	};
	for (const FCase& Case : Cases)
	{
		// A Blueprint still in memory would simply be found, with no load event and hence no
		// regeneration to observe, so it is unloaded before each export.
		UnloadPackage(Gate);
		Case.Prepare(*this);
		Regenerated.Reset();
		Asked.Reset();
		FString Error;
		EXPECT_EQ(Export(Error), Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
		EXPECT_EQ(Regenerated, Case.bLoadsBlueprint ? TArray<FString>({TEXT("/Game/Host/BP_Gate allowed")}) : TArray<FString>()) << Case.Name;
		// An empty list means the earlier handler was not consulted while the export ran. Had the
		// export left it bound, the package name would appear here.
		EXPECT_TRUE(Asked.IsEmpty()) << Case.Name << ": the scope answered for its own package";

		// Loaded again after the export, the Blueprint gets the earlier handler's answer: no.
		UnloadPackage(Gate);
		// Asked is not reset at this point: it was just checked to be empty, so the one entry
		// expected below comes from this load.
		Regenerated.Reset();
		ASSERT_NE(LoadObject<UBlueprint>(nullptr, TEXT("/Game/Host/BP_Gate.BP_Gate")), nullptr) << Case.Name;
		EXPECT_EQ(Regenerated, TArray<FString>({TEXT("/Game/Host/BP_Gate denied")})) << Case.Name;
		EXPECT_EQ(Asked, TArray<FString>({Gate})) << Case.Name;
	}
	UnloadPackage(Gate);
}

// Changes one declaration of the published host at a time and checks whether the export accepts
// it. Letter case in a graph signature is tolerated; a record, event, signature or shared node
// that the asset does not have ends the export.
TEST_F(QuorvelBaselineExportTest, EditorBaselinesFollowTheContractsDeclarations)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FQuorvelAssetInfo&)> Change;
		// An empty text means the export must succeed. The function receives the policy after
		// Change, so the expected error names the altered path or event id, such as a path ending
		// in "Gone".
		std::function<FString(const FQuorvelAssetInfo&)> Expected;
	};
	// FindGraphField returns a pointer to const, but the policy behind it is the mutable one
	// passed in, so writing through the cast is allowed.
	const auto GraphField = [](FQuorvelAssetInfo& Policy) { return const_cast<FQuorvelAssetFieldInfo*>(QuorvelCommandletWork::FindGraphField(Policy.Fields)); };
	const FCase Cases[] = {
		{"a graph signature in other letter case", [&](FQuorvelAssetInfo& Policy) { GraphField(Policy)->Signature = GraphField(Policy)->Signature.ToLower(); },
			[](const FQuorvelAssetInfo&) { return FString(); }},
		{"a graph record the asset lacks", [&](FQuorvelAssetInfo& Policy) { GraphField(Policy)->Path += TEXT("Gone"); },
			[&](const FQuorvelAssetInfo& Policy) { return GraphChanged + QuorvelCommandletWork::FindGraphField(Policy.Fields)->Path; }},
		{"another event signature", [](FQuorvelAssetInfo& Policy) { Policy.Events[0].Signature += TEXT("x"); },
			[](const FQuorvelAssetInfo& Policy) { return EventChanged + Policy.Events[0].EventId; }},
		{"an unknown event", [](FQuorvelAssetInfo& Policy) { Policy.Events[0].EventId += TEXT("x"); },
			[](const FQuorvelAssetInfo& Policy) { return EventChanged + Policy.Events[0].EventId; }},
		{"an unknown shared node", [](FQuorvelAssetInfo& Policy) { Policy.Events[0].SharedNodes.AddDefaulted_GetRef().NodeGuid = FGuid(1, 2, 3, 4); },
			[](const FQuorvelAssetInfo&) { return FString(SharedEventChanged); }},
		{"an asset that does not load", [](FQuorvelAssetInfo& Policy) { Policy.ObjectPath = TEXT("/Game/Host/BP_Gone.BP_Gone"); },
			[](const FQuorvelAssetInfo&) { return FString(BaselineCannotLoad) + TEXT("/Game/Host/BP_Gone.BP_Gone"); }},
	};
	// Sealing once is enough, because the cases alter the Contract in memory and leave the sealed
	// files alone.
	SealPlan(TEXT("[]"));
	// Taken as a copy, not as the returned reference: the loop overwrites and changes
	// AssetPolicies[0] and needs the untouched policy to restore it for the next case.
	const FQuorvelAssetInfo Published = PublishHost();
	ASSERT_NE(QuorvelCommandletWork::FindGraphField(Published.Fields), nullptr);
	ASSERT_GT(Published.Events.Num(), 0);
	// A policy without events or graph records adds no entry.
	Publish(Rock, UQuorvelPolicyTestAsset::StaticClass()->GetPathName(), true, false);
	for (const FCase& Case : Cases)
	{
		Contract->AssetPolicies[0] = Published;
		Case.Change(Contract->AssetPolicies[0]);
		IFileManager::Get().Delete(*OutFile());
		FString Error;
		const FString Expected = Case.Expected(Contract->AssetPolicies[0]);
		EXPECT_EQ(Export(Error), Expected.IsEmpty()) << Case.Name;
		EXPECT_EQ(Error, Expected) << Case.Name;
		if (Expected.IsEmpty())
		{
			const TArray<TSharedPtr<FJsonValue>> Baselines = ReadObject(OutFile())->GetArrayField(TEXT("editorBaselines"));
			// Two policies are published, yet one entry is expected, since the plain asset has
			// neither events nor graph records.
			ASSERT_EQ(Baselines.Num(), 1) << Case.Name;
			const TSharedPtr<FJsonObject> Field = Baselines[0]->AsObject()->GetArrayField(TEXT("fields"))[0]->AsObject();
			// After the letter-case change the Contract holds the signature in lower case, and
			// that text is what must be exported, not the asset's own spelling.
			EXPECT_EQ(Field->GetStringField(TEXT("signature")), QuorvelCommandletWork::FindGraphField(Contract->AssetPolicies[0].Fields)->Signature)
				<< "the Contract's spelling";
		}
	}
}

// Checks the limits on both sides of their boundary and the folder test without sealing an SDK, by
// calling the helpers directly.
TEST(QuorvelBaselineExport, PolicyFilesAndListsStayWithinWhatTheIndexReaderAccepts)
{
	const int64 Max = QuorvelCommandletWork::MaxPolicyFileBytes;
	// The limit is inclusive: Max - 1 and Max pass with an empty error, and Max + 1 fails with the
	// package named.
	for (const int64 Bytes : {Max - 1, Max, Max + 1})
	{
		FString Error;
		EXPECT_EQ(QuorvelCommandletWork::CheckPolicyBytes(Rock, Bytes, Error), Bytes <= Max) << Bytes;
		EXPECT_EQ(Error, Bytes <= Max ? FString() : Baseline(FString(PolicyTooLarge) + Rock)) << Bytes;
	}
	FQuorvelDependencyPolicyRecord Record;
	Record.PackagePath = Rock;
	// Each list is filled to the limit, which passes, then given one more entry, which fails. The
	// reset afterwards keeps the next list's result from depending on this one, so the limit holds
	// per list and not for their sum.
	for (TArray<FString>* List : {&Record.MapPackages, &Record.MapSourcePackages, &Record.MapSourceRoots})
	{
		List->SetNum(QuorvelCommandletWork::MaxPolicyListEntries);
		FString Error;
		EXPECT_TRUE(QuorvelCommandletWork::CheckPolicyLists(Record, Error));
		List->AddDefaulted();
		EXPECT_FALSE(QuorvelCommandletWork::CheckPolicyLists(Record, Error));
		EXPECT_EQ(Error, Baseline(FString(PolicyListsTooLong) + Rock));
		List->Reset();
	}
	// The source files are bound by the same entry limit. The three map lists are empty again
	// here, so the refusal can come from this list alone.
	Record.SourceFiles.SetNum(QuorvelCommandletWork::MaxPolicyListEntries + 1);
	FString Error;
	EXPECT_FALSE(QuorvelCommandletWork::CheckPolicyLists(Record, Error));

	// A root is a folder: its sibling with a longer name is not under it.
	EXPECT_TRUE(QuorvelCommandletWork::IsUnderRoot(TEXT("/x/SDK/Content/A.uasset"), TEXT("/x/SDK")));
	// The comparison ignores case. The lines after it fix the two negatives: "/x/SDK2" is a
	// different folder, and the root itself does not count as lying under itself.
	EXPECT_TRUE(QuorvelCommandletWork::IsUnderRoot(TEXT("/x/sdk/Content/A.uasset"), TEXT("/x/SDK")));
	EXPECT_FALSE(QuorvelCommandletWork::IsUnderRoot(TEXT("/x/SDK2/Content/A.uasset"), TEXT("/x/SDK")));
	EXPECT_FALSE(QuorvelCommandletWork::IsUnderRoot(TEXT("/x/SDK"), TEXT("/x/SDK")));
}

// A dependency in the engine installation outside the project is recorded under "editor" with its
// path from the installation's root; one in the project stays under "sdk", although the project
// lies inside the installation too.
TEST_F(QuorvelBaselineExportTest, SourcesRecordTheRootTheyLieIn)
{
	const FScopedPathOverrides Paths;
	// The workspace becomes the installation root, so the project folder now lies inside it. The
	// SDK root must therefore win for Rock, which would otherwise be recorded as "editor".
	FPaths::SetRootDir(Workspace.Root() + TEXT("/"));
	SaveMountedDependency(TEXT("/Props/"), Workspace.Root() / TEXT("Engine/Plugins/Props/Content"), TEXT("DA_Lamp"));
	SealPlan(FString::Printf(TEXT("[\"/Props/DA_Lamp\", \"%s\"]"), Rock));
	FString Error;
	ASSERT_TRUE(Export(Error)) << ToDisplay(Error);
	TArray<FString> Recorded;
	const TSharedPtr<FJsonObject> Index = ReadObject(PolicyDir() / TEXT("index.json"));
	ASSERT_TRUE(Index.IsValid());
	for (const TSharedPtr<FJsonValue>& Package : Index->GetArrayField(TEXT("packages")))
	{
		for (const TSharedPtr<FJsonValue>& Source : Package->AsObject()->GetArrayField(TEXT("sourceFiles")))
		{
			// Entries are joined as "root path" in index order, so the comparison below covers the
			// root, the relative path and the plan's order at once.
			Recorded.Add(Source->AsObject()->GetStringField(TEXT("root")) + TEXT(" ") + Source->AsObject()->GetStringField(TEXT("path")));
		}
	}
	EXPECT_EQ(Recorded, TArray<FString>({TEXT("editor Engine/Plugins/Props/Content/DA_Lamp.uasset"), TEXT("sdk Content/Deps/DA_Rock.uasset")}));
}

// A link on the way to an output ends the export with the output named: the policy folder a link,
// or the description's folder a link, leave nothing where the link points.
TEST_F(QuorvelBaselineExportTest, OutputsBehindALinkAreRefused)
{
	const FString Elsewhere = Workspace.Root() / TEXT("Elsewhere");
	// Slash binds tighter than plus, so ".json" is appended to the digest and does not become a
	// folder of its own. The path starts from the normalized project folder because the error text
	// is compared exactly.
	const FString PolicyFile = QuorvelEditorPaths::NormalizeDirectory(FPaths::ProjectDir()) / QuorvelAssetPolicy::PolicyDirectory / QuorvelFiles::Sha256Text(Rock) + TEXT(".json");
	struct FCase
	{
		const char* Name;
		FString Linked;
		// The policy folder's case needs a dependency, so that there is a policy file to refuse.
		// The description's case has an empty plan, which leaves the description as the output
		// named.
		FString Plan;
		FString Output;
	};
	const FCase Cases[] = {
		{"the policy folder", PolicyDir(), FString::Printf(TEXT("[\"%s\"]"), Rock), PolicyFile},
		{"the description's folder", FPaths::GetPath(OutFile()), TEXT("[]"), OutFile()},
	};
	for (const FCase& Case : Cases)
	{
		IFileManager::Get().DeleteDirectory(*PolicyDir(), false, true);
		IFileManager::Get().DeleteDirectory(*FPaths::GetPath(OutFile()), false, true);
		IFileManager::Get().DeleteDirectory(*Elsewhere, false, true);
		IFileManager::Get().MakeDirectory(*Elsewhere, true);
		// The link's parent must exist while the link's own path must be free, hence the deletions
		// above. This overload of create_directory_symlink throws on failure, so the case cannot
		// go on without its link.
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Case.Linked), true);
		std::filesystem::create_directory_symlink(TCHAR_TO_UTF8(*Elsewhere), TCHAR_TO_UTF8(*Case.Linked));
		SealPlan(Case.Plan);
		FString Error;
		EXPECT_FALSE(Export(Error)) << Case.Name;
		EXPECT_EQ(Error, Baseline(UnsafeOutput + Case.Output)) << Case.Name << ": " << ToDisplay(Error);
		TArray<FString> Written;
		// Refusing is not enough: a file written through the link before the error would turn up
		// here.
		IFileManager::Get().FindFilesRecursive(Written, *Elsewhere, TEXT("*"), true, false);
		EXPECT_TRUE(Written.IsEmpty()) << Case.Name << ": " << ToDisplay(FString::Join(Written, TEXT(", ")));
		// The link itself goes: the file manager deletes files only, and a link to a folder is none.
		std::error_code Removed;
		// Removing a symbolic link leaves its target in place. The link has to go before the next
		// case, or the folder clean-up at the top of the loop would meet it.
		EXPECT_TRUE(std::filesystem::remove(TCHAR_TO_UTF8(*Case.Linked), Removed)) << Case.Name << ": " << Removed.message();
	}
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(OutFile()), true);
}

// Runs the commandlet's Main with its parameters as text. Both switches are needed: either one
// alone gives exit code 1 and the bare line prefix, and both together give 0 and the output path
// after the prefix.
TEST_F(QuorvelBaselineExportTest, TheCommandletNeedsItsSwitchesAndLogsOneLine)
{
	SealPlan(TEXT("[]"));
	struct FCase
	{
		const char* Name;
		FString Params;
		int32 Exit;
		FString Line;
	};
	const FCase Cases[] = {
		{"no describe switch", TEXT("-Out=") + OutFile(), 1, TEXT("SDK Editor baselines: ")},
		{"no output", TEXT("-DescribeSDKBaselines"), 1, TEXT("SDK Editor baselines: ")},
		{"both", TEXT("-DescribeSDKBaselines -Out=") + OutFile(), 0, TEXT("SDK Editor baselines: ") + OutFile()},
	};
	for (const FCase& Case : Cases)
	{
		FScopedLogCapture Log;
		EXPECT_EQ(NewObject<UQuorvelAuthorBaselinesCommandlet>()->Main(Case.Params), Case.Exit) << Case.Name;
		// The whole list is compared, so a second message in this log category fails the case as
		// surely as a wrong one. The capture is created anew for each case.
		EXPECT_EQ(Log.GetMessages(FName(TEXT("LogQuorvel"))), TArray<FString>{Case.Line}) << Case.Name;
	}
	// The successful case is the last in the table, so the file it wrote is still there after the
	// loop.
	EXPECT_TRUE(IFileManager::Get().FileExists(*OutFile()));
	const UQuorvelAuthorBaselinesCommandlet* Commandlet = GetDefault<UQuorvelAuthorBaselinesCommandlet>();
	EXPECT_TRUE(Commandlet->IsEditor);
	EXPECT_FALSE(Commandlet->IsServer || Commandlet->IsClient);
}
