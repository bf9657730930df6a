/*
 * Records what the asset adapters report for a list of packages as one JSON document. Main reads
 * the package list and the output path, hands each name to SnapshotPackage and joins the returned
 * lines into a single array. SnapshotPackage loads the package, finds its asset and turns each
 * reported field into one line. A failure becomes a line as well, so one bad package does not stop
 * the others.
 */
#include "QuorvelAdapterSnapshotCommandlet.h"

#include "Adapters/QuorvelAssetSnapshot.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelTypes.h"

#include "Dom/JsonObject.h"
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

	// The records of one package's asset, or the reason there are none.
	TArray<FString> SnapshotPackage(const FString& Name)
	{
		TSharedRef<FJsonObject> Failure = MakeShared<FJsonObject>();
		Failure->SetStringField(TEXT("package"), Name);
		// The name is checked first, so LoadPackage is not given a malformed path. The asset is
		// then looked up by the package's short name: for /Game/Props/Crate it must be an object
		// called Crate in that package.
		UPackage* Package = FPackageName::IsValidLongPackageName(Name) ? LoadPackage(nullptr, *Name, LOAD_NoWarn | LOAD_Quiet) : nullptr;
		UObject* Asset = Package ? FindObject<UObject>(Package, *FPackageName::GetShortName(Name)) : nullptr;
		if (!Asset)
		{
			Failure->SetStringField(TEXT("error"), TEXT("cannot load the package's asset"));
			return {Line(Failure)};
		}
		FQuorvelAssetRule Rule;
		Rule.AssetPath = FSoftObjectPath(Asset);
		Rule.bPublic = true;
		Rule.bEditable = false;
		TArray<FQuorvelAssetFieldInfo> Fields;
		FString Error;
		if (!QuorvelAssetAdapters::Snapshot(Asset, Rule, Fields, Error))
		{
			Failure->SetStringField(TEXT("error"), Error);
			return {Line(Failure)};
		}
		TArray<FString> Lines;
		for (const FQuorvelAssetFieldInfo& Field : Fields)
		{
			TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
			Record->SetStringField(TEXT("package"), Name);
			Record->SetStringField(TEXT("path"), Field.Path);
			Record->SetStringField(TEXT("signature"), Field.Signature);
			Record->SetStringField(TEXT("value"), Field.BaselineValue);
			Record->SetBoolField(TEXT("public"), Field.bPublic);
			Record->SetBoolField(TEXT("editable"), Field.bEditable);
			Lines.Add(Line(Record));
		}
		return Lines;
	}
}

int32 UQuorvelAdapterSnapshotCommandlet::Main(const FString& Params)
{
	FString List;
	FString Out;
	TArray<FString> Packages;
	// The last argument keeps the value from ending at a comma; with the default,
	// "/Game/A,/Game/B" would be cut to "/Game/A".
	if (FParse::Value(*Params, TEXT("Packages="), List, false))
	{
		List.ParseIntoArray(Packages, TEXT(","), true);
	}
	if (Packages.IsEmpty() || !FParse::Value(*Params, TEXT("Out="), Out))
	{
		UE_LOG(LogQuorvel, Error, TEXT("usage: -run=QuorvelAdapterSnapshot -Packages=<package>,<package>... -Out=<file>"));
		return 2;
	}
	// Loaded in the order given; written in package order, so the order of loading shows nowhere.
	TMap<FString, TArray<FString>> ByPackage;
	for (const FString& Name : Packages)
	{
		// Adding a name again replaces its entry, so a package listed twice is written once.
		ByPackage.Add(Name, SnapshotPackage(Name));
	}
	ByPackage.KeySort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	FString Text = TEXT("{\"records\": [\n");
	bool bFirst = true;
	for (const TPair<FString, TArray<FString>>& Package : ByPackage)
	{
		for (const FString& Record : Package.Value)
		{
			// The separator goes in front of every record but the first. bFirst spans all
			// packages, so one that yields no lines leaves no stray comma.
			Text += (bFirst ? TEXT("") : TEXT(",\n")) + Record;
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
	UE_LOG(LogQuorvel, Display, TEXT("Source records of %d packages written to %s"), ByPackage.Num(), *Out);
	return 0;
}
