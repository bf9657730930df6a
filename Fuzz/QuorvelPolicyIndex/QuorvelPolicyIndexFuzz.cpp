// The bytes as the SDK's read-only policy index "index.json". So that inputs reach the record and
// map-family rules, the target fills in what the descriptor and the files around the index must
// repeat: the binding block and the index's own copy of it (with the source manifest digest of
// the records as parsed), the "files" entries of the index and of every sidecar the records name,
// and sidecars of the recorded sizes. The automatic set is the records' package names.
//
// A registration either fills the registry with exactly one record per automatic package, each
// found by its own name, or refuses with a read-only baseline text and leaves it empty. The same
// bytes also go through the compatibility issue builder, which must keep the message and give a
// six-character code.
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelPolicyIndex.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceCompatibility.h"
#include "Workspace/QuorvelSourceManifest.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

namespace
{
	constexpr const TCHAR* BuildId = TEXT("FuzzEditor-5.0.3-0");
	constexpr int64 LargestWrittenSidecar = 4096;

	struct FProject
	{
		FProject()
		{
			FPaths::SetProjectDir(Scratch.Dir() + TEXT("/Project/"));
			FPaths::SetEngineDir(Scratch.Dir() + TEXT("/Engine/"));
			std::filesystem::create_directories(Scratch.File("Project/Resources/Quorvel/SDKPolicyBaselines"));
			std::filesystem::create_directories(Scratch.File("Engine/Binaries/Win64"));
			std::ofstream(Scratch.File("Engine/Binaries/Win64/UnrealEditor.modules")) << "{\"BuildId\": \"FuzzEditor-5.0.3-0\", \"Modules\": {}}";
			Contract = NewObject<UQuorvelContract>();
			Contract->ContractId = TEXT("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
			Contract->AddToRoot();
		}

		FString Payload(const FString& Key) const { return FPaths::ProjectDir() / TEXT("Resources/Quorvel/SDKPolicyBaselines") / FPaths::GetCleanFilename(Key); }

		FFuzzScratch Scratch{"policyindex"};
		UQuorvelContract* Contract = nullptr;
	};

	FString Serialize(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	void WriteText(const FString& Path, const FString& Text)
	{
		FString Error;
		FuzzRequire(QuorvelFiles::WriteUtf8Atomic(Path, Text, Error));
	}

	TSharedRef<FJsonObject> FileEntry(const FString& Sha256, int64 Bytes)
	{
		const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("sha256"), Sha256);
		Entry->SetNumberField(TEXT("bytes"), double(Bytes));
		return Entry;
	}

	// The records' package names, sidecar entries and sidecars, and the digest of their sources.
	FString Surround(const FProject& Project, const FJsonObject& Index, FJsonObject& Files, TSet<FName>& Automatic)
	{
		const TArray<TSharedPtr<FJsonValue>>* Packages = nullptr;
		TArray<TUniquePtr<FQuorvelDependencyPolicyRecord>> Records;
		if (Index.TryGetArrayField(TEXT("packages"), Packages))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Packages)
			{
				const TSharedPtr<FJsonObject>* Record = nullptr;
				FString Package;
				if (!Value.IsValid() || !Value->TryGetObject(Record) || !(*Record)->TryGetStringField(TEXT("packagePath"), Package) || Package.Len() > 1024)
				{
					continue;
				}
				Automatic.Add(FName(*Package));
				FString PolicyFile;
				FString Sha256;
				double Bytes = 0;
				if ((*Record)->TryGetStringField(TEXT("policyFile"), PolicyFile) && (*Record)->TryGetStringField(TEXT("policySha256"), Sha256)
					&& (*Record)->TryGetNumberField(TEXT("policyBytes"), Bytes) && PolicyFile.Len() < 512)
				{
					Files.SetObjectField(PolicyFile, FileEntry(Sha256, int64(Bytes)));
					if (Bytes >= 0 && Bytes <= double(LargestWrittenSidecar) && PolicyFile.StartsWith(QuorvelSDKOffline::PolicyPayloadPrefix, ESearchCase::CaseSensitive))
					{
						std::ofstream(TCHAR_TO_UTF8(*Project.Payload(PolicyFile)), std::ios::binary | std::ios::trunc) << std::string(size_t(Bytes), '{');
					}
				}
				TUniquePtr<FQuorvelDependencyPolicyRecord>& Parsed = Records.Add_GetRef(MakeUnique<FQuorvelDependencyPolicyRecord>());
				Parsed->PackagePath = Package;
				FString Ignored;
				if (!QuorvelSDKOffline::ReadSourceFileRecords(**Record, Parsed->SourceFiles, Ignored))
				{
					Parsed->SourceFiles.Reset();
				}
			}
		}
		TArray<const FQuorvelDependencyPolicyRecord*> View;
		for (const TUniquePtr<FQuorvelDependencyPolicyRecord>& Record : Records)
		{
			View.Add(Record.Get());
		}
		return QuorvelCommandletWork::SourceManifestDigest(View);
	}

	void CheckIndex(const FProject& Project, const FString& Text)
	{
		TSharedPtr<FJsonObject> Index;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Index) || !Index.IsValid())
		{
			Index = MakeShared<FJsonObject>();
		}
		const TSharedRef<FJsonObject> Files = MakeShared<FJsonObject>();
		TSet<FName> Automatic;
		const FString Digest = Surround(Project, *Index, *Files, Automatic);
		const TSharedRef<FJsonObject> Binding = MakeShared<FJsonObject>();
		Binding->SetNumberField(TEXT("version"), 1);
		Binding->SetNumberField(TEXT("serializerVersion"), 1);
		Binding->SetStringField(TEXT("contractId"), Project.Contract->ContractId);
		Binding->SetStringField(TEXT("editorBuildId"), BuildId);
		Binding->SetStringField(TEXT("sourceManifestSha256"), Digest);
		Binding->SetStringField(TEXT("indexFile"), FString(QuorvelSDKOffline::PolicyPayloadPrefix) + TEXT("index.json"));
		// The index repeats the block unless the input names its own values.
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Binding->Values)
		{
			if (!Index->HasField(Field.Key))
			{
				Index->SetField(Field.Key, Field.Value);
			}
		}
		const FString IndexText = Serialize(Index.ToSharedRef());
		const FString IndexPath = Project.Payload(TEXT("index.json"));
		WriteText(IndexPath, IndexText);
		const FTCHARToUTF8 Utf8(*IndexText);
		Files->SetObjectField(FString(QuorvelSDKOffline::PolicyPayloadPrefix) + TEXT("index.json"),
			FileEntry(QuorvelFiles::Sha256Bytes(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length()), Utf8.Length()));
		const TSharedRef<FJsonObject> Descriptor = MakeShared<FJsonObject>();
		Descriptor->SetStringField(TEXT("editorBuildId"), BuildId);
		Descriptor->SetObjectField(TEXT("files"), Files);

		QuorvelSDKOffline::ResetReadOnlyPolicies(true);
		FString Error;
		const bool bRegistered = QuorvelSDKOffline::ReadPolicyIndex(*Project.Contract, *Descriptor, *Binding, Automatic, Error);
		const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
		if (bRegistered)
		{
			FuzzRequire(Registry.PoliciesByPackage.Num() == Automatic.Num());
			for (const FName& Package : Automatic)
			{
				const TUniquePtr<FQuorvelDependencyPolicyRecord>* Record = Registry.PoliciesByPackage.Find(Package);
				FuzzRequire(Record != nullptr && Record->IsValid() && (*Record)->PackagePath.Equals(Package.ToString(), ESearchCase::IgnoreCase));
			}
		}
		else
		{
			FuzzRequire(Error.StartsWith(QuorvelAssetPolicy::BaselinePrefix, ESearchCase::CaseSensitive) && Registry.PoliciesByPackage.IsEmpty());
		}
		QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	}

	void CheckIssue(const FString& Text)
	{
		FString Message;
		FString Rest;
		if (!Text.Split(TEXT("\n"), &Message, &Rest, ESearchCase::CaseSensitive))
		{
			Message = Text;
		}
		const TSharedRef<FJsonObject> Issue = QuorvelSDKCompatibility::AddIssue(Message, Rest, FString());
		FuzzRequire(Issue->GetStringField(TEXT("message")) == Message);
		const FString Code = Issue->GetStringField(TEXT("code"));
		FuzzRequire(Code.Len() == FMath::Min(6, Message.StartsWith(TEXT("QV")) ? Message.Len() : 6));
		FuzzRequire(Issue->Values.Num() == 5);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FProject Project;
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	const FString Text(Converted.Length(), Converted.Get());
	CheckIndex(Project, Text);
	CheckIssue(Text);
	return 0;
}
