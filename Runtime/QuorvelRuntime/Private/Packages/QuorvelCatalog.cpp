/*
 * Reads a Mod's catalog.json and turns its entries into type records, checked against the manifest
 * and the Contract. The header is checked first, then each entry's fields, paths, ids and ancestor
 * chain, and finally the presence of the entry class. The permissions and members of a type come
 * from the game class it extends, not from the catalog. The first broken rule ends the reading
 * with its message in OutError, and OutTypes is meant for use only after a true result.
 */
#include "Dom/JsonObject.h"
#include "Common/QuorvelFailure.h"
#include "Dom/JsonValue.h"
#include "Misc/Paths.h"
#include "QuorvelAuthoringBases.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"
#include "Packages/QuorvelManifestChecks.h"
#include "Packages/QuorvelManifestInternal.h"

namespace
{
	namespace Messages = QuorvelCatalogMessages;

	constexpr int64 MaxCatalogBytes = 8 * 1024 * 1024;
	constexpr int32 MaxAncestors = 128;

	using QuorvelFailure::Fail;

	// Class paths and stable ids are unique without regard to case.
	FString CaseKey(const FString& Text)
	{
		return Text.ToLower();
	}
}

bool FQuorvelManifest::ReadCatalog(const FString& Dir, const UQuorvelContract* Contract, int32 MaxTypes, TArray<FQuorvelTypeInfo>& OutTypes, FString& OutError) const
{
	checkf(Contract != nullptr, TEXT("ReadCatalog may only be called with a loaded Contract"));
	OutTypes.Reset();

	TSharedPtr<FJsonObject> Root;
	if (!QuorvelFiles::ReadJson(FPaths::Combine(Dir, TEXT("catalog.json")), MaxCatalogBytes, Root, OutError))
	{
		return false;
	}
	double Format = 0;
	FString CatalogPlugin;
	const TArray<TSharedPtr<FJsonValue>>* Types = nullptr;
	if (!Root->TryGetNumberField(TEXT("formatVersion"), Format) || Format != 1.0 || !Root->TryGetStringField(TEXT("pluginName"), CatalogPlugin)
		|| !CatalogPlugin.Equals(PluginName, ESearchCase::IgnoreCase) || !Root->TryGetArrayField(TEXT("types"), Types) || Types->Num() > MaxTypes)
	{
		return Fail(OutError, Messages::InvalidHeader);
	}
	if (bTranslationOnly)
	{
		// A translation Mod is done here: an empty list succeeds without the entry class check at
		// the end.
		return Types->Num() == 0 || Fail(OutError, Messages::TranslationWithClasses);
	}

	// The closing slash keeps similar names apart: "/Foo/" does not match a class under
	// "/FooBar/".
	const FString NamespaceRoot = TEXT("/") + PluginName + TEXT("/");
	const FString StableIdPrefix = Id + TEXT("::");
	TSet<FString> SeenClassPaths;
	TSet<FString> SeenStableIds;
	for (const TSharedPtr<FJsonValue>& Value : *Types)
	{
		// An entry that is not an object is replaced by an empty one, so it fails the field checks
		// below and no null pointer is followed.
		const TSharedPtr<FJsonObject> Entry = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : MakeShared<FJsonObject>();
		FString ClassPath;
		FString StableId;
		FString ParentClassPath;
		if (!QuorvelManifest::RequireStrictString(*Entry, TEXT("classPath"), ClassPath, OutError)
			|| !QuorvelManifest::RequireStrictString(*Entry, TEXT("stableId"), StableId, OutError)
			|| !QuorvelManifest::RequireStrictString(*Entry, TEXT("parentClassPath"), ParentClassPath, OutError))
		{
			return false;
		}
		const TArray<TSharedPtr<FJsonValue>>* Ancestors = nullptr;
		if (!Entry->TryGetArrayField(TEXT("ancestors"), Ancestors))
		{
			return Fail(OutError, Messages::MalformedAncestors);
		}
		// The class path must also become a soft class path that names it whole: an asset part
		// longer than any name, or a zero character, would leave an empty or shorter path.
		const FSoftClassPath SoftClassPath(ClassPath);
		// For a plugin named Foo, "/Foo/Door.Door_C" passes the path rules. The lower limit on
		// Ancestors guarantees that Type.Ancestors[0] exists further down.
		if (!ClassPath.StartsWith(NamespaceRoot, ESearchCase::IgnoreCase) || !ClassPath.EndsWith(TEXT("_C"), ESearchCase::IgnoreCase)
			|| ClassPath.Contains(TEXT("..")) || !SoftClassPath.ToString().Equals(ClassPath, ESearchCase::IgnoreCase)
			|| SeenClassPaths.Contains(CaseKey(ClassPath)) || SeenStableIds.Contains(CaseKey(StableId))
			|| !StableId.StartsWith(StableIdPrefix, ESearchCase::IgnoreCase) || Ancestors->Num() < 1 || Ancestors->Num() > MaxAncestors)
		{
			return Fail(OutError, Messages::InvalidType);
		}
		bool bAbstract = false;
		if (!Entry->TryGetBoolField(TEXT("abstract"), bAbstract))
		{
			return Fail(OutError, Messages::MissingAbstract);
		}

		FQuorvelTypeInfo Type;
		TSet<FString> SeenAncestors;
		for (const TSharedPtr<FJsonValue>& AncestorValue : *Ancestors)
		{
			if (!QuorvelManifest::IsRequiredStringValue(AncestorValue))
			{
				return Fail(OutError, Messages::MalformedAncestors);
			}
			const FString Ancestor = AncestorValue->AsString();
			// A class that is its own ancestor, or an ancestor listed twice, cannot occur in a
			// single inheritance chain.
			if (Ancestor.Equals(ClassPath, ESearchCase::IgnoreCase) || SeenAncestors.Contains(CaseKey(Ancestor)))
			{
				return Fail(OutError, Messages::MalformedAncestors);
			}
			SeenAncestors.Add(CaseKey(Ancestor));
			Type.Ancestors.Add(Ancestor);
		}
		if (!Type.Ancestors[0].Equals(ParentClassPath, ESearchCase::IgnoreCase))
		{
			return Fail(OutError, Messages::FirstAncestorNotParent);
		}

		// The nearest ancestor outside the Mod's namespace is the game class it extends.
		FString HostParent;
		// The list runs from the parent upwards, so the first match is the nearest. For plugin
		// Foo, the chain "/Foo/Base.Base_C", "/Game/Enemy.Enemy_C", "/Script/Engine.Actor" gives
		// "/Game/Enemy.Enemy_C". A chain wholly inside the namespace leaves HostParent empty and
		// is refused.
		for (const FString& Ancestor : Type.Ancestors)
		{
			if (!Ancestor.StartsWith(NamespaceRoot, ESearchCase::IgnoreCase))
			{
				HostParent = Ancestor;
				break;
			}
		}
		if (HostParent.IsEmpty() || !QuorvelAuthoringBases::IsPermitted(*Contract, HostParent))
		{
			return Fail(OutError, Messages::NoPermittedHostParent + ClassPath);
		}
		// A permitted base need not have a type record. Without one both permissions stay false
		// and Members stays empty.
		const FQuorvelTypeInfo* HostType = Contract->FindType(HostParent);

		Type.StableId = StableId;
		Type.ClassPath = SoftClassPath;
		Type.ParentClassPath = ParentClassPath;
		Type.SourceModId = Id;
		Type.bAbstract = bAbstract;
		Type.bAllowInstantiation = HostType != nullptr && HostType->bAllowInstantiation && !bAbstract;
		Type.bAllowInstanceExposure = HostType != nullptr && HostType->bAllowInstanceExposure;
		if (HostType != nullptr)
		{
			Type.Members = HostType->Members;
		}
		SeenClassPaths.Add(CaseKey(ClassPath));
		SeenStableIds.Add(CaseKey(StableId));
		OutTypes.Add(MoveTemp(Type));
	}

	// A catalog without types fails here unless the Mod is translation-only, since no class path
	// was recorded.
	return SeenClassPaths.Contains(CaseKey(EntryClass)) || Fail(OutError, Messages::EntryClassAbsent);
}
