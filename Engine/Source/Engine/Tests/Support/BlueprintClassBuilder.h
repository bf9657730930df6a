#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"

// Test support (EngineTestSupport): defines a Blueprint asset with its generated class
// "<Asset>_C" and skeleton class "SKEL_<Asset>_C" in the asset's package, in a few lines:
//
//   FBlueprintClassBuilder Builder(TEXT("/Game/Host/BP_Host"), UMyParent::StaticClass());
//   FProperty* Bonus = Builder.AddVariable<int32>(TEXT("Bonus"));
//   Builder.SetDefault(TEXT("Bonus"), TEXT("3"));
//   UFunction* Compute = Builder.AddFunction(TEXT("Compute"));
//   ... parameters with FScriptAssembler::AddProperty, then Builder.LinkFunction(Compute) and
//   bytecode with FScriptAssembler ...
//   UBlueprintGeneratedClass* Class = Builder.Finish();
//
// Variables go to the skeleton class too; functions only to the generated class. The asset is
// public and standalone, as a saved asset is.
class FBlueprintClassBuilder
{
public:
	FBlueprintClassBuilder(const TCHAR* AssetPath, UClass* Parent);

	template <typename T>
	FProperty* AddVariable(const TCHAR* Name, EPropertyFlags Flags = CPF_Edit)
	{
		FScriptAssembler::AddProperty<T>(Skeleton, Name, Flags);
		return FScriptAssembler::AddProperty<T>(Class, Name, Flags);
	}
	// A Blueprint default, as property text, applied to the class default object by Finish.
	void SetDefault(const TCHAR* PropertyName, const FString& Text);

	// An interface the generated class implements in script (its events are added with
	// AddOverride).
	void AddInterface(UClass* InterfaceClass);

	// A script function, or a script override of an event of the parent or of an interface; add its
	// parameters and locals, then LinkFunction, then write its bytecode.
	UFunction* AddFunction(const TCHAR* Name, EFunctionFlags Flags = EFunctionFlags(FUNC_Public | FUNC_BlueprintCallable));
	UFunction* AddOverride(const TCHAR* ParentFunctionName);
	static void LinkFunction(UFunction* Function) { FScriptAssembler::LinkFunction(Function); }

	// Binding records of the generated class.
	void AddInputKeyBinding(const FInputChord& Chord, EInputEvent KeyEvent, FName FunctionName);
	void AddInputActionBinding(FName ActionName, EInputEvent KeyEvent, FName FunctionName);

	// Lays out both classes, makes their default objects from the parent's and applies the
	// defaults (a default that cannot be read fails the calling test).
	UBlueprintGeneratedClass* Finish();

	UPackage* Package = nullptr;
	UBlueprint* Blueprint = nullptr;
	UBlueprintGeneratedClass* Class = nullptr;
	UBlueprintGeneratedClass* Skeleton = nullptr;

private:
	TArray<TPair<FName, FString>> Defaults;
};
