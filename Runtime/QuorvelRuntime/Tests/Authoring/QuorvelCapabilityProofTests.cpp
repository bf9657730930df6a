/*
 * Checks the JSON proof that a game or server process writes about itself: its executable,
 * modules, plugins and capabilities, taken from a Contract. The fixture fakes the process by
 * overriding the build target and the executable path, and supplies a small Contract that tests
 * extend before they capture or write. Refusals are checked together with their side effects, so a
 * refused proof leaves no new file and keeps an old one. The probe tests run the whole path from
 * settings and command line to the exit request, and put that global state back at the end.
 */
#include "QuorvelCapabilityProof.h"
#include "Authoring/QuorvelAuthoringMessages.h"

#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonValue.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/IPluginManager.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "HAL/FileManager.h"
#include "UObject/Package.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"
#include "TestScope.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
	// A game or server process as far as capture sees it: its build target and an executable file.
	class FProofFixture
	{
	public:
		explicit FProofFixture(EBuildTargetType Target = EBuildTargetType::Game)
			: OldTarget(FApp::GetBuildTargetType())
			, OldExecutable(FPlatformProcess::ExecutablePath())
		{
			// Target and executable path are process-wide. The old values were read in the
			// initializer list, before these calls replace them.
			FApp::SetBuildTargetType(Target);
			Executable = Temp / TEXT("Game.exe");
			// Five known bytes stand for the executable, so a test can work out the expected
			// digest without reading the file.
			WriteBytes(Executable, {'M', 'Z', 1, 2, 3});
			FPlatformProcess::SetExecutablePathOverride(*Executable);
			Contract = NewObject<UQuorvelContract>();
			Contract->GameId = TEXT("game.sample");
			// 64 characters, the length of a SHA-256 in hex.
			Contract->ContractId = FString::ChrN(64, TEXT('c'));
		}
		// The old path goes back as an override, so the process keeps reporting the path it had
		// before the fixture.
		~FProofFixture()
		{
			FApp::SetBuildTargetType(OldTarget);
			FPlatformProcess::SetExecutablePathOverride(*OldExecutable);
		}

		TSharedPtr<FJsonObject> Capture()
		{
			TSharedPtr<FJsonObject> Proof;
			FString Error;
			// EXPECT does not stop the test, so the returned pointer can be null after a failure;
			// callers check it before use.
			EXPECT_TRUE(QuorvelCapabilityProof::Capture(*Contract, Proof, Error)) << ToUtf8(Error);
			return Proof;
		}

		FScopedTempDir Temp;
		EBuildTargetType OldTarget;
		FString OldExecutable;
		FString Executable;
		UQuorvelContract* Contract = nullptr;
	};

	// Names of the entries of an array of objects, with the object for each.
	TMap<FString, TSharedPtr<FJsonObject>> ByName(const FJsonObject& Proof, const TCHAR* Field, const TCHAR* Key = TEXT("name"))
	{
		TMap<FString, TSharedPtr<FJsonObject>> Result;
		for (const TSharedPtr<FJsonValue>& Value : Proof.GetArrayField(Field))
		{
			// A later entry with the same key replaces the earlier one, so this map hides
			// duplicates. Use Names() where repeats or order matter.
			Result.Add(Value->AsObject()->GetStringField(Key), Value->AsObject());
		}
		return Result;
	}

	// Keeps the order and any repeats of the array, which the sorting and counting checks depend
	// on.
	TArray<FString> Names(const FJsonObject& Proof, const TCHAR* Field)
	{
		TArray<FString> Result;
		for (const TSharedPtr<FJsonValue>& Value : Proof.GetArrayField(Field))
		{
			Result.Add(Value->AsObject()->GetStringField(TEXT("name")));
		}
		return Result;
	}
}

TEST(QuorvelCapabilityProof, OnlyGameAndServerBuildsCaptureAndUnsafePathsFailFirst)
{
	struct FCase
	{
		const char* Name;
		EBuildTargetType Target;
		bool bRelativePath;
		// An empty text means that the write must succeed; the same column then also checks that
		// Error stays empty.
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{"editor build", EBuildTargetType::Editor, false, QuorvelAuthoringMessages::ProofTarget},
		{"client build", EBuildTargetType::Client, false, QuorvelAuthoringMessages::ProofTarget},
		{"relative path, before hashing", EBuildTargetType::Game, true, QuorvelAuthoringMessages::ProofOutputPath},
		{"server build", EBuildTargetType::Server, false, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		FProofFixture Fixture(Case.Target);
		// A missing executable would fail hashing: the path check must come before it.
		if (Case.bRelativePath)
		{
			// With both faults present, the error tells which check ran first: ProofOutputPath
			// means the path was refused before the executable was opened.
			FPlatformProcess::SetExecutablePathOverride(*(Fixture.Temp / TEXT("missing.exe")));
		}
		const FString Path = Case.bRelativePath ? FString(TEXT("proof.json")) : Fixture.Temp / TEXT("proof.json");
		FString Error;
		const bool bOk = QuorvelCapabilityProof::Write(*Fixture.Contract, Path, Error);
		EXPECT_EQ(bOk, FString(Case.Expected).IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(FString(Case.Expected)))) << Case.Name;
		// The file must exist exactly when the write reports success. In the relative case this
		// looks in Temp, where the other cases would put it.
		EXPECT_EQ(std::filesystem::exists(ToUtf8(Fixture.Temp / TEXT("proof.json"))), bOk) << Case.Name;
	}
}

TEST(QuorvelCapabilityProof, MinimalContractGivesFixedModulesAndEmptyLists)
{
	FProofFixture Fixture;
	const FString Path = Fixture.Temp / TEXT("proof.json");
	FString Error;
	ASSERT_TRUE(QuorvelCapabilityProof::Write(*Fixture.Contract, Path, Error)) << ToUtf8(Error);

	TSharedPtr<FJsonObject> Proof;
	// Reads the file back, so the checks below cover what was stored and not just the object in
	// memory. The limit is 1 << 20, or 1048576.
	ASSERT_TRUE(QuorvelFiles::ReadJson(Path, 1 << 20, Proof, Error)) << ToUtf8(Error);
	EXPECT_EQ(Proof->GetNumberField(TEXT("schemaVersion")), 1.0);
	EXPECT_EQ(Proof->GetStringField(TEXT("target")), FString(TEXT("Game")));
	EXPECT_EQ(Proof->GetStringField(TEXT("platform")), FString(TEXT("Win64")));
	EXPECT_EQ(Proof->GetStringField(TEXT("gameId")), FString(TEXT("game.sample")));
	EXPECT_EQ(Proof->GetStringField(TEXT("contractId")), Fixture.Contract->ContractId);
	// The test never sets a cook profile, so this is the Contract's default carried into the
	// proof.
	EXPECT_EQ(Proof->GetStringField(TEXT("cookProfile")), FString(TEXT("Win64-Pak-InlineShaders-v1")));
	EXPECT_EQ(Proof->GetStringField(TEXT("pluginSourceSha256")), QuorvelCapabilityProof::BuildSourceDigest());
	EXPECT_TRUE(IsSha256Hex(QuorvelCapabilityProof::BuildSourceDigest()));
	EXPECT_EQ(Proof->GetStringField(TEXT("executablePath")), Fixture.Executable);
	const uint8 ExecutableBytes[] = {'M', 'Z', 1, 2, 3};
	// Hashes the fixture's five bytes again, apart from the file, so a digest of some other
	// executable would not match.
	EXPECT_EQ(Proof->GetStringField(TEXT("executableSha256")), QuorvelFiles::Sha256Bytes(ExecutableBytes, 5));

	const TArray<FString> Modules = Names(*Proof, TEXT("modules"));
	// These modules are present although the Contract names none. The list is checked for
	// containing them, not for being exactly these.
	for (const TCHAR* Fixed : {TEXT("Core"), TEXT("CoreUObject"), TEXT("Engine"), TEXT("InputCore"), TEXT("QuorvelRuntime"), TEXT("QuorvelUI"),
			 TEXT("NavigationSystem"), TEXT("GameplayTags"), TEXT("GameplayTasks")})
	{
		EXPECT_TRUE(Modules.Contains(FString(Fixed))) << ToUtf8(Fixed);
	}
	for (int32 Index = 1; Index < Modules.Num(); ++Index)
	{
		// Strictly less, ignoring case, proves two things at once: the list is sorted, and no name
		// appears twice, not even in another case. "Core" next to "core" would compare as 0 and
		// fail.
		EXPECT_LT(Modules[Index - 1].Compare(Modules[Index], ESearchCase::IgnoreCase), 0) << ToUtf8(Modules[Index]);
	}
	EXPECT_EQ(Proof->GetArrayField(TEXT("plugins")).Num(), 0);
	EXPECT_EQ(Proof->GetArrayField(TEXT("capabilities")).Num(), 0);
}

TEST(QuorvelCapabilityProof, CapabilitiesTypesAndPluginsShapeTheEvidence)
{
	FProofFixture Fixture;
	const FString Descriptor = Fixture.Temp / TEXT("Plugins/Present/Present.uplugin");
	// EnabledByDefault lets the plugin count as enabled without project settings, and VersionName
	// is the text expected as the version in the proof.
	const FString DescriptorText = TEXT("{\"FileVersion\":3,\"VersionName\":\"2.1\",\"FriendlyName\":\"Present\",\"EnabledByDefault\":true}");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(DescriptorText, *Descriptor));
	ASSERT_TRUE(IPluginManager::Get().AddToPluginsList(Descriptor));
	const TSharedPtr<IPlugin> Present = IPluginManager::Get().FindPlugin(TEXT("Present"));
	ASSERT_TRUE(Present.IsValid());
	ASSERT_TRUE(Present->IsEnabled());

	FQuorvelCapabilityInfo Widgets;
	Widgets.Id = TEXT("widget");
	// "core" repeats a fixed module in another case, and "mygame" repeats the module of the type
	// path below. Each pair must end as one entry.
	Widgets.RuntimeModules = {TEXT("core"), TEXT("mygame")};
	Widgets.Plugins = {TEXT("Missing")};
	FQuorvelCapabilityInfo Blueprint;
	Blueprint.Id = TEXT("blueprint");
	Blueprint.RuntimeModules = {TEXT("Core")};
	Blueprint.Plugins = {TEXT("Present")};
	Fixture.Contract->AuthoringCapabilities = {Widgets, Blueprint};
	FQuorvelTypeInfo Type;
	Type.ClassPath = FSoftClassPath(TEXT("/Script/MyGame.Thing"));
	FQuorvelTypeInfo NoDot;
	// A script path with no dot names a package and no class, so it must add no module. It is
	// skipped and does not fail the capture.
	NoDot.ClassPath = FSoftClassPath(TEXT("/Script/Lonely"));
	Fixture.Contract->Types = {Type, NoDot};

	const TSharedPtr<FJsonObject> Proof = Fixture.Capture();
	ASSERT_TRUE(Proof.IsValid());

	const TArray<FString> Modules = Names(*Proof, TEXT("modules"));
	int32 CoreCount = 0;
	int32 GameCount = 0;
	for (const FString& Module : Modules)
	{
		// A bool adds 0 or 1, so this counts matches whatever their case. Core comes from the
		// fixed list and from both capabilities, yet the count must be 1.
		CoreCount += Module.Equals(TEXT("Core"), ESearchCase::IgnoreCase);
		GameCount += Module.Equals(TEXT("MyGame"), ESearchCase::IgnoreCase);
		EXPECT_FALSE(Module.Equals(TEXT("Lonely"), ESearchCase::IgnoreCase));
	}
	EXPECT_EQ(CoreCount, 1);
	EXPECT_EQ(GameCount, 1);
	const auto ModuleEntries = ByName(*Proof, TEXT("modules"));
	EXPECT_TRUE(ModuleEntries.FindRef(TEXT("Core"))->GetBoolField(TEXT("linked")));
	// A module that is not part of this process is still listed, with linked set to false. The
	// name keeps the capability's spelling, "mygame", and not the type path's "MyGame".
	EXPECT_FALSE(ModuleEntries.FindRef(TEXT("mygame"))->GetBoolField(TEXT("linked")));

	const auto Plugins = ByName(*Proof, TEXT("plugins"));
	ASSERT_EQ(Plugins.Num(), 2);
	const TSharedPtr<FJsonObject> Missing = Plugins.FindRef(TEXT("Missing"));
	EXPECT_FALSE(Missing->GetBoolField(TEXT("enabled")));
	// A plugin that is not found still gets an entry, but fields with nothing to report are left
	// out and not written empty.
	EXPECT_FALSE(Missing->HasField(TEXT("version")));
	EXPECT_FALSE(Missing->HasField(TEXT("descriptorSha256")));
	const TSharedPtr<FJsonObject> Found = Plugins.FindRef(TEXT("Present"));
	EXPECT_TRUE(Found->GetBoolField(TEXT("enabled")));
	EXPECT_EQ(Found->GetStringField(TEXT("version")), FString(TEXT("2.1")));
	FString DescriptorDigest;
	FString Error;
	// The expected digest comes from the file and not from DescriptorText, because the saved bytes
	// depend on the encoding used when writing.
	ASSERT_TRUE(QuorvelFiles::Sha256File(Descriptor, DescriptorDigest, Error));
	EXPECT_EQ(Found->GetStringField(TEXT("descriptorSha256")), DescriptorDigest);

	// Capabilities keep Contract order; one missing plugin makes a capability unavailable.
	const TArray<TSharedPtr<FJsonValue>>& Capabilities = Proof->GetArrayField(TEXT("capabilities"));
	ASSERT_EQ(Capabilities.Num(), 2);
	// Sorting by id would put "blueprint" first, so "widget" at index 0 shows that the order of
	// the Contract is kept.
	EXPECT_EQ(Capabilities[0]->AsObject()->GetStringField(TEXT("id")), FString(TEXT("widget")));
	EXPECT_FALSE(Capabilities[0]->AsObject()->GetBoolField(TEXT("available")));
	EXPECT_EQ(Capabilities[1]->AsObject()->GetStringField(TEXT("id")), FString(TEXT("blueprint")));
	EXPECT_TRUE(Capabilities[1]->AsObject()->GetBoolField(TEXT("available")));
}

TEST(QuorvelCapabilityProof, RefusesEvidenceBeyondItsBoundsAndKeepsTheOldFile)
{
	FProofFixture Fixture;
	FQuorvelCapabilityInfo Wide;
	Wide.Id = TEXT("wide");
	// 600 distinct names on top of the fixed modules exceed what a proof may hold.
	for (int32 Index = 0; Index < 600; ++Index)
	{
		Wide.RuntimeModules.Add(FString::Printf(TEXT("Module%d"), Index));
	}
	Fixture.Contract->AuthoringCapabilities = {Wide};
	const FString Path = Fixture.Temp / TEXT("proof.json");
	WriteBytes(Path, {'o', 'l', 'd'});
	FString Error;
	EXPECT_FALSE(QuorvelCapabilityProof::Write(*Fixture.Contract, Path, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelAuthoringMessages::ProofBounds));
	// The old content must survive unchanged, so the bounds have to be checked before the target
	// file is touched.
	EXPECT_EQ(ReadBytes(Path), (std::vector<uint8>{'o', 'l', 'd'}));

	FQuorvelCapabilityInfo ManyPlugins;
	ManyPlugins.Id = TEXT("plugins");
	// Plugins have a bound of their own: this capability names no modules, so the 129 plugins
	// alone cause the refusal.
	for (int32 Index = 0; Index < 129; ++Index)
	{
		ManyPlugins.Plugins.Add(FString::Printf(TEXT("Plugin%d"), Index));
	}
	Fixture.Contract->AuthoringCapabilities = {ManyPlugins};
	TSharedPtr<FJsonObject> Proof;
	EXPECT_FALSE(QuorvelCapabilityProof::Capture(*Fixture.Contract, Proof, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelAuthoringMessages::ProofBounds));
	// A failed capture must hand back no partly filled object.
	EXPECT_FALSE(Proof.IsValid());
}

TEST(QuorvelCapabilityProof, ProbeWithoutContractLogsAndQuitsWithOneWhenAskedTo)
{
	FProofFixture Fixture;
	// Copied into an FString because Get() points into the global buffer that Set() overwrites.
	const FString OldCommandLine = FCommandLine::Get();
	struct FCase
	{
		const TCHAR* CommandLine;
		bool bExit;
	};
	for (const FCase& Case : {FCase{TEXT("-QuorvelCapabilityProbeOnly"), true}, FCase{TEXT(""), false}})
	{
		FCommandLine::Set(Case.CommandLine);
		// The exit request is process-wide, so it is cleared in each round; otherwise the request
		// of the first case would still show in the second, which expects none.
		FPlatformMisc::ResetExitRequest();
		FScopedLogCapture Log;
		RunCapabilityProbe(Fixture.Temp / TEXT("proof.json"));
		// The message is logged in both cases; the command line switch decides only whether the
		// process is asked to quit.
		EXPECT_TRUE(Log.ContainsMessage(QuorvelAuthoringMessages::ProofNoContract)) << ToUtf8(Case.CommandLine);
		const FPlatformExitRequest Exit = FPlatformMisc::GetExitRequest();
		EXPECT_EQ(Exit.bRequested, Case.bExit) << ToUtf8(Case.CommandLine);
		if (Case.bExit)
		{
			// Not forced, so the process may shut down in the normal way, with 1 telling the
			// caller that no proof was made.
			EXPECT_FALSE(Exit.bForce);
			EXPECT_EQ(Exit.ReturnCode, 1);
		}
	}
	FPlatformMisc::ResetExitRequest();
	FCommandLine::Set(*OldCommandLine);
}

// An empty module name is no evidence, whether a capability lists it or a type's script path
// ("/Script/.X") gives it: both refuse the proof, and no file is written.
TEST(QuorvelCapabilityProof, RefusesAnEmptyModuleNameFromCapabilitiesAndTypes)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(UQuorvelContract&)> Change;
	};
	const FCase Cases[] = {
		{"capability module", [](UQuorvelContract& C) { C.AuthoringCapabilities.AddDefaulted_GetRef().RuntimeModules = {TEXT("Core"), TEXT("")}; }},
		{"script path without a module", [](UQuorvelContract& C) { C.Types.AddDefaulted_GetRef().ClassPath = FSoftClassPath(TEXT("/Script/.Thing")); }},
	};
	for (const FCase& Case : Cases)
	{
		FProofFixture Fixture;
		Case.Change(*Fixture.Contract);
		const FString Path = Fixture.Temp / TEXT("proof.json");
		FString Error;
		EXPECT_FALSE(QuorvelCapabilityProof::Write(*Fixture.Contract, Path, Error)) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelAuthoringMessages::ProofEmptyModule)) << Case.Name;
		EXPECT_FALSE(IFileManager::Get().FileExists(*Path)) << Case.Name;
	}
}

// A proof path whose folder is a link is refused before anything is captured; nothing appears
// behind the link.
TEST(QuorvelCapabilityProof, RefusesAProofPathThroughALink)
{
	FProofFixture Fixture;
	const FString Real = Fixture.Temp / TEXT("real");
	const FString Linked = Fixture.Temp / TEXT("linked");
	std::filesystem::create_directories(ToUtf8(Real));
	std::filesystem::create_directory_symlink(ToUtf8(Real), ToUtf8(Linked));
	FString Error;
	EXPECT_FALSE(QuorvelCapabilityProof::Write(*Fixture.Contract, Linked / TEXT("proof.json"), Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelAuthoringMessages::ProofOutputPath));
	// Looks through the real folder, where a write that followed the link would have put the file.
	EXPECT_FALSE(IFileManager::Get().FileExists(*(Real / TEXT("proof.json"))));
}

// The probe loads the Contract the settings name: a Contract gives a proof file and exit code 0;
// an object of another class counts as no Contract and gives exit code 1 without a file.
TEST(QuorvelCapabilityProof, ProbeWritesTheProofOfTheConfiguredContractOnly)
{
	FProofFixture Fixture;
	// Holds the packages made below under /Game/QvProbe/, so the test's assets stay within one
	// prefix.
	FTestScope Scope(ETestScope::Packages, TEXT("/Game/QvProbe/"));
	UPackage* Package = CreatePackage(TEXT("/Game/QvProbe/Assets"));
	UQuorvelContract* Contract = NewObject<UQuorvelContract>(Package, TEXT("Contract"), RF_Public);
	Contract->GameId = TEXT("game.probe");
	// Unlike the 'c' id of the fixture's Contract, so the proof shows which of the two was read.
	Contract->ContractId = FString::ChrN(64, TEXT('d'));
	NewObject<UQuorvelFunctionPatch>(Package, TEXT("NotAContract"), RF_Public);

	// This is the class default object shared by the whole process, so the old Contract path is
	// saved here and restored at the end.
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	const FSoftObjectPath OldContract = Settings->ContractAsset;
	const FString OldCommandLine = FCommandLine::Get();
	FCommandLine::Set(TEXT("-QuorvelCapabilityProbeOnly"));
	struct FCase
	{
		const char* Name;
		const TCHAR* Asset;
		int32 ExitCode;
	};
	for (const FCase& Case : {FCase{"a Contract", TEXT("/Game/QvProbe/Assets.Contract"), 0}, FCase{"not a Contract", TEXT("/Game/QvProbe/Assets.NotAContract"), 1}})
	{
		Settings->ContractAsset = FSoftObjectPath(Case.Asset);
		// Each case gets its own file: "a Contract" becomes a-Contract.json and "not a Contract"
		// becomes not-a-Contract.json. The proof of the first case can't be mistaken for one from
		// the second.
		const FString Path = Fixture.Temp.Path() / (FString(UTF8_TO_TCHAR(Case.Name)).Replace(TEXT(" "), TEXT("-")) + TEXT(".json"));
		FPlatformMisc::ResetExitRequest();
		FScopedLogCapture Log;
		RunCapabilityProbe(Path);
		const FPlatformExitRequest Exit = FPlatformMisc::GetExitRequest();
		EXPECT_TRUE(Exit.bRequested) << Case.Name;
		EXPECT_FALSE(Exit.bForce) << Case.Name;
		EXPECT_EQ(Exit.ReturnCode, Case.ExitCode) << Case.Name;
		// The message must appear in the failing case and must be absent in the other, so one
		// comparison covers both directions.
		EXPECT_EQ(Log.ContainsMessage(QuorvelAuthoringMessages::ProofNoContract), Case.ExitCode == 1) << Case.Name;
		if (Case.ExitCode != 0)
		{
			EXPECT_FALSE(IFileManager::Get().FileExists(*Path)) << Case.Name;
			continue;
		}
		TSharedPtr<FJsonObject> Proof;
		FString Error;
		ASSERT_TRUE(QuorvelFiles::ReadJson(Path, 1024 * 1024, Proof, Error)) << ToUtf8(Error);
		EXPECT_EQ(Proof->GetStringField(TEXT("gameId")), FString(TEXT("game.probe")));
		EXPECT_EQ(Proof->GetStringField(TEXT("contractId")), Contract->ContractId);
		EXPECT_EQ(Proof->GetStringField(TEXT("target")), FString(TEXT("Game")));
	}
	FPlatformMisc::ResetExitRequest();
	FCommandLine::Set(*OldCommandLine);
	Settings->ContractAsset = OldContract;
}
