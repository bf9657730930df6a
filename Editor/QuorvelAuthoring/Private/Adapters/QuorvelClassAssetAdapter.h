#pragma once

#include "CoreMinimal.h"
#include "QuorvelAssetAdapter.h"

// The built-in adapter: it supports objects whose class, or a parent class, has one of its short
// class names, and captures the domains of the built-in table (QuorvelAssetSnapshot).
class FQuorvelClassAssetAdapter : public IQuorvelAssetAdapter
{
public:
	FQuorvelClassAssetAdapter(const FString& InName, TArray<FName> InSupportedClassNames)
		: Name(*InName), SupportedClassNames(MoveTemp(InSupportedClassNames)), NameText(InName)
	{
	}

	FName GetName() const override { return Name; }
	bool Supports(const UObject* Object) const override;
	bool Capture(UObject* Object, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError) override;
	// The one domain a property edit falls in: a texture's source pixels, a Blackboard's parent,
	// the nodes of material, sound and behaviour-tree graphs, a sequence's movie scene, an
	// animation's data model, a widget Blueprint's tree, declarations, animations and bindings, a
	// Control Rig's hierarchy and RigVM model. False for any other property.
	bool EditDomains(const UObject* Asset, const UObject* Object, const FProperty* Property, TArray<FString>& OutDomains) const override;
	// A texture's reimport replaces "$Semantic.Pixels", a sound wave's "$Semantic.Audio".
	bool ReimportDomains(const UObject* Asset, TArray<FString>& OutDomains) const override;

	FName Name;
	TArray<FName> SupportedClassNames;

private:
	// The name as given: the "Adapter" record holds it. A name's text keeps the case that its
	// first use in the process gave it, which differs between editors.
	FString NameText;
};
