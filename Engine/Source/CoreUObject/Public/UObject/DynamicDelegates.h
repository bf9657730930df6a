#pragma once

#include "UObject/ObjectMacros.h"
#include "UObject/ScriptDelegates.h"

// Dynamic delegate declarations: the header tool writes each delegate's type for the line it is
// declared on (a struct over FScriptDelegate or FMulticastScriptDelegate with Execute or
// Broadcast, and its signature function).
#define QUORVEL_DYNAMIC_DELEGATE_BODY QUORVEL_JOIN(CURRENT_FILE_ID, _, __LINE__, _DELEGATE)

#define DECLARE_DYNAMIC_DELEGATE(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_OneParam(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_TwoParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_ThreeParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_FourParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_FiveParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_SixParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal_TwoParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_DELEGATE_RetVal_ThreeParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FiveParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(...) QUORVEL_DYNAMIC_DELEGATE_BODY

namespace UE::CoreUObject::Private
{
	// "&UMyClass::OnThing" gives "OnThing".
	inline FName GetTrimmedMemberFunctionName(const TCHAR* Text)
	{
		const TCHAR* Last = Text;
		for (const TCHAR* It = Text; *It; ++It)
		{
			if (*It == TEXT(':') || *It == TEXT('&') || *It == TEXT(' '))
			{
				Last = It + 1;
			}
		}
		return FName(Last);
	}
}

#define AddDynamic(UserObject, FuncName) __Internal_AddDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define AddUniqueDynamic(UserObject, FuncName) \
	__Internal_AddUniqueDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define RemoveDynamic(UserObject, FuncName) __Internal_RemoveDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define IsAlreadyBound(UserObject, FuncName) __Internal_IsAlreadyBound(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
#define BindDynamic(UserObject, FuncName) __Internal_BindDynamic(UserObject, FuncName, UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
