/*
 * Answers the editor's questions about what may be read, edited, referenced or overridden by
 * asking the policy and compiler code about the current Contract. InstallProtectionHooks binds
 * most of the handlers to engine slots, and RemoveProtectionHooks clears the same slots. The
 * override, socket and typed-name functions are not bound here and have to be called from
 * elsewhere. Handlers share no state, so a changed Contract takes effect on the next call.
 */
#include "Editor/QuorvelProtectionHooks.h"
#include "Editor/QuorvelPackageChecks.h"
#include "Editor/QuorvelSourceOperations.h"
#include "Compiler/QuorvelAssetReferences.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Names/QuorvelTypedNameNodes.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"

#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "KismetCompiler.h"
#include "Misc/CommandLine.h"
#include "Misc/Guid.h"
#include "Misc/Parse.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"

namespace
{
	FString PackageNameOf(const UObject* Object)
	{
		// The outermost object is the package, so a nested subobject yields the same name as the
		// asset that holds it.
		return Object->GetOutermost()->GetName();
	}
}

UQuorvelContract* QuorvelProtectionHooks::LoadContract()
{
	return QuorvelSDKWorkspace::LoadContract();
}

// Works from the widest rule to the narrowest: world, Contract, automatic policy, map record, Mod
// ownership, then the actor's class. The first rule that applies decides, so moving one changes
// the answer for actors that match several.
bool QuorvelProtectionHooks::IsAutomaticReadOnlyActor(const AActor* Actor)
{
	const UWorld* World = Actor != nullptr ? Actor->GetWorld() : nullptr;
	// Tested before the Contract is loaded, so play-in-editor actors stay editable even when there
	// is no Contract. A null actor or one without a world is also not read-only.
	if (World == nullptr || World->IsPlayInEditor())
	{
		return false;
	}
	const UQuorvelContract* Contract = LoadContract();
	if (Contract == nullptr)
	{
		return true;
	}
	const ULevel* Level = Actor->GetLevel();
	// The level's package is used rather than the actor's, because an actor stored in its own
	// external package would otherwise not lead to its map's record.
	const FString MapPackage = PackageNameOf(Level != nullptr ? static_cast<const UObject*>(Level) : Actor);
	if (QuorvelAssetPolicy::IsAutomaticReadOnlyObject(*Contract, Actor))
	{
		return true;
	}
	if (const FQuorvelAssetInfo* Map = QuorvelAssetPolicy::FindContractRecord(*Contract, MapPackage, WorldClass))
	{
		// A recorded map settles the question without looking at the class: bPublic true with
		// bEditable false is read-only, and only both flags set leave its actors editable.
		return !(Map->bPublic && Map->bEditable);
	}
	const FString ModRoot = QuorvelAssetPolicy::ActiveModRoot();
	const FString ClassPath = Actor->GetClass()->GetPathName();
	// Either the map or the actor's class lying in the Mod is enough, so a Mod class placed in a
	// map without a record stays editable.
	if (QuorvelAssetPolicy::IsUnderRoot(MapPackage, ModRoot) || QuorvelAssetPolicy::IsUnderRoot(ClassPath, ModRoot))
	{
		return false;
	}
	const FQuorvelTypeInfo* Type = Contract->FindType(ClassPath);
	// A class unknown to the Contract is read-only. For a known one either flag is enough:
	// bAllowInstantiation false with bAllowInstanceExposure true still gives an editable actor.
	return Type == nullptr || (!Type->bAllowInstantiation && !Type->bAllowInstanceExposure);
}

bool QuorvelProtectionHooks::IsReferenceableObject(const UObject* Object)
{
	// A null object skips the load and is refused by the same null test as a missing Contract.
	const UQuorvelContract* Contract = Object != nullptr ? LoadContract() : nullptr;
	if (Contract == nullptr || !QuorvelAssetPolicy::IsDependencyPolicyAvailable())
	{
		return false;
	}
	// The Contract itself may be referenced without a record of its own, but only after the
	// dependency policy was found available.
	if (Object == Contract)
	{
		return true;
	}
	const FString Package = PackageNameOf(Object);
	// A read-only dependency package needs either a Contract record or an automatic read-only
	// policy; with neither it cannot be referenced. It never falls through to the compiler's rule
	// below.
	if (QuorvelAssetPolicy::IsReadOnlyDependencyPackage(*Contract, Package))
	{
		return QuorvelAssetPolicy::IsDependencyPolicyAvailable()
			&& (QuorvelAssetPolicy::FindContractRecord(*Contract, Package) != nullptr || QuorvelAssetPolicy::LoadAutomaticReadOnlyPolicy(*Contract, Package) != nullptr);
	}
	const FString Plugin = UQuorvelExportSettings::GetActiveModPlugin();
	// An invalid active plugin name gives an empty root, so ActiveModRoot is not consulted for it.
	const FString Root = QuorvelFiles::IsPluginName(Plugin) ? QuorvelAssetPolicy::ActiveModRoot() : FString();
	return QuorvelCompiler::CanReferenceAsset(*Contract, Package, Root);
}

bool QuorvelProtectionHooks::ValidatePreviewCopy(UObject* Source, UObject* Preview, FString& OutError)
{
	const UQuorvelContract* Contract = LoadContract();
	if (Contract == nullptr)
	{
		OutError = NoContract;
		return false;
	}
	// The Contract as source is refused before the policy is asked, which leaves OutError as the
	// caller passed it.
	return Source != Contract && QuorvelAssetPolicy::ValidatePreview(*Contract, Source, Preview, OutError);
}

bool QuorvelProtectionHooks::CanReadProperty(const UObject* Object, const FProperty* Property, const FString& Path)
{
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr && Object != Contract && QuorvelAssetPolicy::CanRead(*Contract, Object, Property, Path);
}

bool QuorvelProtectionHooks::CanEditProperty(const UObject* Object, const FProperty* Property, const FString& Path)
{
	const UQuorvelContract* Contract = LoadContract();
	// The Contract object is excluded first, so no policy answer can make the rules themselves
	// editable through a property.
	return Contract != nullptr && Object != Contract && QuorvelAssetPolicy::CanEdit(*Contract, Object, Property, Path);
}

bool QuorvelProtectionHooks::CanEditTableRow(const UDataTable* Table, FName Row, const FString& FieldPath, bool bWholeRow, bool bReadOnly)
{
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr && QuorvelAssetPolicy::CanEditTableRow(*Contract, Table, Row, FieldPath, bWholeRow, bReadOnly);
}

bool QuorvelProtectionHooks::CanEditGraph(const UEdGraph* Graph)
{
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr && QuorvelAssetPolicy::CanEditGraph(*Contract, Graph);
}

bool QuorvelProtectionHooks::CanEditNode(const UEdGraphNode* Node, bool bDeclarationChange)
{
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr && QuorvelAssetPolicy::CanEditNode(*Contract, Node, bDeclarationChange ? EQuorvelNodeEdit::Declaration : EQuorvelNodeEdit::Contents);
}

bool QuorvelProtectionHooks::CanEditPin(const UEdGraphPin* Pin)
{
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr && QuorvelAssetPolicy::CanEditPin(*Contract, Pin);
}

bool QuorvelProtectionHooks::IsModOwnedObject(const UObject* Object)
{
	// Null and transient objects count as the Mod's own, since they belong to no saved package. No
	// Contract is needed for this answer.
	if (Object == nullptr || Object->GetOutermost() == GetTransientPackage())
	{
		return true;
	}
	return QuorvelAssetPolicy::IsUnderRoot(PackageNameOf(Object), QuorvelAssetPolicy::ActiveModRoot());
}

bool QuorvelProtectionHooks::CanOverrideFunction(const UBlueprint* Blueprint, const UFunction* Function)
{
	if (Blueprint == nullptr)
	{
		return false;
	}
	const FString ModRoot = QuorvelAssetPolicy::ActiveModRoot();
	// Blueprints outside the active Mod are not restricted here, and the answer comes before the
	// Contract is loaded. From here on a missing Contract refuses the override.
	if (!QuorvelAssetPolicy::IsUnderRoot(PackageNameOf(Blueprint), ModRoot))
	{
		return true;
	}
	// The function copy a function patch generates of a host Blueprint keeps the host's own
	// overrides (the graphs the host's record lists), which it must compile to be the class the
	// patch routes to; a Mod's own Blueprint overrides only what the Contract opens.
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr
		&& (QuorvelCompiler::IsHostOverrideInFunctionCopy(Blueprint, ModRoot, *Contract, Function)
			|| QuorvelCompiler::CanOverrideModFunction(Blueprint, UQuorvelExportSettings::GetActiveModPlugin(), *Contract, Function, EQuorvelBlueprintRole::ModOwned));
}

bool QuorvelProtectionHooks::CanAddSocket(UObject* Asset)
{
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr && QuorvelAssetPolicy::CanAddSocket(*Contract, Asset);
}

bool QuorvelProtectionHooks::CanModifySocket(UObject* Asset)
{
	const UQuorvelContract* Contract = LoadContract();
	return Contract != nullptr && QuorvelAssetPolicy::CanModifySocket(*Contract, Asset);
}

// Expands only in a process started with a selected Mod; in other runs the nodes are left as they
// are. The GUID comes from the command line and not from the active plugin setting.
void QuorvelProtectionHooks::ExpandTypedNames(const TSet<FString>& OverridePackages, FKismetCompilerContext& Context, UEdGraph* Graph)
{
	FString Selected;
	FGuid ModGuid;
	// Mid(4) drops the first four characters unchecked, and the rest must be exactly 32
	// hexadecimal digits without hyphens. A shorter or hyphenated value fails to parse and nothing
	// is expanded.
	if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelSelectedMod="), Selected) || !FGuid::ParseExact(Selected.Mid(4), EGuidFormats::Digits, ModGuid))
	{
		return;
	}
	const UBlueprint* Blueprint = Context.Blueprint;
	if (Blueprint == nullptr)
	{
		return;
	}
	const FString Package = PackageNameOf(Blueprint);
	const FString Root = TEXT("/QV_") + ModGuid.ToString(EGuidFormats::Digits) + TEXT("/");
	// Set membership of strings ignores case.
	const bool bOverride = OverridePackages.Contains(Package);
	// Both conditions are required: a "/Game/" Blueprint compiled without the bake switch keeps
	// its typed names unless it is listed as an override package.
	const bool bBake = QuorvelAssetPolicy::IsUnderRoot(Package, TEXT("/Game/")) && FParse::Param(FCommandLine::Get(), TEXT("QuorvelBakeStage"));
	if (QuorvelAssetPolicy::IsUnderRoot(Package, Root) || bOverride || bBake)
	{
		QuorvelNameMetadata::ExpandTypedNameNodes(Context, Graph, ModGuid);
	}
}

// Slots hold one handler each, so binding again replaces the earlier one. A slot added here must
// be added to RemoveProtectionHooks too, or it would keep pointing into this module after an
// unload.
void QuorvelProtectionHooks::InstallProtectionHooks()
{
	FEditorHookSlots::AutomaticReadOnlyActor.BindStatic(&IsAutomaticReadOnlyActor);
	FEditorHookSlots::ReferenceableObject.BindStatic(&IsReferenceableObject);
	FObjectHookSlots::SourceOperation.BindStatic(&QuorvelSourceOperations::CheckSourceOperation);
	FObjectHookSlots::PreviewCopyValidation.BindStatic(&ValidatePreviewCopy);
	FEditorHookSlots::PropertyRead.BindStatic(&CanReadProperty);
	FEditorHookSlots::PropertyEdit.BindStatic(&CanEditProperty);
	FEditorHookSlots::DataTableRow.BindStatic(&CanEditTableRow);
	FEditorHookSlots::GraphEdit.BindStatic(&CanEditGraph);
	FEditorHookSlots::NodeEdit.BindStatic(&CanEditNode);
	FEditorHookSlots::PinEdit.BindStatic(&CanEditPin);
	FEditorHookSlots::LoadedPackageValidation.BindStatic(&QuorvelPackageChecks::ValidateLoadedPackages);
	FEditorHookSlots::ModOwnedObject.BindStatic(&IsModOwnedObject);
}

void QuorvelProtectionHooks::RemoveProtectionHooks()
{
	FEditorHookSlots::AutomaticReadOnlyActor.Unbind();
	FEditorHookSlots::ReferenceableObject.Unbind();
	FObjectHookSlots::SourceOperation.Unbind();
	FObjectHookSlots::PreviewCopyValidation.Unbind();
	FEditorHookSlots::PropertyRead.Unbind();
	FEditorHookSlots::PropertyEdit.Unbind();
	FEditorHookSlots::DataTableRow.Unbind();
	FEditorHookSlots::GraphEdit.Unbind();
	FEditorHookSlots::NodeEdit.Unbind();
	FEditorHookSlots::PinEdit.Unbind();
	FEditorHookSlots::LoadedPackageValidation.Unbind();
	FEditorHookSlots::ModOwnedObject.Unbind();
}
