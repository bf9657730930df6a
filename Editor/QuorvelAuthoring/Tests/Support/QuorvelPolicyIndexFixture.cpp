/*
 * Builds the JSON of a policy index, its binding block and its plans from dependency records, and
 * writes them to disk as files that agree with each other. The constructor fills the public
 * objects in memory, and tests may change them before Write. Record and FilesEntry hand out the
 * live objects, so a change made through them is what Write serializes. Write saves the index
 * first, because the descriptor carries the digest and size of that file.
 */
#include "QuorvelPolicyIndexFixture.h"
#include "QuorvelDependencyFixture.h"

#include "QuorvelFiles.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <algorithm>
#include <vector>

namespace
{
	// Prefix of the keys in the descriptor's "files" and of "indexFile". It is not the disk
	// location: Write puts the index under "Resources/Quorvel/SDKPolicyBaselines/" in the project.
	const TCHAR* const PayloadPrefix = TEXT("resources/SDKPolicyBaselines/");

	TArray<TSharedPtr<FJsonValue>> Strings(const TArray<FString>& Items)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Item : Items)
		{
			Values.Add(MakeShared<FJsonValueString>(Item));
		}
		return Values;
	}

	TSharedRef<FJsonObject> Entry(const FString& Sha256, int64 Bytes)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("sha256"), Sha256);
		// JSON numbers are doubles, which hold whole byte counts exactly up to 2^53.
		Object->SetNumberField(TEXT("bytes"), double(Bytes));
		return Object;
	}

	// The source manifest digest, written out here from its definition: packages ascending by
	// path (code units), one line per source file in stored order.
	FString ManifestDigest(const TArray<const FQuorvelDependencyPolicyRecord*>& Records)
	{
		// The sort works on a copy of the pointers, so the caller's record order, which the index
		// and plans follow, stays as it was.
		std::vector<const FQuorvelDependencyPolicyRecord*> Sorted(Records.GetData(), Records.GetData() + Records.Num());
		std::stable_sort(Sorted.begin(), Sorted.end(), [](const FQuorvelDependencyPolicyRecord* A, const FQuorvelDependencyPolicyRecord* B) {
			// FString's own comparison ignores case and would give another order. By code units
			// "/Game/B" comes before "/Game/a", since 0x42 is less than 0x61.
			return std::u16string(*A->PackagePath) < std::u16string(*B->PackagePath);
		});
		FString Text;
		for (const FQuorvelDependencyPolicyRecord* Record : Sorted)
		{
			for (const FQuorvelSourceFileRecord& Source : Record->SourceFiles)
			{
				// The fields are package path, root, file path, byte count and digest, separated
				// by tabs and ended by a newline. A changed separator or order changes the digest,
				// and a package without source files adds no line.
				Text += Record->PackagePath + TEXT("\t") + Source.Root + TEXT("\t") + Source.Path + TEXT("\t") + FString::Printf(TEXT("%lld"), Source.Bytes)
					+ TEXT("\t") + Source.Sha256 + TEXT("\n");
			}
		}
		return QuorvelFiles::Sha256Text(Text);
	}
}

FQuorvelPolicyIndexFixture::FQuorvelPolicyIndexFixture(const FQuorvelDependencyFixture& Dependencies, const FString& ContractId, const FString& EditorBuildId)
	: Descriptor(MakeShared<FJsonObject>())
	, Binding(MakeShared<FJsonObject>())
	, Index(MakeShared<FJsonObject>())
{
	FString Text;
	TSharedPtr<FJsonObject> OnDisk;
	// When "sdk.json" is absent or does not parse, the empty object from the initializer list
	// stays and the fixture starts from nothing.
	if (FFileHelper::LoadFileToString(Text, *(FPaths::ProjectDir() / TEXT("sdk.json"))) && FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), OnDisk))
	{
		Descriptor = OnDisk.ToSharedRef();
	}
	Descriptor->SetStringField(TEXT("editorBuildId"), EditorBuildId);
	TSharedRef<FJsonObject> Files = MakeShared<FJsonObject>();

	TArray<const FQuorvelDependencyPolicyRecord*> Records = Dependencies.All();
	TArray<TSharedPtr<FJsonValue>> Packages;
	for (const FQuorvelDependencyPolicyRecord* Record : Records)
	{
		PreparedPlan.Add(Record->PackagePath);
		TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
		Json->SetStringField(TEXT("packagePath"), Record->PackagePath);
		Json->SetStringField(TEXT("objectPath"), Record->ObjectPath);
		Json->SetStringField(TEXT("classPath"), Record->ClassPath);
		Json->SetStringField(TEXT("policyFile"), Record->PolicyFile);
		Json->SetStringField(TEXT("policySha256"), Record->PolicySha256);
		Json->SetNumberField(TEXT("policyBytes"), double(Record->PolicyBytes));
		Json->SetArrayField(TEXT("mapPackages"), Strings(Record->MapPackages));
		Json->SetArrayField(TEXT("mapSourcePackages"), Strings(Record->MapSourcePackages));
		Json->SetArrayField(TEXT("mapSourceRoots"), Strings(Record->MapSourceRoots));
		TArray<TSharedPtr<FJsonValue>> Sources;
		for (const FQuorvelSourceFileRecord& Source : Record->SourceFiles)
		{
			TSharedRef<FJsonObject> SourceJson = MakeShared<FJsonObject>();
			SourceJson->SetStringField(TEXT("root"), Source.Root);
			SourceJson->SetStringField(TEXT("path"), Source.Path);
			SourceJson->SetStringField(TEXT("sha256"), Source.Sha256);
			SourceJson->SetNumberField(TEXT("bytes"), double(Source.Bytes));
			Sources.Add(MakeShared<FJsonValueObject>(SourceJson));
		}
		Json->SetArrayField(TEXT("sourceFiles"), Sources);
		Packages.Add(MakeShared<FJsonValueObject>(Json));
		// Entries are keyed by policy file, so records sharing one file would leave a single
		// entry, the last one's.
		Files->SetObjectField(Record->PolicyFile, Entry(Record->PolicySha256, Record->PolicyBytes));
	}
	// A separate copy, so that a test can make the SDK's plan and the prepared plan differ.
	SdkPlan = PreparedPlan;
	// This replaces any "files" object loaded from disk, so entries from there do not survive.
	Descriptor->SetObjectField(TEXT("files"), Files);

	Binding->SetNumberField(TEXT("version"), 1);
	Binding->SetNumberField(TEXT("serializerVersion"), 1);
	Binding->SetStringField(TEXT("contractId"), ContractId);
	Binding->SetStringField(TEXT("editorBuildId"), EditorBuildId);
	Binding->SetStringField(TEXT("sourceManifestSha256"), ManifestDigest(Records));
	// The index repeats the binding's fields as they are at this point. "indexFile" is set on the
	// binding after the loop and so stays out of the index. Setting a field on one object later
	// does not change the other.
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Binding->Values)
	{
		Index->SetField(Field.Key, Field.Value);
	}
	Index->SetArrayField(TEXT("packages"), Packages);
	Binding->SetStringField(TEXT("indexFile"), FString(PayloadPrefix) + TEXT("index.json"));
}

// The returned object is shared with Index, so edits to it reach the file at the next Write. An
// unknown package stops at the check.
TSharedRef<FJsonObject> FQuorvelPolicyIndexFixture::Record(const FString& PackagePath) const
{
	for (const TSharedPtr<FJsonValue>& Value : Index->GetArrayField(TEXT("packages")))
	{
		const TSharedPtr<FJsonObject> Object = Value->AsObject();
		if (Object.IsValid() && Object->GetStringField(TEXT("packagePath")) == PackagePath)
		{
			return Object.ToSharedRef();
		}
	}
	checkf(false, TEXT("Internal error: no index record %s"), *PackagePath);
	return MakeShared<FJsonObject>();
}

// Policy files have their entries from construction on, but the index's own entry is first added
// by Write, unless a test sets it. The key has to exist.
TSharedRef<FJsonObject> FQuorvelPolicyIndexFixture::FilesEntry(const FString& Key) const
{
	return Descriptor->GetObjectField(TEXT("files"))->GetObjectField(Key).ToSharedRef();
}

void FQuorvelPolicyIndexFixture::Write() const
{
	FString Error;
	const FString IndexPath = FPaths::ProjectDir() / TEXT("Resources/Quorvel/SDKPolicyBaselines/index.json");
	const FString IndexText = Serialize(Index);
	// The edit hook runs on the serialized text, so it can produce content that the JSON objects
	// could not express.
	checkf(QuorvelFiles::WriteUtf8Atomic(IndexPath, EditIndexText ? EditIndexText(IndexText) : IndexText, Error), TEXT("Internal error: %s"), *Error);
	// Digest and size are taken from the file after the edit, so the entry matches even an edited
	// index. With bKeepIndexEntry the entry stays as the test left it, which allows a mismatch.
	if (!bKeepIndexEntry)
	{
		FString Sha256;
		checkf(QuorvelFiles::Sha256File(IndexPath, Sha256, Error), TEXT("Internal error: %s"), *Error);
		Descriptor->GetObjectField(TEXT("files"))->SetObjectField(FString(PayloadPrefix) + TEXT("index.json"), Entry(Sha256, IFileManager::Get().FileSize(*IndexPath)));
	}
	if (BindingValue.IsValid())
	{
		// BindingValue may be any JSON value, so a test can put a string or an array where an
		// object belongs.
		Descriptor->SetField(TEXT("automaticReadOnlyPolicies"), BindingValue);
	}
	else
	{
		Descriptor->SetObjectField(TEXT("automaticReadOnlyPolicies"), Binding);
	}
	Descriptor->SetObjectField(TEXT("plan"), StringArray(SdkPlan, TEXT("automaticReadOnlyPackages")));
	checkf(QuorvelFiles::WriteUtf8Atomic(FPaths::ProjectDir() / TEXT("sdk.json"), Serialize(Descriptor), Error), TEXT("Internal error: %s"), *Error);
	// The prepared plan goes to its own file from PreparedPlan, while the descriptor above took
	// SdkPlan.
	checkf(QuorvelFiles::WriteUtf8Atomic(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/sdk-plan.json"),
			   Serialize(StringArray(PreparedPlan, TEXT("automaticReadOnlyPackages"))), Error),
		TEXT("Internal error: %s"), *Error);
}

FString FQuorvelPolicyIndexFixture::Serialize(const TSharedRef<FJsonObject>& Object)
{
	FString Text;
	checkf(FJsonSerializer::Serialize(Object, TJsonWriterFactory<>::Create(&Text)), TEXT("Internal error: fixture JSON"));
	return Text;
}

// For one item "/Game/A" and the key "automaticReadOnlyPackages" this gives
// {"automaticReadOnlyPackages": ["/Game/A"]}.
TSharedRef<FJsonObject> FQuorvelPolicyIndexFixture::StringArray(const TArray<FString>& Items, const TCHAR* Key)
{
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetArrayField(Key, Strings(Items));
	return Object;
}
