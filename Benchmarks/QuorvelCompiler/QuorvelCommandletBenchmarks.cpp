// Figures of one run that compare directly:
//  - RecordOverride/N: one override record of a saved external actor of a World Partition map whose
//    descriptor lists N external actors and whose folders hold N (one published actor gone, one
//    new): the descriptor read, updated and written. 20,000 should cost at most 2.2x 10,000, and
//    at most 3x DescriptorRoundTrip/N.
//  - DescriptorRoundTrip/N: the same descriptor read, parsed and written, nothing else.
//  - BakeModNames/N: name baking of a Mod skeleton with N slots in groups of 16 (N + N/16 names):
//    linear in N; 15,420 slots make 16,384 bindings (964 groups), the name map's limit.
//  - ExportSourceHashing/N: the baseline export's source manifest of one package whose header and
//    bulk data hold N MiB together; at most 1.2x Sha256Files/N, the same files hashed alone.
#include "Editor/Commandlets/QuorvelBaselineExport.h"
#include "Editor/Commandlets/QuorvelNameBaking.h"
#include "Compiler/QuorvelOverrideRecording.h"
#include "Common/QuorvelEngineJson.h"

#include "QuorvelFiles.h"
#include "QuorvelTypes.h"

#include "Animation/Skeleton.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace
{
	const FString Arena = TEXT("/Game/Maps/Arena");
	const FString Actors = TEXT("/Game/__ExternalActors__/Maps/Arena");
	constexpr const TCHAR* ModName = TEXT("QV_0B4E0001000000020000000300000004");

	FString Folder()
	{
		static const FString Path = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "QuorvelCommandletBenchmarks").c_str()));
		return Path;
	}

	FString Actor(int32 Index) { return FString::Printf(TEXT("%s/%08X"), *Actors, Index); }

	FString WriteDescriptor(int32 Count)
	{
		const TSharedRef<FJsonObject> Descriptor = MakeShared<FJsonObject>();
		TArray<TSharedPtr<FJsonValue>> Listed;
		Listed.Add(MakeShared<FJsonValueString>(Arena));
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Listed.Add(MakeShared<FJsonValueString>(Actor(Index)));
		}
		Descriptor->SetArrayField(QuorvelOverrideRecording::OverridePackagesField, Listed);
		Descriptor->SetStringField(TEXT("pluginName"), TEXT("QV_Bench"));
		FString Text;
		FString Error;
		const FString Path = Folder() / FString::Printf(TEXT("Mod%d.qvelproject"), Count);
		if (!QuorvelEngineJson::Write(Descriptor, Text) || !QuorvelFiles::WriteUtf8Atomic(Path, Text, Error))
		{
			return FString();
		}
		return Path;
	}

	bool RoundTrip(const FString& Path, TFunctionRef<void(FJsonObject&)> Update)
	{
		TSharedPtr<FJsonObject> Descriptor;
		FString Error;
		FString Text;
		if (!QuorvelFiles::ReadJson(Path, QuorvelOverrideRecording::MaxDescriptorBytes * 4, Descriptor, Error))
		{
			return false;
		}
		Update(*Descriptor);
		return QuorvelEngineJson::Write(Descriptor.ToSharedRef(), Text) && QuorvelFiles::WriteUtf8Atomic(Path, Text, Error);
	}

	void RecordOverride(benchmark::State& State)
	{
		const int32 Count = static_cast<int32>(State.range(0));
		FQuorvelAssetInfo Map;
		Map.PackagePath = Arena;
		Map.ClassPath = TEXT("/Script/Engine.World");
		Map.bPublic = Map.bEditable = true;
		Map.MapPackages = {Arena, Arena + TEXT("_BuiltData")};
		Map.MapSourceRoots = {Actors};
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Map.MapSourcePackages.Add(Actor(Index));
		}
		const TArray<FQuorvelAssetInfo> Policies = {Map};
		TArray<FString> OnDisk;
		for (int32 Index = 1; Index <= Count; ++Index)
		{
			OnDisk.Add(Actor(Index));
		}
		QuorvelOverrideRecording::FOverrideSave Save;
		Save.PackageName = Actor(1);
		Save.SourceRootMap = &Policies[0];
		Save.SavedWorldPackage = Arena;
		Save.SdkProjectFile = TEXT("/sdk/QuorvelSDK.uproject");
		const FString Path = WriteDescriptor(Count);
		for (auto _ : State)
		{
			const bool bWritten = RoundTrip(Path, [&](FJsonObject& Descriptor) {
				QuorvelOverrideRecording::UpdateDescriptor(Descriptor, Policies, Save, [&OnDisk](const FString&, TArray<FString>& Out) { Out.Append(OnDisk); });
			});
			benchmark::DoNotOptimize(bWritten);
		}
	}
	BENCHMARK(RecordOverride)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

	void DescriptorRoundTrip(benchmark::State& State)
	{
		const FString Path = WriteDescriptor(static_cast<int32>(State.range(0)));
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(RoundTrip(Path, [](FJsonObject&) {}));
		}
	}
	BENCHMARK(DescriptorRoundTrip)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

	void BakeModNames(benchmark::State& State)
	{
		const int32 Slots = static_cast<int32>(State.range(0));
		const FString Root = FString(TEXT("/")) + ModName + TEXT("/");
		// A content folder of its own, emptied per trial: the asset search of each bake reads every
		// package under the mount, so skeletons saved by earlier trials (and the large package the
		// hashing runs leave in the project's content) would count in this one.
		const FString Content = Folder() / TEXT("ModContent/");
		IFileManager::Get().DeleteDirectory(*Content, false, true);
		FPackageName::RegisterMountPoint(Root, Content);
		// The runner calls this once per trial, so each call makes a skeleton package of its own.
		static int32 Calls = 0;
		const FString Package = Root + FString::Printf(TEXT("SK_Bench%d_%d"), Slots, ++Calls);
		USkeleton* Skeleton = NewObject<USkeleton>(CreatePackage(*Package), *FPackageName::GetShortName(Package), RF_Public | RF_Standalone);
		for (int32 Index = 0; Index < Slots; ++Index)
		{
			Skeleton->SetSlotGroupName(*FString::Printf(TEXT("Slot%d"), Index), *FString::Printf(TEXT("Group%d"), Index / 16));
		}
		const FString Out = Folder() / TEXT("Out");
		const FString Project = Folder() / TEXT("Mod.qvelproject");
		FString Error;
		bool bReady = QuorvelFiles::WriteUtf8Atomic(Project, TEXT("{}"), Error);
		FCommandLine::Set(*FString::Printf(TEXT("-QuorvelBakeStage -QuorvelProject=\"%s\""), *Project));
		for (auto _ : State)
		{
			State.PauseTiming();
			bReady &= QuorvelFiles::WriteUtf8Atomic(Out / TEXT("host-usage.json"), TEXT("{}"), Error)
				&& QuorvelFiles::WriteUtf8Atomic(Out / TEXT("selected-packages.json"), FString::Printf(TEXT("{\"packages\": [\"%s\"]}"), *Package), Error);
			State.ResumeTiming();
			bReady &= QuorvelCommandletWork::BakeModNames(ModName, Out, Error);
		}
		if (!bReady)
		{
			State.SkipWithError(TCHAR_TO_UTF8(*Error));
		}
		FPackageName::UnRegisterMountPoint(Root, Content);
	}
	BENCHMARK(BakeModNames)->Arg(1000)->Arg(4000)->Arg(15000)->Arg(15420)->Unit(benchmark::kMillisecond);

	// The package's two files under the project's content, N MiB in all; the snapshot names it.
	FQuorvelAssetInfo WriteLargePackage(int32 MiB, TArray<FString>& OutFiles)
	{
		FPaths::SetProjectDir(Folder() + TEXT("/"));
		FPaths::SetProjectContentDir(Folder() / TEXT("Content/"));
		TArray<uint8> Chunk;
		Chunk.SetNumUninitialized(1024 * 1024);
		for (int32 Index = 0; Index < Chunk.Num(); ++Index)
		{
			Chunk[Index] = uint8(Index * 131 + 7);
		}
		OutFiles = {Folder() / TEXT("Content/Bench/DA_Large.uasset"), Folder() / TEXT("Content/Bench/DA_Large.ubulk")};
		for (int32 File = 0; File < OutFiles.Num(); ++File)
		{
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(OutFiles[File]), true);
			TUniquePtr<FArchive> Writer(IFileManager::Get().CreateFileWriter(*OutFiles[File]));
			const int32 Part = File == 0 ? MiB / 2 : MiB - MiB / 2;
			for (int32 Written = 0; Writer && Written < Part; ++Written)
			{
				Writer->Serialize(Chunk.GetData(), Chunk.Num());
			}
		}
		FQuorvelAssetInfo Snapshot;
		Snapshot.PackagePath = TEXT("/Game/Bench/DA_Large");
		return Snapshot;
	}

	void ExportSourceHashing(benchmark::State& State)
	{
		TArray<FString> Files;
		const FQuorvelAssetInfo Snapshot = WriteLargePackage(static_cast<int32>(State.range(0)), Files);
		TArray<FQuorvelSourceFileRecord> Records;
		FString Error;
		bool bOk = true;
		for (auto _ : State)
		{
			bOk &= QuorvelCommandletWork::CollectPackageSourceFiles(Snapshot, Records, Error);
		}
		if (!bOk || Records.Num() != 2)
		{
			State.SkipWithError(TCHAR_TO_UTF8(*Error));
		}
		State.SetBytesProcessed(State.iterations() * State.range(0) * 1024 * 1024);
	}
	BENCHMARK(ExportSourceHashing)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond);

	void Sha256Files(benchmark::State& State)
	{
		TArray<FString> Files;
		WriteLargePackage(static_cast<int32>(State.range(0)), Files);
		FString Digest;
		FString Error;
		bool bOk = true;
		for (auto _ : State)
		{
			for (const FString& File : Files)
			{
				bOk &= QuorvelFiles::Sha256File(File, Digest, Error);
			}
		}
		if (!bOk)
		{
			State.SkipWithError(TCHAR_TO_UTF8(*Error));
		}
		State.SetBytesProcessed(State.iterations() * State.range(0) * 1024 * 1024);
	}
	BENCHMARK(Sha256Files)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
