#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

class UBlueprint;

// The component templates of a read-only host Blueprint, kept as records of its snapshot so that a
// change no edit hook saw (a script moving an inherited mesh, or changing the template an
// add-component call of the construction script makes its component from) is refused on save, as
// a placed component of a read-only map is. An editable Blueprint's snapshot carries none.
//
// Records: "$Component." + template name + "." + property path, one per property record of the
// template: the components the generated class's default object holds as default subobjects
// (inherited from its native classes, by object name), the templates of the construction script's
// nodes (by variable name) and the templates of the add-component calls (by object name). A
// record that an SDK published before these records were taken is not asked about: a present
// template record without a published one is never a new field.
namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* ComponentTemplatePrefix = TEXT("$Component.");
	inline constexpr const TCHAR* ComponentTemplateChanged = TEXT("QV2325: protected component template changed: ");

	// Appends the template records when the rule does not grant editing the Blueprint.
	void AppendComponentTemplateRecords(UBlueprint* Blueprint, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& Fields);
	bool IsComponentTemplatePath(const FString& Path);
	// Every published template record must have a present one of its signature and value (texts
	// exactly, other values ignoring case); false with ComponentTemplateChanged + the record's
	// object path + " :: " + the record's path.
	bool ValidateComponentTemplates(const FQuorvelAssetInfo& Policy, const FQuorvelAssetInfo& Current, FString& Error);
}
