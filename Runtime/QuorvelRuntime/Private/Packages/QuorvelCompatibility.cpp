/*
 * Decides whether a Mod's manifest fits the running game by comparing what it declares with what
 * the Contract publishes. CheckCompatibility starts with identity and build proofs, then walks
 * each declared list; the first mismatch writes OutError and returns false. Small lookup helpers
 * scan the Contract's arrays and return the first match, and the permission checks build on them.
 * PropertyTypeText and FunctionSignatureText turn reflected properties and functions into
 * comparable text. ValidateFunctionPatchMetadata is a separate step for a patch asset that is
 * already loaded.
 */
#include "GameFramework/Actor.h"
#include "Common/QuorvelFailure.h"
#include "Misc/CoreMisc.h"
#include "Misc/EngineVersion.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelManifest.h"
#include "Packages/QuorvelManifestChecks.h"
#include "Packages/QuorvelFunctionPatchTexts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	namespace Messages = QuorvelCompatibilityMessages;

	// Every comparison of these checks is a whole-text comparison that ignores case.
	bool Same(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	bool StartsWith(const FString& Text, const FString& Prefix)
	{
		return Text.StartsWith(Prefix, ESearchCase::IgnoreCase);
	}

	bool Contains(const TArray<FString>& List, const FString& Text)
	{
		for (const FString& Entry : List)
		{
			if (Same(Entry, Text))
			{
				return true;
			}
		}
		return false;
	}

	using QuorvelFailure::Fail;

	// The result points into the Contract's own array, so it holds only as long as that array is
	// unchanged. Null means the id is not declared.
	const FQuorvelCapabilityInfo* FindCapability(const UQuorvelContract& Contract, const FString& Id)
	{
		for (const FQuorvelCapabilityInfo& Capability : Contract.AuthoringCapabilities)
		{
			if (Same(Capability.Id, Id))
			{
				return &Capability;
			}
		}
		return nullptr;
	}

	const FQuorvelCapabilityProofInfo* FindProof(const UQuorvelContract& Contract, const FString& Target)
	{
		for (const FQuorvelCapabilityProofInfo& Proof : Contract.RuntimeCapabilityProofs)
		{
			if (Same(Proof.Target, Target))
			{
				return &Proof;
			}
		}
		return nullptr;
	}

	// The plugin must be listed as enabled and also have evidence. The first evidence entry with
	// its name decides, and a later one of the same name is not tried. An empty Version passes, as
	// only its length is limited.
	bool HasValidPluginEvidence(const FQuorvelCapabilityProofInfo& Proof, const FString& Plugin)
	{
		if (!Contains(Proof.EnabledPlugins, Plugin))
		{
			return false;
		}
		for (const FQuorvelPluginBuildProof& Evidence : Proof.PluginEvidence)
		{
			if (Same(Evidence.Name, Plugin))
			{
				return IsSha256Hex(Evidence.DescriptorSha256) && Evidence.Version.Len() <= 128;
			}
		}
		return false;
	}

	bool CheckBuildProofs(const FQuorvelManifest& Manifest, const UQuorvelContract& Contract, FString& OutError)
	{
		TArray<FString> Targets = {TEXT("Game")};
		// A dedicated server needs the Server proof. Other processes check it only when the
		// Contract carries one, so a Contract with just a Game proof is enough for them.
		if (IsRunningDedicatedServer() || FindProof(Contract, TEXT("Server")) != nullptr)
		{
			Targets.Add(TEXT("Server"));
		}
		for (const FString& Target : Targets)
		{
			const FQuorvelCapabilityProofInfo* Proof = FindProof(Contract, Target);
			// Matching ContractId ties the proof to this Contract; a proof made for another one
			// counts as absent.
			if (Proof == nullptr || !Same(Proof->ContractId, Contract.ContractId) || !IsSha256Hex(Proof->PluginSourceSha256)
				|| !IsSha256Hex(Proof->ExecutableSha256))
			{
				return Fail(OutError, Messages::NoBuildProof + Target);
			}
			for (const FString& Module : Manifest.RequiredRuntimeModules)
			{
				if (!Contains(Proof->LinkedModules, Module))
				{
					return Fail(OutError, Messages::ProofTargetPrefix + Target + Messages::ProofLacksModule + Module);
				}
			}
			for (const FString& Id : Manifest.RequiredCapabilities)
			{
				// A capability the Contract does not declare is reported by the capability rule.
				const FQuorvelCapabilityInfo* Capability = FindCapability(Contract, Id);
				if (Capability == nullptr)
				{
					continue;
				}
				// A capability brings its own modules and plugins, which must be proven even when
				// the manifest does not list them itself.
				for (const FString& Module : Capability->RuntimeModules)
				{
					if (!Contains(Proof->LinkedModules, Module))
					{
						return Fail(OutError, Messages::ProofLacksCapabilityModule + Module);
					}
				}
				for (const FString& Plugin : Capability->Plugins)
				{
					if (!HasValidPluginEvidence(*Proof, Plugin))
					{
						return Fail(OutError, Messages::ProofLacksPluginEvidence + Plugin);
					}
				}
			}
		}
		return true;
	}

	// A text that cannot be an engine name names no module (the module manager looks names up).
	bool ModuleExists(const FString& Module)
	{
		return QuorvelFiles::IsEngineName(Module) && FModuleManager::Get().ModuleExists(*Module);
	}

	// Events are stored per asset policy, so all policies are searched. The first event with the
	// id wins, whichever asset it belongs to.
	const FQuorvelEventInfo* FindEvent(const UQuorvelContract& Contract, const FString& EventId)
	{
		for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			for (const FQuorvelEventInfo& Event : Policy.Events)
			{
				if (Same(Event.EventId, EventId))
				{
					return &Event;
				}
			}
		}
		return nullptr;
	}

	const FQuorvelAssetInfo* FindPolicyByPackage(const UQuorvelContract& Contract, const FString& PackagePath)
	{
		for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			if (Same(Policy.PackagePath, PackagePath))
			{
				return &Policy;
			}
		}
		return nullptr;
	}

	const FQuorvelAssetInfo* FindPolicyByObject(const UQuorvelContract& Contract, const FString& ObjectPath)
	{
		for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			if (Same(Policy.ObjectPath, ObjectPath))
			{
				return &Policy;
			}
		}
		return nullptr;
	}

	// Compares the group with the map's policy in both directions: no package of the family may be
	// absent from the group, and the group may hold nothing foreign to the family.
	bool CheckMapFamily(const FQuorvelMapOverrideGroup& Group, const UQuorvelContract& Contract, FString& OutError)
	{
		const FQuorvelAssetInfo* Policy = nullptr;
		for (const FQuorvelAssetInfo& Candidate : Contract.AssetPolicies)
		{
			// The class is compared too, so that a policy for a different kind of asset in the
			// same package is not taken for the map's.
			if (Same(Candidate.PackagePath, Group.MapPath) && Same(Candidate.ClassPath, TEXT("/Script/Engine.World")))
			{
				Policy = &Candidate;
				break;
			}
		}
		if (Policy == nullptr || !Policy->bPublic || !Policy->bEditable)
		{
			return Fail(OutError, Messages::MapNotOpen + Group.MapPath);
		}
		for (const FString& Package : Policy->MapPackages)
		{
			if (!Contains(Group.Packages, Package))
			{
				return Fail(OutError, Messages::MapFamilyIncomplete + Package);
			}
		}
		for (const FString& Package : Group.Packages)
		{
			bool bInFamily = Contains(Policy->MapPackages, Package);
			for (int32 Index = 0; !bInFamily && Index < Policy->MapPackages.Num(); ++Index)
			{
				// Generated packages are not listed in the policy and are recognised by prefix.
				// With "/Game/Maps/Town" in MapPackages, "/Game/Maps/Town/_Generated_/Cell1"
				// belongs to the family and "/Game/Maps/Town2" does not.
				bInFamily = StartsWith(Package, Policy->MapPackages[Index] + TEXT("/_Generated_/"));
			}
			if (!bInFamily)
			{
				return Fail(OutError, Messages::PackageOutsideMapFamily + Package);
			}
		}
		return true;
	}

	// Works in two stages: a member record in the Contract decides when there is one, and only a
	// property without a record is looked up on the class itself.
	bool IsMemberAllowed(const FQuorvelUsedMember& Used, const UQuorvelContract& Contract)
	{
		const FQuorvelTypeInfo* Type = Contract.FindType(Used.ClassPath);
		if (Type == nullptr)
		{
			return false;
		}
		// Any Kind other than "function" is treated as a property.
		const bool bProperty = !Same(Used.Kind, TEXT("function"));
		const EQuorvelMemberKind Kind = bProperty ? EQuorvelMemberKind::Property : EQuorvelMemberKind::Function;
		const FQuorvelMemberInfo* Member = nullptr;
		for (const FQuorvelMemberInfo& Candidate : Type->Members)
		{
			if (Candidate.Kind == Kind && Same(Candidate.Name.ToString(), Used.Name))
			{
				Member = &Candidate;
				break;
			}
		}

		if (Member != nullptr)
		{
			const bool bSameSignature = Same(Member->Signature, Used.Signature);
			// The signature must match in either case. Beyond that a property needs to be
			// readable, and a function callable or overridable.
			bool bAllowed = bSameSignature && (bProperty ? Member->bReadable : (Member->bCallable || Member->bOverridable));
			// An actor's construction script runs for every placed instance, whatever the record says.
			if (!bProperty && bSameSignature && Same(Member->Name.ToString(), TEXT("UserConstructionScript")) && !Type->ClassPath.IsNull())
			{
				// Loading with AActor as the base gives null for a class that is not an actor, and
				// bAllowed then stays as the record set it.
				if (const UClass* Class = StaticLoadClass(AActor::StaticClass(), nullptr, *Type->ClassPath.ToString()))
				{
					bAllowed = Class->IsChildOf(AActor::StaticClass());
				}
			}
			// A record is final: a property that its record closes is not reopened by the class
			// lookup below.
			return bAllowed;
		}

		// A property without a record is open when the class itself shows it to Blueprints with the
		// same type.
		if (!bProperty || Type->ClassPath.IsNull())
		{
			return false;
		}
		const UClass* Class = StaticLoadClass(UObject::StaticClass(), nullptr, *Type->ClassPath.ToString());
		// A text that cannot be an engine name names no property. Looked up without adding the
		// manifest's text to the name table: a name nobody made cannot name a property either.
		if (Class == nullptr || !QuorvelFiles::IsEngineName(Used.Name))
		{
			return false;
		}
		const FName Name(*Used.Name, FNAME_Find);
		if (Name.IsNone())
		{
			return false;
		}
		const FProperty* Property = FindFProperty<FProperty>(Class, Name);
		// Used.Signature must be in the form PropertyTypeText writes, so a change to that text
		// closes properties which manifests already name.
		return Property != nullptr && Property->HasAnyPropertyFlags(CPF_BlueprintVisible) && Same(PropertyTypeText(Property), Used.Signature);
	}

	bool IsAssetAllowed(const FString& Asset, const UQuorvelContract& Contract)
	{
		// The name is validated before the package lookup, and an asset that does not exist is
		// refused whatever the Contract says about it.
		if (Asset.IsEmpty() || !FPackageName::IsValidLongPackageName(Asset, false) || !FPackageName::DoesPackageExist(Asset))
		{
			return false;
		}
		// A policy for the package overrides the broader rules below. With bPublic false it closes
		// an asset even under "/Engine/" or an allowed root.
		if (const FQuorvelAssetInfo* Policy = FindPolicyByPackage(Contract, Asset))
		{
			return Policy->bPublic;
		}
		if (StartsWith(Asset, TEXT("/Engine/")) || Contains(Contract.PublicAssetPackages, Asset))
		{
			return true;
		}
		for (const FString& MapPath : Contract.PublicMapPaths)
		{
			// PublicMapPaths are reduced to their package first: "/Game/Maps/Town.Town" is
			// compared as "/Game/Maps/Town".
			if (Same(FPackageName::ObjectPathToPackageName(MapPath), Asset))
			{
				return true;
			}
		}
		for (const FString& Root : Contract.AllowedAssetRoots)
		{
			// A root without a closing slash is ignored, because "/Game/Art" as a prefix would
			// also let in "/Game/ArtSource/Rock".
			if (Root.EndsWith(TEXT("/")) && StartsWith(Asset, Root))
			{
				return true;
			}
		}
		return false;
	}

	// A field rule governs "SlotGroups" when it names it or a path it lies under.
	bool GovernsSlotGroups(const FString& RulePath)
	{
		const FString Field = TEXT("SlotGroups");
		return !RulePath.IsEmpty()
			&& (Same(RulePath, Field) || StartsWith(Field, RulePath + TEXT(".")) || StartsWith(Field, RulePath + TEXT("[")));
	}

	bool IsSlotEditingOpen(const FQuorvelSlotPatchReference& Patch, const UQuorvelContract& Contract)
	{
		const FQuorvelAssetInfo* Policy = FindPolicyByObject(Contract, Patch.SkeletonPath);
		if (Policy == nullptr || !Policy->bPublic || !Policy->bEditable || !Same(Policy->ClassPath, TEXT("/Script/Engine.Skeleton")))
		{
			return false;
		}
		// One closed rule is enough to refuse. When no rule governs the field, the flags of the
		// policy alone decide.
		for (const FQuorvelAssetFieldInfo& Field : Policy->Fields)
		{
			if (GovernsSlotGroups(Field.Path) && (!Field.bPublic || !Field.bEditable))
			{
				return false;
			}
		}
		return true;
	}

	// Needs bAllowSocketAdditions and not bEditable, so a mesh can accept sockets while other
	// edits stay closed.
	bool IsSocketAdditionOpen(const FQuorvelSocketPatchReference& Patch, const UQuorvelContract& Contract)
	{
		for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			if (Same(Policy.ObjectPath, Patch.TargetPath) && Policy.bPublic && Policy.bAllowSocketAdditions)
			{
				return true;
			}
		}
		return false;
	}

	// Two things must hold: the Contract knows the class as a type, and the asset that contains it
	// is public and editable. The asset is found by package, so "/Game/Props/Door.Door_C" is
	// looked up as "/Game/Props/Door".
	bool IsBlueprintEditingOpen(const FQuorvelFunctionPatchReference& Patch, const UQuorvelContract& Contract)
	{
		if (Contract.FindType(Patch.TargetClassPath) == nullptr)
		{
			return false;
		}
		const FString Package = FPackageName::ObjectPathToPackageName(Patch.TargetClassPath);
		for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			if (Same(Policy.PackagePath, Package) && Policy.bPublic && Policy.bEditable)
			{
				return true;
			}
		}
		return false;
	}

	bool IsDataTableEditingOpen(const FQuorvelDataPatchReference& Patch, const UQuorvelContract& Contract)
	{
		for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			if (Same(Policy.ObjectPath, Patch.TargetTablePath) && Same(Policy.ClassPath, TEXT("/Script/Engine.DataTable")) && Policy.bPublic
				&& Policy.bEditable)
			{
				return true;
			}
		}
		return false;
	}

	bool IsMapPublished(const FString& Map, const UQuorvelContract& Contract)
	{
		for (const FString& MapPath : Contract.PublicMapPaths)
		{
			if (Same(FPackageName::ObjectPathToPackageName(MapPath), Map))
			{
				// Being listed is not sufficient; the map's package must also exist in the running
				// game.
				return FPackageName::DoesPackageExist(Map);
			}
		}
		return false;
	}
}

// Writes the function name and, for each parameter, its name, type and masked flags. A function
// Open with a float parameter Speed whose masked flags are 0 gives "Open(Speed:float:0;)".
FString FunctionSignatureText(const UFunction* Function)
{
	FString Text = Function->GetName() + TEXT("(");
	for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		// A function's local variables are properties of it as well, and must not change its
		// signature. The return value carries CPF_Parm and is therefore included.
		if (!It->HasAnyPropertyFlags(CPF_Parm))
		{
			continue;
		}
		// The mask leaves only the flags that count for the signature. The type of Flags matches
		// %llu on every platform.
		const unsigned long long Flags = static_cast<uint64>(It->PropertyFlags) & QuorvelFunctionPatchText::SignatureFlagMask;
		Text += FString::Printf(TEXT("%s:%s:%llu;"), *It->GetName(), *PropertyTypeText(*It), Flags);
	}
	return Text + TEXT(")");
}

// Containers are written by recursion into their element types, other properties as C++ type plus
// the path of the type they refer to. A map from FName to int32 gives "TMap<FName,int32>", and
// null gives an empty text.
FString PropertyTypeText(const FProperty* Property)
{
	if (Property == nullptr)
	{
		return FString();
	}
	FString Text;
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		Text = TEXT("TArray<") + PropertyTypeText(Array->Inner) + TEXT(">");
	}
	else if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		Text = TEXT("TSet<") + PropertyTypeText(Set->ElementProp) + TEXT(">");
	}
	else if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		Text = TEXT("TMap<") + PropertyTypeText(Map->KeyProp) + TEXT(",") + PropertyTypeText(Map->ValueProp) + TEXT(">");
	}
	else
	{
		FString Extended;
		// GetCPPType returns template arguments separately through Extended, so they have to be
		// appended to get the whole type.
		Text = Property->GetCPPType(&Extended, 0);
		Text += Extended;
		const UObject* Referenced = nullptr;
		// Class properties must be tested before FObjectPropertyBase, from which they derive.
		// Otherwise PropertyClass would be taken and the narrower MetaClass lost.
		if (const FClassProperty* Class = CastField<FClassProperty>(Property))
		{
			Referenced = Class->MetaClass;
		}
		else if (const FSoftClassProperty* SoftClass = CastField<FSoftClassProperty>(Property))
		{
			Referenced = SoftClass->MetaClass;
		}
		else if (const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property))
		{
			Referenced = Object->PropertyClass;
		}
		else if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
		{
			Referenced = Struct->Struct;
		}
		else if (const FEnumProperty* Enum = CastField<FEnumProperty>(Property))
		{
			Referenced = Enum->GetEnum();
		}
		else if (const FByteProperty* Byte = CastField<FByteProperty>(Property))
		{
			// Enum is null for a plain byte, which then gets no suffix.
			Referenced = Byte->Enum;
		}
		else if (const FInterfaceProperty* Interface = CastField<FInterfaceProperty>(Property))
		{
			Referenced = Interface->InterfaceClass;
		}
		if (Referenced != nullptr)
		{
			// The full path tells apart types that share a C++ name but live in different
			// packages.
			Text += TEXT("@") + Referenced->GetPathName();
		}
	}
	// ArrayDim is 1 for an ordinary property. A fixed array of four int32 gives "int32[4]".
	if (Property->ArrayDim > 1)
	{
		Text += TEXT("[") + FString::FromInt(Property->ArrayDim) + TEXT("]");
	}
	return Text;
}

bool FQuorvelManifest::CheckCompatibility(const UQuorvelContract* Contract, FString& OutError) const
{
	checkf(Contract != nullptr, TEXT("CheckCompatibility may only be called with a loaded Contract"));

	// The engine version has to agree with the Contract and with the running engine, so a Contract
	// that merely repeats the manifest's version does not suffice.
	if (Contract->FormatVersion != 1 || !Same(GameId, Contract->GameId) || !Same(EngineVersion, Contract->EngineVersion)
		|| !Same(EngineVersion, FEngineVersion::Current().ToString(EVersionComponent::Branch)) || !Same(CookProfile, Contract->CookProfile))
	{
		return Fail(OutError, Messages::IdentityMismatch);
	}
	if (bTranslationOnly && !Same(HostContract, Contract->ContractId))
	{
		return Fail(OutError, Messages::TranslationContract);
	}
	// Proofs are demanded from format 11 on. Older manifests and translation-only ones go straight
	// to the lists below.
	if (FormatVersion >= 11 && !bTranslationOnly && !CheckBuildProofs(*this, *Contract, OutError))
	{
		return false;
	}
	// Reports the undeclared capabilities that CheckBuildProofs passes over. The modules are
	// looked up in the running process here, whereas the proofs speak about the recorded build.
	for (const FString& Id : RequiredCapabilities)
	{
		const FQuorvelCapabilityInfo* Capability = FindCapability(*Contract, Id);
		if (Capability == nullptr)
		{
			return Fail(OutError, Messages::UnsupportedCapability + Id);
		}
		for (const FString& Module : Capability->RuntimeModules)
		{
			if (!ModuleExists(Module))
			{
				return Fail(OutError, Messages::MissingRuntimeModule + Module + TEXT(" (") + Id + TEXT(")"));
			}
		}
	}
	for (const FString& Module : RequiredRuntimeModules)
	{
		if (!ModuleExists(Module))
		{
			return Fail(OutError, Messages::MissingRuntimeModule + Module);
		}
	}
	for (const FString& Type : UsedTypes)
	{
		if (Contract->FindType(Type) == nullptr)
		{
			return Fail(OutError, Messages::UsedClassRemoved + Type);
		}
	}
	for (const FQuorvelUsedEvent& Used : UsedEvents)
	{
		const FQuorvelEventInfo* Event = FindEvent(*Contract, Used.EventId);
		// The signature is compared as well, since an event that kept its id but changed its
		// parameters no longer fits the Mod's override.
		if (Event == nullptr || !Event->bPublic || !Event->bOverridable || !Same(Event->Signature, Used.Signature))
		{
			return Fail(OutError, Messages::UsedEventRemoved + Used.EventId);
		}
	}
	for (const FQuorvelMapOverrideGroup& Group : MapOverrideGroups)
	{
		if (!CheckMapFamily(Group, *Contract, OutError))
		{
			return false;
		}
	}
	for (const FQuorvelUsedMember& Used : UsedMembers)
	{
		if (!IsMemberAllowed(Used, *Contract))
		{
			return Fail(OutError, Messages::UsedMemberRemoved + Used.ClassPath + TEXT("::") + Used.Name);
		}
	}
	for (const FString& Asset : UsedAssets)
	{
		if (!IsAssetAllowed(Asset, *Contract))
		{
			return Fail(OutError, Messages::UsedAssetRemoved + Asset);
		}
	}
	for (const FQuorvelSlotPatchReference& Patch : SlotPatches)
	{
		if (!IsSlotEditingOpen(Patch, *Contract))
		{
			return Fail(OutError, Messages::SlotPermissionRemoved + Patch.SkeletonPath);
		}
	}
	for (const FQuorvelSocketPatchReference& Patch : SocketPatches)
	{
		if (!IsSocketAdditionOpen(Patch, *Contract))
		{
			return Fail(OutError, Messages::SocketPermissionRemoved + Patch.TargetPath);
		}
	}
	for (const FQuorvelFunctionPatchReference& Patch : FunctionPatches)
	{
		if (!IsBlueprintEditingOpen(Patch, *Contract))
		{
			return Fail(OutError, Messages::BlueprintPermissionRemoved + Patch.TargetClassPath);
		}
	}
	for (const FQuorvelDataPatchReference& Patch : DataPatches)
	{
		if (!IsDataTableEditingOpen(Patch, *Contract))
		{
			return Fail(OutError, Messages::DataTablePermissionRemoved + Patch.TargetTablePath);
		}
	}
	for (const FString& Map : UsedMaps)
	{
		if (!IsMapPublished(Map, *Contract))
		{
			return Fail(OutError, Messages::UsedMapRemoved + Map);
		}
	}
	// Empty lists pass their loops, so a manifest that declares no uses needs only the identity
	// and proof checks.
	return true;
}

// Matches the patch asset and the manifest's AsyncExecutionPatches in both directions. The first
// loop requires a declaration for each replacement with an executor class and collects the names
// in Served; the second looks for declarations of this patch that nothing served.
bool FQuorvelManifest::ValidateFunctionPatchMetadata(const UQuorvelFunctionPatch* Patch, FString& OutError) const
{
	checkf(Patch != nullptr, TEXT("ValidateFunctionPatchMetadata may only be called with a loaded patch asset"));

	const FString PatchPath = Patch->GetPathName();
	TArray<FString> Served;
	for (const FQuorvelFunctionReplacement& Replacement : Patch->Functions)
	{
		// A replacement without an executor class needs no declaration and is valid in any format.
		if (Replacement.ExecutorClass.IsNull())
		{
			continue;
		}
		if (FormatVersion < 11)
		{
			return Fail(OutError, Messages::StatefulNeedsV11);
		}
		const FString FunctionName = Replacement.FunctionName.ToString();
		const FQuorvelAsyncExecutionReference* Declared = nullptr;
		for (const FQuorvelAsyncExecutionReference& Candidate : AsyncExecutionPatches)
		{
			// The patch path is part of the key, as two patches may replace functions of the same
			// name.
			if (Same(Candidate.PatchAsset, PatchPath) && Same(Candidate.FunctionName, FunctionName))
			{
				Declared = &Candidate;
				break;
			}
		}
		// The Served test refuses a second replacement of the same function, which would otherwise
		// share one declaration.
		if (Declared == nullptr || !Same(Declared->EventId, Replacement.EventId) || !Same(Declared->ExecutorClass, Replacement.ExecutorClass.ToString())
			|| Contains(Served, Declared->FunctionName))
		{
			return Fail(OutError, Messages::AsyncEventDiffers + PatchPath + TEXT("::") + FunctionName);
		}
		Served.Add(Declared->FunctionName);
	}
	for (const FQuorvelAsyncExecutionReference& Declared : AsyncExecutionPatches)
	{
		// Declarations for other patch assets are passed over; they are matched when this method
		// is called with those assets.
		if (Same(Declared.PatchAsset, PatchPath) && !Contains(Served, Declared.FunctionName))
		{
			return Fail(OutError, Messages::AsyncEventAbsent + Declared.FunctionName);
		}
	}
	return true;
}
