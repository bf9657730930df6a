// Figures of one run that compare directly:
//  - AuthenticateLarge: the compiler file authentication of an SDK listing 20,000 package files of
//    107,374 bytes (2 GiB); beside HashLarge, QuorvelFiles::Sha256File over the same files. Its
//    throughput should be at least 0.85x theirs.
//  - AuthenticateSmall/N: an SDK listing N files (sdk.json, the Contract description and N - 2
//    package files of 64 bytes); the cost per file at 65,536 within 25 % of that at 6,554.
//  - RegisterIndex/N: the registration of an SDK whose policy index lists N dependencies, one in
//    ten a map with its built data, two external actors and a source root; beside ReadIndex/N,
//    the plain reading of that index: loaded once, then SHA-256 and the engine's JSON reader over
//    its tokens side by side on two threads, as registration digests and parses it. RegisterIndex/10000 should cost at most
//    2x ReadIndex/10000, and its cost per dependency stay within 25 % of RegisterIndex/1000's.
//    Beside them RequiredReads/N: what the registration must read besides the index, with nothing
//    checked: "sdk.json" parsed and the attributes and size of each sidecar read once.
//    These three are timed by the wall clock: registration reads its files and checks the records
//    on helper threads, whose processor time the benchmark thread's would not count.
//  - CheckModSource/N/F: the SDK compatibility check of a Mod of N data assets, loaded anew each
//    time, F to a folder (0: all in one); the cost per asset at 5,000 within 25 % of that at 500.
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelPolicyIndex.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceCompatibility.h"
#include "Workspace/QuorvelSourceManifest.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "Async/ParallelFor.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/DataTable.h"
#include "HAL/PlatformFile.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	constexpr int32 LargeFiles = 20000;
	constexpr int64 LargeFileBytes = 107374;
	constexpr int64 SmallFileBytes = 64;
	constexpr const TCHAR* ContractPackage = TEXT("/Game/Quorvel/DA_SdkBench");
	constexpr const TCHAR* BuildId = TEXT("BenchEditor-5.0.3-0");

	// A folder of one benchmark input, removed when the process ends.
	struct FScratchFolder
	{
		explicit FScratchFolder(const std::string& Name)
			: Path(fs::temp_directory_path() / ("quorvel-sdk-bench-" + Name + "-" + std::to_string(std::random_device()())))
		{
			fs::create_directories(Path);
		}
		~FScratchFolder()
		{
			std::error_code Ignored;
			fs::remove_all(Path, Ignored);
		}
		FString Dir() const { return FString(UTF8_TO_TCHAR(Path.string().c_str())); }

		fs::path Path;
	};

	FString ToText(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	void WriteText(const FString& Path, const FString& Text)
	{
		FString Error;
		checkf(QuorvelFiles::WriteUtf8Atomic(Path, Text, Error), TEXT("Internal error: %s"), *Error);
	}

	FString DigestOf(const FString& Path)
	{
		FString Digest;
		FString Error;
		checkf(QuorvelFiles::Sha256File(Path, Digest, Error), TEXT("Internal error: %s"), *Error);
		return Digest;
	}

	TArray<TSharedPtr<FJsonValue>> Strings(const TArray<FString>& Items)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Item : Items)
		{
			Values.Add(MakeShared<FJsonValueString>(Item));
		}
		return Values;
	}

	UQuorvelContract* UseContract()
	{
		UPackage* Package = CreatePackage(ContractPackage);
		UQuorvelContract* Contract = FindObject<UQuorvelContract>(Package, TEXT("DA_SdkBench"));
		if (Contract == nullptr)
		{
			Contract = NewObject<UQuorvelContract>(Package, TEXT("DA_SdkBench"), RF_Public | RF_Standalone);
			Contract->ContractId = TEXT("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
			Contract->AddToRoot();
		}
		GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(FString(ContractPackage) + TEXT(".DA_SdkBench"));
		return Contract;
	}

	// A sealed SDK whose inventory lists sdk.json, the Contract description and Files package files
	// of Bytes bytes each under "Content/Bench/".
	struct FSealedSdk
	{
		FSealedSdk(int32 Files, int64 Bytes)
			: Folder("sdk-" + std::to_string(Files))
		{
			const FString Root = QuorvelEditorPaths::NormalizeDirectory(Folder.Dir());
			WriteText(Root / TEXT("sdk.json"), TEXT("{\"plugins\": []}"));
			WriteText(Root / TEXT("Saved/Quorvel/Contract/api.json"), TEXT("{\"assetPolicies\": []}"));
			const TSharedRef<FJsonObject> Listed = MakeShared<FJsonObject>();
			Listed->SetStringField(TEXT("sdk.json"), DigestOf(Root / TEXT("sdk.json")));
			Listed->SetStringField(TEXT("Saved/Quorvel/Contract/api.json"), DigestOf(Root / TEXT("Saved/Quorvel/Contract/api.json")));
			fs::create_directories(Folder.Path / "Content" / "Bench");
			std::mt19937_64 Random(Files);
			std::vector<uint64> Words(size_t((Bytes + 7) / 8));
			for (int32 Index = 0; Index < Files; ++Index)
			{
				for (uint64& Word : Words)
				{
					Word = Random();
				}
				const FString Relative = FString::Printf(TEXT("Content/Bench/F_%05d.uasset"), Index);
				std::ofstream(Folder.Path / TCHAR_TO_UTF8(*Relative), std::ios::binary).write(reinterpret_cast<const char*>(Words.data()), std::streamsize(Bytes));
				const FString Path = Root / Relative;
				Paths.Add(Path);
				Listed->SetStringField(Relative, DigestOf(Path));
			}
			const TSharedRef<FJsonObject> Inventory = MakeShared<FJsonObject>();
			Inventory->SetNumberField(TEXT("formatVersion"), 1);
			Inventory->SetObjectField(TEXT("files"), Listed);
			Inventory->SetObjectField(TEXT("restartFiles"), MakeShared<FJsonObject>());
			WriteText(Root / TEXT("Doc/SDK_Files.json"), ToText(Inventory));
			WriteText(Root / TEXT("Doc/SDK_Receipt.json"), FString::Printf(TEXT("{\"filesSha256\": \"%s\"}"), *DigestOf(Root / TEXT("Doc/SDK_Files.json"))));
		}

		FScratchFolder Folder;
		TArray<FString> Paths;
	};

	const FSealedSdk& Sdk(int32 Files, int64 Bytes)
	{
		static std::map<std::pair<int32, int64>, std::unique_ptr<FSealedSdk>> Made;
		std::unique_ptr<FSealedSdk>& Entry = Made[{Files, Bytes}];
		if (!Entry)
		{
			Entry = std::make_unique<FSealedSdk>(Files, Bytes);
		}
		return *Entry;
	}

	void Authenticate(benchmark::State& State, const FSealedSdk& Sealed)
	{
		for (auto _ : State)
		{
			FQuorvelSDKCompilerLoadScope Scope;
			FString Error;
			if (!QuorvelSDKOffline::AuthenticateCompilerFiles(Scope, Sealed.Folder.Dir(), Error, EQuorvelLoadScopeHook::Unbound))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			benchmark::DoNotOptimize(Scope.Files.Num());
		}
	}

	void AuthenticateLarge(benchmark::State& State)
	{
		Authenticate(State, Sdk(LargeFiles, LargeFileBytes));
		State.SetBytesProcessed(State.iterations() * LargeFiles * LargeFileBytes);
	}
	BENCHMARK(AuthenticateLarge)->Unit(benchmark::kMillisecond);

	void HashLarge(benchmark::State& State)
	{
		const FSealedSdk& Sealed = Sdk(LargeFiles, LargeFileBytes);
		for (auto _ : State)
		{
			for (const FString& Path : Sealed.Paths)
			{
				FString Digest;
				FString Error;
				benchmark::DoNotOptimize(QuorvelFiles::Sha256File(Path, Digest, Error));
			}
		}
		State.SetBytesProcessed(State.iterations() * LargeFiles * LargeFileBytes);
	}
	BENCHMARK(HashLarge)->Unit(benchmark::kMillisecond);

	void AuthenticateSmall(benchmark::State& State)
	{
		const int32 Listed = static_cast<int32>(State.range(0));
		Authenticate(State, Sdk(Listed - 2, SmallFileBytes));
		State.counters["PerFile"] = benchmark::Counter(double(Listed), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(AuthenticateSmall)->Arg(6554)->Arg(65536)->Unit(benchmark::kMillisecond);

	// An SDK project whose policy index lists Count dependencies, its sidecars and both plans.
	struct FIndexedSdk
	{
		explicit FIndexedSdk(int32 Count)
			: Folder("index-" + std::to_string(Count))
		{
			const FString Project = Folder.Dir();
			const FString Baselines = Project / TEXT("Resources/Quorvel/SDKPolicyBaselines");
			fs::create_directories(Folder.Path / "Resources" / "Quorvel" / "SDKPolicyBaselines");
			const TSharedRef<FJsonObject> Files = MakeShared<FJsonObject>();
			TArray<FString> Plan;
			TArray<TSharedPtr<FJsonValue>> Packages;
			TArray<TUniquePtr<FQuorvelDependencyPolicyRecord>> Records;
			for (int32 Index = 0; Index < Count; ++Index)
			{
				const bool bMap = Index % 10 == 0;
				TUniquePtr<FQuorvelDependencyPolicyRecord>& Record = Records.Add_GetRef(MakeUnique<FQuorvelDependencyPolicyRecord>());
				Record->PackagePath = FString::Printf(bMap ? TEXT("/Game/Deps/Maps/M_%05d") : TEXT("/Game/Deps/D_%05d"), Index);
				Record->ObjectPath = Record->PackagePath + TEXT(".") + FPackageName::GetShortName(Record->PackagePath);
				Record->ClassPath = bMap ? TEXT("/Script/Engine.World") : TEXT("/Script/Engine.StaticMesh");
				Record->PolicyFile = FString(QuorvelSDKOffline::PolicyPayloadPrefix) + QuorvelFiles::Sha256Text(Record->PackagePath) + TEXT(".json");
				const FString Sidecar = Baselines / FPaths::GetCleanFilename(Record->PolicyFile);
				std::ofstream(TCHAR_TO_UTF8(*Sidecar), std::ios::binary) << "{}";
				Sidecars.Add(Sidecar);
				Record->PolicySha256 = DigestOf(Sidecar);
				Record->PolicyBytes = 2;
				if (bMap)
				{
					const FString Actors = FString::Printf(TEXT("/Game/__ExternalActors__/Deps/Maps/M_%05d"), Index);
					Record->MapPackages = {Record->PackagePath, Record->PackagePath + TEXT("_BuiltData")};
					Record->MapSourcePackages = {Actors + TEXT("/A1"), Actors + TEXT("/A2")};
					Record->MapSourceRoots = {Actors};
				}
				FQuorvelSourceFileRecord& Source = Record->SourceFiles.AddDefaulted_GetRef();
				Source.Root = TEXT("sdk");
				Source.Path = TEXT("Content") + Record->PackagePath.RightChop(5) + (bMap ? TEXT(".umap") : TEXT(".uasset"));
				Source.Sha256 = QuorvelFiles::Sha256Text(Source.Path);
				Source.Bytes = 1000 + Index;

				Plan.Add(Record->PackagePath);
				const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
				Json->SetStringField(TEXT("packagePath"), Record->PackagePath);
				Json->SetStringField(TEXT("objectPath"), Record->ObjectPath);
				Json->SetStringField(TEXT("classPath"), Record->ClassPath);
				Json->SetStringField(TEXT("policyFile"), Record->PolicyFile);
				Json->SetStringField(TEXT("policySha256"), Record->PolicySha256);
				Json->SetNumberField(TEXT("policyBytes"), double(Record->PolicyBytes));
				Json->SetArrayField(TEXT("mapPackages"), Strings(Record->MapPackages));
				Json->SetArrayField(TEXT("mapSourcePackages"), Strings(Record->MapSourcePackages));
				Json->SetArrayField(TEXT("mapSourceRoots"), Strings(Record->MapSourceRoots));
				const TSharedRef<FJsonObject> SourceJson = MakeShared<FJsonObject>();
				SourceJson->SetStringField(TEXT("root"), Source.Root);
				SourceJson->SetStringField(TEXT("path"), Source.Path);
				SourceJson->SetStringField(TEXT("sha256"), Source.Sha256);
				SourceJson->SetNumberField(TEXT("bytes"), double(Source.Bytes));
				Json->SetArrayField(TEXT("sourceFiles"), {MakeShared<FJsonValueObject>(SourceJson)});
				Packages.Add(MakeShared<FJsonValueObject>(Json));
				Files->SetObjectField(Record->PolicyFile, Entry(Record->PolicySha256, Record->PolicyBytes));
			}
			TArray<const FQuorvelDependencyPolicyRecord*> View;
			for (const TUniquePtr<FQuorvelDependencyPolicyRecord>& Record : Records)
			{
				View.Add(Record.Get());
			}
			const TSharedRef<FJsonObject> Binding = MakeShared<FJsonObject>();
			Binding->SetNumberField(TEXT("version"), 1);
			Binding->SetNumberField(TEXT("serializerVersion"), 1);
			Binding->SetStringField(TEXT("contractId"), UseContract()->ContractId);
			Binding->SetStringField(TEXT("editorBuildId"), BuildId);
			Binding->SetStringField(TEXT("sourceManifestSha256"), QuorvelCommandletWork::SourceManifestDigest(View));
			const TSharedRef<FJsonObject> Index = MakeShared<FJsonObject>();
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Binding->Values)
			{
				Index->SetField(Field.Key, Field.Value);
			}
			Index->SetArrayField(TEXT("packages"), Packages);
			Binding->SetStringField(TEXT("indexFile"), FString(QuorvelSDKOffline::PolicyPayloadPrefix) + TEXT("index.json"));
			IndexFile = Baselines / TEXT("index.json");
			WriteText(IndexFile, ToText(Index));
			Files->SetObjectField(FString(QuorvelSDKOffline::PolicyPayloadPrefix) + TEXT("index.json"), Entry(DigestOf(IndexFile), fs::file_size(TCHAR_TO_UTF8(*IndexFile))));

			const TSharedRef<FJsonObject> PlanObject = MakeShared<FJsonObject>();
			PlanObject->SetArrayField(TEXT("automaticReadOnlyPackages"), Strings(Plan));
			const TSharedRef<FJsonObject> Descriptor = MakeShared<FJsonObject>();
			Descriptor->SetStringField(TEXT("editorBuildId"), BuildId);
			Descriptor->SetObjectField(TEXT("plan"), PlanObject);
			Descriptor->SetObjectField(TEXT("automaticReadOnlyPolicies"), Binding);
			Descriptor->SetObjectField(TEXT("files"), Files);
			WriteText(Project / TEXT("sdk.json"), ToText(Descriptor));
			WriteText(Project / TEXT("Saved/Quorvel/Contract/sdk-plan.json"), ToText(PlanObject));
			WriteText(Project / TEXT("Engine/Binaries/Win64/UnrealEditor.modules"), FString::Printf(TEXT("{\"BuildId\": \"%s\", \"Modules\": {}}"), BuildId));
		}

		static TSharedRef<FJsonObject> Entry(const FString& Sha256, int64 Bytes)
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("sha256"), Sha256);
			Object->SetNumberField(TEXT("bytes"), double(Bytes));
			return Object;
		}

		// The engine and project folders point at this SDK.
		void Use() const
		{
			FPaths::SetProjectDir(Folder.Dir() + TEXT("/"));
			FPaths::SetProjectSavedDir(Folder.Dir() / TEXT("Saved/"));
			FPaths::SetEngineDir(Folder.Dir() / TEXT("Engine/"));
			UseContract();
		}

		FScratchFolder Folder;
		FString IndexFile;
		TArray<FString> Sidecars;
	};

	const FIndexedSdk& IndexedSdk(int32 Count)
	{
		static std::map<int32, std::unique_ptr<FIndexedSdk>> Made;
		std::unique_ptr<FIndexedSdk>& Entry = Made[Count];
		if (!Entry)
		{
			Entry = std::make_unique<FIndexedSdk>(Count);
		}
		return *Entry;
	}

	void RegisterIndex(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		const FIndexedSdk& Indexed = IndexedSdk(Count);
		Indexed.Use();
		FOutputDeviceRedirector::SetConsoleMuted(true);
		for (auto _ : State)
		{
			FString Error;
			if (!QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			benchmark::DoNotOptimize(FQuorvelReadOnlyPolicyRegistry::Get().PoliciesByPackage.Num());
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
		State.counters["PerPackage"] = benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(RegisterIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

	// The plain way of reading the index: its bytes loaded once, then digested and read token by
	// token with the engine's JSON reader side by side, on as many threads as registration uses
	// for the same two jobs.
	void ReadIndex(benchmark::State& State)
	{
		const FIndexedSdk& Indexed = IndexedSdk(static_cast<int32>(State.range(0)));
		for (auto _ : State)
		{
			TArray<uint8> Bytes;
			FString Error;
			if (!QuorvelFiles::LoadJsonBytes(Indexed.IndexFile, 64 * 1024 * 1024, Bytes, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			FString Digest;
			int64 Tokens = 0;
			ParallelFor(2, [&](int32 Work) {
				if (Work == 0)
				{
					Digest = QuorvelFiles::Sha256Bytes(Bytes.GetData(), Bytes.Num());
					return;
				}
				TJsonReader<TCHAR> Reader(reinterpret_cast<const UTF8CHAR*>(Bytes.GetData()), Bytes.Num());
				EJsonNotation Notation;
				while (Reader.ReadNext(Notation) && Notation != EJsonNotation::Error)
				{
					++Tokens;
				}
			});
			benchmark::DoNotOptimize(Digest);
			benchmark::DoNotOptimize(Tokens);
		}
	}
	BENCHMARK(ReadIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

	void RequiredReads(benchmark::State& State)
	{
		const FIndexedSdk& Indexed = IndexedSdk(static_cast<int32>(State.range(0)));
		const FString Descriptor = Indexed.Folder.Dir() / TEXT("sdk.json");
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Parsed;
			FString Error;
			benchmark::DoNotOptimize(QuorvelFiles::ReadJson(Descriptor, QuorvelSDKOffline::MaxPlanBytes, Parsed, Error));
			for (const FString& Sidecar : Indexed.Sidecars)
			{
				int64 Size = -1;
				uint32 ReadError = 0;
				benchmark::DoNotOptimize(FPlatformFile::GetFileAttributesAndSize(*Sidecar, Size, ReadError));
			}
		}
	}
	BENCHMARK(RequiredReads)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

	constexpr const TCHAR* ModPlugin = TEXT("QV_5A3E00000000000000000000000000B1");

	// A Mod workspace of Count saved data tables under its own mount, PerFolder to a folder (0: all
	// in one).
	struct FModSources
	{
		FModSources(int32 Count, int32 PerFolder)
			: Folder("mod-" + std::to_string(Count) + "-" + std::to_string(PerFolder))
			, Root(FString::Printf(TEXT("/%s%d_%d/"), ModPlugin, Count, PerFolder))
		{
			const FString Content = Folder.Dir() / TEXT("Content");
			WriteText(Folder.Dir() / TEXT("Mod.qvelproject"), FString::Printf(TEXT("{\"pluginName\": \"%s%d_%d\"}"), ModPlugin, Count, PerFolder));
			FPackageName::RegisterMountPoint(Root, Content + TEXT("/"));
			for (int32 Index = 0; Index < Count; ++Index)
			{
				const FString Name = FString::Printf(TEXT("DT_%05d"), Index);
				const FString SubFolder = PerFolder > 0 ? FString::Printf(TEXT("Data/F_%03d"), Index / PerFolder) : FString(TEXT("Data"));
				const FString PackageName = Root + SubFolder + TEXT("/") + Name;
				UPackage* Package = CreatePackage(*PackageName);
				UDataTable* Table = NewObject<UDataTable>(Package, *Name, RF_Public | RF_Standalone);
				checkf(UPackage::SavePackage(Package, Table, RF_Public | RF_Standalone, *(Content / SubFolder / Name + TEXT(".uasset"))),
					TEXT("Internal error: cannot save %s"), *PackageName);
				PackageNames.Add(PackageName);
			}
			Unload();
		}

		// The Mod's packages leave memory, so that the next check loads them from their files.
		void Unload() const
		{
			for (const FString& Name : PackageNames)
			{
				if (UPackage* Package = FindPackage(nullptr, *Name))
				{
					TArray<UObject*> Inside;
					GetObjectsWithOuter(Package, Inside, true);
					for (UObject* Object : Inside)
					{
						Object->ClearFlags(RF_Standalone);
						Object->MarkAsGarbage();
					}
					Package->MarkAsGarbage();
				}
			}
			CollectGarbage();
		}

		FScratchFolder Folder;
		FString Root;
		TArray<FString> PackageNames;
	};

	void CheckModSource(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		UseContract();
		const FModSources Mod(Count, static_cast<int32>(State.range(1)));
		FOutputDeviceRedirector::SetConsoleMuted(true);
		for (auto _ : State)
		{
			FString Error;
			if (!QuorvelSDKCompatibility::CheckModSource(Mod.Folder.Dir() / TEXT("Mod.qvelproject"), false, Error))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			State.PauseTiming();
			Mod.Unload();
			State.ResumeTiming();
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
		State.counters["PerAsset"] = benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(CheckModSource)->Args({500, 0})->Args({5000, 0})->Args({500, 100})->Args({5000, 100})->Unit(benchmark::kMillisecond);
}
