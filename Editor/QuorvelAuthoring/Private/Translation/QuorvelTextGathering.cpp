/*
 * Turns the .uasset and .umap files under a Mod's Content folder into one sorted list of text
 * records without duplicates. GatherModTexts checks the workspace and passes each file to
 * GatherAsset, which loads the package, lets FQuorvelTextOwnershipArchive prefix its namespaces,
 * saves it if anything changed, and then reads the texts with the engine's gatherer. Re-keying
 * comes before reading because GatherPackageTexts rejects a text outside the Mod's namespace. One
 * FGatherState is shared by the whole run, so duplicates, conflicts and the text limit are judged
 * across assets. The first failure ends the run.
 */
#include "Translation/QuorvelTextGathering.h"

#include "Policy/QuorvelTranslationWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"
#include "QuorvelManifest.h"
#include "QuorvelTextIdentity.h"

#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Internationalization/StringTable.h"
#include "Internationalization/TextNamespaceUtil.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

// The length in front keeps different pairs apart: "ab" with "c" and "a" with "bc" would both read
// "abc", but become "2:abc" and "1:abc".
FString QuorvelTranslations::TextIdentityKey(const FString& Namespace, const FString& Key)
{
	return QuorvelTextIdentity::Key(Namespace, Key);
}

bool QuorvelTranslations::PropertyHoldsText(const FProperty* Property, int32 Depth)
{
	// A struct can hold an array of its own type, so the depth limit is what ends the recursion;
	// depth 32 is still examined and 33 is not. Null gives false, so a failed property lookup can
	// be passed in directly.
	if (!Property || Depth > MaxTextPropertyDepth)
	{
		return false;
	}
	if (Property->IsA<FTextProperty>())
	{
		return true;
	}
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		return PropertyHoldsText(Array->Inner, Depth + 1);
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		return PropertyHoldsText(Set->ElementProp, Depth + 1);
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		return PropertyHoldsText(Map->KeyProp, Depth + 1) || PropertyHoldsText(Map->ValueProp, Depth + 1);
	}
	if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
	{
		for (TFieldIterator<FProperty> It(Struct->Struct); It; ++It)
		{
			if (PropertyHoldsText(*It, Depth + 1))
			{
				return true;
			}
		}
	}
	return false;
}

FQuorvelTextOwnershipArchive::FQuorvelTextOwnershipArchive(UPackage* InPackage, const FString& InPrefix) : Package(InPackage), Prefix(InPrefix)
{
}

void FQuorvelTextOwnershipArchive::ProcessObject(UObject* Object)
{
	// Objects of other packages are left alone, since only this package is saved afterwards. The
	// Visited test ends reference cycles and keeps an object from being counted twice.
	if (!Object || Object->GetOutermost() != Package || Object->HasAnyFlags(RF_Transient) || Visited.Contains(Object))
	{
		return;
	}
	Visited.Add(Object);
	// HandleObjectReference re-enters this method while an object is still being walked. The outer
	// object has to be Current again afterwards, or HandleText would call Modify on the wrong one.
	UObject* const Previous = Current;
	Current = Object;
	if (UStringTable* Table = Cast<UStringTable>(Object))
	{
		// A table that already has the prefix is not touched, so a second pass over the same
		// package neither stacks prefixes nor reports a change.
		if (!Table->GetNamespace().StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			Table->Modify();
			Table->SetNamespace(Prefix + Table->GetNamespace());
			++Changes;
		}
	}
	if (const FLocalizationDataGatheringCallback* Callback = FPropertyLocalizationDataGatherer::FindGatheringCallback(Object->GetClass()))
	{
		(*Callback)(Object, *this);
	}
	else
	{
		SerializeObjectProperties(Object);
	}
	Current = Previous;
}

void FQuorvelTextOwnershipArchive::HandleObjectReference(UObject*& Object)
{
	ProcessObject(Object);
}

void FQuorvelTextOwnershipArchive::HandleText(FText& Text)
{
	const FString* Source = FTextInspector::GetSourceString(Text);
	// These texts have no namespace of their own to move. A text from a string table follows its
	// table, which ProcessObject handles.
	if (Text.IsEmpty() || Text.IsCultureInvariant() || Text.IsFromStringTable() || !Source)
	{
		return;
	}
	// A stored namespace can end in a package id in brackets. With prefix "P:", "Menu [ABC]" is
	// split into "Menu" and "ABC" and rebuilt as "P:Menu [ABC]", so the prefix goes on the
	// readable part and the id survives.
	const FString FullNamespace = FTextInspector::GetNamespace(Text).Get(FString());
	const FString PackageNamespace = TextNamespaceUtil::ExtractPackageNamespace(FullNamespace);
	const FString Stripped = TextNamespaceUtil::StripPackageNamespace(FullNamespace);
	if (Stripped.StartsWith(Prefix, ESearchCase::CaseSensitive))
	{
		return;
	}
	const FString NewNamespace = TextNamespaceUtil::BuildFullNamespace(Prefix + Stripped, PackageNamespace, true);
	FString Key = FTextInspector::GetKey(Text).Get(FString());
	// Without a key the text would have no identity, and GatherPackageTexts would skip it. An
	// existing key is kept.
	if (Key.IsEmpty())
	{
		Key = FGuid::NewGuid().ToString(EGuidFormats::Digits);
	}
	if (Current)
	{
		Current->Modify();
	}
	Text = FText::ChangeKey(NewNamespace, Key, Text);
	++Changes;
}

namespace
{
	using namespace QuorvelTranslations;

	// Runs one ownership pass over the package's objects; true when it changed anything.
	bool RekeyPackage(UPackage* Package, const TArray<UObject*>& Objects, const FString& Prefix)
	{
		FQuorvelTextOwnershipArchive Archive(Package, Prefix);
		for (UObject* Object : Objects)
		{
			Archive.ProcessObject(Object);
		}
		return Archive.GetChangeCount() > 0;
	}

	// The objects of the package that gathering looks at.
	TArray<UObject*> LiveObjects(const UPackage* Package)
	{
		TArray<UObject*> Objects;
		GetObjectsWithPackage(Package, Objects, true, RF_Transient);
		Objects.RemoveAll([](const UObject* Object) { return !Object || Object->IsGarbage(); });
		return Objects;
	}

	// A compile rebuilds the class defaults from the variables' default strings, so re-keyed text
	// defaults are written back into them first.
	void KeepRekeyedDefaults(const TArray<UObject*>& Objects)
	{
		TArray<UBlueprint*> Blueprints;
		for (UObject* Object : Objects)
		{
			if (UBlueprint* Blueprint = Cast<UBlueprint>(Object))
			{
				Blueprints.Add(Blueprint);
			}
		}
		// Every default string is written back before the first compile, because compiling can
		// replace the classes and default objects that this loop reads.
		for (UBlueprint* Blueprint : Blueprints)
		{
			UClass* Generated = Blueprint->GeneratedClass.Get();
			UObject* Defaults = Generated ? Generated->GetDefaultObject() : nullptr;
			if (!Defaults)
			{
				continue;
			}
			for (FBPVariableDescription& Variable : Blueprint->NewVariables)
			{
				const FProperty* Property = FindFProperty<FProperty>(Generated, Variable.VarName);
				// A variable without a matching property yields null here and is skipped;
				// variables that hold no text keep their default strings as they are.
				if (PropertyHoldsText(Property, 0))
				{
					FString Value;
					Property->ExportTextItem(Value, Property->ContainerPtrToValuePtr<void>(Defaults), nullptr, nullptr, PPF_None);
					Variable.DefaultValue = Value;
				}
			}
		}
		for (UBlueprint* Blueprint : Blueprints)
		{
			FKismetEditorUtilities::CompileBlueprint(Blueprint);
		}
	}

	// IndexByIdentity holds positions in Texts, so Texts may only grow while assets are being
	// gathered; GatherModTexts sorts it after the last lookup.
	struct FGatherState
	{
		FString PluginName;
		FString Prefix;
		TArray<FQuorvelLocalizedTextInfo> Texts;
		TMap<FString, int32> IndexByIdentity;
	};

	bool GatherPackageTexts(const UPackage* Package, const FString& PackageName, FGatherState& State, FString& OutError)
	{
		TArray<FGatherableTextData> Gathered;
		EPropertyLocalizationGathererResultFlags Flags = EPropertyLocalizationGathererResultFlags::Empty;
		FPropertyLocalizationDataGatherer(Gathered, Package, Flags);
		if (EnumHasAnyFlags(Flags, EPropertyLocalizationGathererResultFlags::HasTextWithInvalidPackageLocalizationID))
		{
			OutError = Messages::UnstableKeys + PackageName;
			return false;
		}
		for (const FGatherableTextData& Text : Gathered)
		{
			const FString& Source = Text.SourceData.SourceString;
			for (const FTextSourceSiteContext& Site : Text.SourceSiteContexts)
			{
				if (Site.IsEditorOnly || Site.KeyName.IsEmpty() || Source.IsEmpty())
				{
					continue;
				}
				const FString Namespace = TextNamespaceUtil::StripPackageNamespace(Text.NamespaceName);
				// Confirms the re-keying: a text that the archive did not reach still has its old
				// namespace and fails the run here instead of entering the list.
				if (!IsOwnedByMod(Namespace, State.PluginName))
				{
					OutError = Messages::NotIsolated + PackageName;
					return false;
				}
				const FString Identity = TextIdentityKey(Namespace, Site.KeyName);
				// A text used at several sites gives one record, with the spelling of its first
				// source. The same identity with "Start" in one place and "Stop" in another is a
				// conflict.
				if (const int32* Known = State.IndexByIdentity.Find(Identity))
				{
					if (!State.Texts[*Known].Source.Equals(Source, ESearchCase::IgnoreCase))
					{
						OutError = Messages::ConflictingSource + Identity;
						return false;
					}
					continue;
				}
				FQuorvelLocalizedTextInfo& Record = State.Texts.AddDefaulted_GetRef();
				Record.Namespace = Namespace;
				Record.Key = Site.KeyName;
				Record.Source = Source;
				Record.SourceHash = QuorvelFiles::Sha256Text(Source);
				State.IndexByIdentity.Add(Identity, State.Texts.Num() - 1);
				// Tested after the append, so exactly MaxGatheredTexts records pass and the next
				// one fails.
				if (State.Texts.Num() > MaxGatheredTexts)
				{
					OutError = Messages::TooManyTexts;
					return false;
				}
			}
		}
		return true;
	}

	bool GatherAsset(const FString& ContentDir, const FString& File, FGatherState& State, FString& OutError)
	{
		if (!QuorvelFiles::IsRegularPath(File))
		{
			OutError = Messages::UnsafeAssetPath;
			return false;
		}
		FString Relative = File;
		// The trailing slash marks ContentDir as the folder to be relative to; without it the
		// result would still begin with "Content/" and give a wrong package name.
		if (!FPaths::MakePathRelativeTo(Relative, *(ContentDir + TEXT("/"))) || Relative.Contains(TEXT(".."), ESearchCase::IgnoreCase))
		{
			OutError = Messages::AssetPathEscapes;
			return false;
		}
		// Passing false keeps the folders and drops the extension: "UI/Menu.uasset" becomes
		// "/<PluginName>/UI/Menu".
		const FString PackageName = TEXT("/") + State.PluginName + TEXT("/") + FPaths::GetBaseFilename(Relative, false);
		UPackage* Package = LoadPackage(nullptr, *PackageName, LOAD_NoWarn);
		if (!Package || !Package->GetName().Equals(PackageName, ESearchCase::IgnoreCase))
		{
			OutError = Messages::CannotLoadAsset + PackageName;
			return false;
		}
		if (RekeyPackage(Package, LiveObjects(Package), State.Prefix))
		{
			// Compiling can create new objects, so the live objects are listed again for both
			// steps. The second pass re-keys what the compile brought back under an old namespace;
			// its result is not needed, because the package is due for saving anyway.
			KeepRekeyedDefaults(LiveObjects(Package));
			RekeyPackage(Package, LiveObjects(Package), State.Prefix);
			if (!UPackage::SavePackage(Package, nullptr, EObjectFlags(RF_Public | RF_Standalone), *File, nullptr, nullptr, false, true, SAVE_NoError))
			{
				OutError = Messages::SaveBeforeGathering + PackageName;
				return false;
			}
		}
		return GatherPackageTexts(Package, PackageName, State, OutError);
	}
}

bool QuorvelTranslations::GatherModTexts(const FString& ProjectPath, const UQuorvelContract* Contract, TArray<FQuorvelLocalizedTextInfo>& OutTexts,
	FString& OutError)
{
	OutTexts.Reset();
	FString ResolvedPath;
	FQuorvelManifest Manifest;
	if (!ResolveWorkspace(ProjectPath, Contract, ResolvedPath, Manifest, OutError))
	{
		return false;
	}
	if (Manifest.bTranslationOnly)
	{
		OutError = Messages::GatherTranslationOnly;
		return false;
	}
	const FString ContentDir = FPaths::GetPath(ResolvedPath) / TEXT("Content");
	if (!QuorvelFiles::IsRegularPath(ContentDir))
	{
		OutError = Messages::UnsafeContentPath;
		return false;
	}
	TArray<FString> Files;
	IFileManager::Get().FindFilesRecursive(Files, *ContentDir, TEXT("*.uasset"), true, false);
	// The last argument keeps the .uasset results in the array, so the limit below covers assets
	// and maps together.
	IFileManager::Get().FindFilesRecursive(Files, *ContentDir, TEXT("*.umap"), true, false, false);
	if (Files.Num() > MaxGatheredAssets)
	{
		OutError = Messages::TooManyAssets;
		return false;
	}
	// File systems list files in differing orders. Sorting fixes which asset supplies a shared
	// text's record and which error is met first.
	Files.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });

	FGatherState State;
	State.PluginName = Manifest.PluginName;
	// The colon closes the name, so a plugin "P1" does not take "P12:Menu" for its own.
	State.Prefix = Manifest.PluginName + TEXT(":");
	for (const FString& File : Files)
	{
		if (!GatherAsset(ContentDir, File, State, OutError))
		{
			return false;
		}
	}
	State.Texts.Sort([](const FQuorvelLocalizedTextInfo& A, const FQuorvelLocalizedTextInfo& B) {
		const int32 ByNamespace = A.Namespace.Compare(B.Namespace, ESearchCase::IgnoreCase);
		return ByNamespace != 0 ? ByNamespace < 0 : A.Key.Compare(B.Key, ESearchCase::IgnoreCase) < 0;
	});
	OutTexts = MoveTemp(State.Texts);
	OutError.Reset();
	return true;
}
