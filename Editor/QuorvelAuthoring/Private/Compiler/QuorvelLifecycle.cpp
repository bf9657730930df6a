/*
 * Finds the single lifecycle Blueprint of a Mod, prepares its start and stop events and keeps the
 * Mod's JSON descriptors naming its generated class. Opening reads the workspace, looks for an
 * author Blueprint, falls back to the default entry, adds absent event nodes, compiles if it added
 * some, and then runs the validation. Validation repeats the workspace read and the search itself,
 * so it can also be called alone. It stages all descriptor changes in memory before it writes the
 * first one. No state is kept between calls; search and gate failures come back as false with a
 * text in OutError.
 */
#include "Compiler/QuorvelLifecycle.h"
#include "Common/QuorvelEditorTexts.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Lifecycle;

	// The result is false in every case, so a caller can set the error and leave in one statement.
	// Earlier content of OutError is replaced, not extended.
	bool Fail(FString& OutError, const TCHAR* Code, const FQuorvelTextId& Text)
	{
		OutError = FString(Code) + QuorvelEditorTexts::Make(Text).ToString();
		return false;
	}

	bool SameText(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	// A missing key reads as an empty string, so callers that require a value must test for empty
	// themselves.
	FString StringField(const FJsonObject& Object, const TCHAR* Key)
	{
		FString Value;
		return Object.TryGetStringField(Key, Value) ? Value : FString();
	}

	// A project without "modType" counts as an ordinary Mod and therefore needs a lifecycle
	// Blueprint.
	bool IsTranslation(const FJsonObject& Project)
	{
		return SameText(StringField(Project, TEXT("modType")), TEXT("translation"));
	}

	// The closing slash matters to the prefix tests: "/MyMod/" does not match a package under
	// "/MyMod2/".
	FString ModRootOf(const FString& PluginName)
	{
		return TEXT("/") + PluginName + TEXT("/");
	}

	// For "/MyMod/" this gives "/MyMod/__Quorvel", which covers "__QuorvelInternal" and whatever
	// else in the root starts the same way.
	FString InternalPrefix(const FString& ModRoot)
	{
		return ModRoot + TEXT("__Quorvel");
	}

	// Loads the Blueprint asset itself, hence no "_C" at the end of the path. Null when it cannot
	// be loaded; LOAD_Quiet leaves the reporting to the caller.
	UBlueprint* LoadDefaultEntry(const FString& PluginName)
	{
		const FString Package = TEXT("/") + PluginName + TEXT("/__QuorvelInternal/BP_ModEntry");
		return Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *(Package + TEXT(".BP_ModEntry")), nullptr, LOAD_Quiet));
	}

	// Compares the member name alone, not the class that declares the event, and looks in this one
	// graph only.
	bool HasEventNode(const UEdGraph& Graph, FName EventName)
	{
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			const UK2Node_Event* Event = Cast<UK2Node_Event>(Node);
			if (Event != nullptr && Event->EventReference.GetMemberName() == EventName)
			{
				return true;
			}
		}
		return false;
	}

	// The descriptor text the engine's pretty JSON writer makes (tabs, CRLF).
	bool Serialise(const TSharedRef<FJsonObject>& Object, FString& OutText)
	{
		return FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&OutText));
	}
}

// The path of the generated class, not of the asset: for "MyMod" it is
// "/MyMod/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C".
FString QuorvelLifecycle::DefaultEntryClassPath(const FString& PluginName)
{
	return TEXT("/") + PluginName + TEXT("/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C");
}

bool QuorvelLifecycle::ReadModWorkspace(const FString& ProjectFile, TSharedPtr<FJsonObject>& OutProject, FString& OutPluginName, FString& OutError)
{
	// Both outputs are cleared first and filled only after the last check, so a failed read never
	// leaves a half-filled pair.
	OutProject.Reset();
	OutPluginName.Empty();
	FString ReadError;
	TSharedPtr<FJsonObject> Project;
	if (!SameText(FPaths::GetCleanFilename(ProjectFile), ProjectFileName) || !QuorvelFiles::ReadJson(ProjectFile, MaxDescriptorBytes, Project, ReadError))
	{
		return Fail(OutError, TEXT("QV3670: "), Texts::InvalidWorkspace);
	}
	const FString PluginName = StringField(*Project, TEXT("pluginName"));
	// The folder ties the file to its plugin: "MyMod/Mod.qvelproject" needs "pluginName" to be
	// "MyMod" in any case. Callers receive the descriptor's spelling, not the folder's.
	if (PluginName.IsEmpty() || !SameText(FPaths::GetCleanFilename(FPaths::GetPath(ProjectFile)), PluginName))
	{
		return Fail(OutError, TEXT("QV3670: "), Texts::InvalidWorkspace);
	}
	OutProject = Project;
	OutPluginName = PluginName;
	return true;
}

bool QuorvelLifecycle::IsAuthorLifecycleBlueprint(const UBlueprint* Blueprint, const FString& ModRoot)
{
	// IsAsset leaves out Blueprints that are not standalone assets, such as the one inside a
	// level.
	if (Blueprint == nullptr || !Blueprint->IsAsset() || Blueprint->ParentClass == nullptr || !Blueprint->ParentClass->IsChildOf(UQuorvelEntry::StaticClass()))
	{
		return false;
	}
	// The Mod's internal folder is excluded, so the default entry never competes with an author's
	// Blueprint.
	const FString Package = Blueprint->GetOutermost()->GetName();
	return Package.StartsWith(ModRoot, ESearchCase::IgnoreCase) && !Package.StartsWith(InternalPrefix(ModRoot), ESearchCase::IgnoreCase);
}

bool QuorvelLifecycle::FindLifecycleBlueprint(const FString& PluginName, UBlueprint*& OutBlueprint, FString& OutError)
{
	OutBlueprint = nullptr;
	const FString ModRoot = ModRootOf(PluginName);
	IAssetRegistry& Registry = IAssetRegistry::Get();
	// Makes the Mod's saved assets known to the registry even if its background scan has not
	// reached them yet.
	Registry.ScanPathsSynchronous({TEXT("/") + PluginName}, false);
	TArray<FAssetData> Assets;
	Registry.GetAssetsByPath(FName(*(TEXT("/") + PluginName)), Assets, true);

	TArray<UBlueprint*> Found;
	for (const FAssetData& Asset : Assets)
	{
		if (Asset.PackageName.ToString().StartsWith(InternalPrefix(ModRoot), ESearchCase::IgnoreCase) || Asset.AssetClass != UBlueprint::StaticClass()->GetFName())
		{
			continue;
		}
		FString NativeParent;
		// The tag names the nearest native ancestor, so unrelated Blueprints are dropped here
		// without being loaded.
		if (!Asset.GetTagValue(TEXT("NativeParentClass"), NativeParent))
		{
			continue;
		}
		// Only a class already loaded counts: nothing is loaded to find it.
		const UClass* Parent = Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *FPackageName::ExportTextPathToObjectPath(NativeParent)));
		if (Parent == nullptr || !Parent->IsChildOf(UQuorvelEntry::StaticClass()))
		{
			continue;
		}
		// This loads the Blueprint. The tag was only a first sieve; the full test needs the real
		// ParentClass.
		UBlueprint* Blueprint = Cast<UBlueprint>(Asset.GetAsset());
		if (IsAuthorLifecycleBlueprint(Blueprint, ModRoot))
		{
			Found.AddUnique(Blueprint);
		}
	}
	// Also takes Blueprints in memory that the registry pass skipped, including those of Blueprint
	// subclasses, which its exact class test leaves out. AddUnique keeps one found by both passes
	// from counting as two.
	for (TObjectIterator<UBlueprint> It; It; ++It)
	{
		if (IsAuthorLifecycleBlueprint(*It, ModRoot))
		{
			Found.AddUnique(*It);
		}
	}
	// Finding none is a success with a null output; the callers then fall back to the default
	// entry.
	if (Found.Num() <= 1)
	{
		OutBlueprint = Found.Num() == 1 ? Found[0] : nullptr;
		return true;
	}
	TArray<FString> Names;
	for (const UBlueprint* Blueprint : Found)
	{
		Names.Add(Blueprint->GetPathName());
	}
	// Sorted so that the message does not depend on the order of discovery.
	Names.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
	// Fail overwrites OutError, so the list must be appended after it.
	Fail(OutError, TEXT("QV3671: "), Texts::OnlyOne);
	OutError += TEXT("\n") + FString::Join(Names, TEXT("\n"));
	return false;
}

// Works on the first event graph page only. The caller has to compile when this returns true.
bool QuorvelLifecycle::EnsureLifecycleEvents(UBlueprint* Blueprint)
{
	if (Blueprint == nullptr || Blueprint->ParentClass == nullptr || !Blueprint->ParentClass->IsChildOf(UQuorvelEntry::StaticClass())
		|| Blueprint->UbergraphPages.Num() == 0 || Blueprint->UbergraphPages[0] == nullptr)
	{
		return false;
	}
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	const UEdGraphSchema_K2* Schema = Cast<UEdGraphSchema_K2>(Graph->GetSchema());
	int32 PositionY = 0;
	bool bAdded = false;
	for (const TCHAR* Name : {TEXT("OnModStart"), TEXT("OnModStop")})
	{
		const FName EventName(Name);
		if (HasEventNode(*Graph, EventName))
		{
			// An existing event still takes up a slot: with OnModStart present, a new OnModStop is
			// asked for at 200 instead of 0.
			PositionY += 200;
			continue;
		}
		UK2Node_Event* Event = FKismetEditorUtilities::AddDefaultEventNode(Blueprint, Graph, EventName, UQuorvelEntry::StaticClass(), PositionY);
		// The other event is still tried, and a node that was not made does not count as added.
		if (Event == nullptr)
		{
			continue;
		}
		UK2Node_CallParentFunction* Call = Graph->CreateIntermediateNode<UK2Node_CallParentFunction>();
		// The function must be set before the pins are allocated, because the pins are built from
		// its signature; FindPin below in turn needs them.
		Call->SetFromFunction(UQuorvelEntry::StaticClass()->FindFunctionByName(EventName));
		Graph->AddNode(Call, false, false);
		Call->CreateNewGuid();
		Call->PostPlacedNewNode();
		Call->AllocateDefaultPins();
		Call->NodePosX = Event->NodePosX + 320;
		Call->NodePosY = Event->NodePosY;
		UEdGraphPin* Then = Event->FindPin(UEdGraphSchema_K2::PN_Then);
		UEdGraphPin* Execute = Call->FindPin(UEdGraphSchema_K2::PN_Execute);
		if (Schema != nullptr && Then != nullptr && Execute != nullptr)
		{
			Schema->TryCreateConnection(Then, Execute);
		}
		PositionY += 200;
		bAdded = true;
	}
	if (bAdded)
	{
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
	}
	return bAdded;
}

bool QuorvelLifecycle::OpenLifecycleBlueprint(const FString& ProjectFile, UBlueprint*& OutBlueprint, FString& OutError)
{
	OutBlueprint = nullptr;
	TSharedPtr<FJsonObject> Project;
	FString PluginName;
	if (!ReadModWorkspace(ProjectFile, Project, PluginName, OutError))
	{
		return false;
	}
	if (IsTranslation(*Project))
	{
		return Fail(OutError, TEXT("QV3674: "), Texts::TranslationOnly);
	}
	UBlueprint* Blueprint = nullptr;
	if (!FindLifecycleBlueprint(PluginName, Blueprint, OutError))
	{
		return false;
	}
	// An author's Blueprint wins over the default entry.
	Blueprint = Blueprint != nullptr ? Blueprint : LoadDefaultEntry(PluginName);
	if (Blueprint == nullptr)
	{
		return Fail(OutError, TEXT("QV3673: "), Texts::DefaultMissing);
	}
	// Set before the gate runs, so a false return may still carry the Blueprint, for instance one
	// with compile errors that the author has to see.
	OutBlueprint = Blueprint;
	// Compiling first lets the gate judge the status of the graph with its new nodes.
	if (EnsureLifecycleEvents(Blueprint))
	{
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
	}
	return ValidateLifecycleBlueprints(ProjectFile, OutError);
}

bool QuorvelLifecycle::QueueEntryClassUpdate(const FString& Path, const FJsonObject& Current, const FString& ClassPath, bool bOnlyWhenPresent,
	TArray<FStagedDescriptor>& InOutStaged, FString& OutError)
{
	FString Present;
	// HasField catches a key whose value is no string. Present then stays empty, so the key counts
	// as present but different and is rewritten.
	const bool bHasKey = Current.TryGetStringField(TEXT("entryClass"), Present) || Current.HasField(TEXT("entryClass"));
	if ((bHasKey && SameText(Present, ClassPath)) || (bOnlyWhenPresent && !bHasKey))
	{
		return true;
	}
	// The file is read again so that Current stays untouched and Previous holds the exact text a
	// rollback must write back.
	FStagedDescriptor Staged;
	Staged.Path = Path;
	TSharedPtr<FJsonObject> Object;
	FString ReadError;
	if (!QuorvelFiles::ReadJson(Path, MaxDescriptorBytes, Object, ReadError) || !FFileHelper::LoadFileToString(Staged.Previous, *Path))
	{
		OutError = ReadError + TEXT(" :: ") + Path;
		return false;
	}
	Object->SetStringField(TEXT("entryClass"), ClassPath);
	if (!Serialise(Object.ToSharedRef(), Staged.Next))
	{
		OutError = TEXT("QV1003: JSON cannot be written :: ") + Path;
		return false;
	}
	InOutStaged.Add(MoveTemp(Staged));
	return true;
}

bool QuorvelLifecycle::ValidateLifecycleBlueprints(const FString& ProjectFile, FString& OutError)
{
	TSharedPtr<FJsonObject> Project;
	FString PluginName;
	if (!ReadModWorkspace(ProjectFile, Project, PluginName, OutError))
	{
		return false;
	}
	// A translation Mod has no lifecycle Blueprint, so it passes without its other descriptors
	// being read.
	if (IsTranslation(*Project))
	{
		return true;
	}
	UBlueprint* Author = nullptr;
	if (!FindLifecycleBlueprint(PluginName, Author, OutError))
	{
		return false;
	}
	const UBlueprint* Lifecycle = Author != nullptr ? Author : LoadDefaultEntry(PluginName);
	if (Lifecycle == nullptr)
	{
		return Fail(OutError, TEXT("QV3673: "), Texts::DefaultMissing);
	}
	if (Lifecycle->GeneratedClass == nullptr || Lifecycle->Status == BS_Error)
	{
		return Fail(OutError, TEXT("QV3672: "), Texts::CompileFirst);
	}
	const FString ClassPath = Lifecycle->GeneratedClass->GetPathName();

	const FString Folder = FPaths::GetPath(ProjectFile);
	const FString ProjectJson = Folder / TEXT("project.json");
	const FString Template = Folder / TEXT("manifest.template.json");
	TSharedPtr<FJsonObject> ProjectInfo;
	TSharedPtr<FJsonObject> Manifest;
	if (!QuorvelFiles::ReadJson(ProjectJson, MaxDescriptorBytes, ProjectInfo, OutError) || !QuorvelFiles::ReadJson(Template, MaxDescriptorBytes, Manifest, OutError))
	{
		return false;
	}
	// An author's class must already be named in the manifest template. The staging below can
	// therefore change the template only when the default entry is in use.
	if (Author != nullptr && !SameText(StringField(*Manifest, TEXT("entryClass")), ClassPath))
	{
		return Fail(OutError, TEXT("QV3671: "), Texts::OnlyOne);
	}
	// The three files must agree on a non-empty id, and the namespace must equal the plugin name.
	// This runs before staging, so descriptors of different Mods are never rewritten together.
	const FString Id = StringField(*Project, TEXT("id"));
	if (Id.IsEmpty() || !SameText(Id, StringField(*ProjectInfo, TEXT("id"))) || !SameText(Id, StringField(*Manifest, TEXT("id")))
		|| !SameText(StringField(*ProjectInfo, TEXT("namespace")), PluginName))
	{
		return Fail(OutError, TEXT("QV3670: "), Texts::InvalidWorkspace);
	}

	// The two JSON files receive the key if they lack it; the project file is changed only if it
	// already has one. If one staging fails, nothing has been written yet.
	TArray<FStagedDescriptor> Staged;
	if (!QueueEntryClassUpdate(ProjectJson, *ProjectInfo, ClassPath, false, Staged, OutError)
		|| !QueueEntryClassUpdate(Template, *Manifest, ClassPath, false, Staged, OutError)
		|| !QueueEntryClassUpdate(ProjectFile, *Project, ClassPath, true, Staged, OutError))
	{
		return false;
	}
	// When all descriptors already name the class, Staged is empty and no file is touched.
	for (int32 Index = 0; Index < Staged.Num(); ++Index)
	{
		if (QuorvelFiles::WriteUtf8Atomic(Staged[Index].Path, Staged[Index].Next, OutError))
		{
			continue;
		}
		// Puts back the files written before the failing one: if index 2 fails, 0 and 1 are
		// restored. A failed restore adds its text to the error, and the remaining ones are still
		// tried.
		for (int32 Back = 0; Back < Index; ++Back)
		{
			FString BackError;
			if (!QuorvelFiles::WriteUtf8Atomic(Staged[Back].Path, Staged[Back].Previous, BackError))
			{
				OutError += TEXT("\n") + BackError;
			}
		}
		return false;
	}
	return true;
}

bool QuorvelLifecycle::RefuseSecondLifecycleBlueprint(const FString&, FString& OutError)
{
	return Fail(OutError, TEXT("QV3671: "), Texts::AlreadyExists);
}
