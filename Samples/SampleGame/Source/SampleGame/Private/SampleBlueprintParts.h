#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UnrealType.h"

#include <initializer_list>

// Host Blueprints as the game's editor compiles them, assembled in code for the sample's content.
namespace SampleBlueprintParts
{
	// Parameter flags of a by-reference or output parameter, and of a return value.
	inline const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	inline const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);

	// A Blueprint asset with its generated class "<Name>_C" and skeleton class "SKEL_<Name>_C".
	struct FBlueprintParts
	{
		UBlueprint* Blueprint = nullptr;
		UBlueprintGeneratedClass* Class = nullptr;
		UBlueprintGeneratedClass* Skeleton = nullptr;

		FBlueprintParts(const FString& PackageName, UClass* Parent)
		{
			const FString Name = FPackageName::GetShortName(PackageName);
			UPackage* Package = CreatePackage(*PackageName);
			Blueprint = NewObject<UBlueprint>(Package, FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
			Blueprint->ParentClass = Parent;
			Class = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(*UBlueprint::GetGeneratedClassName(Name)), Parent, Blueprint);
			Skeleton = UBlueprintGeneratedClass::CreateGeneratedClass(Package, FName(*UBlueprint::GetSkeletonClassName(Name)), Parent, Blueprint);
			Blueprint->GeneratedClass = Class;
			Blueprint->SkeletonGeneratedClass = Skeleton;
		}

		FProperty* AddVariable(const TCHAR* Name, EPropertyFlags Flags = CPF_Edit)
		{
			FScriptAssembler::AddProperty<int32>(Skeleton, Name, Flags);
			return FScriptAssembler::AddProperty<int32>(Class, Name, Flags);
		}

		// Lays out both classes and sets the defaults of the generated class's default object.
		void Finish(std::initializer_list<TPair<const TCHAR*, int32>> Defaults)
		{
			Skeleton->LinkGeneratedClass();
			Class->LinkGeneratedClass();
			UObject* Default = Class->GetDefaultObject();
			for (const TPair<const TCHAR*, int32>& Entry : Defaults)
			{
				*Class->FindPropertyByName(Entry.Key)->ContainerPtrToValuePtr<int32>(Default) = Entry.Value;
			}
		}
	};
}
