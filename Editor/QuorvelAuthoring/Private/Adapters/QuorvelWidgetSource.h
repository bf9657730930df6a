#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

class UObject;
class UWidget;
class UWidgetBlueprint;
struct FDelegateEditorBinding;

// The authored source of a Widget Blueprint outside its graphs: the widget tree, the widgets it
// declares to its code, its animations and its property bindings, as five records.
namespace QuorvelAssetAdapters
{
	inline constexpr const TCHAR* MissingWidgetAnimationError = TEXT("missing Widget animation declaration");
	inline constexpr const TCHAR* WidgetBindingSchemaError = TEXT("unsupported Widget binding source schema");

	// Appends WidgetTree, WidgetDeclarations, WidgetAnimationDeclarations, WidgetAnimations and
	// WidgetBindings; false on the first failure, with the records before it left in place.
	[[nodiscard]] bool CaptureWidgetSource(UWidgetBlueprint* Blueprint, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError);
	// Adds LP(name) LP(class path) LP(kind) for a widget that is a variable, a named slot or bound.
	void AddWidgetDeclaration(const UWidgetBlueprint* Blueprint, TArray<FString>& Declarations, const UWidget* Widget);
	// The binding's object name equals the widget's name, ignoring case.
	bool MatchesWidgetBinding(const UWidget* Widget, const FDelegateEditorBinding& Binding);
}
