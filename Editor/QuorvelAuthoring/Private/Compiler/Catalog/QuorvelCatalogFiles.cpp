/*
 * Turns the collected usage, the package selection, the Mod's types and the Contract's identity
 * into four JSON files. Each file has a builder that only lays out an object, and WriteAll calls
 * the builders, turns the results into text and writes them. Data held in sets is sorted on the
 * way, so equal input gives equal text, while plain arrays keep the order their owner gave them.
 * The deduplication and checks of usage happen earlier, in FQuorvelCatalogUsage; the builders
 * report no errors, and only writing can fail.
 */
#include "Compiler/Catalog/QuorvelCatalogFiles.h"

#include "Compiler/Catalog/QuorvelCatalogUsage.h"
#include "Compiler/Catalog/QuorvelReplicationSchema.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelTypes.h"

#include "Dom/JsonValue.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
	constexpr int32 NetworkProtocol = 1;
	constexpr int32 CatalogFormatVersion = 1;

	const TCHAR* AccessWord(EQuorvelAccess Access)
	{
		switch (Access)
		{
		case EQuorvelAccess::Public:
			return TEXT("public");
		case EQuorvelAccess::Protected:
			return TEXT("protected");
		// Private shares the default with any value that has no case of its own, so an unknown
		// access is written as the narrowest word.
		default:
			return TEXT("private");
		}
	}

	TSharedRef<FJsonObject> MemberToJson(const FQuorvelMemberInfo& Member)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("name"), Member.Name.ToString());
		Object->SetStringField(TEXT("declaringClass"), Member.DeclaringClass);
		Object->SetStringField(TEXT("signature"), Member.Signature);
		// There are only two words: whatever is not a property is written as a function. The
		// Contract-side KindWord in the usage collector makes the same choice, and the two must
		// stay alike for members to be matched by kind.
		Object->SetStringField(TEXT("kind"), Member.Kind == EQuorvelMemberKind::Property ? TEXT("property") : TEXT("function"));
		Object->SetStringField(TEXT("access"), AccessWord(Member.Access));
		Object->SetBoolField(TEXT("call"), Member.bCallable);
		Object->SetBoolField(TEXT("read"), Member.bReadable);
		Object->SetBoolField(TEXT("write"), Member.bWritable);
		Object->SetBoolField(TEXT("override"), Member.bOverridable);
		Object->SetStringField(TEXT("reason"), Member.Reason);
		return Object;
	}

	TSharedRef<FJsonObject> UsedHost(const FQuorvelCatalogUsage& Usage)
	{
		// Members keep the order in which they were recorded, as Usage.Members is a list and not a
		// set. That order follows the order of the recording calls.
		TArray<TSharedPtr<FJsonValue>> Members;
		for (const FQuorvelCatalogUsage::FMember& Member : Usage.Members)
		{
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("classPath"), Member.ClassPath);
			Entry->SetStringField(TEXT("name"), Member.Name);
			Entry->SetStringField(TEXT("kind"), Member.Kind);
			Entry->SetStringField(TEXT("signature"), Member.Signature);
			Members.Add(MakeShared<FJsonValueObject>(Entry));
		}
		// Events are taken as they stand: CollectEvents has already sorted them by id without
		// regard to case, a different order from the code-unit order of the string arrays below.
		TArray<TSharedPtr<FJsonValue>> Events;
		for (const FQuorvelCatalogUsage::FEvent& Event : Usage.Events)
		{
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("eventId"), Event.EventId);
			Entry->SetStringField(TEXT("signature"), Event.Signature);
			Events.Add(MakeShared<FJsonValueObject>(Entry));
		}
		using namespace QuorvelCatalogFiles;
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetArrayField(TEXT("types"), ToJsonArray(SortedByCodeUnits(Usage.UsedTypes)));
		Object->SetArrayField(TEXT("members"), Members);
		Object->SetArrayField(TEXT("assets"), ToJsonArray(SortedByCodeUnits(Usage.UsedAssets)));
		Object->SetArrayField(TEXT("maps"), ToJsonArray(SortedByCodeUnits(Usage.UsedMaps)));
		Object->SetArrayField(TEXT("events"), Events);
		return Object;
	}

	TSharedRef<FJsonObject> NetworkCompatibility(const FQuorvelCatalogUsage& Usage)
	{
		// The digest is made from the same sorted lines that are written as the schema. Both must
		// come from this one array, or a reader that computes the digest from the listed lines
		// could get another result. Sorting first also keeps the order in which classes were
		// recorded out of the digest.
		const TArray<FString> Lines = QuorvelReplicationSchema::Sorted(Usage.ReplicationLines);
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetNumberField(TEXT("protocol"), NetworkProtocol);
		Object->SetArrayField(TEXT("replicationSchema"), QuorvelCatalogFiles::ToJsonArray(Lines));
		Object->SetStringField(TEXT("replicationDigest"), QuorvelReplicationSchema::Digest(Lines));
		return Object;
	}

	// Leaves the key out altogether when there are no entries, so a reader must treat a missing
	// key as an empty list.
	void SetWhenNotEmpty(FJsonObject& Object, const TCHAR* Key, const TArray<TSharedPtr<FJsonValue>>& Entries)
	{
		if (Entries.Num() > 0)
		{
			Object.SetArrayField(Key, Entries);
		}
	}
}

TSharedRef<FJsonObject> QuorvelCompiler::TypeToJson(const FQuorvelTypeInfo& Type)
{
	TArray<TSharedPtr<FJsonValue>> Members;
	for (const FQuorvelMemberInfo& Member : Type.Members)
	{
		Members.Add(MakeShared<FJsonValueObject>(MemberToJson(Member)));
	}
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("stableId"), Type.StableId);
	Object->SetStringField(TEXT("classPath"), Type.ClassPath.ToString());
	Object->SetStringField(TEXT("parentClassPath"), Type.ParentClassPath);
	// Ancestors are ordered data, nearest parent first for the types AddModType makes, and must
	// not be sorted like the name sets.
	Object->SetArrayField(TEXT("ancestors"), QuorvelCatalogFiles::ToJsonArray(Type.Ancestors));
	Object->SetBoolField(TEXT("abstract"), Type.bAbstract);
	Object->SetStringField(TEXT("sourceModId"), Type.SourceModId);
	Object->SetBoolField(TEXT("inherit"), Type.bAllowInheritance);
	Object->SetBoolField(TEXT("instantiate"), Type.bAllowInstantiation);
	Object->SetBoolField(TEXT("queryDerived"), Type.bAllowDerivedQueries);
	Object->SetBoolField(TEXT("publishDescendants"), Type.bAllowModDescendants);
	Object->SetBoolField(TEXT("exposeInstances"), Type.bAllowInstanceExposure);
	Object->SetArrayField(TEXT("members"), Members);
	return Object;
}

TArray<TSharedPtr<FJsonValue>> QuorvelCatalogFiles::ToJsonArray(const TArray<FString>& Strings)
{
	TArray<TSharedPtr<FJsonValue>> Values;
	// The size is known, so one allocation holds all values; the result has the same order and
	// length as Strings, and an empty input gives an empty array.
	Values.Reserve(Strings.Num());
	for (const FString& String : Strings)
	{
		Values.Add(MakeShared<FJsonValueString>(String));
	}
	return Values;
}

TArray<FString> QuorvelCatalogFiles::SortedByCodeUnits(const TSet<FString>& Strings)
{
	TArray<FString> Result = Strings.Array();
	// A set has no order of its own to rely on, so the comparison fixes one. It tells case: "Zoo"
	// comes before "apple", because "Z" is 90 and "a" is 97. An ordering that ignores case would
	// put "apple" first and change the written files.
	Result.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	return Result;
}

TSharedRef<FJsonObject> QuorvelCatalogFiles::HostUsage(const FQuorvelCatalogUsage& Usage)
{
	TArray<TSharedPtr<FJsonValue>> Groups;
	for (const FQuorvelCatalogUsage::FMapGroup& Group : Usage.MapGroups)
	{
		// Going through a set allows the common sort and drops repeats that differ only in case.
		// It also loses the place of the map itself, which stands first in Group.Packages, so
		// "mapPath" has to name it separately.
		TSet<FString> Packages(Group.Packages);
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("mapPath"), Group.MapPath);
		Entry->SetArrayField(TEXT("packages"), ToJsonArray(SortedByCodeUnits(Packages)));
		Groups.Add(MakeShared<FJsonValueObject>(Entry));
	}
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetObjectField(TEXT("usedHost"), UsedHost(Usage));
	Object->SetArrayField(TEXT("requiredCapabilities"), ToJsonArray(SortedByCodeUnits(Usage.RequiredCapabilities)));
	Object->SetArrayField(TEXT("requiredRuntimeModules"), ToJsonArray(SortedByCodeUnits(Usage.RequiredRuntimeModules)));
	Object->SetObjectField(TEXT("networkCompatibility"), NetworkCompatibility(Usage));
	Object->SetArrayField(TEXT("overridePackages"), ToJsonArray(SortedByCodeUnits(Usage.OverridePackages)));
	Object->SetArrayField(TEXT("mapOverrideGroups"), Groups);
	SetWhenNotEmpty(*Object, TEXT("slotPatches"), Usage.SlotPatches);
	SetWhenNotEmpty(*Object, TEXT("socketPatches"), Usage.SocketPatches);
	SetWhenNotEmpty(*Object, TEXT("functionPatches"), Usage.FunctionPatches);
	// Written even when empty, unlike the patch lists around it that go through SetWhenNotEmpty; a
	// reader may count on this key being present.
	Object->SetArrayField(TEXT("asyncExecutionPatches"), Usage.AsyncExecutionPatches);
	SetWhenNotEmpty(*Object, TEXT("dataPatches"), Usage.DataPatches);
	Object->SetArrayField(TEXT("dataPatchTargets"), ToJsonArray(SortedByCodeUnits(Usage.DataPatchTargets)));
	Object->SetArrayField(TEXT("blueprintPatchTargets"), ToJsonArray(SortedByCodeUnits(Usage.BlueprintPatchTargets)));
	return Object;
}

TSharedRef<FJsonObject> QuorvelCatalogFiles::SelectedPackages(const FSelection& Selection)
{
	TArray<TSharedPtr<FJsonValue>> MapInputs;
	for (const FMapInput& Input : Selection.GeneratedMapInputs)
	{
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("package"), Input.Package);
		Entry->SetStringField(TEXT("map"), Input.Map);
		MapInputs.Add(MakeShared<FJsonValueObject>(Entry));
	}
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	// The selection's lists are written in the caller's order, with no sorting or removal of
	// repeats here. A caller that needs stable text must pass them in a stable order.
	Object->SetArrayField(TEXT("packages"), ToJsonArray(Selection.Packages));
	Object->SetArrayField(TEXT("sourceOnlyPackages"), ToJsonArray(Selection.SourceOnlyPackages));
	Object->SetArrayField(TEXT("generatedMapInputs"), MapInputs);
	return Object;
}

TSharedRef<FJsonObject> QuorvelCatalogFiles::Catalog(const FString& PluginName, const TArray<FQuorvelTypeInfo>& Types)
{
	TArray<TSharedPtr<FJsonValue>> Entries;
	for (const FQuorvelTypeInfo& Type : Types)
	{
		Entries.Add(MakeShared<FJsonValueObject>(QuorvelCompiler::TypeToJson(Type)));
	}
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetNumberField(TEXT("formatVersion"), CatalogFormatVersion);
	Object->SetStringField(TEXT("pluginName"), PluginName);
	Object->SetArrayField(TEXT("types"), Entries);
	return Object;
}

TSharedRef<FJsonObject> QuorvelCatalogFiles::HostStamp(const UQuorvelContract& Contract)
{
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("hostContract"), Contract.ContractId);
	Object->SetStringField(TEXT("gameId"), Contract.GameId);
	Object->SetNumberField(TEXT("apiVersion"), Contract.ApiVersion);
	Object->SetStringField(TEXT("engineVersion"), Contract.EngineVersion);
	Object->SetStringField(TEXT("cookProfile"), Contract.CookProfile);
	return Object;
}

FString QuorvelCatalogFiles::ToText(const TSharedRef<FJsonObject>& Object)
{
	FString Text;
	// The string writer hands its text over when it is closed, which Serialize does by default, so
	// Text may be read only after this call.
	FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}

bool QuorvelCatalogFiles::WriteAll(const FString& OutDir, const FQuorvelCatalogUsage& Usage, const FSelection& Selection, const FString& PluginName,
	const UQuorvelContract& Contract, FString& OutError)
{
	// All four objects are built before the first write, so the loop only turns them into text and
	// stores them. The array order is the order of writing: if the second write fails,
	// "host-usage.json" is already there and "catalog.json" and "host-stamp.json" are not written
	// by this call.
	const TPair<const TCHAR*, TSharedRef<FJsonObject>> Files[] = {
		{HostUsageFile, HostUsage(Usage)},
		{SelectedPackagesFile, SelectedPackages(Selection)},
		{CatalogFile, Catalog(PluginName, Usage.ModTypes)},
		{HostStampFile, HostStamp(Contract)},
	};
	for (const auto& File : Files)
	{
		if (!QuorvelFiles::WriteUtf8Atomic(FPaths::Combine(OutDir, File.Key), ToText(File.Value), OutError))
		{
			return false;
		}
	}
	return true;
}
