/*
 * Writes what the asset policy publishes for a list of packages, as one JSON document. Main loads
 * all the packages, then calls SnapshotPackage for each name, sorts the results by name and joins
 * their lines into one array. SnapshotPackage fills a single info structure through the policy and
 * prints it as field records, then event records, then one extra record if the asset is a world.
 * Each record starts from the same helper, so it carries its package name whatever its kind.
 */
#include "QuorvelPolicySnapshotCommandlet.h"

#include "Policy/QuorvelMapScene.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelStreamingLevelLoadScope.h"
#include "Policy/QuorvelWorldPartitionLoadScope.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelTypes.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	FString Line(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	TSharedRef<FJsonObject> Record(const FString& Package)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("package"), Package);
		return Object;
	}

	// Keeps the order of Values, since the position in the JSON array is the position in the
	// source array. An empty list still writes the field, as an empty array.
	void SetStrings(const TSharedRef<FJsonObject>& Object, const TCHAR* Name, const TArray<FString>& Values)
	{
		TArray<TSharedPtr<FJsonValue>> Array;
		for (const FString& Value : Values)
		{
			Array.Add(MakeShared<FJsonValueString>(Value));
		}
		Object->SetArrayField(Name, Array);
	}

	TArray<FString> SnapshotPackage(const FString& Name)
	{
		UPackage* Package = FPackageName::IsValidLongPackageName(Name) ? LoadPackage(nullptr, *Name, LOAD_NoWarn | LOAD_Quiet) : nullptr;
		// The asset must bear the short name of its package, as Arena does in /Game/Maps/Arena. A
		// package that loads but holds no such object ends in the same error record as one that
		// does not load.
		UObject* Asset = Package ? FindObject<UObject>(Package, *FPackageName::GetShortName(Name)) : nullptr;
		if (!Asset)
		{
			TSharedRef<FJsonObject> Failure = Record(Name);
			Failure->SetStringField(TEXT("error"), TEXT("cannot load the package's asset"));
			return {Line(Failure)};
		}
		FQuorvelAssetRule Rule;
		Rule.AssetPath = FSoftObjectPath(Asset);
		Rule.bPublic = true;
		Rule.bEditable = false;
		FQuorvelAssetInfo Info;
		// One call fills the fields, the events and the map lists of Info; the blocks below only
		// print them, so their order fixes the order of a package's lines.
		QuorvelAssetPolicy::Snapshot(Asset, Rule, Info);

		TArray<FString> Lines;
		for (const FQuorvelAssetFieldInfo& Field : Info.Fields)
		{
			TSharedRef<FJsonObject> Object = Record(Name);
			Object->SetStringField(TEXT("path"), Field.Path);
			Object->SetStringField(TEXT("signature"), Field.Signature);
			Object->SetStringField(TEXT("ownerClass"), Field.OwnerClass);
			Object->SetStringField(TEXT("memberName"), Field.MemberName.ToString());
			Object->SetStringField(TEXT("value"), Field.BaselineValue);
			Object->SetBoolField(TEXT("public"), Field.bPublic);
			Object->SetBoolField(TEXT("editable"), Field.bEditable);
			Lines.Add(Line(Object));
		}
		for (const FQuorvelEventInfo& Event : Info.Events)
		{
			TSharedRef<FJsonObject> Object = Record(Name);
			Object->SetStringField(TEXT("eventId"), Event.EventId);
			Object->SetStringField(TEXT("graph"), Event.GraphName);
			Object->SetStringField(TEXT("displayName"), Event.DisplayName);
			Object->SetStringField(TEXT("function"), Event.FunctionName.ToString());
			Object->SetStringField(TEXT("execPin"), Event.ExecPin.ToString());
			Object->SetStringField(TEXT("signature"), Event.Signature);
			Object->SetStringField(TEXT("entrySignature"), Event.EntrySignature);
			Object->SetStringField(TEXT("baseline"), Event.Baseline);
			TArray<TSharedPtr<FJsonValue>> Shared;
			for (const FQuorvelEventNodeBaseline& Node : Event.SharedNodes)
			{
				TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
				// The Digits format writes the GUID as 32 hexadecimal digits without braces or
				// hyphens.
				Entry->SetStringField(TEXT("node"), Node.NodeGuid.ToString(EGuidFormats::Digits));
				Entry->SetStringField(TEXT("baseline"), Node.Baseline);
				Shared.Add(MakeShared<FJsonValueObject>(Entry));
			}
			Object->SetArrayField(TEXT("shared"), Shared);
			Object->SetBoolField(TEXT("public"), Event.bPublic);
			Object->SetBoolField(TEXT("overridable"), Event.bOverridable);
			Lines.Add(Line(Object));
		}
		// The cast gives null for an asset that is not a world, so only maps get this last record.
		if (UWorld* World = Cast<UWorld>(Asset))
		{
			TSharedRef<FJsonObject> Object = Record(Name);
			SetStrings(Object, TEXT("mapPackages"), Info.MapPackages);
			SetStrings(Object, TEXT("mapSourcePackages"), Info.MapSourcePackages);
			SetStrings(Object, TEXT("mapSourceRoots"), Info.MapSourceRoots);
			// The legacy text as a validation builds it: with the partition's actors and the sub-levels in.
			const FQuorvelWorldPartitionLoadScope PartitionActors(World);
			const FQuorvelStreamingLevelLoadScope SubLevels(World);
			// Both scopes must still be alive while the text is built, so this call has to stay
			// inside their block. They end at its closing brace, the sub-level scope first.
			Object->SetStringField(TEXT("legacyScene"), QuorvelMapScene::BuildLegacySceneText(World));
			Lines.Add(Line(Object));
		}
		return Lines;
	}
}

int32 UQuorvelPolicySnapshotCommandlet::Main(const FString& Params)
{
	FString List;
	FString Out;
	TArray<FString> Packages;
	if (FParse::Value(*Params, TEXT("Packages="), List, false))
	{
		// Empty entries are dropped: "/Game/A,,/Game/B" gives two names, and a list of commas
		// alone gives none and ends in the usage error.
		List.ParseIntoArray(Packages, TEXT(","), true);
	}
	if (Packages.IsEmpty() || !FParse::Value(*Params, TEXT("Out="), Out))
	{
		UE_LOG(LogQuorvel, Error, TEXT("usage: -run=QuorvelPolicySnapshot -Packages=<package>,<package>... -Out=<file>"));
		return 2;
	}
	// Every package is loaded first, in the order given, so that each snapshot sees the others
	// loaded as that order left them; written in package order, so the order shows nowhere.
	for (const FString& Name : Packages)
	{
		if (FPackageName::IsValidLongPackageName(Name))
		{
			// The result is not kept, because this pass only brings packages into memory. A
			// malformed name is skipped silently here and gets its error record from
			// SnapshotPackage.
			LoadPackage(nullptr, *Name, LOAD_NoWarn | LOAD_Quiet);
		}
	}
	TMap<FString, TArray<FString>> ByPackage;
	for (const FString& Name : Packages)
	{
		ByPackage.Add(Name, SnapshotPackage(Name));
	}
	// The case-sensitive comparison orders by character code, so "/Game/B" comes before "/Game/a".
	ByPackage.KeySort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	FString Text = TEXT("{\"records\": [\n");
	bool bFirst = true;
	for (const TPair<FString, TArray<FString>>& Package : ByPackage)
	{
		for (const FString& Entry : Package.Value)
		{
			Text += (bFirst ? TEXT("") : TEXT(",\n")) + Entry;
			bFirst = false;
		}
	}
	Text += TEXT("\n]}\n");
	FString Error;
	if (!QuorvelFiles::WriteUtf8Atomic(Out, Text, Error))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Error);
		return 1;
	}
	UE_LOG(LogQuorvel, Display, TEXT("Policy records of %d packages written to %s"), ByPackage.Num(), *Out);
	return 0;
}
