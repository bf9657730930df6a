#pragma once

#include "CoreMinimal.h"
#include "QuorvelAssetAdapter.h"

// The built-in adapter: it supports objects whose class, or a parent class, has one of its short
// class names, and captures the domains of the built-in table (QuorvelAssetSnapshot). Its edit-domain rule
// belongs to the policy decisions; until they exist it keeps the interface default.
class FQuorvelClassAssetAdapter : public IQuorvelAssetAdapter
{
public:
	FQuorvelClassAssetAdapter(FName InName, TArray<FName> InSupportedClassNames)
		: Name(InName), SupportedClassNames(MoveTemp(InSupportedClassNames))
	{
	}

	FName GetName() const override { return Name; }
	bool Supports(const UObject* Object) const override;
	bool Capture(UObject* Object, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError) override;
	// A texture's reimport replaces "$Semantic.Pixels", a sound wave's "$Semantic.Audio".
	bool ReimportDomains(const UObject* Asset, TArray<FString>& OutDomains) const override;

	FName Name;
	TArray<FName> SupportedClassNames;
};
