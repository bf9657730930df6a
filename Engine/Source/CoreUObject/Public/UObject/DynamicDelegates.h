/*
 * Supplies the macros that declare dynamic delegates and those that bind methods to them. A
 * declaration expands to a name built from the file id and line number, which stands for the
 * generated body. A binding call passes on the object, the method pointer and the method's bare
 * name, cut from the argument's source text.
 */
#pragma once

#include "UObject/ObjectMacros.h"
#include "UObject/ScriptDelegates.h"

// Dynamic delegate declarations: the header tool writes each delegate's type for the line it is
// declared on (a struct over FScriptDelegate or FMulticastScriptDelegate with Execute or
// Broadcast, and its signature function).
#define DYNAMIC_DELEGATE_GENERATED_BODY BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _DELEGATE)

// The arguments are dropped in expansion and only file and line select the body, so two
// declarations on one line would expand to the same name.
#define DECLARE_DYNAMIC_DELEGATE(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_OneParam(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_TwoParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_ThreeParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_FourParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_FiveParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_SixParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal_TwoParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal_ThreeParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
// Expands just like the single-cast forms; the difference lies in the body generated for that
// line.
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FiveParams(...) DYNAMIC_DELEGATE_GENERATED_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(...) DYNAMIC_DELEGATE_GENERATED_BODY

namespace UE::CoreUObject::Private
{
	// "&UMyClass::OnThing" gives "OnThing".
	inline FName GetTrimmedMemberFunctionName(const TCHAR* Text)
	{
		// Text without any separator is returned whole.
		const TCHAR* Last = Text;
		for (const TCHAR* It = Text; *It; ++It)
		{
			// For "&UMyClass::OnThing" the '&' at index 0 moves Last to 1, and the colons at 9 and
			// 10 move it to 11, where "OnThing" starts.
			if (*It == TEXT(':') || *It == TEXT('&') || *It == TEXT(' '))
			{
				Last = It + 1;
			}
		}
		return FName(Last);
	}
}

// The name comes from the argument as written, so a variable holding a method pointer would yield
// the variable's name.
#define AddDynamic(UserObject, FuncName) __Internal_AddDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define AddUniqueDynamic(UserObject, FuncName) \
	__Internal_AddUniqueDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define RemoveDynamic(UserObject, FuncName) __Internal_RemoveDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define IsAlreadyBound(UserObject, FuncName) __Internal_IsAlreadyBound(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define BindDynamic(UserObject, FuncName) __Internal_BindDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
