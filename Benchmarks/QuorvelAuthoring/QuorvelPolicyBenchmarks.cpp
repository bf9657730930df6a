// Figures of one run that compare directly:
//  - PolicyRead/N: 1,000 shown properties read under N asset policies, the governing one last with
//    200 field records; beside ScansOnly/N, a loop doing only the scans such a read needs (the
//    package's record among N, then its 200 field records). PolicyRead/10000 should cost at most
//    2x ScansOnly/10000, and at most 11x PolicyRead/1000.
//  - DependencyFirstLoad: the first load of a dependency with 256 MiB of recorded sources; beside
//    HashSources, QuorvelFiles::Sha256File over the same files. Its throughput should be at least
//    0.9x theirs.
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"

#include "Engine/DataTable.h"
#include "HAL/FileManager.h"
#include "JsonObjectConverter.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace
{
	// One benchmark iteration makes this many reads, so a time in milliseconds per iteration
	// equals microseconds per read.
	constexpr int32 ShownProperties = 1000;
	constexpr int32 GoverningFields = 200;
	constexpr const TCHAR* Governed = TEXT("/Game/Bench/DT_Governed");

	// Plain pointers that the garbage collector does not see as references, so the struct does not
	// keep its objects alive. The properties belong to the UDataTable class, not to the asset.
	struct FReadSetup
	{
		UQuorvelContract* Contract = nullptr;
		UObject* Asset = nullptr;
		TArray<const FProperty*> Properties;
	};

	// Builds the same data for PolicyRead and ScansOnly, so their figures differ only in the code
	// that reads it. The Contract and the table are looked up by name and reused between calls,
	// while the policy records are rebuilt for the requested size. The governing record goes in
	// last, so a scan from the front passes every other record first.
	FReadSetup MakeReadSetup(int64 Policies)
	{
		FReadSetup Setup;
		UPackage* ContractPackage = CreatePackage(TEXT("/Game/Quorvel/DA_PolicyBench"));
		Setup.Contract = FindObject<UQuorvelContract>(ContractPackage, TEXT("DA_PolicyBench"));
		if (Setup.Contract == nullptr)
		{
			Setup.Contract = NewObject<UQuorvelContract>(ContractPackage, TEXT("DA_PolicyBench"), RF_Public | RF_Standalone);
		}
		UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Bench"));
		FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
		TArray<FQuorvelAssetInfo>& Records = Setup.Contract->AssetPolicies;
		// The Contract outlives one setup. Without this, a run of 10,000 after one of 1,000 would
		// scan 11,000 records and find the old governing one at position 1,000.
		Records.Reset();
		// Stops one short to leave room for the governing record: for 1,000 policies, indices 0 to
		// 998 give 999 others. The governing record is added even when Policies is 0 or 1.
		for (int64 Index = 0; Index + 1 < Policies; ++Index)
		{
			FQuorvelAssetInfo& Other = Records.AddDefaulted_GetRef();
			Other.PackagePath = FString::Printf(TEXT("/Game/Bench/Other/DT_Other_%lld"), static_cast<long long>(Index));
			Other.ObjectPath = Other.PackagePath + TEXT(".Object");
		}
		// A reference into Records, so nothing may be added to that array while it is in use.
		FQuorvelAssetInfo& Record = Records.AddDefaulted_GetRef();
		Record.PackagePath = Governed;
		Record.ObjectPath = FString(Governed) + TEXT(".DT_Governed");
		Record.ClassPath = TEXT("/Script/Engine.DataTable");
		for (int32 Index = 0; Index < GoverningFields; ++Index)
		{
			FQuorvelAssetFieldInfo& Field = Record.Fields.AddDefaulted_GetRef();
			// These paths contain dots and a property name does not, so no field matches in
			// ScansOnly and each read goes through the full list.
			Field.Path = FString::Printf(TEXT("Rows.Row_%d.Field"), Index);
		}
		UPackage* Package = CreatePackage(Governed);
		Setup.Asset = FindObject<UDataTable>(Package, TEXT("DT_Governed"));
		if (Setup.Asset == nullptr)
		{
			Setup.Asset = NewObject<UDataTable>(Package, TEXT("DT_Governed"), RF_Public | RF_Standalone);
		}
		for (TFieldIterator<FProperty> It(UDataTable::StaticClass()); It; ++It)
		{
			Setup.Properties.Add(*It);
		}
		return Setup;
	}

	void PolicyRead(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		const FReadSetup Setup = MakeReadSetup(State.range(0));
		for (auto _ : State)
		{
			int32 Shown = 0;
			for (int32 Call = 0; Call < ShownProperties; ++Call)
			{
				// Cycles through the properties, which must not be empty: with 10 of them, call 23
				// would read index 3.
				const FProperty* Property = Setup.Properties[Call % Setup.Properties.Num()];
				Shown += QuorvelAssetPolicy::CanRead(*Setup.Contract, Setup.Asset, Property, FString()) ? 1 : 0;
			}
			benchmark::DoNotOptimize(Shown);
		}
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}
	BENCHMARK(PolicyRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

	// The lower bound for PolicyRead: it looks the record up afresh on each call and keeps nothing
	// between calls. At 10,000 policies one iteration makes 1,000 x (10,000 + 200) = 10.2 million
	// record checks.
	void ScansOnly(benchmark::State& State)
	{
		const FReadSetup Setup = MakeReadSetup(State.range(0));
		const FString Package = Setup.Asset->GetOutermost()->GetName();
		for (auto _ : State)
		{
			int32 Shown = 0;
			for (int32 Call = 0; Call < ShownProperties; ++Call)
			{
				const FString Path = Setup.Properties[Call % Setup.Properties.Num()]->GetName();
				// Never null here, because MakeReadSetup adds a record with the asset's own
				// package path.
				const FQuorvelAssetInfo* Record = Setup.Contract->AssetPolicies.FindByPredicate(
					[&Package](const FQuorvelAssetInfo& Candidate) { return Candidate.PackagePath.Equals(Package, ESearchCase::IgnoreCase); });
				bool bHidden = false;
				for (const FQuorvelAssetFieldInfo& Field : Record->Fields)
				{
					// The compound assignment does not short-circuit, so all 200 fields are
					// visited even after a match.
					bHidden |= !Field.bPublic && Path.StartsWith(Field.Path, ESearchCase::IgnoreCase);
				}
				Shown += bHidden ? 0 : 1;
			}
			benchmark::DoNotOptimize(Shown);
		}
	}
	BENCHMARK(ScansOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

	constexpr int32 SourceCount = 4;
	// 64-bit, so that the byte totals computed from it below do not overflow.
	constexpr int64 SourceBytes = 64 * 1024 * 1024;
	constexpr const TCHAR* Dependency = TEXT("/Game/Deps/DA_Large");

	// A project folder with one dependency's four 64 MiB sources and its sidecar, made once.
	struct FLargeDependency
	{
		FLargeDependency()
		{
			// The random suffix keeps runs at the same time from writing into each other's folder.
			const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("quorvel-policy-bench-" + std::to_string(std::random_device()()));
			Folder = Root.string();
			std::filesystem::create_directories(Root / "Content" / "Bench");
			std::filesystem::create_directories(Root / "Resources" / "Quorvel" / "SDKPolicyBaselines");
			// Set before any file is hashed, because source and sidecar paths are resolved against
			// the project directory. HashSources resolves them again later, so it must still point
			// here then.
			FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(Folder.c_str())) + TEXT("/"));
			// A fixed seed gives the same file contents, and so the same digests, in each run.
			std::mt19937_64 Random(7);
			std::vector<uint64> Block(1024 * 1024 / sizeof(uint64));
			for (int32 Index = 0; Index < SourceCount; ++Index)
			{
				FQuorvelSourceFileRecord& Source = Sources.AddDefaulted_GetRef();
				Source.Root = TEXT("sdk");
				Source.Path = FString::Printf(TEXT("Content/Bench/Source_%d.uasset"), Index);
				std::ofstream Out(Root / "Content" / "Bench" / ("Source_" + std::to_string(Index) + ".uasset"), std::ios::binary);
				// Each pass writes a fresh 1 MiB block (131,072 words of 8 bytes), so 64 passes
				// fill a file. The block size must divide SourceBytes, or the file would be longer
				// than the size recorded for it.
				for (int64 Written = 0; Written < SourceBytes; Written += static_cast<int64>(Block.size() * sizeof(uint64)))
				{
					for (uint64& Word : Block)
					{
						Word = Random();
					}
					Out.write(reinterpret_cast<const char*>(Block.data()), static_cast<std::streamsize>(Block.size() * sizeof(uint64)));
				}
				// Flushes the stream first; otherwise the digest could cover an incomplete file.
				Out.close();
				FString Error;
				Source.Bytes = SourceBytes;
				checkf(QuorvelFiles::Sha256File(FPaths::ProjectDir() / Source.Path, Source.Sha256, Error), TEXT("Internal error: %s"), *Error);
			}
			FQuorvelAssetInfo Policy;
			Policy.PackagePath = Dependency;
			Policy.ObjectPath = FString(Dependency) + TEXT(".DA_Large");
			Policy.ClassPath = TEXT("/Script/Engine.DataTable");
			Policy.bEditable = false;
			FString Text;
			FJsonSerializer::Serialize(FJsonObjectConverter::UStructToJsonObject(Policy).ToSharedRef(), TJsonWriterFactory<>::Create(&Text));
			// The recorded path and the place on disk differ in folder and share only the file
			// name, which is the digest of the package path.
			PolicyFile = TEXT("resources/SDKPolicyBaselines/") + QuorvelFiles::Sha256Text(Dependency) + TEXT(".json");
			const FString Sidecar = FPaths::ProjectDir() / TEXT("Resources/Quorvel/SDKPolicyBaselines") / FPaths::GetCleanFilename(PolicyFile);
			FString Error;
			// The digest and the size below are taken from the written file, not from Text, so
			// they describe the bytes on disk.
			checkf(QuorvelFiles::WriteUtf8Atomic(Sidecar, Text, Error) && QuorvelFiles::Sha256File(Sidecar, PolicySha256, Error), TEXT("Internal error: %s"), *Error);
			PolicyBytes = IFileManager::Get().FileSize(*Sidecar);
			Contract = NewObject<UQuorvelContract>();
			// Rooted because a plain pointer in this struct would not keep the Contract from being
			// collected.
			Contract->AddToRoot();
		}
		~FLargeDependency()
		{
			// The error code overload keeps a failed removal from throwing out of the destructor.
			std::error_code Ignored;
			std::filesystem::remove_all(Folder, Ignored);
		}

		// Puts the registry back to holding just this dependency, with a newly built record, so
		// that each timed load starts from the same state. Sources is copied, so the method can be
		// repeated.
		void Register() const
		{
			TUniquePtr<FQuorvelDependencyPolicyRecord> Record = MakeUnique<FQuorvelDependencyPolicyRecord>();
			Record->PackagePath = Dependency;
			Record->ObjectPath = FString(Dependency) + TEXT(".DA_Large");
			Record->ClassPath = TEXT("/Script/Engine.DataTable");
			Record->PolicyFile = PolicyFile;
			Record->PolicySha256 = PolicySha256;
			Record->PolicyBytes = PolicyBytes;
			Record->SourceFiles = Sources;
			FQuorvelDependencyPolicySet Set;
			Set.PoliciesByPackage.Add(FName(Dependency), MoveTemp(Record));
			FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
			// Must precede Commit, so the new set does not meet the record of the previous
			// iteration.
			Registry.Reset(true);
			FString Error;
			checkf(Registry.Commit(*Contract, MoveTemp(Set), Error), TEXT("Internal error: %s"), *Error);
			Registry.bPolicyRegistryUnavailable = false;
		}

		std::string Folder;
		TArray<FQuorvelSourceFileRecord> Sources;
		FString PolicyFile;
		FString PolicySha256;
		int64 PolicyBytes = 0;
		UQuorvelContract* Contract = nullptr;
	};

	// Built on the first call, which both benchmarks make before their timed loop, so writing 256
	// MiB is not measured. The folder is removed when the process exits normally.
	const FLargeDependency& LargeDependency()
	{
		static const FLargeDependency Instance;
		return Instance;
	}

	void DependencyFirstLoad(benchmark::State& State)
	{
		const FLargeDependency& Large = LargeDependency();
		for (auto _ : State)
		{
			// Registration is repeated for each iteration but kept out of the figure; without it,
			// only the first iteration would be sure to be a first load.
			State.PauseTiming();
			Large.Register();
			State.ResumeTiming();
			FString Error;
			const FQuorvelAssetInfo* Policy = QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Large.Contract, Dependency, &Error);
			if (Policy == nullptr)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Error));
				break;
			}
			benchmark::DoNotOptimize(Policy);
		}
		// Counts the 256 MiB of sources per iteration, as HashSources does, so the two rates
		// compare directly; the small sidecar is left out.
		State.SetBytesProcessed(State.iterations() * SourceCount * SourceBytes);
		// The registry is shared by the process, so the dependency's record is not left for the
		// benchmarks that follow.
		FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
	}
	// Wall time, so waiting for the disk and work on other threads count in the rate.
	BENCHMARK(DependencyFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

	// Hashes the sources one after another on the calling thread, with no policy work.
	void HashSources(benchmark::State& State)
	{
		const FLargeDependency& Large = LargeDependency();
		for (auto _ : State)
		{
			for (const FQuorvelSourceFileRecord& Source : Large.Sources)
			{
				FString Digest;
				FString Error;
				benchmark::DoNotOptimize(QuorvelFiles::Sha256File(FPaths::ProjectDir() / Source.Path, Digest, Error));
			}
		}
		State.SetBytesProcessed(State.iterations() * SourceCount * SourceBytes);
	}
	BENCHMARK(HashSources)->Unit(benchmark::kMillisecond)->UseRealTime();
}
