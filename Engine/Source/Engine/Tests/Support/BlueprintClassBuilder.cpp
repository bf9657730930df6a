/*
 * Assembles a Blueprint asset for tests. The constructor makes the package, the Blueprint and its
 * two classes, the Add methods extend them, and Finish links both classes and applies the
 * defaults. Functions, interfaces and bindings are written to the classes at once, whereas
 * defaults are stored until Finish, because they need the linked layout and the class default
 * object.
 */
#include "BlueprintClassBuilder.h"

#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	// Returns the class's binding object of this type, creating and registering it on first use,
	// so records of one kind gather in a single object. The cast holds because the lookup asks for
	// exactly TBinding's class.
	template <typename TBinding>
	TBinding* FindOrAddBinding(UBlueprintGeneratedClass* Class)
	{
		if (UDynamicBlueprintBinding* Found = UBlueprintGeneratedClass::GetDynamicBindingObject(Class, TBinding::StaticClass()))
		{
			return static_cast<TBinding*>(Found);
		}
		TBinding* Binding = NewObject<TBinding>(Class, NAME_None, RF_Public);
		Class->DynamicBindingObjects.Add(Binding);
		return Binding;
	}
}

FBlueprintClassBuilder::FBlueprintClassBuilder(const TCHAR* AssetPath, UClass* Parent)
{
	const FString Path(AssetPath);
	int32 Slash = INDEX_NONE;
	// For /Game/Host/BP_Host the last slash is at index 10, so the name starts at 11 and is
	// BP_Host. Without a slash the index is -1 and the whole path is the name.
	Path.FindLastChar(TEXT('/'), Slash);
	const FString AssetName = Path.Mid(Slash + 1);
	Package = CreatePackage(AssetPath);
	Blueprint = NewObject<UBlueprint>(Package, FName(*AssetName), EObjectFlags(RF_Public | RF_Standalone));
	Blueprint->ParentClass = Parent;
	Class = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(*UBlueprint::GetGeneratedClassName(AssetName)), Parent, Blueprint);
	Skeleton = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(*UBlueprint::GetSkeletonClassName(AssetName)), Parent, Blueprint);
	Blueprint->GeneratedClass = Class;
	Blueprint->SkeletonGeneratedClass = Skeleton;
}

void FBlueprintClassBuilder::SetDefault(const TCHAR* PropertyName, const FString& Text)
{
	// Entries are applied in the order they were added, so the last text for a property wins.
	Defaults.Add(TPair<FName, FString>(FName(PropertyName), Text));
}

void FBlueprintClassBuilder::AddInterface(UClass* InterfaceClass)
{
	FImplementedInterface Entry;
	Entry.Class = InterfaceClass;
	Entry.bImplementedByK2 = true;
	Class->Interfaces.Add(Entry);
	Skeleton->Interfaces.Add(Entry);
	// Function lookups are cached per class; without clearing, AddOverride could miss the
	// functions of the new interface.
	Class->ClearFunctionMapsCaches();
	Skeleton->ClearFunctionMapsCaches();
}

UFunction* FBlueprintClassBuilder::AddFunction(const TCHAR* Name, EFunctionFlags Flags)
{
	return FScriptAssembler::CreateFunction(Class, FName(Name), Flags);
}

UFunction* FBlueprintClassBuilder::AddOverride(const TCHAR* ParentFunctionName)
{
	// The search also covers parents and interfaces, so an interface has to be added before its
	// events are overridden. A function already on this class fails the check, which rules out
	// overriding the same event twice.
	UFunction* ParentFunction = Class->FindFunctionByName(FName(ParentFunctionName));
	checkf(ParentFunction && ParentFunction->GetOwnerClass() != Class,
		TEXT("AddOverride may only be called with a function of the parent class or of an implemented interface (%s)"), ParentFunctionName);
	return FScriptAssembler::CreateOverride(Class, ParentFunction);
}

void FBlueprintClassBuilder::AddInputKeyBinding(const FInputChord& Chord, EInputEvent KeyEvent, FName FunctionName)
{
	FBlueprintInputKeyDelegateBinding Record;
	Record.InputChord = Chord;
	Record.InputKeyEvent = KeyEvent;
	Record.FunctionNameToBind = FunctionName;
	FindOrAddBinding<UInputKeyDelegateBinding>(Class)->InputKeyDelegateBindings.Add(Record);
}

void FBlueprintClassBuilder::AddInputActionBinding(FName ActionName, EInputEvent KeyEvent, FName FunctionName)
{
	FBlueprintInputActionDelegateBinding Record;
	Record.InputActionName = ActionName;
	Record.InputKeyEvent = KeyEvent;
	Record.FunctionNameToBind = FunctionName;
	FindOrAddBinding<UInputActionDelegateBinding>(Class)->InputActionDelegateBindings.Add(Record);
}

UBlueprintGeneratedClass* FBlueprintClassBuilder::Finish()
{
	Skeleton->LinkGeneratedClass();
	Class->LinkGeneratedClass();
	// Fetched after linking, which settles where each property lies in the object.
	UObject* Default = Class->GetDefaultObject();
	for (const TPair<FName, FString>& Entry : Defaults)
	{
		FProperty* Property = Class->FindPropertyByName(Entry.Key);
		// An unknown property and unreadable text are reported alike. The failure is not fatal, so
		// the remaining defaults are still tried.
		if (!Property || !Property->ImportText_InContainer(*Entry.Value, Default, Default, PPF_None))
		{
			ADD_FAILURE() << "the Blueprint default of " << TCHAR_TO_UTF8(*Entry.Key.ToString()) << " cannot be set";
		}
	}
	return Class;
}
