#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

// The reflection declarations carry no editor-only marker, so classes with editor-only data mark
// those properties themselves, once, when their first object is made.
inline void MarkPropertyEditorOnlyOnce(UClass* Class, const TCHAR* PropertyName, bool& bMarked)
{
	if (!bMarked)
	{
		if (FProperty* Property = Class->FindPropertyByName(FName(PropertyName)))
		{
			Property->SetPropertyFlags(CPF_EditorOnly);
			bMarked = true;
		}
	}
}
