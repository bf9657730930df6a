#include "Policy/QuorvelComponentTemplates.h"

#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelPolicySnapshot.h"

#include "Components/ActorComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	void AppendTemplate(UObject* Template, const FString& Name, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& Fields)
	{
		if (Template != nullptr && !Name.IsEmpty())
		{
			CapturePropertyFields(Template->GetClass(), Template, ComponentTemplatePrefix + Name + TEXT("."), Template, Rule, Fields);
		}
	}

	// The companion of a template's record (its exact value), compared exactly.
	bool IsTemplateCompanionPath(const FString& Path)
	{
		return IsExactValuePath(Path) && IsComponentTemplatePath(ExactValueFieldPath(Path));
	}

	// Strings and texts are what an author writes; engine names and references print as first spelled.
	bool IsTextSignature(const FString& Signature)
	{
		return Signature.Contains(TEXT("FString")) || Signature.Contains(TEXT("FText"));
	}
}

bool QuorvelAssetPolicy::IsComponentTemplatePath(const FString& Path)
{
	return Path.StartsWith(ComponentTemplatePrefix, ESearchCase::IgnoreCase);
}

void QuorvelAssetPolicy::AppendComponentTemplateRecords(UBlueprint* Blueprint, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& Fields)
{
	UClass* GeneratedClass = Blueprint != nullptr ? Blueprint->GeneratedClass.Get() : nullptr;
	if (GeneratedClass == nullptr || (Rule.bPublic && Rule.bEditable))
	{
		return;
	}
	// Inherited: the default object's own components, in name order (the object table's order is
	// not the same in every editor).
	TArray<UObject*> Inherited;
	ForEachObjectWithOuter(GeneratedClass->GetDefaultObject(), [&Inherited](UObject* Inner) {
		if (Inner->IsA<UActorComponent>() && Inner->HasAnyFlags(RF_DefaultSubObject))
		{
			Inherited.Add(Inner);
		}
	}, false);
	Inherited.Sort([](const UObject& A, const UObject& B) { return A.GetName().Compare(B.GetName(), ESearchCase::IgnoreCase) < 0; });
	for (UObject* Template : Inherited)
	{
		AppendTemplate(Template, Template->GetName(), Rule, Fields);
	}
	if (const USimpleConstructionScript* Script = Blueprint->SimpleConstructionScript)
	{
		for (const USCS_Node* Node : Script->GetAllNodes())
		{
			AppendTemplate(Node->ComponentTemplate, Node->GetVariableName().ToString(), Rule, Fields);
		}
	}
	for (UActorComponent* Template : Blueprint->ComponentTemplates)
	{
		AppendTemplate(Template, Template != nullptr ? Template->GetName() : FString(), Rule, Fields);
	}
}

bool QuorvelAssetPolicy::ValidateComponentTemplates(const FQuorvelAssetInfo& Policy, const FQuorvelAssetInfo& Current, FString& Error)
{
	TMap<FString, const FQuorvelAssetFieldInfo*> Present;
	for (const FQuorvelAssetFieldInfo& Field : Current.Fields)
	{
		if (IsComponentTemplatePath(Field.Path) || IsTemplateCompanionPath(Field.Path))
		{
			Present.FindOrAdd(Field.Path, &Field);
		}
	}
	for (const FQuorvelAssetFieldInfo& Published : Policy.Fields)
	{
		const bool bCompanion = IsTemplateCompanionPath(Published.Path);
		if (!bCompanion && !IsComponentTemplatePath(Published.Path))
		{
			continue;
		}
		const FQuorvelAssetFieldInfo* const* Now = Present.Find(Published.Path);
		const ESearchCase::Type Case = bCompanion || IsTextSignature(Published.Signature) ? ESearchCase::CaseSensitive : ESearchCase::IgnoreCase;
		if (Now == nullptr || !(*Now)->Signature.Equals(Published.Signature, ESearchCase::IgnoreCase) || !(*Now)->BaselineValue.Equals(Published.BaselineValue, Case))
		{
			Error = ComponentTemplateChanged + Policy.ObjectPath + TEXT(" :: ") + (bCompanion ? ExactValueFieldPath(Published.Path) : Published.Path);
			return false;
		}
	}
	return true;
}
