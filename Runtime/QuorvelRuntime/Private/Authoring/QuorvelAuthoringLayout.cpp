/*
 * Checks the authoring layout installed under the engine directory against its JSON description,
 * and recognises the same layout quoted inside another JSON object. Validation goes from identity
 * values to module names to resource digests, and stops at the first failure with a message in
 * OutError. The layout file and the quoted block share one identity check, but the file may list
 * its modules in any order while the block must keep the order of BuiltinModules. Installing the
 * core redirects is a separate step, skipped once a process-wide flag records that it succeeded.
 */
#include "QuorvelAuthoringLayout.h"
#include "Authoring/QuorvelAuthoringMessages.h"
#include "Common/QuorvelAscii.h"
#include "Common/QuorvelFailure.h"
#include "Authoring/QuorvelAuthoringLayoutInternal.h"

#include "QuorvelFiles.h"

#include "Containers/Set.h"
#include "Dom/JsonValue.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/CoreRedirects.h"

#include <atomic>

namespace Messages = QuorvelAuthoringMessages;

namespace
{
	constexpr int64 LayoutMaxBytes = 65536;
	const TCHAR* LayoutFileName = TEXT("AuthoringLayout.json");
	const TCHAR* RedirectsFile = TEXT("Config/QuorvelAuthoringRedirects.ini");

	// Stays false after a failed attempt, so a later call tries again.
	std::atomic<bool> GCoreRedirectsInstalled{false};

	using QuorvelFailure::Fail;

	// The identity values both forms of the layout share: schema 1, the "builtin" layout, the
	// "Engine/Quorvel" resource root and a "modules" array of four elements (returned).
	const TArray<TSharedPtr<FJsonValue>>* CheckIdentity(const FJsonObject& Layout)
	{
		double Schema = 0.0;
		FString Kind;
		FString Root;
		const TArray<TSharedPtr<FJsonValue>>* Modules = nullptr;
		const TSharedPtr<FJsonValue> SchemaValue = Layout.TryGetField(TEXT("schemaVersion"));
		const TSharedPtr<FJsonValue> KindValue = Layout.TryGetField(TEXT("layout"));
		const TSharedPtr<FJsonValue> RootValue = Layout.TryGetField(TEXT("resourceRoot"));
		// The Type tests are needed because Unreal's JSON getters convert between types: without
		// them a string "1" would pass as schema 1.
		if (!SchemaValue.IsValid() || SchemaValue->Type != EJson::Number || !SchemaValue->TryGetNumber(Schema) || Schema != 1.0
			|| !KindValue.IsValid() || KindValue->Type != EJson::String || !KindValue->TryGetString(Kind)
			|| !Kind.Equals(TEXT("builtin"), ESearchCase::IgnoreCase) || !RootValue.IsValid() || RootValue->Type != EJson::String
			|| !RootValue->TryGetString(Root) || !Root.Equals(TEXT("Engine/Quorvel"), ESearchCase::IgnoreCase)
			|| !Layout.TryGetArrayField(TEXT("modules"), Modules) || Modules->Num() != UE_ARRAY_COUNT(QuorvelAuthoringPaths::BuiltinModules))
		{
			return nullptr;
		}
		// The array still belongs to Layout, so the pointer is good only while that object lives.
		return Modules;
	}

	bool IsString(const TSharedPtr<FJsonValue>& Value, FString& OutText)
	{
		return Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(OutText);
	}
}

FString QuorvelAuthoringPaths::LayoutDirectory()
{
	return FPaths::Combine(FPaths::EngineDir(), TEXT("Quorvel"));
}

bool QuorvelAuthoringPaths::Validate(FString& OutError)
{
	const FString Directory = LayoutDirectory();
	TSharedPtr<FJsonObject> Layout;
	if (!QuorvelFiles::ReadJson(FPaths::Combine(Directory, LayoutFileName), LayoutMaxBytes, Layout, OutError))
	{
		return false;
	}
	const TArray<TSharedPtr<FJsonValue>>* Modules = CheckIdentity(*Layout);
	if (Modules == nullptr)
	{
		return Fail(OutError, Messages::InvalidLayout);
	}

	// Each element must take one name out of the set: a repeated name finds it gone.
	TSet<FString> Remaining;
	for (const TCHAR* Module : BuiltinModules)
	{
		Remaining.Add(FString(Module).ToLower());
	}
	// CheckIdentity has already fixed the number of elements, so once each has removed one name,
	// none is missing: with names A, B, C and D, the list A, A, B, C fails at its second A.
	for (const TSharedPtr<FJsonValue>& Item : *Modules)
	{
		FString Name;
		if (!IsString(Item, Name) || Remaining.Remove(Name.ToLower()) != 1)
		{
			return Fail(OutError, Messages::InvalidModuleList);
		}
	}

	const TSharedPtr<FJsonObject>* Digests = nullptr;
	if (!Layout->TryGetObjectField(TEXT("resourceSha256"), Digests))
	{
		return Fail(OutError, Messages::ResourceHashesMissing);
	}
	// Only the presence of these entries is tested here; the loop below checks their values, along
	// with those of further entries.
	for (const TCHAR* Resource : RequiredResources)
	{
		if (!(*Digests)->HasField(Resource))
		{
			return Fail(OutError, FString(Messages::ResourceHashMissing) + Resource);
		}
	}

	for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Digests)->Values)
	{
		FString Expected;
		// The key is tested before it is joined to Directory and used to open a file. A SHA-256 of
		// 32 bytes takes 64 hex digits.
		if (!QuorvelFiles::IsSafeRelativePath(Entry.Key) || !IsString(Entry.Value, Expected) || Expected.Len() != 64)
		{
			return Fail(OutError, FString(Messages::InvalidResourceHash) + Entry.Key);
		}
		if (!QuorvelAscii::IsLowerHex(Expected))
		{
			return Fail(OutError, FString(Messages::InvalidResourceSha256) + Entry.Key);
		}
		const FString ResourcePath = FPaths::Combine(Directory, Entry.Key);
		if (!QuorvelFiles::IsLinkFreePath(ResourcePath))
		{
			return Fail(OutError, FString(Messages::ResourceMissing) + Entry.Key);
		}
		FString Actual;
		if (!QuorvelFiles::Sha256File(ResourcePath, Actual, OutError))
		{
			return false;
		}
		// Expected is known to be lower case by now, so ignoring case matters only for the
		// spelling that Sha256File returns.
		if (!Actual.Equals(Expected, ESearchCase::IgnoreCase))
		{
			return Fail(OutError, FString(Messages::ResourceMismatch) + Entry.Key);
		}
	}
	return true;
}

bool QuorvelAuthoringPaths::InstallCoreRedirects(FString& OutError)
{
	if (GCoreRedirectsInstalled.load())
	{
		return true;
	}
	if (GConfig == nullptr)
	{
		return Fail(OutError, Messages::NoRedirectConfig);
	}
	const FString IniPath = FPaths::Combine(LayoutDirectory(), RedirectsFile);
	// The file is loaded first because ReadRedirectsFromIni looks its section up in GConfig under
	// this path.
	if (!GConfig->LoadFile(IniPath) || FCoreRedirects::ReadRedirectsFromIni(IniPath) == 0)
	{
		return Fail(OutError, Messages::RedirectsFailed);
	}
	GCoreRedirectsInstalled.store(true);
	return true;
}

bool QuorvelAuthoringPaths::IsBuiltinAuthoringLayoutBlock(const FJsonObject& Object)
{
	const TSharedPtr<FJsonObject>* Block = nullptr;
	// CheckIdentity needs four fields, so a count of exactly four leaves no room for an extra one.
	if (!Object.TryGetObjectField(TEXT("authoringLayout"), Block) || (*Block)->Values.Num() != 4)
	{
		return false;
	}
	const TArray<TSharedPtr<FJsonValue>>* Modules = CheckIdentity(**Block);
	if (Modules == nullptr)
	{
		return false;
	}
	// Position matters here, unlike in Validate. Index fits BuiltinModules because CheckIdentity
	// compared the two lengths.
	for (int32 Index = 0; Index < Modules->Num(); ++Index)
	{
		FString Name;
		if (!IsString((*Modules)[Index], Name) || !Name.Equals(BuiltinModules[Index], ESearchCase::IgnoreCase))
		{
			return false;
		}
	}
	return true;
}

void QuorvelAuthoringPaths::Private::ResetCoreRedirectsInstalled()
{
	GCoreRedirectsInstalled.store(false);
}
